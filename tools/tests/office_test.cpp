// The converters on documents that the office suite itself wrote: the
// installed LibreOffice turns a .docx and a .doc into RTF and into text.
#include "tools/converter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <future>
#include <string>
#include <vector>

#include "foundation/rtf.h"
#include "platform/testsupport/test_support.h"
#include "tools/tests/document_fixture.h"

using namespace converter;

namespace {

using doctest_fixture::Read;

// The office suite starts slowly on a fresh profile; a hung start still ends.
constexpr int kTimeoutMs = 200000;

TEST(OfficeDocuments, WordDocumentsBecomeRtfAndTextWithTheirWords) {
  const QString office = FindConverter();
  ASSERT_TRUE(QFileInfo(office).fileName() == "soffice" || QFileInfo(office).fileName() == "libreoffice")
      << "LibreOffice is not installed (scripts/setup installs it); found: " << office.toStdString();
  orv::test::TempDir dir;
  struct Run {
    std::string source, target;
    TargetFormat format;
    std::future<Result> result;
  };
  std::vector<Run> runs;
  for (const char* source : {"minutes.docx", "minutes.doc"})
    for (TargetFormat format : {TargetFormat::Rtf, TargetFormat::Text})
      runs.push_back({std::string(ORV_OFFICE_DOCUMENTS "/") + source,
                      dir.Path(std::string(source) + (format == TargetFormat::Rtf ? ".rtf" : ".txt")), format, {}});
  // The runs are independent (each has a profile of its own): side by side.
  for (Run& run : runs)
    run.result = std::async(std::launch::async, [&run] {
      return Convert(run.source, run.target, run.format, kTimeoutMs);
    });
  for (Run& run : runs) {
    SCOPED_TRACE(run.target);
    const Result result = run.result.get();
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    std::string text = Read(run.target);
    if (run.format == TargetFormat::Rtf) {
      const RtfReadResult rtf = ReadRtf(text);
      ASSERT_TRUE(rtf.document);
      text = rtf.document->PlainText();
    }
    for (const char* words : {"The quarterly meeting moves to Thursday.", "Please bring the budget figures.",
                              "会議は木曜日に移ります。"})
      EXPECT_NE(text.find(words), std::string::npos) << words << " in:\n" << text;
  }
}

}  // namespace
