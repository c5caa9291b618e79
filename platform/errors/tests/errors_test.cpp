/*
 * Checks the table from errno to message id, the per-thread last error and the two ways of
 * carrying a failure onward, as text and as MessageIdError.
 */
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace orv {

TEST(Errors, SystemErrorsMapToTheProgramsMessages) {
  struct Case { int error; int id; } cases[] = {
      {EACCES, 10045}, {EPERM, 10045}, {EROFS, 10044}, {ENOMEDIUM, 10007},
      {ENODEV, 10007}, {ENOSPC, 10040}, {EDQUOT, 10040}, {ENOENT, 0}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageIdForSystemError(c.error), c.id) << c.error;
}

TEST(Errors, LastErrorIsPerThreadAndSurvivesErrno) {
  errno = ENOSPC;
  EXPECT_EQ(SaveErrno(), ENOSPC);
  errno = 0;
  EXPECT_EQ(LastError(), ENOSPC);
  int other = -1;
  // A new thread starts with its own 0, so the ENOSPC recorded above must not show here.
  std::thread([&] { other = LastError(); }).join();
  EXPECT_EQ(other, 0);
  SetLastError(0);
}

TEST(Errors, SystemTextAndMessageError) {
  EXPECT_FALSE(SystemErrorText(ENOENT).empty());
  EXPECT_TRUE(SystemErrorText(0).empty());
  try {
    throw MessageIdError(10079);
  } catch (const MessageIdError& e) {
    EXPECT_EQ(e.id(), 10079);
  }
}

}  // namespace orv
