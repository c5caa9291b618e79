#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <numeric>

#include "media/audio/wave_reader.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "recorder/capture_engine.h"
#include "recorder/recorder_control.h"
#include "recorder/recorder_window.h"
#include "recorder/tests/recorder_test_support.h"

namespace {

using rectest::CountingSource;
using rectest::Driver;

class FakeWindow : public CRecorderWindow {
 public:
  void UpdateControls() override { ++updates; }
  void OnCapturedData(uint32_t bytes) override {
    captured += bytes;
    sizes.push_back(bytes);
  }
  void OnCaptureOverflow(uint64_t lost) override { lostReported = lost; }
  void SetMeter(int l, int r) override {
    left = l;
    right = r;
  }
  void StopCommand() override { CRecorderControl::GetInstance().Stop(); }
  int GetSliderPos() const override { return slider; }
  int GetSliderMin() const override { return 0; }
  int GetSliderMax() const override { return sliderMax; }
  void SetSliderPos(int s) override { slider = s; }
  void SetCounterPosition(int) override {}

  uint64_t captured = 0, lostReported = 0;
  std::vector<uint32_t> sizes;
  int updates = 0, left = -1, right = -1, slider = 0, sliderMax = 0;
};

std::vector<uint8_t> WaveData(const std::string& path, WaveFormat* format = nullptr) {
  CWaveReader reader;
  if (reader.Open(path) != S_OK) return {};
  if (format) *format = *reader.GetFormat();
  std::vector<uint8_t> data(reader.GetDataSize());
  uint32_t read = 0;
  reader.Read(static_cast<uint32_t>(data.size()), data.data(), &read);
  data.resize(read);
  return data;
}

// A WAV file whose header sizes agree with its length.
void ExpectWholeWave(const std::string& path) {
  const std::vector<uint8_t> bytes = orv::test::ReadBytes(path);
  ASSERT_GE(bytes.size(), 44u);
  auto at = [&](size_t i) { return uint32_t(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24); };
  EXPECT_EQ(at(4), bytes.size() - 8);
  EXPECT_EQ(at(40), bytes.size() - 44);
}

class CaptureEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, source);
    scopedDevice = std::make_unique<orv::ScopedCaptureDevice>(device);
    CRecorderControl::GetInstance().SetWindow(&window);
    path = dir.Path("record.wav");
  }
  void TearDown() override {
    CRecorderControl::GetInstance().SetWindow(nullptr);
    CRecorderControl::DeleteInstance();
  }
  // One step of the driven clock.
  void Tick(int ms) {
    clock.Advance(ms);
    device->Pump();
  }
  // Started before a recording: `ticks` steps of 100 ms, then the Stop command.
  std::unique_ptr<Driver> StopAfter(int ticks) {
    auto driver = std::make_unique<Driver>([this, ticks](int n) {
      if (n < ticks) {
        Tick(100);
        return true;
      }
      CRecorderControl::GetInstance().Stop();
      return false;
    });
    driver->Start();
    return driver;
  }

  std::vector<uint8_t> source = CountingSource(40);
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullCaptureDevice> device;
  std::unique_ptr<orv::ScopedCaptureDevice> scopedDevice;
  FakeWindow window;
  orv::test::TempDir dir;
  std::string path;
};

TEST_F(CaptureEngineTest, TenSecondsOnTheDrivenClockLandInTheFileWholeAndInOrder) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  int updatesAtStart = -1;
  Driver driver([&](int n) {
    if (n == 0) updatesAtStart = window.updates;
    if (n < 100) {
      Tick(100);
      return true;
    }
    EXPECT_TRUE(control.IsRecording());
    control.Stop();
    return false;
  });
  driver.Start();
  ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  EXPECT_FALSE(control.IsRecording());
  EXPECT_GE(updatesAtStart, 1);  // the window saw the recording state first

  WaveFormat format;
  const std::vector<uint8_t> data = WaveData(path, &format);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  ASSERT_EQ(data.size(), 882000u);  // ten seconds, the part block at the end too
  EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
  EXPECT_EQ(window.captured, 882000u);
  EXPECT_EQ(window.lostReported, 0u);
  EXPECT_EQ(CCaptureEngine::GetInstance().LostBytes(), 0u);
  // Whole blocks of an eighth of a second while recording, the rest at the stop.
  ASSERT_GE(window.sizes.size(), 2u);
  for (size_t i = 0; i + 1 < window.sizes.size(); ++i) EXPECT_EQ(window.sizes[i] % 11024, 0u) << i;
  EXPECT_EQ(window.sizes.back(), 882000u % 11024);
}

