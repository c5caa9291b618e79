// Orvatell main program. The main window is not built yet: for now the
// program starts its foundation (single instance, settings, resources, work
// folder) and reports what it found.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "foundation/system.h"
#include "media/dialogs/format_dialogs.h"
#include "operations/dialogs/notice_dialogs.h"
#include "operations/register.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

int main(int argc, char** argv) {
  // Without a display the program still runs what it has.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Orvatell");

  orv::SetApplicationKey("Software\\Halvorine\\Orvatell");
  if (CreateSingleInstanceMutex("Orvatell is running", 1) == 1) {
    std::printf("Orvatell is already running.\n");
    return 0;
  }

  static orv::ResourceModule resources;
  std::string folder = GetProgramFolder();
  resources.LoadLibrary(folder, "English", "Orv1RES");
  resources.LoadLibrary(folder, "English", "Orv1LOC");
  resources.LoadLibrary(folder, "Common", "Orv1CMN");
  orv::SetCurrentResources(&resources);

  // The conversion engine asks through the program's dialogs and keeps to
  // the recorder's limits.
  RegisterConversionDialogs();
  RegisterNoticeDialogs();
  RegisterOperationRules();

  std::printf("Orvatell %s\n", ORVATELL_VERSION);
  std::printf("The main window is not part of this build yet; the foundation is running:\n");
  std::printf("  program folder: %s\n", folder.c_str());
  std::printf("  settings file:  %s\n", orv::AppProfile().FilePath().c_str());
  std::printf("  work folder:    %s\n", GetWorkFolder(0).c_str());
  std::printf("  resources:      %s\n", resources.empty() ? "missing" : "English loaded");
  for (int i = 1; i < argc; ++i) std::printf("  argument:       %s\n", argv[i]);
  return 0;
}
