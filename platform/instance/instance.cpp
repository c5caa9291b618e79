#include "platform/instance/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/errors/errors.h"

namespace orv {

namespace {

// The runtime folders made private in this run: each is set up once, not on
// every look at a lock.
std::mutex g_preparedMutex;
std::set<std::string> g_prepared;

std::string RuntimeFolderPath() {
  std::string base;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = runtime;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : "/") + "/.cache";
  }
  return base + "/Halvorine";
}

// Forgets that the folder was set up (it went away): the next look makes it again.
void ForgetRuntimeFolder() {
  std::lock_guard lock(g_preparedMutex);
  g_prepared.erase(RuntimeFolderPath());
}

}  // namespace

std::string RuntimeFolder() {
  const std::string folder = RuntimeFolderPath();
  std::lock_guard lock(g_preparedMutex);
  if (!g_prepared.count(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (::chmod(folder.c_str(), 0700) == 0) g_prepared.insert(folder);
  }
  return folder + "/";
}

std::string NamedLock::LockPath(const std::string& name) {
  std::string file;
  for (char c : name) file += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  if (file.empty() || file == "." || file == "..") file = "_" + file;
  return RuntimeFolder() + file + ".lock";
}

NamedLock::~NamedLock() { Release(); }

NamedLock::NamedLock(NamedLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LockResult NamedLock::Take(const std::string& name, bool wait) {
  Release();
  int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    // The folder was removed while the program ran.
    ForgetRuntimeFolder();
    fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    SaveErrno();
    return LockResult::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = SaveErrno();
    ::close(fd);
    return error == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Failed;
  }
  // Watchers (LockWatch) learn that the lock was taken: its file's times change.
  ::futimens(fd, nullptr);
  fd_ = fd;
  return LockResult::Acquired;
}

bool NamedLock::IsHeld(const std::string& name) {
  const std::string path = LockPath(name);
  // A lock that never was taken has no file; none is made for asking.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

LockResult NamedLock::TryAcquire(const std::string& name) { return Take(name, false); }
LockResult NamedLock::Acquire(const std::string& name) { return Take(name, true); }

void NamedLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the only descriptor drops the flock
    fd_ = -1;
  }
}

}  // namespace orv
