/*
 * Checks the attribute functions on real temporary files, first through the default backend and
 * then through the FAT emulation. The default cases expect the temporary folder to be on a file
 * system other than vfat, since they rely on hidden and archive being dropped.
 */
#include "platform/attributes/attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/errors/errors.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace orv {

TEST(Attributes, ReadOnlyIsTheWriteBitsOnAnOrdinaryFileSystem) {
  test::TempDir dir;
  std::string file = dir.File("a.txt", "x");
  EXPECT_EQ(GetFileAttributesOf(file), kAttrNormal);

  ASSERT_TRUE(SetFileAttributesOf(file, kAttrReadOnly | kAttrHidden | kAttrArchive));
  EXPECT_EQ(GetFileAttributesOf(file), kAttrReadOnly);  // hidden, archive not kept
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others, so none may remain.
  EXPECT_EQ(st.st_mode & 0222, 0u);

  ASSERT_TRUE(SetFileAttributesOf(file, kAttrNormal));
  EXPECT_EQ(GetFileAttributesOf(file), kAttrNormal);
}

TEST(Attributes, FoldersNeverLoseTheirWriteBit) {
  test::TempDir dir;
  std::string folder = dir.Folder("sub");
  // The call reports success although a folder's mode is left alone.
  ASSERT_TRUE(SetFileAttributesOf(folder, kAttrReadOnly | kAttrHidden));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(GetFileAttributesOf(folder), kAttrDirectory);
}

TEST(Attributes, MissingPathFailsWithLastError) {
  test::TempDir dir;
  EXPECT_FALSE(GetFileAttributesOf(dir.Path("nothing")).has_value());
  // Must follow the failed read directly, before another call can replace the last error.
  EXPECT_EQ(LastError(), ENOENT);
  EXPECT_FALSE(SetFileAttributesOf(dir.Path("nothing"), kAttrReadOnly));
}

TEST(Attributes, EmulatedFatKeepsHiddenAndArchive) {
  test::TempDir dir;
  EmulatedFatAttributes fat;
  // Declared after the backend, so it is destroyed first and the global never points at a dead
  // object.
  ScopedAttributeBackend scope(&fat);
  std::string file = dir.File("MOB001.VM1", "x");
  ASSERT_TRUE(SetFileAttributesOf(file, kAttrReadOnly | kAttrHidden | kAttrArchive));
  EXPECT_EQ(GetFileAttributesOf(file), kAttrReadOnly | kAttrHidden | kAttrArchive);
  ASSERT_TRUE(SetFileAttributesOf(file, kAttrNormal));
  EXPECT_EQ(GetFileAttributesOf(file), kAttrNormal);
}

}  // namespace orv
