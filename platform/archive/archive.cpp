/*
 * Packs files and folders into zip archives, and checks, lists, extracts or reads archives,
 * through libzip. Packing walks the sources into an open archive, lets zip_close write a part file
 * beside the target, syncs it and renames it into place. Extraction runs in two passes: CheckAll
 * judges the entries from their headers, then WriteEntry writes them one by one through an
 * Extraction, which remembers what it made so that a failure can be undone. ReadEntry skips the
 * full check and applies the tests to the one matching entry. The two singletons at the end turn
 * results into 1 or 0 and keep the latest one in last_.
 */
#include "platform/archive/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/files/files.h"
#include "platform/files/write_faults.h"

namespace fs = std::filesystem;

namespace orv::archive {
namespace {

// Unix file types as stored in the upper half of an entry's external
// attributes when the archive was made on a Unix-like system.
constexpr uint8_t kOpsysUnix = ZIP_OPSYS_UNIX;

// Discards instead of closing: zip_discard drops pending changes, so an early return while packing
// writes no archive. A successful zip_close frees the handle itself, and the pointer must then be
// released.
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// An open entry belongs to its archive, so a ZipFilePtr must go before the ZipPtr it was opened
// from; the functions here declare it later, which gives that order.
struct FileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

using orv::files::Fd;

// Takes errno for the two kinds of error that come from system calls, so it must be called before
// anything else can change errno. The other kinds leave system_error at 0.
ArchiveResult Fail(ArchiveError e, std::string entry = {}) {
  ArchiveResult r{e, std::move(entry)};
  if (e == ArchiveError::kWriteFailed || e == ArchiveError::kCannotOpen) r.system_error = errno;
  return r;
}

// ZIP_CHECKCONS makes libzip compare the archive's directory with its entry headers on opening, so
// an inconsistent file is turned down before an entry is looked at. `out` is set only on success.
ArchiveResult OpenForReading(const std::string& path, ZipPtr* out) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) {
    // Trouble reaching the file is told apart from trouble with its contents: a missing file gives
    // kCannotOpen, a text file gives kNotAnArchive.
    if (err == ZIP_ER_OPEN || err == ZIP_ER_NOENT || err == ZIP_ER_READ || err == ZIP_ER_MEMORY)
      return Fail(ArchiveError::kCannotOpen, path);
    return Fail(ArchiveError::kNotAnArchive, path);
  }
  out->reset(z);
  return {};
}

// Compares the recorded Unix type with what the entry's name says it is. Entries without readable
// attributes, from other systems or with no type recorded count as ordinary; a folder name needs
// S_IFDIR and a file name S_IFREG.
bool IsLinkOrSpecial(zip_t* z, zip_uint64_t i, bool is_folder) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  if (opsys != kOpsysUnix) return false;
  // The mode sits in the upper 16 bits: a link stored as 0120777 shifted left by 16 comes back as
  // 0120777, and the mask leaves 0120000, which is S_IFLNK.
  const mode_t type = static_cast<mode_t>((attr >> 16) & S_IFMT);
  if (type == 0) return false;  // no type recorded
  return is_folder ? type != S_IFDIR : type != S_IFREG;
}

// An entry that passed CheckAll. `index` finds it again in the same open archive, `clean` is the
// path it is written to, and `name` is kept as stored for listings and error reports.
struct CheckedEntry {
  zip_uint64_t index = 0;
  std::string clean;  // safe relative name
  bool is_folder = false;
  uint64_t size = 0;
  std::string name;
};

