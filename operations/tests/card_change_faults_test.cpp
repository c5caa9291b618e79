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
#include "operations/tests/ops_fixture.h"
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

// The first recording of folder 1 copied into folder 2 of the same card, as
// the arrow button between the panes copies it. (Of several recordings,
// each copied whole stays when a later one fails.)
bool CopyIntoSecondFolder(ChangeCard& c) {
  copytest::ScopedDrives drives({{c.root, kDriveSdCard}});
  copytest::DragMoveHost host;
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
  return engine->CopySelectedToList(kListSecond) == 1 && drive.GetFolder(1)->GetCount() == 1;
}

struct Command {
  const char* name;
  // Makes the change; true when the program reports it made.
  std::function<bool(ChangeCard&)> run;
};

std::vector<Command> Commands() {
  return {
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
      {"recordings copied into another folder", CopyIntoSecondFolder},
      {"WAV file imported",
       [](ChangeCard& c) {
         OnCard on(c);
         on.host.wavFiles = {SpokenWav()};
         return on.engine->ImportWavFiles() == 1;
       }},
      {"wave editor saved",
       [](ChangeCard& c) {
         OnCard on(c);
         return on.engine->SaveWavToCurrent(SpokenWav()) == 1;
       }},
  };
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

// Every write step of each command failing in turn: a change reported as
// made is on the card whole; one that failed left the card (files and
// folders) as it was, with no file of the writers left behind, and told
// the user once.
TEST_F(CardChangeFaults, AFailedWriteLeavesTheCardAsItWasAndIsToldOnce) {
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    const auto [after, afterFolders] = After(command);
    const int steps = opstest::ForEachWriteFault(
        [&] { return Fresh(); },
        [&](ChangeCard& c) {
          boxes.clear();
          c.made = command.run(c);
        },
        [&](ChangeCard& c, int n) {
          SCOPED_TRACE("write step " + std::to_string(n));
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
        });
    EXPECT_GE(steps, 1);
  }
}

// The program killed at every write step of each command: the card a fresh
// start loads (which settles what the kill left, telling nothing) is as it
// was or as the command left it, files and folders.
TEST_F(CardChangeFaults, AKillAnywhereLeavesTheCardAsItWasOrChanged) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  for (const Command& command : Commands()) {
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
