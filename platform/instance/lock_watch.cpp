#include "platform/instance/lock_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <climits>

#include "platform/files/files.h"
#include "platform/instance/instance.h"

namespace orv {

LockWatch::LockWatch(const std::string& name, QObject* parent) : QObject(parent), name_(name) {
  std::string folder;
  files::SplitLast(NamedLock::LockPath(name), &folder, &file_);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Taken: the holder marks the file's times. Let go: a descriptor opened
  // for writing is closed. A look at the lock opens the file for reading
  // only, which is not watched.
  const uint32_t events = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), events) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LockWatch::OnEvents);
  }
  held_ = NamedLock::IsHeld(name_);
}

LockWatch::~LockWatch() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

bool LockWatch::IsHeld() const { return fd_ >= 0 ? held_ : NamedLock::IsHeld(name_); }

void LockWatch::OnEvents() {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool look = false, folderGone = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) folderGone = true;
      if (event->mask & IN_Q_OVERFLOW) look = true;
      if (event->len && file_ == event->name) look = true;
    }
  }
  if (folderGone) {
    // The folder went with every lock in it: from now on each question asks.
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    look = true;
  }
  if (look) Look();
}

void LockWatch::Look() {
  const bool held = NamedLock::IsHeld(name_);
  if (held == held_) return;
  held_ = held;
  emit heldChanged(held);
}

}  // namespace orv
