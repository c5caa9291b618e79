/*
 * Picks a web or mail address for the user's language and hands it to the desktop or to a
 * replacement opener. The system locale becomes a Windows language identifier; the string pairs
 * are then searched in table order for a list string that names it, and the partner of the first
 * match is the address. Open checks the address's scheme before handing it over. The one piece of
 * lasting state is the replacement opener, shared by all CWebLink objects.
 */
#include "services/web_link.h"

#include <QDesktopServices>
#include <QLocale>
#include <QUrl>
#include <cctype>
#include <cstdio>

#include "platform/resources/resources.h"

namespace {
std::function<bool(const std::string&)>& Opener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

// The cast to unsigned char is needed: tolower is undefined for negative values, which bytes above
// 0x7F have where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The language identifiers of the locales the program knows (primary
// language and sub-language as Windows numbers them).
struct LocaleId {
  QLocale::Language language;
  QLocale::Territory territory;  // AnyTerritory: the language's first
  int id;
};
// Searched from the top, so a row with a territory must stand before its language's AnyTerritory
// row: German in Switzerland gives 0x0807 only because that row comes before 0x0407.
const LocaleId kLocales[] = {
    {QLocale::English, QLocale::UnitedStates, 0x0409}, {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0C09},    {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::AnyTerritory, 0x0409}, {QLocale::Japanese, QLocale::AnyTerritory, 0x0411},
    {QLocale::German, QLocale::Austria, 0x0C07},       {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::AnyTerritory, 0x0407},  {QLocale::French, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::Belgium, 0x080C},       {QLocale::French, QLocale::Switzerland, 0x100C},
    {QLocale::French, QLocale::AnyTerritory, 0x040C},  {QLocale::Spanish, QLocale::Mexico, 0x080A},
    {QLocale::Spanish, QLocale::AnyTerritory, 0x0C0A}, {QLocale::Italian, QLocale::AnyTerritory, 0x0410},
    {QLocale::Dutch, QLocale::Belgium, 0x0813},        {QLocale::Dutch, QLocale::AnyTerritory, 0x0413},
    {QLocale::Chinese, QLocale::Taiwan, 0x0404},       {QLocale::Chinese, QLocale::AnyTerritory, 0x0804},
    {QLocale::Korean, QLocale::AnyTerritory, 0x0412},
};

// The order in which the pairs are tried: (list string, target string).
const int kPairs[][2] = {{10643, 10642}, {10645, 10644}, {10621, 10620}, {10623, 10622}, {10625, 10624},
                         {10627, 10626}, {10629, 10628}, {10631, 10630}, {10633, 10632}, {10635, 10634},
                         {10637, 10636}, {10639, 10638}, {10641, 10640}};
}  // namespace

void CWebLink::SetOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

bool CWebLink::ListMatches(const std::string& text, int languageId) {
  const std::string list = Lower(text);
  if (list.empty()) return false;
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0x%04x", languageId & 0xFFFF);
  bool match = list == "0x0000";
  size_t start = 0;
  // For "0x0407,0x0807" start goes 0, 7, 14 and the loop ends, as 14 is past the size of 13.
  // Spaces are not skipped: " 0x0807" is seven characters long and does not match.
  while (!match && start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    match = list.compare(start, comma - start, wanted) == 0 && comma - start == 6;
    start = comma + 1;
  }
  return match;
}

std::string CWebLink::MatchPair(int languageId, int listId, int targetId) {
  return ListMatches(orv::LoadStr(listId), languageId) ? orv::LoadStr(targetId) : std::string();
}

std::string CWebLink::FindTarget(int languageId) {
  for (const auto& pair : kPairs) {
    // An empty target string counts as no match, so the search goes on to the next pair.
    std::string target = MatchPair(languageId, pair[0], pair[1]);
    if (!target.empty()) return target;
  }
  return {};
}

int CWebLink::UserLanguageId() {
  const QLocale locale = QLocale::system();
  for (const LocaleId& l : kLocales)
    if (l.language == locale.language() && (l.territory == QLocale::AnyTerritory || l.territory == locale.territory()))
      return l.id;
  return 0x0409;
}

std::string CWebLink::GetTarget() { return FindTarget(UserLanguageId()); }

int CWebLink::Open() {
  const std::string target = GetTarget();
  // Only pages: a resource text naming a program or a file is never started.
  const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
  // QUrl gives the scheme in lower case, so "HTTPS:" passes too.
  if (target.empty() || !url.isValid() || (url.scheme() != "https" && url.scheme() != "http" && url.scheme() != "mailto")) return 0;
  if (Opener()) return Opener()(target) ? 1 : 0;
  return QDesktopServices::openUrl(url) ? 1 : 0;
}
