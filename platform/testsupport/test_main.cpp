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
#include "platform/testsupport/private_home.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace orv::test {
namespace {
std::string g_root;
}
const std::string& TestRoot() { return g_root; }
}  // namespace orv::test

int main(int argc, char** argv) {
  const std::string base = orv::test::MakePrivateHome("orvtest");
  if (base.empty()) return 2;
  orv::test::g_root = base;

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
  orv::test::RemoveTree(base);
  return rc;
}
