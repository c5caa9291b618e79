// A web page reduced to text for speaking: any server can send one. Input:
// a byte choosing the character set, then the page.
#include <QByteArray>
#include <QString>

#include "fuzz/fuzz_support.h"
#include "speech/web_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orv::fuzz::Init();
  static const char* const kCharsets[] = {"", "utf-8", "shift_jis", "iso-8859-1", "euc-jp", "x-unknown"};
  const QByteArray page(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  talvex::HtmlToText(page, QString::fromLatin1(kCharsets[data[0] % 6]));
  talvex::IsWebAddress(QString::fromUtf8(page.left(200)));
  return 0;
}
