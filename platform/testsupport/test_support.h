// Helpers every test can use: temporary folders and files.
#pragma once
#include <cstdint>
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

// The private root of this test run (XDG folders and temp dirs live below it).
const std::string& TestRoot();

}  // namespace orv::test
