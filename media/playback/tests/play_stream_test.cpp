// The play stream: decoding a card recording, carrying what does not fit,
// the time-scale path and the effect.
#include "media/playback/play_stream.h"

#include <gtest/gtest.h>

#include "media/playback/player_host.h"
#include "media/playback/tests/playback_fixture.h"
#include "media/playback/time_scaler.h"
#include "media/playback/voice_effect.h"
#include "platform/msgbox/msgbox.h"

using playtest::CardRecording;
using playtest::Speech;

namespace {

constexpr int kAdpcm2Block = 1020;  // values of an ADPCM2 SP block

struct PlayStreamTest : testing::Test {
  orv::MessageBoxScript boxes;
  CPlayerHost host;
  CPlayStream stream;
  void SetUp() override { stream.SetHost(&host); }
  void SetSpeed(double speed) {
    host.UpdateSnapshot([&](PlayerSnapshot& s) { s.speed = speed; });
  }
  // Fills `bytes` at a time until the recording ends; every value placed.
  std::vector<int16_t> FillToEnd(int bytes, size_t expected) {
    std::vector<int16_t> out(expected + bytes);
    size_t at = 0;
    while (at + bytes / 2 <= out.size()) {
      int got = stream.Fill(reinterpret_cast<uint8_t*>(out.data() + at), bytes);
      if (got == 0) break;
      at += got / 2;
    }
    return out;
  }
};

TEST_F(PlayStreamTest, KindsWithoutAStreamAreRefusedAndLeaveNothing) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 0.5));
  ASSERT_EQ(stream.Open(recording.item), 1);
  for (int kind : {int(kCodecUnknown), int(kCodecSameAsSource), 42}) {
    CVoiceItem item = recording.item;
    item.m_info.m_nCodecKind = kind;
    EXPECT_EQ(stream.Open(item), 0) << kind;
    EXPECT_EQ(stream.GetSampleRate(), 0);
    EXPECT_EQ(stream.Reset(0), 0);
    uint8_t buffer[64];
    EXPECT_EQ(stream.Fill(buffer, 64), 0);
  }
}

TEST_F(PlayStreamTest, AtSpeedOnePlaysTheRecordingToItsLastValue) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 1.3));
  ASSERT_EQ(stream.Open(recording.item), 1);
  EXPECT_EQ(stream.GetSampleRate(), 8000);
  ASSERT_EQ(stream.Reset(0), 1);
  std::vector<int16_t> out = FillToEnd(4000, recording.decoded.size());
  ASSERT_GT(recording.decoded.size(), 10000u);
  EXPECT_TRUE(std::equal(recording.decoded.begin(), recording.decoded.end(), out.begin()));
  // Once ended, nothing more comes.
  uint8_t more[4000];
  EXPECT_EQ(stream.Fill(more, 4000), 0);
}

// What a block holds beyond a request is kept and handed out first.
TEST_F(PlayStreamTest, TheRestOfABlockIsCarriedIntoTheNextFill) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 1.0));
  ASSERT_EQ(stream.Open(recording.item), 1);
  ASSERT_EQ(stream.Reset(0), 1);
  struct Case {
    int bytes;
    int carry;
  } cases[] = {{100, 970}, {400, 770}, {4000, 810}, {1620, 0}, {2040, 0}};
  std::vector<int16_t> out;
  for (const Case& c : cases) {
    std::vector<int16_t> part(c.bytes / 2);
    EXPECT_EQ(stream.Fill(reinterpret_cast<uint8_t*>(part.data()), c.bytes), c.bytes);
    EXPECT_EQ(stream.GetCarryCount(), c.carry) << c.bytes;
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(std::equal(out.begin(), out.end(), recording.decoded.begin()));
}

// Away from speed 1.0 a block of trunc(N / speed) values comes per step;
// a new speed restarts the grain timelines, speed 1.0 reads blocks directly.
TEST_F(PlayStreamTest, SpeedChangesRestartTheTimeScalers) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 5.0));
  ASSERT_EQ(stream.Open(recording.item), 1);
  ASSERT_EQ(stream.Reset(0), 1);
  const int n = 4 * kAdpcm2Block;  // the blocks that make the first quarter second
  struct Case {
    double speed;
    int values;
    int64_t inputTotal;  // of the left processor
  } cases[] = {
      {1.4, 2914, n}, {1.4, 2914, 2 * n}, {1.0, kAdpcm2Block, 2 * n}, {1.4, 2914, n}, {0.7, 5828, n}, {2.03, 2009, n},
  };
  std::vector<int16_t> out(CPlayStream::kMaxProduced);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    SetSpeed(c.speed);
    EXPECT_EQ(stream.ProduceBlock(out.data()), c.values);
    EXPECT_EQ(GetLeftResampler().GetInputTotal(), c.inputTotal);
  }
}

TEST_F(PlayStreamTest, TwoChannelsAreScaledFrameByFrameAndInterleaved) {
  CardRecording recording(kCodecStrc, kModeHQ, 3520, Speech(12000, 2, 1.0));
  host.UpdateSnapshot([](PlayerSnapshot& s) { s.channels = 2, s.speed = 1.4; });
  ASSERT_EQ(stream.Open(recording.item), 1);
  ASSERT_EQ(stream.Reset(0), 1);
  std::vector<int16_t> out(CPlayStream::kMaxProduced);
  // H = 6000 values: two blocks of 3520, 3520 frames a step.
  EXPECT_EQ(stream.ProduceBlock(out.data()), 2 * 2514);
  EXPECT_EQ(GetLeftResampler().GetInputTotal(), 3520);
  EXPECT_EQ(GetRightResampler().GetInputTotal(), 3520);
}

TEST_F(PlayStreamTest, AtAnotherSpeedARecordingShorterThanAQuarterSecondPlaysNothing) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 0.45));  // 3 blocks
  SetSpeed(1.4);
  ASSERT_EQ(stream.Open(recording.item), 1);
  ASSERT_EQ(stream.Reset(0), 1);
  uint8_t buffer[400];
  EXPECT_EQ(stream.Fill(buffer, 400), 0);
}

// The effect filters what every fill hands out, its state running on from
// one fill to the next.
TEST_F(PlayStreamTest, TheEffectRunsOverEveryFill) {
  CardRecording recording(kCodecAdpcm2, kModeSP, kAdpcm2Block, Speech(8000, 1, 1.0));
  host.UpdateSnapshot([](PlayerSnapshot& s) { s.effectLevel = 3; });
  ASSERT_EQ(stream.Open(recording.item), 1);
  ASSERT_EQ(stream.Reset(0), 1);
  std::vector<int16_t> out = FillToEnd(3000, recording.decoded.size());
  CVoiceEffect effect;
  effect.Reset(kCodecAdpcm2, kModeSP);
  std::vector<int16_t> expected(recording.decoded.begin(), recording.decoded.begin() + 6000);
  effect.Process(expected.data(), 6000, 3, 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_NE(expected, std::vector<int16_t>(recording.decoded.begin(), recording.decoded.begin() + 6000));
}

}  // namespace
