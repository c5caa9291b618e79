// Voice training on espeak-ng speech: every training sentence read, the
// adaptation run through the speech tools, and the word accuracy on
// sentences the training never heard, before and after.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdlib>

#include "bench/private_data_main.h"
#include "platform/asr/adaptation.h"
#include "platform/asr/asr.h"
#include "platform/asr/tests/speech_fixture.h"

namespace {

namespace asr = orv::asr;

// Times one adaptation of a voice profile and reports what it does to word accuracy. Synthesised
// training sentences become takes, and a second set of sentences, joined into one stretch of
// audio, is the test. The same profile is recognised on that test before and after the job. The
// timed loop holds only the job, with speech synthesis and scoring outside it.
std::string Recognise(const std::string& profile, const std::vector<int16_t>& pcm) {
  auto r = asr::Recognizer::Open(asr::DefaultRecognizerId(), profile);
  if (!r) return {};
  std::vector<asr::Event> events;
  r->Feed(pcm.data(), pcm.size(), events);
  // Finish gets the same list and may still add events, so the text is gathered only afterwards.
  r->Finish(events);
  std::string text;
  for (const auto& e : events)
    if (e.kind == asr::EventKind::Recognition) text += e.phrase.text + " ";
  return text;
}

void BM_TrainOnAllSentences(benchmark::State& state) {
  if (!speechfix::CanSpeak() || asr::ListRecognizers().empty() || !asr::FindTrainingTools().Complete()) {
    state.SkipWithError("espeak-ng, the recogniser or the speech tools are not installed");
    return;
  }
  std::vector<asr::TrainingTake> takes;
  for (const std::string& s : asr::TrainingSentences()) takes.push_back({s, speechfix::SpokenForRecognizer(s)});
  std::vector<int16_t> heldOut;
  std::string reference;
  for (const std::string& s : speechfix::Sentences()) {
    std::vector<int16_t> pcm = speechfix::SpokenForRecognizer(s);
    heldOut.insert(heldOut.end(), pcm.begin(), pcm.end());
    // Half a second of zero samples keeps neighbouring sentences apart in the joined audio.
    heldOut.insert(heldOut.end(), asr::Recognizer::kSampleRate / 2, 0);
    reference += s + " ";
  }
  const std::string profile = asr::ProfileStore::Create();
  // Must run before the loop, since the job is given this same profile.
  const double before = speechfix::WordAccuracy(reference, Recognise(profile, heldOut));
  QTemporaryDir work;
  bool adapted = false;
  for (auto _ : state) {
    asr::AdaptationJob job(asr::DefaultRecognizerId(), profile, takes, work.path().toStdString());
    QEventLoop loop;
    QObject::connect(&job, &asr::AdaptationJob::finished, &loop, &QEventLoop::quit);
    job.Start();
    // A job that ended inside Start has already sent its signal, and entering the loop then would
    // wait forever.
    if (job.IsRunning()) loop.exec();
    adapted = job.GetResult() == asr::AdaptationJob::Result::Adapted;
  }
  if (!adapted) {
    state.SkipWithError("the adaptation failed");
    return;
  }
  state.counters["sentences"] = static_cast<double>(takes.size());
  state.counters["accuracy_before"] = before;
  state.counters["accuracy_after"] = speechfix::WordAccuracy(reference, Recognise(profile, heldOut));
}
// One iteration, as a second would start from the profile the first had worked on.
BENCHMARK(BM_TrainOnAllSentences)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithPrivateData(argc, argv);
}
