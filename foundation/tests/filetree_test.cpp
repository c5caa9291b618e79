/*
 * Exercises the work-folder choice, the folder-tree helpers and the single-file copy on real
 * temporary folders. The work-folder tests steer the choice through the TempPath profile value,
 * which outlives a test, so they clear it at the end. Progress is observed in two ways: the tree
 * copy is handed a recording window directly, while the single-file copy obtains one from an
 * installed factory. Most of the functions answer 1 for success and 0 for failure or refusal, and
 * the tests check the files on disk as well as that answer.
 */
#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/attributes/attributes.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::TempDir;

namespace {

// A progress window that records what it was told and cancels on request.
struct FakeProgress : IProgress {
  // -1 marks a value that was never reported, which keeps it apart from a reported 0.
  int low = -1, high = -1, pos = -1, steps = 0, checks = 0, closed = 0;
  int cancelAtCheck = -1;  // cancel on this CheckCancel call (0-based)
  std::string title, message;
  void SetTitle(const std::string& t) override { title = t; }
  void SetMessage(const std::string& m) override { message = m; }
  void SetRange(int l, int h) override { low = l, high = h; }
  void SetPos(int p) override { pos = p; }
  void StepIt() override { ++steps; }
  // Compares the count before raising it: with cancelAtCheck at 1 the first call answers false and
  // the second true. The default of -1 never matches, so nothing is cancelled.
  bool CheckCancel() override { return checks++ == cancelAtCheck; }
  void Close() override { ++closed; }
};

// Installs a factory handing out one FakeProgress the test keeps.
struct ScopedFakeProgress {
  FakeProgress* last = nullptr;
  int cancelAtCheck = -1;
  ScopedFakeProgress() {
    // The factory captures this, so the object must outlive every copy that uses it; the
    // destructor takes the factory out again.
    SetProgressFactory([this](QWidget*, bool) {
      auto progress = std::make_unique<FakeProgress>();
      // The cancel point is copied when the window is made, so a test has to set it before
      // starting the copy.
      progress->cancelAtCheck = cancelAtCheck;
      last = progress.get();
      kept.reset();
      return std::unique_ptr<IProgress>(new Forward(this, std::move(progress)));
    });
  }
  ~ScopedFakeProgress() { SetProgressFactory(nullptr); }
  // Keeps the fake alive after the copy closed it, so the test can read it.
  struct Forward : IProgress {
    // The record moves into the owner and the copy receives only this forwarder, so destroying the
    // window leaves the record readable. StepIt is not passed on, so kept->steps stays 0; step
    // counts are tested with a FakeProgress handed in directly.
    Forward(ScopedFakeProgress* owner, std::unique_ptr<FakeProgress> p) : owner(owner) { owner->kept = std::move(p); }
    ScopedFakeProgress* owner;
    void SetTitle(const std::string& t) override { owner->kept->SetTitle(t); }
    void SetMessage(const std::string& m) override { owner->kept->SetMessage(m); }
    void SetRange(int l, int h) override { owner->kept->SetRange(l, h); }
    void SetPos(int p) override { owner->kept->SetPos(p); }
    bool CheckCancel() override { return owner->kept->CheckCancel(); }
    void Close() override { owner->kept->Close(); }
  };
  // Null until the first window is made, then the record of the latest one only, since the factory
  // drops the previous record.
  std::unique_ptr<FakeProgress> kept;
};

std::string Blocks(size_t bytes, char fill) { return std::string(bytes, fill); }

}  // namespace

