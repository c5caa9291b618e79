// The user-interface language and the resource bundles that hold every
// text, menu and bitmap of the program: one set per language beside the
// program, a common bundle and the skins. The manager decides the language,
// knows the bundles' names, loads them into the chain texts are looked up
// in, keeps the bundles the speech and recorder libraries are handed, and
// derives the language's manual and stand-alone player paths.
//
// Library names keep the program's form ("English\Orv1RES.DLL"); each stands for
// the bundle "<program folder>/resources/English/Orv1RES.rcc".
#pragma once
#include <memory>
#include <string>

#include "platform/resources/resources.h"

// UiLanguage.
enum : int {
  kLangEnglish = 1,
  kLangJapanese = 2,
  kLangGerman = 3,
  kLangFrench = 4,
  kLangItalian = 5,
  kLangSpanish = 6,
  kLangAuto = 7,
};

// The libraries of one language (empty names for an unknown language).
struct LanguageLibraries {
  std::string resource, loc, talvexRes, tapewellRes;
};
LanguageLibraries LibraryPathsFor(int language);
constexpr char kCommonLibrary[] = "Orv1CMN.DLL";

// The bundle a library name stands for: "German\Orv1RES.DLL" is
// "<folder>resources/German/Orv1RES.rcc", a bare name such as "Orv1CMN.DLL"
// or "Halvorine_Std.hvs" lives in "<folder>resources/Common/".
std::string BundlePathOf(const std::string& library, const std::string& programFolder);

// UiLanguage of a primary language id: 9 English, 17 Japanese, 7 German,
// 12 French, 16 Italian, 10 Spanish; anything else 7 (automatic).
int LanguageFromLcid(int primaryLanguageId);
// The language identifier (primary id in the low 10 bits, sub-language
// above) of a POSIX locale name such as "ja_JP.UTF-8" or "en_CA"; 0 for
// "C", "POSIX", empty or a language not known here.
int LanguageIdFromLocale(const std::string& locale);
// The user's locale name: LC_ALL, else LC_MESSAGES, else LANG.
std::string UserLocaleName();
// "0x%04X" of the id matched against the comma list (without regard to
// case, blanks kept): the result when an item is equal or the list is
// "0x0000"; else empty.
bool LangIdListMatches(int languageId, const std::string& list);

using ResourceHandle = std::shared_ptr<orv::ResourceBundle>;

class CLanguageManager {
 public:
  CLanguageManager();
  virtual ~CLanguageManager();

  int GetSystemLanguage();
  // Profile "Profile"/"Language" (7 when absent or not a language).
  int ReadLanguage();
  void WriteLanguage(int language);
  // The language to start in: the profile's, the system's for 7, English
  // when that is still 7.
  int GetStartLanguage();
  int GetLanguage() const { return m_nLanguage; }

  int LoadCommonModule();
  // Switches to the language's bundles. A change the user starts (not at
  // start-up, not forced) to a language other than the system's is
  // confirmed with message 10303 first. Everything is loaded before
  // anything changes: a bundle that cannot be loaded leaves the language in
  // force whole.
  int SetLanguage(int language, int force);

  ResourceHandle GetResourceModule() const { return m_hResource; }
  ResourceHandle GetCommonModule() const { return m_hCommon; }
  ResourceHandle GetLocModule() const { return m_hLoc; }
  ResourceHandle GetTalvexResModule() const { return m_hTalvexRes; }
  ResourceHandle GetTapewellResModule() const { return m_hTapewellRes; }
  ResourceHandle GetSkinModule() const { return m_hSkin; }
  // Loads a skin bundle by its library name and makes it the skin in force;
  // null, after "failed to load <bundle>" and with the skin before kept,
  // when it cannot be loaded.
  ResourceHandle LoadSkinModule(const std::string& path);
  // The library of the compact player's skin 1 (standard), 2 (slim) or 3
  // (cellular); empty for other numbers.
  static std::string SkinLibrary(int skin);
  // The chain the program's texts and bitmaps come from (also made the
  // current resources by every successful switch).
  orv::ResourceModule* Resources() const { return m_pChain; }

  const std::string& GetResourcePath() const { return m_strResourcePath; }
  const std::string& GetLocPath() const { return m_strLocPath; }
  const std::string& GetCommonPath() const { return m_strCommonPath; }
  const std::string& GetTalvexResPath() const { return m_strTalvexResPath; }
  const std::string& GetTapewellResPath() const { return m_strTapewellResPath; }
  std::string GetManualPath(int language);
  std::string GetPlayerPath() const { return m_strPlayerPath; }
  bool IsStarting() const { return m_bStarting != 0; }

  // Where the bundles are looked for (the program folder, ending in "/").
  void SetProgramFolder(const std::string& folder) { m_strProgramFolder = folder; }
  const std::string& ProgramFolder() const { return m_strProgramFolder; }

 private:
  // Shows "failed to load <bundle>" on failure unless quiet.
  ResourceHandle LoadLibrary(const std::string& path, bool quiet = false);
  std::string ManualName(int language, const orv::ResourceModule& texts);
  std::string PlayerName(int language, const orv::ResourceModule& texts);
  void InstallChain();

  std::string m_strManualPath;
  int m_nLanguage = 0;
  std::string m_strResourcePath;
  ResourceHandle m_hResource;
  int m_bStarting = 0;
  std::string m_strPlayerPath;
  std::string m_strCommonPath;
  ResourceHandle m_hCommon;
  ResourceHandle m_hSkin;
  std::string m_strLocPath;
  ResourceHandle m_hLoc;
  std::string m_strTalvexResPath;
  ResourceHandle m_hTalvexRes;
  std::string m_strTapewellResPath;
  ResourceHandle m_hTapewellRes;
  std::string m_strProgramFolder;
  orv::ResourceModule* m_pChain = nullptr;  // never freed: texts may still point into it
};

// The process-wide manager, made on first use.
CLanguageManager* GetLanguageManager();
// Tests: a fresh manager (the chain in force is kept).
void ResetLanguageManagerForTest();
