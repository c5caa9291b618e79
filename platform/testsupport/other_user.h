// Another user, for the tests of folders shared between users and of what a
// user without root rights meets: "nobody". A test run as root acts as them
// through runuser or becomes them in a child process; elsewhere those tests
// skip (Available is false) or run as the user they run as.
#pragma once
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/private_home.h"
#include "platform/testsupport/test_support.h"

namespace orv::test {

class OtherUser {
 public:
  static bool Available() {
    return ::geteuid() == 0 && ::access(kRunUser, X_OK) == 0 && ::getpwnam(kName) != nullptr;
  }
  static unsigned Uid() {
    const passwd* pw = ::getpwnam(kName);
    return pw ? pw->pw_uid : 65534u;
  }
  // Runs a program (found on PATH) with its arguments as that user; true
  // when it ended with 0.
  static bool Run(const std::vector<std::string>& command) {
    std::vector<std::string> words = {kRunUser, "-u", kName, "--"};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::execv(kRunUser, argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Makes this process the other user for the rest of its life, for a
  // check of what a user without root rights meets: the test run's private
  // root (settings, caches, temporary folders) becomes theirs and the
  // folders above it passable, except the folders named in keepRoot, which
  // stay root's. Only in a child process that ends with the check (a
  // death test's, in the thread-safe style); true when every step worked.
  static bool BecomeInThisProcess(const std::vector<std::string>& keepRoot = {}) {
    namespace fs = std::filesystem;
    const std::string root = TestRoot();
    const unsigned uid = Uid();
    const passwd* pw = ::getpwnam(kName);
    const unsigned gid = pw ? pw->pw_gid : uid;
    if (root.empty() || ::lchown(root.c_str(), uid, gid) != 0) return false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
    if (ec) return false;
    for (const std::string& path : keepRoot)
      if (::lchown(path.c_str(), 0, 0) != 0) return false;
    // The other user passes through the folders above the test's home and
    // above the program folder (a checkout may lie in a folder only root
    // may enter), to reach its home and the program's resources.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    for (const fs::path& start : {fs::path(root).parent_path(), program.parent_path()})
      for (fs::path up = start; up.has_relative_path(); up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || ::chmod(up.c_str(), (st.st_mode & 07777) | 0111) != 0) return false;
      }
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::geteuid() == uid;
  }

 private:
  static constexpr const char* kRunUser = "/usr/sbin/runuser";
  static constexpr const char* kName = "nobody";
};

// Runs a check as a user without root rights would meet it: directly when
// the test runs as such a user; run as root, in a child process that becomes
// the other user (its failures are printed there and fail the test here).
// keepRoot: folders that stay root's, out of the other user's reach. False
// when it could not run (root without the other user): the caller skips.
template <class Check>
bool RunWithoutRootRights(const std::vector<std::string>& keepRoot, Check check) {
  if (::geteuid() != 0) {
    check();
    return true;
  }
  if (!OtherUser::Available()) return false;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!OtherUser::BecomeInThisProcess(keepRoot)) {
          std::fprintf(stderr, "could not become the other user\n");
          std::_Exit(2);
        }
        check();
        // Its failures go where the death test shows them.
        if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
          for (int i = 0; i < test->result()->total_part_count(); ++i)
            if (const ::testing::TestPartResult& part = test->result()->GetTestPartResult(i); part.failed())
              std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "", part.line_number(),
                           part.message());
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  return true;
}

// A folder directly below /tmp that the other user can reach (mode 0755,
// the test's own), removed at the end with whatever the other user left.
class SharedTempDir {
 public:
  SharedTempDir() {
    std::string path = "/tmp/orv-shared-XXXXXX";
    if (::mkdtemp(path.data())) {
      path_ = path;
      ::chmod(path_.c_str(), 0755);
    }
  }
  ~SharedTempDir() {
    if (!path_.empty()) RemoveTree(path_);
  }
  SharedTempDir(const SharedTempDir&) = delete;
  SharedTempDir& operator=(const SharedTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace orv::test
