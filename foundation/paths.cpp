/*
 * Answers questions about paths, creates folders and sets file attributes, using POSIX calls and
 * the platform layer. The functions share no state here and report by 1 or 0, or by a string that
 * is empty when nothing was found. A failed realpath or mkdir also saves errno through
 * platform/errors before the function returns.
 */
#include "foundation/paths.h"

#include "platform/drives/drives.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <filesystem>

#include "foundation/strings.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/settings/settings.h"

namespace fs = std::filesystem;

int FileExists(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0 ? 1 : 0;
}

int GetLongPathByFind(const std::string& path, std::string& longPath) {
  if (path.empty()) return 0;
  // Given a null buffer, realpath allocates the result itself, which is why it must be released
  // with free.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) {
    orv::SaveErrno();
    return 0;
  }
  longPath = resolved;
  ::free(resolved);
  return 1;
}

int CreateFolderTree(const std::string& path) {
  if (path.empty()) return 0;
  std::string target = path;
  while (target.size() > 1 && EndsWithBackslash(target)) RemoveTrailingBackslash(target);
  // Each prefix ending before a separator, then the whole path.
  for (size_t pos = 1; pos <= target.size(); ++pos) {
    // For "/a/b" the prefixes are "/a" and "/a/b"; starting at 1 keeps the leading separator from
    // giving an empty prefix.
    if (pos != target.size() && target[pos] != kPathSeparator) continue;
    std::string prefix = target.substr(0, pos);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) continue;
    // EEXIST is accepted because another process may make the entry between the stat and the
    // mkdir. Whether it is a folder is settled by the last stat.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      orv::SaveErrno();
      return 0;
    }
    // Folders that the stat above found are passed by, so they keep their attributes.
    orv::SetFileAttributesOf(prefix, orv::kAttrHidden);
  }
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

std::string GetProgramFolder() {
  char buffer[4096];
  // readlink adds no terminating null, so the text is taken by the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string file;
  if (n > 0) file.assign(buffer, static_cast<size_t>(n));
  else file = orv::GetMachineString("Software\\Halvorine\\Orvatell", "exec");
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

std::string GetMyDocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

int IsDriveWriteProtected(const std::string& path) {
  if (path == "@") return 0;
  std::string folder = path;
  AppendBackslash(folder);
  struct statvfs vfs {};
  // A read-only mount is settled here, before a probe file is tried.
  if (::statvfs(folder.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return 1;
  // A medium the drive list knows as write-protected (its switch, a
  // read-only device).
  orv::DriveInfo drive;
  if (orv::FindDriveOf(folder, drive) && drive.writeProtected) return 1;
  std::string probe = folder + "DMYXXXXXX";
  // mkstemp writes the chosen name over the six X in place, so probe then names the file to
  // unlink.
  int fd = ::mkstemp(probe.data());
  // A folder the user may not write to is as good as a locked card to them
  // (mounted volumes of the system, other users' folders).
  if (fd < 0) return errno == EROFS || errno == EACCES || errno == EPERM ? 1 : 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

int SetFileProtected(const std::string& path, int on) {
  return orv::SetFileAttributesOf(path, on ? (orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive)
                                           : orv::kAttrNormal)
             ? 1
             : 0;
}

int SetFileReadOnly(const std::string& path, int on) {
  auto attributes = orv::GetFileAttributesOf(path);
  if (!attributes) return 0;
  // The other bits go back as they were read, so hidden or archive survive a change of read-only.
  unsigned value = *attributes & ~(orv::kAttrNormal | orv::kAttrDirectory);
  value = on ? (value | orv::kAttrReadOnly) : (value & ~orv::kAttrReadOnly);
  return orv::SetFileAttributesOf(path, value) ? 1 : 0;
}
