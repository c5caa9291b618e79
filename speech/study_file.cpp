/*
 * Writes study pairs to the bytes of a study file and reads them back. WriteStudyBytes puts out
 * the header and then each side through PutSide; ReadStudyBytes checks the header and takes the
 * sides in the same order through GetSide, moving one shared position forward. ReadStudyFileBytes
 * supplies its input from disk.
 */
#include "speech/study_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>

namespace talvex {

std::string StudyLanguageWord(int uiLanguage) {
  static const char* const words[] = {"English", "Japanese", "German", "French", "Italian", "Spanish"};
  if (uiLanguage >= 1 && uiLanguage <= 6) return words[uiLanguage - 1];
  return "English";
}

int StudyLanguageType(const std::string& word) {
  std::string lower;
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  for (char c : word) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  static const char* const words[] = {"english", "japanese", "german", "french", "italian", "spanish"};
  for (int i = 0; i < 6; ++i)
    if (lower == words[i]) return i + 1;
  return 7;
}

namespace {

void PutSide(std::string& out, const std::optional<std::string>& blob) {
  const uint32_t n = blob ? static_cast<uint32_t>(blob->size()) : 0;
  // Lowest byte first: a length of 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  if (blob) out += *blob;
}

// One side at pos: false when the length is above the limit or the data
// is cut short.
bool GetSide(const std::string& in, size_t& pos, std::optional<std::string>& side, std::string& error) {
  // pos is at most in.size() here, so the subtraction cannot wrap.
  if (in.size() - pos < 4) {
    error = "the file ends inside a length";
    return false;
  }
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  if (n > kStudyBlobLimit) {
    error = "a text is longer than the limit";
    return false;
  }
  if (in.size() - pos < n) {
    error = "the file ends inside a text";
    return false;
  }
  // Length 0 leaves the side unset, so an empty text and a missing one read back alike.
  if (n > 0) side = in.substr(pos, n);
  pos += n;
  return true;
}

}  // namespace

std::string WriteStudyBytes(int uiLanguage, const std::vector<StudyPairBlobs>& pairs) {
  std::string out = StudyLanguageWord(uiLanguage);
  out += "\r\n";
  out += '\0';
  // Surplus pairs are dropped, since the reader refuses a longer file.
  const size_t n = std::min<size_t>(pairs.size(), kStudyPairLimit);
  for (size_t i = 0; i < n; ++i) {
    PutSide(out, pairs[i].left);
    PutSide(out, pairs[i].right);
  }
  return out;
}

StudyReadResult ReadStudyBytes(const std::string& in, int uiLanguage) {
  StudyReadResult result;
  const size_t cr = in.find('\r');
  if (cr == std::string::npos || cr >= 100 || cr + 1 >= in.size()) {
    result.status = StudyReadStatus::NoHeader;
    result.error = "no header";
    return result;
  }
  const int type = StudyLanguageType(in.substr(0, cr));
  // A Japanese file opens under the Japanese interface alone; the other five languages open under
  // one another's.
  const bool languageOk = type != 7 && (uiLanguage == 2 ? type == 2 : type != 2);
  size_t pos = cr + 2;  // the byte after CR is skipped
  if (!languageOk) {
    result.error = "the file is for another interface language";
    return result;
  }
  if (pos >= in.size() || in[pos] != '\0') {
    result.error = "the header is damaged";
    return result;
  }
  ++pos;
  // A file that ends right after its header is valid and gives no pairs.
  while (pos < in.size()) {
    if (static_cast<int>(result.pairs.size()) >= kStudyPairLimit) {
      result.error = "the file holds more than 100 pairs";
      // A refused file hands over none of the pairs read so far; the status is still the default,
      // Refused.
      result.pairs.clear();
      return result;
    }
    StudyPairBlobs pair;
    if (!GetSide(in, pos, pair.left, result.error) || !GetSide(in, pos, pair.right, result.error)) {
      result.pairs.clear();
      return result;
    }
    result.pairs.push_back(std::move(pair));
  }
  result.status = StudyReadStatus::Ok;
  return result;
}

std::optional<std::string> ReadStudyFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  while (bytes.size() <= kStudyFileLimit) {
    // The last request is trimmed to end one byte past the limit.
    const size_t want = std::min(sizeof chunk, kStudyFileLimit + 1 - bytes.size());
    in.read(chunk, static_cast<std::streamsize>(want));
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (in.gcount() == 0 || !in) break;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

int StudyLastUsedPage(int pairsRead) {
  const int p = pairsRead < 1 ? 1 : pairsRead;
  // Five pairs fill a page: 5 gives 9 / 5 - 1 = 0, and 6 gives 10 / 5 - 1 = 1.
  return (p + 4) / 5 - 1;
}

}  // namespace talvex
