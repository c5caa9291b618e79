// The catalogue's arithmetic: votes over three copies, free capacity, data
// sizes, mode codes and the parameter block of a new file.
#include <gtest/gtest.h>

#include "media/attached_recorder/usb_catalogue.h"
#include "media/attached_recorder/usb_transport.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/tkm_file.h"
#include "platform/errors/errors.h"

namespace {

int VoteId(const std::function<void()>& vote) {
  try {
    vote();
    return 0;
  } catch (const orv::MessageIdError& error) {
    return error.id();
  }
}

TEST(UsbCatalogue, VotesTakeTwoOfThree) {
  struct Case {
    uint8_t c0, c1, c2;
    int expected;  // -1: undecidable
  };
  const Case cases[] = {{5, 7, 7, 7}, {5, 7, 5, 5}, {7, 5, 5, 5}, {9, 9, 1, 9}, {1, 2, 3, -1}};
  for (const auto& c : cases) {
    const uint8_t bytes[3] = {c.c0, c.c1, c.c2};
    const uint8_t words[6] = {c.c0, 1, c.c1, 1, c.c2, 1};
    const uint8_t dwords[12] = {0, 0, 0, c.c0, 0, 0, 0, c.c1, 0, 0, 0, c.c2};
    if (c.expected < 0) {
      EXPECT_EQ(VoteId([&] { CMajorityVote::Vote8(bytes); }), 10080);
      EXPECT_EQ(VoteId([&] { CMajorityVote::Vote16(words); }), 10080);
      EXPECT_EQ(VoteId([&] { CMajorityVote::Vote32(dwords); }), 10080);
      continue;
    }
    EXPECT_EQ(CMajorityVote::Vote8(bytes), c.expected);
    EXPECT_EQ(CMajorityVote::Vote16(words), c.expected + 256);
    EXPECT_EQ(CMajorityVote::Vote32(dwords), uint32_t(c.expected) << 24);
  }
  // Blocks compare whole: one differing byte makes a copy disagree.
  std::vector<uint8_t> titles(3 * 38, 'a');
  titles[38 + 37] = 'b';  // copy 1: copies 2 and 0 agree
  EXPECT_EQ(CMajorityVote::Vote38(titles.data()), titles.data() + 2 * 38);
  titles[2 * 38 + 5] = 'c';  // copy 2 differs too
  EXPECT_EQ(VoteId([&] { CMajorityVote::Vote38(titles.data()); }), 10080);
  std::vector<uint8_t> shortTitles(3 * 34, 'x');
  shortTitles[0] = 'y';
  EXPECT_EQ(CMajorityVote::Vote34(shortTitles.data()), shortTitles.data() + 34);
}

TEST(UsbCatalogue, FreeCapacity) {
  struct Case {
    bool newGeneration;
    int generation, a, b;
    int64_t kb;
  };
  const Case cases[] = {
      {false, 3, 1000, 24, 2048},  // doubled from generation 2
      {false, 1, 1000, 24, 1024},
      {true, 32, 100, 28, 1024},   // x 8 on generation 32
      {true, 50, 100, 28, 2048},   // x 16 otherwise
      {true, 20, 65535, 65535, 131070 * 16},
  };
  for (const auto& c : cases) EXPECT_EQ(usb::FreeKBytes(c.newGeneration, c.generation, c.a, c.b), c.kb);
}

TEST(UsbCatalogue, DataSizes) {
  // Type 1, start 4, end 7, 3 units: 16 x 4 + 512 x 2.
  EXPECT_EQ(usb::NewDataSize(1, 1, 4, 7, 3), 1088);
  struct Case {
    int type, mode, units;
    int64_t bytes;  // start 0, end 2
  };
  const Case cases[] = {{4, 0, 2, 528 + 3 * 22}, {8, 8, 2, 528 + 3 * 22}, {4, 1, 2, 512 + 3 * 18},
                        {4, 2, 2, 512 + 3 * 24}, {8, 9, 2, 512 + 3 * 36}, {8, 10, 2, 528 + 3 * 48}};
  for (const auto& c : cases) EXPECT_EQ(usb::NewDataSize(c.type, c.mode, 0, 2, c.units), c.bytes) << c.mode;
  // Old generation: clusters of 1024 bytes on generations 0 and 1, else 2048.
  EXPECT_EQ(usb::OldDataSize(1, 2, 10, 3), 8 * 32 + 2 * 1024);
  EXPECT_EQ(usb::OldDataSize(2, 2, 10, 3), 8 * 32 + 2 * 2048);
  EXPECT_LE(usb::OldDataSize(2, 10, 2, 1), 0);
}

TEST(UsbCatalogue, ModeCodes) {
  struct Case {
    int type, code, kind, mode;
  };
  const Case cases[] = {
      {1, 0, kCodecAdpcm1, kModeLP},      {1, 1, kCodecAdpcm1, kModeSP},      {1, 7, kCodecAdpcm1, kModeHQ},
      {4, 0, kCodecTrcRecorder, kModeSP}, {4, 1, kCodecTrcRecorder, kModeFQ}, {4, 2, kCodecTrcRecorder, kModeHQ},
      {8, 0, kCodecTrcRecorder, kModeSP}, {8, 8, kCodecStrcRecorder, kModeSP},
      {8, 9, kCodecStrcRecorder, kModeFQ}, {8, 10, kCodecStrcRecorder, kModeHQ},
  };
  for (const auto& c : cases) {
    int kind = -1, mode = -1;
    usb::KindAndModeOf(c.type, c.code, kind, mode);
    EXPECT_EQ(kind, c.kind) << c.type << "/" << c.code;
    EXPECT_EQ(mode, c.mode) << c.type << "/" << c.code;
    EXPECT_EQ(usb::ModeCodeOf(kind, mode), c.code == 7 ? 2 : c.code);
  }
  // A code the type does not know leaves the mode as it was.
  int kind = 0, mode = kModeFQ;
  usb::KindAndModeOf(4, 9, kind, mode);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(mode, kModeFQ);
}

TEST(UsbCatalogue, ParameterBlock) {
  struct Case {
    const char* name;
    int generation;
    int kana;
    const char* title;
    const char* reading;
    int kind, mode, isProtected;
    const char* text;  // expected text at 6
    int titleFlag, readingFlag;
    size_t flagsAt;
  };
  const Case cases[] = {
      {"title only", 50, 0, "Meeting", "", kCodecTrcRecorder, kModeFQ, 1, "Meeting", 1, 0, 40},
      {"reading only, new enough", 40, 0, "", "Yomi", kCodecTrcRecorder, kModeSP, 0, "Yomi", 0, 1, 40},
      {"reading only, too old for it", 20, 0, "", "Yomi", kCodecAdpcm1, kModeLP, 0, "", 0, 0, 40},
      {"both, kana mode off", 40, 0, "Title", "Yomi", kCodecStrcRecorder, kModeHQ, 0, "Yomi", 0, 1, 40},
      {"both, kana mode on", 40, 1, "Title", "Yomi", kCodecStrcRecorder, kModeHQ, 0, "Title", 1, 0, 40},
      {"both, below generation 32", 20, 0, "Title", "Yomi", kCodecAdpcm1, kModeSP, 0, "Title", 1, 0, 40},
      {"old generation", 10, 0, "Old", "", kCodecAdpcm1, kModeHQ, 1, "Old", 1, 0, 44},
  };
  CUsbTransport& transport = CUsbTransport::GetInstance();
  const int savedKana = g_bKanaMode;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_bKanaMode = c.kana;
    CUsbCatalogueV2 catalogue(transport);
    catalogue.SetGeneration(c.generation);
    CVoiceInfo info;
    info.m_strTitle = c.title;
    info.m_strReading = c.reading;
    info.m_nCodecKind = c.kind;
    info.m_nMode = c.mode;
    info.m_bProtected = c.isProtected;
    info.m_nYear = 2023;
    info.m_nMonth = 12;
    info.m_nDay = 31;
    info.m_nHour = 23;
    info.m_nMinute = 59;
    uint8_t block[64];
    catalogue.BuildParameters(info, block);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 6), (std::vector<uint8_t>{0xE7, 0x07, 12, 31, 23, 59}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 6)), c.text);
    EXPECT_EQ(block[38], c.titleFlag);
    EXPECT_EQ(block[39], c.readingFlag);
    EXPECT_EQ(block[c.flagsAt], c.isProtected);
    EXPECT_EQ(block[c.flagsAt + 1], usb::ModeCodeOf(c.kind, c.mode));
  }
  g_bKanaMode = savedKana;

  // No date: six zero bytes; a long title is cut to 32 bytes in the block
  // and to 34 characters in the record.
  CUsbCatalogueV2 catalogue(transport);
  catalogue.SetGeneration(50);
  CVoiceInfo info;
  info.m_strTitle = std::string(40, 'T');
  uint8_t block[64];
  catalogue.BuildParameters(info, block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 6), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 6), 32), std::string(32, 'T'));
  EXPECT_EQ(block[38], 1);
  EXPECT_EQ(info.m_strTitle.size(), 34u);
}

