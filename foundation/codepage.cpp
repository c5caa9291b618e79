/*
 * Moves text between UTF-8 and one of two legacy code pages through iconv. Calls without a page
 * argument use the process-wide override if one is set, else the locale, looked up anew on each
 * call. Both directions share one loop that replaces what it cannot convert, and lengths and cuts
 * are measured by really converting, so they count the replacements too.
 */
#include "foundation/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "foundation/strings.h"
#include "platform/settings/settings.h"

namespace {

const char* IconvName(LegacyCodePage page) { return page == LegacyCodePage::Cp932 ? "CP932" : "CP1252"; }

// Length of the UTF-8 character starting at byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  // Never 0, so loops that step by this length always advance.
  return 1;
}

// Converts one whole text; each unconvertible input character is replaced
// by `replacement` (already in the output encoding) and skipped.
std::string Convert(const char* to, const char* from, const std::string& input, const std::string& replacement,
                    bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return input;
  std::string output;
  std::vector<char> buffer(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(buffer.data(), out - buffer.data());
    if (rc == static_cast<size_t>(-1)) {
      // The output so far is already appended and iconv has moved `in` past what it used, so the
      // next round goes on with an emptied buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input character.
      output += replacement;
      size_t skip = fromUtf8 ? Utf8Length(static_cast<unsigned char>(*in)) : 1;
      // A pair shaped like a Shift-JIS character but with no mapping is skipped whole and gives
      // one replacement. Skipping the lead byte alone would read its trail byte, perhaps 0x5C, as
      // a character.
      if (!fromUtf8 && std::string(from) == "CP932" && inLeft >= 2 && IsSjisLeadByte(static_cast<uint8_t>(*in)) &&
          IsSjisTrailByte(static_cast<uint8_t>(in[1])))
        skip = 2;
      // A text cut off inside a character claims more bytes than remain: a final lone 0xE3 gives 3
      // with 1 left. Without the limit inLeft would wrap around.
      skip = std::min(skip, inLeft);
      in += skip;
      inLeft -= skip;
      // Puts the converter back in its initial state before it resumes after the skipped bytes.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return output;
}

}  // namespace

namespace {
// -1 none, else the LegacyCodePage value.
std::atomic<int> g_override{-1};
}  // namespace

LegacyCodePage LocaleLegacyCodePage() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C gives
    // CP1252 even when LANG is ja_JP.
    if (!value || !*value) continue;
    std::string locale = value;
    return locale.rfind("ja", 0) == 0 && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' ||
                                          locale[2] == '@')
               ? LegacyCodePage::Cp932
               : LegacyCodePage::Cp1252;
  }
  return LegacyCodePage::Cp1252;
}

void SetLegacyCodePageOverride(std::optional<LegacyCodePage> page) {
  g_override = page ? static_cast<int>(*page) : -1;
}

std::optional<LegacyCodePage> LegacyCodePageOverride() {
  // Read once, so the test and the cast see the same value even if another thread changes the
  // override between them.
  int page = g_override;
  return page < 0 ? std::nullopt : std::optional<LegacyCodePage>(static_cast<LegacyCodePage>(page));
}

std::optional<LegacyCodePage> LegacyCodePageFromSetting(int value) {
  if (value == 932) return LegacyCodePage::Cp932;
  if (value == 1252) return LegacyCodePage::Cp1252;
  return std::nullopt;
}

void LoadLegacyCodePageSetting() {
  SetLegacyCodePageOverride(LegacyCodePageFromSetting(orv::GetProfileInt("Profile", "Card Code Page", 0)));
}

LegacyCodePage CurrentLegacyCodePage() {
  int page = g_override;
  return page < 0 ? LocaleLegacyCodePage() : static_cast<LegacyCodePage>(page);
}

TextEncoding LegacyTextEncoding(LegacyCodePage page) {
  return page == LegacyCodePage::Cp932 ? TextEncoding::ShiftJis : TextEncoding::SingleByte;
}
TextEncoding LegacyTextEncoding() { return LegacyTextEncoding(CurrentLegacyCodePage()); }

bool CanStoreInLegacy(const std::string& utf8, LegacyCodePage page) {
  iconv_t cd = iconv_open(IconvName(page), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(utf8.size() * 4 + 16);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* out = buffer.data();
  size_t outLeft = buffer.size();
  size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  // iconv returns the number of characters it converted irreversibly, so a mere approximation
  // fails here as well as an error.
  return rc == 0 && inLeft == 0;
}
bool CanStoreInLegacy(const std::string& utf8) { return CanStoreInLegacy(utf8, CurrentLegacyCodePage()); }

std::string ToLegacy(const std::string& utf8, LegacyCodePage page) {
  return Convert(IconvName(page), "UTF-8", utf8, "?", true);
}
std::string ToLegacy(const std::string& utf8) { return ToLegacy(utf8, CurrentLegacyCodePage()); }

std::string FromLegacy(const std::string& bytes, LegacyCodePage page) {
  return Convert("UTF-8", IconvName(page), bytes, "\xEF\xBF\xBD", false);
}
std::string FromLegacy(const std::string& bytes) { return FromLegacy(bytes, CurrentLegacyCodePage()); }

size_t LegacyLength(const std::string& utf8, LegacyCodePage page) { return ToLegacy(utf8, page).size(); }

std::string LimitToLegacyBytes(const std::string& utf8, size_t maxBytes, LegacyCodePage page) {
  std::string kept;
  size_t used = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string ch = utf8.substr(i, n);
    size_t size = ToLegacy(ch, page).size();
    // Stops at the first character that does not fit, even if a later one would, so the result is
    // a prefix. In CP932 with maxBytes 2, "aあb" keeps "a": 1 + 2 exceeds 2.
    if (used + size > maxBytes) break;
    used += size;
    kept += ch;
    i += n;
  }
  return kept;
}

std::string ToLegacyLimited(const std::string& utf8, size_t maxBytes, LegacyCodePage page) {
  // The cut comes before the conversion because cutting the converted bytes could split a two-byte
  // character.
  return ToLegacy(LimitToLegacyBytes(utf8, maxBytes, page), page);
}
