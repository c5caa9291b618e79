/*
 * Tests CSdVoiceFolder, which keeps three things in step: the order file SD_VOICE.PLM, the index
 * SD_VOICE.TKM and the recordings themselves. Most tests make an empty folder, add recordings and
 * then compare the folder's answers with the files on disk. Others refuse or interrupt the writing
 * by size limits, read-only mounts, injected faults or killed processes. After these the files
 * must be as before or completely changed, and for the interrupted cases it is the next
 * CVoiceDrive load that restores this state.
 */
#include "media/card/voice_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "foundation/paths.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_drive.h"
#include "media/audio/voice_stream.h"
#include "platform/attributes/attributes.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

// SetUp only opens the folder and makes no index files. Tests about missing files rely on that,
// and the others call MakeEmpty first.
struct FolderTest : testing::Test {
  Card card;
  std::string path = card.Folder(1);
  CSdVoiceFolder folder;
  orv::MessageBoxScript boxes;
  void SetUp() override { folder.Open(1, path, 999); }
  // An empty folder as the program makes it.
  void MakeEmpty() { ASSERT_EQ(folder.CreateFolder(path, "Folder1", "FOLDER1", 1), 1); }
  CVoiceInfo Info(int kind, int mode, int data, const std::string& title = "") {
    CVoiceInfo info;
    info.m_nCodecKind = kind;
    info.m_nMode = mode;
    info.m_nDataSize = data;
    // G726 recordings have no header in front of their data, the other kinds one of 512 bytes.
    info.m_nHeaderSize = kind == kCodecG726 ? 0 : 512;
    info.m_nLength = 1000;
    info.m_strTitle = title;
    return info;
  }
  bool Exists(int n) { return fs::exists(path + "/" + media::VoiceFileName(n)); }
};

}  // namespace

TEST_F(FolderTest, CreateFolderWritesBothIndexFilesAsTheRecorderExpects) {
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped(&fat);
  std::string fresh = card.dir().Path("SD_VOICE/SD_VC002");
  ASSERT_EQ(folder.CreateFolder(fresh, "Folder2", "FOLDER2", 0), 1);
  auto plm = Read(fresh + "/SD_VOICE.PLM");
  auto expected = OrderFile(FreeEntries(), "Folder2", "FOLDER2");
  expected[55] = 131;  // name B was set
  EXPECT_EQ(plm, expected);
  EXPECT_EQ(Read(fresh + "/SD_VOICE.TKM").size(), 0u);
  EXPECT_EQ(orv::GetFileAttributesOf(fresh + "/SD_VOICE.TKM"), orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive);
  // Only the hidden bit is tested, as a directory may carry further attributes of its own.
  EXPECT_TRUE(orv::GetFileAttributesOf(fresh).value() & orv::kAttrHidden);
  EXPECT_EQ(folder.CreateFolder(fresh, "Again", "AGAIN", 0), 0);  // it exists already
}

