#include "platform/testsupport/private_home.h"

#include <stdlib.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv::test {

namespace {
// The tests check the program's English words, so the message language is
// English whatever the machine speaks. Everything else of the machine's
// locale (numbers, dates, sorting, character set) stays as it is, so a test
// run under a decimal-comma locale still finds a number read the wrong way.
void SpeakEnglishKeepTheRestOfTheLocale() {
  if (const char* all = getenv("LC_ALL"); all && *all) {
    const std::string value = all;
    for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_PAPER",
                                 "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
      setenv(category, value.c_str(), 1);
    unsetenv("LC_ALL");
  }
  setenv("LC_MESSAGES", "C.UTF-8", 1);
  unsetenv("LANGUAGE");
}
}  // namespace

std::string MakePrivateHome(const std::string& prefix) {
  std::string base = fs::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(base.data())) return {};
  for (const char* sub : {"config", "data", "cache", "runtime", "home", "tmp"}) {
    fs::create_directories(base + "/" + sub);
    fs::permissions(base + "/" + sub, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("HOME", (base + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
  setenv("TMPDIR", (base + "/tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SpeakEnglishKeepTheRestOfTheLocale();
  // No test plays on a sound card or changes the speakers of the machine.
  setenv("ORV_SOUND", "null", 1);
  setenv("ORV_MIXER", "memory", 1);
  return base;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

}  // namespace orv::test
