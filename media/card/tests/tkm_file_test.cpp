/*
 * Drives TkmFile on a temporary card folder and compares the SD_VOICE.TKM file it leaves with
 * records the fixture builds. A test normally puts an index file in place first, then adds or
 * changes a record, looks at the raw 1024 bytes on disk and asks TkmFile for the same record, so
 * that writing and reading are checked apart from each other. The later tests turn to what TkmFile
 * holds in memory: switching between folders, batches, files rewritten behind its back, and writes
 * that fail on a small or read-only mount.
 */
#include "media/card/tkm_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <climits>
#include <filesystem>

#include "media/card/tests/card_fixture.h"
#include "platform/attributes/attributes.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;

namespace {

CVoiceInfo MeetingInfo() {
  CVoiceInfo info;
  info.m_nLength = 61000;
  info.m_nHeaderSize = 512;
  info.m_nCodecKind = kCodecAdpcm2;
  info.m_nMode = kModeSP;
  info.m_nDataSize = 245000;
  info.m_strTitle = "Meeting";
  info.m_strTitle2 = "Room 3";
  info.m_strReading = "meeting";
  info.m_nYear = 2005, info.m_nMonth = 12, info.m_nDay = 24;
  info.m_nHour = 13, info.m_nMinute = 45, info.m_nSecond = 59;
  return info;
}

// Members are built in the order they are declared, so card must stay ahead of folder, whose
// initializer calls it. The name is given to tkm in SetUp, before each test body, and boxes
// records the message boxes a test causes.
struct TkmTest : testing::Test {
  Card card;
  std::string folder = card.Folder(1);
  TkmFile tkm;
  orv::MessageBoxScript boxes;
  void SetUp() override { tkm.SetName(folder); }
  // Record numbers start at 1 and a record takes 1024 bytes, so record 7 begins at 6 * 1024 =
  // 6144. The file is read afresh on each call and never through tkm. A file too short for the
  // record gives an empty vector, so callers that index into the result need the record to exist.
  std::vector<uint8_t> RecordOnDisk(int n) {
    auto bytes = Read(folder + "/SD_VOICE.TKM");
    size_t at = static_cast<size_t>(n - 1) * 1024;
    if (bytes.size() < at + 1024) return {};
    return {bytes.begin() + at, bytes.begin() + at + 1024};
  }
};

}  // namespace

TEST_F(TkmTest, AddRecordWritesTheRecordByteForByteAndReadsItBack) {
  card.WriteIndex(folder, {});
  // The recording's own file matters too: its header text helps to decide the codec when the
  // record is read back, and its 4096 bytes come back as m_nChainBytes.
  card.WriteVoice(folder, 7, "ADPCM2", 4096);
  ASSERT_EQ(tkm.AddRecord(7, MeetingInfo()), 1);

  Record expected = BaseRecord(7);
  expected.U32(12, 61000).U8(17, 15).U8(18, 1).U8(19, 0x04).U32(20, 0x8045).U16(36, 1).U32(60, 512).U32(64, 245000);
  // The date is stored as two decimal digits per byte, the year taking two bytes: 2005 becomes
  // 0x20 0x05 and 59 seconds become 0x59.
  expected.U8(81, 0x20).U8(82, 0x05).U8(83, 0x12).U8(84, 0x24).U8(85, 0x13).U8(86, 0x45).U8(87, 0x59);
  // Both titles share one field with a backslash between them, which GetInfo splits again into
  // m_strTitle and m_strTitle2.
  TitleForm(expected, "Meeting\\Room 3", "meeting");
  EXPECT_EQ(RecordOnDisk(7), expected.bytes);
  // Adding number 7 to an empty index makes the file 7 * 1024 = 7168 bytes long. The six records
  // skipped on the way must be zeros, as the check of record 1 shows.
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 7u * 1024);
  EXPECT_EQ(RecordOnDisk(1), std::vector<uint8_t>(1024, 0));

  CVoiceInfo info;
  ASSERT_EQ(tkm.GetInfo(7, info), 1);
  EXPECT_EQ(info.m_nCodecKind, kCodecAdpcm2);
  EXPECT_EQ(info.m_nMode, kModeSP);
  EXPECT_EQ(info.m_nLength, 61000);
  EXPECT_EQ(info.m_nDataSize, 245000);
  EXPECT_EQ(info.m_strTitle, "Meeting");
  EXPECT_EQ(info.m_strTitle2, "Room 3");
  EXPECT_EQ(info.m_strReading, "meeting");
  EXPECT_EQ(info.m_nNameForm, kNameFormTitle);
  EXPECT_EQ(info.m_nYear, 2005);
  EXPECT_EQ(info.m_nMonth, 12);
  EXPECT_EQ(info.m_nSecond, 59);
  // This is the size of the file on the card, not the 245000 data bytes stated in the record.
  EXPECT_EQ(info.m_nChainBytes, 4096);
  EXPECT_EQ(info.m_nReadingMark, 0);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(TkmTest, FirstRecordOfANewFolderGoesToOffsetZeroWithCardAttributes) {
  orv::EmulatedFatAttributes fat;
  // Attribute calls go to the emulated backend while scoped lives. It is declared after fat and so
  // destroyed first, which keeps the backend alive as long as it is installed.
  orv::ScopedAttributeBackend scoped(&fat);
  card.WriteIndex(folder, {});
  ASSERT_EQ(tkm.AddRecord(1, MeetingInfo()), 1);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 1024u);
  EXPECT_EQ(orv::GetFileAttributesOf(folder + "/SD_VOICE.TKM"),
            orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive);
}