TEST_F(FolderTest, AddListAndDeleteRecordings) {
  MakeEmpty();
  for (int n = 1; n <= 3; ++n) {
    // Numbers are handed out from the lowest free one, so the gap left by recording 2 is filled
    // first later on.
    ASSERT_EQ(folder.AllocateNumber(), n);
    card.WriteVoice(path, n, "ADPCM2", 600);
    ASSERT_EQ(folder.AddEntry(n, Info(kCodecAdpcm2, kModeHQ, 88, "Take " + std::to_string(n)), 0), 1);
  }
  ASSERT_EQ(folder.GetCount(), 3);
  CVoiceInfo info;
  folder.GetInfo(folder.NumberAt(1), info);
  EXPECT_EQ(info.m_strTitle, "Take 2");
  EXPECT_EQ(info.m_strFolderTitle, "Folder1");
  // The size comes from the file of 600 bytes, not from the 88 data bytes given to AddEntry.
  EXPECT_EQ(info.m_nChainBytes, 600);
  EXPECT_EQ(folder.GetNameKind(2), kNameFormTitle);

  folder.DeleteEntry(2, 1);
  EXPECT_EQ(folder.GetCount(), 2);
  EXPECT_FALSE(Exists(2));
  // Positions close up after a deletion while numbers stay: recording 3 moves to position 1 and is
  // still number 3.
  EXPECT_EQ(folder.NumberAt(1), 3);
  EXPECT_EQ(folder.AllocateNumber(), 2);
  // A number the order file does not list takes nobody else with it.
  folder.DeleteEntry(2, 1);
  folder.DeleteEntry(0, 1);
  EXPECT_EQ(folder.GetCount(), 2);
  EXPECT_TRUE(Exists(1));
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(FolderTest, ADeleteThatCannotWriteBothIndexFilesKeepsTheRecordingWhole) {
  MakeEmpty();
  for (int n = 1; n <= 3; ++n) {
    card.WriteVoice(path, n, "ADPCM2", 600);
    ASSERT_EQ(folder.AddEntry(n, Info(kCodecAdpcm2, kModeHQ, 88), 0), 1);
  }
  // The whole directory is captured by name and content, so a temporary file left behind would
  // count as a difference as well as a changed index.
  auto state = [&] {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(path)) files[entry.path().filename()] = Read(entry.path());
    return files;
  };
  const auto before = state();
  // The order file (2560 bytes) fails first; then only the index (3072).
  for (uint64_t room : {1000u, 2600u}) {
    SCOPED_TRACE(room);
    boxes.clear();
    {
      // The limit ends with this block, before the files are read and compared.
      orv::test::ScopedFileSizeLimit full(room);
      folder.DeleteEntry(2, 1);
    }
    EXPECT_FALSE(boxes.ids().empty());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(folder.GetCount(), 3);
    EXPECT_EQ(folder.NumberAt(1), 2);
  }
  boxes.clear();
  // The same deletion succeeds once there is room, so the failures left nothing in memory that
  // blocks it.
  folder.DeleteEntry(2, 1);
  EXPECT_FALSE(Exists(2));
  EXPECT_EQ(folder.GetCount(), 2);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(FolderTest, EveryRefusedEditOfAWriteProtectedCardSaysSo) {
  orv::test::ScopedTmpfs mount(card.dir().Path("ro"), 512);
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not allowed here";
  const std::string roPath = card.dir().Path("ro/SD_VOICE/SD_VC001");
  fs::create_directories(roPath);
  CSdVoiceFolder ro;
  ASSERT_EQ(ro.CreateFolder(roPath, "Folder1", "FOLDER1", 1), 1);
  ro.Open(1, roPath, 999);
  card.WriteVoice(roPath, 1, "ADPCM2", 600);
  ASSERT_EQ(ro.AddEntry(1, Info(kCodecAdpcm2, kModeHQ, 88, "Take"), 0), 1);
  // Everything the edits need is written before this point, since the mount takes no more changes.
  ASSERT_TRUE(mount.MakeReadOnly());
  auto state = [&] {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(roPath)) files[entry.path().filename()] = Read(entry.path());
    return files;
  };
  const auto before = state();
  // Each edit runs alone against the same folder. It must show exactly one box, 10044, and change
  // neither a file nor the number of recordings.
  struct Edit {
    const char* what;
    std::function<void()> run;
  } edits[] = {
      {"title", [&] { ro.SetTitle(1, "New", 1, 0, 0); }},
      {"protect", [&] { ro.SetProtect(1, 1); }},
      {"date", [&] { ro.SetDate(1, 2020, 1, 2, 3, 4, 5); }},
      {"folder title", [&] { ro.SetFolderTitle("Other", 1); }},
      {"delete", [&] { ro.DeleteEntry(1, 0); }},
      {"marks", [&] {
         CVoiceItem item;
         item.m_pFolder = &ro;
         item.m_nNumber = 1;
         ro.GetInfo(1, item.m_info);
         item.m_marks[0] = 500;
         EXPECT_EQ(WriteVoiceHeaderMarks(roPath + "/MOB001.VM1", item, 1), 0);
       }},
      {"new recording", [&] { EXPECT_EQ(ro.AddEntry(2, Info(kCodecAdpcm2, kModeHQ, 88), 0), 0); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    boxes.clear();
    edit.run();
    EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(ro.GetCount(), 1);
  }
}

TEST_F(FolderTest, ProtectedRecordingsStayUnlessProtectionIsOverridden) {
  MakeEmpty();
  card.WriteVoice(path, 1);
  CVoiceInfo info = Info(kCodecAdpcm2, kModeSP, 88);
  info.m_bProtected = 1;
  ASSERT_EQ(folder.AddEntry(1, info, 0), 1);
  EXPECT_EQ(folder.IsProtected(1), 1);
  EXPECT_EQ(folder.CountProtected(), 1);
  // The second argument says whether protection counts: 1 keeps a protected recording, and 0
  // deletes it regardless.
  folder.DeleteEntry(1, 1);
  EXPECT_EQ(folder.GetCount(), 1);
  folder.DeleteEntry(1, 0);
  EXPECT_EQ(folder.GetCount(), 0);
  EXPECT_FALSE(Exists(1));
}

TEST_F(FolderTest, AG726ChainIsProtectedAndDeletedWhole) {
  MakeEmpty();
  // Files 5, 6 and 7 make one recording; 8 stands alone after it.
  for (int n = 5; n <= 8; ++n) card.WriteVoice(path, n, "", 8080);
  CVoiceInfo g726 = Info(kCodecG726, kModeSP, 8080);
  // The entry types mark the first, middle and last file of a chain; a recording in a single file
  // has type 0.
  int types[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(folder.AddEntry(5 + i, g726, types[i]), 1);
    if (i < 2) {
      // The link is written into a record that already exists and may name a file added only in
      // the next turn: 5 points to 6, then 6 to 7. The last file gets no link.
      ASSERT_EQ(folder.SetNextFile(5 + i, 6 + i), 1);
    }
  }
  // Writes file 8 again, now with an ADPCM2 header to match the entry added next.
  card.WriteVoice(path, 8, "ADPCM2");
  ASSERT_EQ(folder.AddEntry(8, Info(kCodecAdpcm2, kModeSP, 88), 0), 1);
  // A chain counts as one recording in GetCount, but GetStoredCount counts its files: 3 + 1 = 4.
  EXPECT_EQ(folder.GetCount(), 2);
  EXPECT_EQ(folder.GetStoredCount(), 4);
  EXPECT_EQ(folder.ChainLength(5), 3);
  CVoiceInfo info;
  folder.GetInfo(5, info);
  EXPECT_EQ(info.m_nChainBytes, 3 * 8080);

  // Naming the first file is enough, as the read-only attribute must reach files 6 and 7 through
  // the links.
  folder.SetProtect(5, 1);
  for (int n = 5; n <= 7; ++n) EXPECT_EQ(orv::GetFileAttributesOf(path + "/" + media::VoiceFileName(n)).value() & orv::kAttrReadOnly, orv::kAttrReadOnly);
  folder.SetProtect(5, 0);
  for (int n = 5; n <= 7; ++n) EXPECT_EQ(orv::GetFileAttributesOf(path + "/" + media::VoiceFileName(n)).value() & orv::kAttrReadOnly, 0u);

  folder.DeleteEntry(5, 1);
  for (int n = 5; n <= 7; ++n) {
    EXPECT_FALSE(Exists(n));
    // The state is held in the low three bits, so the mask drops whatever else is stored with it.
    EXPECT_EQ(folder.Index().GetState(n) & 7, kEntryDeleted);
  }
  EXPECT_EQ(folder.GetCount(), 1);
  EXPECT_EQ(folder.NumberAt(0), 8);
  EXPECT_EQ(folder.GetStoredCount(), 1);
}

TEST_F(FolderTest, AddEntryNeedsTheIndexFilesAndUndoesAHalfAddition) {
  CVoiceInfo info = Info(kCodecAdpcm2, kModeSP, 88);
  // Counting stored entries in a folder without index files is silent and gives 0. Only the
  // attempt to add reports the missing files.
  EXPECT_EQ(folder.GetStoredCount(), 0);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(folder.AddEntry(1, info, 0), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10058});

  // A full order table: the index record just written is taken back.
  std::vector<unsigned> full;
  // All 999 places are taken. Entry 500 has the number in its low bits, 0x1F4 = 500, with further
  // bits set above it.
  for (unsigned n = 1; n <= 999; ++n) full.push_back(n == 500 ? 0xA1F4 : n);
  std::vector<Record> records;
  for (int n = 1; n <= 3; ++n) records.push_back(CardRecord(n, 0x08, 1000, 1));
  card.WriteOrder(path, OrderFile(full));
  card.WriteIndex(path, records);
  // The files were written past the folder object, which has to read them again.
  folder.Reload();
  boxes.clear();
  auto index = Read(path + "/SD_VOICE.TKM");
  EXPECT_EQ(folder.AddEntry(500, info, 0), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10333});
  // A record 500 makes the index 500 * 1024 bytes long, so taking it back means shortening the
  // file to its three records, not just clearing one.
  EXPECT_EQ(Read(path + "/SD_VOICE.TKM"), index);
  EXPECT_EQ(folder.Index().GetState(500), -1);
}

