/*
 * Checks which language the program starts in, when a change of language is put to the user, and
 * that a bundle which fails to load leaves the former resources in force. A test typically sets
 * the locale, loads the common module, calls SetLanguage and reads back the manager's paths,
 * modules and resource chain, while a script object answers and records the message boxes. The
 * manager, the environment and the current resources belong to the whole process, so they are put
 * back after a test. The id and path helpers at the end need no manager.
 */
#include "shell/language_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"

namespace {

// The user's locale for one test.
class ScopedLocale {
 public:
  // LC_ALL outranks LC_MESSAGES, which outranks LANG. Setting LANG alone would do nothing on a
  // machine that defines one of the others, so the three are saved and cleared first.
  explicit ScopedLocale(const char* locale) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(name);
      // The value is copied because the pointer from getenv may not survive the unsetenv and
      // setenv calls that follow. nullopt marks a variable that was absent.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    setenv("LANG", locale, 1);
  }
  ~ScopedLocale() {
    for (const auto& [name, value] : saved_) {
      // A variable that was absent is removed again; an empty text would leave it defined.
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class LanguageManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLanguageManagerForTest();
    // A stored choice wins over the locale, so one left behind would decide the start language
    // instead of the test.
    orv::AppProfile().DeleteValue("Profile", "Language");
  }
  void TearDown() override {
    ResetLanguageManagerForTest();
    // The tests replace the current resources; this loads the test set again for whatever runs
    // next in the process.
    orv::LoadTestResources();
  }
  // Asks for the manager at each use instead of keeping a reference, so a test can reset it
  // halfway and go on.
  CLanguageManager& m() { return *GetLanguageManager(); }
};

TEST_F(LanguageManager, StartsInTheSystemLanguageWithoutAsking) {
  ScopedLocale italian("it_IT.UTF-8");
  orv::MessageBoxScript boxes;
  int language = m().GetStartLanguage();
  EXPECT_EQ(language, kLangItalian);
  ASSERT_TRUE(m().LoadCommonModule());
  // With 0 a change of language may be put to the user. No answer is queued, because starting in
  // the system's language must not ask.
  ASSERT_TRUE(m().SetLanguage(language, 0));
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(m().GetResourcePath(), "Italian\\Orv1RES.DLL");
  EXPECT_EQ(m().GetTalvexResPath(), "Italian\\Halvorine_TalvexRes.dll");
  EXPECT_EQ(m().GetLocModule(), nullptr);  // no supplementary library at start
  EXPECT_FALSE(m().IsStarting());
  // The chain is current: a text missing in Italian comes from English.
  EXPECT_EQ(&orv::CurrentResources(), m().Resources());
  EXPECT_FALSE(orv::LoadStr(10044).empty());
}

// The message boxes' own buttons and the file dialog's folder type (Qt's
// texts, the second one missing from Qt's Japanese) change with the language.
TEST_F(LanguageManager, QtsOwnTextsFollowTheLanguage) {
  orv::MessageBoxScript boxes;
  ASSERT_TRUE(m().LoadCommonModule());
  // A lambda, since the text has to be looked up again after each switch. Context, source text and
  // disambiguation together form Qt's key, so they must match exactly.
  const auto folderType = [] {
    return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
  };
  ASSERT_TRUE(m().SetLanguage(kLangJapanese, 1));
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
  EXPECT_EQ(folderType(), QString::fromUtf8("フォルダー"));
  ASSERT_TRUE(m().SetLanguage(kLangEnglish, 1));
  // translate returns the source text when it finds no translation, so in English the key itself
  // comes back.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
  EXPECT_EQ(folderType(), "Folder");
}

TEST_F(LanguageManager, AutomaticOnAnUnknownLanguageIsEnglish) {
  // 7 leaves the choice to the locale, and so does the out-of-range 99: de_DE gives German. A
  // valid choice wins over the locale: 4 gives French under ja_JP.
  const struct {
    const char* locale;
    int profile, start;
  } cases[] = {{"sv_SE.UTF-8", 7, kLangEnglish}, {"C", 7, kLangEnglish}, {"ja_JP.UTF-8", 7, kLangJapanese},
               {"ja_JP.UTF-8", 4, kLangFrench}, {"de_DE", 99, kLangGerman}};
  for (const auto& c : cases) {
    ScopedLocale locale(c.locale);
    orv::WriteProfileInt("Profile", "Language", c.profile);
    // One manager serves all the rows, so the locale and the profile must be read anew at each
    // call.
    EXPECT_EQ(m().GetStartLanguage(), c.start) << c.locale << " " << c.profile;
  }
}

TEST_F(LanguageManager, AChangeToAnotherLanguageIsConfirmed) {
  ScopedLocale french("fr_FR.UTF-8");
  ASSERT_TRUE(m().LoadCommonModule());
  m().GetStartLanguage();
  ASSERT_TRUE(m().SetLanguage(kLangFrench, 0));
  orv::MessageBoxScript boxes;
  // Queued before the call, because the question comes up inside SetLanguage.
  boxes.Answer(IDNO);
  EXPECT_FALSE(m().SetLanguage(kLangGerman, 0));
  // Exactly one box: a No is taken quietly, with no second message.
  EXPECT_EQ(boxes.ids(), std::vector<int>{10303});
  EXPECT_EQ(m().GetLanguage(), kLangFrench);
  boxes.Answer(IDYES);
  EXPECT_TRUE(m().SetLanguage(kLangGerman, 0));
  EXPECT_EQ(m().GetResourcePath(), "German\\Orv1RES.DLL");
  EXPECT_EQ(m().GetLocPath(), "French\\Orv1LOC.DLL");  // the system's
  EXPECT_NE(m().GetLocModule(), nullptr);
  // Back to the system's own language: no question.
  boxes.clear();
  EXPECT_TRUE(m().SetLanguage(kLangFrench, 0));
  EXPECT_TRUE(boxes.ids().empty());
  // Forced (a revert): no question either.
  EXPECT_TRUE(m().SetLanguage(kLangItalian, 1));
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(LanguageManager, ALanguageWhoseBundlesCannotAllBeLoadedLeavesTheOldOneWhole) {
  // A program folder whose German set lacks the recorder library's bundle.
  orv::test::TempDir folder;
  namespace fs = std::filesystem;
  std::string from = orv::ProgramFileFolder() + "resources/";
  // The German set has two of its three bundles, so the change fails only for the missing one.
  // copy_file creates no folders, hence create_directories before each copy.
  for (const char* bundle : {"Common/Orv1CMN.rcc", "English/Orv1RES.rcc", "English/Orv1LOC.rcc",
                             "English/Halvorine_TalvexRes.rcc", "English/Halvorine_TapewellRes.rcc",
                             "German/Orv1RES.rcc", "German/Halvorine_TalvexRes.rcc"}) {
    fs::create_directories(fs::path(folder.Path("resources/" + std::string(bundle))).parent_path());
    fs::copy_file(from + bundle, folder.Path("resources/" + std::string(bundle)));
  }
  ScopedLocale english("en_GB.UTF-8");
  // Must come before the first load. The folder ends in a slash because the bundle path is
  // appended to it directly.
  m().SetProgramFolder(folder.path() + "/");
  m().GetStartLanguage();
  ASSERT_TRUE(m().LoadCommonModule());
  ASSERT_TRUE(m().SetLanguage(kLangEnglish, 0));
  // The chain and the module are compared by address later, so a reload of the same English files
  // would also be noticed.
  orv::ResourceModule* chain = m().Resources();
  ResourceHandle english_res = m().GetResourceModule();
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);
  EXPECT_FALSE(m().SetLanguage(kLangGerman, 0));
  // ASSERT, not EXPECT: the next line indexes the second box.
  ASSERT_EQ(boxes.shown().size(), 2u);  // the question, then what failed
  EXPECT_NE(boxes.shown()[1].text.find("German/Halvorine_TapewellRes.rcc"), std::string::npos);
  EXPECT_EQ(m().GetLanguage(), kLangEnglish);
  EXPECT_EQ(m().GetResourcePath(), "English\\Orv1RES.DLL");
  EXPECT_EQ(m().GetTalvexResPath(), "English\\Halvorine_TalvexRes.dll");
  EXPECT_EQ(m().GetResourceModule(), english_res);
  EXPECT_EQ(m().Resources(), chain);
  EXPECT_EQ(&orv::CurrentResources(), chain);
  // A missing common bundle ends the start.
  ResetLanguageManagerForTest();
  // This subfolder was never created, so the common bundle cannot be found there.
  m().SetProgramFolder(folder.path() + "/nothing/");
  EXPECT_FALSE(m().LoadCommonModule());
}

// A skin bundle that is missing or damaged is named, as every bundle, and
// changes nothing else: the skin loaded before stays in the chain.
TEST_F(LanguageManager, ASkinThatCannotBeLoadedIsNamedAndKeepsTheSkinBefore) {
  orv::test::TempDir folder;
  namespace fs = std::filesystem;
  std::string from = orv::ProgramFileFolder() + "resources/";
  // The Slim skin is left out on purpose to be the missing one; the Cellular file written below is
  // the damaged one.
  for (const char* bundle : {"Common/Orv1CMN.rcc", "Common/Halvorine_Std.hvs.rcc", "English/Orv1RES.rcc",
                             "English/Halvorine_TalvexRes.rcc", "English/Halvorine_TapewellRes.rcc"}) {
    fs::create_directories(fs::path(folder.Path("resources/" + std::string(bundle))).parent_path());
    fs::copy_file(from + bundle, folder.Path("resources/" + std::string(bundle)));
  }
  // Not a bundle at all.
  folder.File("resources/Common/Halvorine_Cellular.hvs.rcc", "not a bundle");
  ScopedLocale english("en_GB.UTF-8");
  m().SetProgramFolder(folder.path() + "/");
  m().GetStartLanguage();
  ASSERT_TRUE(m().LoadCommonModule());
  ASSERT_TRUE(m().SetLanguage(kLangEnglish, 0));
  orv::MessageBoxScript boxes;
  // Skin 1 loads properly and is the one that must survive both failures.
  ResourceHandle standard = m().LoadSkinModule(CLanguageManager::SkinLibrary(1));
  ASSERT_NE(standard, nullptr);
  // Taken after the first skin is loaded, so that the comparison is with the chain that includes
  // it.
  orv::ResourceModule* chain = m().Resources();
  for (const auto& [skin, bundle] : {std::pair{2, "Halvorine_Slim.hvs.rcc"}, std::pair{3, "Halvorine_Cellular.hvs.rcc"}}) {
    SCOPED_TRACE(skin);
    // Empties the record, so the count of one below covers this skin alone.
    boxes.clear();
    EXPECT_EQ(m().LoadSkinModule(CLanguageManager::SkinLibrary(skin)), nullptr);
    EXPECT_EQ(m().Resources(), chain) << "the chain in force stays";
    EXPECT_EQ(&orv::CurrentResources(), chain);
    EXPECT_EQ(m().GetSkinModule(), standard);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(boxes.shown()[0].text.rfind("failed to load ", 0), 0u);
    EXPECT_NE(boxes.shown()[0].text.find(bundle), std::string::npos);
  }
  // The other bundles say what failed too.
  boxes.clear();
  ResetLanguageManagerForTest();
  m().SetProgramFolder(folder.path() + "/nothing/");
  EXPECT_FALSE(m().LoadCommonModule());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].text.find("Orv1CMN.rcc"), std::string::npos);
}

