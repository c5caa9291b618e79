/*
 * Checks how documents are judged, named and turned into numbered work copies. The import tests
 * open a work folder as a descriptor, hand ImportDocument that descriptor with a relative name,
 * and look at the file on disk as well as at the result. The last two change what the path leads
 * to, by a link at the copy's name or by exchanging the whole folder, and require the copy to land
 * in the opened folder all the same.
 */
#include "speech/document_import.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <functional>

#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "platform/files/files.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/other_user.h"
#include "platform/testsupport/test_support.h"
#include "tools/converter.h"

using namespace talvex;
namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

orv::files::Fd OpenFolder(const std::string& path) {
  // O_PATH gives a handle that only marks a place in the file tree, enough for opening names
  // relative to it; O_DIRECTORY makes the open fail on anything but a folder.
  return orv::files::Fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(DocumentImport, AcceptedFilesAndRowTexts) {
  orv::test::TempDir dir;
  std::string text(1024, 'a');
  // Puts 32 control characters at 0, 3, ... 93 of 1024 bytes, the most that still passes as text:
  // 32 x 32 = 1024.
  for (int i = 0; i < 32; ++i) text[i * 3] = '\x01';
  const std::string borderline = dir.File("32.txt", text);
  // Index 200 still held an 'a', so this is the 33rd control character, and 33 x 32 = 1056 exceeds
  // 1024.
  text[200] = '\x02';
  const std::string binary = dir.File("33.TXT", text);
  const struct {
    std::string path;
    bool accepted;
  } cases[] = {
      {borderline, true},
      {binary, false},
      {dir.File("tabs.txt", std::string("a\tb\r\n\x1B\x0E\x0F\x1A\x07\x08\x0C")), true},
      {dir.File("m.eml", std::string("Subject: x\n\nbody")), true},
      {dir.File("html.eml", std::string("Content-Type: text/html\n\n<p>x</p>")), false},
      {dir.File("alt.eml", std::string("Content-Type: text/html\n------=_b\n")), true},
      {dir.File("w.DOC", std::string("\xD0\xCF\x11\xE0")), true},
      {dir.File("p.pdf", std::string("%PDF")), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAcceptedFile(c.path), c.accepted) << c.path;

  // Sizes round up to whole kilobytes: 1 byte shows as 1 KB, while 0 stays 0.
  EXPECT_EQ(FormatSizeKb(1), "  1 KB");
  EXPECT_EQ(FormatSizeKb(1048576), "  1,024 KB");
  EXPECT_EQ(FormatSizeKb(0), "  0 KB");
  EXPECT_EQ(FormatSizeKb(1024ull * 1234567), "1,234,567 KB");
  EXPECT_EQ(WorkCopyPath("/w", 5, DocumentKind::Word), "/w/Orvatell/Speech5.rtf");
  EXPECT_EQ(WorkCopyPath("/w", 0, DocumentKind::Mail), "/w/Orvatell/Speech0.txt");
  EXPECT_EQ(WorkCopyName(0, DocumentKind::Text), "Orvatell/Speech0.txt");
}

TEST(DocumentImport, WorkCopies) {
  orv::test::TempDir dir;
  const orv::files::Fd folder = OpenFolder(dir.path());
  const std::string mail = dir.File("a.eml", std::string("From: X <x@y>\nSubject: s\n\nbody\n"));
  const QString copy = Q(dir.Path("Orvatell/Speech0.txt"));
  // The language chooses the mark that ends the items, here the ideographic full stop; of the
  // sender only the address is kept, and the body's own line gets no mark.
  ImportResult r = ImportDocument(mail, folder.get(), "Orvatell/Speech0.txt", "Japanese");
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  QFile f(copy);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(),
            "From\xE3\x80\x82\nx@y\xE3\x80\x82\nSubject\xE3\x80\x82\ns\xE3\x80\x82\nBody\xE3\x80\x82\nbody\n");
  // Without a header line this is no mail, and a failed import must leave no work copy behind.
  r = ImportDocument(dir.File("bad.eml", std::string("not a mail")), folder.get(), "Orvatell/Speech1.txt", "English");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(Q(dir.Path("Orvatell/Speech1.txt"))));
  r = ImportDocument(dir.Path("gone.txt"), folder.get(), "Orvatell/Speech2.txt", "English");
  EXPECT_FALSE(r.ok);
}

