/*
 * Keeps one errno value per thread, apart from errno itself, and translates errno values into the
 * program's message ids or the system's text.
 */
#include "platform/errors/errors.h"

#include <cerrno>
#include <cstring>

namespace orv {
namespace {
thread_local int t_lastError = 0;
}

int LastError() { return t_lastError; }
void SetLastError(int error) { t_lastError = error; }
int SaveErrno() {
  t_lastError = errno;
  return t_lastError;
}

int MessageIdForSystemError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return kMsgAccessDenied;
    case EROFS:
      return kMsgWriteProtected;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO:
    case EMEDIUMTYPE:
      return kMsgNotReady;
    case ENOSPC:
    case EDQUOT:
      return kMsgDiskFull;
    default:
      return 0;
  }
}

std::string SystemErrorText(int error) {
  // Returns early because strerror_r has a text for 0 too, one that reads as success.
  if (error == 0) return {};
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be our buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  // Copied before the local buffer goes out of scope.
  return text ? std::string(text) : std::string();
}

}  // namespace orv