TEST_F(TkmTest, G726RecordInTheJapaneseInterfaceKeepsOnlyTheReading) {
  ScopedLanguage japanese(2);
  card.WriteIndex(folder, {});
  CVoiceInfo info;
  info.m_nCodecKind = kCodecG726;
  info.m_nMode = kModeSP;
  // An SP block has 404 bytes and a full segment 20 blocks, or 8080 bytes. Two full segments and
  // five blocks give 16160 + 2020 = 18180 bytes; at 100 length units a block, the 45 blocks make
  // the 4500 below.
  info.m_nDataSize = 2 * 8080 + 5 * 404;
  info.m_nLength = 4500;
  info.m_nNameForm = kNameFormReadingOnly;
  info.m_strReading = "\xE3\x82\x88\xE3\x81\xBF";  // "yomi" in kana
  ASSERT_EQ(tkm.AddRecord(2, info), 1);

  Record expected = BaseRecord(2);
  expected.U32(12, 4500).U8(17, 8).U8(18, 32).U8(19, 0x80).U16(36, 2).U16(38, 131).U32(64, 18180);
  // Three segments: the first has 20 blocks, the last 5. The segment count is stored at offset 68
  // and again at 516, just before the table of segment sizes, whose entries 8080, 8080 and 2020
  // add up to 18180.
  expected.U32(68, 3).U16(72, 20).U16(74, 5).U16(76, 20).U16(78, 2000).U32(516, 3);
  expected.U16(520, 8080).U16(522, 8080).U16(524, 2020);
  // A record with only a reading has the byte 1 where a title would begin and the text after it,
  // here two kana of two Shift-JIS bytes each.
  expected.U8(257, 1).Text(258, "\x82\xE6\x82\xDD");
  EXPECT_EQ(RecordOnDisk(2), expected.bytes);

  CVoiceInfo back;
  tkm.GetInfo(2, back);
  EXPECT_EQ(back.m_nCodecKind, kCodecG726);
  EXPECT_EQ(back.m_nDataSize, 18180);
  EXPECT_EQ(back.m_nNameForm, kNameFormReadingOnly);
  EXPECT_EQ(back.m_strReading, info.m_strReading);
  EXPECT_EQ(back.m_nReadingMark, 131);

  // Renaming keeps the reading of a reading-only record.
  ASSERT_EQ(tkm.SetTitle(2, "\xE4\xBC\x9A\xE8\xAD\xB0", 1, 0, 0), 1);
  tkm.GetInfo(2, back);
  EXPECT_EQ(back.m_strTitle, "\xE4\xBC\x9A\xE8\xAD\xB0");
  EXPECT_EQ(back.m_strReading, info.m_strReading);
  EXPECT_EQ(back.m_nNameForm, kNameFormTitle);
}

