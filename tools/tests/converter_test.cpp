/*
 * Runs the converter functions against fake converter programs in a temporary folder and checks
 * what reaches the target, the message and the exit code. A test first sets the search path to one
 * folder of fakes, writes a small document, converts it, then reads the target back, for RTF
 * through the program's own reader. The search path is state shared by the whole process, so each
 * test that sets it does so through a scoped object that resets it on leaving.
 */
#include "tools/converter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "foundation/rtf.h"
#include "platform/testsupport/test_support.h"
#include "tools/tests/document_fixture.h"

using namespace converter;

namespace {

using doctest_fixture::Read;

// The destructor runs even when a failed ASSERT leaves the test early, so the fakes' folder
// doesn't leak into the next test. It resets to the system's PATH, not to the previous value, so
// an inner object would also end the setting of an outer one.
struct SearchPath {
  explicit SearchPath(const QStringList& folders) { SetSearchPathForTest(folders); }
  ~SearchPath() { SetSearchPathForTest({}); }
};

TEST(Converter, CommandLineSplitsAtTheDocumentWord) {
  const struct {
    std::vector<std::string> words;
    // In the fourth case "a.docx" doesn't end the source, because its extension is not exactly
    // "doc"; joining goes on to "b.doc" and "c" is the target. With no such word at all,
    // everything becomes the source and the target stays empty.
    std::string source, target;
  } cases[] = {
      {{"/a b/x.doc", "/out dir/x.rtf"}, "/a b/x.doc", "/out dir/x.rtf"},  // an argument list
      {{"/a", "b/x.doc", "/out", "dir/x.rtf"}, "/a b/x.doc", "/out dir/x.rtf"},
      {{"X.DOC", "y.rtf"}, "X.DOC", "y.rtf"},
      {{"a.docx", "b.doc", "c"}, "a.docx b.doc", "c"},
      {{"no", "document", "here"}, "no document here", ""},
  };
  for (const auto& c : cases) {
    const Paths p = SplitCommandLine(c.words);
    EXPECT_EQ(p.source, c.source) << c.words.front();
    EXPECT_EQ(p.target, c.target) << c.words.front();
  }
}

TEST(Converter, OfficeRunsAreCheckedAndBounded) {
  orv::test::TempDir dir;
  SearchPath path({ORV_FAKE_CONVERTERS "/office"});
  ASSERT_FALSE(FindConverter().isEmpty());
  // Every document here holds the same three bytes, so it is the file name that selects how the
  // fake behaves.
  auto doc = [&](const std::string& name) { return dir.File(name, std::string("doc")); };
  const std::string target = dir.Path("out.rtf");

  Result r = Convert(doc("letter one.doc"), target, TargetFormat::Rtf);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  const RtfReadResult rtf = ReadRtf(Read(target));
  ASSERT_TRUE(rtf.document);
  EXPECT_EQ(rtf.document->PlainText(), "converted letter one");
  r = Convert(doc("memo.doc"), dir.Path("memo.txt"), TargetFormat::Text);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(Read(dir.Path("memo.txt")), "converted memo\n");

  // A failed run, no output, damaged output and a hanging converter: no
  // target file and a message.
  const struct {
    const char* name;
    const char* says;
  } failures[] = {{"fail.doc", "exit code 3"}, {"none.doc", "no output"}, {"badrtf.doc", "damaged"},
                  {"slow.doc", "did not finish"}};
  for (const auto& f : failures) {
    // The first conversion left a file here, and a failed one keeps what it finds, so without this
    // removal the check for no target would fail.
    std::filesystem::remove(target);
    // The short time-out keeps slow.doc from holding up the test for the default two minutes.
    r = Convert(doc(f.name), target, TargetFormat::Rtf, 500);
    EXPECT_FALSE(r.ok) << f.name;
    EXPECT_TRUE(r.message.contains(f.says)) << r.message.toStdString();
    EXPECT_FALSE(std::filesystem::exists(target)) << f.name;
  }
  r = Convert(dir.Path("missing.doc"), target, TargetFormat::Rtf);
  EXPECT_FALSE(r.ok);
}

// A conversion that fails, before or while the converter runs, leaves a
// target that was there as it was.
TEST(Converter, AFailedConversionLeavesAnExistingTargetAlone) {
  orv::test::TempDir dir;
  const QString office = ORV_FAKE_CONVERTERS "/office";
  const QString none = QString::fromStdString(dir.Folder("no converters"));
  const struct {
    const char* what;
    QString folder;
    std::string source;
  } cases[] = {
      {"a missing source", office, dir.Path("missing.doc")},
      {"no converter", none, dir.File("plain.doc", std::string("doc"))},
      {"a converter that fails", office, dir.File("fail.doc", std::string("doc"))},
      {"a converter that makes nothing", office, dir.File("none.doc", std::string("doc"))},
  };
  const std::string target = dir.Path("kept.rtf");
  for (const auto& c : cases) {
    // Written afresh for each case, so that damage done by one case can't show up as a failure of
    // the next.
    dir.File("kept.rtf", std::string("{\\rtf1 the earlier copy}"));
    SearchPath path({c.folder});
    const Result r = Convert(c.source, target, TargetFormat::Rtf, 500);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(Read(target), "{\\rtf1 the earlier copy}") << c.what;
  }
}

// A converter that hangs after starting a helper of its own: the time-out
// ends the helper too, not only the program that was started.
TEST(Converter, TimeOutEndsTheConvertersWholeProcessGroup) {
  orv::test::TempDir dir;
  SearchPath path({ORV_FAKE_CONVERTERS "/office"});
  const std::string source = dir.File("orphan.doc", std::string("doc"));
  // The time-out must leave the fake enough time to start its helper and have child.pid written,
  // or the test stops at the check for an empty file below.
  const Result r = Convert(source, dir.Path("out.rtf"), TargetFormat::Rtf, 700);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("did not finish")) << r.message.toStdString();
  const std::string pidText = Read(dir.Path("child.pid"));
  ASSERT_FALSE(pidText.empty());
  const pid_t child = static_cast<pid_t>(std::stol(pidText));
  // Gone, or a zombie waiting for a parent that reaps (PID 1 in a container may not).
  auto ended = [&] {
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // blanks or parentheses, hence the search for the last one. In "412 (sleep) Z 1" it is at
    // index 10 and the state at 12. An empty read means the process is gone.
    const std::string stat = Read("/proc/" + std::to_string(child) + "/stat");
    if (stat.empty()) return true;
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
  };
  // The helper may take a moment to disappear after the signal, so this polls for up to two
  // seconds (40 times 50 ms) and stops as soon as it has ended.
  for (int i = 0; i < 40 && !ended(); ++i) usleep(50000);
  EXPECT_TRUE(ended()) << "helper " << child << " outlived the converter";
  // A helper that did survive is killed here, so a failing test leaves no process behind.
  if (!ended()) ::kill(child, SIGKILL);
}

