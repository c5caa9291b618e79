#include "foundation/strings.h"

#include <gtest/gtest.h>

#include "foundation/codepage.h"

namespace {

struct UiLanguage {
  explicit UiLanguage(int language) : saved(g_nUiLanguage) { g_nUiLanguage = language; }
  ~UiLanguage() { g_nUiLanguage = saved; }
  int saved;
};

const std::string kSjisEndingInBackslashCode = "C:\x95\x5C";  // a kanji whose trail byte is 0x5C

}  // namespace

TEST(Strings, ByteSwaps) {
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes16(0xA1B2), 0xB2A1);
}

TEST(Strings, SjisByteClassesAndLeadByteEnding) {
  EXPECT_TRUE(IsSjisLeadByte(0x81) && IsSjisLeadByte(0x9F) && IsSjisLeadByte(0xE0) && IsSjisLeadByte(0xFC));
  EXPECT_FALSE(IsSjisLeadByte(0x80) || IsSjisLeadByte(0xA0) || IsSjisLeadByte(0xDF) || IsSjisLeadByte(0xFD));
  EXPECT_TRUE(IsSjisTrailByte(0x40) && IsSjisTrailByte(0x7E) && IsSjisTrailByte(0x80) && IsSjisTrailByte(0xFC));
  EXPECT_FALSE(IsSjisTrailByte(0x3F) || IsSjisTrailByte(0x7F) || IsSjisTrailByte(0xFD));
  EXPECT_EQ(EndsInLeadByte("AB\x82"), 1);
  EXPECT_EQ(EndsInLeadByte("AB\x82\xA0"), 0);
  EXPECT_EQ(EndsInLeadByte("\x82\xA0\x82"), 1);
  EXPECT_EQ(EndsInLeadByte(""), 0);
}

TEST(Strings, DoubleByteCharsOnlyInTheJapaneseInterface) {
  {
    UiLanguage english(1);
    EXPECT_EQ(HasDoubleByteChars("\x82\xA0", TextEncoding::ShiftJis), 0);
    EXPECT_EQ(HasDoubleByteChars("あ"), 0);
  }
  UiLanguage japanese(2);
  struct Case { std::string text; TextEncoding encoding; int expected; } cases[] = {
      {"\x82", TextEncoding::ShiftJis, 0},            // one byte never
      {"a\x82\xA0", TextEncoding::ShiftJis, 1},
      {"abc", TextEncoding::ShiftJis, 0},
      {"abc", TextEncoding::Utf8, 0},
      {"Rec あ", TextEncoding::Utf8, 1},
      {"ｶﾀｶﾅ", TextEncoding::Utf8, 0},              // half-width kana are single bytes in Shift-JIS
      {"\xF0\x9F\x8E\xA4", TextEncoding::Utf8, 1},  // not storable at all
  };
  for (const auto& c : cases) EXPECT_EQ(HasDoubleByteChars(c.text, c.encoding), c.expected) << c.text;
}

TEST(Strings, FileNameChecksAndRepairs) {
  EXPECT_EQ(HasInvalidFileNameChars("rec;1"), 1);
  EXPECT_EQ(HasInvalidFileNameChars("a/b"), 1);
  EXPECT_EQ(HasInvalidFileNameChars("Meeting 12.05"), 0);
  // A trail byte with the code of "|" is part of a character, not a bar.
  EXPECT_EQ(HasInvalidFileNameChars("\x83\x7C", TextEncoding::ShiftJis), 0);
  EXPECT_EQ(HasInvalidFileNameChars("\x83\x7C", TextEncoding::Utf8), 1);

  struct Case { std::string in, out; } cases[] = {
      {"a:b?c", "a_b_c"},
      {"tab\there", "tab_here"},
      {"x\x1f\x15\x14\x01y", "x\x1f\x15__y"},  // codes from 21 on stay
      {"esc\x1b[0m\x7f", "esc\x1b[0m\x7f"},
      {"\\/:;*?\"<>|", "__________"},
      {"ok name.wav", "ok name.wav"},
      {"会議|メモ", "会議_メモ"},
  };
  for (auto c : cases) {
    MakeValidFileName(c.in);
    EXPECT_EQ(c.in, c.out);
  }
  std::string sjis = "\x83\x7C|";
  MakeValidFileName(sjis, TextEncoding::ShiftJis);
  EXPECT_EQ(sjis, "\x83\x7C_");
  EXPECT_EQ(IsAllSpaces(""), 1);
  EXPECT_EQ(IsAllSpaces("   "), 1);
  EXPECT_EQ(IsAllSpaces(" a "), 0);
  EXPECT_EQ(IsAllSpaces("\t"), 0);
}

