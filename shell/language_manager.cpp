/*
 * Turns the language setting or the POSIX locale into one of six languages, and that into library
 * names, bundle files and a chain of loaded bundles that texts are looked up in. GetStartLanguage
 * comes before the first SetLanguage: it marks the start-up phase, in which no question is asked
 * and the Orv1LOC bundle is not loaded. SetLanguage, LoadCommonModule and LoadSkinModule store
 * their bundle handles first and then call InstallChain, which builds a new chain from the handles
 * held and makes it current. A load that fails does not reach that step.
 */
#include "shell/language_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>


#include "foundation/paths.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_translation.h"
#include "platform/settings/settings.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

namespace {

// Null for kLangAuto and for unknown numbers, so the result is tested before it goes into a path.
const char* LanguageFolder(int language) {
  switch (language) {
    case kLangEnglish: return "English";
    case kLangJapanese: return "Japanese";
    case kLangGerman: return "German";
    case kLangFrench: return "French";
    case kLangItalian: return "Italian";
    case kLangSpanish: return "Spanish";
    default: return nullptr;
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

LanguageLibraries LibraryPathsFor(int language) {
  const char* folder = LanguageFolder(language);
  // Automatic gets the English names without the resource library, so SetLanguage(kLangAuto) stops
  // at its first load with nothing changed.
  if (language == kLangAuto) {
    LanguageLibraries english = LibraryPathsFor(kLangEnglish);
    english.resource.clear();
    return english;
  }
  if (!folder) return {};
  std::string f = std::string(folder) + "\\";
  return {f + "Orv1RES.DLL", f + "Orv1LOC.DLL", f + "Halvorine_TalvexRes.dll", f + "Halvorine_TapewellRes.dll"};
}

std::string BundlePathOf(const std::string& library, const std::string& programFolder) {
  std::string folder = "Common", name = library;
  if (size_t cut = library.find_last_of("\\/"); cut != std::string::npos) {
    folder = library.substr(0, cut);
    name = library.substr(cut + 1);
  }
  // Only ".dll", in any case, is cut off. Another ending stays in front of ".rcc":
  // "Halvorine_Std.hvs" becomes "resources/Common/Halvorine_Std.hvs.rcc".
  std::string lower = Lower(name);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  return programFolder + "resources/" + folder + "/" + name + ".rcc";
}

int LanguageFromLcid(int primaryLanguageId) {
  switch (primaryLanguageId) {
    case 9: return kLangEnglish;
    case 17: return kLangJapanese;
    case 7: return kLangGerman;
    case 12: return kLangFrench;
    case 16: return kLangItalian;
    case 10: return kLangSpanish;
    default: return kLangAuto;
  }
}

int LanguageIdFromLocale(const std::string& locale) {
  // "ll_CC.codeset@modifier"
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  // The language part is matched in any case, the country only in capitals: "EN_gb" is English
  // with the default sub-language 1.
  std::string language = Lower(name.substr(0, name.find('_')));
  std::string country = name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
  static const struct {
    const char* code;
    int primary;
  } kPrimary[] = {{"en", 0x09}, {"ja", 0x11}, {"de", 0x07}, {"fr", 0x0C}, {"it", 0x10}, {"es", 0x0A}};
  int primary = 0;
  for (const auto& p : kPrimary)
    if (language == p.code) primary = p.primary;
  if (primary == 0) return 0;
  int sub = 1;  // the language's default form
  if (primary == 0x09) {
    static const struct {
      const char* country;
      int sub;
    } kEnglish[] = {{"US", 1}, {"GB", 2}, {"AU", 3}, {"CA", 4}, {"NZ", 5}, {"IE", 6}, {"ZA", 7}};
    for (const auto& e : kEnglish)
      if (country == e.country) sub = e.sub;
  }
  // "en_AU.UTF-8" has sub 3 and primary 9, which gives 3 * 1024 + 9 = 0x0C09; "ja_JP" gives
  // 0x0411.
  return (sub << 10) | primary;
}

std::string UserLocaleName() {
  // A variable that is set but empty counts as unset, and the next name is tried.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

bool LangIdListMatches(int languageId, const std::string& list) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%04X", languageId & 0xFFFF);
  std::string want = Lower(id);
  // The whole list must be "0x0000" to match everybody; as one item among others it matches only
  // the id 0.
  if (Lower(list) == "0x0000") return true;
  size_t start = 0;
  // An empty list, or the end after a last comma, gives one empty item, which equals no id.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (Lower(item) == want) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

CLanguageManager::CLanguageManager() : m_strProgramFolder(GetProgramFolder()) {}
CLanguageManager::~CLanguageManager() = default;

int CLanguageManager::GetSystemLanguage() {
  // The mask drops the sub-language: 0x0C09 & 0x3FF is 9, English. An unknown locale gives 0 and
  // so kLangAuto.
  return LanguageFromLcid(LanguageIdFromLocale(UserLocaleName()) & 0x3FF);
}

int CLanguageManager::ReadLanguage() {
  int language = orv::GetProfileInt("Profile", "Language", kLangAuto);
  return language >= kLangEnglish && language <= kLangAuto ? language : kLangAuto;
}

void CLanguageManager::WriteLanguage(int language) { orv::WriteProfileInt("Profile", "Language", language); }

int CLanguageManager::GetStartLanguage() {
  m_bStarting = 1;
  int language = ReadLanguage();
  if (language == kLangAuto) language = GetSystemLanguage();
  return language == kLangAuto ? kLangEnglish : language;
}

ResourceHandle CLanguageManager::LoadLibrary(const std::string& path, bool quiet) {
  // An empty name is not looked up but counts as a failed load, shown as "(none)".
  ResourceHandle bundle = path.empty() ? nullptr : orv::ResourceBundle::Load(BundlePathOf(path, m_strProgramFolder));
  if (!bundle && !quiet) {
    std::string shown = path.empty() ? std::string("(none)") : BundlePathOf(path, m_strProgramFolder);
    orv::ShowMessageBox("failed to load " + shown);
  }
  return bundle;
}

int CLanguageManager::LoadCommonModule() {
  m_strCommonPath = kCommonLibrary;
  // The member takes even a null handle. The chain in force does not change then, but the next one
  // is built without the common bundle.
  m_hCommon = LoadLibrary(m_strCommonPath);
  if (!m_hCommon) return 0;
  InstallChain();
  return 1;
}

ResourceHandle CLanguageManager::LoadSkinModule(const std::string& path) {
  // A skin that cannot be loaded is named and changes nothing: the skin in
  // force stays and the caller leaves the main window as it was.
  ResourceHandle skin = LoadLibrary(path);
  if (skin) {
    m_hSkin = skin;
    InstallChain();
  }
  return skin;
}

std::string CLanguageManager::SkinLibrary(int skin) {
  static const char* kSkins[3] = {"Halvorine_Std.hvs", "Halvorine_Slim.hvs", "Halvorine_Cellular.hvs"};
  return skin >= 1 && skin <= 3 ? kSkins[skin - 1] : "";
}

std::string CLanguageManager::ManualName(int language, const orv::ResourceModule& texts) {
  if (language == kLangEnglish) {
    // The English manual depends on where the user is.
    int id = LanguageIdFromLocale(UserLocaleName());
    int r1 = g_bNonIcVariant ? 10351 : 10304, r2 = g_bNonIcVariant ? 10352 : 10305;
    const int pairs[][2] = {{10643, r1}, {10645, r1}, {10621, r1}, {10623, r2}, {10625, r2}, {10627, r2}, {10629, r2},
                            {10631, r2}, {10633, r2}, {10635, r2}, {10637, r2}, {10639, r2}, {10641, r2}};
    // The first list that holds the user's id and whose result text is not empty wins, so the
    // order of the pairs matters.
    for (const auto& [list, result] : pairs)
      if (LangIdListMatches(id, texts.String(list))) {
        std::string name = texts.String(result);
        if (!name.empty()) return name;
      }
    return {};
  }
  if (language < kLangJapanese || language > kLangSpanish) return {};
  int base = g_bNonIcVariant ? 10353 : 10306;
  // The texts follow the language numbers from Japanese on: German (3) takes 10306 + 3 - 2 =
  // 10307, or 10354 in the non-IC variant.
  return texts.String(base + language - kLangJapanese);
}

std::string CLanguageManager::PlayerName(int language, const orv::ResourceModule& texts) {
  // German and French take their ids crossed.
  static const int kIds[] = {0, 10402, 10403, 10405, 10404, 10406, 10407};
  // Slot 0 is a filler that makes the language number the index: German (3) reads 10405, French
  // (4) reads 10404.
  return language >= 1 && language <= 6 ? texts.String(kIds[language]) : std::string();
}

std::string CLanguageManager::GetManualPath(int language) {
  orv::ResourceModule texts;
  // The names are read from the resource bundle in force, whatever language is asked for; the
  // argument only picks the string ids.
  texts.Add(m_hResource);
  m_strManualPath = GetProgramFolder() + ManualName(language, texts);
  return m_strManualPath;
}

int CLanguageManager::SetLanguage(int language, int force) {
  // With a locale not known here this is kLangAuto, so each of the six languages counts as
  // different and the question is asked.
  int system = GetSystemLanguage();
  if (language != system && !m_bStarting && !force &&
      orv::ShowMessageBoxId(10303, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return 0;
  CWaitCursor wait;

  // Everything is loaded before anything changes.
  LanguageLibraries paths = LibraryPathsFor(language);
  // The new handles stay in locals until the last load has worked; an early return drops them and
  // leaves the members alone.
  ResourceHandle resource = LoadLibrary(paths.resource);
  if (!resource) return 0;
  std::string locPath;
  ResourceHandle loc;
  if (!m_bStarting) {
    // This library follows the system's language, not the chosen one: with German chosen on a
    // French system it is French\Orv1LOC.DLL beside German\Orv1RES.DLL.
    locPath = LibraryPathsFor(system == kLangAuto ? kLangEnglish : system).loc;
    loc = LoadLibrary(locPath);
    if (!loc) return 0;
  }
  ResourceHandle talvex = LoadLibrary(paths.talvexRes);
  if (!talvex) return 0;
  ResourceHandle tapewell = LoadLibrary(paths.tapewellRes);
  if (!tapewell) return 0;

  orv::ResourceModule texts;
  // The manual and player names are read from the new bundle alone, because m_pChain is still the
  // chain from before the switch.
  texts.Add(resource);
  m_nLanguage = language;
  m_strResourcePath = paths.resource;
  m_hResource = resource;
  if (loc) {
    m_strLocPath = locPath;
    m_hLoc = loc;
  }
  m_strTalvexResPath = paths.talvexRes;
  m_hTalvexRes = talvex;
  m_strTapewellResPath = paths.tapewellRes;
  m_hTapewellRes = tapewell;
  m_strManualPath = GetProgramFolder() + ManualName(language, texts);
  m_strPlayerPath = GetProgramFolder() + PlayerName(language, texts);
  // Has to follow the assignments above, since it reads m_nLanguage and the stored handles.
  InstallChain();
  // Qt's own texts (its file dialogs, the plain message boxes' buttons).
  const char* folder = LanguageFolder(language);
  orv::InstallQtTranslation(folder ? folder : "English");
  // Reached only after a full switch: when a start-up attempt fails, another language can be
  // tried, still without the question.
  m_bStarting = 0;
  return 1;
}

void CLanguageManager::InstallChain() {
  // A new chain each time; the ones before stay alive for whoever still
  // holds them, as loaded libraries do.
  static std::vector<std::unique_ptr<orv::ResourceModule>> chains;
  chains.push_back(std::make_unique<orv::ResourceModule>());
  orv::ResourceModule* chain = chains.back().get();
  for (const ResourceHandle& bundle : {m_hResource, m_hLoc, m_hCommon, m_hSkin}) chain->Add(bundle);
  // Also true before the first SetLanguage, while m_nLanguage is 0. These loads go past
  // LoadLibrary, so a missing English bundle shows no message.
  if (m_nLanguage != kLangEnglish) {
    std::string english = m_strProgramFolder + "resources/English/";
    chain->AddFallback(orv::ResourceBundle::Load(english + "Orv1RES.rcc"));
    chain->AddFallback(orv::ResourceBundle::Load(english + "Orv1LOC.rcc"));
  }
  m_pChain = chain;
  orv::SetCurrentResources(chain);
}

namespace {
CLanguageManager* g_manager = nullptr;
}

CLanguageManager* GetLanguageManager() {
  if (!g_manager) g_manager = new CLanguageManager;
  return g_manager;
}

void ResetLanguageManagerForTest() {
  // The chain it installed belongs to the static vector in InstallChain and stays valid as the
  // current resources.
  delete g_manager;
  g_manager = nullptr;
}
