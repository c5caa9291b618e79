/*
 * Loads CVoiceDrive from temporary cards, a fake recorder and made-up volume lists, and checks
 * which folders it offers and how it finds them. Loading classifies the root by the volume list,
 * removes leftovers of interrupted writes and lists the numbered folders in order; reloading also
 * tells the host which folder each pane should show now. The drive table, shared by the whole
 * process, hands out one drive per root, which is why its test resets it at both ends. The last
 * test checks that making the default folder leaves an existing one alone.
 */
#include "media/card/voice_drive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/card/tests/card_fixture.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

orv::DriveInfo Volume(const std::string& root, orv::DriveType type, bool sd) {
  orv::DriveInfo drive;
  drive.root = root + "/";
  drive.type = type;
  drive.sdCard = sd;
  return drive;
}

std::vector<int> Numbers(CVoiceDrive& drive) {
  std::vector<int> out;
  for (int i = 0; i < drive.GetFolderCount(); ++i) out.push_back(drive.GetFolder(i)->GetNumber());
  return out;
}

struct RecorderFolder : CVoiceFolder {
  std::string name;
};

// Installs itself as the recorder access for its lifetime and restores the earlier one when
// destroyed, so such objects must end in reverse order of creation. Each folder asked for adds its
// name to names, which is never emptied.
struct FakeRecorder : IRecorderFolders {
  int type = 8;
  std::vector<std::string> names;
  FakeRecorder() { previous = SetRecorderFolders(this); }
  ~FakeRecorder() override { SetRecorderFolders(previous); }
  int GetRecorderType() override { return type; }
  std::unique_ptr<CVoiceFolder> CreateFolder(int, const std::string& name, int) override {
    names.push_back(name);
    return std::make_unique<RecorderFolder>();
  }
  IRecorderFolders* previous;
};

}  // namespace

TEST(VoiceDrive, CardFoldersComeInNumberOrderWhateverTheListing) {
  Card card;
  for (int n : {10, 2, 5}) card.Folder(n);
  card.Folder(4, "sd_vc004");
  // The last three characters are 007, so this is folder 7, and its path is expected below with
  // the usual name SD_VC007. The lower-case folder 4 keeps its own spelling.
  card.Folder(7, "SD_VC1007");            // only the last three characters count
  card.dir().File("SD_VOICE/SD_VC003", "");  // a file, not a folder
  // Number 0 and a name without digits at the end are no voice folders, so neither appears in the
  // list.
  card.Folder(0, "SD_VC000");
  card.Folder(0, "SD_VCabc");
  orv::ScopedDriveList drives({Volume(card.root(), orv::DriveType::Removable, true)});
  CVoiceDrive drive;
  drive.Load(card.root());
  EXPECT_EQ(drive.GetKind(), kDriveSdCard);
  EXPECT_EQ(drive.IsSdCard(), 1);
  EXPECT_EQ(drive.GetRecorderType(), kRecorderNone);
  EXPECT_EQ(drive.GetRootPath(), card.root() + "/");
  EXPECT_EQ(Numbers(drive), (std::vector<int>{2, 4, 5, 7, 10}));
  EXPECT_EQ(drive.GetFolder(1)->GetPath(0), card.root() + "/SD_VOICE/sd_vc004");
  EXPECT_EQ(drive.GetFolder(3)->GetPath(0), card.root() + "/SD_VOICE/SD_VC007");
  EXPECT_EQ(drive.IsWriteProtected(), 0);
}

