// Files and folders through handles: trees removed with openat/unlinkat (no
// path limit, no link followed), the user's private folders, and files made
// new without ever writing through a link. Engine code: no Qt.
#pragma once
#include <string>

namespace orv::files {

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

// Creates `path` as a new file, replacing a file or link of that name (the
// link itself is removed, never written through): O_CREAT | O_EXCL |
// O_NOFOLLOW. Returns the open descriptor (write only, close-on-exec) or -1.
int CreateNewFile(const std::string& path, int mode = 0600);
// Writes `data` to a new file at `path` as CreateNewFile; false on a failure.
bool WriteNewFile(const std::string& path, const std::string& data, int mode = 0600);

}  // namespace orv::files
