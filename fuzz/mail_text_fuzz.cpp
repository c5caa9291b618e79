// A mail (.eml) dropped on the speech window. Input: a byte choosing the
// label language, then the mail; its first line is also taken as a header
// value and as transfer-encoded text on its own.
#include <string>

#include "foundation/mail_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLanguages[] = {"English", "Japanese", "Chinese", "German"};
  const std::string separator = MailLabelSeparator(kLanguages[data[0] % 4]);
  const std::string mail(reinterpret_cast<const char*>(data) + 1, size - 1);
  MailToText(mail, separator);
  const std::string line = mail.substr(0, mail.find('\n'));
  DecodeHeaderValue(line);
  DecodeQuotedPrintable(line, data[0] & 4);
  DecodeBase64(line);
  DecodeIso2022Jp(line);
  DecodeCharset(line, data[0] & 8 ? "euc-jp" : "shift_jis");
  return 0;
}
