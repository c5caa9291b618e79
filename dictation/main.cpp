// Halvorine_Notavox: the dictation program.
#include <QApplication>

#include "dictation/notavox_app.h"
#include "foundation/controls/controls.h"
#include "foundation/system.h"
#include "services/dictation/dialogs/profile_dialogs.h"

int main(int argc, char** argv) {
  if (!SelectGraphicalPlatform("Halvorine_Notavox")) return 1;
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Orvatell Dictation");
  RegisterSkinnedControls();
  RegisterDictationDialogs();
  CNotavoxApp app;
  app.InitInstance(QApplication::arguments().mid(1));
  app.ExitInstance();
  return 0;
}