TEST_F(TkmTest, G726SegmentTableIsCappedAt252Segments) {
  card.WriteIndex(folder, {});
  CVoiceInfo info;
  info.m_nCodecKind = kCodecG726;
  info.m_nMode = kModeSP;
  // This size needs 254 segments, but the table starts at offset 520 with two bytes an entry, so
  // 252 entries end exactly at 1024. The last entry still describes the real tail of 3 blocks, not
  // a full segment.
  info.m_nDataSize = 253 * 8080 + 3 * 404;
  ASSERT_EQ(tkm.AddRecord(1, info), 1);
  auto rec = RecordOnDisk(1);
  Record expected = G726Record(1, 0, 0, false, 252, 20, 3);
  EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 68, rec.begin() + 80),
            std::vector<uint8_t>(expected.bytes.begin() + 68, expected.bytes.begin() + 80));
  // Numbers are stored high byte first, so the record's last byte is the low byte of 3 * 404 =
  // 1212, which is 188.
  EXPECT_EQ(rec[1023], 3 * 404 % 256);  // the last of 252 entries fills the record

  // One LP segment of 7 blocks.
  ASSERT_EQ(tkm.SetG726Layout(1, kModeLP, 7 * 204), 1);
  CVoiceInfo back;
  tkm.GetFormat(1, back);
  EXPECT_EQ(tkm.GetLength(1), 700);
  EXPECT_EQ(RecordOnDisk(1)[71], 1);
}

TEST_F(TkmTest, G726SegmentFieldsOfAnySize) {
  card.WriteIndex(folder, {});
  CVoiceInfo info;
  info.m_nCodecKind = kCodecG726;
  info.m_nMode = kModeSP;
  ASSERT_EQ(tkm.AddRecord(1, info), 1);
  // A lone segment is counted in first and leaves last at 0. Otherwise last is the number of whole
  // blocks in the final segment. For INT_MAX in SP, 5487 bytes remain after the full segments, and
  // 5487 / 404 gives 13. In LP only 127 bytes remain, less than one block of 204, hence 0. An
  // exact multiple such as 2 * 8080 gives a full last segment of 20.
  const struct {
    int mode, bytes, count, first, last;
  } cases[] = {
      {kModeLP, 0, 0, 0, 0},
      {kModeSP, 3 * 404, 1, 3, 0},
      {kModeLP, 4080 + 204, 2, 20, 1},
      {kModeSP, 2 * 8080, 2, 20, 20},
      // Sizes near the largest a record holds: capped, never overflowing.
      {kModeSP, INT_MAX, 252, 20, 13},
      {kModeLP, INT_MAX, 252, 20, 0},
      {kModeSP, INT_MAX - 100, 252, 20, 13},
  };
  // The same record is rewritten for each case, so values left from the case before would show up.
  // Only the segment fields are compared, because the rest of the expected record is built with
  // other values.
  for (const auto& c : cases) {
    ASSERT_EQ(tkm.SetG726Layout(1, c.mode, c.bytes), 1) << c.bytes;
    const auto rec = RecordOnDisk(1);
    const Record expected = G726Record(1, 0, 0, false, c.count, c.first, c.last);
    EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 68, rec.begin() + 80),
              std::vector<uint8_t>(expected.bytes.begin() + 68, expected.bytes.begin() + 80))
        << c.bytes;
    EXPECT_EQ(std::vector<uint8_t>(rec.begin() + 516, rec.begin() + 520),
              std::vector<uint8_t>(expected.bytes.begin() + 516, expected.bytes.begin() + 520))
        << c.bytes;
  }
}

