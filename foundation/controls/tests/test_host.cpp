/*
 * Makes four resource bundles from the program folder current while a ScopedSkinResources lives,
 * then restores the previous ones, and activates windows for tests that need focus.
 */
#include "foundation/controls/tests/test_host.h"

#include <QApplication>

ScopedSkinResources::ScopedSkinResources() {
  std::string folder = orv::ProgramFileFolder();
  module_.LoadLibrary(folder, "English", "Orv1RES");
  module_.LoadLibrary(folder, "Common", "Orv1CMN");
  module_.LoadLibrary(folder, "Common", "Halvorine_Std.hvs");
  module_.LoadLibrary(folder, "Common", "Halvorine_Cellular.hvs");
  previous_ = orv::SetCurrentResources(&module_);
}

ScopedSkinResources::~ScopedSkinResources() { orv::SetCurrentResources(previous_); }

void ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  // Lets the pending show and activation events take effect before the caller goes on.
  QApplication::processEvents();
}