TEST(Converter, AntiwordTextBecomesRtfAndNoConverterSaysSo) {
  orv::test::TempDir dir;
  const std::string source = dir.File("a.doc", std::string("doc"));
  {
    SearchPath path({ORV_FAKE_CONVERTERS "/antiword"});
    const std::string target = dir.Path("a.rtf");
    Result r = Convert(source, target, TargetFormat::Rtf);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const RtfReadResult rtf = ReadRtf(Read(target));
    ASSERT_TRUE(rtf.document);
    // This converter yields plain text, so an RTF target that reads back with these words shows
    // that the text was wrapped into RTF on the way.
    EXPECT_EQ(rtf.document->PlainText(), "text of a.doc\n");
  }
  SearchPath none({QString::fromStdString(dir.Folder("empty"))});
  EXPECT_TRUE(FindConverter().isEmpty());
  Result r = Convert(source, dir.Path("b.rtf"), TargetFormat::Rtf);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("No document converter is installed"));
}

// Files given as documents that a converter would turn into an empty or
// garbage target and call it a success: the tools refuse them with a
// message and a non-zero exit, and write nothing.
TEST(Converter, EmptyBinaryAndCutOffDocumentsEndWithAnError) {
  orv::test::TempDir dir;
  SearchPath path({ORV_FAKE_CONVERTERS "/office"});
  const std::string compound = doctest_fixture::CompoundFile();
  // A minimal archive of 66 bytes: a local header signature, filler, and a 22-byte end record
  // whose fields are zero. Cutting it to 30 bytes removes the end record.
  const std::string zip = std::string("PK\x03\x04", 4) + std::string(40, 'z') + std::string("PK\x05\x06", 4) +
                          std::string(18, '\0');
  std::string binary;
  // As 37 is odd, the values run through all 256 bytes before repeating, starting 11, 48, 85; the
  // 2048 bytes thus include zeros and control characters and begin with no known signature.
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  const struct {
    const char* what;
    std::string content;
    const char* says;  // nullptr: converted
  } cases[] = {
      {"empty", "", "is empty"},
      {"binary", binary, "not a word-processor document"},
      {"cut-off compound file", compound.substr(0, 1000), "damaged or incomplete"},
      {"cut-off zip", zip.substr(0, 30), "damaged or incomplete"},
      {"whole compound file", compound, nullptr},
      {"whole zip", zip, nullptr},
      {"text", "Dear reader,\r\nthank you.\r\n", nullptr},
  };
  for (TargetFormat format : {TargetFormat::Rtf, TargetFormat::Text}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The name is the same in every case, so only the content decides whether the document is
      // refused.
      const std::string source = dir.File("letter.doc", c.content);
      const std::string target = dir.Path(format == TargetFormat::Rtf ? "letter.rtf" : "letter.txt");
      // A target left by an earlier successful case would make the checks for its existence
      // meaningless.
      std::filesystem::remove(target);
      testing::internal::CaptureStderr();
      const int exit = RunTool({source, target}, format);
      const std::string said = testing::internal::GetCapturedStderr();
      if (c.says) {
        EXPECT_NE(exit, 0);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(target));
      } else {
        EXPECT_EQ(exit, 0) << said;
        EXPECT_TRUE(std::filesystem::exists(target));
      }
    }
  }
}