TEST_F(FolderTest, AFolderWithoutOrderFileReportsItOnFirstCount) {
  EXPECT_EQ(folder.GetStoredCount(), 0);
  EXPECT_EQ(folder.GetTitle(1), "");
  EXPECT_TRUE(boxes.ids().empty());
  // Unlike the two calls above, GetCount reports the missing order file, so a caller that wants
  // silence must not use it.
  EXPECT_EQ(folder.GetCount(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10058});
}

TEST_F(FolderTest, StagedRecordingsAreFoundOnTheCdAndKeptFromDeletion) {
  FakeHost host;
  orv::test::TempDir work;
  host.staging = work.Folder("Orvatell/CD Burning");
  host.writer = work.Folder("cd");
  std::string staged = work.Folder("Orvatell/CD Burning/SD_VOICE/SD_VC001");
  std::string onCd = work.Folder("cd/SD_VOICE/SD_VC001");
  CSdVoiceFolder cdFolder;
  cdFolder.Open(1, staged, 999);
  ASSERT_EQ(cdFolder.CreateFolder(staged, "F", "F", 1), 1);
  card.WriteVoice(onCd, 1, "ADPCM2", 700);  // already on the disc
  card.WriteVoice(staged, 2, "ADPCM2", 500);  // waiting in the staging folder
  ASSERT_EQ(cdFolder.AddEntry(1, Info(kCodecAdpcm2, kModeSP, 88), 0), 1);
  ASSERT_EQ(cdFolder.AddEntry(2, Info(kCodecAdpcm2, kModeSP, 88), 0), 1);
  // GetPath(1) gives the matching folder on the disc, while GetPath(0) gives the folder as it was
  // opened.
  EXPECT_EQ(cdFolder.GetPath(1), host.writer + "/SD_VOICE/SD_VC001");
  CVoiceInfo info;
  cdFolder.GetInfo(1, info);
  // Despite its name the flag is 1 for the recording found on the disc and 0 for the one still
  // waiting in the staging folder.
  EXPECT_EQ(info.m_bStaged, 1);
  EXPECT_EQ(info.m_nChainBytes, 700);
  cdFolder.GetInfo(2, info);
  EXPECT_EQ(info.m_bStaged, 0);

  host.cdFolder = &cdFolder;
  cdFolder.FindFirstPresent();
  EXPECT_EQ(cdFolder.GetCursor(), 1);
  host.cdPaneActive = true;
  // Protection is overridden here, yet the recording stays: with the CD pane active, what is
  // already on the disc cannot be deleted.
  cdFolder.DeleteEntry(1, 0);
  EXPECT_EQ(cdFolder.GetCount(), 2);

  // A folder whose path merely mentions "Burning" is not in the staging area.
  std::string lookalike = work.Folder("My Burning Songs/SD_VOICE/SD_VC001");
  CSdVoiceFolder other;
  other.Open(1, lookalike, 999);
  EXPECT_EQ(other.GetPath(1), "");
  EXPECT_EQ(other.GetPath(0), lookalike);
}

