// Card changes made from the main window, each run with every one of its
// write steps failing in turn and killed at every step: the card is as it
// was or as the change left it, and a change that failed told the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "media/card/voice_drive.h"
#include "media/conversion/converter.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "media/card/voice_folder.h"
#include "operations/date_change.h"
#include "operations/delete_voice.h"
#include "operations/tests/ops_fixture.h"
#include "operations/voice_clipboard.h"
#include "platform/msgbox/msgbox.h"

namespace fs = std::filesystem;

namespace {

struct ChangeCard {
  std::string root;
  copytest::ScratchFolder scratch{root, 1};
  copytest::ScratchFolder second{root, 2};
  opstest::CardState before;
  std::vector<std::string> folders;
  bool made = false;
  explicit ChangeCard(const std::string& at) : root(at) {
    for (int n = 1; n <= 2; ++n) copytest::AddRecording(scratch.folder, n, kCodecAdpcm2, kModeSP, 1200 + 100 * n);
    opstest::SealCard(root);
    before = opstest::SnapshotCard(root);
    folders = opstest::FoldersBelow(root);
  }
};

// A WAV file of half a second of speech, outside every card.
const std::string& SpokenWav() {
  static orv::test::TempDir pc;
  static const std::string path = [] {
    const std::string at = pc.Path("spoken.wav");
    convtest::WriteWav(at, convtest::Speech(8000, 0.5, 1), 8000, 1);
    return at;
  }();
  return path;
}

// The converter as the main window drives it, on the card's folder 1, the
// format question answered with ADPCM2.
struct OnCard {
  CVoiceDrive drive;
  convtest::FakeConverterHost host;
  convtest::ScriptedChooser chooser;
  convtest::FreshConverter engine;
  explicit OnCard(ChangeCard& c) {
    drive.Load(c.root + "/");
    host.drive = &drive;
    host.folder = drive.GetFolder(0);
    chooser.format = kCodecAdpcm2;
    CVoiceItem& current = host.CurrentItem();
    current.m_pFolder = host.folder;
    current.m_strPath = drive.GetRootPath();
    current.m_nNumber = 2;
    host.folder->GetInfo(2, current.m_info);
  }
};

// The first recording of folder 1 dropped on folder 2 of the same card
// (the panes as the main window shows them): copied, as the arrow button
// between the panes copies it (of several recordings, each copied whole
// stays when a later one fails), or, with `move`, moved: its audio goes
// over and is listed there, then its row leaves folder 1 (when that fails
// the audio comes back).
bool DropOnSecondFolder(ChangeCard& c, bool move) {
  copytest::ScopedDrives drives({{c.root, kDriveSdCard}});
  copytest::DragMoveHost host;
  host.dragMove = move ? 1 : 0;
  copytest::FakeCopyHost panes;
  convtest::ScriptedChooser chooser;
  chooser.format = kCodecSameAsSource;
  convtest::ScriptedProgress progress;
  convtest::FreshConverter engine;
  CVoiceDrive drive;
  drive.Load(c.root + "/");
  CopyPane from;
  from.drive = &drive;
  from.currentFolder = drive.GetFolder(0);
  from.selectedRows.push_back({from.currentFolder, from.currentFolder->NumberAt(0), 0});
  CopyPane into;
  into.drive = &drive;
  into.selectedFolder = drive.GetFolder(1);
  panes.panes[kListMain] = from;
  panes.panes[kListSecond] = into;
  const int copied = engine->CopySelectedToList(kListSecond);
  if (!move) return copied == 1 && drive.GetFolder(1)->GetCount() == 1;
  if (engine->GetCopiedPositions() != std::vector<int>{0}) return false;
  const int deleted = CDeleteVoice::GetInstance()->Delete(from.selectedRows, c.root + "/", 0, kListMain);
  engine->PutBackMovedAudio();
  CDeleteVoice::DeleteInstance();
  return deleted == 1 && drive.GetFolder(0)->GetCount() == 1 && drive.GetFolder(1)->GetCount() == 1;
}

// The first `count` recordings of folder 1 copied with the main window's
// Copy and pasted into folder 2 of the same card.
bool PasteIntoSecondFolder(ChangeCard& c, int count) {
  copytest::ScopedDrives drives({{c.root, kDriveSdCard}});
  convtest::FakeConverterHost host;
  convtest::ScriptedProgress progress;
  convtest::FreshConverter engine;
  CVoiceDrive drive;
  drive.Load(c.root + "/");
  CVoiceFolder* from = drive.GetFolder(0);
  VoiceRows rows;
  for (int position = 0; position < count; ++position) rows.push_back({from, from->NumberAt(position), position});
  CVoiceClipboard::DeleteInstance();
  CVoiceClipboard& clipboard = *CVoiceClipboard::GetInstance();
  CVoiceItem into;
  into.m_strPath = drive.GetRootPath();
  into.m_pFolder = drive.GetFolder(1);
  const bool ran = clipboard.Copy(rows, &drive) == 1 && clipboard.Paste(kListSecond, into, &drive) == 1;
  CVoiceClipboard::DeleteInstance();
  return ran && drive.GetFolder(1)->GetCount() == count;
}

struct Command {
  const char* name;
  // Makes the change; true when the program reports it made.
  std::function<bool(ChangeCard&)> run;
};

// With `forKills`, also changes that a failing write leaves partly made
// on purpose: of several recordings pasted, those before the failure stay
// whole in the target (a kill leaves none or all of them).
std::vector<Command> Commands(bool forKills = false) {
  std::vector<Command> commands = {
      {"new folder",
       [](ChangeCard& c) {
         const std::string path = c.root + "/SD_VOICE/" + media::CardFolderName(3);
         CSdVoiceFolder folder;
         folder.Open(3, path, 999);
         return folder.CreateFolder(path, "Work", "", 0) == 1;
       }},
      {"folder renamed",
       [](ChangeCard& c) { return c.scratch.folder.SetFolderTitle("Renamed", 1) == 1; }},
      {"recording retitled",
       [](ChangeCard& c) { return c.scratch.folder.SetTitle(2, "Retitled", 1, 0, 0) == 1; }},
      {"date changed",
       [](ChangeCard& c) {
         CDateChange& change = *CDateChange::GetInstance();
         change.SetYear(2011), change.SetMonth(5), change.SetDay(6), change.SetHour(7), change.SetMinute(8);
         change.SetSecond(9);
         const bool made = change.Change(c.root + "/", &c.scratch.folder, 2) == 1 && change.Written();
         CDateChange::DeleteInstance();
         return made;
       }},
      {"recordings copied into another folder", [](ChangeCard& c) { return DropOnSecondFolder(c, false); }},
      {"recording moved into another folder", [](ChangeCard& c) { return DropOnSecondFolder(c, true); }},
      {"recording pasted into another folder", [](ChangeCard& c) { return PasteIntoSecondFolder(c, 1); }},
      {"WAV file imported",
       [](ChangeCard& c) {
         OnCard on(c);
         on.host.wavFiles = {SpokenWav()};
         return on.engine->ImportWavFiles() == 1;
       }},
      {"speech handed over through the save sheet",
       [](ChangeCard& c) {
         OnCard on(c);
         return on.engine->ImportLibraryWave(SpokenWav(), kCodecAdpcm2, 1, kModeSP, "Spoken", "SPOKEN") != 0;
       }},
      {"wave editor saved",
       [](ChangeCard& c) {
         OnCard on(c);
         return on.engine->SaveWavToCurrent(SpokenWav()) == 1;
       }},
  };
  if (forKills)
    commands.push_back({"recordings pasted into another folder", [](ChangeCard& c) { return PasteIntoSecondFolder(c, 2); }});
  return commands;
}

// The state without the attributes of its files (a change of several files
// puts a file set aside back without its read-only attribute for a moment).
opstest::CardState Comparable(opstest::CardState state) {
  for (auto& [name, file] : state) file.second = 0;
  return opstest::WithoutDates(state);
}

struct CardChangeFaults : opstest::OpsTest {
  opstest::FastDisk disk;
  std::unique_ptr<ChangeCard> Fresh() { return std::make_unique<ChangeCard>(disk.Root()); }
  // The card and its folders once the command ran whole.
  std::pair<opstest::CardState, std::vector<std::string>> After(const Command& command) {
    auto c = Fresh();
    orv::MessageBoxScript quiet;
    EXPECT_TRUE(command.run(*c)) << command.name;
    EXPECT_EQ(quiet.ids(), std::vector<int>{}) << command.name;
    return {opstest::SnapshotCard(c->root), opstest::FoldersBelow(c->root)};
  }
};

}  // namespace

