/*
 * Joins command-line words into one RTF path, then puts RTF files on the clipboard and reads back
 * both the RTF bytes and the plain text.
 */
#include "tools/clipboard_rtf.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/testsupport/test_support.h"

using namespace converter;

namespace {

TEST(ClipboardRtf, PathsAndClipboard) {
  // Joining stops at the first word ending in rtf, whatever its case, so "extra" is dropped.
  EXPECT_EQ(RtfPathOfCommandLine({"/My", "Files/a", "b.RTF", "extra"}), "/My Files/a b.RTF");
  EXPECT_EQ(RtfPathOfCommandLine({"/x y/a.rtf"}), "/x y/a.rtf");

  orv::test::TempDir dir;
  const std::string rtf = dir.File("a.rtf", std::string("{\\rtf1 {\\b Hello}\\par\r\nWorld}"));
  QGuiApplication::clipboard()->setText("unrelated");
  QString why;
  ASSERT_TRUE(PutRtfOnClipboard(QString::fromStdString(rtf), &why)) << why.toStdString();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  // The RTF goes out byte for byte with a CR LF added at its end, while the plain text below gets
  // no such ending.
  EXPECT_EQ(mime->data("text/rtf").toStdString(), "{\\rtf1 {\\b Hello}\\par\r\nWorld}\r\n");
  EXPECT_EQ(mime->text(), "Hello\nWorld");

  // Not RTF: refused, the clipboard stays as it was.
  QGuiApplication::clipboard()->setText("unrelated");
  EXPECT_FALSE(PutRtfOnClipboard(QString::fromStdString(dir.File("b.rtf", std::string("plain"))), &why));
  EXPECT_FALSE(PutRtfOnClipboard(QString::fromStdString(dir.Path("missing.rtf")), &why));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "unrelated");
}

}  // namespace