// A disk that fills while recording: every block that went out before it
// is kept in a WAV file closed with its sizes, and the user hears of it once.
TEST_F(CaptureEngineTest, AFullDiskKeepsEveryBlockWrittenBeforeItAndIsToldOnce) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  orv::MessageBoxScript boxes;
  {
    orv::test::ScopedFileSizeLimit full(44 + 3 * 11024 + 5000);  // room for three blocks and a part
    const auto driver = StopAfter(10);
    ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  }
  EXPECT_FALSE(control.IsRecording());
  const std::vector<uint8_t> data = WaveData(path);
  ASSERT_EQ(data.size(), 3u * 11024);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
  ExpectWholeWave(path);
  EXPECT_EQ(boxes.ids(), std::vector<int>{CCaptureEngine::kMsgWriteStopped});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // nothing beside it
}

// A write that fails while pausing takes in the rest ends the recording
// there: the file is closed with what went out before, and the user is told.
TEST_F(CaptureEngineTest, AWriteThatFailsOnPauseEndsTheRecording) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  orv::MessageBoxScript boxes;
  Driver driver([&](int n) {
    if (n < 10) {
      Tick(100);
      return true;
    }
    if (n == 10) {
      orv::InjectWriteFault(1, false, ENOSPC);  // the part block taken in at the pause
      control.TogglePause();
      orv::InjectWriteFault(0);
      EXPECT_FALSE(control.IsRecording());
      EXPECT_FALSE(CCaptureEngine::GetInstance().HasFile());
      return true;
    }
    if (control.IsRecording()) control.Stop();
    return false;
  });
  driver.Start();
  ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  const std::vector<uint8_t> data = WaveData(path);
  EXPECT_EQ(data.size(), 88200u - 88200u % 11024);  // the whole blocks of the second before the pause
  EXPECT_EQ(data.size(), window.captured);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
  ExpectWholeWave(path);
  EXPECT_EQ(boxes.ids(), std::vector<int>{CCaptureEngine::kMsgWriteStopped});
}

// Each write step of a recording failing in turn, once or for good (as if
// the program were killed there): a file that is left is a whole WAV file
// of the input up to the last block written, nothing else is left beside
// it, and the user hears of the failure once.
TEST_F(CaptureEngineTest, EachFailingWriteStepLeavesAWholeFileOfTheBlocksBeforeItAndIsToldOnce) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  struct Run {
    explicit Run(std::shared_ptr<orv::NullCaptureDevice> d) : device(std::move(d)), scoped(device) {}
    std::shared_ptr<orv::NullCaptureDevice> device;
    orv::ScopedCaptureDevice scoped;
    orv::MessageBoxScript boxes;
    int result = 0;
  };
  struct Outcome {
    orv::test::WriteFault fault;
    bool kept;
  };
  std::vector<Outcome> outcomes;
  const int whole = orv::test::ForEachWriteFault(
      [&] {
        std::filesystem::remove(path);
        window.captured = 0;
        auto run = std::make_unique<Run>(
            std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, source));
        device = run->device;
        return run;
      },
      [&](Run& run) {
        const auto driver = StopAfter(10);
        run.result = control.StartRecording(path, 22050, 16, 2);
      },
      [&](Run& run, const orv::test::WriteFault& fault) {
        EXPECT_FALSE(control.IsRecording());
        EXPECT_EQ(run.boxes.shown().size(), 1u);
        const bool kept = std::filesystem::exists(path);
        if (run.result < 0) EXPECT_FALSE(kept);  // the start failed: nothing was recorded
        outcomes.push_back({fault, kept});
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), kept ? 1 : 0);
        if (!kept) return;
        const std::vector<uint8_t> data = WaveData(path);
        EXPECT_EQ(data.size(), window.captured);  // what the counter showed
        EXPECT_EQ(data.size() % 11024, 0u);       // whole blocks: the recording stopped at the failure
        EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
        ExpectWholeWave(path);
        EXPECT_EQ(run.boxes.ids(), std::vector<int>{CCaptureEngine::kMsgWriteStopped});
      });
  ASSERT_GT(whole, 10);
  // A single failure while the blocks go out keeps the blocks before it;
  // only a failure in making the file (two steps) or in closing it (its
  // sizes, its end, its name: four steps) loses the take.
  for (const Outcome& o : outcomes)
    if (!o.fault.killed && o.fault.step > 2 && o.fault.step <= whole - 4) EXPECT_TRUE(o.kept) << o.fault.Describe();
}

