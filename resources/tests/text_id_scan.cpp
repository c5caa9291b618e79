/*
 * Finds the numeric text ids that C++ sources hand to the resource calls, by reading the source
 * text rather than compiling it. Each source is cut into tokens, then a scanner walks them with a
 * stack of open braces and records constants, functions and calls. Argument expressions are
 * reduced to forms over numbers and parameters; a function that passes a parameter on to a known
 * call becomes a known call itself, so ids are followed through wrappers. The steps depend on
 * their order: includes are linked before visibility is asked, and wrappers are found before ids
 * are collected. An expression that cannot be reduced gives no id instead of a guess.
 */
#include "resources/tests/text_id_scan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace textids {
namespace {

// ---- Tokens ----

enum class Kind { Ident, Number, Literal, Punct, Param };

// Param tokens are not made by the lexer; they appear in reduced forms, where value says which
// argument to put in their place. For a Number, value means something only while whole is true.
struct Token {
  Kind kind;
  std::string text;
  int line = 0;
  int64_t value = 0;   // a whole number's value; a parameter's index
  bool whole = false;  // a number without a fraction or an exponent
};
using Tokens = std::vector<Token>;

// The cast matters: the ctype functions are undefined for negative values, which a plain char can
// hold for bytes above 127.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Works out a number's value from its spelling and keeps the spelling as text. 0x1F'40u loses the
// separator and the suffix, leaving the digits 1F40 in base 16, so value is 8000. Whatever has no
// whole value that fits comes back with whole false, and the evaluator then refuses it.
Token NumberToken(const std::string& text, int line) {
  Token token{Kind::Number, text, line};
  std::string s;
  for (char c : text)
    if (c != '\'') s += c;
  const bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const bool binary = s.size() > 1 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B');
  // In a hexadecimal number 'e' is a digit and the exponent is marked by 'p', so the two spellings
  // need separate tests: 1e3 is turned away here, 0x1E is not.
  if (s.find('.') != std::string::npos || (!hex && s.find_first_of("eE") != std::string::npos) ||
      (hex && s.find_first_of("pP") != std::string::npos))
    return token;
  while (!s.empty() && std::strchr("uUlLzZ", s.back())) s.pop_back();
  // The 0x or 0b prefix is stepped over because the base is passed explicitly. A leading 0 with
  // more digits means octal, so 010 is 8, while a lone 0 is read in base 10.
  const char* digits = s.c_str() + (hex || binary ? 2 : 0);
  const int base = hex ? 16 : binary ? 2 : s.size() > 1 && s[0] == '0' ? 8 : 10;
  if (!*digits) return token;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would look like a failure.
  errno = 0;
  const unsigned long long value = std::strtoull(digits, &end, base);
  // Leftover characters mean the spelling was not understood to its end: 12_km stops at '_', 089
  // stops at '8'. Values above INT64_MAX would not fit the signed field.
  if (*end || errno || value > static_cast<unsigned long long>(INT64_MAX)) return token;
  token.value = static_cast<int64_t>(value);
  token.whole = true;
  return token;
}

// What is left of a source after lexing: no white space, comments or preprocessor lines among the
// tokens, with the quoted include paths kept apart.
struct Lexed {
  Tokens tokens;
  std::vector<std::string> includes;  // #include "..." paths
};

// Skips a quoted literal from its opening quote; the index after it.
size_t SkipQuoted(const std::string& s, size_t i) {
  // A backslash takes the next character with it, so an escaped quote does not end the literal. A
  // newline ends the scan as well, which keeps an unclosed quote from swallowing the code below
  // it.
  const char quote = s[i++];
  while (i < s.size() && s[i] != quote && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
  // The index can already be past the end here, for instance when the text stops right after a
  // backslash, so the result is held to the text's size.
  return std::min(i + 1, s.size());
}

// Skips a raw string R"delim( ... )delim" from its opening quote.
size_t SkipRaw(const std::string& s, size_t i, int& line) {
  // What stands between the quote and '(' is the delimiter. For R"x(a)")x" the closing mark is )x"
  // and so the inner )" does not end the string.
  const size_t open = s.find('(', i);
  if (open == std::string::npos) return s.size();
  const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
  const size_t end = s.find(close, open);
  const size_t after = end == std::string::npos ? s.size() : end + close.size();
  // The newlines inside the string are jumped over in one step, so they are counted here;
  // otherwise the tokens after it would carry line numbers that are too small.
  line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(after), '\n'));
  return after;
}

// Goes through the text once, with each branch consuming at least one character and going back to
// the top of the loop. Since preprocessor lines leave no tokens, a constant made with #define is
// unknown to the later steps.
Lexed Lex(const std::string& s) {
  // The first match wins, so a longer operator must stand before its own beginning: <=> before <=,
  // and ->* before ->. Because >> is one token, code that counts template brackets has to take two
  // off for it.
  static const char* kLong[] = {"<=>", "...", "->*", "::", "->", "++", "--", "<<", ">>", "<=", ">=", "==",
                                "!=",  "&&",  "||",  "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##"};
  Lexed out;
  int line = 1;
  // Stays true through white space and comments and is cleared by the first real token, so an
  // indented '#' still starts a preprocessor line while one in the middle of a line does not.
  bool lineStart = true;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    // The zero character stands in at the end of the text, so the two-character tests below need
    // no bounds check.
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && next == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      // A block comment that is not closed takes the rest of the text. Its newlines are counted
      // here because the index jumps over them.
      const size_t end = s.find("*/", i + 2);
      const size_t after = end == std::string::npos ? n : end + 2;
      line +=
          static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(after), '\n'));
      i = after;
      continue;
    }
    if (c == '#' && lineStart) {
      // A preprocessor line (with its continuations); only includes matter.
      std::string directive;
      while (i < n && s[i] != '\n') {
        // A continued line is joined to the next one, and its newline is counted on the spot. The
        // newline that ends the directive is left for the main loop, which counts it and sets
        // lineStart again.
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
          ++line;
          i += 2;
          continue;
        }
        directive += s[i++];
      }
      const size_t include = directive.find("include");
      const size_t open = directive.find('"');
      // Without an opening quote the closing one is set to npos too, so the single test on close
      // below also turns away includes in angle brackets.
      const size_t close = open == std::string::npos ? open : directive.find('"', open + 1);
      if (include != std::string::npos && close != std::string::npos)
        out.includes.push_back(directive.substr(open + 1, close - open - 1));
      continue;
    }
    lineStart = false;
    if (c == '"' || c == '\'') {
      i = SkipQuoted(s, i);
      // The contents are dropped: digits, brackets or commas inside a string must not look like
      // code to the steps that follow. Character literals are treated the same way.
      out.tokens.push_back({Kind::Literal, "\"\"", line});
      continue;
    }
    if (IdentStart(c)) {
      const size_t start = i;
      while (i < n && IdentChar(s[i])) ++i;
      const std::string word = s.substr(start, i - start);
      // The prefix has been read as a word by now, so raw strings are told apart by that word with
      // a quote directly behind it. They need their own skip because quotes and newlines may stand
      // inside them.
      if (i < n && s[i] == '"' && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
        i = SkipRaw(s, i, line);
        out.tokens.push_back({Kind::Literal, "\"\"", line});
      } else if (i < n && (s[i] == '"' || s[i] == '\'') &&
                 (word == "u8" || word == "u" || word == "U" || word == "L")) {
        i = SkipQuoted(s, i);
        out.tokens.push_back({Kind::Literal, "\"\"", line});
      } else {
        out.tokens.push_back({Kind::Ident, word, line});
      }
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(next)))) {
      const size_t start = i;
      // Decides whether a sign belongs to the number. 1e+5 is one token, but 0x1E+2 must become
      // 0x1E, + and 2, since the E there is a digit.
      const bool hex = c == '0' && (next == 'x' || next == 'X');
      while (i < n) {
        const char d = s[i];
        const char before = i > start ? s[i - 1] : '\0';
        if (IdentChar(d) || d == '.' || d == '\'' || ((d == '+' || d == '-') && !hex && (before == 'e' || before == 'E')))
          ++i;
        else
          break;
      }
      out.tokens.push_back(NumberToken(s.substr(start, i - start), line));
      continue;
    }
    std::string punct(1, c);
    // compare cuts the range off at the end of the text, so a long operator can be tried on the
    // last character without reading past it.
    for (const char* candidate : kLong) {
      const size_t length = std::strlen(candidate);
      if (s.compare(i, length, candidate) == 0) {
        punct = candidate;
        break;
      }
    }
    out.tokens.push_back({Kind::Punct, punct, line});
    i += punct.size();
  }
  return out;
}

// Compares the spelling of names, numbers and punctuation alike, but not of literals. Keywords are
// Ident tokens, so this is also the test for words such as static or enum.
bool Is(const Token& t, const char* text) { return t.kind != Kind::Literal && t.text == text; }
bool IsPunct(const Token& t, const char* text) { return t.kind == Kind::Punct && t.text == text; }