TEST(VoiceDrive, LoadingAWritableCardRemovesOnlyTheRemainsOfKilledWrites) {
  Card card;
  const std::string folder = card.Folder(1);
  const std::string sdVoice = card.root() + "/SD_VOICE";
  card.WriteVoice(folder, 1);
  // A write at work in the same folder keeps its file.
  media::CardFileWriter live;
  ASSERT_TRUE(live.Create(folder + "/MOB002.VM1"));
  ASSERT_TRUE(live.Write("live", 4));
  // Leftovers end in .orvnew- and six letters or digits, the form mkstemp gives. They are looked
  // for inside the voice folders and also beside them in SD_VOICE.
  const std::vector<std::string> stale = {folder + "/SD_VOICE.TKM.orvnew-Ab12Cd",
                                          folder + "/MOB001.VM1.orvnew-x9Y8z7", sdVoice + "/SD_VC002.orvnew-QQQQQQ"};
  const std::vector<std::string> kept = {folder + "/notes.orvnew-abc12",      // five characters
                                         folder + "/MOB003.VM1.orvnew-ab!12c",  // not mkstemp's
                                         folder + "/keep.orvnew-ABCDEF.txt",    folder + "/MOB001.VM1",
                                         folder + "/plain.txt"};
  // The fixture takes paths relative to the card, so the root and the slash after it are cut off.
  for (const auto& path : stale) card.dir().File(path.substr(card.root().size() + 1), "cut short");
  for (const auto& path : kept)
    if (!fs::exists(path)) card.dir().File(path.substr(card.root().size() + 1), "mine");
  // A directory and a symbolic link with a fitting name must survive too, as only regular files
  // are removed.
  fs::create_directories(folder + "/d.orvnew-ABCDEF");
  fs::create_symlink(folder + "/plain.txt", folder + "/link.orvnew-ABCDEF");

  CVoiceDrive drive;
  drive.Load(card.root());
  ASSERT_EQ(drive.GetFolderCount(), 1);
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(folder + "/d.orvnew-ABCDEF"));
  EXPECT_TRUE(fs::is_symlink(folder + "/link.orvnew-ABCDEF"));
  // The commit needs the temporary file of this write, so it would fail if the load had taken that
  // for a leftover.
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(Read(folder + "/MOB002.VM1"), (std::vector<uint8_t>{'l', 'i', 'v', 'e'}));
}

TEST(VoiceDrive, KindFollowsTheVolume) {
  Card card;
  card.Folder(1);
  struct Case {
    orv::DriveType type;
    bool sd;
    int kind;
  } cases[] = {{orv::DriveType::Removable, false, kDriveRemovable},
               {orv::DriveType::CdRom, false, kDriveRemovable},
               {orv::DriveType::Fixed, false, kDriveFixed}};
  for (const Case& c : cases) {
    // The made-up list lasts for one turn of the loop, so each case sees just its own volume. A
    // CD-ROM counts as removable, and a removable volume is an SD card only if its flag says so.
    orv::ScopedDriveList drives({Volume(card.root(), c.type, c.sd)});
    CVoiceDrive drive;
    drive.Load(card.root());
    EXPECT_EQ(drive.GetKind(), c.kind);
    EXPECT_EQ(drive.GetFolderCount(), 1);
  }
  // A folder below a removable volume's root is a plain folder.
  orv::ScopedDriveList drives({Volume(card.root(), orv::DriveType::Removable, true)});
  CVoiceDrive inner;
  inner.Load(card.root() + "/SD_VOICE");
  EXPECT_EQ(inner.GetKind(), kDriveFixed);
}

TEST(VoiceDrive, TheRecorderDriveMakesFoldersOnlyWhileAttached) {
  FakeHost host;
  FakeRecorder recorder;
  CVoiceDrive drive;
  drive.Load("@");
  EXPECT_EQ(drive.GetFolderCount(), 0);
  host.recorderAttached = true;
  drive.Load("@");
  EXPECT_EQ(drive.GetFolderCount(), 5);
  EXPECT_EQ(drive.GetKind(), kDriveRecorder);
  EXPECT_EQ(drive.GetRecorderType(), 8);
  EXPECT_EQ(recorder.names.size(), 5u);
  // The recorder's type decides the number of folders and is asked again at each load: type 8 has
  // five, type 1 has four.
  recorder.type = 1;
  drive.Load("@");
  EXPECT_EQ(drive.GetFolderCount(), 4);
  host.recorderAttached = false;
  // No load comes in between: detaching the recorder empties the list at once.
  EXPECT_EQ(drive.GetFolderCount(), 0);
}

TEST(VoiceDrive, FolderLookups) {
  FakeHost host;
  Card card;
  card.Folder(3);
  card.Folder(8);
  CVoiceDrive drive;
  drive.Load(card.root());
  EXPECT_EQ(drive.FindFolderByNumber(8)->GetNumber(), 8);
  // FindFolderByNumber falls back to the last folder when the number is missing, while
  // FolderWithNumber wants an exact match and gives null. Callers that act on the result must
  // choose between the two with care.
  EXPECT_EQ(drive.FindFolderByNumber(5)->GetNumber(), 8);  // the last one
  EXPECT_EQ(drive.FolderWithNumber(5), nullptr);
  EXPECT_EQ(drive.GetFolder(2), nullptr);
  EXPECT_EQ(drive.GetFolder(-1), nullptr);
  // The two lookups outside the range, 2 and -1, each made the host clear its current folder. The
  // failed search by number did not.
  EXPECT_EQ(host.clearedCurrent, 2);
  CVoiceDrive empty;
  empty.Load(card.dir().Folder("nothing"));
  EXPECT_EQ(empty.FindFolderByNumber(1), nullptr);
}

