/*
 * Pins the byte layout of study files and how the reader answers damaged ones. A file is a
 * language word with \r\n and a zero byte, then for each pair the left and the right text, each
 * behind a four byte length. The layout test puts its expected bytes together by hand, so an error
 * made alike in writer and reader still shows. The last tests go through real files in the
 * temporary folder.
 */
#include "speech/study_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace talvex;

namespace {

std::string Le32(uint32_t n) {
  // Lowest byte first, whatever the machine's own order: 1048577 (0x100001) becomes 01 00 10 00.
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  return s;
}

TEST(StudyFile, WritesTheLayoutAndReadsItBack) {
  std::vector<StudyPairBlobs> pairs(3);
  pairs[0].left = "{\\rtf1 a}";
  pairs[2].right = "{\\rtf1 b}";
  const std::string bytes = WriteStudyBytes(3, pairs);
  // The length 9 is given because the literal holds a zero byte, at which a plain conversion would
  // stop. A side that is not set is written as length 0 and read back as no value.
  const std::string expected = std::string("German\r\n\0", 9) + Le32(9) + "{\\rtf1 a}" + Le32(0) + Le32(0) +
                               Le32(0) + Le32(0) + Le32(9) + "{\\rtf1 b}";
  EXPECT_EQ(bytes, expected);
  StudyReadResult r = ReadStudyBytes(bytes, 1);
  ASSERT_EQ(r.status, StudyReadStatus::Ok) << r.error;
  ASSERT_EQ(r.pairs.size(), 3u);
  EXPECT_EQ(r.pairs[0].left, pairs[0].left);
  EXPECT_FALSE(r.pairs[1].left);
  EXPECT_EQ(r.pairs[2].right, pairs[2].right);
  // Only the header for an empty sheet; a language without a word of its
  // own writes one the reader takes.
  EXPECT_EQ(WriteStudyBytes(1, {}), std::string("English\r\n\0", 10));
  EXPECT_EQ(ReadStudyBytes(WriteStudyBytes(9, {}), 1).status, StudyReadStatus::Ok);
  // Takes a number of pairs and gives a page counted from 0, five pairs to a page: 5 pairs end on
  // page 0, a 6th opens page 1.
  EXPECT_EQ(StudyLastUsedPage(12), 2);
  EXPECT_EQ(StudyLastUsedPage(0), 0);
  EXPECT_EQ(StudyLastUsedPage(5), 0);
  EXPECT_EQ(StudyLastUsedPage(6), 1);
}

TEST(StudyFile, LanguageRules) {
  const struct {
    int writer, reader;
    StudyReadStatus status;
  } cases[] = {
      {2, 1, StudyReadStatus::Refused}, {1, 2, StudyReadStatus::Refused}, {3, 1, StudyReadStatus::Ok},
      {2, 2, StudyReadStatus::Ok},      {6, 4, StudyReadStatus::Ok},
  };
  // In these cases a file passes when writer and reader are both language 2 or neither is.
  for (const auto& c : cases)
    EXPECT_EQ(ReadStudyBytes(WriteStudyBytes(c.writer, {}), c.reader).status, c.status)
        << c.writer << " read under " << c.reader;
  EXPECT_EQ(ReadStudyBytes(std::string("jApAnEsE\r\n\0", 11), 2).status, StudyReadStatus::Ok);
}

TEST(StudyFile, HostileFilesAreRefusedWhole) {
  const std::string head("English\r\n\0", 10);
  const auto emptyPairs = [&](int count) {
    std::string bytes = head;
    for (int i = 0; i < count; ++i) bytes += Le32(0) + Le32(0);
    return bytes;
  };
  const struct {
    std::string bytes;
    StudyReadStatus status;
  } cases[] = {
      {"", StudyReadStatus::NoHeader},
      {std::string(150, 'x') + "\r\n", StudyReadStatus::NoHeader},
      {"English\r", StudyReadStatus::NoHeader},
      {"Klingon\r\n" + std::string(1, '\0'), StudyReadStatus::Refused},
      {"English\r\nX", StudyReadStatus::Refused},
      {head + Le32(1048577), StudyReadStatus::Refused},
      {head + Le32(3) + "ab", StudyReadStatus::Refused},         // cut inside a text
      {head + Le32(1) + "a" + Le32(0) + "\x01", StudyReadStatus::Refused},  // cut inside a length
      {head + Le32(1) + "a", StudyReadStatus::Refused},          // no right side
      {emptyPairs(100), StudyReadStatus::Ok},
      {emptyPairs(101), StudyReadStatus::Refused},               // more pairs than a sheet holds
  };
  for (const auto& c : cases) {
    StudyReadResult r = ReadStudyBytes(c.bytes, 1);
    EXPECT_EQ(r.status, c.status) << c.bytes.size();
    if (c.status != StudyReadStatus::Ok) {
      // Pairs read before the damage are not handed back either.
      EXPECT_TRUE(r.pairs.empty());
    }
  }
  // A text of exactly 1048576 bytes is still taken; one byte more is refused above.
  EXPECT_EQ(ReadStudyBytes(head + Le32(1048576) + std::string(1048576, 'a') + Le32(0), 1).status,
            StudyReadStatus::Ok);
}

TEST(StudyFile, RandomDamage) {
  std::vector<StudyPairBlobs> pairs(7);
  for (int i = 0; i < 7; ++i) pairs[i].left = std::string(i * 3, 'q');
  const std::string good = WriteStudyBytes(1, pairs);
  // The fixed seed gives the same 5000 damaged files in each run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int i = 0; i < 5000; ++i) {
    std::string s = good;
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % s.size();
      if (rng() % 3 == 0) s.resize(at);
      else if (!s.empty()) s[at] = static_cast<char>(rng());
      // A cut at 0 leaves nothing, and the next rng() % s.size() would divide by zero.
      if (s.empty()) break;
    }
    StudyReadResult r = ReadStudyBytes(s, 1);
    if (r.status == StudyReadStatus::Ok) {
      // Counts 10 header bytes and two lengths of 4 per pair. The undamaged file gives 10 + 7 x 8
      // + 63 = 129; a total beyond the file's size and a margin of 20 would mean text the file
      // does not hold.
      size_t total = 10;
      for (const auto& p : r.pairs) total += 8 + (p.left ? p.left->size() : 0) + (p.right ? p.right->size() : 0);
      EXPECT_LE(total, s.size() + 20);
    } else {
      EXPECT_TRUE(r.pairs.empty());
    }
  }
}