// ---- What a file declares and calls ----

using Alternatives = std::vector<Tokens>;  // expressions of numbers, parameters and + - * / %

// A copy of where something stood, taken while the brace stack was at that place. Constants,
// functions and calls keep one each, because their names are resolved after the stack is gone.
struct Context {
  int file = -1;
  std::vector<std::string> scopes;  // names of the enclosing namespaces, classes, enums and qualifiers
  std::vector<int> functions;       // the enclosing functions (indexes), innermost last
  std::set<std::string> params;     // parameter names of the enclosing functions
};

// Holds the place of the expression, not its value: it may use constants from sources that are
// scanned later. begin and end form a half-open range in the tokens of context.file.
struct Constant {
  std::string name;
  Context context;
  size_t begin, end;  // the expression's tokens
  int line;
};

// Kept in functions_ and referred to by index, since the vector grows during the scan and pointers
// into it would not last.
struct Function {
  std::string name;  // a lambda's: the variable it is assigned to
  int file;
  Context context;                      // inside the function (its own index in functions)
  std::vector<std::string> qualifiers;  // Class:: and namespace:: before the name
  // The empty entries must stay: a parameter's position here is matched with the position of an
  // argument in a call.
  std::vector<std::string> params;      // by index; "" for a parameter that is not a whole number
  // Wider than params, as it also holds names of other types. ContextAt passes these on so that a
  // parameter hides a constant of the same name.
  std::set<std::string> names;          // every parameter's name
  size_t bodyBegin, bodyEnd;            // the tokens between the braces
  bool local;                           // in an anonymous namespace, static or a lambda: only its own file sees it
  // True when the word int stands before the name. Collect looks through the return statements of
  // such functions; lambdas keep the false value.
  bool returnsInt = false;
};

// Made for any identifier followed by a bracket that has a partner, so function heads and words
// such as if land here as well. They have no effect later unless the name is found in sinks_.
struct Call {
  std::string name;
  size_t at;  // the name's token
  int line;
  Context context;
  std::vector<std::pair<size_t, size_t>> args;
  bool ownModule = false;  // object.Name(...), the object not the current resources
};

struct File {
  std::string path;
  Lexed lexed;
  // As long as the token list; entries of other tokens and of brackets without a partner hold
  // SIZE_MAX, so test for that before using one as an index.
  std::vector<size_t> match{};  // the partner of every bracket
  // Filled by LinkIncludes. Until that has run the set is empty, and names from other files would
  // seem invisible.
  std::set<int> sees{};         // itself and every project header it includes, directly or not
};

// A call that names a text id: the id as an expression of its arguments.
struct Sink {
  int file;  // where it is defined; -1: a resource call every file sees
  bool local;
  // minArgs reaches up to the last parameter the id needs and maxArgs is the full parameter count,
  // so a call that leaves out trailing default arguments still fits.
  int minArgs, maxArgs;
  // For void Show(int n) { LoadStr(n + 100); } the form is $0+100, so Show(7) names id 107.
  Tokens form;  // over Param tokens
};

// A function that only returns an expression of its parameters.
struct Composer {
  int file;
  bool local;
  int params;
  // int Id(int row) { return 500 + row * 2; } gives 500+($0*2), and Id(3) then reduces to
  // 500+(3*2), which is 506.
  Tokens form;
};

// Lets Classify pass over words that may stand before a bracket in a function head without being
// its name, such as noexcept or alignas. emit is in the list because Qt code uses it like a
// keyword.
bool IsKeyword(const std::string& w) {
  static const std::set<std::string> kWords = {"alignas",
                                               "alignof",
                                               "auto",
                                               "bool",
                                               "break",
                                               "case",
                                               "catch",
                                               "char",
                                               "class",
                                               "const",
                                               "constexpr",
                                               "const_cast",
                                               "continue",
                                               "decltype",
                                               "default",
                                               "delete",
                                               "do",
                                               "double",
                                               "dynamic_cast",
                                               "else",
                                               "enum",
                                               "explicit",
                                               "extern",
                                               "false",
                                               "float",
                                               "for",
                                               "friend",
                                               "goto",
                                               "if",
                                               "inline",
                                               "int",
                                               "long",
                                               "mutable",
                                               "namespace",
                                               "new",
                                               "noexcept",
                                               "nullptr",
                                               "operator",
                                               "private",
                                               "protected",
                                               "public",
                                               "register",
                                               "reinterpret_cast",
                                               "requires",
                                               "return",
                                               "short",
                                               "signed",
                                               "sizeof",
                                               "static",
                                               "static_assert",
                                               "static_cast",
                                               "struct",
                                               "switch",
                                               "template",
                                               "this",
                                               "throw",
                                               "true",
                                               "try",
                                               "typedef",
                                               "typeid",
                                               "typename",
                                               "union",
                                               "unsigned",
                                               "using",
                                               "virtual",
                                               "void",
                                               "volatile",
                                               "while",
                                               "emit",
                                               "co_return"};
  return kWords.count(w) > 0;
}

// Capitals, digits and underscores, at least two characters long, so a single capital letter is
// still an ordinary name. Classify skips such names when it looks for a function head, and
// ConstantValues takes them as spelled like constants.
bool LooksLikeMacro(const std::string& w) {
  if (w.size() < 2) return false;
  for (char c : w)
    if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  return true;
}

// Looks at the type's tokens from b up to but not including e. A pointer, reference or array is
// turned down whatever stands beside it, so const int& id gets an empty entry in the parameter
// list while const unsigned long id keeps its name.
bool IsWholeNumberType(const Tokens& t, size_t b, size_t e) {
  static const std::set<std::string> kTypes = {"int",     "long",     "short",    "unsigned", "int16_t", "int32_t",
                                               "int64_t", "uint16_t", "uint32_t", "uint64_t", "qint64",  "size_t"};
  bool whole = false;
  for (size_t k = b; k < e; ++k) {
    if (IsPunct(t[k], "*") || IsPunct(t[k], "&") || IsPunct(t[k], "&&") || IsPunct(t[k], "[")) return false;
    if (t[k].kind == Kind::Ident && kTypes.count(t[k].text)) whole = true;
  }
  return whole;
}

// Holds the state the steps share. files_, functions_, constants_ and calls_ are complete once the
// sources are scanned and must not grow after that, because the later steps keep pointers and
// references into them. sinks_ and composers_ do grow later, from what is found in the calls and
// functions.
class Scanner {
 public:
  explicit Scanner(const Sources& sources);
  std::vector<NamedId> Run();

 private:
  enum class ScopeType { Namespace, Class, Enum, Function, Block };
  // One open brace on ScanFile's stack. function is an index into functions_ for a Function scope
  // and -1 for the others.
  struct Scope {
    ScopeType type;
    std::string name{};
    bool anonymous = false;
    int function = -1;
    // When set, the brace does not start a new statement, so the constructor's real body is later
    // classified with its whole head still in view.
    bool keepStatement = false;  // a brace of a constructor's initialiser list
  };

  void LinkIncludes();
  void ScanFile(int file);
  Context ContextAt(int file, const std::vector<Scope>& stack) const;
  Scope Classify(int file, size_t stmt, size_t brace, const std::vector<Scope>& stack);
  std::optional<size_t> LambdaParams(const File& f, size_t brace) const;
  int AddFunction(int file, const std::string& name, const std::vector<std::string>& qualifiers, size_t open,
                  size_t brace, bool local, const std::vector<Scope>& stack, bool returnsInt = false);
  void Declarations(int file, size_t stmt, size_t end, const std::vector<Scope>& stack);
  void Enumerator(int file, size_t stmt, size_t end, const std::vector<Scope>& stack);
  std::vector<std::pair<size_t, size_t>> Split(const File& f, size_t b, size_t e) const;

  // Expressions.
  std::optional<Alternatives> Reduce(const Context& c, size_t b, size_t e, const Function* params, int depth);
  std::optional<Alternatives> ReduceName(const Context& c, size_t b, size_t e, const Function* params, int depth);
  std::optional<std::vector<int64_t>> ConstantValues(const Context& c, const std::string& name,
                                                     const std::string& qualifier, int depth);
  std::optional<std::vector<int64_t>> ValuesOf(const Constant& k, int depth);
  std::optional<Alternatives> Apply(const Tokens& form, const std::vector<Alternatives>& args) const;
  bool Sees(int file, int definedIn, bool local, const std::string& name) const;

  void FindComposers();
  std::vector<const Sink*> SinksFor(const Call& call) const;
  std::optional<Alternatives> Forms(const Call& call, const Sink& sink, const Function* params);
  bool FindWrappers();
  void Collect(std::vector<NamedId>& out);
  std::string Returner(const Call& call, std::pair<size_t, size_t> arg) const;

