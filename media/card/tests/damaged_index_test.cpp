// Damaged, truncated and hostile index files: what can be read is listed,
// the rest is unsupported, nothing crashes and nothing unreadable is
// written over.
#include <gtest/gtest.h>

#include <random>

#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;

namespace {

struct DamagedTest : testing::Test {
  Card card;
  std::string path = card.Folder(1);
  CSdVoiceFolder folder;
  orv::MessageBoxScript boxes;
  void SetUp() override { folder.Open(1, path, 999); }
  std::vector<unsigned> Listed(std::vector<unsigned> entries) {
    for (unsigned i = static_cast<unsigned>(entries.size()) + 1; i <= 999; ++i) entries.push_back(0xA000 + i);
    return entries;
  }
  // Lists the folder as a pane would: every row's record.
  std::vector<CVoiceInfo> List() {
    std::vector<CVoiceInfo> rows;
    for (int position = 0; position < folder.GetCount(); ++position) {
      CVoiceInfo info;
      folder.GetInfo(folder.NumberAt(position), info);
      rows.push_back(info);
    }
    return rows;
  }
};

}  // namespace

TEST_F(DamagedTest, BadNumbersMakeUnsupportedRowsInsteadOfReadsOutsideTheIndex) {
  card.WriteVoice(path, 1);
  Record loop1 = G726Record(2, 1, 3, false, 1, 5, 0);   // 2 -> 3 -> 2
  Record loop2 = G726Record(3, 2, 2, false, 1, 5, 0);
  Record farLink = G726Record(4, 1, 1500, false, 1, 5, 0);
  Record manySegments = G726Record(5, 0, 0, false, 70000, 65535, 65535);
  Record noMarkers = CardRecord(6, 0x08, 1000, 100);
  noMarkers.U8(512, 0);
  card.WriteIndex(path, {CardRecord(1, 0x08, 1000, 100), loop1, loop2, farLink, manySegments, noMarkers});
  // Listed: 1, the loop, the far link, the bad segments, no markers, a
  // number beyond the index, number 0 and numbers above 999.
  card.WriteOrder(path, OrderFile(Listed({0x0001, 0x2002, 0x6003, 0x2004, 0x0005, 0x0006, 0x0009, 0x2000, 0x1FFF,
                                          0x03E8})));
  auto rows = List();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].m_nCodecKind, kCodecAdpcm2);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].m_nCodecKind, kCodecUnknown) << "row " << i;
  EXPECT_EQ(folder.NumberAt(6), -1);
  EXPECT_EQ(folder.NumberAt(7), -1);
  EXPECT_EQ(folder.ChainLength(2), 2);
  EXPECT_TRUE(boxes.ids().empty());

  // A broken chain is left alone; the rest of the folder still works.
  auto before = Read(path + "/SD_VOICE.TKM");
  folder.DeleteEntry(2, 0);
  folder.DeleteEntry(4, 0);
  EXPECT_EQ(Read(path + "/SD_VOICE.TKM"), before);
  EXPECT_EQ(folder.GetCount(), 9);
  folder.DeleteEntry(1, 0);
  EXPECT_EQ(folder.GetCount(), 8);
}

TEST_F(DamagedTest, AnOrderFileOfTheWrongSizeOrMarkersIsListedButNeverWritten) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> good = OrderFile(Listed({0x0001, 0x0002}));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 600);
  std::vector<uint8_t> longer = good;
  longer.resize(4000, 0x55);
  std::vector<uint8_t> marker = good;
  marker[36] = 'X';
  Case cases[] = {{"truncated", truncated}, {"longer", longer}, {"marker", marker}, {"empty", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card.WriteIndex(path, {CardRecord(1, 0x08, 1000, 100), CardRecord(2, 0x08, 1000, 100)});
    card.WriteOrder(path, c.bytes);
    card.WriteVoice(path, 3);
    CSdVoiceFolder damaged;
    damaged.Open(1, path, 999);
    boxes.clear();
    int count = damaged.GetCount();
    EXPECT_EQ(count, c.bytes.size() >= 516 ? 2 : 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10045});
    for (int i = 0; i < count; ++i) {
      CVoiceInfo info;
      damaged.GetInfo(damaged.NumberAt(i), info);
    }
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    EXPECT_EQ(damaged.AddEntry(3, info, 0), 0);
    damaged.DeleteEntry(1, 0);
    EXPECT_EQ(Read(path + "/SD_VOICE.PLM"), c.bytes);
    EXPECT_EQ(damaged.GetCount(), count);
  }
}

TEST_F(DamagedTest, ATruncatedIndexReadsWhatIsWhole) {
  auto bytes = Concat({CardRecord(1, 0x08, 1000, 100), CardRecord(2, 0x08, 2000, 100)});
  bytes.resize(1024 + 300);
  card.WriteIndexBytes(path, bytes);
  card.WriteOrder(path, OrderFile(Listed({0x0001, 0x0002})));
  auto rows = List();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_nLength, 1000);
  EXPECT_EQ(rows[1].m_nCodecKind, kCodecUnknown);
  EXPECT_EQ(folder.Index().GetLength(2), 0);
  // Deleting the whole record keeps the partial one behind it.
  folder.DeleteEntry(1, 0);
  EXPECT_EQ(Read(path + "/SD_VOICE.TKM").size(), 1024u + 300);
}

