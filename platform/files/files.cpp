#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orv::files {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Id {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Id& o) const { return dev == o.dev && ino == o.ino; }
};

bool IdOf(int fd, Id* id) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// Removes every entry of the folder `fd` that is not a folder; the first
// folder found is named in `sub` (empty when none is left).
bool RemoveFilesIn(int fd, std::string* sub) {
  sub->clear();
  const int listFd = ::openat(fd, ".", kFolderFlags);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    const int saved = errno;
    ::close(listFd);
    errno = saved;
    return false;
  }
  bool ok = true;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        ok = false;
        break;
      }
      folder = S_ISDIR(st.st_mode);
    }
    if (folder) {
      if (sub->empty()) *sub = entry->d_name;
      continue;
    }
    if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      ok = false;
      break;
    }
    errno = 0;
  }
  if (ok && errno != 0) ok = false;
  const int saved = errno;
  ::closedir(dir);
  errno = saved;
  return ok;
}

// Lets the user remove entries of a folder of theirs that was made read-only.
void MakeWritable(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0300) != 0300)
    ::fchmod(fd, (st.st_mode & 07777) | 0300);
}

}  // namespace

bool RemoveTreeAt(int dirfd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;

  // A walk down and up the tree holding one handle: the path from the top is
  // kept as names and folder identities, never as a path text.
  std::vector<std::string> names{name};
  std::vector<Id> ids;
  Id topParent;
  if (!IdOf(dirfd, &topParent)) return false;
  ids.push_back(topParent);
  int cur = ::openat(dirfd, name.c_str(), kFolderFlags);
  if (cur < 0) return false;
  Id id;
  if (!IdOf(cur, &id) || !(id == Id{st.st_dev, st.st_ino})) {
    ::close(cur);
    errno = EBUSY;  // swapped under us
    return false;
  }
  ids.push_back(id);
  for (;;) {
    MakeWritable(cur);
    std::string sub;
    if (!RemoveFilesIn(cur, &sub)) {
      const int saved = errno;
      ::close(cur);
      errno = saved;
      return false;
    }
    if (!sub.empty()) {
      const int next = ::openat(cur, sub.c_str(), kFolderFlags);
      if (next < 0) {
        // Replaced by a link or a file since it was listed: remove that.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(cur, sub.c_str(), 0) == 0) continue;
        const int saved = errno;
        ::close(cur);
        errno = saved;
        return false;
      }
      Id nextId;
      IdOf(next, &nextId);
      ::close(cur);
      cur = next;
      names.push_back(sub);
      ids.push_back(nextId);
      continue;
    }
    // The folder is empty: go up and remove it.
    const std::string leaf = names.back();
    names.pop_back();
    ids.pop_back();
    int up;
    if (names.empty()) {
      up = ::dup(dirfd);
    } else {
      up = ::openat(cur, "..", kFolderFlags);
      Id upId;
      if (up >= 0 && (!IdOf(up, &upId) || !(upId == ids.back()))) {
        ::close(up);
        up = -1;
        errno = EBUSY;  // the tree was moved while it was removed
      }
    }
    const int saved = errno;
    ::close(cur);
    if (up < 0) {
      errno = saved;
      return false;
    }
    cur = up;
    if (::unlinkat(cur, leaf.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      const int failed = errno;
      ::close(cur);
      errno = failed;
      return false;
    }
    if (names.empty()) {
      ::close(cur);
      return true;
    }
  }
}

bool RemoveTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") {
    errno = EINVAL;
    return false;
  }
  const size_t slash = p.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  if (leaf == "." || leaf == "..") {
    errno = EINVAL;
    return false;
  }
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool ok = RemoveTreeAt(fd, leaf);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool IsOwnFolder(const std::string& folder) {
  std::string p = folder;
  while (p.size() > 1 && p.back() == '/') p.pop_back();  // lstat of "x/" would follow a link
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool EnsurePrivateFolder(const std::string& folder) {
  std::string p = folder;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return (errno = ELOOP, false);
  if (!S_ISDIR(st.st_mode)) return (errno = ENOTDIR, false);
  if (st.st_uid != ::geteuid()) return (errno = EPERM, false);
  if ((st.st_mode & 07777) == 0700) return true;
  // Ours: make it private again, through a handle on the checked entry.
  const int fd = ::open(p.c_str(), kFolderFlags);
  if (fd < 0) return false;
  struct stat again {};
  const bool same = ::fstat(fd, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
  const bool ok = same && ::fchmod(fd, 0700) == 0;
  const int saved = same ? errno : EBUSY;
  ::close(fd);
  errno = saved;
  return ok;
}

int CreateNewFile(const std::string& path, int mode) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return (errno = EISDIR, -1);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    fd = ::open(path.c_str(), flags, mode);
  }
  return fd;
}

bool WriteNewFile(const std::string& path, const std::string& data, int mode) {
  const int fd = CreateNewFile(path, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      errno = saved;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  if (::close(fd) != 0) return false;
  return true;
}

}  // namespace orv::files
