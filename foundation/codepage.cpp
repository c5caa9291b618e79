#include "foundation/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "foundation/strings.h"

namespace {

const char* IconvName(LegacyCodePage page) { return page == LegacyCodePage::Cp932 ? "CP932" : "CP1252"; }

// Length of the UTF-8 character starting at byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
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
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input character.
      output += replacement;
      size_t skip = fromUtf8 ? Utf8Length(static_cast<unsigned char>(*in)) : 1;
      if (!fromUtf8 && std::string(from) == "CP932" && inLeft >= 2 && IsSjisLeadByte(static_cast<uint8_t>(*in)) &&
          IsSjisTrailByte(static_cast<uint8_t>(in[1])))
        skip = 2;
      skip = std::min(skip, inLeft);
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return output;
}

}  // namespace

LegacyCodePage CurrentLegacyCodePage() {
  return g_nUiLanguage == kUiJapanese ? LegacyCodePage::Cp932 : LegacyCodePage::Cp1252;
}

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
    if (used + size > maxBytes) break;
    used += size;
    kept += ch;
    i += n;
  }
  return kept;
}

std::string ToLegacyLimited(const std::string& utf8, size_t maxBytes, LegacyCodePage page) {
  return ToLegacy(LimitToLegacyBytes(utf8, maxBytes, page), page);
}
