/*
 * Stores recordings and other files on a memory card, along with their folders, and tracks what
 * was written and which faults were reported. CardFileWriter buffers bytes and passes them through
 * WriteOut to WriteFileAt, either into the file itself or into a locked temporary beside it that
 * the commit syncs and renames over the target. CardFolderMaker does the same for a folder, and
 * RemoveStaleTemporaries deletes temporaries that nobody holds locked. Failures leave their cause
 * in the last error, so cleanup code saves and restores it. Simulated volumes form a process-wide
 * chain that WriteOut and the free-space functions consult first.
 */
#include "media/card/card_files.h"

#include "media/card/commit_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <algorithm>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/files/files.h"

namespace media {

namespace {
// Atomic, so writers on several threads can add to them without a lock. GetWriteCounters loads
// them one after another, so its three values are not one snapshot.
std::atomic<uint64_t> g_bytesWritten{0}, g_syncs{0}, g_failedWrites{0};

// Counts one write step; true (the injected error saved as the last error)
// when it is one to fail.
bool InjectedFault() {
  if (!orv::WriteStepFails()) return false;
  orv::SaveErrno();
  return true;
}

// Lets a failing path count itself and leave in one return statement. It does not touch the last
// error, so the cause has to be saved before the call.
bool Failed() {
  ++g_failedWrites;
  return false;
}
}  // namespace

WriteCounters GetWriteCounters() { return {g_bytesWritten.load(), g_syncs.load(), g_failedWrites.load()}; }

// Pads to three digits, so 7 gives MOB007.VM1. A number above 999 makes a longer name, which
// VoiceNumberOf does not accept.
std::string VoiceFileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "MOB%03d.VM1", number);
  return name;
}

// Returns 0 for a name of another shape; mob012.vm1 gives 12. MOB000.VM1 also gives 0, so number 0
// cannot stand for a recording.
int VoiceNumberOf(const std::string& name) {
  if (name.size() != 10 || strncasecmp(name.c_str(), "MOB", 3) != 0 || strcasecmp(name.c_str() + 6, ".VM1") != 0)
    return 0;
  // The digits are checked first because atoi alone would take a sign or leading blanks, reading
  // MOB-12.VM1 as -12.
  for (size_t i = 3; i < 6; ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  return std::atoi(name.substr(3, 3).c_str());
}

std::string CardFolderName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "SD_VC%03d", number);
  return name;
}

// The exact name costs one lstat; the folder is scanned for another spelling only when that fails.
// With no match, or a folder that cannot be opened, the upper-case path comes back, which a caller
// can use to create the file.
std::string CardEntryPath(const std::string& folder, const std::string& upperName) {
  std::string exact = folder + "/" + upperName;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return exact;
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, upperName.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found.empty() ? exact : folder + "/" + found;
}

// Has and PathOf run this while listed_ is false and then answer from the table, so files added or
// removed after the listing do not show in their answers.
void VoiceFileNames::List() {
  {  // MOBnnn.VM1 files of the folder by number
    // Set before the folder is opened, so a folder that cannot be opened counts as listed and
    // empty and is not tried again on each question.
    listed_ = true;
    // A thousand slots make any three-digit number a valid index. Slot 0 can be filled by
    // MOB000.VM1, but Has and PathOf refuse that number.
    names_.assign(1000, std::string());
    if (DIR* dir = ::opendir(folder_.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // MOBnnn.VM1 in any case.
        if (std::strlen(name) != 10 || ::strncasecmp(name, "MOB", 3) != 0 || ::strcasecmp(name + 6, ".VM1") != 0)
          continue;
        // The casts keep bytes above 127 from reaching isdigit as negative values, for which its
        // behaviour is undefined.
        if (!std::isdigit(uint8_t(name[3])) || !std::isdigit(uint8_t(name[4])) || !std::isdigit(uint8_t(name[5])))
          continue;
        int n = (name[3] - '0') * 100 + (name[4] - '0') * 10 + (name[5] - '0');
        // The upper-case name wins where both exist.
        if (names_[n].empty() || std::strncmp(name, "MOB", 3) == 0) names_[n] = name;
      }
      ::closedir(dir);
    }
  }
}

bool VoiceFileNames::Has(int number) {
  if (!listed_) List();
  // The range is tested before the table is indexed; a number outside 1 to 999 must not reach
  // names_.
  return number >= 1 && number <= 999 && !names_[number].empty();
}