// Every write step of each command failing in turn (with EIO, and with
// ENOSPC as a full disk gives it): a change reported as
// made is on the card whole; one that failed left the card (files and
// folders) as it was, with no file of the writers left behind, and told
// the user once.
TEST_F(CardChangeFaults, AFailedWriteLeavesTheCardAsItWasAndIsToldOnce) {
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    const auto [after, afterFolders] = After(command);
    const int steps = orv::test::ForEachWriteFault(
        [&] { return Fresh(); },
        [&](ChangeCard& c) {
          boxes.clear();
          c.made = command.run(c);
        },
        [&](ChangeCard& c, const orv::test::WriteFault&) {
          EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
          const opstest::CardState now = opstest::SnapshotCard(c.root);
          if (c.made) {
            EXPECT_EQ(opstest::Differences(opstest::WithoutDates(after), opstest::WithoutDates(now)),
                      std::vector<std::string>{});
            EXPECT_EQ(opstest::FoldersBelow(c.root), afterFolders);
          } else {
            EXPECT_EQ(opstest::Differences(c.before, now), std::vector<std::string>{});
            EXPECT_EQ(opstest::FoldersBelow(c.root), c.folders);
            // The index writer names the record it could not write in a
            // box of its own before the message.
            std::string shown;
            int messages = 0;
            for (const orv::MessageBoxRequest& box : boxes.shown()) {
              shown += std::to_string(box.id) + " " + box.text + "; ";
              messages += box.text.rfind("TkmFile::Write(", 0) == 0 ? 0 : 1;
            }
            EXPECT_EQ(messages, 1) << shown;
          }
        },
        {.errors = {EIO, ENOSPC}, .kills = false});  // kills: below
    EXPECT_GE(steps, 1);
  }
}

