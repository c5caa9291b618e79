// Conversion between the program's UTF-8 text and the legacy code page of
// the card's index files and the recorder's catalogue. The code page is the
// system's, not the interface language's: CP932 (Shift-JIS) when the user's
// locale is Japanese, else CP1252; a setting can override it.
#pragma once
#include <optional>
#include <string>

#include "foundation/strings.h"

enum class LegacyCodePage { Cp932, Cp1252 };

// The code page stored texts are read and written in: the override when one
// is set, else the user's locale's.
LegacyCodePage CurrentLegacyCodePage();
// The locale's code page: CP932 when the first of LC_ALL, LC_CTYPE and LANG
// that is set names Japanese ("ja", "ja_JP.UTF-8", ...), else CP1252.
LegacyCodePage LocaleLegacyCodePage();
// How the code page's bytes make characters: Shift-JIS for 932; for 1252
// every byte is a character of its own. The scans of stored texts (the
// title's separator, cuts) take this, so a 0x5C after an accented letter
// of a 1252 card is a separator, and after a lead byte of a 932 card the
// second byte of a character.
TextEncoding LegacyTextEncoding(LegacyCodePage page);
// The encoding of the current code page.
TextEncoding LegacyTextEncoding();
// Sets (or, with nullopt, clears) the process-wide override.
void SetLegacyCodePageOverride(std::optional<LegacyCodePage> page);
std::optional<LegacyCodePage> LegacyCodePageOverride();
// Sets the override while it lives and puts the old one back (tests).
class ScopedLegacyCodePage {
 public:
  explicit ScopedLegacyCodePage(std::optional<LegacyCodePage> page)
      : saved_(LegacyCodePageOverride()) {
    SetLegacyCodePageOverride(page);
  }
  ~ScopedLegacyCodePage() { SetLegacyCodePageOverride(saved_); }
  ScopedLegacyCodePage(const ScopedLegacyCodePage&) = delete;
  ScopedLegacyCodePage& operator=(const ScopedLegacyCodePage&) = delete;

 private:
  std::optional<LegacyCodePage> saved_;
};
// The override a setting value names: 932 or 1252; anything else (0, the
// default) leaves the choice to the locale.
std::optional<LegacyCodePage> LegacyCodePageFromSetting(int value);
// Sets the override from the profile value "Profile"/"Card Code Page".
void LoadLegacyCodePageSetting();

// Whether every character of the UTF-8 text has a form in the code page.
bool CanStoreInLegacy(const std::string& utf8, LegacyCodePage page);
bool CanStoreInLegacy(const std::string& utf8);

// UTF-8 to the code page; a character the code page lacks becomes "?".
std::string ToLegacy(const std::string& utf8, LegacyCodePage page);
std::string ToLegacy(const std::string& utf8);
// The code page to UTF-8; a byte sequence that is not valid there is
// kept as U+FFFD, never dropped silently.
std::string FromLegacy(const std::string& bytes, LegacyCodePage page);
std::string FromLegacy(const std::string& bytes);

// The stored form of a UTF-8 text cut to at most maxBytes in the code
// page, never splitting a character.
std::string ToLegacyLimited(const std::string& utf8, size_t maxBytes, LegacyCodePage page);
// The UTF-8 text cut so that its stored form fits maxBytes.
std::string LimitToLegacyBytes(const std::string& utf8, size_t maxBytes, LegacyCodePage page);
// Length of a UTF-8 text in the code page.
size_t LegacyLength(const std::string& utf8, LegacyCodePage page);
