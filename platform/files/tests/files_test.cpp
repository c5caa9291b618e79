/*
 * Runs the file functions against real folders in a temporary directory, with links, modes and
 * owners planted beforehand, and checks both the result and what must stay untouched. Tables of
 * cases share one loop per test. The write tests make a chosen step of WriteNewFile fail and count
 * how many steps ran. Cases that give an entry to another user need root.
 */
#include "platform/files/files.h"
#include "platform/files/write_faults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/testsupport/deep_tree.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::TempDir;


// Covers both sides of the walk: 30 nested folders show that no path text is built, and links show
// that the entry itself is removed. The trailing slash in "tree/" must not change which entry
// goes.
TEST(HandleTree, RemovesTreesDeeperThanThePathLimitAndNeverFollowsLinks) {
  TempDir dir;
  ASSERT_TRUE(orv::test::MakeDeepTree(dir.Path("deep"), 30, std::string(200, 'd')));  // 6,030 bytes: past PATH_MAX
  std::fclose(std::fopen(dir.Path("deep/x.VM1").c_str(), "w"));
  ASSERT_TRUE(orv::files::RemoveTree(dir.Path("deep")));
  EXPECT_FALSE(fs::exists(dir.Path("deep")));

  // A link inside, and a link as the top: removed, the target kept.
  const std::string keep = dir.File("outside/keep.txt", "keep");
  dir.File("tree/sub/a.txt", "a");
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("tree/sub/link"));
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("toplink"));
  ::chmod(dir.Path("tree/sub").c_str(), 0500);  // a read-only folder of ours
  // Unless the test runs as root, a.txt can go only after RemoveTreeAt has added the write bit to
  // sub, 0500 to 0700.
  EXPECT_TRUE(orv::files::RemoveTree(dir.Path("tree/")));
  EXPECT_TRUE(orv::files::RemoveTree(dir.Path("toplink")));
  EXPECT_FALSE(fs::exists(dir.Path("tree")));
  EXPECT_FALSE(fs::is_symlink(dir.Path("toplink")));
  EXPECT_EQ(ReadFile(keep), "keep");
  EXPECT_TRUE(orv::files::RemoveTree(dir.Path("never-was")));
  EXPECT_FALSE(orv::files::RemoveTree("/"));
}

TEST(PrivateFolder, MadeAndCheckedEachTime) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool fit;
    int error;
  };
  const std::string elsewhere = dir.Folder("elsewhere");
  const Case cases[] = {
      {"missing: made", [](const std::string&) {}, true, 0},
      {"ours but open to others: closed again",
       [](const std::string& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
       },
       true, 0},
      {"a planted link to a folder", [&](const std::string& p) { fs::create_directory_symlink(elsewhere, p); }, false,
       ELOOP},
      {"a file", [](const std::string& p) { std::fclose(std::fopen(p.c_str(), "w")); },
       false, ENOTDIR},
      {"a folder of another user",
       [](const std::string& p) {
         fs::create_directory(p);
         ASSERT_EQ(::chown(p.c_str(), 4321, 4321), 0);
       },
       false, EPERM},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string p = dir.Path("case" + std::to_string(n++));
    c.plant(p);
    errno = 0;
    // The added slash would make a plain lookup follow the link; SplitLast cuts it off, so the
    // link itself is judged and ELOOP comes out.
    EXPECT_EQ(orv::files::EnsurePrivateFolder(p + "/"), c.fit) << c.what;
    if (!c.fit) {
      EXPECT_EQ(errno, c.error) << c.what;
      EXPECT_FALSE(orv::files::IsOwnFolder(p)) << c.what;
      continue;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    EXPECT_TRUE(orv::files::IsOwnFolder(p + "/")) << c.what;
  }
  struct stat st {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 07777, 0700u);  // the link's target was not touched
}

TEST(SplitLast, TrailingSlashesTheRootAndDotNames) {
  const struct {
    const char* path;
    bool ok;
    const char *parent, *leaf;
  } cases[] = {
      {"/a/b/c.txt", true, "/a/b", "c.txt"},
      {"a/b/", true, "a", "b"},
      {"a/b//", true, "a", "b"},
      {"b", true, ".", "b"},
      {"/b", true, "/", "b"},
      {"a//b", true, "a/", "b"},
      {"a/..", false, "a", ".."},
      {".", false, ".", "."},
      {"", false, "", ""},
      {"/", false, "", ""},
      {"//", false, "", ""},
  };
  for (const auto& c : cases) {
    // Fresh strings for each case show that "", "/" and "//" leave both outputs unset, while
    // "a/.." is refused with both set.
    std::string parent, leaf;
    EXPECT_EQ(orv::files::SplitLast(c.path, &parent, &leaf), c.ok) << c.path;
    EXPECT_EQ(parent, c.parent) << c.path;
    EXPECT_EQ(leaf, c.leaf) << c.path;
  }
}

