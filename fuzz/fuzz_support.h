// What every fuzz target shares: a private home for the run (no target
// touches the user's settings or files), message boxes that answer at once,
// a clock that never waits, and the input cut into parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orv::fuzz {

// Sets the run up on first use.
void Init();
// A folder below the run's private folder, emptied (made when missing).
std::string FreshFolder(const std::string& name);
// Writes bytes into a file (made or replaced).
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Watches the run's private folder outside a scratch folder: an archive
// target extracts and imports inside its scratch folder only, and Check
// aborts (a finding) when anything appeared anywhere else.
class OutsideWatch {
 public:
  explicit OutsideWatch(std::string scratch);
  void Check() const;

 private:
  std::set<std::string> List() const;
  std::string scratch_;
  std::set<std::string> before_;
};

// The input cut at every "\n--\n" into at most `most` parts (the last one
// takes the rest): one input can carry several files.
std::vector<std::vector<uint8_t>> Split(const uint8_t* data, size_t size, size_t most);

// Reads numbers off the front of a part; 0 once it is used up.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  uint32_t Word() { return uint32_t{Byte()} | uint32_t{Byte()} << 8 | uint32_t{Byte()} << 16 | uint32_t{Byte()} << 24; }
  // What is left behind the numbers read.
  std::vector<uint8_t> Rest() const {
    return at_ < bytes_.size() ? std::vector<uint8_t>(bytes_.begin() + static_cast<long>(at_), bytes_.end())
                               : std::vector<uint8_t>();
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace orv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
