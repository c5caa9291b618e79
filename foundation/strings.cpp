/*
 * Scans and rewrites text held as UTF-8, Shift-JIS or a single-byte code page, and adds byte
 * swapping, a case-insensitive list sort and cubic sample interpolation. The scans for a separator
 * or a forbidden character walk from the first byte and advance by what CharLengthAt returns,
 * because in Shift-JIS the role of a byte depends on the bytes before it. Work that needs whole
 * UTF-8 characters goes through DecodeUtf8 and EncodeUtf8 instead. The one piece of shared state
 * is g_nUiLanguage, which only HasDoubleByteChars reads here.
 */
#include "foundation/strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/codepage.h"

int g_nUiLanguage = 1;

namespace {

// Holds both slashes, so the checks built on it suit a single name; a whole path would be flagged
// at its separators.
constexpr char kForbidden[] = "\\/:;*?\"<>|";

// strchr also finds the terminating zero of its string, so without the first test a NUL byte would
// count as forbidden.
bool IsForbidden(unsigned char c) { return c != 0 && std::strchr(kForbidden, c) != nullptr; }

// Decodes one UTF-8 character at text[i]; a stray byte decodes as itself.
char32_t DecodeUtf8(const std::string& text, size_t& i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // The top bits of the lead byte give the length: E3 is 1110 0011, so n is 3. A continuation
  // byte, or F8 and up, fits no pattern and gets 1.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (n == 1 || i + n > text.size()) {
    ++i;
    return c;
  }
  // The mask drops the length bits: for n of 3 it is 0x0F, so E3 81 82 starts as 3, becomes 0xC1
  // and ends as 0x3042.
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) {
      // Moves one byte, not n, so the bytes after the broken lead are decoded afresh by the next
      // call.
      ++i;
      return c;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  i += n;
  return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Full-width forms of the half-width katakana U+FF61 to U+FF9F.
constexpr char16_t kFullKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

// Plain and voiced kana alternate from 30AB, but the small 30C3 shifts the pattern, hence a second
// range from 30C4. From 30CF they come in threes: plain, voiced, semi-voiced. 30A6 stands alone
// because its voiced form is not its neighbour.
bool TakesVoicedMark(char32_t kana) {
  return (kana >= 0x30AB && kana <= 0x30C2 && (kana - 0x30AB) % 2 == 0) ||
         (kana >= 0x30C4 && kana <= 0x30C8 && (kana - 0x30C4) % 2 == 0) ||
         (kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0) || kana == 0x30A6;
}

bool TakesSemiVoicedMark(char32_t kana) { return kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0; }

}  // namespace

uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The shift happens in int, so 0x1234 gives 0x123400 | 0x12 and the cast cuts it to 0x3412.
uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// The gap from A0 to DF holds the one-byte half-width katakana. Trail bytes overlap ASCII,
// including 5C and 7C, which are forbidden characters when they stand alone.
int IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
int IsSjisTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// A lead byte without a valid trail byte, or at the very end, counts as one byte, so a walk that
// adds the result never passes the end of the text.
size_t CharLengthAt(const std::string& text, size_t i, TextEncoding encoding) {
  if (encoding == TextEncoding::ShiftJis && i + 1 < text.size() && IsSjisLeadByte(static_cast<uint8_t>(text[i])) &&
      IsSjisTrailByte(static_cast<uint8_t>(text[i + 1])))
    return 2;
  return 1;
}

int HasDoubleByteChars(const std::string& text, TextEncoding encoding) {
  if (g_nUiLanguage != kUiJapanese || encoding == TextEncoding::SingleByte) return 0;
  if (encoding == TextEncoding::ShiftJis) {
    if (text.size() <= 1) return 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && IsSjisTrailByte(static_cast<uint8_t>(text[i + 1])))
        return 1;
    return 0;
  }
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = DecodeUtf8(text, i);
    if (cp < 0x80) continue;
    // Half-width katakana take one byte in code page 932 and so do not count. ASCII was skipped
    // above, so a real question mark cannot be mistaken for the "?" that marks a failed
    // conversion.
    std::string stored = ToLegacy(text.substr(start, i - start), LegacyCodePage::Cp932);
    if (stored.size() != 1 || stored == "?") return 1;  // two bytes, or not storable at all
  }
  return 0;
}

// Looking at the last byte alone would not do: 83 83 is one whole character and gives 0, while a
// single 83 gives 1.
int EndsInLeadByte(const std::string& text, TextEncoding encoding) {
  if (encoding != TextEncoding::ShiftJis) return 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLengthAt(text, i, encoding);
    if (n == 1 && i + 1 == text.size()) return IsSjisLeadByte(static_cast<uint8_t>(text[i]));
    i += n;
  }
  return 0;
}

// Walks forward and keeps the latest hit, since a backward search could not tell a trail byte from
// a character of its own.
size_t FindLastCharDbcs(const std::string& text, char ch, TextEncoding encoding) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLengthAt(text, i, encoding);
    if (n == 1 && text[i] == ch) found = i;
    i += n;
  }
  return found;
}

