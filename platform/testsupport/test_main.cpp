// Test entry point: every test run gets its own private home (XDG folders,
// runtime folder, temporary folder) so that no test touches the user's
// settings or files, and the English resources are loaded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace orv::test {
namespace {
std::string g_root;
}
const std::string& TestRoot() { return g_root; }
}  // namespace orv::test

int main(int argc, char** argv) {
  std::string base = fs::temp_directory_path().string() + "/orvtest-XXXXXX";
  if (!mkdtemp(base.data())) return 2;
  orv::test::g_root = base;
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
  // No test plays on a sound card or changes the speakers of the machine.
  setenv("ORV_SOUND", "null", 1);
  setenv("ORV_MIXER", "memory", 1);

  // Widget tests need an application object; a GUI application serves the
  // engine tests too (images, fonts).
  QApplication* app = nullptr;
  if (!QCoreApplication::instance()) app = new QApplication(argc, argv);

  orv::LoadTestResources();
  // A box no test scripted must never wait for a person: it takes its
  // default answer.
  orv::SetMessageBoxHook([](const orv::MessageBoxRequest& r) { return orv::DefaultAnswer(r.type); });

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  delete app;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(base, ec);
  return rc;
}
