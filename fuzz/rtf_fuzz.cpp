// A rich-text document as a word processor, a mail or a user may hand it
// over. Input: the document. What the reader takes in must write out and
// read back the same.
#include <string>

#include "foundation/rtf.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  LooksLikeRtf(bytes);
  const RtfReadResult read = ReadRtf(bytes);
  if (!read.document) return 0;
  read.document->PlainText();
  const RtfReadResult again = ReadRtf(WriteRtf(*read.document));
  if (!again.document || !(*again.document == *read.document)) __builtin_trap();
  return 0;
}
