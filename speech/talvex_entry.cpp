// The library's entry point: the only symbol it exports.
#include <QApplication>
#include <memory>

#include "foundation/controls/controls.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "speech/talvex_api.h"
#include "speech/talvex_app.h"
#include "speech/talvex_dlg.h"
#include "speech/talvex_resources.h"


// Runs the speech dialog modally and carries the mode and the voice choice into it and back out to
// the caller and CTalvexApp. Without a QApplication, mode or params it returns -1 before changing
// anything. The key, the library's resources and the skinned controls are set up before the dialog
// is built. The dialog sits in an inner block so that it is destroyed while those resources are
// still current; only then are the caller's put back.
extern "C" __attribute__((visibility("default"))) int RunTalvex(int* mode, TalvexParams* params) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !mode || !params) return -1;
  static bool registered = false;
  // Profile values the dialog reads (the work folder) are the main program's.
  orv::SetApplicationKey("Software\\Halvorine\\Orvatell");
  orv::ResourceModule* previous = orv::SetCurrentResources(&talvex::LibraryResources(params->resourceLibrary));
  if (!registered) {
    RegisterSkinnedControls();
    registered = true;
  }
  CTalvexApp& app = CTalvexApp::GetInstance();
  app.m_nUiLanguage = params->uiLanguage;
  int result;
  {
    TalvexDlg dlg(*mode, &app, params->hostWindow, params->fileToOpen ? params->fileToOpen : "", params->loadAtStart);
    dlg.m_strLanguageName = app.m_strLanguageName;
    dlg.m_wVoiceLanguage = app.m_wVoiceLanguage;
    dlg.m_strVoiceName = app.m_strVoiceName;
    result = dlg.DoModal();
    *mode = dlg.GetMode();
    app.m_strLanguageName = dlg.m_strLanguageName;
    app.m_wVoiceLanguage = dlg.m_wVoiceLanguage;
    app.m_strVoiceName = dlg.m_strVoiceName;
  }
  orv::SetCurrentResources(previous);
  return result;
}