  std::vector<File> files_;
  std::map<std::string, int> byPath_;
  std::vector<Constant> constants_;
  std::multimap<std::string, size_t> constantsByName_;
  // Keyed by the index in constants_. An entry without values stands for a constant that could not
  // be worked out, or for one that is being worked out right now.
  std::map<size_t, std::optional<std::vector<int64_t>>> constantValues_;
  std::vector<Function> functions_;
  std::vector<Call> calls_;
  std::multimap<std::string, Sink> sinks_;
  std::multimap<std::string, Composer> composers_;
  // Keys begin with "s " or "c " to keep the two kinds apart. A repeated key adds nothing, which
  // is how the rounds over wrappers notice that they are done.
  std::set<std::string> known_;  // sinks and composers already found, as text
};

// Lexes each source and pairs its brackets, then enters the four resource calls that all other
// sinks are derived from.
Scanner::Scanner(const Sources& sources) {
  for (const auto& [path, text] : sources) {
    // The index is read before the File is added, so it is the place the File is about to take in
    // files_.
    byPath_[path] = static_cast<int>(files_.size());
    File f{path, Lex(text)};
    // Bracket partners.
    f.match.assign(f.lexed.tokens.size(), SIZE_MAX);
    // The three kinds of bracket share one stack, and a closing one is paired with the innermost
    // still open. Angle brackets are not paired, as they may be comparisons; where template lists
    // matter they are counted separately.
    std::vector<size_t> open;
    for (size_t i = 0; i < f.lexed.tokens.size(); ++i) {
      const Token& t = f.lexed.tokens[i];
      if (t.kind != Kind::Punct) continue;
      if (t.text == "(" || t.text == "[" || t.text == "{") open.push_back(i);
      if ((t.text == ")" || t.text == "]" || t.text == "}") && !open.empty()) {
        f.match[open.back()] = i;
        f.match[i] = open.back();
        open.pop_back();
      }
    }
    files_.push_back(std::move(f));
  }
  for (const char* name : {"LoadStr", "String", "ShowMessageBoxId", "MessageIdError"})
    sinks_.emplace(name, Sink{-1, false, 1, 99, {Token{Kind::Param, "$0", 0, 0}}});
}

// Resolves the direct includes of each file first and then follows them from each file in turn, so
// that sees also holds headers reached through other headers.
void Scanner::LinkIncludes() {
  std::vector<std::vector<int>> direct(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::string folder = std::filesystem::path(files_[i].path).parent_path().string();
    for (const std::string& include : files_[i].lexed.includes) {
      // The path is tried as written, then next to the including file. An include that matches
      // neither is not among the given sources and is left out.
      auto it = byPath_.find(include);
      if (it == byPath_.end()) it = byPath_.find(folder.empty() ? include : folder + "/" + include);
      if (it != byPath_.end()) direct[i].push_back(it->second);
    }
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    std::vector<int> todo{static_cast<int>(i)};
    while (!todo.empty()) {
      const int f = todo.back();
      todo.pop_back();
      // A failed insert means the file was visited before. That ends include cycles, and since the
      // walk starts with the file itself, each file sees itself.
      if (!files_[i].sees.insert(f).second) continue;
      for (int g : direct[static_cast<size_t>(f)]) todo.push_back(g);
    }
  }
}

// Cuts the range at its top-level commas: a, f(b, c), d gives three parts, because the bracket
// pair is jumped over. An empty range gives no parts, while a comma at the end gives an empty last
// one.
std::vector<std::pair<size_t, size_t>> Scanner::Split(const File& f, size_t b, size_t e) const {
  std::vector<std::pair<size_t, size_t>> parts;
  if (b >= e) return parts;
  size_t start = b;
  for (size_t k = b; k < e; ++k) {
    const Token& t = f.lexed.tokens[k];
    // The partner must lie inside the range; a jump beyond e would lose the part being read.
    if (t.kind == Kind::Punct && (t.text == "(" || t.text == "[" || t.text == "{") && f.match[k] != SIZE_MAX &&
        f.match[k] < e) {
      k = f.match[k];
    } else if (IsPunct(t, ",")) {
      parts.emplace_back(start, k);
      start = k + 1;
    }
  }
  parts.emplace_back(start, e);
  return parts;
}

// Reads the stack from the outside in. A function adds its qualifiers, not its own name: inside
// void Panel::Show() in namespace ui the scopes are ui and Panel, so constants of the class are in
// reach. Parameter names add up, so a lambda also knows those of the function around it.
Context Scanner::ContextAt(int file, const std::vector<Scope>& stack) const {
  Context c;
  c.file = file;
  for (const Scope& s : stack) {
    if (s.type == ScopeType::Function) {
      const Function& fn = functions_[static_cast<size_t>(s.function)];
      c.functions.push_back(s.function);
      c.scopes.insert(c.scopes.end(), fn.qualifiers.begin(), fn.qualifiers.end());
      c.params.insert(fn.names.begin(), fn.names.end());
    } else if (!s.name.empty()) {
      c.scopes.push_back(s.name);
    }
  }
  return c;
}

