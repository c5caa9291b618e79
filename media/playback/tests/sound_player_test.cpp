// The player on the null device, with the clock driven by the test: every
// Step plays a quarter second (half the buffer) and waits until the worker
// has answered what that set off.
#include "media/playback/sound_player.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QCoreApplication>
#include <algorithm>

#include "foundation/busy.h"
#include "media/playback/play_stream.h"
#include "media/playback/tests/playback_fixture.h"
#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"

using playtest::CardRecording;
using playtest::RecordingHost;
using playtest::Speech;

namespace {

constexpr int kAdpcm2Block = 1020;
constexpr uint32_t kHalf = 4000;  // bytes of a quarter second of 8 kHz mono

// A mixer that keeps the mute states written to it.
struct MuteLog : orv::MemoryMixer {
  std::vector<int> written;
  bool SetMute(int muted) override {
    written.push_back(muted);
    return MemoryMixer::SetMute(muted);
  }
};

struct PlayerTest : testing::Test {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  std::shared_ptr<MuteLog> mixer = std::make_shared<MuteLog>();
  orv::ScopedMasterMixer scopedMixer{mixer};
  orv::MessageBoxScript boxes;
  orv::test::TempDir dir;
  RecordingHost host;
  CDSoundPlayer player;

  void SetUp() override { player.SetHost(&host); }
  void TearDown() override { player.Close(); }

  // Starts at `ms` and waits until the worker plays. (Before the start a
  // recording's stream is not open yet: the seek only sets the position.)
  void Begin(int ms = 0) {
    player.SeekMs(ms);
    ASSERT_EQ(player.Start(), 1);
    ASSERT_TRUE(device->WaitPlaying());
    Deliver();
  }
  // Opens the recording, starts it at `ms` and plays `quarters` quarter
  // seconds.
  void PlayFor(const CVoiceItem& item, int quarters, int ms = 0) {
    ASSERT_EQ(player.OpenRecording(item), 1);
    Begin(ms);
    for (int i = 0; i < quarters; ++i) Step();
  }
  void Deliver() { QCoreApplication::processEvents(); }
  // A quarter second plays; once the worker ended playback, the test
  // waits until it is gone, so that its last reports are there.
  void Step(CDSoundPlayer& on) {
    clock.Advance(250);
    device->Pump();
    if (!device->IsPlaying() && !on.IsPaused()) on.WaitForWorker(5000);
    Deliver();
  }
  void Step() { Step(player); }
  // Steps until the host hears the end; the steps taken.
  int PlayToEnd(int limit = 200) {
    int steps = 0;
    while (!host.stopped && steps < limit) Step(), ++steps;
    return steps;
  }
  void Set(std::function<void(PlayerSnapshot&)> change) { host.UpdateSnapshot(change); }
  std::vector<uint8_t> Played() { return device->Played(); }
};

bool IsSilent(const std::vector<uint8_t>& bytes, size_t from) {
  return std::all_of(bytes.begin() + static_cast<long>(from), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST(PlayerBuffer, HoldsAboutHalfASecondOfWholeFramesInEachHalf) {
  struct Case {
    orv::PcmFormat format;
    uint32_t bytes;
  } cases[] = {
      {{8000, 1, 16}, 8000},   {{11025, 1, 16}, 11024}, {{22050, 2, 16}, 44096}, {{16000, 1, 16}, 16000},
      {{12000, 2, 16}, 24000}, {{44100, 2, 16}, 88200}, {{8000, 1, 8}, 4000},    {{11025, 1, 8}, 5512},
      {{11025, 2, 8}, 11024},  {{6400, 1, 16}, 6400},   {{22050, 1, 8}, 11024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.sampleRate * 100 + c.format.channels * 10 + c.format.bitsPerSample / 8);
    EXPECT_EQ(CDSoundPlayer::BufferSizeFor(c.format), c.bytes);
  }
}

// What the null device played of a card recording at speed 1.0 is the
// recording's decoded audio, sample for sample; the end comes with the
// third fill that found nothing, when the last sound has been heard.
TEST_F(PlayerTest, PlaysACardRecordingSampleForSampleAndEndsAfterThreeEmptyFills) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 2.3));
  ASSERT_EQ(player.OpenRecording(recording.item), 1);
  EXPECT_EQ(player.GetBufferSize(), 2 * kHalf);
  Begin();
  EXPECT_EQ(host.states, std::vector<int>{1});
  EXPECT_EQ(GetBusyCount(), 1);
  // The first half was filled before the start, the second as it began.
  Step();
  EXPECT_EQ(player.GetPosition(), 2 * kHalf);
  Step();
  EXPECT_EQ(player.GetPosition(), 3 * kHalf);
  PlayToEnd();
  ASSERT_EQ(host.stopped, 1);