TEST(WorkFolder, SystemFolderUnlessTheProfileNamesOne) {
  // An empty TempPath means no folder is chosen, so GetWorkFolder(0) answers with the system
  // folder.
  orv::WriteProfileString("Profile", "TempPath", "");
  std::string system = GetWorkFolder(0);
  EXPECT_EQ(system, orv::test::TestRoot() + "/cache/Halvorine/Temp/");
  EXPECT_EQ(OpenWorkFolder().path, system);
  EXPECT_TRUE(OpenWorkFolder().folder);
  EXPECT_EQ(g_strWorkFolder, system);
  struct stat st {};
  ASSERT_EQ(::stat(system.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The system folder chosen (the options' default) is private already:
  // the work folder stays the same folder.
  SetWorkFolder(system);
  EXPECT_EQ(GetWorkFolder(0), system);
  EXPECT_EQ(PrivateWorkFolder(system), system);
  EXPECT_FALSE(fs::exists(system + PrivateWorkFolderName()));
  orv::WriteProfileString("Profile", "TempPath", "");

  // A chosen folder: the program's files go to its private folder inside.
  TempDir dir;
  const std::string chosen = dir.Folder("work") + "/";
  const std::string own = chosen + PrivateWorkFolderName() + "/";
  SetWorkFolder(chosen);
  EXPECT_EQ(GetWorkFolder(0), own);
  EXPECT_EQ(OpenWorkFolder().path, own);
  EXPECT_EQ(GetChosenWorkFolder(), chosen);
  // Argument 1 asks for the system folder even while a chosen one is in use.
  EXPECT_EQ(GetWorkFolder(1), system);
  // The global keeps the folder as the user chose it, not the private folder inside it that
  // GetWorkFolder(0) returns.
  EXPECT_EQ(g_strWorkFolder, chosen);
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The value lacks the trailing slash that SetWorkFolder was given above, yet must lead to the
  // same private folder.
  orv::WriteProfileString("Profile", "TempPath", dir.Path("work"));  // a hand-edited value
  EXPECT_EQ(GetWorkFolder(0), own);
  // A folder that does not exist: nothing is made there.
  orv::WriteProfileString("Profile", "TempPath", dir.Path("gone"));
  EXPECT_EQ(GetWorkFolder(0), system);
  EXPECT_FALSE(fs::exists(dir.Path("gone")));
  orv::WriteProfileString("Profile", "TempPath", "");
}

// Another user sharing the chosen folder plants something where the
// program's folder goes: it is never used, and its target never touched.
TEST(WorkFolder, HostileEntriesInASharedFolderAreNeverUsed) {
  TempDir dir;
  const std::string shared = dir.Folder("shared") + "/";
  const std::string system = GetWorkFolder(1);
  // No trailing slash here, because links are created at this very name; the paths GetWorkFolder
  // returns do end in one.
  const std::string own = shared + PrivateWorkFolderName();
  const std::string target = dir.Folder("victim");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to the user's folder", [&] { fs::create_directory_symlink(target, own); }},
      {"a folder owned by another user",
       [&] {
         fs::create_directory(own);
         // Giving a folder to another user needs root privileges on Linux. A failed ASSERT leaves
         // only this lambda, and the loop still runs its checks.
         ASSERT_EQ(::chown(own.c_str(), 4321, 4321), 0);
       }},
      {"a shared folder others may rename entries in",
       [&] {
         // The private folder itself is the user's own, but a parent with mode 0777 and no sticky
         // bit lets anyone rename it away and put something else in its place.
         fs::create_directory(own);
         ::chmod(shared.c_str(), 0777);
       }},
      {"a folder others may rename entries in higher up",
       [&] {
         // Group write permission one level above the shared folder is already enough for refusal:
         // whoever has it could swap the shared folder as a whole.
         fs::create_directory(own);
         ::chmod(dir.path().c_str(), 0775);
       }},
      {"our folder swapped for a link after first use",
       [&] {
         // The folder is first made and accepted in the normal way, and only then swapped, so an
         // earlier acceptance must not carry over.
         SetWorkFolder(shared);
         ASSERT_EQ(GetWorkFolder(0), own + "/");
         fs::rename(own, shared + "moved");
         fs::create_directory_symlink(target, own);
       }},
  };
  for (const Case& c : cases) {
    ::chmod(shared.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
    // The rows share one folder, so modes and entries from the previous row are undone before the
    // next one plants its own.
    DeleteFolderTree(own);
    DeleteFolderTree(shared + "moved");
    c.plant();
    SetWorkFolder(shared);
    EXPECT_EQ(GetWorkFolder(0), system) << c.what;
    EXPECT_EQ(OpenWorkFolder().path, system) << c.what;
    // PrivateWorkFolder reports a refusal as an empty string, where GetWorkFolder(0) falls back to
    // the system folder.
    EXPECT_EQ(PrivateWorkFolder(shared), "") << c.what;
    EXPECT_TRUE(fs::is_empty(target)) << c.what;
  }
  // A sticky shared folder (as /tmp is) of the user's is fine.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(shared.c_str(), 01777);
  DeleteFolderTree(own);
  // With the sticky bit, only the owner of an entry, the owner of the folder or root can rename or
  // remove it, so 01777 is accepted where 0777 was refused.
  EXPECT_EQ(GetWorkFolder(0), own + "/");
  orv::WriteProfileString("Profile", "TempPath", "");
}

TEST(FileTree, DeleteFolderTree) {
  TempDir dir;
  dir.File("tree/a.txt", "a");
  // A read-only file deep in the tree must not stop the deletion.
  std::string ro = dir.File("tree/sub/MOB001.VM1", "v");
  ASSERT_TRUE(orv::SetFileAttributesOf(ro, orv::kAttrReadOnly));
  EXPECT_EQ(DeleteFolderTree(dir.Path("tree/")), 1);
  EXPECT_FALSE(fs::exists(dir.Path("tree")));
  EXPECT_EQ(DeleteFolderTree(dir.Path("tree")), 1);  // gone already
  // An empty path is a failure, unlike a folder that is already gone, which counts as deleted.
  EXPECT_EQ(DeleteFolderTree(""), 0);

  // A link inside is removed, never followed.
  std::string outside = dir.File("outside/keep.txt", "keep");
  dir.Folder("tree2");
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("tree2/link"));
  EXPECT_EQ(DeleteFolderTree(dir.Path("tree2")), 1);
  EXPECT_EQ(ReadFile(outside), "keep");

  // A file where a folder is expected is a failure and stays.
  EXPECT_EQ(DeleteFolderTree(outside), 0);
  EXPECT_TRUE(fs::exists(outside));
}

TEST(FileTree, DeleteFolderTreeFailsWhenAFolderCannotBeListed) {
  TempDir dir;
  dir.File("tree/sub/x", "x");
  // A mount point below the tree cannot be removed.
  std::string sub = dir.Path("tree/sub");
  // Mounting needs privileges, so the test is skipped without them. While the mount is in place,
  // removing its folder fails as busy, and the failure has to reach the caller as 0.
  if (::mount("none", sub.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount here";
  EXPECT_EQ(DeleteFolderTree(dir.Path("tree")), 0);
  EXPECT_TRUE(fs::exists(dir.Path("tree")));
  ::umount2(sub.c_str(), MNT_DETACH);
}

TEST(FileTree, SizesAndVoiceFileCounts) {
  TempDir dir;
  dir.File("card/SD_VOICE/SD_VC001/MOB001.VM1", Blocks(1000, 'a'));
  dir.File("card/SD_VOICE/SD_VC001/MOB011.VM1", Blocks(24, 'b'));
  dir.File("card/SD_VOICE/SD_VC001/SD_VOICE.TKM", Blocks(1024, 'c'));
  dir.File("card/SD_VOICE/SD_VC002/take1", Blocks(2, 'd'));
  dir.Folder("card/empty");
  // 1000 + 24 + 1024 + 2 = 2050: the size takes in every file, whether or not it counts as a voice
  // file.
  EXPECT_EQ(GetFolderTreeSize(dir.Path("card")), 2050u);
  // Four files but three voice files: SD_VOICE.TKM is left out, while take1 counts without an
  // extension.
  EXPECT_EQ(CountVoiceFilesInTree(dir.Path("card/")), 3);
  EXPECT_EQ(GetFolderTreeSize(""), 0u);
  EXPECT_EQ(CountVoiceFilesInTree(dir.Path("none")), 0);
}

TEST(FileTree, CopyFolderTreeStepsPerVoiceFileAndRefusesItsOwnInside) {
  TempDir dir;
  dir.File("src/SD_VOICE/SD_VC001/MOB001.VM1", "one");
  dir.File("src/SD_VOICE/SD_VC001/SD_VOICE.PLM", "plm");
  dir.File("src/SD_VOICE/SD_VC002/MOB002.VM1", "two");
  FakeProgress progress;
  ASSERT_EQ(CopyFolderTree(dir.Path("src/"), dir.Path("dst/"), &progress), 1);
  EXPECT_EQ(ReadFile(dir.Path("dst/SD_VOICE/SD_VC002/MOB002.VM1")), "two");
  EXPECT_EQ(ReadFile(dir.Path("dst/SD_VOICE/SD_VC001/SD_VOICE.PLM")), "plm");
  // Three files are copied but only two steps are made, one for each .VM1 file; SD_VOICE.PLM is
  // copied without a step.
  EXPECT_EQ(progress.steps, 2);

  // A target inside the source is refused with nothing created, since the copy could otherwise run
  // into its own output.
  EXPECT_EQ(CopyFolderTree(dir.Path("src"), dir.Path("src/SD_VOICE/inner"), nullptr), 0);
  EXPECT_FALSE(fs::exists(dir.Path("src/SD_VOICE/inner")));
  EXPECT_EQ(CopyFolderTree(dir.Path("src"), dir.Path("src"), nullptr), 0);
  EXPECT_EQ(CopyFolderTree(dir.Path("none"), dir.Path("dst2"), nullptr), 0);
  EXPECT_EQ(CopyFolderTree("", dir.Path("dst2"), nullptr), 0);

  FakeProgress cancel;
  cancel.cancelAtCheck = 0;
  EXPECT_EQ(CopyFolderTree(dir.Path("src"), dir.Path("dst3"), &cancel), 0);
}

TEST(FileTree, NonPcmFiles) {
  TempDir dir;
  // Builds a wave file with the given format tag. The fmt chunk starts at offset 24: 12 bytes of
  // RIFF header, 8 of LIST header, 3 of data and 1 of padding. A reader that skips the padding
  // byte would look for fmt one byte too early.
  auto wav = [](uint16_t tag) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                              'L', 'I', 'S', 'T', 3, 0, 0, 0, 'x', 'y', 'z', 0,  // odd chunk, padded
                              'f', 'm', 't', ' ', 16, 0, 0, 0,
                              static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), 1, 0,
                              0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    return b;
  };
  // The mixed-case extension checks that a PCM file is recognised however its name is written.
  std::string pcm = dir.File("pcm/a.WaV", wav(1));
  EXPECT_EQ(IsPcmWaveFile(pcm), 1);
  EXPECT_EQ(FolderHasNonPcmFiles(dir.Path("pcm")), 0);
  std::string adpcm = dir.File("adpcm/b.wav", wav(2));
  EXPECT_EQ(IsPcmWaveFile(adpcm), 0);
  EXPECT_EQ(FolderHasNonPcmFiles(dir.Path("adpcm")), 1);
  dir.File("other/sub/notes.txt", "x");
  // A file that is no wave file counts as non-PCM, and it is found in a subfolder too.
  EXPECT_EQ(FolderHasNonPcmFiles(dir.Path("other")), 1);
  EXPECT_EQ(FolderHasNonPcmFiles(dir.Path("none")), 0);
  EXPECT_EQ(IsPcmWaveFile(dir.File("short.wav", "RIFF")), 0);
  auto noFmt = wav(1);
  // Byte 24 is the "f" of "fmt ", so this leaves the file without a format chunk.
  noFmt[24] = 'd';
  EXPECT_EQ(IsPcmWaveFile(dir.File("nofmt.wav", noFmt)), 0);
  // The extensible record: PCM by its sub-format, whole extension only.
  auto extensible = [](uint16_t cbSize, uint8_t subFormat, uint16_t validBits) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
                              0xFE, 0xFF, 2, 0, 0x40, 0x1F, 0, 0, 0x00, 0x7D, 0, 0, 4, 0, 16, 0,
                              static_cast<uint8_t>(cbSize), static_cast<uint8_t>(cbSize >> 8),
                              static_cast<uint8_t>(validBits), static_cast<uint8_t>(validBits >> 8), 3, 0, 0, 0,
                              subFormat, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
                              'd', 'a', 't', 'a', 0, 0, 0, 0};
    return b;
  };
  // Starting from the accepted record (22, 1, 16), the other rows change one argument each. 12
  // valid bits fit the 16-bit samples and pass, 24 do not; a cbSize of 0 is refused although the
  // sub-format bytes are still there.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int pcm;
  } records[] = {
      {"ext_pcm.wav", extensible(22, 1, 16), 1},    {"ext_12_bits.wav", extensible(22, 1, 12), 1},
      {"ext_float.wav", extensible(22, 3, 16), 0},  {"ext_no_extension.wav", extensible(0, 1, 16), 0},
      {"ext_too_many_bits.wav", extensible(22, 1, 24), 0},
  };
  for (const auto& r : records) EXPECT_EQ(IsPcmWaveFile(dir.File(r.name, r.bytes)), r.pcm) << r.name;
}

