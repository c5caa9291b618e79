/*
 * Checks the lookups from a codec kind and mode to sample rate, block size, byte rate and names,
 * including what an unlisted kind or mode falls back to, then the starting values and copying of
 * the voice records. The tests share no state and need no card folder.
 */
#include "media/card/codec_modes.h"

#include <gtest/gtest.h>

#include "media/card/voice_info.h"

TEST(CodecModes, EveryKindAndModeHasItsRateBlockAndByteRate) {
  struct Case {
    int kind, mode, rate, block;
    double byteRate;
  } cases[] = {
      {0, 0, 16000, 512, 409600.0 / 51},  {0, 1, 8000, 512, 204800.0 / 51},  {0, 2, 6400, 512, 81920.0 / 51},
      {0, 3, 16000, 512, 409600.0 / 51},  // any other mode is HQ
      {1, 0, 16000, 512, 8000},           {1, 1, 8000, 512, 4000},           {1, 2, 5000, 512, 1250},
      {2, 1, 8000, 404, 4040},            {2, 0, 8000, 404, 4040},           {2, 2, 8000, 204, 2040},
      {3, 0, 12000, 512, 12800.0 / 7},    {3, 1, 8000, 528, 211200.0 / 383}, {3, 3, 8000, 512, 6400.0 / 7},
      {3, 2, 12000, 512, 12800.0 / 7},    // TRC mode 2 is HQ
      {4, 1, 8000, 528, 105325.0 / 192},  {4, 3, 8000, 512, 6400.0 / 7},     {7, 0, 12000, 528, 25344.0 / 7},
      {7, 1, 8000, 528, 422400.0 / 383},  {7, 3, 8000, 512, 12800.0 / 7},    {8, 0, 12000, 1056, 78975.0 / 22},
      {8, 1, 8000, 1056, 210925.0 / 192}, {8, 3, 8000, 1024, 12800.0 / 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
    CodecModeFormat format = GetCodecModeFormat(c.kind, c.mode);
    EXPECT_EQ(format.sampleRate, c.rate);
    EXPECT_EQ(format.blockSize, c.block);
    // Rates such as 409600 / 51 = 8031.37... have no finite decimal, so the table keeps quotients;
    // this check allows only 4 units in the last place, and a rounded literal would fail.
    EXPECT_DOUBLE_EQ(format.byteRate, c.byteRate);
  }
  // These two kinds give 0 rather than falling back to HQ as an unlisted mode does, so a caller
  // must test for 0 before dividing.
  EXPECT_EQ(SampleRateOf(kCodecUnknown, 0), 0);
  EXPECT_EQ(BlockSizeOf(kCodecSameAsSource, 1), 0);
}

TEST(CodecModes, NamesAndRecorderKinds) {
  EXPECT_STREQ(CodecKindName(0), "ADPCM2");
  EXPECT_STREQ(CodecKindName(1), "ADPCM1");
  EXPECT_STREQ(CodecKindName(2), "G.726");
  EXPECT_STREQ(CodecKindName(4), "TRC");
  EXPECT_STREQ(CodecKindName(8), "STRC");
  EXPECT_STREQ(CodecKindName(5), "UNKNOWN");
  EXPECT_STREQ(CodecKindName(42), "UNKNOWN");
  EXPECT_STREQ(RecModeName(3), "FQ");
  // An unlisted mode is named LP, although the format lookup above treats mode 3 of kind 0 as HQ.
  EXPECT_STREQ(RecModeName(9), "LP");
  // Kinds 0, 3 and 7 are one higher as recorder kinds while 2 stays the same; CardKindOf goes the
  // other way, 8 to 7.
  EXPECT_EQ(RecorderKindOf(0), 1);
  EXPECT_EQ(RecorderKindOf(3), 4);
  EXPECT_EQ(RecorderKindOf(7), 8);
  EXPECT_EQ(RecorderKindOf(2), 2);
  EXPECT_EQ(CardKindOf(8), 7);
}

TEST(VoiceInfo, StartsEmptyAndUnsupportedAndCopiesByValue) {
  CVoiceInfo info;
  EXPECT_EQ(info.m_nCodecKind, kCodecUnknown);
  EXPECT_EQ(info.m_nLength, 0);
  EXPECT_EQ(info.m_nChainBytes, 0);
  EXPECT_FALSE(info.HasDate());
  CVoiceItem first;
  first.m_info.m_strTitle = "Meeting";
  CVoiceItem copy = first;
  copy.m_info.m_strTitle = "Changed";
  EXPECT_EQ(first.m_info.m_strTitle, "Meeting");
  EXPECT_EQ(copy.m_marks[15], 0u);
}
