// Zip archives through libzip with typed calls: no command lines, no current
// directory. Extraction treats every archive as hostile: it refuses entry
// names that climb out ("..", absolute names, drive letters), links and other
// special files, encrypted entries, archives with too many entries or too many
// bytes, and it writes only inside its target folder (no link inside the
// target is followed). A failed extraction removes what it wrote.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orv::archive {

enum class ArchiveError {
  kNone = 0,
  kCannotOpen,      // the archive file cannot be opened or created
  kNotAnArchive,    // not a zip archive, or truncated / inconsistent
  kUnsafeName,      // an entry name leaves the target ("..", absolute, drive)
  kLink,            // a link or other special file
  kEncrypted,       // an encrypted entry (no password is ever used)
  kTooManyEntries,  // more entries than the limit
  kTooLarge,        // an entry or the total is larger than the limit
  kDamaged,         // an entry cannot be read (checksum, method, short data)
  kWriteFailed,     // a file or folder of the target cannot be written
  kSourceMissing,   // a file or folder to pack does not exist
};

struct ArchiveResult {
  ArchiveError error = ArchiveError::kNone;
  std::string entry;  // the entry or file the error is about, when there is one
  int system_error = 0;  // errno of a write or open that failed
  explicit operator bool() const { return error == ArchiveError::kNone; }
};

// Limits of one extraction or read. The total counts the bytes really
// written, not what the archive claims.
struct Limits {
  uint64_t max_entries = 10000;
  uint64_t max_total_bytes = 4ull << 30;
};

struct EntryInfo {
  std::string name;  // as stored, with '/' separators
  uint64_t size = 0;
  bool is_folder = false;
};

// Whether an entry name is safe to extract: relative, no "..", no drive
// letter, '/' or '\' as separators. On success `clean` is the name's
// components joined by '/' ("." parts dropped; empty for the root itself).
bool IsSafeEntryName(const std::string& name, std::string* clean = nullptr);

// Packs `folder` (a path relative to `base`) and everything below it into a
// new archive at `archive_path`; stored names are relative to `base`. Hidden
// files are included; links are left out. The archive is written beside its
// target and renamed over it only when complete, so a failure leaves no
// archive (and any earlier file of that name untouched).
ArchiveResult CreateFromFolder(const std::string& archive_path, const std::string& base,
                               const std::string& folder);
// Packs files and folders (each relative to `base`, folders with their
// contents) into a new archive, as CreateFromFolder.
ArchiveResult CreateFromPaths(const std::string& archive_path, const std::string& base,
                              const std::vector<std::string>& relative_paths);

// Opens the archive and checks every entry as an extraction would, without
// writing anything.
ArchiveResult Validate(const std::string& archive_path, const Limits& limits = {});
// Lists the entries (after the same checks as Validate).
ArchiveResult List(const std::string& archive_path, std::vector<EntryInfo>* entries,
                   const Limits& limits = {});
// Extracts every entry into `target` (created when missing). Existing files
// of the same names are replaced.
ArchiveResult ExtractAll(const std::string& archive_path, const std::string& target,
                         const Limits& limits = {});
// Reads one entry (exact name; '\' and '/' are the same) into memory. When it
// is not in the archive the result is success with *found false and empty data.
ArchiveResult ReadEntry(const std::string& archive_path, const std::string& entry_name,
                        std::string* data, bool* found = nullptr, uint64_t max_bytes = 64ull << 20);

// Short English description of an error, for logs.
const char* ErrorText(ArchiveError error);

}  // namespace orv::archive

namespace orv {

// The program's archiver: packs folders and files into zip archives.
// Results are 1 on success, 0 on failure.
class CZipArchiver {
 public:
  static CZipArchiver& GetInstance();
  int Load() { return 1; }
  // Packs `folder` relative to `base` (or, without a base, the folder's own
  // parent) into `archive`.
  int AddFolder(const std::string& folder, const std::string& archive, const std::string& base = {});
  // Packs files (relative to `base`, or absolute without one) into `archive`.
  int AddFiles(const std::vector<std::string>& files, const std::string& archive,
               const std::string& base = {});
  const archive::ArchiveResult& LastResult() const { return last_; }

 private:
  archive::ArchiveResult last_;
};

// The program's unpacker. Results are 1 on success, 0 on failure.
class CUnzipDll {
 public:
  static CUnzipDll& GetInstance();
  int Load() { return 1; }
  int Validate(const std::string& archive);
  int ExtractAll(const std::string& archive, const std::string& folder);
  void SetArchive(const std::string& archive) { archive_ = archive; }
  // Reads one entry of the archive set by SetArchive; false when it is
  // missing or cannot be read.
  bool UnzipToMemory(const std::string& entry, std::string* data);
  const archive::ArchiveResult& LastResult() const { return last_; }

 private:
  std::string archive_;
  archive::ArchiveResult last_;
};

// Load, then ExtractAll: 1 only when both succeed.
int ExtractArchive(const std::string& archive, const std::string& folder);
// Reads one entry into `data`; 1 also when the entry is missing (data empty),
// 0 when the archive cannot be read.
int UnzipEntryToMemory(const std::string& archive, const std::string& entry, std::string* data);

}  // namespace orv