TEST(FileTree, CopyOneFileWithProgress) {
  TempDir dir;
  ScopedFakeProgress fake;
  std::string small = dir.File("small.bin", Blocks(1000, 's'));
  ASSERT_EQ(CopyOneFileWithProgress(small, dir.Path("copy.bin"), nullptr), 1);
  EXPECT_EQ(ReadFile(dir.Path("copy.bin")), Blocks(1000, 's'));
  ASSERT_NE(fake.kept, nullptr);
  EXPECT_EQ(fake.kept->low, 0);
  EXPECT_EQ(fake.kept->high, 1);  // less than one block: still a range of 1
  // 1000 bytes hold no whole block, so the position stays at 0 although the range is raised to 1.
  EXPECT_EQ(fake.kept->pos, 0);
  EXPECT_EQ(fake.kept->closed, 1);
  EXPECT_EQ(fake.kept->title, orv::LoadStr(10396));

  // Three whole blocks of 65536 bytes and 5 bytes more: the range and the final position are 3,
  // and the remainder is copied without adding to either.
  std::string big = dir.File("big.bin", Blocks(3 * 65536 + 5, 'b'));
  ASSERT_EQ(CopyOneFileWithProgress(big, dir.Path("copy.bin"), nullptr), 1);  // replaces
  EXPECT_EQ(fake.kept->high, 3);
  EXPECT_EQ(fake.kept->pos, 3);
  EXPECT_EQ(fs::file_size(dir.Path("copy.bin")), 3u * 65536 + 5);
}