// The code alone does not decide the kind, since the header text of the recording must agree: 0x08
// is HQ under ADPCM2 but unknown under WAVE. The low bits also depend on the kind, 0x00 being LP
// for ADPCM2 and SP for TRC.
TEST_F(TkmTest, CodeAtOffset19GivesKindAndMode) {
  struct Case {
    unsigned code;
    const char* header;
    int kind, mode;
  } cases[] = {
      {0x00, "ADPCM2", kCodecAdpcm2, kModeLP}, {0x04, "ADPCM2", kCodecAdpcm2, kModeSP},
      {0x08, "ADPCM2", kCodecAdpcm2, kModeHQ}, {0x20, "TRC", kCodecTrc, kModeSP},
      {0x24, "TRC", kCodecTrc, kModeFQ},       {0x28, "TRC", kCodecTrc, kModeHQ},
      {0xA0, "TRC", kCodecStrc, kModeSP},      {0xA4, "TRC", kCodecStrc, kModeFQ},
      {0xA8, "TRC", kCodecStrc, kModeHQ},      {0x40, "TRC", kCodecUnknown, 0},
      {0x0C, "ADPCM2", kCodecUnknown, 0},      {0x08, "WAVE", kCodecUnknown, 0},  // header names no codec
  };
  std::vector<Record> records;
  for (size_t i = 0; i < std::size(cases); ++i) {
    records.push_back(CardRecord(static_cast<int>(i + 1), cases[i].code, 1000, 5000));
    card.WriteVoice(folder, static_cast<int>(i + 1), cases[i].header);
  }
  card.WriteIndex(folder, records);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "code " << cases[i].code);
    CVoiceInfo info;
    tkm.GetFormat(static_cast<int>(i + 1), info);
    EXPECT_EQ(info.m_nCodecKind, cases[i].kind);
    if (cases[i].kind != kCodecUnknown) {
      EXPECT_EQ(info.m_nMode, cases[i].mode);
    }
  }
  // Writing the same kinds and modes gives the same codes.
  for (size_t i = 0; i < 9; ++i) {
    CVoiceInfo info;
    info.m_nCodecKind = cases[i].kind;
    info.m_nMode = cases[i].mode;
    uint8_t built[1024];
    TkmFile::BuildRecord(1, info, built);
    EXPECT_EQ(built[19], cases[i].code);
  }
}

TEST_F(TkmTest, LongTitlesAreCutWithoutSplittingACharacter) {
  card.WriteIndex(folder, {});
  CVoiceInfo info = MeetingInfo();
  info.m_strTitle = std::string(230, 't');
  // Without a second title the field holds the long title alone, and the 200 bytes kept are the
  // limit for the title text.
  info.m_strTitle2.clear();
  info.m_strReading = std::string(80, 'r');
  tkm.AddRecord(1, info);
  CVoiceInfo back;
  tkm.GetInfo(1, back);
  EXPECT_EQ(back.m_strTitle, std::string(200, 't'));
  EXPECT_EQ(back.m_strReading, std::string(50, 'r'));

  // From here texts are stored in the Japanese code page, so the byte limits no longer equal
  // character counts.
  ScopedLanguage japanese(2);
  auto kana = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xE3\x81\x82";  // two bytes on the card
    return text;
  };
  info.m_strTitle = "t" + kana(100);  // 201 bytes: the last character does not fit
  info.m_strReading = kana(26);       // 52 bytes for 51 of room
  tkm.AddRecord(2, info);
  tkm.GetInfo(2, back);
  EXPECT_EQ(back.m_strTitle, "t" + kana(99));
  EXPECT_EQ(back.m_strReading, kana(25));
  auto rec = RecordOnDisk(2);
  // One letter and 99 kana fill 1 + 198 = 199 bytes, indexes 0 to 198. The byte after them must be
  // zero, because half of the hundredth kana would corrupt the text.
  EXPECT_EQ(rec[257 + 198], 0xA0);
  EXPECT_EQ(rec[257 + 199], 0);
}

