/*
 * Tests the undo manager on real files: what it copies before a change, how it puts the copies
 * back on a card, and how it hands undo and discard to a registered owner or the host. Each test
 * works through the single CUndoManager instance, so an owner or host that is a local variable
 * must be taken out again before the test ends. The usual order is backup, change, SetType, Undo;
 * a successful Undo ends in a discard, a failed one leaves the change pending.
 */
#include <filesystem>

#include "foundation/filetree.h"
#include "media/card/card_files.h"
#include "operations/tests/ops_fixture.h"
#include "operations/undo_manager.h"
#include "platform/attributes/attributes.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;
using opstest::OpsTest;

namespace {

struct UndoManagerTest : OpsTest {
  CUndoManager& undo = *CUndoManager::GetInstance();
  std::string backup = undo.GetBackupFolder();
};

TEST_F(UndoManagerTest, FirstIndexBackupOfAChangeCounts) {
  AddTakes(1);
  ASSERT_TRUE(undo.BackupFolderIndex(&folder));
  auto first = cardtest::Read(backup + "SD_VC001/SD_VOICE.TKM");
  copytest::AddRecording(folder, 2, kCodecAdpcm2, kModeSP, 1024);
  // The card's index now lists two recordings, but BackupFolderIndex skips a file whose copy
  // already exists, so the state before the first change survives.
  ASSERT_TRUE(undo.BackupFolderIndex(&folder));
  EXPECT_EQ(cardtest::Read(backup + "SD_VC001/SD_VOICE.TKM"), first);
  EXPECT_EQ(orv::GetFileAttributesOf(backup + "SD_VC001/SD_VOICE.PLM").value_or(0),
            unsigned(orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive));
}

TEST_F(UndoManagerTest, ChainBackupCopiesEveryFileAndStopsAtAMissingOne) {
  copytest::AddG726Chain(folder, 1, 3, 700);
  ASSERT_TRUE(undo.BackupFolderIndex(&folder));
  // The chain is followed through each recording's next-file number, here 1, 2, 3, until that
  // number is 0.
  ASSERT_TRUE(undo.BackupRecordingChain(&folder, 1));
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(cardtest::Read(backup + "SD_VC001/" + media::VoiceFileName(n)), cardtest::Read(VoicePath(n)));

  // Clears the first round's copies, so that a file found below can only come from the second run.
  // This also removes SD_VC001, which the index backup has to create again.
  DeleteFolderTree(backup);
  fs::remove(VoicePath(2));
  ASSERT_TRUE(undo.BackupFolderIndex(&folder));
  // File 1 is copied, copying file 2 fails, and the loop returns before it reaches file 3. The
  // partial copy stays in the backup folder.
  EXPECT_FALSE(undo.BackupRecordingChain(&folder, 1));
  EXPECT_TRUE(fs::exists(backup + "SD_VC001/MOB001.VM1"));
  EXPECT_FALSE(fs::exists(backup + "SD_VC001/MOB003.VM1"));
}

TEST_F(UndoManagerTest, ChainBackupNeedsTheIndexBackupFirst) {
  AddTakes(1);
  // Only the index backup creates the folder's backup directory; the chain backup refuses to run
  // without it.
  EXPECT_FALSE(undo.BackupRecordingChain(&folder, 1));
}

TEST_F(UndoManagerTest, RestoreMakesAMissingCardFolderAndKeepsTheReadOnlyRule) {
  std::string root = card.dir().Folder("other");
  orv::test::TempDir backupRoot;
  // The restore takes the folder number from the last three characters of the directory name, so
  // SD_VC012 becomes folder 12.
  std::string protectedCopy = backupRoot.File("SD_VC012/SD_VOICE.TKM", std::string("index"));
  std::string plainCopy = backupRoot.File("SD_VC012/MOB003.VM1", std::string("audio"));
  // The backup's own read-only flag decides whether the restored file is read-only; hidden and
  // archive are set in either case.
  orv::SetFileAttributesOf(protectedCopy, orv::kAttrReadOnly);
  orv::SetFileAttributesOf(plainCopy, orv::kAttrNormal);

  EXPECT_TRUE(undo.RestoreFolderFiles(root + "/", backupRoot.path()));
  std::string target = root + "/SD_VOICE/SD_VC012/";
  EXPECT_EQ(orv::test::ReadFile(target + "SD_VOICE.TKM"), "index");
  EXPECT_EQ(orv::test::ReadFile(target + "MOB003.VM1"), "audio");
  EXPECT_EQ(orv::GetFileAttributesOf(target + "SD_VOICE.TKM").value_or(0),
            unsigned(orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive));
  EXPECT_EQ(orv::GetFileAttributesOf(target + "MOB003.VM1").value_or(0),
            unsigned(orv::kAttrHidden | orv::kAttrArchive));
}

TEST_F(UndoManagerTest, OrderChangeRoundTripsByteForByte) {
  AddTakes(3);
  auto before = Snap();
  undo.Discard();
  // Undoing an order change restores with empty path arguments, which fall back to this card root
  // and the manager's own backup folder.
  undo.SetCardRoot(card.RootSlash());
  ASSERT_TRUE(undo.BackupFolderIndex(&folder));
  // Undo reloads this folder after the files are back; without it the object would still hold the
  // changed order.
  undo.SetFolder(&folder);
  folder.BeginOrder();
  folder.MoveOrder(1, 3);
  ASSERT_EQ(folder.CommitOrder(), 1);
  undo.SetType(kUndoOrder);
  ASSERT_FALSE(opstest::Differences(before, Snap()).empty());

  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
  EXPECT_EQ(folder.NumberAt(0), 1);
  EXPECT_FALSE(undo.HasPending());
  // Discarding an order change deletes the whole undo folder, backups included.
  EXPECT_FALSE(fs::exists(undo.GetUndoFolder()));
}

// An owner whose restore fails keeps its backups and the pending undo.
struct FakeOwner : IUndoOwner {
  bool ok = true;
  int undone = 0, discarded = 0;
  // The comma operator counts the call first and then returns ok.
  bool UndoChange(int) override { return ++undone, ok; }
  void DiscardChange(int) override { ++discarded; }
};

TEST_F(UndoManagerTest, OwnersAreHandedUndoAndDiscardAndAFailedRestoreKeepsTheUndo) {
  FakeOwner owner;
  // This kind has no case of its own in the manager, so both undo and discard are looked up in the
  // owner map.
  undo.SetOwner(kUndoDivide, &owner);
  undo.SetType(kUndoDivide);
  owner.ok = false;
  EXPECT_FALSE(undo.Undo());
  EXPECT_EQ(undo.GetType(), kUndoDivide);
  EXPECT_EQ(owner.discarded, 0);
  // The one box is the message that the undo was incomplete.
  EXPECT_EQ(boxes.ids().size(), 1u);

  owner.ok = true;
  EXPECT_TRUE(undo.Undo());
  // Two calls: the failed attempt and the retry. Only the retry leads to a discard.
  EXPECT_EQ(owner.undone, 2);
  EXPECT_EQ(owner.discarded, 1);
  EXPECT_FALSE(undo.HasPending());

  undo.SetType(kUndoDivide);
  // The pending kind is not in the list, so nothing is discarded.
  undo.DiscardIf({kUndoTitle, kUndoFolderTitle});
  EXPECT_EQ(undo.GetType(), kUndoDivide);
  undo.DiscardIf({kUndoDivide});
  EXPECT_EQ(owner.discarded, 2);
  // The manager keeps a raw pointer, and owner is about to go out of scope.
  undo.RemoveOwner(&owner);
}

struct TitleHost : IUndoHost {
  int mode = 0;
  int TitleMode() override { return mode; }
};

TEST_F(UndoManagerTest, TitleUndoPutsBackThePartTheRenameChanged) {
  copytest::AddRecording(folder, 1, kCodecAdpcm2, kModeSP, 1024, 2004, "Old");
  folder.SetTitle(1, "Second", 1, 1, 0);
  TitleHost host;
  // Outside the Japanese interface, a nonzero title mode makes the undo write the second title
  // part instead of the first.
  host.mode = 1;
  IUndoHost* previous = SetUndoHost(&host);
  undo.SetFolder(&folder);
  undo.SetNumber(1);
  undo.SetOldName("Second");
  folder.SetTitle(1, "Renamed", 1, 1, 0);
  undo.SetType(kUndoTitle);
  EXPECT_TRUE(undo.Undo());
  CVoiceInfo info;
  folder.GetInfo(1, info);
  EXPECT_EQ(info.m_strTitle2, "Second");
  EXPECT_EQ(info.m_strTitle, "Old");
  // The host is a local, so the global pointer must not outlive it.
  SetUndoHost(previous);
}

}  // namespace
