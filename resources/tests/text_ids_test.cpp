// Every text id the code names has words in English and in Japanese, in the
// string tables of the module that shows it. The ids are read from the
// sources (text_id_scan), so a new id without words fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/resources/resources.h"
#include "resources/tests/text_id_scan.h"

namespace texttables {

using textids::Module;

struct Table {
  std::string language, library;
  std::map<int, std::string> texts{};
};

// The string tables of the source tree, and the order in which a module
// looks an id up (as the program loads its bundles: the language's tables
// first, then the English ones as fallbacks).
class Tables {
 public:
  explicit Tables(const std::string& root) {
    for (const char* language : {"English", "Japanese", "Common"})
      for (const char* library :
           {"Orv1RES", "Orv1LOC", "Orv1CMN", "Halvorine_TalvexRes", "Halvorine_TapewellRes", "Halvorine_NotavoxRes",
            "Halvorine_Std.hvs", "Halvorine_Slim.hvs", "Halvorine_Cellular.hvs"}) {
        Table table{language, library};
        std::ifstream in(root + "/resources/" + language + "/" + library + ".strings", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        orv::ParseStringTable(text.str(), table.texts);
        tables_.push_back(std::move(table));
      }
  }

  struct Hit {
    const Table* table;
    const std::string* text;
  };
  std::optional<Hit> Find(Module module, bool japanese, int64_t id) const {
    if (id > INT32_MAX) return std::nullopt;
    for (const auto& [language, library] : Chain(module, japanese)) {
      const Table& table = Get(language, library);
      auto it = table.texts.find(static_cast<int>(id));
      if (it != table.texts.end()) return Hit{&table, &it->second};
    }
    return std::nullopt;
  }

 private:
  using Link = std::pair<std::string, std::string>;
  static std::vector<Link> Chain(Module module, bool japanese) {
    const std::string lang = japanese ? "Japanese" : "English";
    const char* own = module == Module::Talvex     ? "Halvorine_TalvexRes"
                      : module == Module::Tapewell ? "Halvorine_TapewellRes"
                      : module == Module::Notavox  ? "Halvorine_NotavoxRes"
                                                   : nullptr;
    std::vector<Link> chain;
    if (!own) {
      // The skins' texts are the main program's too (one skin at a time).
      chain = {{lang, "Orv1RES"},
               {lang, "Orv1LOC"},
               {"Common", "Orv1CMN"},
               {"Common", "Halvorine_Std.hvs"},
               {"Common", "Halvorine_Slim.hvs"},
               {"Common", "Halvorine_Cellular.hvs"}};
      if (japanese) chain.insert(chain.end(), {{"English", "Orv1RES"}, {"English", "Orv1LOC"}});
      return chain;
    }
    chain = {{lang, own}, {"Common", own}};
    // The microphone recorder puts its own English art (and texts) before
    // the main program's tables.
    if (japanese && module == Module::Tapewell) chain.push_back({"English", own});
    chain.insert(chain.end(), {{lang, "Orv1RES"}, {"Common", "Orv1CMN"}});
    if (japanese) chain.insert(chain.end(), {{"English", own}, {"English", "Orv1RES"}});
    return chain;
  }
  const Table& Get(const std::string& language, const std::string& library) const {
    for (const Table& t : tables_)
      if (t.language == language && t.library == library) return t;
    throw std::logic_error("no table " + language + "/" + library);
  }
  std::vector<Table> tables_;
};

// Numbers, lists of numbers and web addresses are settings a language
// table may leave to the English one; they have no words to translate.
bool LanguageFree(const std::string& text) {
  if (text.compare(0, 8, "https://") == 0 || text.compare(0, 7, "http://") == 0)
    return text.find(' ') == std::string::npos;
  bool digit = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digit = true;
    else if (!std::strchr(".,;:+-xX ", c))
      return false;
  }
  return digit;
}

std::string ProblemIn(const Tables& tables, Module module, int64_t id) {
  auto english = tables.Find(module, false, id);
  if (!english || english->text->empty()) return "has no English text";
  if (english->table->language == "Common" || LanguageFree(*english->text)) return {};
  auto japanese = tables.Find(module, true, id);
  if (!japanese || japanese->text->empty() || japanese->table->language == "English")
    return "has no Japanese text (" + english->table->library + ")";
  // A text is translated in its own library: another library's Japanese
  // words for the same number would be another text.
  if (japanese->table->library != english->table->library)
    return "has its Japanese text in " + japanese->table->library + " but its English one in " +
           english->table->library;
  return {};
}

// What is wrong with one named id; empty when its words are there.
std::string Problem(const Tables& tables, const textids::NamedId& named) {
  if (named.module != Module::Any) return ProblemIn(tables, named.module, named.id);
  for (Module module : {Module::Main, Module::Talvex, Module::Tapewell, Module::Notavox})
    if (ProblemIn(tables, module, named.id).empty()) return {};
  return "has no English and Japanese words in any module";
}

}  // namespace texttables

