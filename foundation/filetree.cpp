/*
 * Finds or makes the folder for temporary work, and measures, copies and deletes folder trees
 * through POSIX calls. The work-folder functions read the profile, prefer a private folder inside
 * the chosen one and fall back to a folder below the user's cache; g_strWorkFolder carries the
 * last choice between calls. The tree walks share one pattern: trim the path, list the folder,
 * sort the entries by KindOf without following links, and recurse into subfolders. Tree copies and
 * single copies both go through CopyFileReplacing, which fills a temporary file and renames it
 * into place.
 */
#include "foundation/filetree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/paths.h"
#include "foundation/private_work_folder.h"
#include "foundation/strings.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/write_faults.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

namespace fs = std::filesystem;

// With a folder chosen in the profile this is that folder itself, not the private folder inside it
// that GetWorkFolder returns.
std::string g_strWorkFolder;

namespace {

ProgressFactory g_progressFactory;

constexpr size_t kCopyBlock = 65536;

std::string Trimmed(std::string path) {
  while (path.size() > 1 && EndsWithBackslash(path)) RemoveTrailingBackslash(path);
  return path;
}

// The entries of a folder other than "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    orv::SaveErrno();
    return false;
  }
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // the two apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  bool ok = errno == 0;
  // Saved before closedir, which may overwrite errno.
  if (!ok) orv::SaveErrno();
  ::closedir(dir);
  return ok;
}

enum class EntryKind { Missing, File, Folder, Link, Other };

// lstat looks at the entry itself, so a link to a folder is a Link and the walks do not enter it.
// A path that cannot be examined, for whatever reason, counts as Missing and leaves out unchanged.
EntryKind KindOf(const std::string& path, struct stat* out = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
  if (out) *out = st;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

bool NameEndsInOne(const std::string& name) { return !name.empty() && name.back() == '1'; }

// Copies a file's bytes to a new file beside target and renames it over
// target once complete, with the source's mode and times. onBlock(index) is called after each block and may
// cancel by returning false. Nothing is left behind on failure or cancel.
bool CopyFileReplacing(const std::string& source, const std::string& target,
                       const std::function<bool(size_t)>& onBlock) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    orv::SaveErrno();
    return false;
  }
  struct stat st {};
  ::fstat(in, &st);
  // A name beside the target stays on the target's file system, which rename needs. mkstemp
  // replaces the X's in this very string, so temp then holds the real name for the rename or
  // unlink below.
  std::string temp = target + ".orvtmp-XXXXXX";
  int out = orv::WriteStepFails() ? -1 : ::mkstemp(temp.data());
  if (out < 0) {
    orv::SaveErrno();
    ::close(in);
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  bool ok = true;
  for (size_t index = 0;; ++index) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      // Undoes the loop's ++index so that the retry keeps its block number; at 0 the unsigned
      // value wraps and comes back to 0.
      --index;
      continue;
    }
    if (got < 0) {
      orv::SaveErrno();
      ok = false;
      break;
    }
    if (got == 0) break;
    // write may take less than it is offered: if 40000 of 65536 bytes go out, the next turn offers
    // the remaining 25536.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = orv::WriteStepFails() ? -1 : ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        orv::SaveErrno();
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
    if (onBlock && !onBlock(index)) {
      ok = false;
      orv::SetLastError(ECANCELED);
      break;
    }
  }
  // The copy keeps the source's times, as every copy of a user's file does.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // Set after the last write, which would otherwise move the modification time to now.
  if (ok) ::futimens(out, times);
  // The data go to disk before the rename, so that the target's name does not come to stand for
  // contents still unwritten.
  if (ok && ::fsync(out) != 0) ok = (orv::SaveErrno(), false);
  if (ok) ::fchmod(out, st.st_mode & 07777);
  // close runs in every case and may report a late write error, which fails the copy; after an
  // earlier failure the error saved first is kept.
  if (::close(out) != 0 && ok) ok = (orv::SaveErrno(), false);
  ::close(in);
  if (ok && (orv::WriteStepFails() || ::rename(temp.c_str(), target.c_str()) != 0)) ok = (orv::SaveErrno(), false);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// weakly_canonical resolves links and accepts a path whose end does not exist yet, as a copy's
// target may not. The added "/" keeps siblings apart: for outer "/a/b", "/a/b/c" is inside and
// "/a/bc" is not. Equal paths count as inside.
bool IsInside(const std::string& inner, const std::string& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  std::string as = a.string(), bs = b.string();
  if (!bs.empty() && bs.back() != '/') bs += '/';
  return as + "/" == bs || as.rfind(bs, 0) == 0;
}