// Empty text gives 1, as no character in it differs from a space.
int IsAllSpaces(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; }) ? 1 : 0;
}

// Control codes are not reported here, although MakeValidFileName replaces those from 1 to 20.
int HasInvalidFileNameChars(const std::string& text, TextEncoding encoding) {
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLengthAt(text, i, encoding);
    if (n == 1 && IsForbidden(static_cast<unsigned char>(text[i]))) return 1;
    i += n;
  }
  return 0;
}

void MakeValidFileName(std::string& text, TextEncoding encoding) {
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLengthAt(text, i, encoding);
    unsigned char c = static_cast<unsigned char>(text[i]);
    // One byte replaces one byte, so the length stays the same and the step by n remains right.
    if (n == 1 && (IsForbidden(c) || (c >= 1 && c <= 20))) text[i] = '_';
    i += n;
  }
}

std::string ToFullWidth(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, i);
    if (cp == 0x20) {
      cp = 0x3000;
    } else if (cp >= 0x21 && cp <= 0x7E) {
      cp += 0xFEE0;
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      // The table runs in code order from FF61: half-width FF76 is entry 21, which is 30AB.
      cp = kFullKana[cp - 0xFF61];
      // A following voiced or semi-voiced mark joins the kana.
      if (i < text.size()) {
        size_t next = i;
        char32_t mark = DecodeUtf8(text, next);
        if (mark == 0xFF9E && TakesVoicedMark(cp)) {
          // The voiced form is the next code, so 30AB with a mark becomes 30AC; 30A6 has its
          // voiced form at 30F4. Setting i to next consumes the mark, which would otherwise be
          // written again as 309B.
          cp = cp == 0x30A6 ? 0x30F4 : cp + 1;
          i = next;
        } else if (mark == 0xFF9F && TakesSemiVoicedMark(cp)) {
          cp += 2;
          i = next;
        }
      }
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

int EndsWithCharDbcs(const std::string& text, char ch, TextEncoding encoding) {
  size_t i = 0;
  size_t last = std::string::npos, lastLen = 0;
  while (i < text.size()) {
    size_t n = CharLengthAt(text, i, encoding);
    last = i;
    lastLen = n;
    i += n;
  }
  return last != std::string::npos && lastLen == 1 && text[last] == ch;
}

int EndsWithBackslash(const std::string& text, TextEncoding encoding) {
  return EndsWithCharDbcs(text, kPathSeparator, encoding);
}

// Empty text does not end in a separator, so it becomes "/".
void AppendBackslash(std::string& text, TextEncoding encoding) {
  if (!EndsWithBackslash(text, encoding)) text += kPathSeparator;
}

// Takes off one separator at most: "a//" becomes "a/", and "/" becomes empty.
void RemoveTrailingBackslash(std::string& text, TextEncoding encoding) {
  if (EndsWithBackslash(text, encoding)) text.pop_back();
}

// Only the length of name is used, so the caller must pass the path's real last component.
// "/a/b.txt" with "b.txt" keeps 8 - 5 - 1 = 2 characters, "/a"; a name too long for the path gives
// an empty string.
std::string GetFolderOfPath(const std::string& path, const std::string& name) {
  if (name.size() + 1 > path.size()) return {};
  return path.substr(0, path.size() - name.size() - 1);
}

namespace {
// Case-insensitive byte comparison (ASCII letters fold; other bytes as is).
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes of 0x80 and up sort after ASCII.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
}  // namespace

// Returns 1 only when it swapped. Equal neighbours stay put, and the last index has no neighbour
// and gives 0.
int CSortedStringArray::CompareAndSwap(size_t i) {
  if (i + 1 >= size()) return 0;
  if (CompareNoCase((*this)[i], (*this)[i + 1]) > 0) {
    std::swap((*this)[i], (*this)[i + 1]);
    return 1;
  }
  return 0;
}

void CSortedStringArray::Sort() {
  // Stable, as the pairwise exchange of neighbours is; faster on long lists.
  std::stable_sort(begin(), end(), [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

// The weight is 1 at distance 0 and 0 at distances 1 and 2, so a position that falls on a sample
// returns that sample unchanged.
double CubicKernel(double t) {
  double a = std::fabs(t);
  if (a < 1) return 1 - 2 * a * a + a * a * a;
  if (a < 2) return 4 - 8 * a + 5 * a * a - a * a * a;
  return 0;
}

// Halfway between samples the weights are -0.125, 0.625, 0.625 and -0.125, so 0, 100, 100, 0 gives
// 125. Results can thus overshoot the 16-bit range, and a caller storing them in 16 bits must
// clamp. A null out is allowed.
int CubicInterpolate(const int16_t* s, double x, int* out) {
  long i = static_cast<long>(x);  // toward zero
  double d = x - static_cast<double>(i);
  double sum = CubicKernel(-1 - d) * s[i] + CubicKernel(-d) * s[i + 1] + CubicKernel(1 - d) * s[i + 2] +
               CubicKernel(2 - d) * s[i + 3];
  int result = static_cast<int>(sum);  // truncated toward zero
  if (out) *out = result;
  return result;
}
