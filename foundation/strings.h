// Text, separator and number helpers shared by every module.
//
// Text inside the program is UTF-8; the card's index files and the
// recorder's catalogue hold text in a legacy code page (code page 932,
// Shift-JIS, or the single-byte code page 1252; see codepage.h). The scans
// below step over characters so that a byte inside a character is never
// taken for a separator or a forbidden character: in UTF-8 every byte of a
// multi-byte character is 0x80 or more, in Shift-JIS a lead byte and its
// trail byte go together, and in a single-byte code page every byte is a
// character of its own (so the bytes E9 5C, an accented e and a separator,
// are two characters there, not one Shift-JIS character).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The interface language: 1 English, 2 Japanese, 3 German, 4 French,
// 5 Italian, 6 Spanish, 7 automatic.
extern int g_nUiLanguage;
constexpr int kUiJapanese = 2;

// How the bytes of a text make characters: the program's UTF-8, code page
// 932 (Shift-JIS), or a single-byte code page such as 1252. The legacy
// bytes of the card take the encoding of the card's code page
// (`LegacyTextEncoding` in codepage.h), never Shift-JIS by default.
enum class TextEncoding { Utf8, ShiftJis, SingleByte };

// Byte order (the card's index files are big-endian).
uint32_t SwapBytes32(uint32_t value);
uint16_t SwapBytes16(uint16_t value);

// Shift-JIS byte classes (fixed ranges); they mean something only for
// bytes of code page 932.
int IsSjisLeadByte(uint8_t byte);
int IsSjisTrailByte(uint8_t byte);
// Length in bytes of the character starting at text[i] (1 or 2 in
// Shift-JIS; 1 for every byte in a single-byte code page, and in UTF-8,
// where ASCII never hides in a multi-byte character).
size_t CharLengthAt(const std::string& text, size_t i, TextEncoding encoding);

// 1 when the interface is Japanese and the text holds a double-byte
// character: for Shift-JIS bytes, a lead byte followed by a trail byte at
// any position (texts of length 0 or 1 never); for UTF-8 text, a character
// that Shift-JIS stores in two bytes (or cannot store); single-byte code
// page bytes never.
int HasDoubleByteChars(const std::string& text, TextEncoding encoding = TextEncoding::Utf8);

// 1 when, walking Shift-JIS characters, the last byte is a lone lead byte;
// in a single-byte code page (and UTF-8) no byte is a lead byte: 0.
int EndsInLeadByte(const std::string& text, TextEncoding encoding = TextEncoding::ShiftJis);
// Index of the last single-byte ch (never a trail byte), npos when absent.
size_t FindLastCharDbcs(const std::string& text, char ch, TextEncoding encoding = TextEncoding::Utf8);

int IsAllSpaces(const std::string& text);
// Characters that may not appear in a file name: \ / : ; * ? " < > |
int HasInvalidFileNameChars(const std::string& text, TextEncoding encoding = TextEncoding::Utf8);
// Replaces each forbidden character and each code from 1 to 20 with "_";
// codes from 21 on stay as they are.
void MakeValidFileName(std::string& text, TextEncoding encoding = TextEncoding::Utf8);
// UTF-8 text with ASCII, blanks and half-width katakana mapped to their
// full-width forms (voiced marks joined to the kana before them).
std::string ToFullWidth(const std::string& text);

// Separators. Paths are POSIX: the separator is "/". The names are the
// ones the callers know; the scan is character-aware from the start.
constexpr char kPathSeparator = '/';
int EndsWithBackslash(const std::string& text, TextEncoding encoding = TextEncoding::Utf8);
void AppendBackslash(std::string& text, TextEncoding encoding = TextEncoding::Utf8);
void RemoveTrailingBackslash(std::string& text, TextEncoding encoding = TextEncoding::Utf8);
// The path without its last component `name` and the separator before it.
std::string GetFolderOfPath(const std::string& path, const std::string& name);
// 1 when text ends in the single-byte character ch, stepping characters from
// the start (so a Shift-JIS trail byte equal to ch does not count).
int EndsWithCharDbcs(const std::string& text, char ch, TextEncoding encoding);

// A string list with an in-place, stable, case-insensitive sort.
class CSortedStringArray : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;
  void Sort();
  int CompareAndSwap(size_t i);
};

// Cubic convolution kernel (parameter -1) and interpolation of 16-bit
// samples: the value at x between samples[i+1] and samples[i+2], where
// i = floor(x) and d = x - i; samples must hold samples[i+3].
double CubicKernel(double t);
int CubicInterpolate(const int16_t* samples, double x, int* out);