TEST(VoiceDrive, ReloadRepointsPanesAndEmptiesThoseWhoseFolderIsGone) {
  FakeHost host;
  Card card;
  for (int n : {2, 5}) {
    CSdVoiceFolder maker;
    std::string path = card.Folder(n);
    maker.Open(n, path, 999);
    ASSERT_EQ(maker.CreateFolder(path, "F", "F", 1), 1);
  }
  CVoiceDrive drive;
  drive.Load(card.root());
  // Pane 0 shows folder 2 and pane 2 shows folder 5, marked as the CD pane, so the host's CD
  // folder must be set again as well.
  host.panes = {{0, 2, false}, {2, 5, true}};
  fs::remove_all(card.root() + "/SD_VOICE/SD_VC002");
  drive.Reload();
  ASSERT_EQ(host.repointed.size(), 2u);
  EXPECT_EQ(host.repointed[0].first, 0);
  EXPECT_EQ(host.repointed[0].second, nullptr);
  // Folder 5 is looked up after the reload, so the pane must have received the object from the new
  // list.
  EXPECT_EQ(host.repointed[1].second, drive.FolderWithNumber(5));
  EXPECT_EQ(host.cdFolder, drive.FolderWithNumber(5));
  EXPECT_EQ(drive.GetFolderCount(), 1);
}

TEST(DriveTable, OneDrivePerRootAndSlotsAreReused) {
  CDriveTable::ResetForTest();
  Card card;
  CDriveTable& table = CDriveTable::GetInstance();
  CVoiceDrive* first = table.FindOrAdd(card.root());
  // A slash at the end makes no difference to the root, so this finds the same drive and adds
  // none.
  EXPECT_EQ(table.FindOrAdd(card.root() + "/"), first);
  EXPECT_EQ(table.GetCount(), 1);
  std::vector<std::string> roots;
  // These 99 roots and the card fill the table to its limit of 100.
  for (int i = 0; i < 99; ++i) roots.push_back(card.dir().Folder("d" + std::to_string(i)));
  for (const auto& root : roots) table.FindOrAdd(root);
  EXPECT_EQ(table.GetCount(), 100);
  std::string extra = card.dir().Folder("extra");
  // With the table full the caller still gets a working drive, but each call gives a different
  // one. Once Remove frees a slot, the same root is kept and found again.
  CVoiceDrive* notKept = table.FindOrAdd(extra);
  EXPECT_EQ(notKept->GetRootPath(), extra + "/");
  EXPECT_NE(table.FindOrAdd(extra), notKept);  // the full table kept neither
  table.Remove(roots[10]);
  EXPECT_EQ(table.GetCount(), 99);
  CVoiceDrive* kept = table.FindOrAdd(extra);
  EXPECT_EQ(table.FindOrAdd(extra), kept);
  EXPECT_EQ(table.GetCount(), 100);
  CDriveTable::ResetForTest();
}

TEST(DefaultCardFolder, CreatesTheFirstFolderOnce) {
  Card card;
  ASSERT_EQ(CreateDefaultCardFolder(card.root()), 1);
  std::string folder = card.root() + "/SD_VOICE/SD_VC001";
  CSdVoiceFolder created;
  created.Open(1, folder, 999);
  EXPECT_EQ(created.GetTitle(1), "Folder1");
  EXPECT_EQ(created.GetTitle(0), "FOLDER1");
  EXPECT_EQ(created.GetCount(), 0);
  EXPECT_EQ(Read(folder + "/SD_VOICE.TKM").size(), 0u);
  // Taken before the renaming, so that the second call can be shown not to write the default names
  // back.
  auto plm = Read(folder + "/SD_VOICE.PLM");
  created.SetFolderTitle("Mine", 1);
  ASSERT_EQ(CreateDefaultCardFolder(card.root() + "/"), 1);
  EXPECT_NE(Read(folder + "/SD_VOICE.PLM"), plm);  // left as it was: still "Mine"
  EXPECT_EQ(created.GetTitle(1), "Mine");
}