TEST_F(TkmTest, SetTitleChangesOnePartAndChoosesTheReadingMark) {
  ScopedLanguage english(1);
  card.WriteIndex(folder, {});
  tkm.AddRecord(1, MeetingInfo());
  // The fourth argument picks the part to replace, 1 for the second title and 0 for the first. The
  // other part and the reading are taken over from the stored record.
  ASSERT_EQ(tkm.SetTitle(1, "Hall", 1, 1, 0), 1);
  CVoiceInfo back;
  tkm.GetInfo(1, back);
  EXPECT_EQ(back.m_strTitle, "Meeting");
  EXPECT_EQ(back.m_strTitle2, "Hall");
  EXPECT_EQ(back.m_strReading, "meeting");
  // Under a Western locale texts are stored in CP1252, where every byte is a
  // character: an accented letter right before the "\\" keeps it a separator.
  ASSERT_EQ(tkm.SetTitle(1, "Caf\xC3\xA9", 1, 0, 0), 1);
  // The title starts at offset 257, so the fourth character is at 260. In Shift-JIS 0xE9 would
  // begin a two-byte character and swallow the backslash, joining the two titles.
  EXPECT_EQ(RecordOnDisk(1)[260], 0xE9);
  EXPECT_EQ(RecordOnDisk(1)[261], '\\');
  tkm.GetInfo(1, back);
  EXPECT_EQ(back.m_strTitle, "Caf\xC3\xA9");
  EXPECT_EQ(back.m_strTitle2, "Hall");

  ScopedLanguage japanese(2);
  const char* saved = getenv("LC_ALL");
  // The value is copied because a later setenv may invalidate the pointer from getenv, which is
  // null when the variable is unset.
  std::string savedValue = saved ? saved : "";
  struct Case {
    const char* locale;
    int request, mark;
  } cases[] = {{"en_US.UTF-8", 0, 131}, {"en_US.UTF-8", 132, 132}, {"en_US.UTF-8", 1, 131},
               {"zh_TW.UTF-8", 1, 133}, {"zh_CN.UTF-8", 1, 132}};
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    tkm.SetTitle(1, "x", 0, 0, c.request);
    EXPECT_EQ(RecordOnDisk(1)[39], c.mark) << c.locale << " " << c.request;
  }
  // The environment belongs to the whole process, so later tests would otherwise run under the
  // last locale tried here.
  if (saved) setenv("LC_ALL", savedValue.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST_F(TkmTest, DatesAreBcdAndZeroMeansNoDate) {
  Record dated = CardRecord(1, 0x08, 1000, 100);
  dated.U8(81, 0x20).U8(82, 0x05).U8(83, 0x12).U8(84, 0x01);
  Record undated = CardRecord(2, 0x08, 1000, 100);
  undated.U8(83, 0x07);  // a month without a year is still no date
  card.WriteIndex(folder, {dated, undated});
  CVoiceInfo info;
  tkm.GetInfo(1, info);
  EXPECT_EQ(info.m_nYear, 2005);
  EXPECT_EQ(info.m_nMonth, 12);
  EXPECT_EQ(info.m_nDay, 1);
  // info still holds the date of record 1, so this passes only if GetInfo clears the date for a
  // record without one.
  tkm.GetInfo(2, info);
  EXPECT_FALSE(info.HasDate());
  ASSERT_EQ(tkm.SetDate(2, 2024, 2, 29, 23, 59, 58), 1);
  EXPECT_EQ(RecordOnDisk(2)[81], 0x20);
  EXPECT_EQ(RecordOnDisk(2)[82], 0x24);
  EXPECT_EQ(RecordOnDisk(2)[85], 0x23);
  EXPECT_EQ(RecordOnDisk(2)[87], 0x58);
}

TEST_F(TkmTest, ChangesRewriteOnlyTheirRecord) {
  Record one = CardRecord(1, 0x08, 1000, 100);
  Record two = CardRecord(2, 0x28, 2000, 200);
  TitleForm(two, "Two", "two");
  card.WriteIndex(folder, {one, two});
  auto original = Read(folder + "/SD_VOICE.TKM");
  ASSERT_EQ(tkm.SetProtect(2, 1), 1);
  EXPECT_EQ(tkm.IsProtected(2), 1);
  EXPECT_EQ(RecordOnDisk(2)[4], 0x01);
  ASSERT_EQ(tkm.SetProtect(2, 0), 1);
  // Setting the flag at offset 4 and clearing it again must give back the identical file, which
  // shows that no other byte is touched.
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM"), original);
  ASSERT_EQ(tkm.SetSizes(1, 512, 300, 3000), 1);
  EXPECT_EQ(tkm.GetLength(1), 3000);
  EXPECT_EQ(RecordOnDisk(2), two.bytes);
}

TEST_F(TkmTest, DeletingTheLastRecordsShortensTheFile) {
  card.WriteIndex(folder, {CardRecord(1, 8, 1, 1), CardRecord(2, 8, 1, 1), CardRecord(3, 8, 1, 1)});
  ASSERT_EQ(tkm.DeleteChain(3, 0), 1);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 2048u);
  // Record 1 has record 2 behind it, so it cannot be cut off: it stays in place with 4 at offset
  // 5, and the file keeps its size.
  ASSERT_EQ(tkm.DeleteChain(1, 0), 1);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 2048u);
  EXPECT_EQ(RecordOnDisk(1)[5], 4);
  // With record 2 gone the file ends in record 1, which is already deleted, so both are cut off
  // and nothing is left.
  ASSERT_EQ(tkm.DeleteChain(2, 0), 1);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 0u);
}

