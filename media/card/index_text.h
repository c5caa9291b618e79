// Texts of the index files: UTF-8 in the program, the legacy code page on
// the card. Limits count stored bytes and never split a character.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/codepage.h"

namespace media {

// Stored bytes to UTF-8 (plain ASCII is taken as it is).
std::string DecodeStored(const uint8_t* bytes, size_t length);
// A 0-terminated stored text of at most maxBytes, to UTF-8.
std::string DecodeStoredZ(const uint8_t* bytes, size_t maxBytes);
// UTF-8 to stored bytes, at most maxBytes.
std::string EncodeStored(const std::string& utf8, size_t maxBytes);
// A text the card's code page cannot hold is refused: message 13664 is
// shown and the answer is false (it is never stored with question marks).
bool CheckStorable(const std::string& utf8);
// Shows message 13664 (a text the card's code page cannot hold).
void ReportNotStorable();
// Stored bytes cut to at most maxBytes without splitting a character.
std::string CutStored(const std::string& bytes, size_t maxBytes);

}  // namespace media
