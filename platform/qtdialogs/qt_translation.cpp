#include "platform/qtdialogs/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <memory>

namespace orv {

namespace {

struct Installed {
  std::unique_ptr<QTranslator> translator;
  std::string language = "English";
};

Installed& InstalledTranslation() {
  static Installed installed;
  return installed;
}

const char* QtLanguageCode(const std::string& folder) {
  static const struct {
    const char* folder;
    const char* code;
  } kCodes[] = {{"Japanese", "ja"}, {"German", "de"}, {"French", "fr"}, {"Italian", "it"}, {"Spanish", "es"}};
  for (const auto& c : kCodes)
    if (folder == c.folder) return c.code;
  return nullptr;
}

}  // namespace

bool InstallQtTranslation(const std::string& languageFolder) {
  Installed& current = InstalledTranslation();
  if (!QCoreApplication::instance()) return false;
  if (current.translator) {
    QCoreApplication::removeTranslator(current.translator.get());
    current.translator.reset();
    current.language = "English";
  }
  const char* code = QtLanguageCode(languageFolder);
  if (!code) return languageFolder == "English";
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QString("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get()))
    return false;
  current.translator = std::move(translator);
  current.language = languageFolder;
  return true;
}

std::string InstalledQtTranslation() { return InstalledTranslation().language; }

}  // namespace orv
