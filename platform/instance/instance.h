// Named locks between processes, in place of named mutexes: a lock file per
// name in the user's runtime folder, held with flock until released or the
// process ends.
#pragma once
#include <string>

namespace orv {

enum class LockResult { Acquired, HeldElsewhere, Failed };

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock();
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Taking a lock marks its file's times, so that a LockWatch sees it.
  // Takes the lock without waiting. HeldElsewhere when another holder (in
  // this or another process) has it; Failed when the lock file cannot be
  // made (the last error says why).
  LockResult TryAcquire(const std::string& name);
  // Takes the lock, waiting for another holder to release it.
  LockResult Acquire(const std::string& name);
  void Release();
  bool held() const { return fd_ >= 0; }

  // The file that stands for a lock name.
  static std::string LockPath(const std::string& name);
  // Whether some holder (this process through another NamedLock, or another
  // process) has the lock now. A holder that ended, however it ended, holds
  // nothing: the lock went with its last descriptor.
  static bool IsHeld(const std::string& name);

 private:
  LockResult Take(const std::string& name, bool wait);
  int fd_ = -1;
};

// The user's private runtime folder for the suite (mode 0700), ending in "/".
// It is made and made private once a run (again when it went away and a lock
// found it missing).
std::string RuntimeFolder();

}  // namespace orv