std::string VoiceFileNames::UpperPath(int number) const { return folder_ + "/" + VoiceFileName(number); }

// Gives the spelling found in the folder, and for an absent or out-of-range number the same
// upper-case path as UpperPath.
std::string VoiceFileNames::PathOf(int number) {
  if (!listed_) List();
  if (number >= 1 && number <= 999 && !names_[number].empty()) return folder_ + "/" + names_[number];
  return folder_ + "/" + VoiceFileName(number);
}

// Only the first length bytes of the buffer belong to the file; what follows may be left from an
// earlier read. After a read error the result is false and length still counts the bytes that
// arrived. Stopping at limit is no error: a longer file gives true with length equal to limit.
bool ReadFileInto(const std::string& path, std::vector<uint8_t>& buffer, size_t& length, bool* openFailed,
                  size_t limit) {
  length = 0;
  if (openFailed) *openFailed = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    orv::SaveErrno();
    if (openFailed) *openFailed = true;
    return false;
  }
  struct stat st {};
  size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // The size is only a first guess, 0 when fstat fails. One spare byte is added below so that the
  // end is found without growing: a 1000-byte file gets 1001 bytes, the first read takes 1000 and
  // the second returns 0.
  expected = std::min(expected, limit);
  // The buffer only grows (and is zero-filled only where it grows); a file
  // that grows meanwhile is read on.
  if (buffer.size() < expected + 1) buffer.resize(expected + 1);
  bool ok = true;
  for (;;) {
    if (length >= limit) break;
    if (length == buffer.size()) buffer.resize(buffer.size() + 65536);
    // The two checks above keep this count above zero, so a result of 0 can only mean the end of
    // the file.
    ssize_t got = ::read(fd, buffer.data() + length, std::min(buffer.size(), limit) - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      orv::SaveErrno();
      ok = false;
      break;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok;
}

// Trims the buffer to the bytes read. After a failed read it holds the part that arrived, and
// after a failed open it is empty.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, bool* openFailed) {
  out.clear();
  size_t length = 0;
  bool ok = ReadFileInto(path, out, length, openFailed);
  out.resize(length);
  return ok;
}

// Returns -1 only when the file cannot be opened. A short count means the file ended or a read
// failed, and just the latter saves an error. The size stays -1 for anything but a regular file.
long ReadFileHead(const std::string& path, uint8_t* buffer, size_t size, int64_t* fileSize) {
  if (fileSize) *fileSize = -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    orv::SaveErrno();
    return -1;
  }
  struct stat st {};
  if (fileSize && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) *fileSize = st.st_size;
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) orv::SaveErrno();
      break;
    }
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return static_cast<long>(done);
}