TEST(Strings, FullWidth) {
  EXPECT_EQ(ToFullWidth(""), "");
  EXPECT_EQ(ToFullWidth("Ab 1!"), "Ａｂ　１！");
  EXPECT_EQ(ToFullWidth("ｶﾞｷﾞﾊﾟｳﾞｱﾞ"), "ガギパヴア゛");
  EXPECT_EQ(ToFullWidth("日本"), "日本");
}

TEST(Strings, SeparatorsArePathSeparatorsScannedFromTheStart) {
  EXPECT_EQ(EndsWithBackslash("/media/card/"), 1);
  EXPECT_EQ(EndsWithBackslash("/media/card"), 0);
  EXPECT_EQ(EndsWithBackslash(""), 0);
  std::string path = "/media/card";
  AppendBackslash(path);
  AppendBackslash(path);
  EXPECT_EQ(path, "/media/card/");
  RemoveTrailingBackslash(path);
  EXPECT_EQ(path, "/media/card");
  std::string empty;
  RemoveTrailingBackslash(empty);
  EXPECT_EQ(empty, "");
  std::string root = "/";
  RemoveTrailingBackslash(root);
  EXPECT_EQ(root, "");

  // The character-aware scan on legacy text: a trail byte equal to the
  // character does not end the text, found from the start even where the
  // last two bytes alone would mislead ("\x82\x95\x5C": 82 95 is a pair).
  EXPECT_EQ(EndsWithCharDbcs(kSjisEndingInBackslashCode, '\\', TextEncoding::ShiftJis), 0);
  EXPECT_EQ(EndsWithCharDbcs("C:\\", '\\', TextEncoding::ShiftJis), 1);
  EXPECT_EQ(EndsWithCharDbcs("\x82\x95\x5C", '\\', TextEncoding::ShiftJis), 1);
  EXPECT_EQ(FindLastCharDbcs("a\\b\x95\x5C", '\\', TextEncoding::ShiftJis), 1u);
  EXPECT_EQ(FindLastCharDbcs("/a/b", '/'), 2u);
  EXPECT_EQ(FindLastCharDbcs("ab", '/'), std::string::npos);

  EXPECT_EQ(GetFolderOfPath("/x/y.wav", "y.wav"), "/x");
  EXPECT_EQ(GetFolderOfPath("y.wav", "long-name.wav"), "");
}

TEST(Strings, SortIsCaseInsensitiveAndStable) {
  CSortedStringArray list{"b", "A", "a", "B10", "b1"};
  list.Sort();
  EXPECT_EQ(list, (CSortedStringArray{"A", "a", "b", "b1", "B10"}));
  CSortedStringArray pair{"b", "a"};
  EXPECT_EQ(pair.CompareAndSwap(0), 1);
  EXPECT_EQ(pair.CompareAndSwap(0), 0);
  EXPECT_EQ(pair.CompareAndSwap(1), 0);
  CSortedStringArray none;
  none.Sort();
  EXPECT_TRUE(none.empty());
}

TEST(Strings, CubicKernelAndInterpolation) {
  struct Case { double t, w; } kernel[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}, {0.5, 0.625}, {1.5, -0.125}, {3, 0}};
  for (const auto& c : kernel) EXPECT_DOUBLE_EQ(CubicKernel(c.t), c.w) << c.t;
  const int16_t s[] = {100, 200, -300, 400, 500, 600};
  int out = 0;
  EXPECT_EQ(CubicInterpolate(s, 0.0, &out), 200);  // whole position: exactly s[i+1]
  EXPECT_EQ(out, 200);
  EXPECT_EQ(CubicInterpolate(s, 1.0, nullptr), -300);
  // Halfway between 200 and -300: -0.125*100 + 0.625*200 + 0.625*-300 - 0.125*400 = -125.
  EXPECT_EQ(CubicInterpolate(s, 0.5, nullptr), -125);
  // Truncation toward zero: -0.125*200 + 0.625*-300 + 0.625*400 - 0.125*500 = -25 exactly; nudge it.
  EXPECT_EQ(CubicInterpolate(s, 1.5, nullptr), -25);
}