  std::vector<uint8_t> audio = recording.DecodedBytes(), played = Played();
  size_t lastFill = audio.size() / kHalf;  // the fill that found the end
  EXPECT_EQ(played.size(), (lastFill + 2) * kHalf);
  ASSERT_GE(played.size(), audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), played.begin()));
  EXPECT_TRUE(IsSilent(played, audio.size()));

  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetPosition(), 0u);
  EXPECT_TRUE(std::is_sorted(host.seconds.begin(), host.seconds.end()));
  EXPECT_EQ(host.seconds.back(), 2);
  player.Close();
  EXPECT_EQ(GetBusyCount(), 0);
  EXPECT_EQ(host.states, std::vector<int>{1});
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(PlayerTest, PausingHoldsTheCursorAndResumingLosesNothing) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 2.0));
  PlayFor(recording.item, 3);
  player.TogglePause();
  EXPECT_TRUE(player.IsPaused());
  size_t before = Played().size();
  uint64_t position = player.GetPosition();
  Step(), Step();
  EXPECT_EQ(Played().size(), before);
  EXPECT_EQ(player.GetPosition(), position);
  player.TogglePause();
  PlayToEnd();
  EXPECT_EQ(host.states, (std::vector<int>{1, 4, 1}));
  std::vector<uint8_t> audio = recording.DecodedBytes(), played = Played();
  EXPECT_EQ(played.size(), (audio.size() / kHalf + 2) * kHalf);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), played.begin()));
}

// Stopping a paused player runs its buffer out with the speakers muted,
// then puts the mute back as it was; the stop is quiet (no end reported).
TEST_F(PlayerTest, StoppingWhilePausedMutesOnlyWhileTheBufferRunsOut) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 2.0));
  for (int mutedBefore : {0, 1}) {
    SCOPED_TRACE(mutedBefore);
    mixer->MemoryMixer::SetMute(mutedBefore);
    mixer->written.clear();
    host.states.clear();
    PlayFor(recording.item, 1);
    player.TogglePause();
    player.PlayAndWait();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(host.states, (std::vector<int>{1, 4, 0}));
    EXPECT_EQ(mixer->written, mutedBefore ? std::vector<int>{} : (std::vector<int>{1, 0}));
    EXPECT_EQ(mixer->Muted(), mutedBefore);
    player.Close();
    Deliver();
    EXPECT_EQ(host.stopped, 0);
  }
}

TEST_F(PlayerTest, ASpeedChangeRescalesThePositionAndPlaysOnScaled) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 4.0));
  PlayFor(recording.item, 8);
  size_t atOne = host.seconds.size();
  EXPECT_EQ(host.seconds.back(), 2);
  Set([](PlayerSnapshot& s) { s.speed = 1.4; });
  int steps = PlayToEnd();
  ASSERT_EQ(host.stopped, 1);
  // The position now counts in output at 1.4: the second reported goes on
  // from where it was.
  EXPECT_EQ(host.seconds[atOne], 2);
  EXPECT_TRUE(std::is_sorted(host.seconds.begin(), host.seconds.end()));
  EXPECT_GE(host.seconds.back(), 3);
  // The quarter seconds played at 1.0 are the recording itself; the 1.75 s
  // left take about 1.25 s at 1.4, and the end's two silent halves.
  std::vector<uint8_t> audio = recording.DecodedBytes(), played = Played();
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + 9 * kHalf, audio.begin()));
  EXPECT_GE(steps, 5);
  EXPECT_LE(steps, 8);
}

// With the section repeat on, a position before A jumps to A and reaching B
// ends playback.
TEST_F(PlayerTest, TheSectionLimitsJumpToAAndEndAtB) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 12.5));
  Set([](PlayerSnapshot& s) {
    s.sectionRepeat = true;
    s.rangeMax = 12;
    s.sectionStart = 10;
    s.sectionEnd = 11;
  });
  PlayFor(recording.item, 0, 5000);
  EXPECT_EQ(PlayToEnd(), 6);
  EXPECT_EQ(host.seconds, (std::vector<int>{5, 10, 10, 10, 10, 11}));
  // Playing starts at the block holding 5 s; after one half, at the block
  // holding 10 s.
  std::vector<uint8_t> audio = recording.DecodedBytes(), played = Played();
  const size_t at5 = 39 * kAdpcm2Block * 2, at10 = 78 * kAdpcm2Block * 2;
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + kHalf, audio.begin() + at5));
  EXPECT_TRUE(std::equal(played.begin() + kHalf, played.begin() + 2 * kHalf, audio.begin() + at10));
}