// The read-only mark set here can bar a later open for writing, so code that changes such a file
// in place clears it first, as CutCardFile does.
bool SetCardFileAttributes(const std::string& path) {
  return orv::SetFileAttributesOf(path, orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
}

// A read-only file system gets its own message whichever step failed, so that test comes before
// the step is looked at.
int MessageForWriteFailure(WriteFailure failure, int error) {
  if (error == EROFS) return orv::kMsgWriteProtected;
  return failure == WriteFailure::Open ? 10058 : orv::kMsgAccessDenied;
}

// Failure Open means the temporary could not be made, and Write means that writing or committing
// failed. With a non-empty aside, an existing file is moved there and stays there after success.
bool ReplaceCardFile(const std::string& path, const uint8_t* data, size_t size, WriteFailure* failure,
                     const std::string& aside) {
  if (failure) *failure = WriteFailure::None;
  CardFileWriter writer;
  if (!writer.Create(path)) {
    if (failure) *failure = WriteFailure::Open;
    return false;
  }
  // The temporary gets the attributes before the rename, so the new file does not appear under its
  // name without them.
  writer.GiveAttributesBeforeCommit(orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
  if (!writer.Write(data, size) || !writer.CommitKeepingOld(aside)) {
    // Abandon and the attribute call can change the last error, so the cause is put back
    // afterwards. A file still under the name after the failure gets its card attributes again.
    int error = orv::LastError();
    writer.Abandon();
    if (FileExists(path)) SetCardFileAttributes(path);
    orv::SetLastError(error);
    if (failure) *failure = WriteFailure::Write;
    return false;
  }
  SetCardFileAttributes(path);
  return true;
}

namespace {
constexpr size_t kWriteBuffer = 65536;
}  // namespace

// Uses pread, so the descriptor's own position does not move. Fewer bytes than asked means the end
// of the file; an error gives -1 even when some bytes had already arrived.
long ReadFileAt(int fd, int64_t offset, void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, static_cast<uint8_t*>(data) + done, size - done, offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return (orv::SaveErrno(), -1);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

// One call counts as one step for fault injection, however many pwrite calls it takes. A failure
// can come after part of the data is written, and that part stays in the byte counter.
bool WriteFileAt(int fd, int64_t offset, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (InjectedFault()) return Failed();
  while (size > 0) {
    ssize_t put = ::pwrite(fd, bytes, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno, so a full disk is reported instead of a leftover value;
      // trying again could loop forever.
      if (put == 0) errno = ENOSPC;
      orv::SaveErrno();
      return Failed();
    }
    g_bytesWritten += static_cast<uint64_t>(put);
    bytes += put;
    size -= static_cast<size_t>(put);
    offset += put;
  }
  return true;
}

namespace {
// Files become MOB001.VM1.orvnew-a1B2c3 and folders .SD_VC001.orvnew-a1B2c3. Create in both
// classes and IsTemporaryName share this mark, so changing it leaves temporaries made under the
// old one unrecognised.
constexpr char kTempMark[] = ".orvnew-";
constexpr size_t kTempMarkSize = sizeof kTempMark - 1, kTempSuffixSize = 6;  // mkstemp's XXXXXX

bool IsTemporaryName(const char* name) {
  const size_t size = std::strlen(name);
  // Something must stand before the mark, so a name made of the 14 mark and suffix characters
  // alone is not taken.
  if (size <= kTempMarkSize + kTempSuffixSize) return false;
  // MOB001.VM1.orvnew-a1B2c3 has 24 characters, so the mark is looked for at 24 - 6 - 8 = 10.
  const char* mark = name + size - kTempSuffixSize - kTempMarkSize;
  if (std::memcmp(mark, kTempMark, kTempMarkSize) != 0) return false;
  for (const char* c = mark + kTempMarkSize; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}
}  // namespace

namespace {
// Removes a folder a maker filled: its plain files, then the folder (which
// stays when anything else is in it).
void RemoveMadeFolder(const std::string& path) {
  if (DIR* dir = ::opendir(path.c_str())) {
    // Paths are gathered first and deleted after the scan, because readdir gives no firm promise
    // about entries removed while it runs.
    std::vector<std::string> files;
    while (dirent* entry = ::readdir(dir)) {
      const std::string file = path + "/" + entry->d_name;
      struct stat st {};
      if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(file);
    }
    ::closedir(dir);
    for (const std::string& file : files) {
      // On some file systems a read-only file cannot be deleted, so its attributes are cleared
      // first.
      orv::SetFileAttributesOf(file, orv::kAttrNormal);
      ::unlink(file.c_str());
    }
  }
  ::rmdir(path.c_str());
}
}  // namespace

// Makes a hidden, locked folder beside the target for the caller to fill; the target name appears
// only with Commit. An earlier folder of this maker that was not committed is removed first.
bool CardFolderMaker::Create(const std::string& target) {
  Abandon();
  struct stat st {};
  // lstat also finds a symbolic link that points nowhere, so such a name counts as taken.
  if (::lstat(target.c_str(), &st) == 0) {
    orv::SetLastError(EEXIST);
    return false;
  }
  const size_t slash = target.find_last_of('/');
  // The temporary needs the target's own parent, since rename cannot cross file systems. For /name
  // the parent is empty and the pattern still starts with a slash.
  const std::string parent = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = parent + "/." + name + kTempMark + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return (orv::SaveErrno(), false);
  // mkdtemp makes the folder for its owner alone; a card folder gets the
  // modes any folder made here gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0777 & ~mask);
  // The descriptor stays open to carry the lock that RemoveStaleTemporaries tests. The system
  // drops the lock when the process ends, which lets a folder left by a crash be cleared.
  fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  target_ = target;
  temp_ = pattern;
  return true;
}

// After a failure temp_ is kept, so the caller can try again or call Abandon.
bool CardFolderMaker::Commit() {
  if (temp_.empty()) return false;
  struct stat st {};
  // Checked again because rename would silently replace an empty folder made under this name since
  // Create.
  if (::lstat(target_.c_str(), &st) == 0) {
    orv::SetLastError(EEXIST);
    return false;
  }
  if (!RenameStep(temp_, target_)) return false;
  // With temp_ empty, a later Abandon has nothing to remove and cannot touch the committed folder.
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return true;
}

void CardFolderMaker::Abandon() {
  if (!temp_.empty()) {
    const int error = orv::LastError();
    RemoveMadeFolder(temp_);
    orv::SetLastError(error);
    temp_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Whether a temporary is stale is decided by its lock, not its age: if the lock can be taken at
// once, nobody is working on it.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir))
    if (IsTemporaryName(entry->d_name)) stale.push_back(folder + "/" + entry->d_name);
  ::closedir(dir);
  for (const std::string& path : stale) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Only a maker's folder (its name begins with a dot) is this program's.
      if (path[path.find_last_of('/') + 1] != '.') continue;
      // O_NOFOLLOW makes the open fail if a symbolic link has taken the name since the lstat.
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      // A maker at work holds its folder locked.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveMadeFolder(path);
      ::close(fd);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer at work holds its file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

namespace {
std::mutex g_countLock;
// Callers hold g_countLock for as long as they use the map or a reference into it.
std::map<std::string, CardWriteCount>& WriteCounts() {
  static std::map<std::string, CardWriteCount> counts;
  return counts;
}
// Counts go by upper-case file name without the folder, so files of the same name in different
// folders share one entry.
void CountCommit(const std::string& path, int64_t bytes) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::lock_guard<std::mutex> lock(g_countLock);
  CardWriteCount& count = WriteCounts()[name];
  count.bytes += bytes;
  ++count.syncs;
}
}  // namespace

// The name is looked up as given, so a lower-case one finds nothing and yields an empty count.
CardWriteCount CardWritesTo(const std::string& upperName) {
  std::lock_guard<std::mutex> lock(g_countLock);
  auto found = WriteCounts().find(upperName);
  return found == WriteCounts().end() ? CardWriteCount{} : found->second;
}

void ResetCardWriteCounts() {
  std::lock_guard<std::mutex> lock(g_countLock);
  WriteCounts().clear();
}

// Opens a temporary beside the target, which stays untouched until the commit. Attributes and
// times are reset here, so they have to be given after this call.
bool CardFileWriter::Create(const std::string& target) {
  Abandon();
  if (InjectedFault()) return Failed();
  written_ = 0;
  std::string temp = target + kTempMark + "XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    orv::SaveErrno();
    return Failed();
  }
  ::flock(fd, LOCK_EX | LOCK_NB);
  // mkstemp gives access to the owner alone, so the mode is set anew: the old file's permissions
  // plus owner write, 0444 becoming 0644, or 0644 when there is no old file.
  struct stat st {};
  ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 0777) | 0200 : 0644);
  fd_ = fd;
  inPlace_ = false;
  attributes_.reset();
  times_.reset();
  target_ = target;
  temp_ = temp;
  position_ = 0;
  buffer_.clear();
  buffer_.reserve(kWriteBuffer);
  return true;
}

// Writes go straight into the existing file, so a failure midway leaves it partly changed. The
// empty temp_ keeps Abandon from deleting it.
bool CardFileWriter::OpenInPlace(const std::string& path) {
  Abandon();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    orv::SaveErrno();
    return false;
  }
  fd_ = fd;
  written_ = 0;
  inPlace_ = true;
  target_ = path;
  temp_.clear();
  position_ = 0;
  buffer_.clear();
  buffer_.reserve(kWriteBuffer);
  return true;
}

// The buffer is emptied after a failure too, so those bytes are not tried again, and position_
// then stays where it was.
bool CardFileWriter::Flush() {
  if (fd_ < 0) {
    orv::SetLastError(EBADF);
    return false;
  }
  if (buffer_.empty()) return true;
  bool ok = WriteOut(position_, buffer_.data(), buffer_.size());
  if (ok) position_ += static_cast<int64_t>(buffer_.size());
  if (ok) written_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return ok;
}

// With 65000 bytes waiting, 1000 more would pass 65536, so the waiting bytes go out first and the
// 1000 are then buffered. True may therefore mean only that the bytes are buffered; their write
// error can surface in a later call or at the commit.
bool CardFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    orv::SetLastError(EBADF);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (buffer_.size() + size > kWriteBuffer) {
    if (!Flush()) return false;
    // A piece at least as large as the buffer is written directly, at the position the flush has
    // just brought up to date.
    if (size >= kWriteBuffer) {
      if (!WriteOut(position_, bytes, size)) return false;
      position_ += static_cast<int64_t>(size);
      written_ += static_cast<int64_t>(size);
      return true;
    }
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

// Waiting bytes go out first so that they cannot later overwrite this patch. position_ does not
// move, so the next Write carries on where the last one ended.
bool CardFileWriter::WriteAt(int64_t offset, const void* data, size_t size) {
  if (!Flush() || !WriteOut(offset, data, size)) return false;
  written_ += static_cast<int64_t>(size);
  return true;
}

bool CardFileWriter::SeekTo(int64_t offset) {
  // Waiting bytes belong to the old position and must be written before it changes.
  if (!Flush()) return false;
  position_ = offset;
  return true;
}

// Makes the file end at position_, after the flush has moved that past any waiting bytes.
bool CardFileWriter::TruncateHere() {
  if (!Flush()) return false;
  if (InjectedFault()) return Failed();
  if (::ftruncate(fd_, position_) != 0) return (orv::SaveErrno(), false);
  return true;
}

bool CardFileWriter::Commit() { return CommitKeepingOld({}); }

// The order matters: bytes are flushed and synced before the rename, so the target name is not
// given to data that has yet to reach the disk. The writer is closed afterwards whatever the
// result, and a new Create or OpenInPlace is needed to write again.
bool CardFileWriter::CommitKeepingOld(const std::string& aside) {
  if (fd_ < 0) {
    orv::SetLastError(EBADF);
    return false;
  }
  // Flushed before the times are set, since a later write would move the change time again.
  bool ok = Flush();
  // Times the file system cannot keep (to the second on FAT) are kept as
  // near as it can; a file system that keeps none still gets the bytes.
  if (ok && times_ && !inPlace_) ::futimens(fd_, times_->data());
  if (ok && ::fsync(fd_) != 0) ok = (orv::SaveErrno(), false);
  if (ok) ++g_syncs, CountCommit(target_, written_);
  struct stat written {};
  // The file's own size is preferred because written_ counts bytes patched through WriteAt a
  // second time.
  const int64_t size = ::fstat(fd_, &written) == 0 ? static_cast<int64_t>(written.st_size) : written_;
  // Closing can report a late write error. It counts as a failure, but does not replace an earlier
  // cause.
  if (::close(fd_) != 0 && ok) ok = (orv::SaveErrno(), false);
  fd_ = -1;
  if (inPlace_) return ok || Failed();
  // These record what the failure branch has to undo: an old file moved aside, and a note made for
  // a new one.
  bool setAside = false, noted = false;
  if (ok) {
    struct stat old {};
    const bool exists = ::lstat(target_.c_str(), &old) == 0;
    // lstat does not follow links, so a symbolic link under the target name is refused just as a
    // folder is.
    if (exists && !S_ISREG(old.st_mode)) {
      ok = (orv::SetLastError(EISDIR), false);
    } else if (exists && !aside.empty()) {
      ok = setAside = RenameStep(target_, aside, false);  // with its attributes; synced with the new one
    } else if (exists && !attributes_) {
      // The old file may carry the read-only attribute; clear it so that the
      // replacement is allowed on every file system.
      orv::SetFileAttributesOf(target_, orv::kAttrNormal);
    } else if (!exists) {
      ok = noted = NoteCardAudio(target_, size);  // a new audio file only with its note
    }
    if (ok && attributes_) orv::SetFileAttributesOf(temp_, *attributes_);
    if (ok && InjectedFault()) ok = (orv::SaveErrno(), false);
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
      ok = (orv::SaveErrno(), false);
      // A file system that refuses to replace a read-only file: the old
      // file loses its attributes only for the moment of the replacement.
      const int error = orv::LastError();
      if (exists && !setAside && attributes_ && (error == EACCES || error == EPERM)) {
        const std::optional<unsigned> old = orv::GetFileAttributesOf(target_);
        orv::SetFileAttributesOf(target_, orv::kAttrNormal);
        ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
        // If the second rename fails too, the old file gets its attributes back, and the error
        // reported is that of the first rename.
        if (!ok && old) orv::SetFileAttributesOf(target_, *old);
        orv::SetLastError(error);
      }
    }
    // Syncing the file does not cover its name; the folder is synced so that the rename itself
    // lasts.
    if (ok) orv::files::SyncFolderOf(target_);
  }
  if (!ok) {
    ++g_failedWrites;
    // Kept because the cleanup calls below can change the last error.
    int error = orv::LastError();
    ::unlink(temp_.c_str());
    // The old file returns to its name with the attributes it was moved aside with.
    if (setAside) ::rename(aside.c_str(), target_.c_str());
    if (noted) SettleCardAudio(target_.substr(0, target_.find_last_of('/')));
    orv::SetLastError(error);
  }
  temp_.clear();
  return ok;
}

// Drops waiting bytes and deletes the temporary. After OpenInPlace it only closes the file, and
// bytes already written remain. Create and OpenInPlace call it first, so one writer can serve
// several files.
void CardFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
}

