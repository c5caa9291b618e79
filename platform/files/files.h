// Files and folders through handles: trees removed with openat/unlinkat (no
// path limit, no link followed), the user's private folders, folders reached
// only through folders no one else can change, and files made new without
// ever writing through a link. Engine code: no Qt.
#pragma once
#include <string>

namespace orv::files {

// A descriptor, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// Whether no one but the user and root can rename or remove the entries of
// a folder with this owner and mode: it is owned by one of them and either
// writable by no one else, or sticky (others may add entries of their own
// but not touch those of others).
bool IsGuardedFolder(unsigned owner, unsigned mode);
// Opens the folder at the absolute `path` one entry at a time from the
// root: every folder on the way, the last one included, must be guarded
// (IsGuardedFolder) and every link on the way owned by the user or root
// (its target is walked the same way). What is then reached through the
// handle, and the path itself, stay where they were checked. A handle for
// use as a folder (O_PATH), or none with errno (EPERM for a folder or link
// that others can change, EINVAL for a relative path).
Fd OpenGuardedFolder(const std::string& path);
// Opens the entry `name` of the folder `dirfd` as the user's private
// folder, made (mode 0700) when missing: a real folder (ELOOP for a link,
// ENOTDIR for anything else) owned by the user (EPERM), its mode set back
// to 0700 when it is not.
Fd OpenPrivateFolderAt(int dirfd, const std::string& name);
// Opens the folders of `relative` below the folder `dirfd` one entry at a
// time, never through a link and only folders of the user's, made (0700)
// when missing and `create` is set. ".." is refused (EINVAL).
Fd OpenFolderBelow(int dirfd, const std::string& relative, bool create);

// Splits `path` into the folder holding its last name and that name, with
// trailing slashes left out: "a/b/" gives "a" and "b", "b" gives "." and
// "b", "/b" gives "/" and "b". False for "" and "/" (nothing is set) and
// for a last name "." or ".." (both are set).
bool SplitLast(const std::string& path, std::string* parent, std::string* leaf);

// Removes the entry `name` of the folder `dirfd` and, when it is a folder,
// everything below it, at any depth: only one folder handle is open at a
// time and every step up is checked to return to the folder it came from.
// Links are removed, never followed. True when the entry is gone (or never
// existed); false with errno at the first entry that cannot be removed.
bool RemoveTreeAt(int dirfd, const std::string& name);
// The same for a path; its last component is the entry removed.
bool RemoveTree(const std::string& path);

// Makes `folder` (its parent must exist) private to the user when missing:
// mode 0700. Checks it each time: a real folder (not a link) owned by the
// effective user; its mode is set to 0700 when it is not. False with errno
// (ELOOP for a link, ENOTDIR, EPERM for another owner) when it is unfit.
bool EnsurePrivateFolder(const std::string& folder);
// Whether the entry itself (not what a link names) is a folder owned by the user.
bool IsOwnFolder(const std::string& folder);

// Writes what the kernel holds of `path` itself (a file or a folder; a link
// is not followed) to the disk. Nothing happens when it cannot be opened.
void SyncPath(const std::string& path);
// The same for the folder holding `path` ("." for a bare name): its entries,
// as a new name or a rename left them, reach the disk.
void SyncFolderOf(const std::string& path);

// Creates `path` as a new file, replacing a file or link of that name (the
// link itself is removed, never written through): O_CREAT | O_EXCL |
// O_NOFOLLOW. Returns the open descriptor (write only, close-on-exec) or -1.
// A write step (write_faults.h), as is each block WriteNewFile writes.
int CreateNewFile(const std::string& path, int mode = 0600);
// The same for `name` in the folder `dirfd` (the folder is never looked up again).
int CreateNewFileAt(int dirfd, const std::string& name, int mode = 0600);
// Writes `data` to a new file at `path` as CreateNewFile, under a name of
// its own beside it, and renames that over `path` only when whole (what was
// at `path`, a link too, is replaced, never written through); false on a
// failure, which leaves what was there as it was.
bool WriteNewFile(const std::string& path, const std::string& data, int mode = 0600);
bool WriteNewFileAt(int dirfd, const std::string& name, const std::string& data, int mode = 0600);

}  // namespace orv::files