// The title block holds 32 bytes of the card's code page: a title carried
// over as a card index stored it, or typed, is cut before a character that
// does not fit whole (under 932 a double-byte character never loses its
// second byte; under 1252 every byte is a character).
TEST(UsbCatalogue, TheTitleBlockIsCutBetweenCharacters) {
  const std::string kanaSjis = "\x82\xA0", kanaUtf8 = "\xE3\x81\x82";
  auto repeat = [](const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
  };
  struct Case {
    const char* name;
    LegacyCodePage page;
    std::string stored;  // the card's title, empty for a typed one
    std::string typed;
    std::string block;   // the bytes expected at 6 (up to 32)
  } cases[] = {
      {"carried, 932", LegacyCodePage::Cp932, "t" + repeat(kanaSjis, 20), "", "t" + repeat(kanaSjis, 15)},
      {"typed, 932", LegacyCodePage::Cp932, "", "t" + repeat(kanaUtf8, 20), "t" + repeat(kanaSjis, 15)},
      {"carried, 1252", LegacyCodePage::Cp1252, "t" + std::string(40, '\xE9'), "", "t" + std::string(31, '\xE9')},
  };
  orv::MessageBoxScript boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardtest::ScopedLanguage english(1);
    ScopedLegacyCodePage page(c.page);
    CVoiceInfo info;
    cardtest::Card card;
    if (!c.stored.empty()) {
      const std::string folder = card.Folder(1);
      cardtest::Record record = cardtest::CardRecord(1, 0x04, 1000, 5000);
      cardtest::TitleForm(record, c.stored, "");
      card.WriteIndex(folder, {record});
      card.WriteVoice(folder, 1);
      TkmFile tkm;
      tkm.SetName(folder);
      ASSERT_EQ(tkm.GetInfo(1, info), 1);
    } else {
      info.m_strTitle = c.typed;
    }
    CUsbCatalogueV2 catalogue(CUsbTransport::GetInstance());
    catalogue.SetGeneration(50);
    uint8_t block[64];
    catalogue.BuildParameters(info, block);
    std::string text(reinterpret_cast<char*>(block + 6), 32);
    text.resize(std::min<size_t>(text.find('\0'), 32));
    EXPECT_EQ(text, c.block);
    EXPECT_EQ(block[38], 1);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

}  // namespace