// The target changes only at the commit, so a stopped or failed copy leaves what was there. step
// receives the running total after each block of up to 65536 bytes and ends the copy by returning
// false; an empty source never calls it.
FileCopyFailure CopyUserFile(const std::string& from, const std::string& to, const std::function<bool(int64_t)>& step,
                             int* readMessage) {
  CardFileReader reader;
  if (!reader.Open(from)) return FileCopyFailure::Open;
  struct stat source {};
  const bool stamped = ::stat(from.c_str(), &source) == 0;
  CardFileWriter writer;
  if (!writer.Create(to)) return FileCopyFailure::Create;
  std::vector<uint8_t> buffer(0x10000);
  int64_t done = 0;
  try {
    for (;;) {
      const size_t got = reader.Read(buffer.data(), buffer.size());
      if (got == 0) break;
      if (!writer.Write(buffer.data(), got)) return FileCopyFailure::Write;
      done += static_cast<int64_t>(got);
      if (step && !step(done)) {
        orv::SetLastError(ECANCELED);
        return FileCopyFailure::Stopped;
      }
    }
  } catch (const orv::MessageIdError& e) {
    // The reader reports read errors by throwing; the message id is passed on here instead of the
    // exception.
    if (readMessage) *readMessage = e.id();
    return FileCopyFailure::Read;
  }
  if (stamped) writer.GiveTimesBeforeCommit(source.st_atim, source.st_mtim);
  // Read before the commit, which clears the attributes of an existing target; were both paths the
  // same file, they would be lost by then.
  const std::optional<unsigned> attributes = orv::GetFileAttributesOf(from);
  if (!writer.Commit()) return FileCopyFailure::Write;
  if (attributes) orv::SetFileAttributesOf(to, *attributes);
  return FileCopyFailure::None;
}

