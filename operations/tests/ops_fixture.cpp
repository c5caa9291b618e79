#include "operations/tests/ops_fixture.h"

#include <filesystem>

#include "platform/attributes/attributes.h"

namespace fs = std::filesystem;

namespace opstest {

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

void OpsTest::AddTakes(int count, size_t size) {
  for (int n = 1; n <= count; ++n) copytest::AddRecording(folder, n, kCodecAdpcm2, kModeSP, size, 2004, "Take " + std::to_string(n));
}

}  // namespace opstest
