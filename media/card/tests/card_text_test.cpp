// Titles on cards written elsewhere: Shift-JIS titles whose second bytes
// are 0x5C, read and changed under both interface languages and both
// locales; texts the card cannot hold.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "foundation/codepage.h"
#include "foundation/strings.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/plm_file.h"
#include "media/card/tkm_file.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;

namespace {

// "表示" (95 5C 8E A6), the separator, "ソフト" (83 5C 83 74 83 67).
const std::string kSplitTitle = "\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67";
// "ソ能" (83 5C 94 5C): two trail bytes 0x5C and no separator.
const std::string kWholeTitle = "\x83\x5C\x94\x5C";
const std::string kReading = "\x83\x5C";

// The interface language and the locale of one user for a test.
struct ScopedUser {
  int savedLanguage = g_nUiLanguage;
  std::optional<std::string> savedLocale;
  ScopedLegacyCodePage fromLocale{std::nullopt};
  ScopedUser(int language, const char* locale) {
    if (const char* v = getenv("LC_ALL")) savedLocale = v;
    setenv("LC_ALL", locale, 1);
    g_nUiLanguage = language;
  }
  ~ScopedUser() {
    g_nUiLanguage = savedLanguage;
    if (savedLocale) setenv("LC_ALL", savedLocale->c_str(), 1);
    else unsetenv("LC_ALL");
  }
};

struct CardTextTest : testing::Test {
  Card card;
  std::string folder = card.Folder(1);
  TkmFile tkm;
  orv::MessageBoxScript boxes;
  void SetUp() override {
    Record split = CardRecord(1, 0x04, 1000, 5000);
    TitleForm(split, kSplitTitle, kReading);
    Record whole = CardRecord(2, 0x04, 1000, 5000);
    TitleForm(whole, kWholeTitle, "");
    card.WriteIndex(folder, {split, whole});
    card.WriteVoice(folder, 1);
    card.WriteVoice(folder, 2);
    tkm.SetName(folder);
  }
  // The title bytes of record n as stored (up to their 0).
  std::string StoredTitle(int n) {
    auto bytes = Read(folder + "/SD_VOICE.TKM");
    std::string title;
    for (size_t i = (n - 1) * 1024 + 257; bytes[i] != 0; ++i) title += static_cast<char>(bytes[i]);
    return title;
  }
};

}  // namespace