// Documents whose names are no UTF-8 (CP1252 and CP932 bytes) are taken
// and copied under their own names, a text, a mail and a word-processor
// document alike.
TEST(DocumentImport, NamesInOtherEncodingsAreRead) {
  orv::test::TempDir dir;
  // The search path stays set until it is changed, so the end of the test empties it for the tests
  // that follow.
  converter::SetSearchPathForTest({ORV_FAKE_CONVERTERS "/antiword"});
  const orv::files::Fd folder = OpenFolder(dir.path());
  int n = 0;
  for (const std::string stem : {"caf\xe9", "\x83\x65\x83\x58\x83\x67"}) {
    const struct {
      std::string extension, content, says;
    } kinds[] = {{".txt", "plain text\n", "plain text"},
                 {".eml", "Subject: s\n\nbody\n", "body"},
                 {".doc", "Dear reader", "text of document"}};
    for (const auto& k : kinds) {
      const std::string source = dir.File(stem + k.extension, k.content);
      SCOPED_TRACE(k.extension);
      EXPECT_TRUE(IsAcceptedFile(source));
      EXPECT_FALSE(IsTooLargeDocument(source));
      // n runs on across both stems, so the six documents get the numbers 0 to 5 and no copy
      // overwrites another.
      const QString name = WorkCopyName(n++, KindOfDocument(source));
      const ImportResult r = ImportDocument(source, folder.get(), name, "English");
      ASSERT_TRUE(r.ok) << r.message.toStdString();
      // For the .doc the expected words are not in the source, so finding them shows that the
      // converter's output was copied.
      EXPECT_NE(orv::test::ReadFile(dir.Path(name.toStdString())).find(k.says), std::string::npos);
    }
  }
  converter::SetSearchPathForTest({});
}

// A link planted at a work copy's name: the copy replaces the link and the
// file it named is never written, for a text and for a mail.
TEST(DocumentImport, WorkCopyNeverWritesThroughAPlantedLink) {
  orv::test::TempDir dir;
  const std::string victim = dir.File("victim.txt", "precious");
  const std::pair<std::string, std::string> sources[] = {{"a.txt", "plain text"},
                                                         {"b.eml", "Subject: s\n\nbody\n"}};
  const orv::files::Fd folder = OpenFolder(dir.path());
  int n = 0;
  for (const auto& [name, content] : sources) {
    const QString relative = WorkCopyName(n++, DocumentKind::Text);
    const std::string copy = dir.Path(relative.toStdString());
    std::filesystem::create_directories(dir.Path("Orvatell"));
    std::filesystem::create_symlink(victim, copy);
    const ImportResult r = ImportDocument(dir.File(name, content), folder.get(), relative, "English");
    // Refusing the import would also spare the victim, so success is required along with the
    // replaced link.
    ASSERT_TRUE(r.ok) << name << ": " << r.message.toStdString();
    EXPECT_FALSE(std::filesystem::is_symlink(copy)) << name;
    EXPECT_EQ(orv::test::ReadFile(victim), "precious") << name;
    EXPECT_FALSE(orv::test::ReadFile(copy).empty()) << name;
  }
}

// The work folder is checked and opened; then its private folder is renamed
// away and a link to a third folder put in its place (by the user's own
// hand, or by another user the shared folder now belongs to). The work copy
// still goes to the folder that was checked, and the third folder's file
// of that name stays as it was.
TEST(DocumentImport, ASwapAfterTheCheckDoesNotRedirectTheWorkCopy) {
  using orv::test::OtherUser;
  const struct {
    const char* who;
    bool otherUser;
  } cases[] = {{"the user", false}, {"another user", true}};
  for (const auto& c : cases) {
    if (c.otherUser && !OtherUser::Available()) continue;  // needs root to act as another user
    SCOPED_TRACE(c.who);
    orv::test::SharedTempDir area;
    const std::string shared = area.Path("shared"), third = area.Path("third");
    fs::create_directories(third + "/Orvatell");
    // A file of the same relative name waits in the third folder, so a write that followed the new
    // link would destroy its text.
    const std::string kept = third + "/Orvatell/Speech0.txt";
    std::FILE* f = std::fopen(kept.c_str(), "w");
    std::fputs("precious", f);
    std::fclose(f);
    fs::create_directory(shared);
    orv::WriteProfileString("Profile", "TempPath", shared + "/");
    // The handle keeps the folder open besides naming its path; the rename below changes where the
    // path leads but not the open folder.
    const WorkFolderHandle work = OpenWorkFolder();
    const std::string own = shared + "/" + PrivateWorkFolderName();
    ASSERT_EQ(work.path, own + "/");
    const std::vector<std::vector<std::string>> swap = {{"mv", own, shared + "/moved"}, {"ln", "-s", third, own}};
    if (c.otherUser) {
      // With the sticky bit set, only root, an entry's owner or the folder's owner may rename
      // entries, so the other user must own the folder for the mv to succeed.
      ASSERT_EQ(::chown(shared.c_str(), OtherUser::Uid(), OtherUser::Uid()), 0);
      ::chmod(shared.c_str(), 01777);
      for (const auto& command : swap) ASSERT_TRUE(OtherUser::Run(command));
    } else {
      fs::rename(own, shared + "/moved");
      fs::create_directory_symlink(third, own);
    }
    const orv::test::TempDir sources;
    const std::string source = sources.File("a.txt", "new text");
    const ImportResult r = ImportDocument(source, work.folder.get(), WorkCopyName(0, DocumentKind::Text), "English");
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The opened folder is now called "moved", so that is where the copy must be found.
    EXPECT_EQ(orv::test::ReadFile(shared + "/moved/Orvatell/Speech0.txt"), "new text");
    EXPECT_EQ(orv::test::ReadFile(kept), "precious");
    // Asked again, the work folder is no longer that folder.
    EXPECT_NE(OpenWorkFolder().path, own + "/");
  }
  orv::WriteProfileString("Profile", "TempPath", "");
}

}  // namespace
