// Paths, folders and file attributes.
#pragma once
#include <string>

// 1 when an entry (file or folder) of that name exists; 0 for an empty path.
int FileExists(const std::string& path);
// The full, resolved form of an existing path (links and "." and ".."
// resolved). 0 when the path, or one of its folders, cannot be found.
int GetLongPathByFind(const std::string& path, std::string& longPath);
// Creates every missing folder of the path, each hidden. Returns 1 when the
// whole path exists as a folder afterwards, 0 when it does not (an empty
// path, a file in the way, no permission, ...).
int CreateFolderTree(const std::string& path);
// The folder of the running program file, ending in "/"; the folder of the
// machine value "exec" when that cannot be read; empty when neither is known.
std::string GetProgramFolder();
// The user's documents folder (XDG), empty when none is known.
std::string GetMyDocumentsFolder();
// 1 when the folder lies on a read-only file system or a write-protected
// medium, or the user may not make a file in it; 0 otherwise, and always
// for the attached recorder ("@"). Probes the folder itself with a
// temporary file that is always removed.
int IsDriveWriteProtected(const std::string& path);
// Read-only, hidden and archive when on; every attribute cleared when off.
int SetFileProtected(const std::string& path, int on);
// Sets or clears only the read-only attribute.
int SetFileReadOnly(const std::string& path, int on);