// Rewinding into the start ends a row's playback, unless the row is the
// first selected one: that one plays on from 0.
TEST_F(PlayerTest, RewindingIntoTheStartEndsUnlessTheRowIsTheFirstSelected) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 3.0));
  for (bool first : {false, true}) {
    SCOPED_TRACE(first);
    Set([first](PlayerSnapshot& s) { s.firstSelectedPlaying = first, s.rangeMax = 3; });
    host.stopped = 0;
    PlayFor(recording.item, 0, 1000);
    player.SetRewind(1);
    Step(), Step();
    EXPECT_EQ(host.stopped, first ? 0 : 1);
    EXPECT_EQ(player.IsPlaying(), first ? 1 : 0);
    player.ClearSeekRequest();
    PlayToEnd();
    EXPECT_EQ(host.stopped, 1);
    player.Close();
  }
}

// No output: a machine where none opens (the player never falls back to
// playing into nothing), or a device whose buffers fail. Either way 10416
// with the error icon, the opening answers 0 and nothing starts.
TEST_F(PlayerTest, AnOutputThatCannotBeSetUpIsReportedAndNothingStarts) {
  struct NoBuffers : orv::SoundDevice {
    std::unique_ptr<orv::SoundBuffer> CreateBuffer(const orv::PcmFormat&, uint32_t) override { return nullptr; }
  };
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 0.5));
  const std::string wav = dir.Path("tone.wav");
  playtest::WriteWave(wav, 8000, 16, 1, std::vector<uint8_t>(16000, 0));
  struct Case {
    const char* what;
    orv::SoundOutputOpener machine;
  } cases[] = {
      {"no output opens on the machine", [] { return std::shared_ptr<orv::SoundDevice>(); }},
      {"the device makes no buffer", [] { return std::shared_ptr<orv::SoundDevice>(std::make_shared<NoBuffers>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orv::ScopedSoundDevice none(nullptr);
    orv::ScopedSoundOutputOpener opener(c.machine);
    boxes.clear();
    host.states.clear();
    EXPECT_EQ(player.OpenRecording(recording.item), 0);
    EXPECT_EQ(player.Reopen(), 0);
    EXPECT_EQ(player.OpenWaveFile(wav, 0), 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>(3, CDSoundPlayer::kMsgSoundFailed));
    for (const orv::MessageBoxRequest& shown : boxes.shown()) EXPECT_EQ(shown.type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(player.Start(), 0);
    EXPECT_TRUE(host.states.empty());
    EXPECT_EQ(device->BufferCount(), 0);
  }
}

// A WAV file the reader cannot open (gone, or not a WAV file) is refused
// with the plain box "Can't open file" under the caption "Error", OK only.
TEST_F(PlayerTest, AWaveFileThatCannotBeOpenedIsSaidInAnErrorBox) {
  const std::string junk = dir.Path("junk.wav");
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("RIFF0000WAVEjunk", f);
  std::fclose(f);
  for (const std::string& path : {dir.Path("gone.wav"), junk}) {
    SCOPED_TRACE(path);
    boxes.clear();
    EXPECT_EQ(player.OpenWaveFile(path, 0), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const orv::MessageBoxRequest& box = boxes.shown().front();
    EXPECT_EQ(box.text, "Can't open file");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(player.Start(), 0);
  }
}

// A failure on the worker reaches the user on the user-interface thread.
TEST_F(PlayerTest, ErrorsOfTheWorkerAreShownOnTheUserInterfaceThread) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 0.5));
  ASSERT_EQ(player.OpenRecording(recording.MissingItem()), 1);
  ASSERT_EQ(player.Start(), 1);
  player.Close();  // waits for the worker, which found no file
  EXPECT_TRUE(boxes.ids().empty());
  Deliver();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10058});
  EXPECT_EQ(host.stopped, 1);
}

// When the wait for the worker gives up, whatever replaces or releases what
// the worker uses waits for it first.
TEST_F(PlayerTest, AfterTheStopWaitGivesUpClosingAndOpeningWaitForTheWorker) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 2.0));
  for (bool reopen : {false, true}) {
    SCOPED_TRACE(reopen);
    host.states.clear();
    PlayFor(recording.item, 1);
    // The worker is held in its next pass; the clock runs past the wait's
    // end while the wait lets events through.
    host.HoldNextSnapshot();
    player.TogglePause();
    ASSERT_TRUE(host.WaitHeld());
    QMetaObject::invokeMethod(&host, [this] { clock.Advance(2000); }, Qt::QueuedConnection);
    player.PlayAndWait();
    EXPECT_EQ(host.states, (std::vector<int>{1, 4, 0}));
    EXPECT_TRUE(player.IsWorkerRunning());
    host.Release();
    if (reopen)
      EXPECT_EQ(player.OpenRecording(recording.item), 1);
    else
      player.Close();
    EXPECT_FALSE(player.IsWorkerRunning());
    player.Close();
  }
}

