/*
 * Checks which legacy code page is chosen and how text converts to and from it. The choice depends
 * on process-wide state: the locale variables, the interface language and a profile value that is
 * written and then loaded. The tests therefore put the locale and language back and end with the
 * profile value at 0. The conversion tests pass the page explicitly and do not depend on that
 * state.
 */
#include "foundation/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "foundation/strings.h"
#include "platform/settings/settings.h"

namespace {
// Sets the locale variables for a test and puts them back.
struct ScopedLocale {
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // An empty optional means the variable was unset, so the destructor unsets it again instead of
  // leaving it set to an empty text.
  std::optional<std::string> saved[3];
  ScopedLocale(const char* all, const char* ctype, const char* lang) {
    const char* values[] = {all, ctype, lang};
    for (int i = 0; i < 3; ++i) {
      // The value is copied before setenv runs, because the pointer from getenv may no longer be
      // valid after the variable changes.
      if (const char* v = getenv(kNames[i])) saved[i] = v;
      if (values[i]) setenv(kNames[i], values[i], 1);
      else unsetenv(kNames[i]);
    }
  }
  ~ScopedLocale() {
    for (int i = 0; i < 3; ++i) {
      if (saved[i]) setenv(kNames[i], saved[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
};
}  // namespace

TEST(CodePage, FollowsTheLocaleWhateverTheInterfaceLanguage) {
  ScopedLegacyCodePage none(std::nullopt);
  int savedLanguage = g_nUiLanguage;
  // Columns are LC_ALL, LC_CTYPE and LANG, nullptr meaning unset. jam_JM begins with "ja" but
  // names another language, so a bare prefix test would fail that row.
  struct Case { const char *all, *ctype, *lang; LegacyCodePage page; } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", LegacyCodePage::Cp932},
      {nullptr, nullptr, "ja", LegacyCodePage::Cp932},
      {nullptr, nullptr, "en_GB.UTF-8", LegacyCodePage::Cp1252},
      {"en_US.UTF-8", nullptr, "ja_JP.UTF-8", LegacyCodePage::Cp1252},  // LC_ALL comes first
      {nullptr, "ja_JP.eucJP", "de_DE.UTF-8", LegacyCodePage::Cp932},   // then LC_CTYPE
      {"", nullptr, "ja_JP.UTF-8", LegacyCodePage::Cp932},              // an empty value counts as unset
      {nullptr, nullptr, "jam_JM", LegacyCodePage::Cp1252},
      {nullptr, nullptr, nullptr, LegacyCodePage::Cp1252},
  };
  for (const Case& c : cases) {
    ScopedLocale locale(c.all, c.ctype, c.lang);
    for (int language : {kUiJapanese, 1, 4}) {
      g_nUiLanguage = language;
      EXPECT_EQ(CurrentLegacyCodePage(), c.page) << (c.lang ? c.lang : "-") << " language " << language;
    }
  }
  g_nUiLanguage = savedLanguage;

  // The setting overrides the locale; other values leave it to the locale.
  ScopedLocale english(nullptr, nullptr, "en_US.UTF-8");
  EXPECT_EQ(LegacyCodePageFromSetting(932), LegacyCodePage::Cp932);
  EXPECT_EQ(LegacyCodePageFromSetting(1252), LegacyCodePage::Cp1252);
  EXPECT_EQ(LegacyCodePageFromSetting(0), std::nullopt);
  EXPECT_EQ(LegacyCodePageFromSetting(437), std::nullopt);
  orv::WriteProfileInt("Profile", "Card Code Page", 932);
  LoadLegacyCodePageSetting();
  EXPECT_EQ(CurrentLegacyCodePage(), LegacyCodePage::Cp932);
  EXPECT_EQ(ToLegacy("あ"), "\x82\xA0");
  // With 0 loaded there is no override, so the English locale set above decides again and é€
  // becomes the single bytes E9 and 80.
  orv::WriteProfileInt("Profile", "Card Code Page", 0);
  LoadLegacyCodePageSetting();
  EXPECT_EQ(CurrentLegacyCodePage(), LegacyCodePage::Cp1252);
  EXPECT_EQ(ToLegacy("é€"), "\xE9\x80");
}

TEST(CodePage, TellsWhetherATextCanBeStored) {
  EXPECT_TRUE(CanStoreInLegacy("Café €", LegacyCodePage::Cp1252));
  EXPECT_FALSE(CanStoreInLegacy("会議", LegacyCodePage::Cp1252));
  EXPECT_TRUE(CanStoreInLegacy("会議 memo ソ", LegacyCodePage::Cp932));
  EXPECT_FALSE(CanStoreInLegacy("한국어", LegacyCodePage::Cp932));
  EXPECT_FALSE(CanStoreInLegacy("a\xFF", LegacyCodePage::Cp1252));  // not UTF-8
  EXPECT_TRUE(CanStoreInLegacy("", LegacyCodePage::Cp932));
}

TEST(CodePage, RoundTripsAndMarksWhatCannotBeStored) {
  EXPECT_EQ(FromLegacy("\x82\xA0\x83\x7C", LegacyCodePage::Cp932), "あポ");
  EXPECT_EQ(FromLegacy("Caf\xE9", LegacyCodePage::Cp1252), "Café");
  // Three kanji of two bytes each and the five bytes of " memo" make 11.
  EXPECT_EQ(ToLegacy("日本語 memo", LegacyCodePage::Cp932).size(), 11u);
  EXPECT_EQ(ToLegacy("a日b", LegacyCodePage::Cp1252), "a?b");
  // A damaged legacy text keeps a mark for every bad byte and the rest.
  EXPECT_EQ(FromLegacy("a\x82", LegacyCodePage::Cp932), "a\xEF\xBF\xBD");
  // 0x81 opens a two-byte character, but 0x20 cannot be its second byte: only 0x81 is marked, and
  // the space survives.
  EXPECT_EQ(FromLegacy("\x81\x20x", LegacyCodePage::Cp932), "\xEF\xBF\xBD x");
}

TEST(CodePage, ByteLimitsNeverSplitACharacter) {
  // Limits count legacy bytes, not UTF-8 bytes or characters. あいう takes 6 bytes in CP932, so a
  // limit of 5 keeps two characters (4 bytes) and drops the third whole.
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