// Whether the brace opens a lambda's body: the index of its parameters'
// '(' , SIZE_MAX for a lambda without them, nothing for another brace.
std::optional<size_t> Scanner::LambdaParams(const File& f, size_t brace) const {
  // [captures] (params) specifiers -> type {   or   [captures] {
  const Tokens& t = f.lexed.tokens;
  // Walks backwards from the brace over what may stand between a lambda's parameters and its body.
  // For [x](int n) mutable -> std::optional<int> { it passes the return type, the arrow and
  // mutable, then meets ')' whose partner follows ']'.
  size_t k = brace;
  while (k > 0) {
    const Token& p = t[k - 1];
    if (IsPunct(p, "]")) return f.match[k - 1] == SIZE_MAX ? std::nullopt : std::optional<size_t>(SIZE_MAX);
    if (IsPunct(p, ")")) {
      const size_t open = f.match[k - 1];
      // The same ')' ends an ordinary function head or an if condition; there the bracket's
      // partner does not follow ']' and the answer is no.
      if (open != SIZE_MAX && open > 0 && IsPunct(t[open - 1], "]")) return open;
      return std::nullopt;
    }
    if (p.kind == Kind::Ident || IsPunct(p, "->") || IsPunct(p, "::") || IsPunct(p, "<") || IsPunct(p, ">") ||
        IsPunct(p, "*") || IsPunct(p, "&")) {
      --k;
      continue;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Enters a function in functions_ and returns its index. open is the '(' of its parameters, or
// SIZE_MAX for a lambda without any.
int Scanner::AddFunction(int file, const std::string& name, const std::vector<std::string>& qualifiers, size_t open,
                         size_t brace, bool local, const std::vector<Scope>& stack, bool returnsInt) {
  const File& f = files_[static_cast<size_t>(file)];
  const Tokens& t = f.lexed.tokens;
  Function fn;
  fn.name = name;
  fn.file = file;
  fn.qualifiers = qualifiers;
  fn.returnsInt = returnsInt;
  fn.local = local;
  fn.bodyBegin = brace + 1;
  // A body whose brace is not closed reaches to the end of the tokens.
  fn.bodyEnd = f.match[brace] == SIZE_MAX ? t.size() : f.match[brace];
  if (open != SIZE_MAX && f.match[open] != SIZE_MAX) {
    // Parameters; commas inside template arguments do not split them.
    const size_t close = f.match[open];
    size_t start = open + 1;
    // Counts open template brackets, so std::map<int, int> m, int id is cut into two parameters
    // and not three. A >> token closes two at once.
    int angles = 0;
    for (size_t k = open + 1; k <= close; ++k) {
      const Token& tok = t[k];
      if (k < close && tok.kind == Kind::Punct && (tok.text == "(" || tok.text == "[" || tok.text == "{") &&
          f.match[k] != SIZE_MAX && f.match[k] < close) {
        k = f.match[k];
        continue;
      }
      if (IsPunct(tok, "<")) ++angles;
      if (IsPunct(tok, ">")) --angles;
      if (IsPunct(tok, ">>")) angles -= 2;
      // The closing bracket is handled like a comma, so the last parameter goes through the same
      // code as the others.
      if (k == close || (IsPunct(tok, ",") && angles <= 0)) {
        // A default value is cut off at the first '=', so that the name is the last token before
        // end: int id = 5 leaves int id.
        size_t end = k;
        for (size_t d = start; d < k; ++d)
          if (IsPunct(t[d], "=")) end = std::min(end, d);
        // An empty list and a lone void add no parameter at all, which keeps the count equal to
        // the arguments a caller passes.
        if (end > start && !(end == start + 1 && Is(t[start], "void"))) {
          const bool named = end - start >= 2 && t[end - 1].kind == Kind::Ident;
          // An entry is added even for a parameter that is unnamed or of another type, to keep the
          // positions right. The range given to the type test stops before the name.
          fn.params.push_back(named && IsWholeNumberType(t, start, end - 1) ? t[end - 1].text : "");
          if (named) fn.names.insert(t[end - 1].text);
        }
        start = k + 1;
      }
    }
  }
  // The function must be in the list before its context is built: ContextAt looks it up through
  // the new scope to take its qualifiers and parameter names, and adds its index to
  // context.functions.
  functions_.push_back(fn);
  const int index = static_cast<int>(functions_.size() - 1);
  std::vector<Scope> inner = stack;
  inner.push_back({ScopeType::Function, name, false, index});
  functions_[static_cast<size_t>(index)].context = ContextAt(file, inner);
  return index;
}

// Decides what a brace opens from the tokens between the start of the statement and the brace. The
// tests run from the most specific on: lambda, namespace, function head, then class or enum, with
// a plain block as the fallback. A lambda or function is also entered in functions_ on the way.
Scanner::Scope Scanner::Classify(int file, size_t stmt, size_t brace, const std::vector<Scope>& stack) {
  const File& f = files_[static_cast<size_t>(file)];
  const Tokens& t = f.lexed.tokens;
  // A lambda, wherever it is.
  if (auto open = LambdaParams(f, brace)) {
    size_t intro = *open == SIZE_MAX ? brace - 1 : *open - 1;  // its ']'
    intro = f.match[intro];
    std::string name;
    // auto show = [](int n) { ... gives the lambda the name show, so a later show(5) can be
    // matched with it. Without a variable the name stays empty, and the searches for wrappers and
    // composers pass it by.
    if (intro != SIZE_MAX && intro >= 2 && IsPunct(t[intro - 1], "=") && t[intro - 2].kind == Kind::Ident)
      name = t[intro - 2].text;
    const int index = AddFunction(file, name, {}, *open, brace, true, stack);
    return {ScopeType::Function, name, false, index};
  }
  const ScopeType outer = stack.empty() ? ScopeType::Namespace : stack.back().type;
  // Inside a function, an enum or a block, a brace that opens no lambda is just a block, so
  // statements there are not tested as function heads.
  if (outer != ScopeType::Namespace && outer != ScopeType::Class) return {ScopeType::Block};
  size_t b = stmt;
  // template <...>, attributes and access labels.
  for (bool again = true; again && b < brace;) {
    again = false;
    if (Is(t[b], "template") && b + 1 < brace && IsPunct(t[b + 1], "<")) {
      int depth = 0;
      size_t k = b + 1;
      for (; k < brace; ++k) {
        if (IsPunct(t[k], "<")) ++depth;
        if (IsPunct(t[k], ">")) --depth;
        // In template <class T, class U = std::vector<T>> the depth goes from 2 to 0 with this one
        // token.
        if (IsPunct(t[k], ">>")) depth -= 2;
        if (depth <= 0) break;
      }
      b = k + 1;
      again = true;
    } else if (IsPunct(t[b], "[") && f.match[b] != SIZE_MAX && f.match[b] < brace) {
      b = f.match[b] + 1;
      again = true;
    }
  }
  if (b < brace && Is(t[b], "namespace")) {
    std::string name;
    // The last identifier stays, so namespace a::b is known as b. Without any identifier the
    // namespace is anonymous, and functions in it count as local to their file.
    for (size_t k = b + 1; k < brace; ++k)
      if (t[k].kind == Kind::Ident) name = t[k].text;
    return {ScopeType::Namespace, name, name.empty()};
  }
  // An extern "C" block adds no name, and what it holds is still treated as standing at namespace
  // level.
  if (b < brace && Is(t[b], "extern")) return {ScopeType::Namespace};
  // The function head: the first name called at the top level of the
  // statement (macros and keywords aside), with no '=' before it.
  for (size_t k = b; k < brace; ++k) {
    const Token& tok = t[k];
    // An '=' ahead of any head means the brace belongs to a value, as in a table's initialiser.
    if (IsPunct(tok, "=")) break;
    if (tok.kind == Kind::Punct && (tok.text == "(" || tok.text == "[") && f.match[k] != SIZE_MAX) {
      k = f.match[k];
      continue;
    }
    if (tok.kind != Kind::Ident || k + 1 >= brace || !IsPunct(t[k + 1], "(")) continue;
    // The arguments of a skipped word are jumped over too, so a name called inside them is not
    // taken for the function.
    if (IsKeyword(tok.text) || LooksLikeMacro(tok.text)) {
      if (f.match[k + 1] != SIZE_MAX) k = f.match[k + 1];
      continue;
    }
    const size_t close = f.match[k + 1];
    if (close == SIZE_MAX || close > brace) break;
    // A ':' after the parameters starts a constructor's initialiser list, and an '=' beyond it no
    // longer counts. The scope operator is a token of its own and does not match ':'.
    bool initialisers = false, assigned = false;
    for (size_t d = close + 1; d < brace; ++d) {
      if (IsPunct(t[d], ":")) initialisers = true;
      if (IsPunct(t[d], "=") && !initialisers) assigned = true;
    }
    if (assigned) return {ScopeType::Block};
    // A brace-initialised member of a constructor's list is not the body.
    if (initialisers && !IsPunct(t[brace - 1], ")") && !IsPunct(t[brace - 1], "}"))
      return {ScopeType::Block, "", false, -1, true};
    std::vector<std::string> qualifiers;
    // Steps back two tokens at a time and inserts at the front, so ui::Panel::Show gives ui, Panel
    // in reading order. The bound on q keeps the walk inside the statement.
    for (size_t q = k; q >= b + 2 && IsPunct(t[q - 1], "::") && t[q - 2].kind == Kind::Ident; q -= 2)
      qualifiers.insert(qualifiers.begin(), t[q - 2].text);
    bool local = false;
    for (const Scope& s : stack) local = local || (s.type == ScopeType::Namespace && s.anonymous);
    // At namespace level static hides a function from other files. In a class the same word means
    // something else, so it is not looked for there.
    if (outer == ScopeType::Namespace)
      for (size_t d = b; d < k; ++d) local = local || Is(t[d], "static");
    bool returnsInt = false;
    for (size_t d = b; d < k; ++d) returnsInt = returnsInt || Is(t[d], "int");
    const int index = AddFunction(file, tok.text, qualifiers, k + 1, brace, local, stack, returnsInt);
    return {ScopeType::Function, tok.text, false, index};
  }
  // Reached when no function head was found. The last identifier before a single ':' is the name:
  // enum class Id : int gives Id, and class Foo final : public Bar gives Foo.
  for (size_t k = b; k < brace; ++k) {
    const bool record = Is(t[k], "class") || Is(t[k], "struct") || Is(t[k], "union");
    if (Is(t[k], "enum") || record) {
      std::string name;
      for (size_t d = k + 1; d < brace && !IsPunct(t[d], ":"); ++d)
        if (t[d].kind == Kind::Ident && !Is(t[d], "class") && !Is(t[d], "struct") && !Is(t[d], "final"))
          name = t[d].text;
      return {Is(t[k], "enum") ? ScopeType::Enum : ScopeType::Class, name};
    }
  }
  return {ScopeType::Block};
}

// Records the constants of the statement from stmt up to end. The type is not checked: a constant
// whose expression does not reduce to whole numbers simply yields no values when it is asked for.
void Scanner::Declarations(int file, size_t stmt, size_t end, const std::vector<Scope>& stack) {
  // const or constexpr whole numbers: NAME = EXPR, ... (no call or array
  // before the first '=', which would make it a function or a table).
  const File& f = files_[static_cast<size_t>(file)];
  const Tokens& t = f.lexed.tokens;
  if (stmt >= end) return;
  for (const char* word : {"return", "using", "typedef", "friend", "static_assert", "goto", "throw"})
    if (Is(t[stmt], word)) return;
  bool constant = false;
  size_t firstAssign = SIZE_MAX;
  // const must stand before the first '=' to count, so a cast to a const type on the right-hand
  // side does not turn a variable into a constant.
  for (size_t k = stmt; k < end; ++k) {
    if (IsPunct(t[k], "=")) {
      firstAssign = k;
      break;
    }
    if (IsPunct(t[k], "(") || IsPunct(t[k], "[") || IsPunct(t[k], "{")) return;
    if (Is(t[k], "const") || Is(t[k], "constexpr")) constant = true;
  }
  if (!constant || firstAssign == SIZE_MAX) return;
  const Context c = ContextAt(file, stack);
  // The split starts at the name before the first '=', leaving out the type. constexpr int kA = 3,
  // kB = kA + 1 gives the parts kA = 3 and kB = kA + 1.
  for (auto [b, e] : Split(f, firstAssign - 1, end)) {
    // A usable part has a name, the '=' and at least one token of expression.
    if (e - b < 3 || t[b].kind != Kind::Ident || !IsPunct(t[b + 1], "=")) continue;
    const size_t index = constants_.size();
    constants_.push_back({t[b].text, c, b + 2, e, t[b].line});
    constantsByName_.emplace(t[b].text, index);
  }
}

// Takes enumerators with a written value; one that merely follows the previous enumerator is not
// recorded. The enum must still be on the stack, because its name in the context is what a
// qualified use such as Id::kOpen is matched with.
void Scanner::Enumerator(int file, size_t stmt, size_t end, const std::vector<Scope>& stack) {
  const Tokens& t = files_[static_cast<size_t>(file)].lexed.tokens;
  if (end - stmt < 3 || t[stmt].kind != Kind::Ident || !IsPunct(t[stmt + 1], "=")) return;
  const size_t index = constants_.size();
  constants_.push_back({t[stmt].text, ContextAt(file, stack), stmt + 2, end, t[stmt].line});
  constantsByName_.emplace(t[stmt].text, index);
}

// Walks the tokens once. stmt is the index where the current statement begins, and it moves past
// each ';', most braces and access labels, so Classify and Declarations get just the tokens of one
// statement.
void Scanner::ScanFile(int file) {
  const File& f = files_[static_cast<size_t>(file)];
  const Tokens& t = f.lexed.tokens;
  std::vector<Scope> stack;
  size_t stmt = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& tok = t[i];
    if (tok.kind == Kind::Ident && i + 1 < t.size() && IsPunct(t[i + 1], "(") && f.match[i + 1] != SIZE_MAX) {
      // The arguments lie between the brackets: i + 1 is the opening one, so they start at i + 2.
      Call call{tok.text, i, tok.line, ContextAt(file, stack), Split(f, i + 2, f.match[i + 1])};
      if (i >= 2 && (IsPunct(t[i - 1], ".") || IsPunct(t[i - 1], "->"))) {
        // For CurrentResources().String(5) the token before the dot is ')', and the name before
        // its partner is CurrentResources, so ownModule stays false. With lib.String(5) there is
        // no such bracket and it becomes true.
        const size_t open = IsPunct(t[i - 2], ")") ? f.match[i - 2] : SIZE_MAX;
        call.ownModule = !(open != SIZE_MAX && open > 0 && Is(t[open - 1], "CurrentResources"));
      }
      calls_.push_back(std::move(call));
    }
    if (tok.kind != Kind::Punct) continue;
    // Taken before the stack changes, since the closing brace of an enum needs to know what it
    // closes.
    const bool inEnum = !stack.empty() && stack.back().type == ScopeType::Enum;
    if (tok.text == ";") {
      if (!inEnum) Declarations(file, stmt, i, stack);
      stmt = i + 1;
    } else if (tok.text == "," && inEnum) {
      Enumerator(file, stmt, i, stack);
      stmt = i + 1;
    } else if (tok.text == "{") {
      Scope scope = Classify(file, stmt, i, stack);
      stack.push_back(scope);
      if (!scope.keepStatement) stmt = i + 1;
    } else if (tok.text == "}") {
      bool keep = false;
      if (!stack.empty()) {
        // The last enumerator may have no comma after it and is recorded here, before the pop.
        // After a trailing comma the range is empty and Enumerator turns it down.
        if (inEnum) Enumerator(file, stmt, i, stack);
        keep = stack.back().keepStatement;
        stack.pop_back();
      }
      if (!keep) stmt = i + 1;
    } else if (tok.text == ":" && stmt + 1 == i &&
               (Is(t[stmt], "public") || Is(t[stmt], "private") || Is(t[stmt], "protected") || Is(t[stmt], "signals") ||
                Is(t[stmt], "slots"))) {
      stmt = i + 1;
    } else if (tok.text == ":" && stmt + 2 == i && Is(t[i - 1], "slots")) {
      stmt = i + 1;
    }
  }
}

// ---- Expressions ----

bool IsOperand(const Token& t) {
  // Tells a binary + or - from a sign: after one of these tokens it joins two values, after an
  // operator or an opening bracket it does not.
  return t.kind == Kind::Number || t.kind == Kind::Ident || t.kind == Kind::Param || t.kind == Kind::Literal ||
         IsPunct(t, ")") || IsPunct(t, "]");
}

// Brackets an expression for an operator or a parameter's place (one
// token needs none, so that a form has one spelling).
Tokens Wrap(const Tokens& inner) {
  if (inner.size() == 1) return inner;
  Tokens out{Token{Kind::Punct, "("}};
  out.insert(out.end(), inner.begin(), inner.end());
  out.push_back(Token{Kind::Punct, ")"});
  return out;
}

// whole has to be set, or the evaluator would refuse the number. A negative value is also a single
// token; it is read from value, so the minus in the text does no harm.
Token NumberOf(int64_t v) {
  Token t{Kind::Number, std::to_string(v), 0, v};
  t.whole = true;
  return t;
}

// Evaluates an expression of numbers (parameters bound to values).
class Evaluator {
 public:
  // Keeps references, so the form and the parameter values must outlive the evaluator. Evaluate
  // makes one and runs it within a single expression.
  Evaluator(const Tokens& t, const std::vector<int64_t>& params) : t_(t), params_(params) {}
  // All tokens must be used up, so two numbers without an operator between them give no result
  // instead of the first number.
  std::optional<int64_t> Run() {
    auto v = Sum();
    if (!v || at_ != t_.size()) return std::nullopt;
    return v;
  }

 private:
  // Works from left to right, as C++ does: 10 - 3 - 2 becomes 7 and then 5. The tighter operators
  // are dealt with one level down, in Product.
  std::optional<int64_t> Sum() {
    auto v = Product();
    while (v && at_ < t_.size() && (IsPunct(t_[at_], "+") || IsPunct(t_[at_], "-"))) {
      const bool plus = IsPunct(t_[at_++], "+");
      auto w = Product();
      if (!w) return std::nullopt;
      v = plus ? *v + *w : *v - *w;
    }
    return v;
  }
  std::optional<int64_t> Product() {
    auto v = Unary();
    while (v && at_ < t_.size() && (IsPunct(t_[at_], "*") || IsPunct(t_[at_], "/") || IsPunct(t_[at_], "%"))) {
      const std::string op = t_[at_++].text;
      auto w = Unary();
      // Division and remainder by zero end the evaluation without a result; multiplying by zero is
      // fine. Division cuts off as in C++, so 7 / 2 is 3.
      if (!w || (op != "*" && *w == 0)) return std::nullopt;
      v = op == "*" ? *v * *w : op == "/" ? *v / *w : *v % *w;
    }
    return v;
  }
  std::optional<int64_t> Unary() {
    if (at_ < t_.size() && IsPunct(t_[at_], "-")) {
      ++at_;
      auto v = Unary();
      return v ? std::optional<int64_t>(-*v) : std::nullopt;
    }
    if (at_ < t_.size() && IsPunct(t_[at_], "+")) ++at_;
    return Primary();
  }
  std::optional<int64_t> Primary() {
    if (at_ >= t_.size()) return std::nullopt;
    const Token& t = t_[at_++];
    if (t.kind == Kind::Number && t.whole) return t.value;
    // A parameter without a bound value means the form depends on a caller, so there is no number
    // to return.
    if (t.kind == Kind::Param) {
      if (t.value < 0 || static_cast<size_t>(t.value) >= params_.size()) return std::nullopt;
      return params_[static_cast<size_t>(t.value)];
    }
    if (IsPunct(t, "(")) {
      auto v = Sum();
      if (!v || at_ >= t_.size() || !IsPunct(t_[at_++], ")")) return std::nullopt;
      return v;
    }
    return std::nullopt;
  }
  const Tokens& t_;
  const std::vector<int64_t>& params_;
  size_t at_ = 0;
};

// With no values given, a form that still has a parameter evaluates to nothing; plain numbers need
// no values.
std::optional<int64_t> Evaluate(const Tokens& form, const std::vector<int64_t>& params = {}) {
  return Evaluator(form, params).Run();
}

bool HasParam(const Tokens& form) {
  return std::any_of(form.begin(), form.end(), [](const Token& t) { return t.kind == Kind::Param; });
}

// The highest position plus one, not how many are used: a form with just $2 gives 3. It becomes a
// sink's minArgs, and Forms relies on that when it indexes the arguments.
int ParamsUsed(const Tokens& form) {
  int used = 0;
  for (const Token& t : form)
    if (t.kind == Kind::Param) used = std::max(used, static_cast<int>(t.value) + 1);
  return used;
}

// Writes parameters by position rather than name, so the same form found again makes the same key
// for known_.
std::string Text(const Tokens& form) {
  std::string s;
  for (const Token& t : form) s += t.kind == Kind::Param ? "$" + std::to_string(t.value) : t.text;
  return s;
}

// A conditional with two results doubles the forms of the expression it stands in: six of them
// added up make 64 and still fit, a seventh does not. Past the limit the whole expression fails;
// the list is not cut short.
constexpr size_t kMaxAlternatives = 64;

// Pairs each form on the left with each on the right: {1, 2} + {10, 20} gives 1+10, 1+20, 2+10 and
// 2+20.
std::optional<Alternatives> Combine(const Alternatives& a, const char* op, const Alternatives& b) {
  Alternatives out;
  for (const Tokens& x : a)
    for (const Tokens& y : b) {
      if (out.size() >= kMaxAlternatives) return std::nullopt;
      Tokens z = Wrap(x);
      z.push_back(Token{Kind::Punct, op});
      const Tokens w = Wrap(y);
      z.insert(z.end(), w.begin(), w.end());
      out.push_back(std::move(z));
    }
  return out;
}

// Puts arguments in the place of a form's parameters. It starts from one empty form, adds plain
// tokens to all forms so far, and multiplies the forms by an argument's alternatives at each
// parameter.
std::optional<Alternatives> Scanner::Apply(const Tokens& form, const std::vector<Alternatives>& args) const {
  Alternatives out{Tokens{}};
  for (const Token& t : form) {
    if (t.kind != Kind::Param) {
      for (Tokens& o : out) o.push_back(t);
      continue;
    }
    const size_t index = static_cast<size_t>(t.value);
    // Forms leaves the entries of unused arguments empty, so an empty one here means there is
    // nothing to put in.
    if (index >= args.size() || args[index].empty()) return std::nullopt;
    Alternatives next;
    for (const Tokens& o : out)
      for (const Tokens& a : args[index]) {
        if (next.size() >= kMaxAlternatives) return std::nullopt;
        Tokens z = o;
        // The brackets keep the argument together: $0*2 with 3+1 must become (3+1)*2, which is 8,
        // and not 3+1*2, which is 5.
        const Tokens w = Wrap(a);
        z.insert(z.end(), w.begin(), w.end());
        next.push_back(std::move(z));
      }
    out = std::move(next);
  }
  return out;
}

// Whether a function defined in one file can be the one that another file calls by this name. The
// sets in sees must be filled by then. A local function is ruled out for other files before
// includes are looked at.
bool Scanner::Sees(int file, int definedIn, bool local, const std::string& name) const {
  if (definedIn < 0 || file == definedIn) return true;
  if (local) return false;
  const File& d = files_[static_cast<size_t>(definedIn)];
  const std::set<int>& sees = files_[static_cast<size_t>(file)].sees;
  if (d.path.size() > 2 && d.path.compare(d.path.size() - 2, 2, ".h") == 0) return sees.count(definedIn) > 0;
  // A definition in a source file: seen where its header is, when the
  // header declares the name.
  const std::string stem = d.path.substr(0, d.path.rfind('.'));
  auto header = byPath_.find(stem + ".h");
  if (header == byPath_.end() || !sees.count(header->second)) return false;
  const Tokens& h = files_[static_cast<size_t>(header->second)].lexed.tokens;
  for (size_t k = 0; k + 1 < h.size(); ++k)
    if (h[k].kind == Kind::Ident && h[k].text == name && IsPunct(h[k + 1], "(")) return true;
  return false;
}

std::optional<std::vector<int64_t>> Scanner::ValuesOf(const Constant& k, int depth) {
  // The index comes from the address, so k must be an element of constants_ and not a copy of one.
  const size_t index = static_cast<size_t>(&k - constants_.data());
  auto cached = constantValues_.find(index);
  if (cached != constantValues_.end()) return cached->second;
  constantValues_[index] = std::nullopt;  // against a constant defined by itself
  std::optional<std::vector<int64_t>> values;
  if (auto forms = Reduce(k.context, k.begin, k.end, nullptr, depth + 1)) {
    std::vector<int64_t> v;
    for (const Tokens& form : *forms) {
      // One alternative without a number discards them all, so a constant is not reported with
      // just part of its values.
      auto value = Evaluate(form);
      if (!value) {
        v.clear();
        break;
      }
      v.push_back(*value);
    }
    // Sorted and without duplicates, so that ConstantValues can compare two constants' meanings
    // with a plain comparison.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (!v.empty()) values = v;
  }
  constantValues_[index] = values;
  return values;
}

std::optional<std::vector<int64_t>> Scanner::ConstantValues(const Context& c, const std::string& name,
                                                            const std::string& qualifier, int depth) {
  if (qualifier.empty() && c.params.count(name)) return std::nullopt;  // a parameter, not a constant
  auto range = constantsByName_.equal_range(name);
  std::vector<const Constant*> all;
  for (auto it = range.first; it != range.second; ++it) {
    const Constant& k = constants_[it->second];
    // The qualifier next to the name may match any scope around the constant, be it a namespace, a
    // class or an enum.
    if (!qualifier.empty() &&
        std::find(k.context.scopes.begin(), k.context.scopes.end(), qualifier) == k.context.scopes.end())
      continue;
    all.push_back(&k);
  }
  const std::set<int>& sees = files_[static_cast<size_t>(c.file)].sees;
  // Each scope around the constant must also surround the place of use, so a constant in ui::Panel
  // is in reach from a method of that class but not from elsewhere in ui.
  auto inScope = [&](const Constant& k) {
    for (const std::string& s : k.context.scopes)
      if (std::find(c.scopes.begin(), c.scopes.end(), s) == c.scopes.end()) return false;
    return true;
  };
  // Nearest first: a constant of an enclosing function, one of an enclosing
  // class, one at namespace level in a file this one sees; then, for a
  // qualified name or one spelled as constants are (kName, NAME), one
  // anywhere when there is only one meaning.
  const bool constantLike = !qualifier.empty() || LooksLikeMacro(name) ||
                            (name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1])));
  std::vector<std::function<bool(const Constant&)>> levels = {
      [&](const Constant& k) {
        // The constant's innermost function must be among those around the place of use; a lambda
        // can thus use a constant of the function it stands in.
        return !k.context.functions.empty() &&
               std::find(c.functions.begin(), c.functions.end(), k.context.functions.back()) != c.functions.end();
      },
      [&](const Constant& k) { return k.context.functions.empty() && sees.count(k.context.file) && inScope(k); },
      [&](const Constant& k) {
        return k.context.functions.empty() && sees.count(k.context.file) && !qualifier.empty();
      },
      [&](const Constant& k) { return k.context.functions.empty() && constantLike; },
  };
  for (const auto& level : levels) {
    std::optional<std::vector<int64_t>> found;
    bool any = false;
    for (const Constant* k : all) {
      if (!level(*k)) continue;
      auto values = ValuesOf(*k, depth);
      if (!values) continue;
      // Constants that agree count as one meaning: two headers with 5 give 5. With 5 and 6 the
      // search ends without an answer, and the wider levels are not tried.
      if (any && found != values) return std::nullopt;  // two meanings
      found = values;
      any = true;
    }
    // The first level that yields values settles it, so a nearer constant hides one farther away.
    if (any) return found;
  }
  return std::nullopt;
}

