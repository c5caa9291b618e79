// The speakers' percent and step scales over the master mixer.
#include "media/playback/volume_mixer.h"

#include <gtest/gtest.h>

#include "platform/mixer/mixer.h"

namespace {

// Runs the percent, step and mute calls against an in-memory mixer ranging from 0 to 65535, then
// checks both what they return and what the mixer holds. CVolumeMixer is a single shared instance,
// so it is reset before and after each test to keep state from carrying over. The mixer member
// must stay declared before the scoped one, whose initialiser reads it. Tests that need another
// mixer, or none, put a further scope over this one.
struct VolumeMixerTest : testing::Test {
  std::shared_ptr<orv::MemoryMixer> mixer = std::make_shared<orv::MemoryMixer>(0, 65535, 0);
  orv::ScopedMasterMixer scoped{mixer};
  void SetUp() override { CVolumeMixer::GetInstance().ResetForTest(); }
  void TearDown() override { CVolumeMixer::GetInstance().ResetForTest(); }
};

// For 46 percent, 65535 * 46 / 100 = 30146.1 is written as 30146. That reads back as 45.9995, so
// only rounding to the nearest returns 46. Requests above 100 are held at 100.
TEST_F(VolumeMixerTest, PercentsAreReadToTheNearestAndWrittenTruncated) {
  struct Case {
    unsigned percentSet;
    int64_t valueWritten;
    unsigned percentRead;
    int step;
  } cases[] = {
      {50, 32767, 50, 5}, {46, 30146, 46, 5}, {100, 65535, 100, 11}, {0, 0, 0, 0},
      {1, 655, 1, 0},     {10, 6553, 10, 1},  {19, 12451, 19, 2},    {150, 65535, 100, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percentSet);
    ASSERT_EQ(SetMasterVolume(c.percentSet), 1);
    EXPECT_EQ(mixer->Volume(), c.valueWritten);
    unsigned percent = 999;
    ASSERT_EQ(GetMasterVolume(percent), 1);
    EXPECT_EQ(percent, c.percentRead);
    EXPECT_EQ(CVolumeMixer::GetInstance().GetVolumeStep(), c.step);
  }
}

// The steps shown sit at 9 * step + 1 percent, with step 0 at 0: from 46 (step 5) up gives 55,
// from 19 (step 2) down gives 10.
TEST_F(VolumeMixerTest, StepsUpAndDownUnmute) {
  struct Case {
    unsigned from;
    bool up;
    unsigned to;
  } cases[] = {
      {100, true, 100}, {46, true, 55}, {0, true, 10}, {19, false, 10}, {10, false, 0}, {0, false, 0}, {55, false, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
    SetMasterVolume(c.from);
    // Muted first so that the unmuting shows, also at the ends of the scale where the volume
    // itself cannot move.
    SetMasterMute(1);
    if (c.up)
      CVolumeMixer::GetInstance().VolumeUp();
    else
      CVolumeMixer::GetInstance().VolumeDown();
    unsigned percent = 999;
    GetMasterVolume(percent);
    EXPECT_EQ(percent, c.to);
    EXPECT_EQ(CVolumeMixer::GetInstance().GetMute(), 0);
  }
}

TEST_F(VolumeMixerTest, TemporaryMuteIsUndoneByTheNextToggle) {
  CVolumeMixer& volume = CVolumeMixer::GetInstance();
  SetMasterMute(1);
  // The argument 1 marks this unmuting as temporary; the next toggle mutes again and clears the
  // mark.
  volume.ToggleMute(1);
  EXPECT_EQ(volume.IsTemporarilyMuted(), 1);
  EXPECT_EQ(volume.GetMute(), 0);
  volume.ToggleMute(0);
  EXPECT_EQ(volume.IsTemporarilyMuted(), 0);
  EXPECT_EQ(volume.GetMute(), 1);
  volume.ToggleMute(0);  // an ordinary toggle leaves the flag clear
  EXPECT_EQ(volume.IsTemporarilyMuted(), 0);
  EXPECT_EQ(volume.GetMute(), 0);
}

// A control that is missing, or a volume range of 0, reads as unavailable:
// step 0, not muted, and nothing is written.
TEST_F(VolumeMixerTest, MissingControlsAndAnEmptyRangeAreUnavailable) {
  auto empty = std::make_shared<orv::MemoryMixer>(300, 300, 300);
  auto none = std::make_shared<orv::MemoryMixer>();
  none->SetHasVolume(false);
  none->SetHasMute(false);
  for (auto& m : {empty, none}) {
    orv::ScopedMasterMixer use(m);
    m->SetMute(1);
    // Read back rather than taken as 1, since one of the two mixers has no mute control.
    int muted = m->Muted();
    unsigned percent = 77;
    EXPECT_EQ(FindVolumeControl(), 0);
    EXPECT_EQ(GetMasterVolume(percent), 0);
    EXPECT_EQ(percent, 77u);
    EXPECT_EQ(SetMasterVolume(50), 0);
    EXPECT_EQ(CVolumeMixer::GetInstance().GetVolumeStep(), 0);
    // A step normally unmutes, but without a usable volume it must leave the mute state alone.
    CVolumeMixer::GetInstance().VolumeUp();
    EXPECT_EQ(m->Muted(), muted);
  }
  orv::ScopedMasterMixer use(none);
  EXPECT_EQ(FindMuteControl(), 0);
  EXPECT_EQ(CVolumeMixer::GetInstance().GetMute(), 0);
  CVolumeMixer::GetInstance().ToggleMute(0);
  EXPECT_EQ(none->Muted(), 0);
}

// A machine without a mixer: every function answers 0 (step 0, not muted)
// without a message, and the mixer is looked for again on the next call
// until it is there; then it is kept.
TEST_F(VolumeMixerTest, WithoutAMixerEverythingAnswersZeroAndTheSearchIsMadeAgain) {
  orv::ScopedMasterMixer machine{nullptr};
  int searches = 0;
  std::shared_ptr<orv::MemoryMixer> found;
  // Captures by reference, so a mixer assigned to found later is what the next search returns.
  orv::ScopedMixerOpener opener([&]() -> std::shared_ptr<orv::MasterMixer> {
    ++searches;
    return found;
  });
  CVolumeMixer& volume = CVolumeMixer::GetInstance();
  unsigned percent = 77;
  int muted = 7;
  EXPECT_EQ(OpenMixer(), 0);
  EXPECT_EQ(FindVolumeControl(), 0);
  EXPECT_EQ(FindMuteControl(), 0);
  EXPECT_EQ(GetMasterVolume(percent), 0);
  EXPECT_EQ(percent, 77u);
  EXPECT_EQ(SetMasterVolume(50), 0);
  EXPECT_EQ(GetMasterMute(muted), 0);
  EXPECT_EQ(muted, 7);
  EXPECT_EQ(SetMasterMute(1), 0);
  EXPECT_EQ(volume.GetVolumeStep(), 0);
  EXPECT_EQ(volume.GetMute(), 0);
  volume.VolumeUp();
  volume.VolumeDown();
  volume.ToggleMute(0);
  EXPECT_EQ(volume.GetMute(), 0);
  // A lower bound: the thirteen calls above must keep searching, not remember the first failure.
  EXPECT_GE(searches, 12);

  found = std::make_shared<orv::MemoryMixer>(0, 100, 55);
  EXPECT_EQ(OpenMixer(), 1);
  // Taken after the successful open; the calls below must not raise it.
  const int searchesToFind = searches;
  EXPECT_EQ(volume.GetVolumeStep(), 6);
  volume.ToggleMute(0);
  EXPECT_EQ(found->Muted(), 1);
  EXPECT_EQ(searches, searchesToFind);
}

}  // namespace
