// Drive roots of PC paths. A drive here is a mounted volume; its root is
// the mount point (the system root "/" when no listed volume holds a path).
#pragma once
#include <string>

namespace svc {

// The root of the drive that holds path, without a trailing "/" (except "/").
std::string DriveRootOf(const std::string& path);
// Whether path is a drive's root itself ("/", or a listed volume's mount point).
bool IsDriveRootPath(const std::string& path);
// Whether path names an existing folder (links to folders count).
bool IsFolder(const std::string& path);

}  // namespace svc