// The program killed at every write step of each command: the card a fresh
// start loads (which settles what the kill left, telling nothing) is as it
// was or as the command left it, files and folders.
TEST_F(CardChangeFaults, AKillAnywhereLeavesTheCardAsItWasOrChanged) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  for (const Command& command : Commands(true)) {
    SCOPED_TRACE(command.name);
    const auto [after, afterFolders] = After(command);
    const int kills = opstest::ForEachKill(
        [&] { return Fresh(); }, [&](ChangeCard& c) { command.run(c); },
        [&](ChangeCard& c, int) {
          const opstest::CardState now = Comparable(opstest::SnapshotCard(c.root));
          const std::vector<std::string> folders = opstest::FoldersBelow(c.root);
          if (now == Comparable(c.before) && folders == c.folders) return;
          EXPECT_EQ(opstest::Differences(Comparable(after), now), std::vector<std::string>{})
              << "or else " << testing::PrintToString(opstest::Differences(Comparable(c.before), now));
          EXPECT_EQ(folders, afterFolders) << "or else " << testing::PrintToString(c.folders);
        });
    EXPECT_GE(kills, 1);
  }
}

namespace {

// The undoable changes of the main window, each made as the window makes
// it: the pending undo dropped, the old state kept, the change made, and
// the kind recorded only when it was.
std::vector<Command> UndoableCommands() {
  return {
      {"date changed",
       [](ChangeCard& c) {
         CUndoManager& undo = *CUndoManager::GetInstance();
         undo.Discard();
         CDateChange& change = *CDateChange::GetInstance();
         change.SetYear(2011), change.SetMonth(5), change.SetDay(6), change.SetHour(7), change.SetMinute(8);
         change.SetSecond(9);
         if (change.Change(c.root + "/", &c.scratch.folder, 2) != 1) return false;
         undo.SetType(kUndoDateChange);
         return true;
       }},
      {"recording retitled",
       [](ChangeCard& c) {
         CUndoManager& undo = *CUndoManager::GetInstance();
         undo.Discard();
         undo.SetFolder(&c.scratch.folder);
         CVoiceInfo info;
         c.scratch.folder.GetInfo(2, info);
         undo.SetOldName(info.m_strTitle);
         undo.SetNumber(2);
         undo.SetOldStoredTexts(c.scratch.folder.GetStoredTexts(2));
         if (!c.scratch.folder.SetTitle(2, "Retitled", 1, 0, 0)) return false;
         undo.SetType(kUndoTitle);
         return true;
       }},
      {"folder renamed",
       [](ChangeCard& c) {
         CUndoManager& undo = *CUndoManager::GetInstance();
         undo.Discard();
         undo.SetFolder(&c.scratch.folder);
         undo.SetOldName(c.scratch.folder.GetTitle(g_bKanaMode));
         if (!c.scratch.folder.SetFolderTitle("Renamed", g_bKanaMode)) return false;
         undo.SetType(kUndoFolderTitle);
         return true;
       }},
      {"recordings reordered",
       [](ChangeCard& c) {
         CUndoManager& undo = *CUndoManager::GetInstance();
         undo.Discard();
         undo.SetCardRoot(c.root + "/");
         if (!undo.BackupFolderIndex(&c.scratch.folder)) return false;
         c.scratch.folder.BeginOrder();
         c.scratch.folder.MoveOrder(1, 2);
         if (c.scratch.folder.CommitOrder() != 1) return (undo.Discard(), false);
         undo.SetFolder(&c.scratch.folder);
         undo.SetType(kUndoOrder);
         return true;
       }},
  };
}

}  // namespace

