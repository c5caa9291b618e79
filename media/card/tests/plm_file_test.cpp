/*
 * Drives the order file of a card folder through creating, naming, inserting, removing and
 * reordering, and compares its table of 999 entries and its header with expected values. An entry
 * is a type times 8192 plus a file number: 0x4006 is type 2, number 6. Types 0 to 3 are files in
 * use, 4 and 5 free numbers. Tests write or create the files first, then change them through plm,
 * which takes recording lengths from the index it is given.
 */
#include "media/card/plm_file.h"

#include <gtest/gtest.h>

#include "media/card/tests/card_fixture.h"
#include "media/card/tkm_file.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;

namespace {

struct PlmTest : testing::Test {
  Card card;
  std::string folder = card.Folder(1);
  // Declared before plm, so the index outlives the object that is given its address.
  TkmFile tkm;
  CPlmFile plm;
  orv::MessageBoxScript boxes;
  void SetUp() override {
    tkm.SetName(folder);
    plm.SetName(folder);
    plm.SetIndex(&tkm);
  }
  std::vector<unsigned> Entries(size_t count) {
    std::vector<unsigned> out;
    for (size_t i = 0; i < count; ++i) out.push_back(plm.EntryAt(static_cast<int>(i)));
    return out;
  }
  // Reads a big-endian word from the file itself, where Entries asks plm; at() throws if the file
  // is too short.
  unsigned U16(size_t at) {
    auto bytes = Read(folder + "/SD_VOICE.PLM");
    return (unsigned(bytes.at(at)) << 8) | bytes.at(at + 1);
  }
};

}  // namespace

TEST_F(PlmTest, ANewOrderFileListsNothingAndOffersEveryNumber) {
  ASSERT_EQ(plm.Create(), 1);
  EXPECT_EQ(Read(folder + "/SD_VOICE.PLM"), OrderFile(FreeEntries()));
  EXPECT_EQ(plm.GetUsedCount(), 0);
  EXPECT_EQ(plm.FirstFreeNumber(999), 1);
  EXPECT_EQ(plm.NumberAt(0), -1);

  ScopedLanguage japanese(2);
  ASSERT_EQ(plm.Create(), 1);
  EXPECT_EQ(U16(52), 2u);
  EXPECT_EQ(U16(54), 131u);
}

TEST_F(PlmTest, NamesAreStoredInThirtyTwoBytes) {
  ASSERT_EQ(plm.Create(), 1);
  ASSERT_EQ(plm.SetTitle(std::string(40, 'a'), 1), 1);
  ASSERT_EQ(plm.SetTitle("Reading", 0), 1);
  // The 32 letters fill bytes 56 to 87 and leave no room for a 0, so reading must stop at 32 or it
  // would run on into "Reading" at 88.
  EXPECT_EQ(plm.GetTitle(1), std::string(32, 'a'));
  EXPECT_EQ(plm.GetTitle(0), "Reading");
  auto bytes = Read(folder + "/SD_VOICE.PLM");
  EXPECT_EQ(bytes[88 + 7], 0);
  EXPECT_EQ(U16(54), 131u);
}

TEST_F(PlmTest, AddingThreeAndDeletingTheSecondLeavesItsNumberFree) {
  card.WriteIndex(folder, {CardRecord(1, 8, 1000, 1), CardRecord(2, 8, 2000, 1), CardRecord(3, 8, 4000, 1)});
  ASSERT_EQ(plm.Create(), 1);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(plm.Insert(n, 999, 0), 1);
  EXPECT_EQ(U16(32), 3u);
  // The total length is the sum from the index, 1000 + 2000 + 4000, stored as two words with the
  // high one first.
  EXPECT_EQ(U16(44) * 65536 + U16(46), 7000u);
  ASSERT_EQ(plm.RemoveAt(plm.PositionOf(2)), 1);
  // Number 2 lies below 3, the highest in use, so it becomes type 4 (0x8002); 4 and up stay type
  // 5.
  EXPECT_EQ(Entries(5), (std::vector<unsigned>{0x0001, 0x0003, 0x8002, 0xA004, 0xA005}));
  EXPECT_EQ(plm.EntryAt(998), 0xA3E7u);
  EXPECT_EQ(U16(32), 2u);
  EXPECT_EQ(U16(40), 2u);
  // The table starts at 512 and takes 999 * 2 bytes, so 2510 is the word just behind it, which the
  // shift must leave at 0.
  EXPECT_EQ(U16(2510), 0u);
  EXPECT_EQ(plm.FirstFreeNumber(999), 2);
  // A number that is not listed has no position and removes nothing.
  EXPECT_EQ(plm.PositionOf(2), -1);
  // The raw index counts free entries too, so number 2 is still found, at the third entry.
  EXPECT_EQ(plm.RawIndexOf(2), 2);
  EXPECT_EQ(plm.RawIndexOf(1000), -1);
}