// Where the system's temporary folder is, made or not.
std::string SystemTempFolderPath() {
  std::string base;
  if (const char* cache = getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : "") + "/.cache";
  }
  return base + "/Halvorine/Temp";
}

}  // namespace

std::string GetSystemTempFolder() {
  std::string folder = SystemTempFolderPath();
  std::error_code ec;
  // Only the parents are made here; the last folder must be private and is left to
  // EnsurePrivateFolder, whose result decides whether the whole succeeded.
  fs::create_directories(fs::path(folder).parent_path(), ec);
  if (!orv::files::EnsurePrivateFolder(folder)) {
    orv::SaveErrno();
    return {};
  }
  std::string full;
  if (GetLongPathByFind(folder, full)) folder = full;
  AppendBackslash(folder);
  return folder;
}

// The effective user id gives users who choose the same shared folder one each: user 1000 gets
// "Orvatell-1000".
std::string PrivateWorkFolderName() { return "Orvatell-" + std::to_string(::geteuid()); }

namespace {

orv::files::Fd OpenPrivateWorkFolder(const std::string& chosen) {
  if (chosen.empty()) return {};
  // The private folder is opened relative to this handle, not by a second lookup of the path, so
  // both steps concern the same folder even if the path changes in between.
  const orv::files::Fd where = orv::files::OpenGuardedFolder(chosen);
  if (!where) return {};
  return orv::files::OpenPrivateFolderAt(where.get(), PrivateWorkFolderName());
}

// The system's temporary folder is the program's own already (private,
// made by it): chosen as the work folder, it is the work folder itself, so
// the folder of a first run and the default the options offer are one.
// Asking makes nothing: a chosen folder elsewhere leaves the system's alone.
bool IsSystemTempFolder(const std::string& chosen) {
  if (chosen.empty()) return false;
  const std::string system = SystemTempFolderPath();
  std::error_code ec;
  // Comparing the text works even before the folder exists; equivalent then catches links and
  // other spellings, and gives false when a path is missing.
  return Trimmed(chosen) == system || fs::equivalent(Trimmed(chosen), system, ec);
}

// The profile value "Profile"/"TempPath", ending in "/" when set.
std::string ChosenTempPath() {
  std::string chosen = orv::GetProfileString("Profile", "TempPath", "");
  if (!chosen.empty()) AppendBackslash(chosen);
  return chosen;
}

// The work folder for the chosen one (ChosenTempPath): the private folder
// inside it, else the system's temporary folder, whose path is given even
// when it cannot be opened (and is empty when it cannot be made).
WorkFolderHandle ChooseWorkFolder(const std::string& chosen) {
  if (!chosen.empty() && !IsSystemTempFolder(chosen)) {
    // The name is joined directly, so chosen must already end in "/", as ChosenTempPath makes it.
    if (orv::files::Fd own = OpenPrivateWorkFolder(chosen)) return {chosen + PrivateWorkFolderName() + "/", std::move(own)};
    orv::SaveErrno();
  }
  std::string system = GetSystemTempFolder();
  orv::files::Fd folder;
  // O_PATH gives a handle to the folder without opening it for reading. The ending "/" has to go,
  // or O_NOFOLLOW would let a link in the last place through.
  if (!system.empty())
    folder = orv::files::Fd(::open(Trimmed(system).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return {std::move(system), std::move(folder)};
}

}  // namespace

std::string PrivateWorkFolder(const std::string& chosen) {
  if (IsSystemTempFolder(chosen)) return GetSystemTempFolder();
  if (!OpenPrivateWorkFolder(chosen)) {
    orv::SaveErrno();
    return {};
  }
  std::string folder = chosen;
  AppendBackslash(folder);
  return folder + PrivateWorkFolderName() + "/";
}

WorkFolderHandle OpenWorkFolder() {
  WorkFolderHandle work = ChooseWorkFolder(ChosenTempPath());
  // Stricter than GetWorkFolder, which returns the path even when the folder could not be opened.
  if (!work.folder) return {};
  return work;
}

std::string GetChosenWorkFolder() {
  const std::string chosen = ChosenTempPath();
  return chosen.empty() ? GetSystemTempFolder() : chosen;
}

std::string GetWorkFolder(int systemOnly) {
  // Read afresh from the profile on each call, also when systemOnly is set; with nothing chosen,
  // such a call leaves g_strWorkFolder empty.
  g_strWorkFolder = ChosenTempPath();
  if (systemOnly) return GetSystemTempFolder();
  std::string folder = ChooseWorkFolder(g_strWorkFolder).path;
  if (g_strWorkFolder.empty()) g_strWorkFolder = folder;
  return folder;
}

void SetWorkFolder(const std::string& path) {
  g_strWorkFolder = path;
  orv::WriteProfileString("Profile", "TempPath", path);
}

void DeleteWaveEditWorkFolder() { DeleteFolderTree(GetWorkFolder(0) + "Orvatell/WaveEdit"); }

void SetProgressFactory(ProgressFactory factory) { g_progressFactory = std::move(factory); }

std::unique_ptr<IProgress> CreateProgress(QWidget* parent, bool twoBars) {
  if (g_progressFactory) {
    if (auto progress = g_progressFactory(parent, twoBars)) return progress;
  }
  // The base class does nothing and its CheckCancel returns false, so callers can use the result
  // without a null check.
  return std::make_unique<IProgress>();
}

int DeleteFolderTree(const std::string& path) {
  if (path.empty()) return 0;
  const std::string folder = Trimmed(path);
  const EntryKind kind = KindOf(folder);
  if (kind == EntryKind::File || kind == EntryKind::Other) {
    orv::SetLastError(ENOTDIR);  // a file where a folder was meant stays
    return 0;
  }
  if (!orv::files::RemoveTree(folder)) return (orv::SaveErrno(), 0);
  return 1;
}

// Adds up the lengths of regular files, not the disk blocks they occupy. Links and special files
// add nothing, and neither does a subfolder that cannot be listed.
uint64_t GetFolderTreeSize(const std::string& path) {
  if (path.empty()) return 0;
  std::string folder = Trimmed(path);
  std::vector<std::string> names;
  if (!ListFolder(folder, names)) return 0;
  uint64_t total = 0;
  for (const auto& name : names) {
    std::string entry = folder + "/" + name;
    struct stat st {};
    EntryKind kind = KindOf(entry, &st);
    if (kind == EntryKind::Folder) total += GetFolderTreeSize(entry);
    else if (kind == EntryKind::File) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

// Counts by the same test that makes CopyFolderTree call StepIt, so the result can serve as the
// range of that copy's progress bar.
int CountVoiceFilesInTree(const std::string& path) {
  if (path.empty()) return 0;
  std::string folder = Trimmed(path);
  std::vector<std::string> names;
  if (!ListFolder(folder, names)) return 0;
  int count = 0;
  for (const auto& name : names) {
    std::string entry = folder + "/" + name;
    EntryKind kind = KindOf(entry);
    if (kind == EntryKind::Folder) count += CountVoiceFilesInTree(entry);
    else if (kind == EntryKind::File && NameEndsInOne(name)) ++count;
  }
  return count;
}

int CopyFolderTree(const std::string& sourcePath, const std::string& targetPath, IProgress* progress) {
  if (sourcePath.empty() || targetPath.empty()) return 0;
  std::string source = Trimmed(sourcePath), target = Trimmed(targetPath);
  if (KindOf(source) != EntryKind::Folder) return 0;
  // Checked before the target is made: inside the source it would turn up in the listing and be
  // copied into itself over and over.
  if (IsInside(target, source)) {
    orv::SetLastError(EINVAL);
    return 0;
  }
  if (!CreateFolderTree(target)) return 0;
  std::vector<std::string> names;
  if (!ListFolder(source, names)) return 0;
  for (const auto& name : names) {
    // Cancel takes effect between entries, and what was copied so far stays. The 0 is handed up
    // through every level, because CheckCancel reports a press only once.
    if (progress && progress->CheckCancel()) return 0;
    std::string from = source + "/" + name, to = target + "/" + name;
    switch (KindOf(from)) {
      case EntryKind::Folder:
        if (!CopyFolderTree(from, to, progress)) return 0;
        break;
      case EntryKind::File:
        if (!CopyFileReplacing(from, to, nullptr)) return 0;
        if (progress && NameEndsInOne(name)) progress->StepIt();
        break;
      case EntryKind::Link: {
        // Copied as the link itself, never followed.
        std::error_code ec;
        // copy_symlink fails when the name is taken, so an older entry goes first. Its own result
        // then overwrites ec and decides.
        fs::remove(to, ec);
        fs::copy_symlink(from, to, ec);
        if (ec) return 0;
        break;
      }
      default:
        break;  // sockets, devices and vanished entries are not copied
    }
  }
  return 1;
}

int FolderHasNonPcmFiles(const std::string& path) {
  std::string folder = Trimmed(path);
  std::vector<std::string> names;
  if (path.empty() || !ListFolder(folder, names)) return 0;
  for (const auto& name : names) {
    std::string entry = folder + "/" + name;
    EntryKind kind = KindOf(entry);
    if (kind == EntryKind::Folder) {
      if (FolderHasNonPcmFiles(entry)) return 1;
    } else if (kind == EntryKind::File) {
      // "take.wav" gives ".WAV"; a name of under four characters gives an empty string and so
      // counts as not PCM. Only files with the right ending are opened.
      std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
      for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext != ".WAV" || !IsPcmWaveFile(entry)) return 1;
    }
  }
  return 0;
}

int CopyOneFileWithProgress(const std::string& source, const std::string& target, QWidget* parent) {
  struct stat src {};
  if (KindOf(source, &src) != EntryKind::File) return 0;
  struct stat dst {};
  // stat follows links, so a target that links to the source is caught, and so is a hard link:
  // device and inode together identify a file.
  if (::stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    orv::SetLastError(EINVAL);
    return 0;
  }
  auto progress = CreateProgress(parent, false);
  progress->SetTitle(orv::LoadStr(10396));
  progress->SetMessage(orv::LoadStr(5));
  // 200000 bytes hold 3 whole blocks, and the copy reports indexes 0 to 3. A file shorter than one
  // block would give an empty range, hence at least 1.
  int blocks = static_cast<int>(std::min<int64_t>(src.st_size / static_cast<int64_t>(kCopyBlock), INT32_MAX));
  progress->SetRange(0, std::max(1, blocks));
  progress->SetCountRange(0, 1);
  progress->SetPos(0);
  progress->SetCountPos(0);
  progress->SetStep(1);
  bool ok = CopyFileReplacing(source, target, [&](size_t index) {
    progress->SetPos(static_cast<int>(std::min<size_t>(index, INT32_MAX)));
    return !progress->CheckCancel();
  });
  progress->Close();
  return ok ? 1 : 0;
}

uint64_t GetDiskFreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // make 4096000 bytes.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool IsExtensiblePcmExtension(uint16_t bitsPerSample, const uint8_t* extension, size_t size) {
  // Valid bits (2 bytes), channel mask (4), then PCM's sub-format GUID as
  // the file stores it.
  static constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (!extension || size < 22) return false;
  // Stored low byte first: 0x18 0x00 is 24 valid bits, which fit a 32-bit sample but not a 16-bit
  // one.
  const int validBits = extension[0] | (extension[1] << 8);
  return validBits > 0 && validBits <= bitsPerSample &&
         std::memcmp(extension + 6, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
}

int IsPcmWaveFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  auto readAt = [fd](off_t offset, void* buffer, size_t size) {
    return ::pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
  };
  int result = 0;
  unsigned char header[12];
  struct stat st {};
  ::fstat(fd, &st);
  if (readAt(0, header, 12) && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0) {
    off_t offset = 12;
    for (int chunks = 0; chunks < 1024 && offset + 8 <= st.st_size; ++chunks) {
      unsigned char chunk[8];
      if (!readAt(offset, chunk, 8)) break;
      // The top byte is widened first, since shifting it as an int could reach the sign bit.
      uint32_t size = chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) | (static_cast<uint32_t>(chunk[7]) << 24);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        // The record up to the end of an extensible one's extension.
        unsigned char record[40] = {};
        // A plain 16-byte record leaves the rest zero, so cbSize reads as 0. The extensible form
        // needs all 40 bytes: 16 of basic fields, 2 of cbSize and 22 of extension.
        const size_t have = std::min<size_t>(size, sizeof record);
        if (have >= 2 && readAt(offset + 8, record, have)) {
          const int tag = record[0] | (record[1] << 8);
          const int cbSize = record[16] | (record[17] << 8);
          result = tag == 1 || (tag == 0xFFFE && have == sizeof record && cbSize >= 22 &&
                                IsExtensiblePcmExtension(record[14] | (record[15] << 8), record + 18, 22));
        }
        break;
      }
      // Chunks are padded to an even length: one of size 5 at offset 12 puts the next at 12 + 8 +
      // 5 + 1 = 26.
      offset += 8 + static_cast<off_t>(size) + (size & 1);
    }
  }
  ::close(fd);
  return result;
}