TEST_F(CaptureEngineTest, PauseAndResumeThreeTimesGiveOneFileOfTheFourStretches) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  // Ten ticks of 100 ms recording, five paused, four times over.
  Driver driver([&](int n) {
    const int phase = n / 15, inPhase = n % 15;
    if (phase == 4) {
      control.Stop();
      return false;
    }
    if (inPhase < 10) {
      Tick(100);
    } else {
      clock.Advance(100);  // time passes while paused; nothing is captured
      device->Pump();
    }
    if (inPhase == 9 && phase < 3) {
      control.TogglePause();
      EXPECT_TRUE(control.IsRecordPaused());
    }
    if (inPhase == 14 && phase < 3) control.TogglePause();  // resumes: a nested loop runs the next steps
    if (inPhase == 9 && phase == 3) control.Stop();
    return !(inPhase == 9 && phase == 3);
  });
  driver.Start();
  ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  const std::vector<uint8_t> data = WaveData(path);
  ASSERT_EQ(data.size(), 4u * 88200);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
  EXPECT_FALSE(control.IsRecording());
  EXPECT_FALSE(control.IsRecordPaused());
}

TEST_F(CaptureEngineTest, ASlowWindowLosesNothingWithinTheRingAndIsToldWhenItOverflows) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  Driver driver([&](int n) {
    switch (n) {
      case 0: Tick(1900); return true;   // just under the ring's two seconds
      case 1:
        // The window takes in what is there, then stalls for three seconds.
        CCaptureEngine::GetInstance().OnDeviceEvent();
        EXPECT_EQ(window.lostReported, 0u);
        EXPECT_EQ(window.captured, 15u * 11024);
        Tick(3000);
        return true;
      case 2: return true;
      default: control.Stop(); return false;
    }
  });
  driver.Start();
  ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  const uint64_t lost = CCaptureEngine::GetInstance().LostBytes();
  EXPECT_GT(window.lostReported, 0u);
  EXPECT_EQ(lost, device->Delivered() - window.captured);
  // Three seconds came while 2220 bytes were still waiting in the ring.
  EXPECT_EQ(lost, 264600u - (16 * 11024 - 2220));
  // What was kept is everything up to the overrun, in order.
  const std::vector<uint8_t> data = WaveData(path);
  ASSERT_EQ(data.size(), window.captured);
  EXPECT_EQ(data.size(), 167580u + 16 * 11024 - 2220);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
}

TEST_F(CaptureEngineTest, RecordingOnFromASecondCutsTheRestAndAppendingKeepsIt) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  auto recordFor = [&](int ticks, const std::function<int()>& start) {
    const auto driver = StopAfter(ticks);
    return start();
  };
  ASSERT_EQ(recordFor(30, [&] { return control.StartRecording(path, 22050, 16, 2); }), 0);
  ASSERT_EQ(WaveData(path).size(), 3u * 88200);
  // From second 1: the first second stays, then one new second.
  ASSERT_EQ(recordFor(10, [&] { return control.ContinueRecording(1, 0); }), 0);
  // The input went on where it stopped (second 3 of the source).
  std::vector<uint8_t> data = WaveData(path);
  ASSERT_EQ(data.size(), 2u * 88200);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 88200, source.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 88200, data.end(), source.begin() + 3 * 88200));
  // At the end: everything stays, half a second more.
  ASSERT_EQ(recordFor(5, [&] { return control.ContinueRecording(0, 1); }), 0);
  data = WaveData(path);
  ASSERT_EQ(data.size(), 2u * 88200 + 44100);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 88200, source.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 88200, data.end(), source.begin() + 3 * 88200));
}

