// The library's one export.
#include <QApplication>

#include "foundation/controls/controls.h"
#include "platform/resources/resources.h"
#include "recorder/recorder_api.h"
#include "recorder/recorder_app.h"
#include "recorder/recorder_dlg.h"
#include "recorder/recorder_resources.h"

extern "C" __attribute__((visibility("default"))) int RunRecorder(RecorderParams* params) {
  // The cast also gives null when there is no application object or it is not a QApplication, so
  // -1 is returned before any widget is built.
  if (!params || !qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  // The language's resources become current and stay so after the call.
  static orv::ResourceModule resources;
  // The module is static and so is the same object on each call; it is emptied before the bundle
  // named by these params is loaded.
  resources.Clear();
  LoadRecorderResources(resources, params->resourceLibrary);
  orv::SetCurrentResources(&resources);
  RegisterSkinnedControls();

  RecorderDlg dialog;
  dialog.SetApplication(&CRecorderApp::GetInstance());
  dialog.SetRecordFolder(params->recordFolder);
  dialog.SetHostView(params->hostView);
  dialog.SetShowGuide(params->showGuide);
  dialog.SetGuideMessageType(params->guideMessageType);
  return dialog.DoModal();
}