namespace {

using textids::Module;
using textids::NamedId;

std::set<int64_t> IdsOf(const std::vector<NamedId>& named) {
  std::set<int64_t> ids;
  for (const NamedId& n : named) ids.insert(n.id);
  return ids;
}

}  // namespace

// The ways the code names ids, each in a small source tree, and what is not
// a name of an id.
TEST(TextIds, TheScanFindsTheIdsInEveryWayTheCodeNamesThem) {
  struct Case {
    const char* what;
    textids::Sources sources;
    std::set<int64_t> ids;
  } cases[] = {
      {"the resource calls",
       {{"a/x.cpp",
         "void F() { orv::LoadStr(10001); ctl::String(10002); orv::ShowMessageBoxId(10003, MB_OK | MB_ICONHAND);\n"
         "  throw orv::MessageIdError(10004); texts.String(10005); }"}},
       {10001, 10002, 10003, 10004, 10005}},
      {"constants of a class, an enum, a namespace and a function",
       {{"a/x.h", "class C {\n static constexpr int kTitle = 10011;\n enum { kOther = 10012, kNext };\n void G();\n};"},
        {"a/x.cpp",
         "#include \"a/x.h\"\nnamespace { constexpr int kLocal = 10013; }\n"
         "void C::G() { const int pick = kOther; orv::LoadStr(kTitle); orv::LoadStr(C::kTitle + 0);\n"
         "  orv::LoadStr(pick); orv::LoadStr(kLocal + 1); }"}},
       {10011, 10012, 10014}},
      {"choices",
       {{"a/x.cpp",
         "void F(int mode) {\n const int title = mode == 0 ? 10021 : mode == 1 ? 10022 : 10023;\n"
         " setWindowTitle(ctl::String(title));\n orv::LoadStr(mode > 1 ? 10024 : 10025); }"}},
       {10021, 10022, 10023, 10024, 10025}},
      {"functions that pass their parameters on, and ones that work ids out",
       {{"c/skin.h",
         "int DialogTextId(int templateId, int controlId);\nQString DialogText(int templateId, int controlId);"},
        {"c/skin.cpp",
         "#include \"c/skin.h\"\n"
         "int DialogTextId(int templateId, int controlId) { return 100000000 + templateId * 10000 + controlId; }\n"
         "QString DialogText(int templateId, int controlId) { return String(DialogTextId(templateId, controlId)); }"},
        {"d/dlg.cpp",
         "#include \"c/skin.h\"\n"
         "namespace {\nvoid Ask(const std::string& path, int id, unsigned type = 0) { orv::ShowMessageBoxId(id, type); "
         "}\n"
         "QString Label(int control) { return ctl::DialogText(103, control); }\n}\n"
         "void F() { Ask(path, 10031); Label(316); ctl::DialogText(130, 0);\n"
         "  auto text = [](int id) { return orv::LoadStr(id); };\n  text(10032); }"}},
       {10031, 10032, 101030316, 101300000}},
      {"message constants, wherever they go",
       {{"a/x.cpp", "constexpr int kMsgStored = 10041, kMsgOther = 10042;\nvoid F() { Remember(kMsgStored); }"}},
       {10041, 10042}},
      {"numbers that are not named as ids",
       {{"a/x.cpp",
         "// orv::LoadStr(10051)\nconst char* s = \"orv::LoadStr(10052)\";\n"
         "void F(int i, int id) { Button(10053); orv::LoadStr(kBase + i); orv::LoadStr(id);\n"
         "  constexpr int kTextItem = 1; SetCtrlId(w, kTextItem); int x = 10054; orv::LoadStr(x);\n"
         "  const auto raw = R\"(orv::LoadStr(10056))\"; }\n#define X orv::LoadStr(10055)\n"
         "int NotAWrapper(int count) { return Lookup(count); }\nvoid G() { NotAWrapper(10057); }"}},
       {}},
      {"a wrapper is seen where its header is",
       {{"a/one.cpp", "namespace { QString Text(int id) { return orv::LoadStr(id); } }\nvoid F() { Text(10061); }"},
        {"a/two.cpp", "void F() { Text(10062); }"},
        {"b/msg.h", "int ShowErrorMessage(int id);"},
        {"b/msg.cpp", "#include \"b/msg.h\"\nint ShowErrorMessage(int id) { return orv::ShowMessageBoxId(id, 0); }"},
        {"b/use.cpp", "#include \"b/msg.h\"\nvoid G() { ShowErrorMessage(10063); }"},
        {"b/other.cpp", "void G() { ShowErrorMessage(10064); }"}},
       {10061, 10063}},
      {"a constant with two meanings is no name",
       {{"a/one.h", "constexpr int kShared = 10071;"},
        {"a/two.h", "constexpr int kShared = 10072;"},
        {"a/x.cpp", "#include \"a/one.h\"\nvoid F() { orv::LoadStr(kShared); }"},
        {"a/y.cpp", "void G() { orv::LoadStr(kShared); }"}},
       {10071}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdsOf(textids::ScanTextIds(c.sources)), c.ids) << c.what;
  }
  // The module is the one whose code names the id.
  const auto named = textids::ScanTextIds({{"speech/pad.cpp", "void F() { orv::LoadStr(12001); }"},
                                           {"speech/rich_edit.cpp", "void G() { orv::LoadStr(12002); }"},
                                           {"recorder/dlg.cpp", "void H() { orv::LoadStr(12003); }"}});
  std::set<std::pair<int64_t, Module>> modules;
  for (const NamedId& n : named) modules.insert({n.id, n.module});
  EXPECT_EQ(
      modules,
      (std::set<std::pair<int64_t, Module>>{
          {12001, Module::Talvex}, {12002, Module::Talvex}, {12002, Module::Notavox}, {12003, Module::Tapewell}}));
}

TEST(TextIds, EveryIdTheCodeNamesHasEnglishAndJapaneseWords) {
  const std::vector<NamedId> named = textids::ScanTextIds(textids::ReadSources(ORV_SOURCE_DIR));
  const texttables::Tables tables(ORV_SOURCE_DIR);
  int missing = 0;
  for (const NamedId& n : named) {
    const std::string problem = texttables::Problem(tables, n);
    if (problem.empty()) continue;
    ++missing;
    ADD_FAILURE_AT(n.where.substr(0, n.where.rfind(':')).c_str(), std::stoi(n.where.substr(n.where.rfind(':') + 1)))
        << n.id << " (" << textids::ModuleName(n.module) << ", " << n.how << ") " << problem;
  }
  std::printf("%zu ids named in the code checked, %d without words\n", named.size(), missing);
  // The scan still reads the code: the ids of a few ways of naming them.
  std::set<std::pair<int64_t, Module>> found;
  for (const NamedId& n : named) found.insert({n.id, n.module});
  EXPECT_GT(named.size(), 500u);
  for (int64_t id : {10321, 10414, 10415, 10417, 10418, 10708, 101150001, 101230395})
    EXPECT_TRUE(found.count({id, Module::Main})) << id;
}