TEST_F(FolderTest, LowerCaseNamesAreReadAndWrittenInPlace) {
  std::string lower = card.dir().Folder("sd_voice/sd_vc003");
  CSdVoiceFolder created;
  created.Open(3, lower, 999);
  ASSERT_EQ(created.CreateFolder(lower, "A", "B", 1), 1);
  fs::rename(lower + "/SD_VOICE.PLM", lower + "/sd_voice.plm");
  fs::rename(lower + "/SD_VOICE.TKM", lower + "/sd_voice.tkm");
  card.WriteVoice(lower, 1, "ADPCM2", 900);
  fs::rename(lower + "/MOB001.VM1", lower + "/mob001.vm1");

  // A second object is opened after the renaming, so it has to find the lower-case names by
  // itself.
  CSdVoiceFolder shown;
  shown.Open(3, lower, 999);
  ASSERT_EQ(shown.AddEntry(1, Info(kCodecAdpcm2, kModeSP, 88, "Lower"), 0), 1);
  CVoiceInfo info;
  shown.GetInfo(1, info);
  EXPECT_EQ(info.m_strTitle, "Lower");
  EXPECT_EQ(info.m_nChainBytes, 900);
  EXPECT_EQ(shown.GetTitle(1), "A");
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(lower)) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order. The exact comparison below also catches a second,
  // upper-case index file made beside the lower-case one.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mob001.vm1", "sd_voice.plm", "sd_voice.tkm"}));
  shown.DeleteEntry(1, 0);
  EXPECT_FALSE(fs::exists(lower + "/mob001.vm1"));
}

