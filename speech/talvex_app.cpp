/*
 * Holds the library's application object, made by the first GetInstance, which also runs
 * InitInstance to choose and create the speech folder and register the study file type. The dialog
 * reads its interface language from this object.
 */
#include "speech/talvex_app.h"

#include <memory>

#include "foundation/file_types.h"
#include "foundation/paths.h"

namespace {
std::unique_ptr<CTalvexApp> g_app;
}  // namespace

CTalvexApp& CTalvexApp::GetInstance() {
  if (!g_app) {
    g_app = std::make_unique<CTalvexApp>();
    g_app->InitInstance();
  }
  return *g_app;
}

void CTalvexApp::ResetForTest() { g_app.reset(); }

bool CTalvexApp::InitInstance() {
  const std::string documents = GetMyDocumentsFolder();
  std::string speech = documents;
  if (!speech.empty() && speech.back() != '/') speech += '/';
  speech += "Orvatell/Speech";
  // A folder already chosen is kept and not created again.
  if (m_strLastTextFolder.empty()) {
    m_strLastTextFolder = speech;
    CreateFolderTree(speech);
  }
  if (m_strLastStudyFolder.empty()) {
    m_strLastStudyFolder = speech;
    CreateFolderTree(speech);
  }
  RegisterStudyFileType();
  return true;
}

// The launcher gets "-hlf" as its argument.
int CTalvexApp::RegisterStudyFileType() {
  // The desktop's counterparts of the file type's keys: opening a study
  // file starts the main program on it.
  return orv::RegisterDesktopFileType({
      .name = "hlffile",
      .mimeType = "application/x-hlffile",
      .description = "Halvorine Language File",
      .extension = "hlf",
      .icon = "learningfile_32",
      .launcherName = "Orvatell",
      .program = GetProgramFolder() + "Orvatell",
      .arguments = "-hlf"}) ? 1 : 0;
}
