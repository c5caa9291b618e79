// The study file (.hlf): a header naming the writer's interface language,
// then the study pairs as length-prefixed RTF blocks (little-endian):
//   language word, CR LF, 0x00, then per pair: u32 L + L bytes (left),
//   u32 L + L bytes (right); L = 0 for a side without text.
// The reader checks the whole file before the caller changes anything.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace talvex {

constexpr size_t kStudyBlobLimit = 1048576;
constexpr int kStudyPairLimit = 100;
// The largest file a reader can accept: a header word of fewer than 100
// bytes, CR LF, 0x00 and 100 pairs of two sides at the text limit.
constexpr size_t kStudyFileLimit = 99 + 3 + kStudyPairLimit * 2 * (4 + kStudyBlobLimit);

struct StudyPairBlobs {
  std::optional<std::string> left, right;  // RTF; none for a side never filled
};

// The header word of an interface language (1 English, 2 Japanese,
// 3 German, 4 French, 5 Italian, 6 Spanish); other languages write
// "English", so that every file written can be read back.
std::string StudyLanguageWord(int uiLanguage);
// The language type a header word names (1..6), 7 for anything else.
int StudyLanguageType(const std::string& word);

// The bytes of a study file holding the given pairs (the caller has cut
// the list after its last non-empty pair).
std::string WriteStudyBytes(int uiLanguage, const std::vector<StudyPairBlobs>& pairs);

enum class StudyReadStatus {
  Ok,
  NoHeader,  // no CR within the first 100 bytes: not a study file, no message
  Refused,   // wrong language, damaged or cut short: the refusal message
};
struct StudyReadResult {
  StudyReadStatus status = StudyReadStatus::Refused;
  std::vector<StudyPairBlobs> pairs;
  std::string error;
};
StudyReadResult ReadStudyBytes(const std::string& bytes, int uiLanguage);
// The bytes of the file at `path` for ReadStudyBytes, none when it cannot
// be read. A file longer than any study file is read only one byte past
// the limit (enough for the reader to refuse it), never whole.
std::optional<std::string> ReadStudyFileBytes(const std::string& path);

// The last-used page for p pairs read: (p + 4) / 5 - 1, and 0 for none.
int StudyLastUsedPage(int pairsRead);

}  // namespace talvex
