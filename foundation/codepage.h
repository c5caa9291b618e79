// Conversion between the program's UTF-8 text and the legacy code page of
// the card's index files and the recorder's catalogue: CP932 (Shift-JIS)
// when the interface is Japanese, else CP1252.
#pragma once
#include <optional>
#include <string>

enum class LegacyCodePage { Cp932, Cp1252 };

// The code page stored texts use for the current interface language.
LegacyCodePage CurrentLegacyCodePage();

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