// Folders are read one after the other through one buffer: a folder with
// fewer records than the one before shows only its own; the one before
// keeps its records.
TEST_F(TkmTest, FoldersReadOneAfterTheOtherKeepTheirOwnRecords) {
  std::vector<Record> many;
  for (int n = 1; n <= 5; ++n) {
    many.push_back(CardRecord(n, 0x08, 1000 * n, 100));
    TitleForm(many.back(), "Big " + std::to_string(n), "big");
  }
  card.WriteIndex(folder, many);
  const std::string small = card.Folder(2);
  Record only = CardRecord(1, 0x08, 7000, 100);
  TitleForm(only, "Small", "");
  card.WriteIndex(small, {only});
  TkmFile other;
  other.SetName(small);
  CVoiceInfo info;
  ASSERT_EQ(tkm.GetInfo(5, info), 1);
  ASSERT_EQ(other.GetInfo(1, info), 1);
  EXPECT_EQ(info.m_strTitle, "Small");
  EXPECT_EQ(info.m_strReading, "");
  EXPECT_EQ(other.GetState(2), -1) << "a record left from the folder read before";
  EXPECT_EQ(other.LoadedSize(), 1024u);
  // Going back to the first folder must load it again, since the shared buffer now holds the small
  // one.
  ASSERT_EQ(tkm.GetInfo(3, info), 1);
  EXPECT_EQ(info.m_strTitle, "Big 3");
  EXPECT_EQ(info.m_nLength, 3000);
}

// A change shows in the queries at once, inside a batch too, and an
// abandoned batch shows the records as they were.
TEST_F(TkmTest, QueriesFollowChangesAndAbandonedBatches) {
  Record one = CardRecord(1, 0x08, 1000, 100);
  TitleForm(one, "Before", "before");
  card.WriteIndex(folder, {one});
  CVoiceInfo info;
  ASSERT_EQ(tkm.GetInfo(1, info), 1);
  tkm.BeginBatch();
  ASSERT_EQ(tkm.SetTitle(1, "During", 1, 0, 0), 1);
  ASSERT_EQ(tkm.SetProtect(1, 1), 1);
  ASSERT_EQ(tkm.GetInfo(1, info), 1);
  EXPECT_EQ(info.m_strTitle, "During");
  EXPECT_EQ(info.m_bProtected, 1);
  tkm.AbandonBatch();
  ASSERT_EQ(tkm.GetInfo(1, info), 1);
  EXPECT_EQ(info.m_strTitle, "Before");
  EXPECT_EQ(info.m_bProtected, 0);
  ASSERT_EQ(tkm.SetTitle(1, "After", 1, 0, 0), 1);
  ASSERT_EQ(tkm.GetInfo(1, info), 1);
  EXPECT_EQ(info.m_strTitle, "After");
  EXPECT_EQ(info.m_strReading, "before");
}

