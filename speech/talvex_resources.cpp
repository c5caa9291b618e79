/*
 * Builds the resource lookup for one language, that language's bundle added first, and keeps it
 * until another key is asked for.
 */
#include "speech/talvex_resources.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace talvex {
namespace {

std::unique_ptr<orv::ResourceModule> g_resources;
std::string g_resourceKey;

// A backslash is looked for first, so "German\X.dll" gives "German"; a bare word such as "German"
// comes back unchanged.
std::string LanguageOf(const std::string& library) {
  // "<Language>\Halvorine_TalvexRes.dll" or a bundle path
  // ".../resources/<Language>/Halvorine_TalvexRes.rcc".
  const QFileInfo info(QString::fromStdString(library));
  if (library.find('\\') != std::string::npos) return library.substr(0, library.find('\\'));
  if (info.suffix() == "rcc") return info.dir().dirName().toStdString();
  return library.empty() ? "English" : library;
}

}  // namespace

orv::ResourceModule& LibraryResources(const char* library) {
  const std::string key = library && *library ? library : "English";
  if (!g_resources || key != g_resourceKey) {
    auto module = std::make_unique<orv::ResourceModule>();
    const std::string folder = orv::ProgramFileFolder();
    const QFileInfo info(QString::fromStdString(key));
    // A bundle path that names no existing file takes the other branch, under the language of its
    // folder.
    if (info.suffix() == "rcc" && info.exists()) {
      module->Add(orv::ResourceBundle::Load(key));
      if (LanguageOf(key) != "English")
        module->AddFallback(orv::ResourceBundle::Load(folder + "resources/English/Halvorine_TalvexRes.rcc"));
    } else {
      module->LoadLibrary(folder, LanguageOf(key), "Halvorine_TalvexRes");
    }
    module->LoadLibrary(folder, "Common", "Halvorine_TalvexRes");
    // The main program's language bundle holds the labelled button art the
    // message boxes and dialogs share (OK, Cancel, Yes, No, ...).
    module->LoadLibrary(folder, LanguageOf(key), "Orv1RES");
    module->LoadLibrary(folder, "Common", "Orv1CMN");
    // This destroys the module kept before, so a reference returned for another key must no longer
    // be used.
    g_resources = std::move(module);
    g_resourceKey = key;
  }
  return *g_resources;
}

}  // namespace talvex
