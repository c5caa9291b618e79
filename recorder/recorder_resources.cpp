#include "recorder/recorder_resources.h"

#include <filesystem>

#include "platform/resources/resources.h"

bool LoadRecorderResources(orv::ResourceModule& module, const std::string& bundlePath) {
  namespace fs = std::filesystem;
  std::string programFolder = orv::ProgramFileFolder();
  std::string language = "English";
  if (!bundlePath.empty()) {
    const fs::path bundle(bundlePath);
    language = bundle.parent_path().filename().string();
    programFolder = bundle.parent_path().parent_path().parent_path().string() + "/";
  }
  bool loaded = module.LoadLibrary(programFolder, language, "Halvorine_TapewellRes");
  // The recorder's own art is drawn once, in the English bundle; it goes
  // before the main program's art it replaces.
  if (language != "English")
    module.Add(orv::ResourceBundle::Load(programFolder + "resources/English/Halvorine_TapewellRes.rcc"));
  module.LoadLibrary(programFolder, language, "Orv1RES");
  module.LoadLibrary(programFolder, "Common", "Orv1CMN");
  return loaded;
}