// Counts as one write step for fault injection. With syncFolder false the caller has to sync the
// folder, as CommitKeepingOld does once both its renames are done.
bool RenameStep(const std::string& from, const std::string& to, bool syncFolder) {
  if (InjectedFault()) return Failed();
  if (::rename(from.c_str(), to.c_str()) != 0) return (orv::SaveErrno(), Failed());
  if (syncFolder) orv::files::SyncFolderOf(to);
  return true;
}

// Only shortens: at length 300 a 500-byte file is cut, while at 800 it is left alone and the
// result is true.
bool CutCardFile(const std::string& path, int64_t length) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return (orv::SaveErrno(), false);
  if (st.st_size <= length) return true;
  std::optional<unsigned> attributes = orv::GetFileAttributesOf(path);
  // The read-only mark could make the open for writing fail. The attributes read before are set
  // again whether or not the cut succeeds.
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  CardFileWriter writer;
  bool ok = writer.OpenInPlace(path) && writer.SeekTo(length) && writer.TruncateHere() && writer.Commit();
  const int error = orv::LastError();
  if (attributes) orv::SetFileAttributesOf(path, *attributes);
  orv::SetLastError(error);
  return ok;
}

// A small card simulated below a folder (tests).
namespace {
// The newest volume, linked to older ones through previous_. Each destructor puts its own
// previous_ back, so volumes must go in the reverse order of their making. No lock guards the
// chain.
ScopedCardVolume* g_volume = nullptr;
}  // namespace

