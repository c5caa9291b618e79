/*
 * Makes, checks, replaces and removes files and folders relative to open folder handles, which
 * keep naming the same folder even when its path changes meanwhile. RemoveTree and
 * EnsurePrivateFolder open the parent folder and hand it with the last name to the matching
 * function that takes a handle; CreateNewFile and WriteNewFile pass AT_FDCWD instead.
 * OpenGuardedFolder yields a checked starting handle for OpenFolderBelow, under which
 * WriteNewFileAt can then place files. Failures come back as false, -1 or an empty Fd with the
 * reason in errno, so cleanup on the way out has to preserve errno.
 */
#include "platform/files/files.h"

#include "platform/files/write_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace orv::files {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A handle that only names a folder: enough for the *at calls, and no read
// permission needed on the way.
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxLinks = 40;

bool IsTrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// The open folder is one that only the user and root can change.
bool IsGuarded(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return (errno = ENOTDIR, false);
  if (!IsGuardedFolder(st.st_uid, st.st_mode)) return (errno = EPERM, false);
  return true;
}

Fd OpenGuardedRoot() {
  Fd root(::open("/", kPathFlags));
  if (root && !IsGuarded(root.get())) return {};
  return root;
}

// Puts the names of `path` in front of the names still to walk.
void PushNamesFront(std::deque<std::string>& names, const std::string& path) {
  // Empty names are kept: "/a//b" gives "", "a", "" and "b". Both callers skip them, so repeated
  // and trailing slashes need no handling here.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

bool ReadLinkAt(int dirfd, const std::string& name, std::string* target) {
  // readlinkat cuts a long target short without an error, so a result that fills the buffer may be
  // incomplete and is read again with four times the room: a 256-byte target fills the first size
  // and fits in 1024.
  for (size_t size = 256; size <= 65536; size *= 4) {
    std::string buffer(size, '\0');
    const ssize_t got = ::readlinkat(dirfd, name.c_str(), buffer.data(), size);
    if (got < 0) return false;
    if (static_cast<size_t>(got) < size) {
      buffer.resize(static_cast<size_t>(got));
      *target = std::move(buffer);
      return true;
    }
  }
  errno = ENAMETOOLONG;
  return false;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Device and inode number together identify a folder whatever its name or place, which lets
// RemoveTreeAt compare a reopened folder with the one it left.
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
  // Opened afresh rather than duplicated: a duplicate would share its read position with fd, and a
  // second listing would then start at the old end. The stream takes this descriptor over, and
  // closedir closes it.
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
  // readdir returns null both at the end and on an error, so errno is cleared first to tell the
  // two apart.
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
      // One name is enough: with subfolders a and b, the caller removes a, lists again and gets b,
      // and the third listing finds none.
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
  // Removing an entry takes the owner's write and search bits on the folder, 0300: a mode of 0500
  // becomes 0700. A failure here is ignored, since the removal that follows would report it.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0300) != 0300)
    ::fchmod(fd, (st.st_mode & 07777) | 0300);
}

}  // namespace

// Works on a copy with trailing slashes cut off: "a/b//" becomes "a/b", then the last slash
// divides it. "//" shrinks to "/" and is refused.
bool SplitLast(const std::string& path, std::string* parent, std::string* leaf) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return false;
  const size_t slash = p.rfind('/');
  *parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  *leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  return *leaf != "." && *leaf != "..";
}

bool RemoveTreeAt(int dirfd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;

  // A walk down and up the tree holding one handle: the path from the top is
  // kept as names and folder identities, never as a path text.
  std::vector<std::string> names{name};
  // ids has one entry more than names, the folder holding the top. For tree/sub, names is {tree,
  // sub} and ids is {holder, tree, sub}, so once sub is popped ids.back() is tree, the folder that
  // ".." must lead to.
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
      // The last step up returns to the caller's folder. It is duplicated because cur gets closed
      // at the end, while dirfd stays the caller's.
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
  std::string parent, leaf;
  if (!SplitLast(path, &parent, &leaf)) {
    errno = EINVAL;
    return false;
  }
  // Links in the parent's path are followed, the last name is not. A missing parent means the
  // entry is missing too, which counts as removed.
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

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ < 0) return;
  // Functions here set errno and return while handles go out of scope, so closing one must not
  // change the error the caller reads.
  const int saved = errno;
  ::close(fd_);
  errno = saved;
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool IsGuardedFolder(unsigned owner, unsigned mode) {
  if (!IsTrustedOwner(owner)) return false;
  // 022 is write access for group and others: 0775 has 020 set and is refused, 01775 passes
  // through its sticky bit.
  return (mode & 022) == 0 || (mode & S_ISVTX) != 0;
}