// The character-aware helpers on the bytes of a card, in the encoding of
// its code page: under 932 a lead byte takes the byte after it (0x5C or
// "|" included) into one character; under 1252 every byte is a character,
// so an accented letter (à to ÿ are 0xE0 to 0xFF, Œ 0x8C, Š 0x8A: all
// Shift-JIS lead bytes) never hides the separator or forbidden character
// after it.
TEST(Strings, LegacyBytesAreScannedInTheirCodePage) {
  const TextEncoding sjis = LegacyTextEncoding(LegacyCodePage::Cp932);
  const TextEncoding single = LegacyTextEncoding(LegacyCodePage::Cp1252);
  ASSERT_EQ(sjis, TextEncoding::ShiftJis);
  ASSERT_EQ(single, TextEncoding::SingleByte);
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    size_t lastBackslash;   // FindLastCharDbcs '\'
    int endsWithBackslash;  // EndsWithBackslash with '\' (EndsWithCharDbcs)
    int invalidName;        // HasInvalidFileNameChars
    int endsInLead;         // EndsInLeadByte
  };
  const size_t none = std::string::npos;
  const Case cases[] = {
      {"932: kanji with second byte 0x5C", "\x95\x5C", sjis, none, 0, 0, 0},
      {"932: kanji 0x5C, then a separator", "\x95\x5C\\", sjis, 2, 1, 1, 0},
      {"932: a lone lead byte at the end", "ab\x95", sjis, none, 0, 0, 1},
      {"932: second byte equal to |", "\x83\x7C", sjis, none, 0, 0, 0},
      {"932: the bytes of e-acute and a separator are one kanji", "caf\xE9\\", sjis, none, 0, 0, 0},
      {"1252: e-acute, separator", "caf\xE9\\", single, 4, 1, 1, 0},
      {"1252: e-acute, separator, part 2", "caf\xE9\\FromWAV", single, 4, 0, 1, 0},
      {"1252: a-grave (first of E0-FF)", "\xE0\\", single, 1, 1, 1, 0},
      {"1252: y-diaeresis (last of E0-FF)", "\xFF\\", single, 1, 1, 1, 0},
      {"1252: OE ligature", "\x8C\\", single, 1, 1, 1, 0},
      {"1252: S-caron", "\x8A\\", single, 1, 1, 1, 0},
      {"1252: a title ending in e-acute", "caf\xE9", single, none, 0, 0, 0},
      {"1252: S-caron, bar", "\x8A|", single, none, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindLastCharDbcs(c.bytes, '\\', c.encoding), c.lastBackslash);
    EXPECT_EQ(EndsWithCharDbcs(c.bytes, '\\', c.encoding), c.endsWithBackslash);
    EXPECT_EQ(HasInvalidFileNameChars(c.bytes, c.encoding), c.invalidName);
    EXPECT_EQ(EndsInLeadByte(c.bytes, c.encoding), c.endsInLead);
    // A repair replaces exactly the characters the check finds.
    std::string repaired = c.bytes;
    MakeValidFileName(repaired, c.encoding);
    EXPECT_EQ(HasInvalidFileNameChars(repaired, c.encoding), 0);
    EXPECT_EQ(repaired != c.bytes, c.invalidName == 1);
  }
  // The path separator "/" is never a Shift-JIS second byte: a path ending
  // in an accented letter and "/" ends in a separator in either code page.
  std::string path = "caf\xE9/";
  EXPECT_EQ(EndsWithBackslash(path, single), 1);
  EXPECT_EQ(EndsWithBackslash(path, sjis), 1);
  RemoveTrailingBackslash(path, single);
  EXPECT_EQ(path, "caf\xE9");
  AppendBackslash(path, single);
  EXPECT_EQ(path, "caf\xE9/");
  // No double-byte characters in a single-byte code page, whatever the interface.
  UiLanguage japanese(kUiJapanese);
  EXPECT_EQ(HasDoubleByteChars("caf\xE9\\", single), 0);
  EXPECT_EQ(HasDoubleByteChars("caf\xE9\\", sjis), 1);
}