struct CardVolumeAccess {
  // Searches from the newest volume to the oldest, so where one lies inside another the later one
  // answers.
  static ScopedCardVolume* For(const std::string& path) {
    for (ScopedCardVolume* v = g_volume; v; v = v->previous_)
      if (PathIsInside(path, v->root_)) return v;
    return nullptr;
  }
  // Rounds up to whole blocks: with 4096-byte blocks, 1 byte takes 4096, 4097 take 8192 and 0 take
  // none.
  static int64_t Blocks(const ScopedCardVolume& v, int64_t bytes) { return (bytes + v.block_ - 1) / v.block_ * v.block_; }
  static int64_t Capacity(const ScopedCardVolume& v) { return v.capacity_; }
  static int64_t Block(const ScopedCardVolume& v) { return v.block_; }
  static void Refused(ScopedCardVolume& v) { ++v.refusals_; }
};

ScopedCardVolume::ScopedCardVolume(const std::string& root, int64_t capacity, int64_t block)
    : root_(root), capacity_(capacity), block_(block), previous_(g_volume) {
  g_volume = this;
}

ScopedCardVolume::~ScopedCardVolume() { g_volume = previous_; }

// Walks the tree afresh on each call, so files put there by other means and unfinished temporaries
// count too. Folders and links take no space in this sum, and links are not followed.
int64_t ScopedCardVolume::Used() const {
  int64_t used = 0;
  std::vector<std::string> folders{root_};
  while (!folders.empty()) {
    std::string folder = folders.back();
    folders.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      std::string path = folder + "/" + name;
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) folders.push_back(path);
      else if (S_ISREG(st.st_mode)) used += CardVolumeAccess::Blocks(*this, st.st_size);
    }
    ::closedir(dir);
  }
  return used;
}