TEST(NewFile, NeverWritesThroughAPlantedLink) {
  TempDir dir;
  const std::string victim = dir.File("victim.txt", "precious");
  const std::string path = dir.Path("Speech0.txt");
  fs::create_symlink(victim, path);
  // The content goes to a temporary name and the rename replaces the link, so WriteNewFile does
  // not open victim.txt at all.
  ASSERT_TRUE(orv::files::WriteNewFile(path, "new"));
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An existing file is replaced, a folder refused.
  ASSERT_TRUE(orv::files::WriteNewFile(path, "again"));
  EXPECT_EQ(ReadFile(path), "again");
  dir.Folder("folder");
  // The first creation fails with EEXIST, the entry turns out to be a folder, and CreateNewFile
  // gives up before its unlink.
  EXPECT_LT(orv::files::CreateNewFile(dir.Path("folder")), 0);
}

TEST(GuardedFolder, OnlyTheUserAndRootMayChangeIt) {
  const unsigned me = ::geteuid(), other = 4321;
  // 0755 & 022 is 0, so it passes; 0757 leaves 002 and fails; 01775 leaves 020 but is sticky.
  // Another user's 0555 fails although it has no write bits, as its owner could change the mode at
  // will.
  const struct {
    unsigned owner, mode;
    bool guarded;
  } cases[] = {
      {me, 0755, true},     {me, 0700, true},     {0, 0755, true},       {me, 0775, false},
      {me, 0777, false},    {me, 0757, false},    {me, 01777, true},     {0, 01777, true},
      {me, 01775, true},    {other, 0755, false}, {other, 0555, false},  {other, 01777, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orv::files::IsGuardedFolder(c.owner, c.mode), c.guarded) << c.owner << " " << std::oct << c.mode;
}

// The walk from the root: every folder on the way is checked, links are
// followed only when the user or root made them, and what is made through
// the handle stays in the folder that was checked.
TEST(GuardedFolder, EveryFolderOnThePathIsChecked) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<bool(const std::string& a)> plant;  // false: the case cannot be set up here
    int error;                                        // 0: opened
  };
  const std::string guarded = dir.Folder("guarded");
  const std::string open = dir.Folder("open");
  ::chmod(open.c_str(), 0777);
  const Case cases[] = {
      {"plain folders", [](const std::string&) { return true; }, 0},
      {"a folder of ours others can write to", [](const std::string& a) { return ::chmod(a.c_str(), 0777) == 0; },
       EPERM},
      {"a folder its group can write to", [](const std::string& a) { return ::chmod(a.c_str(), 0775) == 0; }, EPERM},
      {"a sticky folder of ours", [](const std::string& a) { return ::chmod(a.c_str(), 01777) == 0; }, 0},
      {"a sticky folder of another user",
       [](const std::string& a) { return ::chmod(a.c_str(), 01777) == 0 && ::chown(a.c_str(), 4321, 4321) == 0; },
       EPERM},
      {"a link of ours to a checked folder",
       [&](const std::string& a) {
         // b moves along inside a, so a/b still exists through the link, now by way of guarded.
         fs::rename(a, guarded + "/a");
         fs::create_directory_symlink(guarded + "/a", a);
         return true;
       },
       0},
      {"a link of ours through a folder others can write to",
       [&](const std::string& a) {
         fs::rename(a, open + "/a");
         fs::create_directory_symlink(open + "/a", a);
         return true;
       },
       EPERM},
      {"a link of another user",
       [&](const std::string& a) {
         fs::rename(a, guarded + "/a");
         fs::create_directory_symlink(guarded + "/a", a);
         // lchown changes the link and not its target, so the folder behind it would still pass.
         return ::lchown(a.c_str(), 4321, 4321) == 0;
       },
       EPERM},
  };
  for (const Case& c : cases) {
    // Earlier cases leave a folder or link at a and may leave the moved folder at one of the other
    // two places; all three are cleared so that each rename finds its target free.
    for (const std::string& p : {dir.Path("a"), guarded + "/a", open + "/a"}) fs::remove_all(p);
    dir.Folder("a/b");
    if (!c.plant(dir.Path("a"))) {
      EXPECT_NE(::geteuid(), 0u) << c.what;  // only root can give a folder away
      continue;
    }
    errno = 0;
    // The walk starts at the root, so the folders above the temporary one must pass too; a 01777
    // folder of root does. The trailing slash yields an empty name, which is skipped.
    const orv::files::Fd fd = orv::files::OpenGuardedFolder(dir.Path("a/b/"));
    EXPECT_EQ(bool(fd), c.error == 0) << c.what;
    if (c.error) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
  }
  EXPECT_FALSE(orv::files::OpenGuardedFolder("relative/path"));
  EXPECT_EQ(errno, EINVAL);
}