// Random and cut-off index files through loading, listing and deleting.
TEST_F(DamagedTest, RandomIndexFilesNeverCrash) {
  std::mt19937 random(20240611);
  auto noise = [&](size_t size) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> plm, tkm;
    switch (round % 4) {
      case 0:  // pure noise
        plm = noise(random() % 3000);
        tkm = noise(random() % 8000);
        break;
      case 1: {  // well-formed headers, noisy tables and records
        plm = OrderFile({});
        auto table = noise(2048);
        std::copy(table.begin(), table.end(), plm.begin() + 512);
        std::vector<Record> records;
        for (int n = 1; n <= 6; ++n) {
          Record r = CardRecord(n, 0x08, 1000, 100);
          auto body = noise(1024);
          for (size_t i = 2; i < 1024; ++i)
            if (i != 512 && i != 513 && random() % 3 == 0) r.bytes[i] = body[i];
          records.push_back(r);
        }
        tkm = Concat(records);
        break;
      }
      case 2: {  // small numbers that point into each other
        std::vector<unsigned> entries;
        for (int i = 0; i < 999; ++i) entries.push_back((random() % 8) * 8192 + random() % 12);
        plm = OrderFile(entries);
        std::vector<Record> records;
        for (int n = 1; n <= 10; ++n) {
          Record r = G726Record(n, random() % 8, random() % 12, random() % 2, random() % 300, random() % 70000 & 0xFFFF,
                                random() % 30);
          records.push_back(r);
        }
        tkm = Concat(records);
        break;
      }
      default:  // good files cut short
        plm = OrderFile(Listed({0x0001, 0x2002, 0x4003, 0x6004}));
        plm.resize(random() % plm.size());
        tkm = Concat({CardRecord(1, 0x08, 1, 1), G726Record(2, 1, 3, false, 1, 3, 0), G726Record(3, 2, 4, false, 1, 3, 0),
                      G726Record(4, 3, 0, true, 2, 20, 3)});
        tkm.resize(random() % tkm.size());
    }
    card.WriteOrder(path, plm);
    card.WriteIndexBytes(path, tkm);
    for (int n = 1; n <= 4; ++n) card.WriteVoice(path, n, random() % 2 ? "ADPCM2" : "junk", random() % 700);
    CSdVoiceFolder fuzzed;
    fuzzed.Open(1, path, 999);
    for (int position = 0; position < fuzzed.GetCount(); ++position) {
      CVoiceInfo info;
      fuzzed.GetInfo(fuzzed.NumberAt(position), info);
      fuzzed.ChainLength(fuzzed.NumberAt(position));
    }
    fuzzed.CountProtected();
    fuzzed.BeginOrder();
    fuzzed.MoveOrder(1, 3);
    fuzzed.CommitOrder();
    fuzzed.InsertOrderEntry(static_cast<int>(random() % 5));
    fuzzed.DeleteOrderEntry(0);
    for (int n : {1, 2, 3, 4, 5, 0, -3, 1000, 5000}) fuzzed.DeleteEntry(n, 0);
    fuzzed.AllocateNumber();
    fuzzed.Reload();
    EXPECT_GE(fuzzed.GetCount(), 0);
  }
}

TEST_F(DamagedTest, ADamagedFileIsReportedOnceNamingItsFolderAndFile) {
  std::vector<uint8_t> order = OrderFile(Listed({0x0001}));
  order.resize(700);
  card.WriteIndex(path, {CardRecord(1, 0x08, 1000, 100)});
  card.WriteOrder(path, order);
  boxes.clear();
  // The panes open the same card folder several times while the window is made.
  for (int pane = 0; pane < 3; ++pane) {
    CSdVoiceFolder again;
    again.Open(1, path, 999);
    again.GetCount();
  }
  ASSERT_EQ(boxes.ids(), std::vector<int>{10045});
  EXPECT_NE(boxes.shown()[0].text.find("SD_VC001/SD_VOICE.PLM"), std::string::npos) << boxes.shown()[0].text;
  // Another folder's damage is its own message.
  std::string second = card.Folder(2);
  card.WriteOrder(second, order);
  CSdVoiceFolder other;
  other.Open(2, second, 999);
  other.GetCount();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10045, 10045}));
  EXPECT_NE(boxes.shown()[1].text.find("SD_VC002/SD_VOICE.PLM"), std::string::npos);
  // Once mended and damaged again, it is reported again.
  card.WriteOrder(path, OrderFile(Listed({0x0001})));
  CSdVoiceFolder mended;
  mended.Open(1, path, 999);
  mended.GetCount();
  order.resize(800);
  card.WriteOrder(path, order);
  CSdVoiceFolder damagedAgain;
  damagedAgain.Open(1, path, 999);
  damagedAgain.GetCount();
  EXPECT_EQ(boxes.ids().size(), 3u);
}

// An index longer than its 999 records (damaged: no record lies past 999)
// is read no further than record 999, listed as far as it is whole, shown
// as a read error once, and never written over.
TEST_F(DamagedTest, AnIndexLongerThanItsLastRecordIsListedButNeverWritten) {
  card.WriteVoice(path, 1);
  std::vector<uint8_t> index = Concat({CardRecord(1, 0x08, 1000, 100)});
  index.resize(999 * 1024 + 4096, 0x55);
  card.WriteIndexBytes(path, index);
  card.WriteOrder(path, OrderFile(Listed({0x0001})));
  auto rows = List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_nCodecKind, kCodecAdpcm2);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10045});
  boxes.clear();
  EXPECT_EQ(folder.SetTitle(1, "Changed", 1, 0, 0), 0);
  folder.SetProtect(1, 1);
  EXPECT_EQ(Read(path + "/SD_VOICE.TKM"), index);
  EXPECT_FALSE(boxes.ids().empty());
}