// A change after the recorder rewrote the file starts from the file as it
// is: what the recorder wrote stays and shows.
TEST_F(TkmTest, AChangeKeepsWhatWasWrittenAfterTheLoad) {
  Record one = CardRecord(1, 0x08, 1000, 100), two = CardRecord(2, 0x08, 2000, 100);
  card.WriteIndex(folder, {one, two});
  // This query loads the file into memory; the rewrite below then happens without tkm being told.
  // A change built on the loaded copy would put the old length of 1000 back.
  ASSERT_EQ(tkm.GetLength(1), 1000);
  Record changed = CardRecord(1, 0x08, 4000, 100);
  card.WriteIndex(folder, {changed, two});
  ASSERT_EQ(tkm.SetProtect(2, 1), 1);
  EXPECT_EQ(RecordOnDisk(1), changed.bytes);
  EXPECT_EQ(tkm.GetLength(1), 4000);
  EXPECT_EQ(tkm.IsProtected(2), 1);
}

TEST_F(TkmTest, WithoutAnIndexFileNothingIsReadAndNothingShown) {
  CVoiceInfo info;
  EXPECT_EQ(tkm.GetInfo(1, info), 0);
  EXPECT_EQ(info.m_nCodecKind, kCodecUnknown);
  EXPECT_EQ(tkm.GetLength(1), 0);
  EXPECT_EQ(tkm.IsLoaded(), 0);
  EXPECT_TRUE(boxes.ids().empty());
}

// A small file system of our own lets writes fail for real.
struct MountedTkmTest : TkmTest {
  std::string mountPoint;
  void Mount(unsigned long flags, const char* size) {
    mountPoint = card.dir().Folder("mnt");
    // GTEST_SKIP only returns from this helper, so each test must check IsSkipped itself before
    // going on.
    if (::mount("none", mountPoint.c_str(), "tmpfs", flags, size) != 0) GTEST_SKIP() << "cannot mount here";
    folder = mountPoint + "/SD_VC001";
    std::filesystem::create_directories(folder);
    tkm.SetName(folder);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the mount is gone when card cleans up.
    // MNT_DETACH detaches it even if something still has a file open there.
    if (!mountPoint.empty()) ::umount2(mountPoint.c_str(), MNT_DETACH);
  }
};

TEST_F(MountedTkmTest, AFailedWriteIsReportedAndTheRecordReadBack) {
  Mount(0, "size=64k");
  if (IsSkipped()) return;
  std::vector<Record> records;
  // Forty records take 40 KiB. The new file is written beside the old one, and 80 KiB do not fit
  // into the 64 KiB mount.
  for (int n = 1; n <= 40; ++n) records.push_back(CardRecord(n, 0x08, 1000, 100));
  card.WriteIndex(folder, records);
  auto original = Read(folder + "/SD_VOICE.TKM");
  EXPECT_EQ(tkm.SetLength(5, 9999), 0);  // no room for the new file beside the old
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM"), original);
  // The value in memory must fall back to the stored one, otherwise the program would show a
  // change that the card never received.
  EXPECT_EQ(tkm.GetLength(5), 1000);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "TkmFile::Write(5)");
  EXPECT_EQ(boxes.shown()[1].id, 10045);
}

TEST_F(MountedTkmTest, AWriteProtectedCardRefusesAndSaysSo) {
  Mount(0, "size=256k");
  if (IsSkipped()) return;
  card.WriteIndex(folder, {CardRecord(1, 0x08, 1000, 100)});
  // The index has to be written before this remount, as nothing can be created afterwards.
  ASSERT_EQ(::mount("none", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
  EXPECT_EQ(tkm.SetProtect(1, 1), 0);
  EXPECT_EQ(tkm.IsProtected(1), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
}
