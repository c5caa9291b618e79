#include "foundation/file_names.h"

#include <gtest/gtest.h>

#include <QMimeData>

namespace {

// Names in other encodings (CP1252, CP932), with the characters a URL
// escapes, go through a file URL, as a drop carries them, byte for byte;
// the shown text marks what is no UTF-8 and gives the bytes back only when
// left as it was.
TEST(FileNames, BytesCrossFileUrlsAndShownTextsStandForThem) {
  const struct {
    const char* what;
    std::string path;
    bool exact;
  } cases[] = {
      {"UTF-8", "/home/u/caf\xc3\xa9 #1%.wav", true},
      {"CP1252", "/home/u/caf\xe9.wav", false},
      {"CP932", "/home/u/\x83\x65\x83\x58\x83\x67.wav", false},
      {"CP932 folder", "/home/\x83\x5c/a?b.wav", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QUrl url = orv::FileUrl(c.path);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(orv::LocalFilePath(url), c.path);
    QMimeData data;
    data.setUrls({url});
    QMimeData received;
    received.setData("text/uri-list", data.data("text/uri-list"));
    ASSERT_EQ(received.urls().size(), 1);
    EXPECT_EQ(orv::LocalFilePath(received.urls().front()), c.path);

    EXPECT_EQ(orv::IsShownExactly(c.path), c.exact);
    EXPECT_EQ(orv::ShownName(c.path).contains(QChar(0xFFFD)), !c.exact);
    const std::string shown = orv::ShownName(c.path).toStdString();
    EXPECT_EQ(orv::KeptOrTyped(c.path, shown), c.path);
    EXPECT_EQ(orv::KeptOrTyped(c.path, "/other.wav"), "/other.wav");
  }
  EXPECT_EQ(orv::LocalFilePath(QUrl("https://example.com/a.wav")), "");
}

}  // namespace