// Drops the last part of the path until a folder is found: /card/a/b gives /card when a does not
// exist. A path to a file gives its folder, and a relative path with nothing left gives the
// current folder.
std::string NearestExistingFolder(const std::string& path) {
  std::string at = path.empty() ? std::string(".") : path;
  for (;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return at;
    const size_t slash = at.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    at.resize(slash);
  }
}

uint64_t CardFreeBytes(const std::string& path) {
  // Files placed without the writer can exceed the capacity. The floor of 0 keeps a negative rest
  // from turning into a huge unsigned number.
  if (const ScopedCardVolume* v = CardVolumeAccess::For(path))
    return static_cast<uint64_t>(std::max<int64_t>(0, CardVolumeAccess::Capacity(*v) - v->Used()));
  return GetDiskFreeBytes(NearestExistingFolder(path));
}

int64_t CardBlockSize(const std::string& path) {
  if (const ScopedCardVolume* v = CardVolumeAccess::For(path)) return CardVolumeAccess::Block(*v);
  struct statvfs vfs {};
  if (::statvfs(NearestExistingFolder(path).c_str(), &vfs) != 0 || vfs.f_frsize == 0) return 4096;
  return static_cast<int64_t>(vfs.f_frsize);
}

int64_t CardBlocksFor(const std::string& path, int64_t bytes) {
  const int64_t block = CardBlockSize(path);
  // With 4096-byte blocks, 10000 bytes need (10000 + 4095) / 4096 = 3 blocks, which is 12288
  // bytes.
  return bytes <= 0 ? 0 : (bytes + block - 1) / block * block;
}

bool CardFileWriter::WriteOut(int64_t offset, const void* data, size_t size) {
  // Asks about the file the bytes really go to, which is the temporary unless the writer works in
  // place.
  if (ScopedCardVolume* v = CardVolumeAccess::For(inPlace_ ? target_ : temp_)) {
    struct stat st {};
    const int64_t now = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    const int64_t end = std::max<int64_t>(now, offset + static_cast<int64_t>(size));
    // Only growth in blocks counts. Adding 200 bytes to a 4000-byte file with 4096-byte blocks
    // needs 4096 more; rewriting bytes inside the file needs none.
    const int64_t more = CardVolumeAccess::Blocks(*v, end) - CardVolumeAccess::Blocks(*v, now);
    // A write that does not fit is refused whole, before any of its bytes reach the file.
    if (v->Used() + more > CardVolumeAccess::Capacity(*v)) {
      CardVolumeAccess::Refused(*v);
      errno = ENOSPC;
      orv::SaveErrno();
      return Failed();
    }
  }
  return WriteFileAt(fd_, offset, data, size);
}

bool CardFileReader::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) orv::SaveErrno();
  return fd_ >= 0;
}

void CardFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CardFileReader::SeekTo(int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  if (::lseek(fd_, offset, SEEK_SET) < 0) return (orv::SaveErrno(), false);
  return true;
}

// Fills the whole request unless the file ends, so 0 for a non-zero size means the end. Errors are
// thrown, which keeps them apart from that 0.
size_t CardFileReader::Read(void* data, size_t size) {
  if (fd_ < 0) {
    orv::SetLastError(EBADF);
    ThrowFileError();
  }
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd_, static_cast<uint8_t*>(data) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      orv::SaveErrno();
      ThrowFileError();
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Builds the message from the last error, so the caller must have saved it first. An error without
// a message of its own becomes access denied.
void ThrowFileError() {
  int id = orv::MessageIdForSystemError(orv::LastError());
  throw orv::MessageIdError(id ? id : orv::kMsgAccessDenied);
}

// Compares the paths as GetLongPathByFind resolves them, or as given where that fails. For
// /card/a/b below /card the rest is a/b, for equal paths it is empty, and when the result is false
// it is not touched.
bool PathIsInside(const std::string& path, const std::string& root, std::string* rest) {
  if (path.empty() || root.empty()) return false;
  std::string fullPath, fullRoot;
  if (!GetLongPathByFind(path, fullPath)) fullPath = path;
  if (!GetLongPathByFind(root, fullRoot)) fullRoot = root;
  while (fullRoot.size() > 1 && fullRoot.back() == '/') fullRoot.pop_back();
  while (fullPath.size() > 1 && fullPath.back() == '/') fullPath.pop_back();
  if (fullPath == fullRoot) {
    if (rest) rest->clear();
    return true;
  }
  // The added slash keeps /cardinal from counting as inside /card. The root folder already ends in
  // one.
  std::string prefix = fullRoot == "/" ? fullRoot : fullRoot + "/";
  if (fullPath.compare(0, prefix.size(), prefix) != 0) return false;
  if (rest) *rest = fullPath.substr(prefix.size());
  return true;
}

namespace {
constexpr int kMsgFileCannotOpen = 13665, kMsgFileDamaged = 13666;

std::mutex& FaultLock() {
  static std::mutex lock;
  return lock;
}
// What was reported: the id, the file, and the file's size and change time
// then (a file that changed since is reported again).
using FaultKey = std::tuple<int, std::string, long long, long long>;
// Used only while FaultLock is held.
std::set<FaultKey>& ReportedFaults() {
  static std::set<FaultKey> reported;
  return reported;
}

// The last two parts of a path: the card folder and the file.
std::string FolderAndFile(const std::string& path) {
  // /media/SD_VC001/MOB001.VM1 gives SD_VC001/MOB001.VM1. A path with too few parts is returned
  // whole.
  size_t last = path.find_last_of('/');
  if (last == std::string::npos || last == 0) return path;
  size_t before = path.find_last_of('/', last - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}
}  // namespace

// The lock covers only the set and is released before the box opens, so an open box does not hold
// up faults reported on other threads.
void ReportCardFileFault(int id, const std::string& filePath) {
  {
    std::lock_guard<std::mutex> hold(FaultLock());
    struct stat st {};
    // A file that cannot be examined keeps -1 for both values, so repeated reports of a missing
    // file match and show one box.
    long long size = -1, changed = -1;
    if (stat(filePath.c_str(), &st) == 0) {
      size = static_cast<long long>(st.st_size);
      changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    // emplace refuses a key already in the set, which means this same fault was reported for the
    // unchanged file.
    if (!ReportedFaults().emplace(id, filePath, size, changed).second) return;
  }
  std::string text;
  FormatMessageWithPath(text, id == 10058 ? kMsgFileCannotOpen : kMsgFileDamaged, FolderAndFile(filePath));
  // The box keeps the general id, so callers and scripts see the same id.
  orv::ShowMessageBoxText(id, text, MB_ICONHAND);
}

// Forgets every fault noted for this path, so the next one is shown even if size and change time
// are as before. The path must be spelled as it was when reported.
void CardFileLoaded(const std::string& filePath) {
  std::lock_guard<std::mutex> hold(FaultLock());
  // erase returns the following element, so the step is taken in the body and not in the loop
  // header.
  for (auto it = ReportedFaults().begin(); it != ReportedFaults().end();)
    it = std::get<1>(*it) == filePath ? ReportedFaults().erase(it) : std::next(it);
}

}  // namespace media
