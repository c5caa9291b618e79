#include "fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/filetree.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/private_home.h"

namespace fs = std::filesystem;

namespace orv::fuzz {
namespace {
std::string g_root;
void RemoveRoot() { orv::test::RemoveTree(g_root); }
}  // namespace

// A non-empty g_root marks setup as done, so calling this for every input costs one test.
void Init() {
  if (!g_root.empty()) return;
  g_root = orv::test::MakePrivateHome("orvfuzz");
  if (g_root.empty()) std::abort();
  std::atexit(RemoveRoot);
  // The recorder transport reports each device it opens on the standard
  // output; a run of millions has no use for it.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  // QCoreApplication keeps references to argc and argv, so they must outlive this call.
  static int argc = 1;
  static char name[] = "orvfuzz";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  orv::LoadTestResources();
  // Every box takes its default answer; nothing waits for a person.
  orv::SetMessageBoxHook([](const orv::MessageBoxRequest& r) { return orv::DefaultAnswer(r.type); });
  static orv::ManualClock clock;
  orv::SetClock(&clock);
  // Progress windows report nowhere.
  SetProgressFactory([](QWidget*, bool) -> std::unique_ptr<IProgress> { return std::make_unique<IProgress>(); });
}

// Only the last level of name is emptied; siblings under its parents survive from earlier inputs.
std::string FreshFolder(const std::string& name) {
  Init();
  const std::string path = g_root + "/work/" + name;
  orv::test::RemoveTree(path);
  fs::create_directories(path);
  return path;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

OutsideWatch::OutsideWatch(std::string scratch) : scratch_(std::move(scratch)) { before_ = List(); }

std::set<std::string> OutsideWatch::List() const {
  Init();
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(g_root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    // The comparison is textual, so scratch_ must be spelled as FreshFolder returned it, without a
    // trailing slash.
    if (path == scratch_) {
      it.disable_recursion_pending();
      continue;
    }
    found.insert(path);
  }
  return found;
}

void OutsideWatch::Check() const {
  for (const std::string& path : List())
    if (!before_.count(path)) {
      std::fprintf(stderr, "written outside the scratch folder %s: %s\n", scratch_.c_str(), path.c_str());
      std::abort();
    }
}

// Empty input still gives one empty part. With most = 2, "a\n--\nb\n--\nc" gives "a" and
// "b\n--\nc", because cutting stops once two parts exist.
std::vector<std::vector<uint8_t>> Split(const uint8_t* data, size_t size, size_t most) {
  static const char kCut[] = "\n--\n";
  std::vector<std::vector<uint8_t>> parts(1);
  for (size_t i = 0; i < size;) {
    if (parts.size() < most && i + 4 <= size && std::memcmp(data + i, kCut, 4) == 0) {
      parts.emplace_back();
      i += 4;
      continue;
    }
    parts.back().push_back(data[i++]);
  }
  return parts;
}

}  // namespace orv::fuzz
