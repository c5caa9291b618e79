/*
 * Turns the language tags of voices into Windows language ids, matches those ids against lists and
 * works out a voice's sample rate. A tag becomes an id through two constant tables, the ids are
 * joined into an attribute text, and the mode filter compares that text item by item with a list.
 * Apart from the tables, which are built on first use, the functions keep no state.
 */
#include "speech/voice_languages.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace talvex {
namespace {

std::string Lower(std::string s) {
  // Through unsigned char, since tolower is undefined for the negative values that bytes above
  // 0x7F have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) {
    // On an item of blanks alone find_first_not_of gives npos, so the whole item is erased; the
    // next line then gets npos + 1, which is 0, and leaves it empty.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    items.push_back(item);
  }
  return items;
}

// Primary language ids by ISO 639 code, with the English names of the ones
// QLocale does not know by that code.
const std::map<std::string, int>& Primaries() {
  // Codes may share an id (fr and ht are both 0x0C). Lookup by code does not care, but
  // EnglishLanguageName walks the map in alphabetical order and so meets fr first.
  static const std::map<std::string, int> table = {
      {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cmn", 0x04}, {"yue", 0x04}, {"hak", 0x04},
      {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B},
      {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
      {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19},
      {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E},
      {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25},
      {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D},
      {"mk", 0x2F}, {"tn", 0x32}, {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39}, {"mt", 0x3A}, {"ga", 0x3C},
      {"gd", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"ky", 0x40}, {"sw", 0x41}, {"tk", 0x42}, {"uz", 0x43},
      {"tt", 0x44}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47}, {"or", 0x48}, {"ta", 0x49}, {"te", 0x4A},
      {"kn", 0x4B}, {"ml", 0x4C}, {"as", 0x4D}, {"mr", 0x4E}, {"mn", 0x50}, {"cy", 0x52}, {"my", 0x55},
      {"gl", 0x56}, {"kok", 0x57}, {"sd", 0x59}, {"si", 0x5B}, {"chr", 0x5C}, {"am", 0x5E}, {"ne", 0x61},
      {"om", 0x72}, {"kl", 0x6F}, {"lb", 0x6E}, {"ba", 0x6D}, {"quc", 0x86}, {"qu", 0x6B}, {"ug", 0x80},
      {"ku", 0x92}, {"haw", 0x75}, {"mi", 0x81}, {"gn", 0x74}, {"smj", 0x3B}, {"ht", 0x0C}, {"la", 0x76}};
  return table;
}

// Whole ids of the tags whose region is not the primary language's first.
const std::map<std::string, int>& Regions() {
  static const std::map<std::string, int> table = {
      {"en-gb", 0x809},        {"en-gb-scotland", 0x809}, {"en-gb-x-gbclan", 0x809}, {"en-gb-x-gbcwmd", 0x809},
      {"en-gb-x-rp", 0x809},   {"en-029", 0x2409},        {"es", 0xC0A},             {"es-419", 0x580A},
      {"fr-be", 0x80C},        {"fr-ch", 0x100C},         {"pt", 0x816},             {"pt-br", 0x416},
      {"cmn", 0x804},          {"cmn-latn-pinyin", 0x804}, {"yue", 0xC04},           {"hak", 0xC04},
      {"zh", 0x804},           {"sr", 0x281A},            {"bs", 0x141A},            {"hr", 0x41A},
      {"ga", 0x83C},           {"gd", 0x491},             {"ht", 0x3C0C},            {"ru-lv", 0x419},
      {"smj", 0x7C3B}};
  return table;
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The whole tag is looked up first, then its part before the first hyphen. "en-gb" gives 0x809 at
// once; "en-us" is not in the region table, so "en" gives 0x09 and region 1 is added: 0x400 | 0x09
// = 0x409. A region the table lacks is thus dropped, and "de-at" gets 0x407 like "de".
uint16_t LanguageIdForTag(const std::string& tagIn) {
  const std::string tag = Lower(tagIn);
  if (auto it = Regions().find(tag); it != Regions().end()) return static_cast<uint16_t>(it->second);
  const std::string code = tag.substr(0, tag.find('-'));
  auto it = Primaries().find(code);
  if (it == Primaries().end()) return 0;
  return static_cast<uint16_t>((1 << 10) | it->second);  // the language's first region
}

// The tags "en-gb", "en-gb-scotland" and "en" give "809;409": the second repeats an id and is left
// out, as are tags without an id.
std::string LanguageAttribute(const std::vector<std::string>& tags) {
  std::vector<std::string> items;
  for (const auto& tag : tags) {
    const uint16_t id = LanguageIdForTag(tag);
    if (!id) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", id);
    if (std::find(items.begin(), items.end(), hex) == items.end()) items.push_back(hex);
  }
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ";") + item;
  return out;
}

// Eight digits fill the 32 bits exactly, so nothing is shifted out. "409;9" goes 0x4, 0x40, 0x409
// and stops at the semicolon; an empty text gives 0.
uint32_t ParseLanguageId(const std::string& attribute) {
  uint32_t value = 0;
  for (size_t i = 0; i < attribute.size() && i < 8 && attribute[i] != ';'; ++i) {
    const char c = attribute[i];
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    value = (value << 4) + digit;
  }
  return value;
}

int LanguageNameStringId(int primary) {
  switch (primary) {
    case 0x04: return 12443;
    case 0x07: return 12440;
    case 0x09: return 12438;
    case 0x0A: return 12442;
    case 0x0C: return 12439;
    case 0x10: return 12441;
    case 0x11: return 12437;
    case 0x12: return 12445;
    case 0x19: return 12446;
    default: return 0;
  }
}

std::string EnglishLanguageName(int primary) {
  for (const auto& [code, id] : Primaries()) {
    if (id != primary) continue;
    const QLocale locale(QString::fromStdString(code));
    // QLocale falls back to the C locale for a code it does not know; the loop then tries the next
    // code with the same id, and the hexadecimal form is the last resort.
    if (locale.language() != QLocale::C) return QLocale::languageToString(locale.language()).toStdString();
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%02X", primary);
  return hex;
}

// Items are compared as text, not as numbers, so "0409" would not match "409". "409;9" matches the
// list "409,809" through its first item.
bool AttributeMatchesList(const std::string& attribute, const std::string& list) {
  const auto listItems = Split(list, ',');
  for (const auto& item : Split(attribute, ';'))
    for (const auto& wanted : listItems)
      if (!item.empty() && EqualNoCase(item, wanted)) return true;
  return false;
}

// A voice with an empty attribute matches no list: mode 2 drops it, while modes 1 and 3 keep it.
bool KeepVoiceInMode(int mode, const std::string& attribute, const std::string& studyLanguages,
                     const std::string& padRefused, const std::string& listRefused) {
  switch (mode) {
    case 2: return AttributeMatchesList(attribute, studyLanguages);
    case 1: return padRefused == "0" || !AttributeMatchesList(attribute, padRefused);
    case 3: return listRefused == "0" || !AttributeMatchesList(attribute, listRefused);
    default: return true;
  }
}

int StreamFormatForRate(int rate) {
  switch (rate) {
    case 8000: return 6;
    case 11025: return 10;
    case 12000: return 14;
    case 16000: return 18;
    case 24000: return 26;
    case 32000: return 30;
    case 44100: return 34;
    case 48000: return 30;  // 32 kHz, as the voices of 48 kHz are given
    // 22050 has no case of its own and lands here with the rates not listed.
    default: return 22;
  }
}

// The frequency value wins over the name, and the name's ending over its beginning.
int VoiceRate(const std::string& frequency, const std::string& name) {
  if (!frequency.empty()) {
    const long n = std::atol(frequency.c_str());
    // 11, 22 and 44 are kHz values cut to whole numbers, so they are mapped to the exact rates; 16
    // simply becomes 16000.
    if (n == 11) return 11025;
    if (n == 22) return 22050;
    if (n == 44) return 44100;
    // The clamp keeps the product at 2,000,000,000 at most, which still fits a 32-bit int.
    return static_cast<int>(std::clamp<long>(n, -2000000, 2000000) * 1000);
  }
  if (name.empty()) return 22050;
  auto endsWith = [&](const char* suffix) {
    const std::string s(suffix);
    return name.size() >= s.size() && EqualNoCase(name.substr(name.size() - s.size()), s);
  };
  // The two-digit rates first: a name ending in "48kHz" also ends in "8kHz".
  const std::pair<const char*, int> rates[] = {{"11kHz", 11025}, {"12kHz", 12000}, {"16kHz", 16000},
                                              {"22kHz", 22050}, {"24kHz", 24000}, {"32kHz", 32000},
                                              {"44kHz", 44100}, {"48kHz", 48000}};
  for (const auto& [suffix, rate] : rates)
    if (endsWith(suffix)) return rate;
  if (endsWith("8kHz")) return 8000;
  if (StartsWithNoCase(name, "Microsoft")) return 22050;
  if (StartsWithNoCase(name, "LH")) return 11025;
  return 22050;
}

}  // namespace talvex