TEST_F(FolderTest, ReorderingAndRetitlingGoThroughTheFolder) {
  MakeEmpty();
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(folder.AddEntry(n, Info(kCodecAdpcm2, kModeSP, 88), 0), 1);
  folder.BeginOrder();
  // The order 1, 2, 3 becomes 2, 1, 3. The move lies between BeginOrder and CommitOrder, and the
  // checks follow the commit.
  folder.MoveOrder(1, 2);
  ASSERT_EQ(folder.CommitOrder(), 1);
  EXPECT_EQ(folder.NumberAt(0), 2);
  EXPECT_EQ(folder.PositionOf(1), 1);
  folder.SetFolderTitle("Renamed", 1);
  folder.SetTitle(3, "Third", 1, 0, 0);
  CVoiceInfo info;
  folder.GetInfo(3, info);
  EXPECT_EQ(info.m_strFolderTitle, "Renamed");
  EXPECT_EQ(info.m_strTitle, "Third");
  ASSERT_EQ(folder.SetDate(3, 2023, 4, 5, 6, 7, 8), 1);
  int y, mo, d, h, mi, s;
  folder.GetDate(3, y, mo, d, h, mi, s);
  // Packs year, month and day into one number, so one comparison covers all three.
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20230405);
  ASSERT_EQ(folder.SetEntryType(3, 0), 1);
  EXPECT_EQ(folder.RawIndexOf(3), 2);
  EXPECT_EQ(folder.Rebuild(), 1);
}

// A change of a recording's entry type writes its record and its order
// entry: whichever write step fails, or the program dies there, the next
// load of the card finds both files as before or both as after.
TEST_F(FolderTest, AnEntryTypeChangeLeavesBothIndexFilesAsBeforeOrAsAfter) {
  MakeEmpty();
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(folder.AddEntry(n, Info(kCodecG726, kModeSP, 4040), 0), 1);
  const std::string model = card.dir().Path("model");
  // Each run starts from a copy of this untouched folder. The original is then changed once
  // without faults to learn the finished bytes.
  fs::copy(path, model);
  const auto oldIndex = Read(path + "/SD_VOICE.TKM"), oldOrder = Read(path + "/SD_VOICE.PLM");
  ASSERT_EQ(folder.SetEntryType(2, 1), 1);
  const auto newIndex = Read(path + "/SD_VOICE.TKM"), newOrder = Read(path + "/SD_VOICE.PLM");
  // If the change left either file as it was, a half-done change could not be told from a whole
  // one.
  ASSERT_NE(newIndex, oldIndex);
  ASSERT_NE(newOrder, oldOrder);
  int runs = 0;
  for (bool killed : {false, true}) {
    for (int n = 1; n < 40; ++n) {
      SCOPED_TRACE((killed ? "killed at step " : "failed step ") + std::to_string(n));
      const std::string root = card.dir().Path("run" + std::to_string(++runs));
      const std::string at = root + "/SD_VOICE/SD_VC001";
      fs::create_directories(root + "/SD_VOICE");
      fs::copy(model, at);
      int steps = 0;
      {
        orv::MessageBoxScript quiet;
        CSdVoiceFolder f;
        f.Open(1, at, 999);
        media::InjectWriteFault(n, killed);
        f.SetEntryType(2, 1);
        steps = media::WriteStepsSinceInjection();
        // Faults are switched off before the card is loaded, because the load has to write when it
        // repairs the folder.
        media::InjectWriteFault(0);
      }
      // Fewer steps than n means the fault was never reached and the change ran to its end, so
      // this mode has no further step to try. The limit of 40 only stops a loop that would not
      // end.
      if (steps < n) break;
      {
        orv::MessageBoxScript quiet;
        CVoiceDrive drive;
        // Loading the drive finishes or undoes an interrupted change; the files are compared only
        // afterwards.
        drive.Load(root + "/");
      }
      const auto index = Read(at + "/SD_VOICE.TKM"), order = Read(at + "/SD_VOICE.PLM");
      EXPECT_TRUE((index == oldIndex && order == oldOrder) || (index == newIndex && order == newOrder));
    }
  }
  EXPECT_GE(runs, 4);
}

