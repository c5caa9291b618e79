#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <csignal>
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

TEST(NamedLock, IsHeldAnswersFromTheLockNotFromALeftOverFile) {
  const std::string name = "IsHeld test";
  ::unlink(NamedLock::LockPath(name).c_str());
  EXPECT_FALSE(NamedLock::IsHeld(name));
  EXPECT_NE(::access(NamedLock::LockPath(name).c_str(), F_OK), 0);  // asking makes no file
  {
    NamedLock lock;
    ASSERT_EQ(lock.TryAcquire(name), LockResult::Acquired);
    EXPECT_TRUE(NamedLock::IsHeld(name));
    EXPECT_EQ(lock.held(), true);  // asking does not take it away
  }
  EXPECT_FALSE(NamedLock::IsHeld(name));  // the file stays behind, the lock does not
  // A holder killed without cleaning up leaves its file but no lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    NamedLock lock;
    lock.TryAcquire(name);
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_TRUE(NamedLock::IsHeld(name));
  ::kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(NamedLock::IsHeld(name));
  ::close(ready[0]);
  ::close(ready[1]);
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
