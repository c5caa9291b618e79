#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv {

namespace {
// Tries the lock in a child process; returns the child's result.
LockResult TryInChild(const std::string& name) {
  pid_t child = fork();
  if (child == 0) {
    NamedLock lock;
    _exit(static_cast<int>(lock.TryAcquire(name)));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<LockResult>(WEXITSTATUS(status));
}
}  // namespace

TEST(NamedLock, OneHolderAcrossProcessesUntilReleased) {
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire("Orvatell is running"), LockResult::Acquired);
  EXPECT_EQ(TryInChild("Orvatell is running"), LockResult::HeldElsewhere);
  NamedLock second;
  EXPECT_EQ(second.TryAcquire("Orvatell is running"), LockResult::HeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(TryInChild("Another name"), LockResult::Acquired);
  lock.Release();
  EXPECT_EQ(TryInChild("Orvatell is running"), LockResult::Acquired);
}

TEST(NamedLock, NamesBecomePlainFilesInThePrivateFolder) {
  std::string path = NamedLock::LockPath("Global\\Orvatell is running");
  EXPECT_EQ(path, RuntimeFolder() + "Global_Orvatell is running.lock");
  EXPECT_EQ(NamedLock::LockPath("../x"), RuntimeFolder() + ".._x.lock");
  struct stat st {};
  ASSERT_EQ(::stat(RuntimeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedLock, FailureToMakeTheFileIsNotHeldElsewhere) {
  std::string saved = getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", "/proc/no-such-folder", 1);
  NamedLock lock;
  EXPECT_EQ(lock.TryAcquire("x"), LockResult::Failed);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace orv
