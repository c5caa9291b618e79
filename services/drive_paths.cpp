/*
 * Maps PC paths to drive roots through the platform's drive lookup, with trailing slashes trimmed.
 */
#include "services/drive_paths.h"

#include <sys/stat.h>

#include "platform/drives/drives.h"

namespace svc {
namespace {
// Stops at one character, so "/media/x//" becomes "/media/x" but "//" becomes "/", not empty.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string DriveRootOf(const std::string& path) {
  orv::DriveInfo drive;
  if (!path.empty() && orv::FindDriveOf(path, drive)) return WithoutSlash(drive.root);
  return "/";
}

bool IsDriveRootPath(const std::string& path) {
  const std::string p = WithoutSlash(path);
  // An empty path counts as the system root, matching DriveRootOf.
  if (p.empty() || p == "/") return true;
  orv::DriveInfo drive;
  return orv::FindDriveAt(p, drive);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling one gives false.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace svc
