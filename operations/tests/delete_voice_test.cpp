/*
 * Deletes recordings and whole folders from a card and checks the question asked first, the undo
 * kept afterwards, and the state left by a failed write or a kill. The card tests follow one path:
 * build a card, take a snapshot, script the answers, run Delete or DeleteFolders, and compare a
 * new snapshot with the first, in many cases after Undo. CDeleteVoice and CUndoManager are
 * singletons that live on between the rounds of a fault loop, so each round drops what the last
 * one left before it deletes again.
 */
#include "operations/delete_voice.h"

#include <filesystem>
#include <memory>

#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "operations/tests/ops_fixture.h"
#include "platform/testsupport/other_user.h"

namespace fs = std::filesystem;
using opstest::CardState;
using opstest::OpsTest;

namespace {

// Positions are looked up at the time of the call, so the rows fit the folder only until its list
// changes; the tests build new ones for each delete.
VoiceRows RowsOf(CVoiceFolder& folder, std::initializer_list<int> numbers) {
  VoiceRows rows;
  for (int n : numbers) rows.push_back({&folder, n, folder.PositionOf(n)});
  return rows;
}

struct DeleteVoiceTest : OpsTest {
  ~DeleteVoiceTest() override { CDeleteVoice::DeleteInstance(); }
  // Bound once, when the fixture is built. A test that calls DeleteInstance has to fetch the
  // object again through GetInstance, as the fault loops do.
  CDeleteVoice& del = *CDeleteVoice::GetInstance();
  CUndoManager& undo = *CUndoManager::GetInstance();
};

TEST_F(DeleteVoiceTest, TheQuestionFollowsTheSelectionAndProtectedOnesStay) {
  AddTakes(3);
  copytest::AddRecording(folder, 4, kCodecAdpcm2, kModeSP, 2048, 2004, "");
  folder.SetProtect(2, 1);
  struct Case {
    std::initializer_list<int> numbers;
    int question;
    std::string text;  // part of the question's text
  } cases[] = {
      {{4}, 10018, "(No title)"},
      {{1, 3}, 10019, "2"},
      {{1, 2}, 10110, ""},
  };
  // The wording depends on the selection: one recording, several, where the text holds their
  // number ("2" for 1 and 3), or a mix with the protected recording 2, which gets a question of
  // its own.
  for (const Case& c : cases) {
    boxes.clear();
    boxes.Answer(IDNO);
    auto before = Snap();
    EXPECT_EQ(del.Delete(RowsOf(folder, c.numbers), card.RootSlash(), 1), 0);
    ASSERT_EQ(boxes.ids(), std::vector<int>{c.question});
    EXPECT_NE(boxes.shown()[0].text.find(c.text), std::string::npos) << boxes.shown()[0].text;
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit deletes nothing.
    EXPECT_EQ(boxes.shown()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_TRUE(opstest::Differences(before, Snap()).empty());
  }

  boxes.clear();
  // With only a protected recording selected there is nothing to ask: one message appears and the
  // result is 0, as after a No.
  EXPECT_EQ(del.Delete(RowsOf(folder, {2}), card.RootSlash(), 1), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10042});

  boxes.Answer(IDYES);
  // The result is 1 although only recording 1 goes; the protected one is passed over and keeps
  // both its row and its audio file.
  EXPECT_EQ(del.Delete(RowsOf(folder, {1, 2}), card.RootSlash(), 1), 1);
  EXPECT_EQ(folder.PositionOf(1), -1);
  EXPECT_GE(folder.PositionOf(2), 0);
  EXPECT_TRUE(fs::exists(VoicePath(2)));
  EXPECT_EQ(undo.GetType(), kUndoDeleteRecordings);
}

TEST_F(DeleteVoiceTest, DeleteThenUndoGivesTheCardBackByteForByte) {
  AddTakes(3);
  // The chain fills files 5, 6 and 7 but is one row in the list, so the folder holds 4 rows here:
  // three takes and the chain.
  copytest::AddG726Chain(folder, 5, 3, 900);
  // Sealed before the snapshot, so that whatever sealing changes already belongs to the state undo
  // has to bring back.
  opstest::SealCard(card.root());
  auto before = Snap();
  boxes.Answer(IDYES);
  ASSERT_EQ(del.Delete(RowsOf(folder, {1, 5, 3}), card.RootSlash(), 1), 1);
  EXPECT_EQ(folder.GetCount(), 1);
  // Files 6 and 7 were not named in the selection; they have to go with 5, the first of their
  // chain.
  for (int n : {1, 3, 5, 6, 7}) EXPECT_FALSE(fs::exists(VoicePath(n))) << n;
  ASSERT_EQ(undo.GetType(), kUndoDeleteRecordings);
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
  EXPECT_EQ(folder.GetCount(), 4);
  // A finished undo has no more use for the saved copies, so their folder has to be gone as well.
  EXPECT_FALSE(fs::exists(del.GetWorkFolder()));
}

// A card folder the user may not change: the delete tells it once, naming
// the recording and no path of the program's own saved copies, and the
// card stays as it was with nothing to undo.
TEST_F(DeleteVoiceTest, AFolderTheUserMayNotChangeIsToldOnceNamingTheRecording) {
  AddTakes(2);
  opstest::SealCard(card.root());
  auto before = Snap();
  // Root may write in spite of a folder's permissions, so the delete has to run without root
  // rights to fail at all. If that cannot be arranged, ran is false and the test is skipped.
  const bool ran = orv::test::RunWithoutRootRights({scratch.path}, [&] {
    boxes.clear();
    boxes.Answer(IDYES);
    // Delete returns 1 here although nothing was removed, so the result alone does not tell a
    // caller that the recordings are gone.
    EXPECT_EQ(del.Delete(RowsOf(folder, {2}), card.RootSlash(), 1), 1);
    ASSERT_EQ(boxes.ids(), (std::vector<int>{10018, 10796}));
    const std::string& told = boxes.shown()[1].text;
    EXPECT_NE(told.find("\"Take 2\""), std::string::npos) << told;
    EXPECT_EQ(told.find("Orvatell"), std::string::npos) << told;
    EXPECT_EQ(boxes.shown()[1].type & MB_ICONHAND, unsigned(MB_ICONHAND));
    EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
    EXPECT_FALSE(undo.HasPending());
    EXPECT_FALSE(fs::exists(del.GetBackupFolder()));
  });
  if (!ran) GTEST_SKIP() << "run as root without a second user";
}

TEST_F(DeleteVoiceTest, AMoveByDragAsksNothingTakesProtectedOnesAndKeepsNoUndo) {
  AddTakes(2);
  folder.SetProtect(1, 1);
  undo.SetType(kUndoNever);
  // The last argument is 0 here and 1 in the other deletes of this fixture: with 0 no question is
  // asked and the protected recording 1 is taken too. The undo type is set to kUndoNever
  // beforehand, and no backup folder may be left.
  ASSERT_EQ(del.Delete(RowsOf(folder, {1, 2}), card.RootSlash(), 0), 1);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(folder.GetCount(), 0);
  EXPECT_FALSE(undo.HasPending());
  EXPECT_FALSE(fs::exists(del.GetBackupFolder()));
}

// A card with recordings 1 to 3 and a G.726 chain 5-6, whose state before
// the operation is kept.
struct FaultCard {
  std::string root;
  // Uses root in its initializer, so root has to stay declared above it.
  copytest::ScratchFolder scratch{root, 1};
  CardState before;
  explicit FaultCard(const std::string& at) : root(at) {
    // The lengths differ (1600, 1700 and 1800), so audio put back under the wrong number would
    // show in the comparison.
    for (int n = 1; n <= 3; ++n) copytest::AddRecording(scratch.folder, n, kCodecAdpcm2, kModeSP, 1500 + 100 * n);
    copytest::AddG726Chain(scratch.folder, 5, 2, 700);
    opstest::SealCard(root);
    before = opstest::SnapshotCard(root);
  }
};

TEST_F(DeleteVoiceTest, AFailedWriteAnywhereLeavesEveryRecordingWholeAndUndoable) {
  opstest::FastDisk disk;
  // The three callbacks build a new card, run the delete on it, and check the card after write
  // step n has failed, so no round starts from a card damaged by an earlier one.
  int steps = opstest::ForEachWriteFault(
      [&] { return std::make_unique<FaultCard>(disk.Root()); },
      [&](FaultCard& c) {
        // An undo or saved copies left from the round before would otherwise be taken for the
        // result of this one.
        CDeleteVoice::DeleteInstance();
        CUndoManager::GetInstance()->Discard();
        orv::MessageBoxScript answers;
        answers.Answer(IDYES);
        CDeleteVoice::GetInstance()->Delete(RowsOf(c.scratch.folder, {1, 5, 3}), c.root + "/", 1);
      },
      [&](FaultCard& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
        CardState after = opstest::SnapshotCard(c.root);
        // Each recording is either as it was or wholly gone.
        c.scratch.folder.Reload();
        // Number 5 stands for the chain of files 5 and 6, which is listed by its first number
        // only. Both files have to be there or both gone; half a chain fails the test.
        for (int first : {1, 3, 5}) {
          bool listed = c.scratch.folder.PositionOf(first) >= 0;
          std::vector<int> files = first == 5 ? std::vector<int>{5, 6} : std::vector<int>{first};
          for (int f : files) {
            std::string name = "SD_VOICE/SD_VC001/" + media::VoiceFileName(f);
            if (listed)
              EXPECT_EQ(after[name], c.before[name]) << name;
            else
              EXPECT_FALSE(after.count(name)) << name;
          }
        }
        CUndoManager& undo = *CUndoManager::GetInstance();
        // Three endings are accepted: an undo step that restores the card fully, a delete that
        // took all three selected recordings, or a card that did not change.
        if (undo.GetType() == kUndoDeleteRecordings) {
          EXPECT_TRUE(undo.Undo());
          EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
        } else if (after != c.before) {
          // Without undo the operation must have happened whole.
          for (int first : {1, 3, 5}) EXPECT_EQ(c.scratch.folder.PositionOf(first), -1) << first;
        }
      });
  EXPECT_GT(steps, 6);
  CDeleteVoice::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// An undo stopped by a failing write lists nothing whose audio it has not
// put back: the card stays as the delete left it, and a second try undoes.
TEST_F(DeleteVoiceTest, AFailedUndoAnywhereLeavesTheCardAsBeforeTheUndo) {
  opstest::FastDisk disk;
  // The callback returns a card whose recordings are already deleted and whose undo is pending, so
  // the failing writes fall into the undo and not into the delete.
  int steps = opstest::ForEachUndoFault([&] {
    auto c = std::make_unique<FaultCard>(disk.Root());
    CDeleteVoice::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    orv::MessageBoxScript answers;
    answers.Answer(IDYES);
    EXPECT_EQ(CDeleteVoice::GetInstance()->Delete(RowsOf(c->scratch.folder, {1, 5, 3}), c->root + "/", 1), 1);
    return c;
  });
  EXPECT_GE(steps, 8);
  CDeleteVoice::DeleteInstance();
  CUndoManager::DeleteInstance();
}

TEST_F(DeleteVoiceTest, AFolderThatCannotBeDeletedIsReportedAndTheOneBeforeCanBeUndone) {
  AddTakes(2);
  copytest::ScratchFolder second(card.root(), 2);
  copytest::AddRecording(second.folder, 1, kCodecAdpcm2, kModeSP, 1024);
  opstest::SealCard(card.root());
  auto before = Snap();
  CVoiceDrive drive;
  drive.Load(card.RootSlash());
  ASSERT_EQ(drive.GetFolderCount(), 2);
  // A mount point inside the second folder cannot be removed.
  convtest::ScopedTmpfs busy(second.path + "/busy", 64);
  // Mounting needs rights the test run may not have; without the mount the second folder could be
  // deleted and the case would prove nothing.
  if (!busy.mounted()) GTEST_SKIP() << "cannot mount here";
  boxes.Answer(IDYES);
  // The result is 1 even though the second folder stays, because the first one was deleted. The
  // boxes are then the question, 10023, and the report on the folder that failed, 10021.
  ASSERT_EQ(del.DeleteFolders(drive, {0, 1}), 1);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10023, 10021}));
  EXPECT_FALSE(fs::exists(scratch.path));
  EXPECT_EQ(cardtest::Read(second.path + "/MOB001.VM1"), before["SD_VOICE/SD_VC002/MOB001.VM1"].first);
  // The failure in the second folder must not cost the first one its undo step, which is what
  // brings the card back below.
  ASSERT_EQ(undo.GetType(), kUndoDeleteFolders);
  EXPECT_TRUE(undo.Undo());
  auto after = Snap();
  EXPECT_EQ(opstest::Differences(before, after), std::vector<std::string>{});
}