TEST(FileTree, CopyOneFileCancelOrFailureKeepsTheOldTarget) {
  TempDir dir;
  ScopedFakeProgress fake;
  std::string big = dir.File("big.bin", Blocks(3 * 65536, 'n'));
  std::string target = dir.File("target.bin", "old contents");
  fake.cancelAtCheck = 1;
  EXPECT_EQ(CopyOneFileWithProgress(big, target, nullptr), 0);
  // A cancelled copy leaves the old contents whole, so new data must not go straight into the
  // target.
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(fake.kept->closed, 1);

  fake.cancelAtCheck = -1;
  EXPECT_EQ(CopyOneFileWithProgress(dir.Path("none"), target, nullptr), 0);
  EXPECT_EQ(CopyOneFileWithProgress(target, target, nullptr), 0);        // same file
  // The same file under another spelling is refused as well, so comparing the two path strings is
  // not enough.
  EXPECT_EQ(CopyOneFileWithProgress(target, dir.Path("./target.bin"), nullptr), 0);
  EXPECT_EQ(CopyOneFileWithProgress(big, dir.Path("no/such/folder/x"), nullptr), 0);
  EXPECT_EQ(ReadFile(target), "old contents");
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "target.bin"}));  // no partial file
}

TEST(FileTree, DiskFreeBytes) {
  TempDir dir;
  EXPECT_GT(GetDiskFreeBytes(dir.path()), 0u);
  // A missing or empty path answers 0, which a caller cannot tell from a full disk.
  EXPECT_EQ(GetDiskFreeBytes(dir.Path("none/such")), 0u);
  EXPECT_EQ(GetDiskFreeBytes(""), 0u);
}

TEST(NamedValue, LoadsOnlyWhileNotLoaded) {
  struct Index : CNamedValue {
    int loads = 0;
    void Load() override {
      ++loads;
      // Load has to set the flag itself: if it stayed 0, the second EnsureLoaded would load again.
      m_bLoaded = 1;
    }
  } index;
  EXPECT_EQ(index.SetName("/card/SD_VOICE/SD_VC001"), 1);
  index.EnsureLoaded();
  index.EnsureLoaded();
  EXPECT_EQ(index.loads, 1);
  EXPECT_EQ(index.GetName(), "/card/SD_VOICE/SD_VC001");
}