TEST(LanguageIds, LocalesListsAndBundleNames) {
  // Encoding and modifier are ignored: de_AT.UTF-8@euro gives 0x0407, the id of German in Germany.
  // A language the program does not know gives 0.
  const std::pair<const char*, int> locales[] = {{"ja_JP.UTF-8", 0x0411}, {"en_CA", 0x1009}, {"en_US.UTF-8", 0x0409},
                                                 {"de_AT.UTF-8@euro", 0x0407}, {"C", 0}, {"pt_BR", 0}, {"", 0}};
  for (const auto& [locale, id] : locales) EXPECT_EQ(LanguageIdFromLocale(locale), id) << locale;
  // The left number is the primary language, the low ten bits of a Windows language id: ja_JP is
  // 0x0411, its low bits are 0x11 or 17, and 17 gives language 2. Unknown ones give 7, automatic.
  const std::pair<int, int> lcids[] = {{9, 1}, {17, 2}, {7, 3}, {12, 4}, {16, 5}, {10, 6}, {0, 7}, {22, 7}};
  for (const auto& [lcid, language] : lcids) EXPECT_EQ(LanguageFromLcid(lcid), language) << lcid;
  // The English manual's lists: comma-separated ids, "0x0000" for all.
  const struct {
    int id;
    const char* list;
    bool match;
  } lists[] = {{0x1009, "0x0409,0x1009", true}, {0x0C09, "0x0409,0x1009", false}, {0x1234, "0X0000", true},
               {0x1009, "0x0409, 0x1009", false}, {0x0409, "0X0409", true},      {0x0409, "", false}};
  // Whole ids are compared, so 0x0C09 misses a list holding 0x0409 although both are English. The
  // x may be upper case, but a blank after the comma keeps the second id from matching.
  for (const auto& c : lists) EXPECT_EQ(LangIdListMatches(c.id, c.list), c.match) << c.list;
  // The language folder is kept and the library extension gives way to .rcc. A name without a
  // folder is looked up in Common, and .hvs stays in front of .rcc.
  EXPECT_EQ(BundlePathOf("English\\Orv1RES.DLL", "/p/"), "/p/resources/English/Orv1RES.rcc");
  EXPECT_EQ(BundlePathOf("Japanese\\Halvorine_TalvexRes.dll", "/p/"), "/p/resources/Japanese/Halvorine_TalvexRes.rcc");
  EXPECT_EQ(BundlePathOf("Orv1CMN.DLL", "/p/"), "/p/resources/Common/Orv1CMN.rcc");
  EXPECT_EQ(BundlePathOf("Halvorine_Std.hvs", "/p/"), "/p/resources/Common/Halvorine_Std.hvs.rcc");
  EXPECT_EQ(LibraryPathsFor(kLangAuto).resource, "");
  // The automatic setting still gets a supplementary library, the English one.
  EXPECT_EQ(LibraryPathsFor(kLangAuto).loc, "English\\Orv1LOC.DLL");
}

}  // namespace
