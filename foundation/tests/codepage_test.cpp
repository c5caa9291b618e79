#include "foundation/codepage.h"

#include <gtest/gtest.h>

#include "foundation/strings.h"

TEST(CodePage, FollowsTheInterfaceLanguage) {
  int saved = g_nUiLanguage;
  g_nUiLanguage = 2;
  EXPECT_EQ(CurrentLegacyCodePage(), LegacyCodePage::Cp932);
  EXPECT_EQ(ToLegacy("あ"), "\x82\xA0");
  g_nUiLanguage = 4;
  EXPECT_EQ(CurrentLegacyCodePage(), LegacyCodePage::Cp1252);
  EXPECT_EQ(ToLegacy("é€"), "\xE9\x80");
  g_nUiLanguage = saved;
}

TEST(CodePage, RoundTripsAndMarksWhatCannotBeStored) {
  EXPECT_EQ(FromLegacy("\x82\xA0\x83\x7C", LegacyCodePage::Cp932), "あポ");
  EXPECT_EQ(FromLegacy("Caf\xE9", LegacyCodePage::Cp1252), "Café");
  EXPECT_EQ(ToLegacy("日本語 memo", LegacyCodePage::Cp932).size(), 11u);
  EXPECT_EQ(ToLegacy("a日b", LegacyCodePage::Cp1252), "a?b");
  // A damaged legacy text keeps a mark for every bad byte and the rest.
  EXPECT_EQ(FromLegacy("a\x82", LegacyCodePage::Cp932), "a\xEF\xBF\xBD");
  EXPECT_EQ(FromLegacy("\x81\x20x", LegacyCodePage::Cp932), "\xEF\xBF\xBD x");
}

TEST(CodePage, ByteLimitsNeverSplitACharacter) {
  struct Case { std::string text; size_t limit; LegacyCodePage page; std::string kept; } cases[] = {
      {"あいう", 5, LegacyCodePage::Cp932, "あい"},
      {"あいう", 6, LegacyCodePage::Cp932, "あいう"},
      {"aあ", 2, LegacyCodePage::Cp932, "a"},
      {"ｶﾅ", 1, LegacyCodePage::Cp932, "ｶ"},
      {"Café", 4, LegacyCodePage::Cp1252, "Café"},
      {"Café", 3, LegacyCodePage::Cp1252, "Caf"},
      {"", 0, LegacyCodePage::Cp1252, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LimitToLegacyBytes(c.text, c.limit, c.page), c.kept) << c.text << " " << c.limit;
    EXPECT_LE(ToLegacyLimited(c.text, c.limit, c.page).size(), c.limit);
  }
  EXPECT_EQ(LegacyLength("あa", LegacyCodePage::Cp932), 3u);
}
