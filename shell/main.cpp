// Orvatell: the main program.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "media/conversion/dialogs/format_dialogs.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/dialogs/notice_dialogs.h"
#include "operations/register.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "platform/drives/drives.h"
#include "services/dialogs/folder_dialogs.h"
#include "foundation/system.h"
#include "shell/app.h"
#include "shell/explorer.h"

int main(int argc, char** argv) {
  if (!SelectGraphicalPlatform("Orvatell")) return 1;
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Orvatell");
  // QApplication took the C library's locale from the environment; the
  // libraries that read model and voice files with scanf and strtod
  // (recognition, speech) need the C locale's decimal point. What the user
  // sees follows the user's locale through QLocale all the same.
  std::setlocale(LC_NUMERIC, "C");
  // A folder offered as a card beside the drives (the run command's demo card).
  if (const char* demo = getenv("ORVATELL_DEMO_CARD"); demo && *demo) orv::SetExtraDrives({DemoCardDrive(demo)});
  // The conversion engine asks through these dialogs and keeps to the
  // copy limits and the unsupported-recording check.
  RegisterConversionDialogs();
  RegisterNoticeDialogs();
  SetNewPcFolderRunner(RunNewPcFolder);
  RegisterDictationDialogs();
  InstallDictationOptionHooks();
  RegisterOperationRules();

  CQuillcastApp app;
  if (!app.InitInstance(QApplication::arguments().mid(1))) return app.ExitCode();
  QObject::connect(&application, &QApplication::aboutToQuit, [&app] { app.ExitInstance(); });
  return application.exec();
}
