// Byte limits of the texts a card folder stores, counted in the card's code
// page: a cut falls between characters, whether the text was typed or is
// carried over as another record stored it.
#include <gtest/gtest.h>

#include <string>

#include "foundation/codepage.h"
#include "media/card/plm_file.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/tkm_file.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;

namespace {

// "あ": two bytes under code page 932, one UTF-8 character of three bytes.
const std::string kKanaSjis = "\x82\xA0";
const std::string kKanaUtf8 = "\xE3\x81\x82";

std::string Repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// The title and reading bytes of record n as the file holds them.
struct StoredArea {
  std::string title, reading;
};
StoredArea AreaOnDisk(const std::string& folder, int n) {
  auto bytes = Read(folder + "/SD_VOICE.TKM");
  const size_t area = static_cast<size_t>(n - 1) * 1024 + 256;
  StoredArea out;
  size_t i = area + 1;
  while (bytes[i] != 0) out.title += static_cast<char>(bytes[i++]);
  i += 3;  // the title's 0, a 0 and the 1
  while (i < area + 256 && bytes[i] != 0) out.reading += static_cast<char>(bytes[i++]);
  return out;
}

struct CardLimitsTest : testing::Test {
  Card card;
  std::string folder = card.Folder(1);
  orv::MessageBoxScript boxes;
  ScopedLanguage english{1};
};

}  // namespace

// A reading carried over as the card stored it, cut to the room a longer
// title leaves, and a stored title cut to 200 bytes when a record is made
// from it: under 932 the cut falls before a character's first byte, under
// 1252 every byte is a character.
TEST_F(CardLimitsTest, CarriedTextsAreCutBetweenCharactersOfTheCardsCodePage) {
  struct Case {
    LegacyCodePage page;
    size_t readingKept, titleKept;
  } cases[] = {{LegacyCodePage::Cp932, 59, 199}, {LegacyCodePage::Cp1252, 60, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    ScopedLegacyCodePage page(c.page);
    const std::string reading = "r" + Repeat(kKanaSjis, 60);         // 121 bytes
    const std::string longTitle = "t" + Repeat(kKanaSjis, 114) + "x";  // 230 bytes, as another device wrote it
    Record one = CardRecord(1, 0x04, 1000, 5000);
    TitleForm(one, "t", reading);
    Record two = CardRecord(2, 0x04, 1000, 5000);
    TitleForm(two, longTitle, "");
    card.WriteIndex(folder, {one, two});
    card.WriteVoice(folder, 1);
    card.WriteVoice(folder, 2);
    TkmFile tkm;
    tkm.SetName(folder);
    tkm.Load();

    // A title of 190 bytes leaves 60 for the reading kept as stored.
    ASSERT_EQ(tkm.SetTitle(1, std::string(190, 'T'), 1, 0, 0), 1);
    StoredArea area = AreaOnDisk(folder, 1);
    EXPECT_EQ(area.title, std::string(190, 'T'));
    EXPECT_EQ(area.reading, reading.substr(0, c.readingKept));

    // A record made from the long title with a new reading.
    CVoiceInfo info;
    ASSERT_EQ(tkm.GetInfo(2, info), 1);
    info.m_strReading = "new";
    tkm.AddRecord(3, info);
    area = AreaOnDisk(folder, 3);
    EXPECT_EQ(area.title, longTitle.substr(0, c.titleKept));
    EXPECT_EQ(area.reading, "new");
  }
  EXPECT_TRUE(boxes.ids().empty());
}

// A folder's names are 32 bytes in the card's code page; a typed name is
// cut between characters, and the byte after the cut is 0.
TEST_F(CardLimitsTest, FolderNamesKeepThirtyTwoBytesOfWholeCharacters) {
  struct Case {
    LegacyCodePage page;
    std::string typed;
    std::string stored;
  } cases[] = {
      {LegacyCodePage::Cp932, Repeat(kKanaUtf8, 17), Repeat(kKanaSjis, 16)},
      {LegacyCodePage::Cp932, "t" + Repeat(kKanaUtf8, 16), "t" + Repeat(kKanaSjis, 15)},
      // Symbols, Greek and Cyrillic take two bytes, half-width katakana one.
      {LegacyCodePage::Cp932, Repeat("\xE2\x98\x85\xE2\x91\xA0\xCE\xB1\xD0\x96", 5),
       Repeat("\x81\x9A\x87\x40\x83\xBF\x84\x47", 4)},
      {LegacyCodePage::Cp932, "\xEF\xBD\xB1" + Repeat("\xE2\x98\x85", 16), "\xB1" + Repeat("\x81\x9A", 15)},
      {LegacyCodePage::Cp932, Repeat("\xEF\xBD\xB1", 40), std::string(32, '\xB1')},
      {LegacyCodePage::Cp1252, Repeat("\xC3\xA9", 40), std::string(32, '\xE9')},
      {LegacyCodePage::Cp1252, "R\xC3\xA9union \xE2\x82\xAC", "R\xE9union \x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScopedLegacyCodePage page(c.page);
    CPlmFile plm;
    plm.SetName(folder);
    ASSERT_EQ(plm.Create(), 1);
    for (int nameA : {1, 0}) {
      ASSERT_EQ(plm.SetTitle(c.typed, nameA), 1);
      auto bytes = Read(folder + "/SD_VOICE.PLM");
      const size_t at = nameA ? 56 : 88;
      std::string stored(reinterpret_cast<const char*>(bytes.data() + at), 32);
      stored.resize(stored.find('\0') == std::string::npos ? 32 : stored.find('\0'));
      EXPECT_EQ(stored, c.stored);
      EXPECT_EQ(plm.GetTitle(nameA), FromLegacy(c.stored, c.page));
    }
  }
  EXPECT_TRUE(boxes.ids().empty());
}
