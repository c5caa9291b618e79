/*
 * Converts index file texts between UTF-8 in memory and the legacy code page on the card. Pure
 * ASCII skips the conversion both ways. Encoding does not refuse a text, so callers such as
 * CPlmFile::SetTitle ask CheckStorable first.
 */
#include "media/card/index_text.h"

#include <cstring>

#include "foundation/strings.h"
#include "platform/msgbox/msgbox.h"

namespace media {

namespace {
constexpr int kMsgCannotStoreText = 13664;

bool IsAscii(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] >= 0x80) return false;
  return true;
}
}  // namespace

std::string DecodeStored(const uint8_t* bytes, size_t length) {
  std::string raw(reinterpret_cast<const char*>(bytes), length);
  if (IsAscii(bytes, length)) return raw;
  return FromLegacy(raw);
}

std::string DecodeStoredZ(const uint8_t* bytes, size_t maxBytes) {
  // A text that fills its field has no 0; its length is then the full maxBytes.
  const void* end = std::memchr(bytes, 0, maxBytes);
  size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : maxBytes;
  return DecodeStored(bytes, length);
}

std::string EncodeStored(const std::string& utf8, size_t maxBytes) {
  // ASCII is one byte a character, so a plain byte cut cannot split one.
  if (IsAscii(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()))
    return utf8.size() <= maxBytes ? utf8 : utf8.substr(0, maxBytes);
  return ToLegacyLimited(utf8, maxBytes, CurrentLegacyCodePage());
}

bool CheckStorable(const std::string& utf8) {
  if (CanStoreInLegacy(utf8)) return true;
  ReportNotStorable();
  return false;
}

void ReportNotStorable() { orv::ShowMessageBoxId(kMsgCannotStoreText, MB_ICONEXCLAMATION); }

std::string CutStored(const std::string& bytes, size_t maxBytes) {
  if (bytes.size() <= maxBytes) return bytes;
  const TextEncoding encoding = LegacyTextEncoding();
  // 31 ASCII bytes and a two-byte character with maxBytes 32 stop at 31, since 33 would pass the
  // limit.
  size_t cut = 0;
  while (cut < bytes.size()) {
    size_t next = cut + CharLengthAt(bytes, cut, encoding);
    if (next > maxBytes) break;
    cut = next;
  }
  return bytes.substr(0, cut);
}

}  // namespace media
