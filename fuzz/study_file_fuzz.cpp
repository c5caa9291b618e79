// A study file (.hlf) opened in the speech window or handed over by a
// second start. Input: a byte choosing the interface language, then the
// file. A refused file gives no pairs; what is read must write out and
// read back the same.
#include <string>

#include "fuzz/fuzz_support.h"
#include "speech/study_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int language = 1 + data[0] % 7;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const talvex::StudyReadResult read = talvex::ReadStudyBytes(bytes, language);
  if (read.status != talvex::StudyReadStatus::Ok) {
    if (!read.pairs.empty()) __builtin_trap();
    return 0;
  }
  if (read.pairs.size() > static_cast<size_t>(talvex::kStudyPairLimit)) __builtin_trap();
  talvex::StudyLastUsedPage(static_cast<int>(read.pairs.size()));
  const talvex::StudyReadResult again =
      talvex::ReadStudyBytes(talvex::WriteStudyBytes(language, read.pairs), language);
  if (again.status != talvex::StudyReadStatus::Ok || again.pairs.size() != read.pairs.size()) __builtin_trap();
  for (size_t i = 0; i < read.pairs.size(); ++i)
    if (again.pairs[i].left != read.pairs[i].left || again.pairs[i].right != read.pairs[i].right) __builtin_trap();
  return 0;
}