TEST_F(PlmTest, AG726ChainIsOneRecordingOfThreeFiles) {
  card.WriteIndex(folder, {});
  ASSERT_EQ(plm.Create(), 1);
  ASSERT_EQ(plm.Insert(5, 999, 1), 1);
  ASSERT_EQ(plm.Insert(6, 999, 2), 1);
  ASSERT_EQ(plm.Insert(7, 999, 3), 1);
  EXPECT_EQ(Entries(3), (std::vector<unsigned>{0x2005, 0x4006, 0x6007}));
  EXPECT_EQ(plm.GetUsedCount(), 1);
  EXPECT_EQ(plm.GetStoredCount(), 3);
  EXPECT_EQ(plm.NumberAt(0), 5);
  // Free numbers below the highest file in use are type 4.
  EXPECT_EQ(Entries(6)[3], 0x8001u);
  // One removal by position takes out all three files of the chain; with none left in use, the
  // free numbers go back to type 5.
  ASSERT_EQ(plm.RemoveAt(0), 1);
  EXPECT_EQ(plm.GetStoredCount(), 0);
  EXPECT_EQ(Entries(3), (std::vector<unsigned>{0xA001, 0xA002, 0xA003}));
}

TEST_F(PlmTest, ExchangingPositionsChangesOnlyTheOrder) {
  card.WriteIndex(folder, {});
  ASSERT_EQ(plm.Create(), 1);
  for (int n = 1; n <= 3; ++n) plm.Insert(n, 999, 0);
  auto before = Read(folder + "/SD_VOICE.PLM");
  plm.BeginOrder();
  // MoveOrder counts recordings from 1, unlike NumberAt, and swaps the two: 1, 2, 3 becomes 3, 2,
  // 1, not 2, 3, 1.
  plm.MoveOrder(1, 3);
  plm.MoveOrder(1, 7);  // no seventh recording: nothing happens
  ASSERT_EQ(plm.CommitOrder(), 1);
  auto after = Read(folder + "/SD_VOICE.PLM");
  EXPECT_EQ(Entries(3), (std::vector<unsigned>{0x0003, 0x0002, 0x0001}));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, after.begin()));
}

TEST_F(PlmTest, AFullTableRefusesNewEntriesAndPlaceholders) {
  std::vector<unsigned> full;
  for (unsigned n = 1; n <= 999; ++n) full.push_back(n);
  card.WriteOrder(folder, OrderFile(full));
  card.WriteIndex(folder, {});
  EXPECT_EQ(plm.FirstFreeNumber(999), -1);
  EXPECT_EQ(plm.Insert(5, 999, 0), 0);
  EXPECT_EQ(plm.InsertPlaceholder(0), 0);
  // One box for each refused insertion; FirstFreeNumber reports a full table by -1 alone.
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10333, 10333}));
  EXPECT_EQ(plm.EntryAt(998), 999u);
  EXPECT_EQ(Read(folder + "/SD_VOICE.PLM"), OrderFile(full));
}

TEST_F(PlmTest, DragAndDropMovesThroughAnEmptyEntry) {
  card.WriteIndex(folder, {});
  ASSERT_EQ(plm.Create(), 1);
  for (int n = 1; n <= 3; ++n) plm.Insert(n, 999, 0);
  // Taking recording 1 out leaves an empty entry at the end of the moved part.
  ASSERT_EQ(plm.DeleteAt(0), 1);
  EXPECT_EQ(Entries(4), (std::vector<unsigned>{0x0002, 0x0003, 0x8001, 0xA004}));
  EXPECT_EQ(plm.EntryAt(997), 0xA3E6u);  // the free numbers run out one entry early
  EXPECT_EQ(plm.EntryAt(998), 0u);
  // Its placeholder goes in after the last recording; the empty entry makes room.
  ASSERT_EQ(plm.InsertPlaceholder(2), 1);
  EXPECT_EQ(Entries(4), (std::vector<unsigned>{0x0002, 0x0003, CPlmFile::kPlaceholder, 0x8001}));
  EXPECT_EQ(plm.NumberAt(2), -1);
  // A placeholder counts as a recording although it has no number.
  EXPECT_EQ(plm.GetUsedCount(), 3);
  EXPECT_EQ(plm.EntryAt(998), 0xA3E6u);
}

TEST_F(PlmTest, MoveRangeCarriesChainFilesBehindTheirHead) {
  std::vector<unsigned> entries = {0x2005, 0x4006, 0x6007, 0x0001};
  for (unsigned i = 4; i < 999; ++i) entries.push_back(0xA000 + i);
  card.WriteOrder(folder, OrderFile(entries));
  card.WriteIndex(folder, {});
  // Entries 1 to 3 turn by one place: 0x0001 goes from index 3 to 1, and 0x4006 and 0x6007 each
  // move back one, keeping their order.
  ASSERT_EQ(plm.MoveRange(1, 3), 1);
  EXPECT_EQ(Entries(4), (std::vector<unsigned>{0x2005, 0x0001, 0x4006, 0x6007}));
}
