// System errors and the program's messages for them.
#pragma once
#include <stdexcept>
#include <string>

namespace orv {

// Message ids the program shows for file-system failures.
enum SystemErrorMessage : int {
  kMsgNotReady = 10007,
  kMsgDiskFull = 10040,
  kMsgWriteProtected = 10044,
  kMsgAccessDenied = 10045,
};

// The calling thread's last system error (an errno value), kept apart from
// errno so that it survives the library calls made between a failure and
// its report. 0 when none was recorded.
int LastError();
void SetLastError(int error);
// Records the current errno as the last error and returns it.
int SaveErrno();

// The program's message id for a system error: access denied 10045,
// write-protected 10044, not ready 10007, disk full 10040; 0 for any other.
int MessageIdForSystemError(int error);

// The system's own text for an error (empty for 0).
std::string SystemErrorText(int error);

// A failure that crosses layers and reaches the user as message `id`.
class MessageIdError : public std::runtime_error {
 public:
  explicit MessageIdError(int id, const std::string& what = {})
      : std::runtime_error(what.empty() ? "message " + std::to_string(id) : what), id_(id) {}
  int id() const { return id_; }

 private:
  int id_;
};

}  // namespace orv
