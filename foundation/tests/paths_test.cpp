/*
 * Exercises the path helpers against real folders made under a TempDir, which each test that
 * writes files creates for itself. Attribute checks put an emulated FAT backend in place for the
 * length of a test. Write protection is met in three forms: a writable folder, a read-only mount
 * and a folder whose mode forbids writing. The last two need rights or a second user that the
 * machine may not offer, and the tests then skip.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/attributes/attributes.h"
#include "platform/testsupport/other_user.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

TEST(Paths, FileExistsAndLongForm) {
  TempDir dir;
  std::string file = dir.File("a/b.wav", "x");
  EXPECT_EQ(FileExists(file), 1);
  EXPECT_EQ(FileExists(dir.path()), 1);
  EXPECT_EQ(FileExists(dir.Path("none")), 0);
  EXPECT_EQ(FileExists(""), 0);

  std::string full;
  // The path with "." and ".." must give the same answer as the plain one. The expected value
  // comes from the same function, so the test holds even where the temporary folder's own long
  // form differs from dir.path().
  ASSERT_EQ(GetLongPathByFind(dir.Path("a/../a/./b.wav"), full), 1);
  std::string expected;
  ASSERT_EQ(GetLongPathByFind(file, expected), 1);
  EXPECT_EQ(full, expected);
  EXPECT_EQ(GetLongPathByFind(dir.Path("gone/b.wav"), full), 0);
  EXPECT_EQ(GetLongPathByFind("", full), 0);
}

TEST(Paths, CreateFolderTreeReportsWhetherTheFolderExists) {
  TempDir dir;
  // The backend is declared before the scope that points to it, so it is destroyed after the scope
  // has ended.
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scope(&fat);
  dir.Folder("A");
  EXPECT_EQ(CreateFolderTree(dir.Path("A/B/C/")), 1);
  EXPECT_TRUE(fs::is_directory(dir.Path("A/B/C")));
  // Only folders the call creates become hidden: B does, while A, made beforehand, stays as it
  // was.
  EXPECT_EQ(orv::GetFileAttributesOf(dir.Path("A/B")).value_or(0) & orv::kAttrHidden, orv::kAttrHidden);
  EXPECT_EQ(orv::GetFileAttributesOf(dir.Path("A")).value_or(0) & orv::kAttrHidden, 0u);  // existed before
  EXPECT_EQ(CreateFolderTree(dir.Path("A/B/C")), 1);  // already there: still exists
  dir.File("file", "x");
  EXPECT_EQ(CreateFolderTree(dir.Path("file/sub")), 0);
  EXPECT_EQ(CreateFolderTree(dir.Path("file")), 0);
  EXPECT_EQ(CreateFolderTree(""), 0);
}

TEST(Paths, ProgramAndDocumentsFolders) {
  std::string program = GetProgramFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), '/');
  EXPECT_TRUE(fs::exists(program + "foundation_tests"));
  EXPECT_FALSE(GetMyDocumentsFolder().empty());
}

TEST(Paths, WriteProtectionProbesTheFolderAndCleansUp) {
  TempDir dir;
  EXPECT_EQ(IsDriveWriteProtected("@"), 0);
  EXPECT_EQ(IsDriveWriteProtected(dir.path()), 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));  // the probe file is gone
}

TEST(Paths, ReadOnlyFileSystemIsWriteProtected) {
  TempDir dir;
  std::string folder = dir.Folder("card");
  // Mounting needs privileges that a normal user lacks, so a refusal skips the test.
  if (::mount("none", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a read-only file system here";
  EXPECT_EQ(IsDriveWriteProtected(folder), 1);
  EXPECT_EQ(IsDriveWriteProtected(folder + "/"), 1);
  ::umount2(folder.c_str(), MNT_DETACH);
}

// A user without root rights meets mounted volumes they may not write to
// (the system's own, other users'): those are write-protected to them, as a
// locked card is; their own folders are not. The probe leaves nothing.
TEST(Paths, AFolderTheUserMayNotWriteToIsWriteProtected) {
  TempDir dir;
  const std::string system = dir.Folder("system"), own = dir.Folder("home");
  // Mode 0555 takes away every write bit, but root may write regardless. The checks therefore run
  // without root rights.
  ASSERT_EQ(::chmod(system.c_str(), 0555), 0);
  const bool ran = orv::test::RunWithoutRootRights({system}, [&] {
    const struct {
      std::string path;
      int writeProtected;
    } cases[] = {{system, 1}, {system + "/", 1}, {own, 0}, {own + "/", 0}, {"@", 0}};
    for (const auto& c : cases) EXPECT_EQ(IsDriveWriteProtected(c.path), c.writeProtected) << c.path;
    EXPECT_TRUE(fs::is_empty(own));
  });
  ::chmod(system.c_str(), 0755);
  // The skip waits until the mode is restored, so the folder is writable again for cleanup.
  if (!ran) GTEST_SKIP() << "run as root without a second user";
}

TEST(Paths, ProtectedAndReadOnlyFiles) {
  TempDir dir;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scope(&fat);
  std::string file = dir.File("SD_VOICE.TKM", "x");
  ASSERT_EQ(SetFileProtected(file, 1), 1);
  EXPECT_EQ(orv::GetFileAttributesOf(file), orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive);
  // Clearing read-only leaves the hidden and archive bits that protection set. Lifting protection
  // below clears those as well.
  ASSERT_EQ(SetFileReadOnly(file, 0), 1);
  EXPECT_EQ(orv::GetFileAttributesOf(file), orv::kAttrHidden | orv::kAttrArchive);
  ASSERT_EQ(SetFileReadOnly(file, 1), 1);
  ASSERT_EQ(SetFileProtected(file, 0), 1);
  EXPECT_EQ(orv::GetFileAttributesOf(file), orv::kAttrNormal);
  EXPECT_EQ(SetFileReadOnly(dir.Path("none"), 1), 0);
}