TEST_F(CardTextTest, TrailBytesNeverSplitATitleUnderAnyLanguageOrLocale) {
  const std::string kJa = "ja_JP.UTF-8", kEn = "en_US.UTF-8";
  struct Case {
    int language;
    std::string locale;
    std::string title, title2, whole, whole2 = "";
  } cases[] = {
      // The Japanese interface keeps the stored title whole.
      {kUiJapanese, kJa, "表示\\ソフト", "", "ソ能"},
      // Elsewhere it splits at the separator only, never at a second byte.
      {1, kJa, "表示", "ソフト", "ソ能"},
      // A Western locale reads the bytes in code page 1252, where every byte
      // is a character: the first 0x5C splits (the Shift-JIS card is read
      // as the user's code page says, as every other text of it is).
      {1, kEn, FromLegacy("\x95", LegacyCodePage::Cp1252),
       FromLegacy("\x8E\xA6\\\x83\x5C\x83\x74\x83\x67", LegacyCodePage::Cp1252),
       FromLegacy("\x83", LegacyCodePage::Cp1252), FromLegacy("\x94\x5C", LegacyCodePage::Cp1252)},
      {kUiJapanese, kEn, FromLegacy(kSplitTitle, LegacyCodePage::Cp1252), "",
       FromLegacy(kWholeTitle, LegacyCodePage::Cp1252)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << " " << c.locale);
    ScopedUser user(c.language, c.locale.c_str());
    tkm.Load();
    CVoiceInfo info;
    ASSERT_EQ(tkm.GetInfo(1, info), 1);
    EXPECT_EQ(info.m_strTitle, c.title);
    EXPECT_EQ(info.m_strTitle2, c.title2);
    EXPECT_EQ(info.m_strReading, c.locale == kJa ? "ソ" : FromLegacy(kReading, LegacyCodePage::Cp1252));
    ASSERT_EQ(tkm.GetInfo(2, info), 1);
    EXPECT_EQ(info.m_strTitle, c.whole);
    EXPECT_EQ(info.m_strTitle2, c.whole2);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(CardTextTest, SettingOnePartKeepsEveryStoredByteOfTheOthers) {
  struct Case {
    const char* locale;
    std::string part1Of1, part1Of2;  // the stored first parts, as the code page splits them
  } cases[] = {{"ja_JP.UTF-8", "\x95\x5C\x8E\xA6", kWholeTitle}, {"en_US.UTF-8", "\x95", "\x83"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    SetUp();
    ScopedUser user(1, c.locale);
    tkm.Load();
    ASSERT_EQ(tkm.SetTitle(1, "Hall", 1, 1, 0), 1);
    EXPECT_EQ(StoredTitle(1), c.part1Of1 + "\\Hall");
    ASSERT_EQ(tkm.SetTitle(2, "Hall", 1, 1, 0), 1);
    EXPECT_EQ(StoredTitle(2), c.part1Of2 + "\\Hall");
    // Changing the reading or part 1 leaves the title's other bytes alone.
    ASSERT_EQ(tkm.SetTitle(2, "yomi", 0, 0, 0), 1);
    EXPECT_EQ(StoredTitle(2), c.part1Of2 + "\\Hall");
    ASSERT_EQ(tkm.SetTitle(2, "Memo", 1, 0, 0), 1);
    EXPECT_EQ(StoredTitle(2), "Memo\\Hall");
  }
}

// Titles of a card kept in code page 1252 whose first part ends in a letter
// whose byte is a Shift-JIS lead byte (à to ÿ, Œ, Š): read under the English
// interface they split at the separator, and changing either part keeps the
// other's bytes. The same bytes on a card kept in 932 are one character.
TEST_F(CardTextTest, AnAccentedLetterBeforeTheSeparatorSplitsUnderCodePage1252) {
  struct Case {
    std::string part1, part2;
  } cases[] = {{"caf\xE9", "FromWAV_20240301_8_16"}, {"Voil\xE0", "B"}, {"\xFF", "2"},
               {"Stra\xDF" "e \xFC", "x"}, {"\x8C", "\x8A"}, {"Bo\x8A", "\xE9\\z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FromLegacy(c.part1, LegacyCodePage::Cp1252));
    Record r = CardRecord(1, 0x04, 1000, 5000);
    TitleForm(r, c.part1 + "\\" + c.part2, "");
    card.WriteIndex(folder, {r});
    {
      ScopedUser user(1, "en_US.UTF-8");
      tkm.Load();
      CVoiceInfo info;
      ASSERT_EQ(tkm.GetInfo(1, info), 1);
      EXPECT_EQ(info.m_strTitle, FromLegacy(c.part1, LegacyCodePage::Cp1252));
      EXPECT_EQ(info.m_strTitle2, FromLegacy(c.part2, LegacyCodePage::Cp1252));
      ASSERT_EQ(tkm.SetTitle(1, "N\u00E9", 1, 0, 0), 1);  // part 1 renamed
      EXPECT_EQ(StoredTitle(1), "N\xE9\\" + c.part2);
      ASSERT_EQ(tkm.SetTitle(1, "D\u00E9j\u00E0", 1, 1, 0), 1);  // part 2 renamed
      EXPECT_EQ(StoredTitle(1), "N\xE9\\D\xE9j\xE0");
    }
    // Under 932 a lead byte before 0x5C makes one character with it.
    card.WriteIndex(folder, {r});
    ScopedUser user(1, "en_US.UTF-8");
    ScopedLegacyCodePage cp932(LegacyCodePage::Cp932);
    tkm.Load();
    CVoiceInfo info;
    ASSERT_EQ(tkm.GetInfo(1, info), 1);
    const bool leadBefore = IsSjisLeadByte(static_cast<uint8_t>(c.part1.back()));
    EXPECT_EQ(info.m_strTitle2.empty(), leadBefore);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(CardTextTest, TextTheCardCannotHoldIsRefusedNotStoredAsQuestionMarks) {
  ScopedUser user(1, "en_US.UTF-8");
  tkm.Load();
  auto before = Read(folder + "/SD_VOICE.TKM");
  EXPECT_EQ(tkm.SetTitle(1, "会議", 1, 1, 0), 0);
  EXPECT_EQ(tkm.SetTitle(1, "Ω", 0, 0, 0), 0);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM"), before);
  // A folder name too.
  CPlmFile plm;
  plm.SetName(folder);
  card.WriteOrder(folder, OrderFile(FreeEntries(), "Memos"));
  auto order = Read(folder + "/SD_VOICE.PLM");
  EXPECT_EQ(plm.SetTitle("会議", 1), 0);
  EXPECT_EQ(Read(folder + "/SD_VOICE.PLM"), order);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{13664, 13664, 13664}));
  // The same text goes in under a Japanese locale.
  ScopedUser japanese(1, "ja_JP.UTF-8");
  EXPECT_EQ(tkm.SetTitle(1, "会議", 1, 1, 0), 1);
  EXPECT_EQ(StoredTitle(1), "\x95\x5C\x8E\xA6\\\x89\xEF\x8B\x63");
}

TEST_F(CardTextTest, ARecordOfAnUnusableKindStillReportsItsNumbers) {
  Record odd = CardRecord(3, 0x40, 4321, 777);  // a code no kind has
  odd.U16(6, 4).U32(60, 640);
  Record badLink = CardRecord(5, 0x40, 99, 1);
  badLink.U16(6, 1200);
  card.WriteIndex(folder, {CardRecord(1, 0x04, 1, 1), CardRecord(2, 0x04, 1, 1), odd, CardRecord(4, 0x04, 1, 1),
                           badLink});
  card.WriteVoice(folder, 3);
  tkm.Load();
  CVoiceInfo info;
  tkm.GetInfo(3, info);
  EXPECT_EQ(info.m_nCodecKind, kCodecUnknown);
  EXPECT_EQ(info.m_nLength, 4321);
  EXPECT_EQ(info.m_nHeaderSize, 640);
  EXPECT_EQ(info.m_nNextFile, 4);
  EXPECT_EQ(info.m_nDataSize, 777);  // as stored at offset 64
  // A link that names no file number is not passed on.
  tkm.GetInfo(5, info);
  EXPECT_EQ(info.m_nCodecKind, kCodecUnknown);
  EXPECT_EQ(info.m_nLength, 99);
  EXPECT_EQ(info.m_nNextFile, 0);
  EXPECT_EQ(info.m_nDataSize, 1);
  // An absent record tells nothing.
  tkm.GetFormat(9, info);
  EXPECT_EQ(info.m_nLength, 0);
  EXPECT_EQ(info.m_nDataSize, 0);
  EXPECT_EQ(info.m_nNextFile, 0);
}