// A file far larger than any study file (a film renamed .hlf, a damaged
// disk) is read only as far as the reader needs to refuse it.
TEST(StudyFile, AHugeFileIsReadOnlyPastTheLimitAndRefused) {
  // The process id in the name keeps test runs side by side from using the same file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orv_study_huge_" + std::to_string(getpid()) + ".hlf");
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string("English\r\n\0", 10);
  }
  std::filesystem::resize_file(path, 4ull << 30);  // sparse: 4 GiB of zero lengths
  const std::optional<std::string> bytes = ReadStudyFileBytes(path.string());
  // Removed before the checks, so that a failed one leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(bytes);
  // One byte past the limit is enough to tell a file that is too long from one of just the allowed
  // length.
  EXPECT_EQ(bytes->size(), kStudyFileLimit + 1);
  EXPECT_EQ(ReadStudyBytes(*bytes, 1).status, StudyReadStatus::Refused);
  EXPECT_FALSE(ReadStudyFileBytes((std::filesystem::temp_directory_path() / "orv_no_such.hlf").string()));
}

TEST(StudyFile, AStudyFileIsReadWhole) {
  std::vector<StudyPairBlobs> pairs(3);
  pairs[2].left = std::string(70000, 'r');  // more than one read chunk
  const std::string bytes = WriteStudyBytes(1, pairs);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orv_study_full_" + std::to_string(getpid()) + ".hlf");
  // The unnamed stream is closed at the end of this statement, so the bytes are written out before
  // the read.
  std::ofstream(path, std::ios::binary) << bytes;
  const std::optional<std::string> read = ReadStudyFileBytes(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);
}

}  // namespace
