// File access on a card: names found without regard to case, whole files
// replaced only when the new content is complete, and the attributes the
// recorder expects on its files.
#pragma once
#include <time.h>

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/write_faults.h"

namespace media {

// Big-endian numbers of the index files.
inline unsigned GetBE16(const uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBE16(uint8_t* p, unsigned v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Card names as this program writes them.
inline constexpr const char* kSdVoiceName = "SD_VOICE";
inline constexpr const char* kTkmName = "SD_VOICE.TKM";
inline constexpr const char* kPlmName = "SD_VOICE.PLM";
std::string VoiceFileName(int number);   // "MOB%03d.VM1"
// The number of a MOBnnn.VM1 file name (any case), else 0.
int VoiceNumberOf(const std::string& name);
std::string CardFolderName(int number);  // "SD_VC%03d"

// folder/name, where name is the existing entry that matches upperName
// without regard to case (a vfat card may show lower case), or upperName
// itself when none does. folder has no trailing separator.
std::string CardEntryPath(const std::string& folder, const std::string& upperName);

// The audio files of one card folder by number, found without regard to
// case. The folder is listed once, on first use, until Reset.
class VoiceFileNames {
 public:
  void SetFolder(const std::string& folder) {
    folder_ = folder;
    Reset();
  }
  void Reset() { listed_ = false; }
  // folder/MOBnnn.VM1 as it exists there, else in upper case.
  std::string PathOf(int number);
  // folder/MOBnnn.VM1 in upper case, as the recorder names its files (no
  // listing: try it first, and ask PathOf when it is not there).
  std::string UpperPath(int number) const;
  // Whether the listing found the file. The owner lists again (Reset)
  // whenever the folder's index changes, which follows every change of the
  // folder's audio files.
  bool Has(int number);

 private:
  std::string folder_;
  void List();
  bool listed_ = false;
  std::vector<std::string> names_;  // by number, empty when not found
};

// Reads a whole file. False when it cannot be opened or read (the last
// error is set; `openFailed` tells which); `out` then holds what was read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, bool* openFailed = nullptr);
// The same into the first `length` bytes of a buffer kept from one read to
// the next (it grows, never shrinks); at most `limit` bytes are read.
bool ReadFileInto(const std::string& path, std::vector<uint8_t>& buffer, size_t& length, bool* openFailed = nullptr,
                  size_t limit = SIZE_MAX);
// Reads up to `size` bytes from the start of a file; -1 when it cannot be
// opened, else the bytes read. `fileSize` gets the file's size (-1 when
// it cannot be opened).
long ReadFileHead(const std::string& path, uint8_t* buffer, size_t size, int64_t* fileSize = nullptr);

// How a replacement failed.
enum class WriteFailure { None, Open, Write };

// The message for a file that could not be replaced: a write-protected
// card says so (10044); otherwise 10058 when the new file could not be
// made and 10045 when it could not be written.
int MessageForWriteFailure(WriteFailure failure, int error);

// Writes `data` to a new file beside `path` and renames it over `path` once
// complete, so a failure leaves the old file as it was and no partial file.
// The result is archive, hidden and read-only. The last error is set on
// failure; `failure` tells whether the new file could not be made (Open) or
// not be written or put in place (Write). With `aside`, the old file is
// renamed there instead of being removed (CardFileWriter::CommitKeepingOld).
bool ReplaceCardFile(const std::string& path, const uint8_t* data, size_t size, WriteFailure* failure = nullptr,
                     const std::string& aside = {});

// A file written block by block. Create writes a new file beside the
// target that replaces it only when Commit finds it complete; Abandon (or
// the destructor before Commit) removes it, so a failure never leaves a
// partial file in place of a good one. OpenInPlace writes into an existing
// file (appends and edits that are meant to change it where it lies).
// Writes go through a 64 KiB buffer. Every failure sets the last error.
// The new file is locked while it is written (so that it is never taken for
// the remains of a killed write), and the folder is synced after the rename
// so that a card pulled afterwards keeps the new name.
class CardFileWriter {
 public:
  CardFileWriter() = default;
  ~CardFileWriter() { Abandon(); }
  CardFileWriter(const CardFileWriter&) = delete;
  CardFileWriter& operator=(const CardFileWriter&) = delete;

  bool Create(const std::string& target);
  bool OpenInPlace(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Target() const { return target_; }

  bool Write(const void* data, size_t size);
  // Writes at an offset of the file (the buffer is flushed first); the
  // position for Write stays where it was.
  bool WriteAt(int64_t offset, const void* data, size_t size);
  // Moves the position for Write (the buffer is flushed first).
  bool SeekTo(int64_t offset);
  int64_t Position() const { return position_ + static_cast<int64_t>(buffer_.size()); }
  // Cuts the file at the current position.
  bool TruncateHere();

  // Writes out the buffer, syncs, and puts a new file in place of its
  // target. False when any of it failed; a new file is then removed and
  // the target left as it was. A new audio file of a card folder is noted
  // in the folder's journal before it appears (NoteCardAudio); when that
  // cannot be written, neither is the file.
  bool Commit();
  // The same, but the old target (a regular file) is not removed: it is
  // renamed to `aside` first, so that putting it back needs no room.
  bool CommitKeepingOld(const std::string& aside);
  // Removes a new file not yet committed; closes a file edited in place.
  void Abandon();
  // The attributes (orv::FileAttribute) the new file gets before it takes
  // its target's place, so that the file there has them at every moment:
  // the target keeps its own until then (without this, Commit takes them
  // off the target first). Given after Create.
  void GiveAttributesBeforeCommit(unsigned attributes) { attributes_ = attributes; }
  // The access and modification times the new file gets once its last
  // byte is written, before it takes its target's place (a copy keeps its
  // source's). Given after Create.
  void GiveTimesBeforeCommit(const timespec& accessed, const timespec& modified) {
    times_ = std::array<timespec, 2>{accessed, modified};
  }

 private:
  bool Flush();
  bool WriteOut(int64_t offset, const void* data, size_t size);
  int fd_ = -1;
  bool inPlace_ = false;
  std::string target_, temp_;
  int64_t position_ = 0;  // file offset of the buffer's first byte
  int64_t written_ = 0;   // bytes handed to the file since Create or OpenInPlace
  std::vector<uint8_t> buffer_;
  std::optional<unsigned> attributes_;
  std::optional<std::array<timespec, 2>> times_;
};

// How a copy of a user's file ended (CopyUserFile).
enum class FileCopyFailure { None, Open, Create, Read, Write, Stopped };

// Copies a user's file into a new file at `to`, which replaces one there
// only once it is complete (a failure or a stop leaves the old one as it
// was and no partial file). The copy keeps what the user sees of the file:
// its bytes, attributes and access and modification times. `step` is told
// the bytes copied after each block and stops the copy by answering false.
// Shows nothing; on a failure the last error is set, and `readMessage`
// gets the message of a failed read.
FileCopyFailure CopyUserFile(const std::string& from, const std::string& to,
                             const std::function<bool(int64_t)>& step = {}, int* readMessage = nullptr);

// Removes what killed writes of this program left in a card folder: files
// named "<name>.orvnew-XXXXXX" that no writer holds open, and folders
// named ".<name>.orvnew-XXXXXX" that no maker (CardFolderMaker) holds, with
// the files written into them (a folder holding anything else stays).
// Nothing else is touched.
void RemoveStaleTemporaries(const std::string& folder);

// A new folder filled under a temporary name beside its place
// ("<parent>/.<name>.orvnew-XXXXXX", which no card listing shows), locked
// while it is filled, and put in place whole by Commit (a write step).
// Abandon, or the destructor before Commit, removes it with the files
// written into it, so a failure or a kill never leaves a half-made folder
// under its real name.
class CardFolderMaker {
 public:
  CardFolderMaker() = default;
  ~CardFolderMaker() { Abandon(); }
  CardFolderMaker(const CardFolderMaker&) = delete;
  CardFolderMaker& operator=(const CardFolderMaker&) = delete;

  // False (the last error set) when the target exists or the folder
  // cannot be made. The target's parent must exist.
  bool Create(const std::string& target);
  // Where to write the folder's files until Commit.
  const std::string& Path() const { return temp_; }
  bool Commit();
  void Abandon();

 private:
  std::string target_, temp_;
  int fd_ = -1;
};

// What CardFileWriter commits wrote, counted per file name in upper case
// ("SD_VOICE.TKM"): bytes and syncs. Tests and benchmarks read it.
struct CardWriteCount {
  int64_t bytes = 0;
  int syncs = 0;
};
CardWriteCount CardWritesTo(const std::string& upperName);
void ResetCardWriteCounts();

// A card file opened for reading. Read errors throw orv::MessageIdError
// with the message for the system error.
class CardFileReader {
 public:
  CardFileReader() = default;
  ~CardFileReader() { Close(); }
  CardFileReader(const CardFileReader&) = delete;
  CardFileReader& operator=(const CardFileReader&) = delete;

  // False when it cannot be opened (last error set).
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // False for a negative offset or a failed seek.
  bool SeekTo(int64_t offset);
  // Up to `size` bytes; fewer only at the end of the file.
  size_t Read(void* data, size_t size);

 private:
  int fd_ = -1;
};

// Reads at an offset until `size` bytes came or the file ended: the bytes
// read, -1 on error (last error set).
long ReadFileAt(int fd, int64_t offset, void* data, size_t size);
// Writes all `size` bytes at an offset; false on error (last error set).
bool WriteFileAt(int fd, int64_t offset, const void* data, size_t size);

// Throws orv::MessageIdError for the thread's last error (disk full,
// write-protected, ...; 10045 for any other).
[[noreturn]] void ThrowFileError();

// What the card writers did: bytes written, syncs, and write steps that
// failed. Operations compare the failures before and after a step to learn
// whether any write inside it failed; benchmarks read the bytes and syncs.
struct WriteCounters {
  uint64_t bytes = 0;
  uint64_t syncs = 0;
  uint64_t failures = 0;
};
WriteCounters GetWriteCounters();

// Fault injection for tests is the suite's one point
// (platform/files/write_faults.h): a card write step is the making of a new
// file, one block written, a new file put in place of its target, a rename
// or a cut. The card's tests reach it by these names too.
using orv::InjectWriteFault;
using orv::WriteStepsSinceInjection;

// Renames `from` over `to` as a write step (fault injection and kills see
// it), the folder synced afterwards unless the caller does that itself;
// false, with the last error set, when it failed.
bool RenameStep(const std::string& from, const std::string& to, bool syncFolder = true);
// Cuts a file to `length` bytes where it lies (its attributes kept); a
// write step. True when it is that long or shorter now.
bool CutCardFile(const std::string& path, int64_t length);

// The path when it is a folder, else the nearest folder above it that
// exists: "/" for an absolute path, "." (the current folder) for a relative
// one when none of its folders does.
std::string NearestExistingFolder(const std::string& path);
// Free bytes and block size of the volume holding a path (0 when unknown).
uint64_t CardFreeBytes(const std::string& path);
int64_t CardBlockSize(const std::string& path);
// `bytes` rounded up to whole blocks of the volume holding the path.
int64_t CardBlocksFor(const std::string& path, int64_t bytes);

// For tests: the folder `root` as a small card of its own, `capacity`
// bytes in blocks of `block` bytes. The files below it use whole blocks;
// CardFreeBytes reports what they leave, and a write of the file objects
// below it that would need more fails with ENOSPC.
class ScopedCardVolume {
 public:
  ScopedCardVolume(const std::string& root, int64_t capacity, int64_t block = 2048);
  ~ScopedCardVolume();
  ScopedCardVolume(const ScopedCardVolume&) = delete;
  ScopedCardVolume& operator=(const ScopedCardVolume&) = delete;
  // Bytes the files below the root take now.
  int64_t Used() const;
  // The capacity becomes what the files take now and `free` bytes more.
  void LeaveFree(int64_t free) { capacity_ = Used() + free; }
  // Writes refused for want of room so far.
  int Refusals() const { return refusals_; }

 private:
  friend struct CardVolumeAccess;
  std::string root_;
  int64_t capacity_, block_;
  int refusals_ = 0;
  ScopedCardVolume* previous_;
};

// Archive, hidden and read-only, as the recorder leaves its files.
bool SetCardFileAttributes(const std::string& path);

// Whether the path lies inside the folder `root` (both compared in their
// full forms; root itself counts as inside). `rest` gets the part after
// root and its separator.
bool PathIsInside(const std::string& path, const std::string& root, std::string* rest = nullptr);

// A card index file that cannot be opened (10058) or read whole (10045):
// the message names the card folder and the file ("SD_VC001/SD_VOICE.PLM")
// and is shown once for that file and id, however often its folder is
// loaded, until the file loads cleanly again (CardFileLoaded).
void ReportCardFileFault(int id, const std::string& filePath);
void CardFileLoaded(const std::string& filePath);

}  // namespace media