// A new card folder appears whole or not at all: whichever write step of
// its making fails, or the program dies there, the next load of the card
// lists no folder of that number or one with both index files and its
// names, and no remains of the making are left on the card.
TEST_F(FolderTest, ANewFolderAppearsWholeOrNotAtAll) {
  const std::string whole = card.dir().Path("whole/SD_VOICE/SD_VC002");
  ASSERT_EQ(folder.CreateFolder(whole, "Folder2", "FOLDER2", 0), 1);
  // The order file of an undisturbed creation serves as the model for each folder that does
  // appear.
  const auto plm = Read(whole + "/SD_VOICE.PLM");
  int runs = 0, absent = 0, present = 0;
  for (bool killed : {false, true}) {
    for (int n = 1; n < 40; ++n) {
      SCOPED_TRACE((killed ? "killed at step " : "failed step ") + std::to_string(n));
      const std::string root = card.dir().Path("run" + std::to_string(++runs));
      fs::create_directories(root + "/SD_VOICE");
      if (killed) {
        // A forked copy of the program ends at the n-th write step.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave by _exit and never return into the test runner. It also skips the
        // destructors, which would clean up the temporary card while the parent is still using it.
        if (child == 0) {
          orv::MessageBoxScript quiet;
          media::InjectKill(n);
          CSdVoiceFolder maker;
          maker.CreateFolder(root + "/SD_VOICE/SD_VC002", "Folder2", "FOLDER2", 0);
          ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The special exit code tells that step n was reached. Any other code means the child got
        // through the whole creation, so the loop is done.
        if (WEXITSTATUS(status) != media::kKilledExit) break;  // the making passed every step
      } else {
        orv::MessageBoxScript quiet;
        CSdVoiceFolder maker;
        media::InjectWriteFault(n);
        maker.CreateFolder(root + "/SD_VOICE/SD_VC002", "Folder2", "FOLDER2", 0);
        const int steps = media::WriteStepsSinceInjection();
        media::InjectWriteFault(0);
        if (steps < n) break;
      }
      orv::MessageBoxScript shown;
      CVoiceDrive drive;
      drive.Load(root + "/");
      if (drive.GetFolderCount() == 0) {
        ++absent;
      } else {
        ++present;
        ASSERT_EQ(drive.GetFolderCount(), 1);
        EXPECT_EQ(drive.GetFolder(0)->GetCount(), 0);
        EXPECT_EQ(drive.GetFolder(0)->GetTitle(1), "Folder2");
        // A folder that is listed must carry the complete order file, byte for byte, and not
        // merely exist under its name.
        EXPECT_EQ(Read(root + "/SD_VOICE/SD_VC002/SD_VOICE.PLM"), plm);
        EXPECT_TRUE(fs::exists(root + "/SD_VOICE/SD_VC002/SD_VOICE.TKM"));
      }
      EXPECT_TRUE(shown.ids().empty());
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(root + "/SD_VOICE")) names.push_back(entry.path().filename());
      // Nothing but the finished folder may be left, so a temporary directory fails the test too.
      // The first name is read only when the check fails, and then the list cannot be empty.
      EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"SD_VC002"}) << names.size() << " " << names[0];
    }
  }
  // At least four interrupted runs must leave no folder, which shows that several steps lie before
  // the moment it appears.
  EXPECT_GE(absent, 4);
}
