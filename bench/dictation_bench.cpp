// WAV-file dictation of five minutes of speech spoken by espeak-ng, on one
// core: the real-time factor (processor seconds per second of audio) and
// the word accuracy against the text that was spoken.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "bench/private_data_main.h"
#include "platform/asr/tests/speech_fixture.h"
#include "services/dictation/file_dictation.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void BM_DictateFiveMinutes(benchmark::State& state) {
  if (!speechfix::CanSpeak()) {
    state.SkipWithError("espeak-ng is not installed");
    return;
  }
  QTemporaryDir dir;
  const std::string wav = dir.filePath("five-minutes.wav").toStdString();
  // The sentences in turn until about five minutes are spoken.
  std::string text;
  for (int round = 0; round < 7; ++round)
    for (const std::string& s : speechfix::Sentences()) text += s + " ";
  if (!speechfix::SpeakToWav(text, wav)) {
    state.SkipWithError("espeak-ng could not speak");
    return;
  }
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  speechfix::ReadPcm16(wav, samples, rate, channels);
  const double audioSeconds = static_cast<double>(samples.size()) / channels / rate;
  std::string recognised;
  double cpu = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    recognised = CFileDictation::GetInstance()->RecognizeFile(wav);
    cpu += CpuSeconds() - start;
  }
  const double perRun = cpu / static_cast<double>(state.iterations());
  state.counters["audio_s"] = audioSeconds;
  state.counters["real_time_factor"] = perRun / audioSeconds;
  state.counters["word_accuracy"] = speechfix::WordAccuracy(text, recognised);
}
BENCHMARK(BM_DictateFiveMinutes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // One core, as the figure is stated for.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  return RunBenchmarksWithPrivateData(argc, argv);
}