// A card with two folders of one recording each, loaded as a drive.
struct TwoFolders {
  std::string root;
  // Both folders are built from root, so it has to be declared first.
  copytest::ScratchFolder first{root, 1}, second{root, 2};
  CVoiceDrive drive;
  CardState before;
  explicit TwoFolders(const std::string& at) : root(at) {
    copytest::AddRecording(first.folder, 1, kCodecAdpcm2, kModeSP, 1024);
    copytest::AddRecording(second.folder, 1, kCodecAdpcm2, kModeSP, 1500);
    opstest::SealCard(root);
    before = opstest::SnapshotCard(root);
    // Loaded last, when both folders have their recordings and the card is sealed.
    drive.Load(root + "/");
  }
};

TEST_F(DeleteVoiceTest, AFailedWriteWhileFoldersAreSavedLeavesThemOrDeletesThemWhole) {
  opstest::FastDisk disk;
  int steps = opstest::ForEachWriteFault(
      [&] { return std::make_unique<TwoFolders>(disk.Root()); },
      [&](TwoFolders& c) {
        CDeleteVoice::DeleteInstance();
        CUndoManager::GetInstance()->Discard();
        orv::MessageBoxScript answers;
        answers.Answer(IDYES);
        CDeleteVoice::GetInstance()->DeleteFolders(c.drive, {0, 1});
      },
      [&](TwoFolders& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        CUndoManager& undo = *CUndoManager::GetInstance();
        // Either an undo step exists and restores both folders, or both are gone. A round that
        // left a folder standing without an undo step would fail.
        if (undo.GetType() == kUndoDeleteFolders) {
          EXPECT_TRUE(undo.Undo());
          EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
        } else {
          // Without undo both folders went whole.
          EXPECT_FALSE(fs::exists(c.first.path));
          EXPECT_FALSE(fs::exists(c.second.path));
        }
      });
  // The lower bound keeps the loop from passing without having put a fault into the saving and
  // deleting at all.
  EXPECT_GE(steps, 6);
  CDeleteVoice::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// An undo of a delete of two folders that fails in the second folder takes
// the first one away again whole: no index of the first folder is left
// listing recordings whose audio went, and the undo stays to be tried again.
TEST_F(DeleteVoiceTest, AFailedUndoOfAFolderDeleteLeavesTheCardAsBeforeTheUndo) {
  opstest::FastDisk disk;
  int steps = opstest::ForEachUndoFault([&] {
    auto c = std::make_unique<TwoFolders>(disk.Root());
    CDeleteVoice::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    orv::MessageBoxScript answers;
    answers.Answer(IDYES);
    EXPECT_EQ(CDeleteVoice::GetInstance()->DeleteFolders(c->drive, {0, 1}), 1);
    // Both folders have to be gone before the undo starts, or a failing undo could look as if it
    // had restored one.
    EXPECT_FALSE(fs::exists(c->first.path));
    EXPECT_FALSE(fs::exists(c->second.path));
    return c;
  });
  EXPECT_GE(steps, 4);
  CDeleteVoice::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// CanDelete is not simply the other two joined by "or". In the second row both selected recordings
// are protected, so the folder could be deleted, yet the command is off; with no rows selected, as
// in the sixth, the folder alone turns it on. Staged rows work like protected ones: 2 of 2 block
// the delete, 1 of 2 does not.
TEST(DeleteRules, TheDeleteCommandIsEnabledByThePane) {
  struct Case {
    DeletePaneState pane;
    bool recordings, folder, any;
  } cases[] = {
      {{.listKind = 0, .selectedRows = 2, .protectedRows = 1}, true, false, true},
      {{.listKind = 0, .selectedRows = 2, .protectedRows = 2, .folderSelected = true}, false, true, false},
      {{.listKind = 0, .writeProtected = true, .selectedRows = 1, .folderSelected = true}, false, false, false},
      {{.listKind = 0, .calendar = true, .folderSelected = true}, false, false, false},
      {{.listKind = 1, .recorder = true, .folderSelected = true}, false, false, false},
      {{.listKind = 1, .folderSelected = true}, false, true, true},
      {{.listKind = 3, .selectedRows = 2, .stagedRows = 2}, false, false, false},
      {{.listKind = 3, .selectedRows = 2, .stagedRows = 1}, true, false, true},
      {{.listKind = 3, .folderSelected = true, .folderOnCdRecorder = true}, false, false, false},
      {{.listKind = 2, .selectedRows = 1}, true, false, true},
      {{.listKind = 2, .folderSelected = true, .treeRootSelected = true}, false, false, false},
      {{.listKind = 2, .recorder = true, .folderSelected = true}, false, true, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The number printed on a failure is the row of the table, counted from 0.
    EXPECT_EQ(CDeleteVoice::CanDeleteRecordings(c.pane), c.recordings) << i;
    EXPECT_EQ(CDeleteVoice::CanDeleteFolder(c.pane), c.folder) << i;
    EXPECT_EQ(CDeleteVoice::CanDelete(c.pane), c.any) << i;
    ++i;
  }
}

}  // namespace

// The program killed at any moment of a delete, or of its undo: the card a
// fresh start loads is as it was or as the change left it, byte for byte,
// with no audio that no index lists.
TEST_F(DeleteVoiceTest, AKillAnywhereInADeleteOrItsUndoLeavesTheCardAsItWasOrChanged) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  opstest::FastDisk disk;
  auto fresh = [&] {
    auto c = std::make_unique<FaultCard>(disk.Root());
    c->before = opstest::SnapshotCard(c->root);
    return c;
  };
  // Tells the harness whether the delete went through. It drops the singletons' state itself, so
  // it can be run again for each card that fresh builds.
  auto remove = [&](FaultCard& c) {
    CDeleteVoice::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    orv::MessageBoxScript answers;
    answers.Answer(IDYES);
    return CDeleteVoice::GetInstance()->Delete(RowsOf(c.scratch.folder, {1, 5, 3}), c.root + "/", 1) == 1;
  };
  // Gives back two counts, one for the delete and one for its undo, so the bounds below show that
  // both parts were really interrupted.
  auto [changeKills, undoKills] = opstest::ForEachKillOfChangeAndUndo(fresh, remove);
  EXPECT_GE(changeKills, 5);
  EXPECT_GE(undoKills, 5);
  CDeleteVoice::DeleteInstance();
  CUndoManager::DeleteInstance();
}
