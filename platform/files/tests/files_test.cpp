#include "platform/files/files.h"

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

TEST(NewFile, NeverWritesThroughAPlantedLink) {
  TempDir dir;
  const std::string victim = dir.File("victim.txt", "precious");
  const std::string path = dir.Path("Speech0.txt");
  fs::create_symlink(victim, path);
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
  EXPECT_LT(orv::files::CreateNewFile(dir.Path("folder")), 0);
}
