#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/instance/lock_watch.h"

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

// A child process that takes the lock and waits to be killed; returned once
// it holds the lock (-1 when it could not be started).
pid_t HolderChild(const std::string& name) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    NamedLock lock;
    lock.TryAcquire(name);
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  const bool holds = child > 0 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::close(ready[1]);
  return holds ? child : -1;
}

void Kill(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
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
  const pid_t child = HolderChild(name);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(NamedLock::IsHeld(name));
  Kill(child);
  EXPECT_FALSE(NamedLock::IsHeld(name));
}

TEST(NamedLock, NamesBecomePlainFilesInThePrivateFolder) {
  std::string path = NamedLock::LockPath("Global\\Orvatell is running");
  EXPECT_EQ(path, RuntimeFolder() + "Global_Orvatell is running.lock");
  EXPECT_EQ(NamedLock::LockPath("../x"), RuntimeFolder() + ".._x.lock");
  struct stat st {};
  ASSERT_EQ(::stat(RuntimeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedLock, TheFolderIsMadePrivateOnceAndAgainWhenItWentAway) {
  const std::string saved = getenv("XDG_RUNTIME_DIR");
  const std::string base = saved + "/once";
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  const std::string folder = RuntimeFolder();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Looking at locks leaves the folder alone once it was set up.
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  EXPECT_FALSE(NamedLock::IsHeld("x"));
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // Gone while the program runs, it is made again for the next lock.
  std::filesystem::remove_all(base);
  {
    NamedLock lock;
    EXPECT_EQ(lock.TryAcquire("x"), LockResult::Acquired);
  }
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(LockWatch, FollowsHoldersWithoutAskingTheLockAgain) {
  const std::string name = "Watched lock";
  LockWatch watch(name);
  ASSERT_TRUE(watch.watching());
  std::vector<bool> seen;
  QObject::connect(&watch, &LockWatch::heldChanged, [&](bool held) { seen.push_back(held); });
  EXPECT_FALSE(watch.IsHeld());
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire(name), LockResult::Acquired);
  QCoreApplication::processEvents();
  EXPECT_TRUE(watch.IsHeld());
  // Other locks, a second taker that fails and looks at the lock change nothing.
  NamedLock other, second;
  ASSERT_EQ(other.TryAcquire("Another lock"), LockResult::Acquired);
  EXPECT_EQ(second.TryAcquire(name), LockResult::HeldElsewhere);
  EXPECT_TRUE(NamedLock::IsHeld(name));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  lock.Release();
  QCoreApplication::processEvents();
  EXPECT_FALSE(watch.IsHeld());

  // A holder in another process, killed.
  const pid_t child = HolderChild(name);
  ASSERT_GT(child, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(watch.IsHeld());
  Kill(child);
  QCoreApplication::processEvents();
  EXPECT_FALSE(watch.IsHeld());
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST(NamedLock, FailureToMakeTheFileIsNotHeldElsewhere) {
  std::string saved = getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", "/proc/no-such-folder", 1);
  NamedLock lock;
  EXPECT_EQ(lock.TryAcquire("x"), LockResult::Failed);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace orv
