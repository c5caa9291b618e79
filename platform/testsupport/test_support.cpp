/*
 * Gives tests short-lived surroundings that undo themselves: folders, a file size limit, a small
 * file system and a locale, each set up in a constructor and put back in the destructor. Every
 * temporary folder is a numbered child of the test run's root. The file size limit and the locale
 * belong to the whole process, so they also touch other threads while they last. The free
 * functions read back what a writer left behind, or build a folder tree too deep to reach by one
 * path.
 */
#include "platform/testsupport/test_support.h"

#include <gtest/gtest.h>

#include "platform/testsupport/deep_tree.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orv::test {
namespace {
// Incremented before use, so the first folder of a process is t1; atomic, so two threads can't get
// the same number.
std::atomic<int> g_counter{0};
}

TempDir::TempDir() {
  path_ = TestRoot() + "/t" + std::to_string(++g_counter);
  // The count starts again in each process, so a folder of this name may be left from an earlier
  // one.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files a test made read-only must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::Path(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::File(const std::string& name, const std::string& content) const {
  return File(name, std::vector<uint8_t>(content.begin(), content.end()));
}

std::string TempDir::File(const std::string& name, const std::vector<uint8_t>& content) const {
  std::string p = Path(name);
  // Lets the name hold folders of its own, such as "a/b.txt".
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string TempDir::Folder(const std::string& name) const {
  std::string p = Path(name);
  fs::create_directories(p);
  return p;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFile(const std::string& path) {
  auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // A folder that can't be opened gives the end iterator here, so the result is an empty set.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.insert(entry.path().filename());
  return names;
}

ScopedLocale::ScopedLocale(const char* name) {
  // A null name only asks. The answer is copied because the next setlocale may overwrite it.
  const char* current = std::setlocale(LC_ALL, nullptr);
  previous_ = current ? current : "C";
  ok_ = std::setlocale(LC_ALL, name) != nullptr;
  if (!ok_) ADD_FAILURE() << "the locale " << name << " is not installed (scripts/setup makes it)";
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) {
  // By default this signal kills the process; ignored, the write returns an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previousSoft_ = limit.rlim_cur;
  // Only the soft limit moves, so the destructor can raise it again without privileges.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousSoft_;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedTmpfs::ScopedTmpfs(const std::string& folder, int kbytes, bool readOnly) : folder_(folder) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(kbytes) + "k";
  mounted_ = ::mount("orvtest", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

// Goes down one level at a time by folder descriptor, so no path grows with the depth: 5000 levels
// named "d" would make a path of over 10000 characters, past the 4096 Linux takes in one call.
bool MakeDeepTree(const std::string& top, int depth, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(top, ec);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    // A level that exists already is walked into.
    if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
      ::close(fd);
      return false;
    }
    // A link in place of a folder makes this fail; the loop then ends with a negative descriptor
    // and the result is false.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

ScopedTmpfs::~ScopedTmpfs() {
  // Detaching works even while something below the folder is still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::MakeReadOnly() {
  return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace orv::test