Fd OpenGuardedFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return (errno = EINVAL, Fd());
  std::deque<std::string> names;
  PushNamesFront(names, path);
  Fd cur = OpenGuardedRoot();
  int links = 0;
  while (cur && !names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name.empty() || name == ".") continue;
    struct stat st {};
    if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
      // A link can be replaced only by its owner here (the folder holding
      // it is guarded): it must be the user's or root's.
      if (++links > kMaxLinks) return (errno = ELOOP, Fd());
      if (!IsTrustedOwner(st.st_uid)) return (errno = EPERM, Fd());
      std::string target;
      if (!ReadLinkAt(cur.get(), name, &target)) return {};
      PushNamesFront(names, target);
      // A relative target goes on from cur, the folder holding the link; an absolute one starts
      // over. With /a linked to /c, the walk of /a/b restarts at the root with "", c and b left.
      if (!target.empty() && target.front() == '/') cur = OpenGuardedRoot();
      continue;
    }
    Fd next(::openat(cur.get(), name.c_str(), kPathFlags));
    if (!next || !IsGuarded(next.get())) return {};
    cur = std::move(next);
  }
  return cur;
}

Fd OpenPrivateFolderAt(int dirfd, const std::string& name) {
  if (!IsPlainName(name)) return (errno = EINVAL, Fd());
  if (::mkdirat(dirfd, name.c_str(), 0700) != 0 && errno != EEXIST) return {};
  Fd fd(::openat(dirfd, name.c_str(), kPathFlags));
  if (!fd) {
    // A link is refused as ENOTDIR here (the handle would be the link's).
    struct stat entry {};
    if (errno == ENOTDIR && ::fstatat(dirfd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
      errno = ELOOP;
    return {};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {};
  if (st.st_uid != ::geteuid()) return (errno = EPERM, Fd());
  if ((st.st_mode & 07777) != 0700) {
    // Ours: made private again, through the handle on the checked entry.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    // fchmod does not accept an O_PATH handle, so the mode is set through the handle's /proc
    // entry, which leads to the same folder even if the name has changed.
    if (::chmod(self.c_str(), 0700) != 0) return {};
  }
  return fd;
}

Fd OpenFolderBelow(int dirfd, const std::string& relative, bool create) {
  // AT_FDCWD is no real descriptor and cannot be duplicated, so the current folder is opened
  // instead. Either way the caller's dirfd stays open and its own; an empty relative returns this
  // handle.
  Fd cur(dirfd == AT_FDCWD ? ::open(".", kPathFlags) : ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
  std::deque<std::string> names;
  PushNamesFront(names, relative);
  for (const std::string& name : names) {
    if (!cur) return {};
    if (name.empty() || name == ".") continue;
    if (name == "..") return (errno = EINVAL, Fd());
    if (create && ::mkdirat(cur.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return {};
    Fd next(::openat(cur.get(), name.c_str(), kPathFlags));
    struct stat st {};
    if (!next || ::fstat(next.get(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return (errno = ENOTDIR, Fd());
    if (st.st_uid != ::geteuid()) return (errno = EPERM, Fd());
    cur = std::move(next);
  }
  return cur;
}

bool EnsurePrivateFolder(const std::string& folder) {
  std::string parent, leaf;
  if (!SplitLast(folder, &parent, &leaf)) return (errno = EINVAL, false);
  const Fd where(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return where && OpenPrivateFolderAt(where.get(), leaf);
}

int CreateNewFile(const std::string& path, int mode) { return CreateNewFileAt(AT_FDCWD, path, mode); }

int CreateNewFileAt(int dirfd, const std::string& name, int mode) {
  if (WriteStepFails()) return -1;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dirfd, name.c_str(), flags, mode);
  // O_EXCL refuses an existing entry, a dangling link included. It is removed and the creation
  // tried once more; if another entry appears in between, the second try fails with EEXIST.
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return (errno = EISDIR, -1);
    if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    fd = ::openat(dirfd, name.c_str(), flags, mode);
  }
  return fd;
}

void SyncPath(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// fsync on a file does not promise that its name is on disk, so a rename that must last also needs
// its folder synced.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

bool WriteNewFile(const std::string& path, const std::string& data, int mode) {
  return WriteNewFileAt(AT_FDCWD, path, data, mode);
}

bool WriteNewFileAt(int dirfd, const std::string& name, const std::string& data, int mode) {
  // Written whole under a name of its own beside `name`, then renamed over
  // it (a link there is replaced, never followed): a failure leaves what
  // was there as it was.
  static std::atomic<unsigned> serial{0};
  // The process id keeps processes apart and the counter keeps calls and threads within one apart:
  // for a.txt, process 812 and the third call use a.txt.orvnew-812-3.
  const std::string temp = name + ".orvnew-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  const int fd = CreateNewFileAt(dirfd, temp, mode);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    // write may take only part: with 10 bytes and 4 taken, the next round starts at offset 4 with
    // 6 left. An interrupted call is repeated from the same offset.
    const ssize_t put = WriteStepFails() ? -1 : ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    ok = put > 0;
    if (ok) done += static_cast<size_t>(put);
  }
  // The content is synced before the rename gives it the final name, and close runs even after a
  // failed write so that the descriptor does not leak.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && !WriteStepFails() && ::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlinkat(dirfd, temp.c_str(), 0);
    errno = saved;
  }
  return ok;
}

}  // namespace orv::files