// The undo of each change with every one of its write steps failing in
// turn: an undo that failed leaves the card as the change left it and the
// undo pending (tried again, it gives the card back); one that passed gave
// the card back byte for byte.
TEST_F(CardChangeFaults, AnUndoThatCannotBeWrittenStaysPendingAndTakesNothingBack) {
  for (const Command& command : UndoableCommands()) {
    SCOPED_TRACE(command.name);
    const int steps = opstest::ForEachUndoFault([&] {
      auto c = Fresh();
      EXPECT_TRUE(command.run(*c));
      return c;
    });
    EXPECT_GE(steps, 1);
  }
  CDateChange::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// The program killed at every step of each change and then of its undo:
// the card a fresh start loads is as it was or as the change (the undo)
// left it.
TEST_F(CardChangeFaults, AKillAnywhereInAnUndoLeavesTheCardAsItWasOrTakenBack) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  for (const Command& command : UndoableCommands()) {
    SCOPED_TRACE(command.name);
    const auto [changeKills, undoKills] = opstest::ForEachKillOfChangeAndUndo(
        [&] { return Fresh(); }, [&](ChangeCard& c) { return command.run(c); }, Comparable);
    EXPECT_GE(changeKills, 1);
    EXPECT_GE(undoKills, 1);
  }
  CDateChange::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// The program killed at every write step of a change of one index file (a
// title, a folder title, a date): the file there, old or new, has its
// read-only attribute at every moment.
TEST_F(CardChangeFaults, AKillDuringAOneFileChangeKeepsTheFileAttributes) {
  orv::ScopedAttributeBackend plain(nullptr);  // read-only is the file's write bits
  for (const Command& command : Commands()) {
    const std::string name = command.name;
    if (name != "folder renamed" && name != "recording retitled" && name != "date changed") continue;
    SCOPED_TRACE(name);
    const opstest::CardState after = opstest::WithoutDates(After(command).first);
    const int kills = opstest::ForEachKill(
        [&] { return Fresh(); }, [&](ChangeCard& c) { command.run(c); },
        [&](ChangeCard& c, int) {
          const opstest::CardState now = opstest::WithoutDates(opstest::SnapshotCard(c.root));
          if (now == opstest::WithoutDates(c.before)) return;
          EXPECT_EQ(opstest::Differences(after, now), std::vector<std::string>{})
              << "or else " << testing::PrintToString(opstest::Differences(opstest::WithoutDates(c.before), now));
        });
    EXPECT_GE(kills, 1);
  }
}
