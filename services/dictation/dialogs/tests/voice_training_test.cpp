/*
 * Drives the training dialog from recording to adapted profile with synthesised speech, and the
 * adaptation job on its own for a run that has to fail. The readings are joined into one sample
 * stream behind a driven capture device; clock, Pump and OnTimer are stepped together, so takes
 * depend on sample counts and not on wall time. The job runs in real time and is waited for. Both
 * tests share the dictator singleton and the profile store, which teardown clears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iostream>

#include "platform/asr/adaptation.h"
#include "foundation/controls/skin.h"
#include "platform/asr/asr.h"
#include "platform/asr/tests/speech_fixture.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/sound/capture/capture.h"
#include "services/dictation/dialogs/voice_training_dlg.h"
#include "services/dictation/dictator.h"

using orv::asr::ProfileStore;
using Dlg = CVoiceTrainingDlg;

namespace {

// What the profile's recogniser makes of the samples.
std::string Recognise(const std::string& profile, const std::vector<int16_t>& pcm) {
  // The recogniser is opened anew on each call, with the profile as it stands at that moment, so a
  // call before training can be compared with one after it. One that doesn't open gives empty
  // text.
  auto r = orv::asr::Recognizer::Open(orv::asr::DefaultRecognizerId(), profile);
  if (!r) return {};
  std::vector<orv::asr::Event> events;
  r->Feed(pcm.data(), pcm.size(), events);
  r->Finish(events);
  std::string text;
  for (const auto& e : events)
    if (e.kind == orv::asr::EventKind::Recognition) text += e.phrase.text + " ";
  return text;
}

std::string ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Skips where speech, recogniser or training tools are absent. GoogleTest runs TearDown after a
// skip in SetUp too, so the cleanup also has to work when no dictator was created.
struct VoiceTrainingTest : testing::Test {
  orv::MessageBoxScript boxes;
  void SetUp() override {
    if (!speechfix::CanSpeak()) GTEST_SKIP() << "espeak-ng is not installed";
    if (orv::asr::ListRecognizers().empty()) GTEST_SKIP() << "no recogniser installed";
    if (!orv::asr::FindTrainingTools().Complete()) GTEST_SKIP() << "the speech tools are not installed";
  }
  void TearDown() override {
    CDictator::DeleteInstance();
    // Every profile in the store goes, not only the one the test added, so "Reader" is gone before
    // the next test adds it again.
    for (const std::string& id : ProfileStore::List()) ProfileStore::Remove(id);
  }
};

}  // namespace

// The user reads sentences through the (null) microphone, skips the rest and
// trains; the adapted profile loads and recognises held-out sentences no
// worse than before.
TEST_F(VoiceTrainingTest, ReadSentencesAdaptTheProfileAndItRecognisesNoWorse) {
  CDictator* d = CDictator::GetInstance();
  ASSERT_TRUE(d->Initialize(nullptr));
  ASSERT_TRUE(d->AddRecoProfile(nullptr, "Reader"));
  const std::string profile = d->CurrentProfileId();
  const std::string matrix = orv::asr::DataFolder() + orv::asr::AdaptationTarget(profile);

  // The sentences read: the first sixteen, the second one twice (it is read
  // again), each between pauses, after a stretch of silence.
  constexpr int kRead = 16;
  const auto& sentences = orv::asr::TrainingSentences();
  std::vector<int16_t> source;
  std::vector<std::pair<size_t, size_t>> spans;  // samples of each reading
  const size_t pause = orv::asr::Recognizer::kSampleRate * 3 / 10;
  source.resize(orv::asr::Recognizer::kSampleRate);  // a second of silence first
  // Sentence 1 stands twice: 17 readings for 16 sentences, and spans[2] is its second reading.
  for (int i : {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    std::vector<int16_t> pcm = speechfix::SpokenForRecognizer(sentences[i]);
    ASSERT_FALSE(pcm.empty());
    source.insert(source.end(), pause, 0);
    // The leading pause is already in source, the speech is not yet. With a first sentence of two
    // seconds, source holds 1.3 s here, so the span runs from 1.0 s to 1.3 + 2.0 + 0.3 = 3.6 s,
    // which is where the next one starts.
    spans.emplace_back(source.size() - pause, source.size() + pcm.size() + pause);
    source.insert(source.end(), pcm.begin(), pcm.end());
    source.insert(source.end(), pause, 0);
  }
  std::vector<uint8_t> bytes(source.size() * 2);
  std::memcpy(bytes.data(), source.data(), bytes.size());
  auto device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, bytes);
  // Has to be in place before InitDialog, which opens the input and starts its buffer.
  orv::ScopedCaptureDevice input(device);
  orv::ManualClock clock;
  orv::ScopedClock useClock(&clock);

  // Held out: sentences the training never heard.
  std::vector<int16_t> heldOut;
  std::string reference;
  for (size_t i = 9; i < 15; ++i) {
    std::vector<int16_t> pcm = speechfix::SpokenForRecognizer(speechfix::Sentences()[i]);
    heldOut.insert(heldOut.end(), pcm.begin(), pcm.end());
    heldOut.insert(heldOut.end(), pause * 2, 0);
    reference += speechfix::Sentences()[i] + " ";
  }
  const double before = speechfix::WordAccuracy(reference, Recognise(profile, heldOut));

  Dlg dlg(orv::asr::DefaultRecognizerId(), profile);
  dlg.InitDialog();
  int64_t at = 0;  // samples delivered
  // Goes in steps of 100 ms, a tenth of the sample rate, so it can pass the target by less than
  // one step. The pauses around each reading are three steps long and absorb that, so no speech is
  // cut.
  auto runTo = [&](size_t sample) {
    while (at < static_cast<int64_t>(sample)) {
      clock.Advance(100);
      device->Pump();
      dlg.OnTimer();
      at += orv::asr::Recognizer::kSampleRate / 10;
    }
  };
  auto click = [&](int id) {
    ASSERT_TRUE(dlg.Button(id)->isEnabled()) << id;
    QTest::mouseClick(dlg.Button(id), Qt::LeftButton);
  };
  EXPECT_EQ(dlg.Sentence().text().toStdString(), sentences[0]);
  EXPECT_FALSE(dlg.Button(Dlg::kTrain)->isEnabled());
  EXPECT_FALSE(dlg.Button(Dlg::kNext)->isEnabled()) << "nothing read yet";

  // Silence only is no take.
  click(Dlg::kRecord);
  // Five steps into the opening second of silence: the take holds only zeros, its peak is 0
  // percent and Stop refuses it.
  runTo(orv::asr::Recognizer::kSampleRate / 2);
  click(Dlg::kStop);
  EXPECT_EQ(boxes.ids(), std::vector<int>{Dlg::kMsgNoSound});
  EXPECT_EQ(dlg.TakeCount(), 0);
  bool level = false;
  for (size_t reading = 0; reading < spans.size(); ++reading) {
    runTo(spans[reading].first);
    // Reading 1 ends without Next, so the dialog is still on that sentence and has a take for it;
    // Record is disabled then, and Re-record is the way on.
    click(reading == 2 ? Dlg::kRerecord : Dlg::kRecord);
    EXPECT_TRUE(dlg.IsRecording());
    while (at < static_cast<int64_t>(spans[reading].second)) {
      runTo(at + 1);
      level |= dlg.Meter().GetLevel() > 0;
    }
    click(Dlg::kStop);
    if (reading != 1) click(Dlg::kNext);  // the second sentence is read again
  }
  EXPECT_TRUE(level) << "the meter moved while the user read";
  EXPECT_EQ(dlg.TakeCount(), kRead);
  EXPECT_EQ(dlg.CurrentSentence(), kRead);
  while (dlg.Button(Dlg::kSkip)->isEnabled()) click(Dlg::kSkip);
  EXPECT_EQ(dlg.Status().text(), ctl::String(Dlg::kMsgAllRead));

  click(Dlg::kTrain);
  ASSERT_TRUE(dlg.Job());
  EXPECT_FALSE(dlg.Button(Dlg::kTrain)->isEnabled()) << "one run at a time";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Job()->IsRunning(); }, 300000));
  ASSERT_EQ(dlg.Job()->GetResult(), orv::asr::AdaptationJob::Result::Adapted) << dlg.Job()->Detail();
  EXPECT_EQ(dlg.Progress().value(), 100);
  EXPECT_EQ(dlg.Status().text(), ctl::String(Dlg::kMsgAdapted));
  EXPECT_EQ(orv::asr::CheckAdaptation(orv::asr::DefaultRecognizerId(), matrix), orv::asr::AdaptationFault::None);
  EXPECT_EQ(ProfileStore::DataFiles(profile), std::vector<std::string>{orv::asr::AdaptationTarget(profile)});
  const std::string recognised = Recognise(profile, heldOut);
  const double after = speechfix::WordAccuracy(reference, recognised);
  std::cout << "word accuracy on held-out sentences: before " << before << ", after " << after << "\n";
  RecordProperty("accuracy_before", std::to_string(before));
  RecordProperty("accuracy_after", std::to_string(after));
  EXPECT_GE(after, before) << recognised;

  // Training again and stopping it leaves the adaptation as it was.
  const std::string adapted = ReadAll(matrix);
  click(Dlg::kTrain);
  // The job is running, so this cancels it and leaves the dialog open.
  dlg.OnCancelButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Job()->IsRunning(); }, 60000));
  EXPECT_EQ(dlg.Job()->GetResult(), orv::asr::AdaptationJob::Result::Cancelled);
  EXPECT_EQ(dlg.Status().text(), ctl::String(Dlg::kMsgCancelled));
  EXPECT_EQ(ReadAll(matrix), adapted);
}

// The tools' failures come back as a message, and the profile keeps what it had.
TEST_F(VoiceTrainingTest, AFailingRunLeavesTheProfileAsItWas) {
  CDictator* d = CDictator::GetInstance();
  ASSERT_TRUE(d->Initialize(nullptr));
  ASSERT_TRUE(d->AddRecoProfile(nullptr, "Reader"));
  const std::string profile = d->CurrentProfileId();
  // No takes: the feature step makes nothing, though it ends well.
  std::vector<orv::asr::TrainingTake> takes;
  QTemporaryDir work;
  // Built without the dialog, whose OnTrain refuses to start with fewer than kMinTakes takes. The
  // work folder is declared first and so outlives the job.
  orv::asr::AdaptationJob job(orv::asr::DefaultRecognizerId(), profile, takes, work.path().toStdString());
  std::vector<int> steps;
  QObject::connect(&job, &orv::asr::AdaptationJob::progress, [&](int p) { steps.push_back(p); });
  job.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !job.IsRunning(); }, 120000));
  EXPECT_EQ(job.GetResult(), orv::asr::AdaptationJob::Result::ToolFailed);
  EXPECT_FALSE(job.Detail().empty()) << "the failing step is named";
  EXPECT_TRUE(ProfileStore::DataFiles(profile).empty());
  EXPECT_FALSE(steps.empty());
  EXPECT_TRUE(QDir(work.path()).isEmpty()) << "the work files went with the run";
}
