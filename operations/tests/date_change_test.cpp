/*
 * Changes the date of one recording on a card and checks that the index takes it, that undo
 * restores the card byte for byte, and that a failed write keeps the old date and is reported. The
 * tests fill the date fields of the CDateChange singleton, call Change, and name the undo step
 * with SetType once Change has returned 1. CanChange is checked apart, with a drive that was never
 * loaded.
 */
#include "operations/date_change.h"

#include <memory>

#include "media/card/voice_drive.h"
#include "operations/tests/ops_fixture.h"

using opstest::OpsTest;

namespace {

struct DateChangeTest : OpsTest {
  ~DateChangeTest() override { CDateChange::DeleteInstance(); }
  CDateChange& change = *CDateChange::GetInstance();
  CUndoManager& undo = *CUndoManager::GetInstance();
  void SetDate(int y, int mo, int d, int h, int mi) {
    change.SetYear(y), change.SetMonth(mo), change.SetDay(d), change.SetHour(h), change.SetMinute(mi), change.SetSecond(0);
  }
};

TEST_F(DateChangeTest, ChangeThenUndoGivesTheIndexBackByteForByte) {
  AddTakes(2);
  auto before = Snap();
  // ReadDate fills the same fields that SetDate sets, so it has to come first or it would
  // overwrite the new date.
  EXPECT_TRUE(change.ReadDate(&folder, 2));
  EXPECT_EQ(change.GetYear(), 2004);
  SetDate(2005, 3, 1, 14, 30);
  ASSERT_EQ(change.Change(card.RootSlash(), &folder, 2), 1);
  undo.SetType(kUndoDateChange);
  int y, mo, d, h, mi, s;
  folder.GetDate(2, y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2005, 3, 1, 14, 30, 0}));
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
  folder.GetDate(2, y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2004);
}

TEST_F(DateChangeTest, AFailedWriteLeavesTheOldDateAndIsReported) {
  struct Card {
    std::string root;
    // Built from root, which therefore has to be declared before it.
    copytest::ScratchFolder scratch{root, 1};
    opstest::CardState before;
    explicit Card(const std::string& at) : root(at) {
      copytest::AddRecording(scratch.folder, 1, kCodecAdpcm2, kModeSP, 1024);
      opstest::SealCard(root);
      before = opstest::SnapshotCard(root);
    }
  };
  opstest::FastDisk disk;
  int steps = opstest::ForEachWriteFault(
      [&] { return std::make_unique<Card>(disk.Root()); },
      [&](Card& c) {
        SetDate(2010, 1, 2, 3, 4);
        if (change.Change(c.root + "/", &c.scratch.folder, 1) == 1) undo.SetType(kUndoDateChange);
      },
      [&](Card& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
        int y, mo, d, h, mi, s;
        // Reloaded so that the date compared comes from the card and not from memory.
        c.scratch.folder.Reload();
        c.scratch.folder.GetDate(1, y, mo, d, h, mi, s);
        // Written() separates the two outcomes allowed: nothing changed and a box was shown, or
        // the new date is on the card.
        if (!change.Written()) {
          EXPECT_FALSE(boxes.ids().empty());
          EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
        } else {
          EXPECT_EQ(y, 2010);
        }
        undo.Discard();
      });
  EXPECT_GE(steps, 4);
  // The fixture's change and undo references are dead after these two calls, so nothing may use
  // them below.
  CDateChange::DeleteInstance();
  CUndoManager::DeleteInstance();
}

TEST(DateChangeRules, OnlyOneCardRecordingOnAWritableDrive) {
  CVoiceDrive card;
  EXPECT_TRUE(CDateChange::CanChange(0, 1, &card));
  EXPECT_FALSE(CDateChange::CanChange(2, 1, &card));
  EXPECT_FALSE(CDateChange::CanChange(1, 2, &card));
  EXPECT_FALSE(CDateChange::CanChange(0, 0, &card));
  EXPECT_FALSE(CDateChange::CanChange(0, 1, nullptr));
}

}  // namespace