std::optional<Alternatives> Scanner::ReduceName(const Context& c, size_t b, size_t e, const Function* params,
                                                int depth) {
  const Tokens& t = files_[static_cast<size_t>(c.file)].lexed.tokens;
  const File& f = files_[static_cast<size_t>(c.file)];
  size_t k = b;
  // A leading scope operator is dropped and does not restrict where the name is looked for.
  if (IsPunct(t[k], "::")) ++k;
  std::string name, qualifier;
  while (k < e && t[k].kind == Kind::Ident) {
    // Moves along the chain and keeps the last two names: ui::Ids::kOpen ends with the qualifier
    // Ids and the name kOpen.
    qualifier = name;
    name = t[k].text;
    ++k;
    if (k + 1 < e && IsPunct(t[k], "::") && t[k + 1].kind == Kind::Ident)
      ++k;
    else
      break;
  }
  if (name.empty()) return std::nullopt;
  if (k == e) {
    // Parameters come before constants, as they would in the language. When params is null,
    // ConstantValues still recognises the name as a parameter and returns nothing.
    if (params && qualifier.empty()) {
      for (size_t p = 0; p < params->params.size(); ++p)
        if (params->params[p] == name) return Alternatives{{Token{Kind::Param, name, 0, static_cast<int64_t>(p)}}};
    }
    auto values = ConstantValues(c, name, qualifier, depth);
    if (!values) return std::nullopt;
    Alternatives out;
    for (int64_t v : *values) out.push_back({NumberOf(v)});
    return out;
  }
  // A call of a function that returns an expression of its parameters.
  if (!IsPunct(t[k], "(") || f.match[k] != e - 1) return std::nullopt;
  const auto args = Split(f, k + 1, e - 1);
  const int count = k + 1 == e - 1 ? 0 : static_cast<int>(args.size());
  auto range = composers_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    const Composer& composer = it->second;
    // Here the argument count must match exactly, because a default value left out by the caller
    // is not known. The first composer that fits decides the result.
    if (composer.params != count || !Sees(c.file, composer.file, composer.local, name)) continue;
    std::vector<Alternatives> reduced;
    for (auto [ab, ae] : args) {
      auto a = Reduce(c, ab, ae, params, depth + 1);
      if (!a) return std::nullopt;
      reduced.push_back(*a);
    }
    return Apply(composer.form, reduced);
  }
  return std::nullopt;
}

