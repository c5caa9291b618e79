// Another user, for the tests of folders shared between users: "nobody".
// A test run as root acts as them through runuser; elsewhere those tests
// skip (Available is false).
#pragma once
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/testsupport/private_home.h"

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

 private:
  static constexpr const char* kRunUser = "/usr/sbin/runuser";
  static constexpr const char* kName = "nobody";
};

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
