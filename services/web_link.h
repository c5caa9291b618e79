// CWebLink: the maker's web page for the user's language. Pairs of strings
// in the language resources say which page goes with which languages: a
// list string ("0x0000" for every language, else "0x" and four hex digits
// per language, separated by single commas) and the page's address.
#pragma once
#include <functional>
#include <string>

class CWebLink {
 public:
  virtual ~CWebLink() = default;
  // Whether a list string names the language (or is "0x0000").
  static bool ListMatches(const std::string& list, int languageId);
  // The target of a pair when the list string matches the language, else "".
  static std::string MatchPair(int languageId, int listId, int targetId);
  // The first matching pair's target in the program's order, else "".
  static std::string FindTarget(int languageId);
  // FindTarget for the user's language.
  static std::string GetTarget();
  // Opens the target in the default browser: 1 when it was handed over.
  // Only web and mail addresses (http, https, mailto) are opened.
  int Open();

  // The user's language as a Windows language identifier (0x0411 for
  // Japanese, 0x0409 for English (United States), ...), from the locale.
  static int UserLanguageId();
  // Tests: what opens an address (default: the desktop's browser).
  static void SetOpener(std::function<bool(const std::string& url)> opener);
};