// Turns the tokens from b up to e into forms, one for each value the expression may take. It looks
// for the operator that is applied last, reduces both sides and joins them. With params set, that
// function's parameters become Param tokens; without it, an expression that uses them gives
// nothing.
std::optional<Alternatives> Scanner::Reduce(const Context& c, size_t b, size_t e, const Function* params, int depth) {
  // The depth also counts the steps through constants and composers, so functions that refer to
  // each other cannot recurse without end.
  if (b >= e || depth > 24) return std::nullopt;
  const File& f = files_[static_cast<size_t>(c.file)];
  const Tokens& t = f.lexed.tokens;
  // Brackets are stepped over at the top level.
  auto top = [&](const std::function<bool(size_t)>& at) -> size_t {
    size_t found = SIZE_MAX;
    for (size_t k = b; k < e; ++k) {
      if ((IsPunct(t[k], "(") || IsPunct(t[k], "[") || IsPunct(t[k], "{")) && f.match[k] != SIZE_MAX) {
        k = f.match[k];
        continue;
      }
      if (at(k)) found = k;
    }
    return found;
  };
  // cond ? a : b: both a and b are named.
  size_t question = SIZE_MAX;
  for (size_t k = b; k < e && question == SIZE_MAX; ++k) {
    if ((IsPunct(t[k], "(") || IsPunct(t[k], "[") || IsPunct(t[k], "{")) && f.match[k] != SIZE_MAX)
      k = f.match[k];
    else if (IsPunct(t[k], "?"))
      question = k;
  }
  if (question != SIZE_MAX) {
    // Finds the ':' that belongs to the first '?'. In a ? b ? 1 : 2 : 3 the inner '?' raises the
    // count to 1, the first ':' brings it back to 0 and the second one matches.
    int nested = 0;
    for (size_t k = question + 1; k < e; ++k) {
      if ((IsPunct(t[k], "(") || IsPunct(t[k], "[") || IsPunct(t[k], "{")) && f.match[k] != SIZE_MAX) {
        k = f.match[k];
        continue;
      }
      if (IsPunct(t[k], "?")) ++nested;
      if (IsPunct(t[k], ":") && nested-- == 0) {
        auto yes = Reduce(c, question + 1, k, params, depth + 1);
        auto no = Reduce(c, k + 1, e, params, depth + 1);
        if (!yes || !no) return std::nullopt;
        yes->insert(yes->end(), no->begin(), no->end());
        return yes;
      }
    }
    return std::nullopt;
  }
  // The weaker operators are tried first because they are applied last: 2 + 3 * 4 splits at the
  // plus, and the product is left to the right-hand side.
  for (const char* ops : {"+-", "*/%"}) {
    const size_t at = top([&](size_t k) {
      // In 3 * -2 the minus follows an operator and is not a place to split; the sign is handled
      // further down. The length test keeps out tokens such as -> and +=.
      return k > b && t[k].kind == Kind::Punct && t[k].text.size() == 1 && std::strchr(ops, t[k].text[0]) &&
             IsOperand(t[k - 1]);
    });
    if (at != SIZE_MAX) {
      auto left = Reduce(c, b, at, params, depth + 1);
      auto right = Reduce(c, at + 1, e, params, depth + 1);
      if (!left || !right) return std::nullopt;
      return Combine(*left, t[at].text.c_str(), *right);
    }
  }
  if (IsPunct(t[b], "-") || IsPunct(t[b], "+")) {
    auto inner = Reduce(c, b + 1, e, params, depth + 1);
    if (!inner) return std::nullopt;
    if (IsPunct(t[b], "-"))
      for (Tokens& form : *inner) {
        form = Wrap(form);
        form.insert(form.begin(), Token{Kind::Punct, "-"});
      }
    return inner;
  }
  if (IsPunct(t[b], "(") && f.match[b] == e - 1) return Reduce(c, b + 1, e - 1, params, depth + 1);
  if (e - b == 1 && t[b].kind == Kind::Number) {
    if (!t[b].whole) return std::nullopt;
    return Alternatives{{t[b]}};
  }
  // static_cast<T>(x)
  if (Is(t[b], "static_cast") && IsPunct(t[e - 1], ")") && f.match[e - 1] != SIZE_MAX)
    return Reduce(c, f.match[e - 1] + 1, e - 1, params, depth + 1);
  if (t[b].kind == Kind::Ident || IsPunct(t[b], "::")) return ReduceName(c, b, e, params, depth);
  return std::nullopt;
}

