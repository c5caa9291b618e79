// Halvorine_Notavox: the dictation program.
#include <QApplication>
#include <clocale>

#include "dictation/notavox_app.h"
#include "foundation/controls/controls.h"
#include "foundation/system.h"
#include "services/dictation/dialogs/profile_dialogs.h"

int main(int argc, char** argv) {
  if (!SelectGraphicalPlatform("Halvorine_Notavox")) return 1;
  QApplication application(argc, argv);
  // Until the language's texts are loaded (then the name in that language).
  QApplication::setApplicationDisplayName("Orvatell Dictation");
  // QApplication took the C library's locale from the environment; the
  // libraries that read model and voice files with scanf and strtod
  // (recognition, speech) need the C locale's decimal point. What the user
  // sees follows the user's locale through QLocale all the same.
  std::setlocale(LC_NUMERIC, "C");
  RegisterSkinnedControls();
  RegisterDictationDialogs();
  CNotavoxApp app;
  app.InitInstance(QApplication::arguments().mid(1));
  app.ExitInstance();
  return 0;
}
