#include "platform/mixer/mixer.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(MasterMixer, TheInMemoryMixerIsChosenOnPurpose) {
  // The test runs with ORV_MIXER=memory, as every test does.
  auto mixer = GetMasterMixer();
  ASSERT_TRUE(std::dynamic_pointer_cast<MemoryMixer>(mixer));
  EXPECT_EQ(GetMasterMixer(), mixer);
  auto mine = std::make_shared<MemoryMixer>();
  {
    ScopedMasterMixer scoped(mine);
    EXPECT_EQ(GetMasterMixer(), mine);
  }
  EXPECT_EQ(GetMasterMixer(), mixer);
}

// Where the machine has no mixer there is none (no in-memory stand-in);
// the search is made again on every call until one is found, then kept.
TEST(MasterMixer, AMachineWithoutAMixerHasNoneAndIsSearchedAgain) {
  int searches = 0;
  std::shared_ptr<MasterMixer> found;
  {
    ScopedMixerOpener opener([&] {
      ++searches;
      return found;
    });
    EXPECT_EQ(GetMasterMixer(), nullptr);
    EXPECT_EQ(GetMasterMixer(), nullptr);
    EXPECT_EQ(searches, 2);
    found = std::make_shared<MemoryMixer>();
    EXPECT_EQ(GetMasterMixer(), found);
    EXPECT_EQ(GetMasterMixer(), found);
    EXPECT_EQ(searches, 3);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<MemoryMixer>(GetMasterMixer()));
  EXPECT_NE(GetMasterMixer(), found);
}

TEST(MasterMixer, MemoryMixerKeepsItsValuesWithinItsRangeAndCanLackControls) {
  MemoryMixer mixer(10, 100, 50);
  int64_t lo = 0, hi = 0, v = 0;
  ASSERT_TRUE(mixer.GetVolumeRange(lo, hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 100);
  ASSERT_TRUE(mixer.SetVolume(500));
  ASSERT_TRUE(mixer.GetVolume(v));
  EXPECT_EQ(v, 100);
  mixer.SetVolume(0);
  EXPECT_EQ(mixer.Volume(), 10);
  int muted = -1;
  ASSERT_TRUE(mixer.SetMute(7));
  ASSERT_TRUE(mixer.GetMute(muted));
  EXPECT_EQ(muted, 1);

  mixer.SetHasVolume(false);
  mixer.SetHasMute(false);
  EXPECT_FALSE(mixer.GetVolumeRange(lo, hi));
  EXPECT_FALSE(mixer.GetVolume(v));
  EXPECT_FALSE(mixer.SetVolume(20));
  EXPECT_FALSE(mixer.GetMute(muted));
  EXPECT_FALSE(mixer.SetMute(0));
}

}  // namespace
}  // namespace orv