void Scanner::FindComposers() {
  // Several rounds: a function may return another one's result.
  for (int round = 0; round < 4; ++round) {
    // Finds functions whose body is a single return. One found early in a round can already be
    // used by functions after it; a chain written the other way round needs a further round for
    // each step.
    for (const Function& fn : functions_) {
      const Tokens& t = files_[static_cast<size_t>(fn.file)].lexed.tokens;
      if (fn.name.empty() || fn.bodyEnd <= fn.bodyBegin + 2 || !Is(t[fn.bodyBegin], "return") ||
          !IsPunct(t[fn.bodyEnd - 1], ";"))
        continue;
      bool single = true;
      // The ';' at the end must be the only one, so the return is the whole body.
      for (size_t k = fn.bodyBegin; k + 1 < fn.bodyEnd; ++k) single = single && !IsPunct(t[k], ";");
      if (!single) continue;
      auto forms = Reduce(fn.context, fn.bodyBegin + 1, fn.bodyEnd - 1, &fn, 0);
      // A function that returns the same whatever it is given (an
      // interface's default) works nothing out.
      if (!forms || forms->size() != 1 || !HasParam(forms->front())) continue;
      const std::string key = "c " + fn.name + " " + std::to_string(fn.file) + " " + Text(forms->front());
      if (!known_.insert(key).second) continue;
      composers_.emplace(fn.name, Composer{fn.file, fn.local, static_cast<int>(fn.params.size()), forms->front()});
    }
  }
}

int ArgCount(const Call& call) {
  return call.args.size() == 1 && call.args[0].first == call.args[0].second ? 0 : static_cast<int>(call.args.size());
}

// One name can have several sinks, from overloads or from a wrapper with more than one form, and
// each that fits is returned. The pointers stay valid when more are added, as a multimap does not
// move its entries.
std::vector<const Sink*> Scanner::SinksFor(const Call& call) const {
  std::vector<const Sink*> out;
  const int count = ArgCount(call);
  auto range = sinks_.equal_range(call.name);
  for (auto it = range.first; it != range.second; ++it) {
    const Sink& sink = it->second;
    if (count >= sink.minArgs && count <= sink.maxArgs && Sees(call.context.file, sink.file, sink.local, call.name))
      out.push_back(&sink);
  }
  return out;
}

std::optional<Alternatives> Scanner::Forms(const Call& call, const Sink& sink, const Function* params) {
  // Only the arguments the id is made of need to be named.
  std::vector<Alternatives> args(call.args.size());
  for (const Token& t : sink.form) {
    if (t.kind != Kind::Param || !args[static_cast<size_t>(t.value)].empty()) continue;
    auto [b, e] = call.args[static_cast<size_t>(t.value)];
    auto a = Reduce(call.context, b, e, params, 0);
    if (!a) return std::nullopt;
    args[static_cast<size_t>(t.value)] = *a;
  }
  return Apply(sink.form, args);
}

// Turns functions that pass a parameter on to a sink into sinks. If Show has the form $0+100, then
// void Ask(int k) { Show(k * 2); } gives Ask the form ($0*2)+100, and Ask(5) names id 110. Returns
// whether anything new was added, so Run knows when to stop.
bool Scanner::FindWrappers() {
  bool found = false;
  for (const Call& call : calls_) {
    if (call.context.functions.empty()) continue;
    // The innermost function counts: a call inside a lambda is credited to the lambda, not to the
    // function around it.
    const Function& fn = functions_[static_cast<size_t>(call.context.functions.back())];
    if (fn.name.empty()) continue;
    std::vector<Sink> additions;
    for (const Sink* sink : SinksFor(call)) {
      auto forms = Forms(call, *sink, &fn);
      if (!forms) continue;
      for (const Tokens& form : *forms) {
        // A form without parameters is a fixed id, which Collect reports at the call itself. The
        // trial run with each parameter set to 1 drops forms that do not evaluate with those
        // values.
        if (!HasParam(form) || !Evaluate(form, std::vector<int64_t>(fn.params.size(), 1))) continue;
        const std::string key = "s " + fn.name + " " + std::to_string(fn.file) + " " + Text(form);
        if (!known_.insert(key).second) continue;
        additions.push_back(Sink{fn.file, fn.local, ParamsUsed(form), static_cast<int>(fn.params.size()), form});
      }
    }
    for (Sink& sink : additions) {
      sinks_.emplace(fn.name, std::move(sink));
      found = true;
    }
  }
  return found;
}