// Someone renames the checked folder away and puts a link to a third folder
// in its place: what is made through the handle still goes to the folder
// that was checked, and the third folder's file of that name stays.
TEST(GuardedFolder, ASwapAfterTheCheckRedirectsNothing) {
  TempDir dir;
  const std::string third = dir.File("third/Speech0.txt", "precious");
  const orv::files::Fd work = orv::files::OpenGuardedFolder(dir.Folder("work"));
  ASSERT_TRUE(work);
  fs::rename(dir.Path("work"), dir.Path("moved"));
  fs::create_directory_symlink(dir.Path("third"), dir.Path("work"));
  // work was opened before the rename and still names the folder now called moved, so Orvatell is
  // made there although the path work leads to third.
  const orv::files::Fd below = orv::files::OpenFolderBelow(work.get(), "Orvatell/", true);
  ASSERT_TRUE(below);
  ASSERT_TRUE(orv::files::WriteNewFileAt(below.get(), "Speech0.txt", "copy"));
  EXPECT_EQ(ReadFile(dir.Path("moved/Orvatell/Speech0.txt")), "copy");
  EXPECT_EQ(ReadFile(third), "precious");
  EXPECT_FALSE(fs::exists(dir.Path("third/Orvatell")));
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path("moved/Orvatell").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The folders below are entered as the entries they are: never a link, never "..".
  fs::create_directory_symlink(dir.Path("third"), dir.Path("moved/Linked"));
  errno = 0;
  // mkdirat meets the link with EEXIST and the walk goes on; opening it as a folder without
  // following links then gives ENOTDIR. OpenPrivateFolderAt would turn that into ELOOP, this
  // function does not.
  EXPECT_FALSE(orv::files::OpenFolderBelow(work.get(), "Linked", true));
  EXPECT_EQ(errno, ENOTDIR);
  // The names are taken in turn: Orvatell is entered, then the first ".." ends the walk before t
  // is reached.
  EXPECT_FALSE(orv::files::OpenFolderBelow(work.get(), "Orvatell/../../t", true));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(fs::exists(dir.Path("third/Orvatell")));
}

TEST(WriteFaults, EachStepOfANewFileFailsWithTheInjectedErrorAndLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.Path("new.txt");
  for (const bool existing : {false, true}) {
    for (const int error : {EIO, ENOSPC}) {
      // Fails step 1, then 2, and so on, until a run has fewer steps than n. Creating, one write
      // of the 7 bytes and the rename are steps 1 to 3, so n = 4 is the first run that passes.
      for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "existing " << existing << ", error " << error << ", step " << n);
        fs::remove(path);
        if (existing) dir.File("new.txt", "old");
        orv::InjectWriteFault(n, false, error);
        errno = 0;
        const bool written = orv::files::WriteNewFile(path, "content");
        const int saved = errno;
        // Read before the injection is reset, since resetting starts the count again.
        const int steps = orv::WriteStepsSinceInjection();
        orv::InjectWriteFault(0);
        // One entry when the old or the new file is there, otherwise none: a temporary file left
        // behind would raise the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), existing || written ? 1 : 0);
        if (steps < n) {  // every step passed: the file is whole
          EXPECT_TRUE(written);
          EXPECT_EQ(ReadFile(path), "content");
          EXPECT_EQ(n, 4);  // made, one block written, put in place
          break;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(saved, error);
        if (existing) {
          EXPECT_EQ(ReadFile(path), "old");
        }
      }
    }
  }
}

TEST(WriteFaults, AfterAnInjectedKillEveryLaterStepFailsUntilTheInjectionEnds) {
  // Step 1 passes, step 2 fails and the kill makes 3 and 4 fail as well; failed steps count too,
  // hence 4.
  orv::InjectWriteFault(2, true, ENOSPC);
  EXPECT_FALSE(orv::WriteStepFails());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(orv::WriteStepFails());
  EXPECT_EQ(orv::WriteStepsSinceInjection(), 4);
  orv::InjectWriteFault(0);
  EXPECT_FALSE(orv::WriteStepFails());
  EXPECT_EQ(orv::WriteStepsSinceInjection(), 1);
}
