#include "platform/qtdialogs/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <map>
#include <memory>
#include <utility>

#include "platform/resources/resources.h"

namespace orv {

namespace {

// Qt's texts that its own translations may lack, by context and source text,
// and the string that holds them in the interface language. (Qt's Japanese
// translation has none of the file icon provider's, so the file dialog's type
// column said "Folder".)
constexpr int kMsgFileTypeDrive = 13790, kMsgFileTypeFolder = 13791, kMsgFileTypeUnknown = 13792;
constexpr struct {
  const char* context;
  const char* source;
  int id;
} kSuppliedTexts[] = {{"QAbstractFileIconProvider", "Drive", kMsgFileTypeDrive},
                      {"QAbstractFileIconProvider", "Folder", kMsgFileTypeFolder},
                      {"QAbstractFileIconProvider", "Unknown", kMsgFileTypeUnknown}};

// Answers only the texts above; Qt's own translation, installed after it,
// is asked first, so a text Qt has keeps Qt's words.
class SuppliedTexts : public QTranslator {
 public:
  SuppliedTexts() {
    for (const auto& t : kSuppliedTexts) {
      const std::string text = LoadStr(t.id);
      if (!text.empty() && text != t.source) texts_[{t.context, t.source}] = QString::fromStdString(text);
    }
  }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source) return {};
    const auto it = texts_.find({context, source});
    return it == texts_.end() ? QString() : it->second;
  }
  bool isEmpty() const override { return texts_.empty(); }

 private:
  std::map<std::pair<std::string, std::string>, QString> texts_;
};

struct Installed {
  std::unique_ptr<QTranslator> supplied;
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
  for (auto* installed : {&current.translator, &current.supplied})
    if (*installed) {
      QCoreApplication::removeTranslator(installed->get());
      installed->reset();
    }
  current.language = "English";
  const char* code = QtLanguageCode(languageFolder);
  if (!code) return languageFolder == "English";
  auto supplied = std::make_unique<SuppliedTexts>();
  if (!supplied->isEmpty() && QCoreApplication::installTranslator(supplied.get())) current.supplied = std::move(supplied);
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