std::string Scanner::Returner(const Call& call, std::pair<size_t, size_t> arg) const {
  // F(...) as the whole argument, or a variable declared as int v = F(...)
  // before the call in its function.
  const File& f = files_[static_cast<size_t>(call.context.file)];
  const Tokens& t = f.lexed.tokens;
  auto called = [&](size_t b, size_t e) -> std::string {
    // The shortest call is a name and two brackets, so three tokens are the minimum.
    if (e <= b + 2 || !IsPunct(t[e - 1], ")") || f.match[e - 1] == SIZE_MAX) return {};
    const size_t open = f.match[e - 1];
    // Just names and scope operators may stand before the '(' so a method called on an object is
    // not matched. Of ui::Pick(...) the answer is Pick.
    for (size_t k = b; k < open; ++k)
      if (!(t[k].kind == Kind::Ident || IsPunct(t[k], "::"))) return {};
    return open > b && t[open - 1].kind == Kind::Ident ? t[open - 1].text : std::string();
  };
  auto [b, e] = arg;
  if (e == b + 1 && t[b].kind == Kind::Ident && !call.context.functions.empty()) {
    const Function& fn = functions_[static_cast<size_t>(call.context.functions.back())];
    for (size_t k = fn.bodyBegin; k + 2 < call.at; ++k) {
      if (t[k].kind != Kind::Ident || t[k].text != t[b].text || !IsPunct(t[k + 1], "=") ||
          !(Is(t[k - 1], "int") || Is(t[k - 1], "auto")))
        continue;
      size_t end = k + 2;
      while (end < call.at && !IsPunct(t[end], ";") && !(IsPunct(t[end], ")") && f.match[end] < k)) ++end;
      return called(k + 2, end);
    }
    return {};
  }
  return called(b, e);
}

// Reports ids from three places: sink calls whose arguments reduce to numbers, calls that are
// given the result of an int function, and message constants. Relies on the wrappers having been
// found already.
void Scanner::Collect(std::vector<NamedId>& out) {
  std::set<std::pair<int, int64_t>> seen;
  auto add = [&](int file, int line, int64_t id, const std::string& how, bool ownModule = false) {
    // Zero and negative results are not treated as ids.
    if (id <= 0) return;
    const std::vector<Module> modules =
        ownModule ? std::vector<Module>{Module::Any} : ModulesOf(files_[static_cast<size_t>(file)].path);
    for (Module module : modules) {
      // Each pair of module and id is reported once, with the first place that named it; the order
      // of calls_ therefore decides which place is shown.
      if (!seen.insert({static_cast<int>(module), id}).second) continue;
      out.push_back({id, module, files_[static_cast<size_t>(file)].path + ":" + std::to_string(line), how});
    }
  };
  for (const Call& call : calls_) {
    const Tokens& tokens = files_[static_cast<size_t>(call.context.file)].lexed.tokens;
    for (const Sink* sink : SinksFor(call)) {
      // No function is passed for the parameters, so a call inside a wrapper that just passes its
      // parameter on has no number here. Its ids come from the calls of the wrapper.
      if (auto forms = Forms(call, *sink, nullptr)) {
        std::string how;
        // Shows the arguments the id is made of and leaves out the rest, written without spaces:
        // Show(row + 1, title) is reported as Show(row+1) when the form uses $0 alone.
        for (size_t p = 0; p < call.args.size(); ++p) {
          if (std::none_of(sink->form.begin(), sink->form.end(),
                           [&](const Token& t) { return t.kind == Kind::Param && t.value == static_cast<int64_t>(p); }))
            continue;
          how += how.empty() ? "" : ", ";
          for (size_t k = call.args[p].first; k < call.args[p].second; ++k) how += tokens[k].text;
        }
        for (const Tokens& form : *forms)
          if (auto id = Evaluate(form))
            add(call.context.file, call.line, *id, call.name + "(" + how + ")",
                call.ownModule && call.name == "String");
      } else if (sink->form.size() == 1 && static_cast<size_t>(sink->form[0].value) < call.args.size()) {
        // The id a function returns: every number its returns name.
        const int source = call.context.file;
        // This path needs a sink whose id is one argument unchanged, as the returned numbers are
        // not put through a form. They are reported at the line of the call, not at the return.
        const std::string returner = Returner(call, call.args[static_cast<size_t>(sink->form[0].value)]);
        for (const Function& fn : functions_) {
          // When Returner finds nothing, the empty name can match just the lambdas without a name,
          // and those do not have returnsInt set.
          if (fn.name != returner || !fn.returnsInt || !Sees(source, fn.file, fn.local, fn.name)) continue;
          const Tokens& body = files_[static_cast<size_t>(fn.file)].lexed.tokens;
          for (size_t k = fn.bodyBegin; k < fn.bodyEnd; ++k) {
            // The returns are reduced one by one; one that gives no number is passed over without
            // losing the others.
            if (!Is(body[k], "return")) continue;
            size_t end = k + 1;
            while (end < fn.bodyEnd && !IsPunct(body[end], ";")) ++end;
            if (auto forms = Reduce(fn.context, k + 1, end, nullptr, 0))
              for (const Tokens& form : *forms)
                if (auto id = Evaluate(form)) add(source, call.line, *id, call.name + "(" + returner + "(...))");
          }
        }
      }
    }
  }
  // Message constants are ids wherever they go.
  for (const Constant& k : constants_) {
    // The fifth character must be a capital or a digit, so kMsgSaved and kMsg404 count but kMsgs
    // does not.
    if (k.name.size() < 5 || k.name.compare(0, 4, "kMsg") != 0 ||
        !(std::isupper(static_cast<unsigned char>(k.name[4])) || std::isdigit(static_cast<unsigned char>(k.name[4]))))
      continue;
    if (auto values = ValuesOf(k, 0))
      for (int64_t id : *values) add(k.context.file, k.line, id, k.name);
  }
}

std::vector<NamedId> Scanner::Run() {
  LinkIncludes();
  for (size_t i = 0; i < files_.size(); ++i) ScanFile(static_cast<int>(i));
  FindComposers();
  // The loop body is empty because FindWrappers does its work in the condition. The limit is
  // needed for a function that calls itself with n + 1: each round would give it a longer form
  // that is not yet in known_.
  for (int round = 0; round < 8 && FindWrappers(); ++round) {
  }
  std::vector<NamedId> out;
  Collect(out);
  // No two entries share both id and module, so this order is complete and the result does not
  // depend on how the sort treats equal entries.
  std::sort(out.begin(), out.end(),
            [](const NamedId& a, const NamedId& b) { return std::tie(a.id, a.module) < std::tie(b.id, b.module); });
  return out;
}

}  // namespace

// The switch has no default, so a compiler that checks enums can point out a Module value added
// without a name. Any other value falls through to the empty string.
const char* ModuleName(Module module) {
  switch (module) {
    case Module::Main:
      return "main program";
    case Module::Talvex:
      return "text-to-speech library";
    case Module::Tapewell:
      return "microphone recorder library";
    case Module::Notavox:
      return "dictation program";
    case Module::Any:
      return "a module the code loads itself";
  }
  return "";
}

std::vector<Module> ModulesOf(const std::string& path) {
  // The folder names end in a slash, so a folder that merely begins the same way does not match.
  // Paths must be relative to the root and use forward slashes, as ReadSources writes them.
  auto under = [&](const char* folder) { return path.compare(0, std::strlen(folder), folder) == 0; };
  const std::string stem = std::filesystem::path(path).stem().string();
  // The rich-text editors are the speech library's and the dictation
  // program's; the profile dialogs the main program's and the dictation
  // program's.
  if (under("speech/"))
    return stem == "rich_edit" || stem == "rich_text" || stem == "popups"
               ? std::vector<Module>{Module::Talvex, Module::Notavox}
               : std::vector<Module>{Module::Talvex};
  if (under("recorder/")) return {Module::Tapewell};
  if (under("dictation/")) return {Module::Notavox};
  // Just the dialogs are shared; the rest of services/dictation/ falls through to the main
  // program, like any folder not named here.
  if (under("services/dictation/dialogs/")) return {Module::Main, Module::Notavox};
  return {Module::Main};
}

// Makes a new scanner for each call, so nothing is carried over from one set of sources to the
// next.
std::vector<NamedId> ScanTextIds(const Sources& sources) { return Scanner(sources).Run(); }

// Reads the .cpp and .h files below root into a map from path to text. The iterator is used
// without an error code, so a root that cannot be opened ends in a filesystem_error exception.
Sources ReadSources(const std::string& root) {
  namespace fs = std::filesystem;
  Sources sources;
  const fs::path base(root);
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      if (name.empty() || name[0] == '.' || name.compare(0, 5, "build") == 0 || name == "tests" || name == "fuzz" ||
          name == "bench")
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    // Binary mode hands over the bytes as they are in the file, without changes to line ends.
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // generic_string writes forward slashes on all platforms, and the include lookup and ModulesOf
    // compare paths in that form.
    sources[fs::relative(it->path(), base).generic_string()] = text.str();
  }
  return sources;
}

}  // namespace textids
