// Helpers every test can use: temporary folders and files.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

// A fresh folder below the test run's private folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path/name (no check that it exists).
  std::string Path(const std::string& name) const;
  // Writes a file (creating its folders) and returns its path.
  std::string File(const std::string& name, const std::string& content) const;
  std::string File(const std::string& name, const std::vector<uint8_t>& content) const;
  // Creates a folder (and its parents) and returns its path.
  std::string Folder(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
// The names in a folder ("." and ".." left out): what a writer left there.
std::set<std::string> NamesIn(const std::string& folder);

// Writes past `bytes` into any file fail (EFBIG) while it lives: a disk
// that fails under the writer, without a special file system (and for root
// too).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(uint64_t bytes);
  ~ScopedFileSizeLimit();

 private:
  uint64_t previousSoft_ = 0;
};

// A small tmpfs mounted at `folder` (created) while it lives, read-only on
// request; mounted() is false where the test may not mount (it then skips).
// MakeReadOnly turns a mounted one read-only with what it holds.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, int kbytes, bool readOnly = false);
  ~ScopedTmpfs();
  bool mounted() const { return mounted_; }
  bool MakeReadOnly();

 private:
  std::string folder_;
  bool mounted_ = false;
};

// The whole process runs under `name` (e.g. "de_DE.UTF-8", a locale whose
// decimal mark is a comma) while it lives, as the program does when the
// user's environment names it; ok() is false (and the test has failed)
// when the locale is not installed (scripts/setup makes de_DE.UTF-8).
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// The private root of this test run (XDG folders and temp dirs live below it).
const std::string& TestRoot();

}  // namespace orv::test