TEST_F(PlayerTest, SeekingSetsThePositionInBufferBytesAtTheSpeed) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 3.0));
  ASSERT_EQ(player.OpenRecording(recording.item), 1);
  struct Case {
    double speed;
    int ms;
    uint64_t position;
  } cases[] = {
      {1.0, 1000, 16000}, {1.0, 250, 4000}, {1.4, 1000, 20000}, {1.4, 0, 0}, {2.03, 2000, 21674}, {0.7, 250, 22857},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    Set([&c](PlayerSnapshot& s) { s.speed = c.speed; });
    player.SeekMs(c.ms);
    EXPECT_EQ(player.GetPosition(), c.position);
  }
}

// A WAV file in the recorder library's player: speed 1.0 whatever the
// host says, and playback ends at its end second.
TEST_F(PlayerTest, TheRecorderLibraryPlaysItsFileToItsEndSecond) {
  std::vector<int16_t> pcm = Speech(8000, 2, 3.0);
  std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(pcm.data()), reinterpret_cast<uint8_t*>(pcm.data() + pcm.size()));
  std::string path = playtest::WriteWave(dir.Path("take.wav"), 8000, 16, 2, data);
  RecordingHost recorderHost;
  recorderHost.UpdateSnapshot([](PlayerSnapshot& s) { s.speed = 1.4, s.skipRequest = 1; });
  CDSoundPlayer recorder(CDSoundPlayer::Variant::kRecorderLibrary);
  recorder.SetHost(&recorderHost);
  ASSERT_EQ(recorder.OpenWaveFile(path, 0), 1);
  recorder.SetEndSecond(1);
  ASSERT_EQ(recorder.SeekMs(0), 1);
  ASSERT_EQ(recorder.Start(), 1);
  ASSERT_TRUE(device->WaitPlaying());
  int steps = 0;
  while (!recorderHost.stopped && steps < 40) Step(recorder), ++steps;
  EXPECT_EQ(recorderHost.stopped, 1);
  EXPECT_EQ(recorderHost.seconds.back(), 2);
  const size_t half = 8000;  // a quarter second of 8 kHz stereo
  std::vector<uint8_t> played = Played();
  EXPECT_EQ(played.size(), 9 * half);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), data.begin()));
  // Its wait reports no stop of its own once the worker ended.
  recorder.PlayAndWait();
  EXPECT_EQ(recorderHost.states, std::vector<int>{1});
  recorder.Close();
}

// Rewinding in the wave editor goes back no further than the start of its
// selection; without a selection, down to the file's start.
TEST_F(PlayerTest, TheWaveEditorRewindsNoFurtherThanTheSelectionsStart) {
  std::string path = playtest::WriteWave(dir.Path("work.wav"), 8000, 16, 1, std::vector<uint8_t>(8000 * 2 * 6, 0));
  for (int selectionStart : {1500, 0}) {
    SCOPED_TRACE(selectionStart);
    Set([selectionStart](PlayerSnapshot& s) { s.selectionStartMs = selectionStart; });
    ASSERT_EQ(player.OpenWaveFile(path, 1), 1);
    Begin(3000);
    host.syncs.clear();
    player.SetRewind(1);
    for (int i = 0; i < 8; ++i) Step();
    player.ClearSeekRequest();
    ASSERT_FALSE(host.syncs.empty());
    EXPECT_EQ(*std::min_element(host.syncs.begin(), host.syncs.end()), selectionStart);
    EXPECT_EQ(host.syncs.back(), selectionStart);
    player.PlayAndWait();
    player.Close();
  }
}

// The wave editor's file: one channel silenced as the editor chooses, 8-bit
// levels measured as sound, and the editor told where a seek landed.
TEST_F(PlayerTest, TheWaveEditorHearsTheChannelItChoseAndFollowsSeeks) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 8000 * 2; ++i) data.push_back(0xC0), data.push_back(0x40);  // left +64, right -64
  std::string path = playtest::WriteWave(dir.Path("work.wav"), 8000, 8, 2, data);
  Set([](PlayerSnapshot& s) { s.channelMode = 1; });
  ASSERT_EQ(player.OpenWaveFile(path, 1), 1);
  EXPECT_EQ(player.GetMode(), CDSoundPlayer::kModeEditor);
  Begin(500);
  EXPECT_EQ(host.syncs, std::vector<int>{500});
  Step(), Step();
  std::vector<uint8_t> played = Played();
  ASSERT_EQ(played.size(), 2 * kHalf);
  for (size_t i = 0; i < played.size(); i += 2) {
    ASSERT_EQ(played[i], 0xC0) << i;
    ASSERT_EQ(played[i + 1], 0x80) << i;
  }
  EXPECT_EQ(host.peaks.back(), std::make_pair(64 << 8, 0));
  player.PlayAndWait();
  Deliver();
  EXPECT_EQ(host.viewStates, std::vector<int>{0});
}

}  // namespace