// Checks every entry; fills `out` with the ones to extract.
ArchiveResult CheckAll(zip_t* z, const Limits& limits, std::vector<CheckedEntry>* out) {
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0) return Fail(ArchiveError::kNotAnArchive);
  if (static_cast<uint64_t>(n) > limits.max_entries) return Fail(ArchiveError::kTooManyEntries);
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return Fail(ArchiveError::kNotAnArchive);
    CheckedEntry e;
    e.index = i;
    e.name = st.name;
    // Errors carry the stored name, since `clean` is not filled in for a refused one.
    if (!IsSafeEntryName(e.name, &e.clean)) return Fail(ArchiveError::kUnsafeName, e.name);
    // Zip marks a folder by a trailing separator; the backslash is accepted too, as
    // IsSafeEntryName treats both alike.
    e.is_folder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    if (IsLinkOrSpecial(z, i, e.is_folder)) return Fail(ArchiveError::kLink, e.name);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return Fail(ArchiveError::kEncrypted, e.name);
    // A missing size counts as 0, so WriteEntry refuses such an entry as soon as it yields a byte.
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // The size is compared alone first, which keeps the sum from wrapping: with the default limit
    // both terms are at most 4 GiB, so a claimed size near 2^64 never reaches the addition.
    if (e.size > limits.max_total_bytes || total + e.size > limits.max_total_bytes)
      return Fail(ArchiveError::kTooLarge, e.name);
    total += e.size;
    // Comes after the checks, so even an entry that makes nothing can still refuse the archive. It
    // also guarantees WriteEntry a non-empty path.
    if (e.clean.empty()) continue;  // "./" and the like: nothing to make
    out->push_back(std::move(e));
  }
  return {};
}