TEST_F(CaptureEngineTest, LevelsAreThePeaksOfEachChannel) {
  // Left swings to +16384 and -16384, right reaches -32768.
  std::vector<uint8_t> pcm(88200);
  for (size_t f = 0; f < pcm.size() / 4; ++f) {
    const int16_t l = f % 2 ? 16384 : -16384, r = f == 7 ? -32768 : 100;
    pcm[f * 4] = l & 0xFF;
    pcm[f * 4 + 1] = (l >> 8) & 0xFF;
    pcm[f * 4 + 2] = r & 0xFF;
    pcm[f * 4 + 3] = (r >> 8) & 0xFF;
  }
  device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, pcm);
  orv::ScopedCaptureDevice scoped(device);
  CRecorderControl& control = CRecorderControl::GetInstance();
  std::vector<std::pair<int, int>> levels;
  Driver driver([&](int n) {
    if (n > 0) {
      CCaptureEngine::GetInstance().OnDeviceEvent();
      levels.push_back({window.left, window.right});
    }
    if (n < 2) {
      Tick(125);
      return true;
    }
    control.Stop();
    return false;
  });
  driver.Start();
  ASSERT_EQ(control.StartRecording(path, 22050, 16, 2), 0);
  ASSERT_GE(levels.size(), 1u);
  EXPECT_EQ(levels[0], std::make_pair(16384, 32768));
}

TEST_F(CaptureEngineTest, AStartThatFailsIsReportedAndLeavesTheControllerIdle) {
  CRecorderControl& control = CRecorderControl::GetInstance();
  struct Case {
    const char* name;
    std::shared_ptr<orv::CaptureDevice> device;
    std::string path;
    std::string text;  // empty: a numbered message
  };
  struct Refusing : orv::CaptureDevice {
    std::unique_ptr<orv::CaptureBuffer> CreateBuffer(const orv::PcmFormat&, uint32_t) override { return nullptr; }
  };
  const Case cases[] = {
      {"no buffer", std::make_shared<Refusing>(), path, CCaptureEngine::kBufferFailed},
      {"no folder", device, dir.Path("missing/folder/record.wav"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::ScopedCaptureDevice scoped(c.device);
    orv::MessageBoxScript boxes;
    window.updates = 0;
    EXPECT_LT(control.StartRecording(c.path, 22050, 16, 2), 0);
    EXPECT_FALSE(control.IsRecording());
    EXPECT_GE(window.updates, 2);  // shown as recording, then as idle again
    ASSERT_EQ(boxes.shown().size(), 1u);
    if (!c.text.empty()) EXPECT_EQ(boxes.shown()[0].text, c.text);
    else EXPECT_NE(boxes.shown()[0].id, 0);
    EXPECT_FALSE(CCaptureEngine::GetInstance().HasFile());
  }
  // Continuing a file that is not there fails the same way.
  orv::MessageBoxScript boxes;
  EXPECT_LT(control.ContinueRecording(0, 1), 0);
  EXPECT_FALSE(control.IsRecording());
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(CaptureEngineTest, StopWhileIdleLeavesTheSliderWhereItWas) {
  window.slider = 5;
  CRecorderControl::GetInstance().Stop();
  EXPECT_EQ(window.slider, 5);
  EXPECT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecIdle);
}

TEST(CaptureEngineSizes, BlocksAreAnEighthOfASecondInWholeFrames) {
  struct Case {
    uint32_t perSecond, align, block;
  };
  for (const Case& c : {Case{88200, 4, 11024}, Case{8000, 2, 1024}, Case{44100, 2, 5512}, Case{11025, 1, 1378}}) {
    EXPECT_EQ(CCaptureEngine::NotifySizeFor(c.perSecond, c.align), c.block) << c.perSecond;
    EXPECT_EQ(16 * CCaptureEngine::NotifySizeFor(c.perSecond, c.align), 16 * c.block);
  }
}

}  // namespace
