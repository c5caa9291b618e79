// A request on the running program's local socket: any process of the user
// can send one. Input: the request's body.
#include <QByteArray>
#include <QStringList>

#include "fuzz/fuzz_support.h"
#include "platform/instance/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QStringList request;
  if (orv::InstanceChannel::DecodeRequest(
          QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), request) &&
      request.size() > orv::InstanceChannel::kMaxRequestWords)
    __builtin_trap();  // more words than allowed got through
  return 0;
}