// Cuts a cleaned name at its slashes, dropping empty parts: "a/b" gives "a" and "b", and an empty
// name gives no parts. The loop ends because `start` moves one past the end after the last part.
std::vector<std::string> SplitClean(const std::string& clean) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= clean.size()) {
    size_t slash = clean.find('/', start);
    if (slash == std::string::npos) slash = clean.size();
    if (slash > start) parts.push_back(clean.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Everything made by one extraction, removed again when it fails.
class Extraction {
 public:
  // Borrows root_fd without closing it; the caller must keep it open until the last OpenFolders or
  // Undo.
  Extraction(int root_fd, std::string root) : root_fd_(root_fd), root_(std::move(root)) {}

  // Opens (making when missing) the folders of `parts`, never following a
  // link; returns the folder's descriptor or -1.
  Fd OpenFolders(const std::vector<std::string>& parts, size_t count) {
    // Works on a duplicate, so that replacing `cur` while walking down leaves the root descriptor
    // open for later entries. With a count of 0 this duplicate is the answer.
    Fd cur(::dup(root_fd_));
    std::string rel;
    for (size_t k = 0; k < count && cur; ++k) {
      rel += (rel.empty() ? "" : "/") + parts[k];
      // Making first and looking at EEXIST afterwards leaves no gap between a test and the
      // creation. Only folders really made are recorded, so Undo leaves those that were there
      // before.
      if (::mkdirat(cur.get(), parts[k].c_str(), 0777) == 0) {
        made_.push_back({rel, true});
      } else if (errno != EEXIST) {
        return Fd();
      }
      // EEXIST may also mean a file or a link of that name. O_DIRECTORY and O_NOFOLLOW make the
      // open fail on both, and the loop then ends with an empty descriptor.
      cur = Fd(::openat(cur.get(), parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return cur;
  }

  // To be called only once the file has been created here, since Undo deletes whatever is
  // recorded.
  void MadeFile(const std::string& rel) { made_.push_back({rel, false}); }

  // Removes what was made, through folder handles: a folder this extraction
  // made goes with everything below it (all of it made here too), so the
  // undo works at any depth, far past the path limit.
  void Undo() {
    // Goes in the order of creation, parents first. After "a" is removed with its contents, the
    // recorded "a/b" and "a/b/c.txt" find no parent to open and are skipped.
    for (const auto& [rel, isFolder] : made_) {
      const std::vector<std::string> parts = SplitClean(rel);
      if (parts.empty()) continue;
      Fd parent(::dup(root_fd_));
      for (size_t k = 0; k + 1 < parts.size() && parent; ++k) {
        parent = Fd(::openat(parent.get(), parts[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      if (!parent) continue;  // removed already with a folder above it
      orv::files::RemoveTreeAt(parent.get(), parts.back());
    }
    made_.clear();
  }

 private:
  int root_fd_;
  std::string root_;
  // Paths relative to the root in the order they were made, with true for a folder.
  std::vector<std::pair<std::string, bool>> made_;
};

// Writes one checked entry below the extraction's root. `total` runs on across the entries of one
// extraction, so the byte limit holds for their sum. A failure leaves a partial file behind for
// the caller's Undo.
ArchiveResult WriteEntry(zip_t* z, const CheckedEntry& e, Extraction& ex, uint64_t* total,
                         const Limits& limits) {
  const auto parts = SplitClean(e.clean);
  if (e.is_folder) {
    Fd dir = ex.OpenFolders(parts, parts.size());
    return dir ? ArchiveResult{} : Fail(ArchiveError::kWriteFailed, e.name);
  }
  // Parents are made here as needed, because an archive may hold "a/b.txt" without an entry for
  // "a/". CheckAll dropped empty paths, so there is at least one part and the subtraction cannot
  // wrap.
  Fd dir = ex.OpenFolders(parts, parts.size() - 1);
  if (!dir) return Fail(ArchiveError::kWriteFailed, e.name);
  // Opened before the old file is unlinked, so an entry libzip cannot open leaves an existing file
  // in place.
  ZipFilePtr in(zip_fopen_index(z, e.index, 0));
  if (!in) {
    const int ze = zip_error_code_zip(zip_get_error(z));
    if (ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_ENCRNOTSUPP)
      return Fail(ArchiveError::kEncrypted, e.name);
    return Fail(ArchiveError::kDamaged, e.name);
  }
  const std::string& leaf = parts.back();
  // An existing file is replaced; an existing link is removed, not followed.
  struct stat st;
  if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(dir.get(), leaf.c_str(), 0);
  // O_EXCL insists on a fresh file: whatever still has this name, such as a folder or a link put
  // there since the unlink, makes the open fail instead of being written through.
  Fd out(::openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out) return Fail(ArchiveError::kWriteFailed, e.name);
  // Recorded before the first byte, so that a file cut short by a later error is removed too.
  ex.MadeFile(e.clean);
  std::vector<char> buf(1 << 16);
  uint64_t written = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(in.get(), buf.data(), buf.size());
    // Also the path of a wrong checksum, which libzip reports when the end of the data is reached;
    // the bytes are already on disk by then.
    if (got < 0) return Fail(ArchiveError::kDamaged, e.name);
    if (got == 0) break;
    // Counted before writing: an entry claiming 10 bytes but yielding 20 is refused without this
    // block being written.
    written += static_cast<uint64_t>(got);
    *total += static_cast<uint64_t>(got);
    // The claimed size was checked; data beyond it is a lie.
    if (written > e.size || *total > limits.max_total_bytes) return Fail(ArchiveError::kTooLarge, e.name);
    const char* p = buf.data();
    zip_int64_t left = got;
    // write may take fewer bytes than asked or be interrupted by a signal, so the rest is offered
    // again until the block is gone.
    while (left > 0) {
      const ssize_t w = ::write(out.get(), p, static_cast<size_t>(left));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Fail(ArchiveError::kWriteFailed, e.name);
      }
      p += w;
      left -= w;
    }
  }
  // Too much data was caught in the loop, so this finds an entry that ended early.
  if (written != e.size) return Fail(ArchiveError::kDamaged, e.name);
  // Closed by hand because some file systems report a failed write only on close.
  if (::close(out.Release()) != 0) return Fail(ArchiveError::kWriteFailed, e.name);
  return {};
}

// Adds one path (relative to base) and, for a folder, all below it.
ArchiveResult AddPath(zip_t* z, const fs::path& base, const fs::path& rel) {
  std::error_code ec;
  const fs::path full = base / rel;
  // symlink_status looks at the link itself, so a link to a folder is left out below and never
  // walked into.
  const auto st = fs::symlink_status(full, ec);
  if (ec || !fs::exists(st)) return Fail(ArchiveError::kSourceMissing, full.string());
  if (fs::is_symlink(st)) return {};  // links are left out
  const std::string name = rel.generic_string();
  if (fs::is_directory(st)) {
    // The folder gets an entry of its own before its children, which is how an empty folder
    // survives packing.
    if (zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) return Fail(ArchiveError::kWriteFailed, name);
    std::vector<fs::path> children;
    // A failed step sets `ec` and ends the loop; it is tested afterwards so that a half-read
    // folder is not packed as if whole.
    for (fs::directory_iterator it(full, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path().filename());
    if (ec) return Fail(ArchiveError::kSourceMissing, full.string());
    // Directory order is not specified; sorting gives the same entry order for the same tree.
    std::sort(children.begin(), children.end());
    for (const auto& c : children)
      if (auto r = AddPath(z, base, rel / c); !r) return r;
    return {};
  }
  if (!fs::is_regular_file(st)) return {};  // devices, sockets: left out
  // Names the file from offset 0 to its end. libzip reads the contents in zip_close, so the file
  // must still be there then.
  zip_source_t* src = zip_source_file(z, full.c_str(), 0, -1);
  if (!src) return Fail(ArchiveError::kSourceMissing, full.string());
  if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    // zip_file_add takes the source over only when it succeeds; after a failure it is still ours
    // to free.
    zip_source_free(src);
    return Fail(ArchiveError::kWriteFailed, name);
  }
  return {};
}

}  // namespace

bool IsSafeEntryName(const std::string& name, std::string* clean) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  // The name is later passed on as a C string, where a NUL would cut it to something other than
  // what was checked.
  if (name.find('\0') != std::string::npos) return false;
  // A drive letter ("C:", "c:\x") anywhere at the start of the name.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  std::string out;
  const std::string_view whole(name);
  size_t start = 0;
  while (start <= whole.size()) {
    size_t sep = whole.find_first_of("/\\", start);
    if (sep == std::string_view::npos) sep = whole.size();
    const std::string_view part = whole.substr(start, sep - start);
    // Only a whole part of two dots is refused, so "a..b/c.." passes. Even "a/../b", which would
    // stay inside, is turned down.
    if (part == "..") return false;
    if (part.find(':') != std::string_view::npos) return false;  // alternate streams, drives
    // Empty and "." parts vanish: "./a//b/" becomes "a/b", and "./" becomes an empty name that
    // still counts as safe.
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = sep + 1;
  }
  if (clean) *clean = out;
  return true;
}

ArchiveResult CreateFromPaths(const std::string& archive_path, const std::string& base,
                              const std::vector<std::string>& relative_paths) {
  // Written beside the target under a private name and renamed when complete.
  const fs::path target(archive_path);
  // For "x/p.hvc" this is "x/.p.hvc.part". Being in the same folder keeps it on the same file
  // system, which the rename needs.
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
  std::error_code ec;
  // A part file left by an interrupted run would make ZIP_EXCL fail.
  fs::remove(temp, ec);
  // The reason of a failed write, taken before the part file goes.
  auto writeFailed = [&](int error) {
    ArchiveResult r = Fail(ArchiveError::kWriteFailed, archive_path);
    // Overrides the errno taken by Fail with the reason passed in; 0 becomes EIO, so a failed
    // write never reports system error 0.
    r.system_error = error ? error : EIO;
    fs::remove(temp, ec);
    return r;
  };
  // Write steps: the archive made, written whole by libzip, put in place.
  if (WriteStepFails()) return Fail(ArchiveError::kCannotOpen, archive_path);
  int err = 0;
  ZipPtr z(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err));
  if (!z) return Fail(ArchiveError::kCannotOpen, archive_path);
  for (const auto& rel : relative_paths) {
    const fs::path relp = fs::path(rel).lexically_normal();
    // Normalizing first moves any climb to the front: "a/../../x" becomes "../x", so looking at
    // the first component is enough.
    if (relp.is_absolute() || relp.empty() || *relp.begin() == "..") {
      return Fail(ArchiveError::kUnsafeName, rel);
    }
    if (auto r = AddPath(z.get(), fs::path(base), relp); !r) return r;
  }
  if (WriteStepFails()) return writeFailed(errno);
  // The sources are read and the part file is written here. After a failure the handle is still
  // ours, and ZipCloser discards it.
  if (zip_close(z.get()) != 0) {
    const int error = zip_error_code_system(zip_get_error(z.get()));
    return writeFailed(error > 0 ? error : errno);
  }
  // zip_close has freed the archive; without the release ZipCloser would free it again.
  z.release();
  // libzip writes nothing for an archive without entries.
  if (!fs::exists(temp, ec)) return Fail(ArchiveError::kSourceMissing, base);
  // On the disk before it takes the old archive's place.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // Saved first, as close may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return writeFailed(error);
  }
  ::close(fd);
  if (WriteStepFails()) return writeFailed(errno);
  // Replaces an existing archive in one step, so a reader finds either the old one or the complete
  // new one.
  fs::rename(temp, target, ec);
  if (ec) return writeFailed(ec.value());
  files::SyncFolderOf(archive_path);
  return {};
}

ArchiveResult CreateFromFolder(const std::string& archive_path, const std::string& base,
                               const std::string& folder) {
  return CreateFromPaths(archive_path, base, {folder});
}

// `entries` may be null, which is how Validate uses it. The vector is replaced only after the
// checks pass, so a refused archive leaves it as it was. Entries with an empty clean name are not
// listed.
ArchiveResult List(const std::string& archive_path, std::vector<EntryInfo>* entries, const Limits& limits) {
  ZipPtr z;
  if (auto r = OpenForReading(archive_path, &z); !r) return r;
  std::vector<CheckedEntry> checked;
  if (auto r = CheckAll(z.get(), limits, &checked); !r) return r;
  if (entries) {
    entries->clear();
    for (const auto& e : checked) entries->push_back({e.name, e.size, e.is_folder});
  }
  return {};
}

ArchiveResult Validate(const std::string& archive_path, const Limits& limits) {
  return List(archive_path, nullptr, limits);
}

ArchiveResult ExtractAll(const std::string& archive_path, const std::string& target, const Limits& limits) {
  ZipPtr z;
  if (auto r = OpenForReading(archive_path, &z); !r) return r;
  std::vector<CheckedEntry> entries;
  // Comes before the target is created, so an archive refused by its headers leaves nothing on
  // disk.
  if (auto r = CheckAll(z.get(), limits, &entries); !r) return r;
  std::error_code ec;
  // The error is not looked at here because opening the folder next fails when it could not be
  // made.
  fs::create_directories(target, ec);
  Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return Fail(ArchiveError::kWriteFailed, target);
  Extraction ex(root.get(), target);
  uint64_t total = 0;
  for (const auto& e : entries) {
    if (auto r = WriteEntry(z.get(), e, ex, &total, limits); !r) {
      // Needs `root` still open. The target folder itself is not recorded and stays, even when it
      // was created here.
      ex.Undo();
      return r;
    }
  }
  return {};
}

ArchiveResult ReadEntry(const std::string& archive_path, const std::string& entry_name, std::string* data,
                        bool* found, uint64_t max_bytes) {
  if (data) data->clear();
  if (found) *found = false;
  ZipPtr z;
  // Opened before the wanted name is judged, so a broken archive is reported whatever name is
  // asked for. An unsafe or empty name then counts as not found.
  if (auto r = OpenForReading(archive_path, &z); !r) return r;
  std::string wanted;
  if (!IsSafeEntryName(entry_name, &wanted) || wanted.empty()) return {};
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    std::string clean;
    // Both names are compared in their clean form, so "a\b" finds "a/b". Unsafe names elsewhere in
    // the archive are passed over, not reported, and the first matching file wins.
    if (!name || !IsSafeEntryName(name, &clean) || clean != wanted) continue;
    const std::string sname(name);
    if (sname.back() == '/' || sname.back() == '\\') continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return Fail(ArchiveError::kDamaged, sname);
    if (IsLinkOrSpecial(z.get(), static_cast<zip_uint64_t>(i), false)) return Fail(ArchiveError::kLink, sname);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return Fail(ArchiveError::kEncrypted, sname);
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // Checked before the buffer of that size is allocated.
    if (size > max_bytes) return Fail(ArchiveError::kTooLarge, sname);
    ZipFilePtr in(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
    if (!in) return Fail(ArchiveError::kDamaged, sname);
    std::string buf(size, '\0');
    zip_int64_t got = size ? zip_fread(in.get(), buf.data(), size) : 0;
    char extra;
    // The extra read must give exactly 0: 1 means more data than claimed, and a negative value an
    // error such as a bad checksum, which libzip detects at the end of the data.
    if (got < 0 || static_cast<uint64_t>(got) != size || zip_fread(in.get(), &extra, 1) != 0)
      return Fail(ArchiveError::kDamaged, sname);
    if (data) *data = std::move(buf);
    if (found) *found = true;
    return {};
  }
  return {};
}

const char* ErrorText(ArchiveError error) {
  // Has no default, so compilers can warn when a new error lacks a text; the return below serves
  // values outside the enum.
  switch (error) {
    case ArchiveError::kNone: return "no error";
    case ArchiveError::kCannotOpen: return "the archive cannot be opened";
    case ArchiveError::kNotAnArchive: return "not a zip archive, or a damaged one";
    case ArchiveError::kUnsafeName: return "an entry name points outside the target folder";
    case ArchiveError::kLink: return "an entry is a link or a special file";
    case ArchiveError::kEncrypted: return "an entry is encrypted";
    case ArchiveError::kTooManyEntries: return "too many entries";
    case ArchiveError::kTooLarge: return "the contents are too large";
    case ArchiveError::kDamaged: return "an entry cannot be read";
    case ArchiveError::kWriteFailed: return "a file cannot be written";
    case ArchiveError::kSourceMissing: return "a file to pack is missing";
  }
  return "unknown error";
}

}  // namespace orv::archive

namespace orv {

CZipArchiver& CZipArchiver::GetInstance() {
  static CZipArchiver instance;
  return instance;
}

// Without a base the path is split into parent and name: "/x/dir" gives "/x" and "dir". With a
// trailing slash has_filename is false, so one more parent step gives the same pair.
int CZipArchiver::AddFolder(const std::string& folder, const std::string& archive_path, const std::string& base) {
  if (base.empty()) {
    const fs::path f = fs::path(folder).lexically_normal();
    const fs::path name = f.has_filename() ? f.filename() : f.parent_path().filename();
    const fs::path parent = f.has_filename() ? f.parent_path() : f.parent_path().parent_path();
    last_ = archive::CreateFromFolder(archive_path, parent.string(), name.string());
  } else {
    last_ = archive::CreateFromFolder(archive_path, base, folder);
  }
  return last_ ? 1 : 0;
}

int CZipArchiver::AddFiles(const std::vector<std::string>& files, const std::string& archive_path,
                           const std::string& base) {
  if (!base.empty()) {
    last_ = archive::CreateFromPaths(archive_path, base, files);
    return last_ ? 1 : 0;
  }
  // Without a base each file is stored under its own name.
  std::vector<std::string> names;
  std::string parent;
  for (const auto& f : files) {
    const fs::path p(f);
    if (parent.empty()) parent = p.parent_path().string();
    // The names are stored without folders and need one common base: "/x/a.txt" followed by
    // "/y/b.txt" is refused at the second file, before an archive is begun.
    if (p.parent_path().string() != parent) {
      last_ = {archive::ArchiveError::kUnsafeName, f};
      return 0;
    }
    names.push_back(p.filename().string());
  }
  // An empty list gets this far and fails with kSourceMissing, since no part file appears.
  last_ = archive::CreateFromPaths(archive_path, parent, names);
  return last_ ? 1 : 0;
}

CUnzipDll& CUnzipDll::GetInstance() {
  static CUnzipDll instance;
  return instance;
}

int CUnzipDll::Validate(const std::string& archive_path) {
  last_ = archive::Validate(archive_path);
  return last_ ? 1 : 0;
}

int CUnzipDll::ExtractAll(const std::string& archive_path, const std::string& folder) {
  last_ = archive::ExtractAll(archive_path, folder);
  return last_ ? 1 : 0;
}

// Needs SetArchive first. A missing entry gives false here although last_ holds success, so
// LastResult tells the two cases apart.
bool CUnzipDll::UnzipToMemory(const std::string& entry, std::string* data) {
  bool found = false;
  last_ = archive::ReadEntry(archive_, entry, data, &found);
  return last_ && found;
}

int ExtractArchive(const std::string& archive_path, const std::string& folder) {
  CUnzipDll& u = CUnzipDll::GetInstance();
  // && binds tighter than ?:, so the result is 1 only when both calls give non-zero.
  return u.Load() && u.ExtractAll(archive_path, folder) ? 1 : 0;
}

int UnzipEntryToMemory(const std::string& archive_path, const std::string& entry, std::string* data) {
  CUnzipDll& u = CUnzipDll::GetInstance();
  if (!u.Load()) return 0;
  u.SetArchive(archive_path);
  u.UnzipToMemory(entry, data);
  // Asks LastResult instead of using UnzipToMemory's answer, which is what turns a missing entry
  // into 1 with empty data.
  return u.LastResult() ? 1 : 0;
}

}  // namespace orv