// Documents and targets whose names are no UTF-8 (CP1252 and CP932 bytes):
// each converter reads the document under its name and the target is
// written under its own, split from a command line too.
TEST(Converter, NamesInOtherEncodingsKeepTheirBytes) {
  orv::test::TempDir dir;
  const struct {
    const char* what;
    // Neither name is valid UTF-8: 0xE9 needs continuation bytes that don't follow, and 0x83 is
    // one without a lead byte. Decoding such a name to text and back would not give the same file
    // name.
    std::string stem;
  } names[] = {{"CP1252", "caf\xe9"}, {"CP932", "\x83\x65\x83\x58\x83\x67"}};
  const struct {
    const char* converter;
    const char* says;
  } converters[] = {{"/office", "converted"}, {"/antiword", "text of"}};
  for (const auto& n : names)
    for (const auto& c : converters) {
      SCOPED_TRACE(std::string(n.what) + " " + c.converter);
      SearchPath path({QString(ORV_FAKE_CONVERTERS) + c.converter});
      const std::string source = dir.File(n.stem + " note.doc", std::string("Dear reader"));
      const std::string target = dir.Path(n.stem + ".rtf");
      std::filesystem::remove(target);
      // The source's name holds a blank and arrives as two words, which must be joined again to
      // exactly the path of the file written above.
      const Paths p = SplitCommandLine({dir.Path(n.stem), "note.doc", target});
      EXPECT_EQ(p.source, source);
      EXPECT_EQ(p.target, target);
      testing::internal::CaptureStderr();
      const int exit = RunTool({p.source, p.target}, TargetFormat::Rtf);
      const std::string said = testing::internal::GetCapturedStderr();
      ASSERT_EQ(exit, 0) << said;
      const RtfReadResult rtf = ReadRtf(Read(target));
      ASSERT_TRUE(rtf.document);
      EXPECT_NE(rtf.document->PlainText().find(c.says), std::string::npos) << rtf.document->PlainText();
    }
}

}  // namespace
