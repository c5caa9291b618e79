/*
 * Builds sealed test cards and turns a card's files into values that can be compared. A test takes
 * a snapshot, runs an operation, takes another and lists the differences, blanking dates first
 * where two runs may differ in them. The rest supports repeated runs: a search for the least room
 * an operation accepts, a fast disk that hands out new card roots, and a look for leftover writer
 * files.
 */
#include "operations/tests/ops_fixture.h"

#include <algorithm>
#include <filesystem>

#include "foundation/filetree.h"
#include "platform/attributes/attributes.h"

namespace fs = std::filesystem;

namespace opstest {

// A walk that fails ends the loop without throwing, so a root that does not exist gives an empty
// state.
CardState SnapshotCard(const std::string& root) {
  CardState state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string path = it->path().string();
    state[fs::relative(it->path(), root).string()] = {cardtest::Read(path),
                                                      orv::GetFileAttributesOf(path).value_or(0)};
  }
  return state;
}

std::vector<std::string> FoldersBelow(const std::string& root) {
  std::vector<std::string> folders;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory()) folders.push_back(fs::relative(it->path(), root).string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

void SealCard(const std::string& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file())
      orv::SetFileAttributesOf(it->path().string(), orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive);
}

// "-" marks a file only in `a`, "+" one only in `b`. Attributes are compared only when the bytes
// agree, so a file is named once.
std::vector<std::string> Differences(const CardState& a, const CardState& b) {
  std::vector<std::string> names;
  for (const auto& [name, value] : a) {
    auto it = b.find(name);
    if (it == b.end())
      names.push_back("-" + name);
    else if (it->second.first != value.first)
      names.push_back("bytes " + name);
    else if (it->second.second != value.second)
      names.push_back("attributes " + name);
  }
  for (const auto& [name, value] : b)
    if (!a.count(name)) names.push_back("+" + name);
  return names;
}

CardState WithoutDates(CardState state) {
  for (auto& [name, file] : state) {
    if (name.size() < 12 || name.compare(name.size() - 12, 12, "SD_VOICE.TKM") != 0) continue;
    // Blanks bytes 81 to 87 of each whole 1024-byte record: in a 2048-byte index, those at 81 and
    // at 1105. A shorter tail is left alone.
    for (size_t at = 0; at + 1024 <= file.first.size(); at += 1024) std::fill_n(file.first.begin() + static_cast<ptrdiff_t>(at + 81), 7, 0);
  }
  return state;
}

// Halving works only if `accepted` stays true for all larger sizes once it is true. With `most`
// 256 the first try is 128 blocks, or 262144 bytes; `most` itself is never tried.
int LeastRoom(const std::function<bool(int64_t)>& accepted, int most) {
  int low = 0, high = most;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (accepted(int64_t{mid} * 2048))
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

void OpsTest::AddTakes(int count, size_t size) {
  for (int n = 1; n <= count; ++n) copytest::AddRecording(folder, n, kCodecAdpcm2, kModeSP, size, 2004, "Take " + std::to_string(n));
  SealCard(card.root());
}

}  // namespace opstest

namespace opstest {
FastDisk::FastDisk() {
  mount_ = std::make_unique<convtest::ScopedTmpfs>(base_.Path("fast"), 65536);
  where_ = mount_->mounted() ? base_.Path("fast") : base_.path();
  SetWorkFolder(where_ + "/work/");
}

FastDisk::~FastDisk() {
  // The work folder lies on the mount, so it is changed before the mount is released.
  SetWorkFolder("");
  mount_.reset();
}

std::string FastDisk::Root() {
  std::string root = where_ + "/card" + std::to_string(++next_);
  fs::create_directories(root);
  return root;
}

bool HasStrayWriterFiles(const std::string& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().find(".orvnew-") != std::string::npos) return true;
  return false;
}
}  // namespace opstest
