/*
 * Tests the archive code against real files in temporary folders. Names are checked on their own
 * first, then packing and unpacking are run as round trips through the singletons. Archives that
 * must be refused are built with MakeZip, which calls libzip directly because the packer under
 * test would not write such entries. After a refusal the tests look at the disk as well as the
 * error, with Tree showing what was left behind.
 */
#include "platform/archive/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;
using orv::archive::ArchiveError;
using orv::test::ReadFile;
using orv::test::TempDir;

namespace {

// One entry for MakeZip. The defaults give a plain file, so a case names just the fields that make
// it special.
struct RawEntry {
  std::string name;
  std::string data;
  uint32_t unix_mode = 0;  // stored as Unix external attributes when set
  bool encrypt = false;
  bool store = false;  // no compression
};

// Writes an archive with the given names as they stand: the test's way of
// making hostile archives that no honest packer would write.
std::string MakeZip(const std::string& path, const std::vector<RawEntry>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_int64_t i;
    if (!e.name.empty() && e.name.back() == '/') {
      i = zip_dir_add(z, e.name.c_str(), 0);
    } else {
      // The source points into the entry's own string without copying it (last argument 0), so
      // `entries` must live until zip_close reads the data.
      zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    EXPECT_GE(i, 0) << e.name;
    // Puts the mode in the upper 16 bits, where IsLinkOrSpecial looks for it. With mode 0 the
    // attributes stay as libzip sets them.
    if (e.unix_mode) zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
    if (e.encrypt) {
      EXPECT_EQ(zip_file_set_encryption(z, i, ZIP_EM_AES_256, "secret"), 0);
    }
    if (e.store) zip_set_file_compression(z, i, ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  return path;
}

// Lists every path below a folder, relative, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> out;
  // A missing root gives the same empty list as an empty folder, so "nothing written" holds
  // whether or not the target was created.
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The safe cases cover both separators, dropped "." and empty parts, and dots inside a longer
// part. The unsafe ones cover climbing, absolute names, drives with and without a slash, a colon
// in a later part and the empty name. The clean name is compared for safe names only.
TEST(ArchiveNames, SafeAndUnsafeNames) {
  struct Case {
    const char* name;
    bool safe;
    const char* clean;
  } cases[] = {
      {"a/b.txt", true, "a/b.txt"},
      {"a\\b\\c.txt", true, "a/b/c.txt"},
      {"./a//b/", true, "a/b"},
      {"a..b/c..", true, "a..b/c.."},
      {"../x", false, ""},
      {"a/../../x", false, ""},
      {"a\\..\\x", false, ""},
      {"..", false, ""},
      {"/etc/passwd", false, ""},
      {"\\x", false, ""},
      {"C:/x", false, ""},
      {"c:x", false, ""},
      {"a/b:stream", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string clean;
    EXPECT_EQ(orv::archive::IsSafeEntryName(c.name, &clean), c.safe) << c.name;
    if (c.safe) {
      EXPECT_EQ(clean, c.clean) << c.name;
    }
  }
}

TEST(Archive, FolderRoundTripKeepsTreeAndHiddenFiles) {
  TempDir src, out;
  // 70000 bytes exceed WriteEntry's buffer of 65536, so the file takes more than one pass of its
  // loop.
  src.File("Pkg/SD_VOICE/SD_VC001/MOB001.VM1", std::string(70000, 'x'));
  src.File("Pkg/SD_VOICE/SD_VC001/.hidden", "h");
  src.Folder("Pkg/empty");
  src.File("outside.txt", "not packed");
  ::symlink("/etc/passwd", src.Path("Pkg/link").c_str());
  const std::string zip = out.Path("p.hvc");

  ASSERT_EQ(orv::CZipArchiver::GetInstance().AddFolder("Pkg", zip, src.path()), 1);
  EXPECT_FALSE(fs::exists(out.Path(".p.hvc.part")));

  std::vector<orv::archive::EntryInfo> entries;
  ASSERT_TRUE(orv::archive::List(zip, &entries));
  // rfind with position 0 tests for a prefix: names are stored relative to the base and start with
  // the packed folder.
  for (const auto& e : entries) EXPECT_EQ(e.name.rfind("Pkg/", 0), 0u) << e.name;

  TempDir dest;
  ASSERT_EQ(orv::ExtractArchive(zip, dest.Path("x")), 1);
  // The full listing shows at once that the hidden file and the empty folder survive and that the
  // link and outside.txt do not.
  EXPECT_EQ(Tree(dest.Path("x")),
            (std::vector<std::string>{"Pkg", "Pkg/SD_VOICE", "Pkg/SD_VOICE/SD_VC001",
                                      "Pkg/SD_VOICE/SD_VC001/.hidden", "Pkg/SD_VOICE/SD_VC001/MOB001.VM1",
                                      "Pkg/empty"}));
  EXPECT_EQ(ReadFile(dest.Path("x/Pkg/SD_VOICE/SD_VC001/MOB001.VM1")), std::string(70000, 'x'));

  std::string data;
  // Backslashes here find an entry stored with slashes.
  ASSERT_EQ(orv::UnzipEntryToMemory(zip, "Pkg\\SD_VOICE\\SD_VC001\\.hidden", &data), 1);
  EXPECT_EQ(data, "h");
  // A missing entry is success with no data.
  data = "stale";
  ASSERT_EQ(orv::UnzipEntryToMemory(zip, "Pkg/none.txt", &data), 1);
  EXPECT_TRUE(data.empty());
}

TEST(Archive, PackingWithoutBaseAndFilesList) {
  TempDir src, out;
  src.File("dir/a.txt", "A");
  src.File("dir/b.txt", "B");
  auto& zipper = orv::CZipArchiver::GetInstance();
  ASSERT_EQ(zipper.AddFolder(src.Path("dir"), out.Path("f.zip")), 1);
  std::vector<orv::archive::EntryInfo> entries;
  ASSERT_TRUE(orv::archive::List(out.Path("f.zip"), &entries));
  // The folder's own entry and its two files; the folder is first because AddPath adds it before
  // its children.
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "dir/");

  ASSERT_EQ(zipper.AddFiles({src.Path("dir/a.txt"), src.Path("dir/b.txt")}, out.Path("g.zip")), 1);
  std::string data;
  // Found as "b.txt", without "dir/", since without a base the files' common folder becomes the
  // base.
  ASSERT_EQ(orv::UnzipEntryToMemory(out.Path("g.zip"), "b.txt", &data), 1);
  EXPECT_EQ(data, "B");

  // A missing source makes no archive and keeps an older one untouched.
  std::ofstream(out.Path("h.zip")) << "old";
  // a.txt is accepted before gone.txt fails. libzip has written nothing by then, as zip_close is
  // not reached, so the old h.zip stays.
  EXPECT_EQ(zipper.AddFiles({"a.txt", "gone.txt"}, out.Path("h.zip"), src.Path("dir")), 0);
  EXPECT_EQ(zipper.LastResult().error, ArchiveError::kSourceMissing);
  EXPECT_EQ(ReadFile(out.Path("h.zip")), "old");
  // A name that climbs out of the base is refused.
  EXPECT_EQ(zipper.AddFiles({"../x"}, out.Path("i.zip"), src.Path("dir")), 0);
  EXPECT_FALSE(fs::exists(out.Path("i.zip")));
}

TEST(Archive, HostileArchivesAreRefusedAndWriteNothing) {
  TempDir dir;
  // Zeros shrink to almost nothing when packed, so it is the unpacked size that must trip the
  // limit.
  const std::string big(300000, '\0');
  std::vector<RawEntry> many;
  // Twelve entries, f0 to f11, against a limit of 10.
  for (int i = 0; i < 12; ++i) many.push_back({"f" + std::to_string(i), "x"});
  struct Case {
    const char* label;
    std::vector<RawEntry> entries;
    ArchiveError error;
  };
  // Several cases put a harmless entry before the bad one, to show that it is not written either.
  // In the bomb across entries each file of 150000 bytes fits the limit of 200000, and the second
  // is refused because the sum is 300000.
  std::vector<Case> cases = {
      {"dotdot", {{"ok.txt", "fine"}, {"a/../../evil.txt", "evil"}}, ArchiveError::kUnsafeName},
      {"backslash dotdot", {{"..\\evil.txt", "evil"}}, ArchiveError::kUnsafeName},
      {"absolute", {{"/tmp/evil.txt", "evil"}}, ArchiveError::kUnsafeName},
      {"drive", {{"C:\\evil.txt", "evil"}}, ArchiveError::kUnsafeName},
      {"symlink", {{"ok.txt", "fine"}, {"link", "/etc/passwd", S_IFLNK | 0777}}, ArchiveError::kLink},
      {"fifo", {{"pipe", "", S_IFIFO | 0644}}, ArchiveError::kLink},
      {"bomb", {{"zeros.bin", big}}, ArchiveError::kTooLarge},
      {"bomb across entries", {{"a", big.substr(0, 150000)}, {"b", big.substr(0, 150000)}}, ArchiveError::kTooLarge},
      {"many", many, ArchiveError::kTooManyEntries},
  };
  const bool can_encrypt = zip_encryption_method_supported(ZIP_EM_AES_256, 1);
  EXPECT_TRUE(can_encrypt);
  // The 0 leaves the Unix mode unset, so the refusal comes from the encryption and not from the
  // file type.
  if (can_encrypt) cases.push_back({"encrypted", {{"secret.txt", "s", 0, true}}, ArchiveError::kEncrypted});
  const orv::archive::Limits limits{10, 200000};
  for (const auto& c : cases) {
    const std::string zip = MakeZip(dir.Path(std::string(c.label) + ".zip"), c.entries);
    const std::string target = dir.Path(std::string("out_") + c.label);
    // Validate and ExtractAll must agree, as both go through CheckAll; in these cases it fails
    // before the target folder is made.
    EXPECT_EQ(orv::archive::Validate(zip, limits).error, c.error) << c.label;
    EXPECT_EQ(orv::archive::ExtractAll(zip, target, limits).error, c.error) << c.label;
    EXPECT_TRUE(Tree(target).empty()) << c.label;
  }
  // Where "..\evil.txt" and "a/../../evil.txt" would land if followed from an out_ folder in
  // `dir`.
  EXPECT_FALSE(fs::exists(dir.Path("evil.txt")));
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

TEST(Archive, DamagedArchivesAreRefused) {
  TempDir dir;
  // Stored without compression, so the contents stand in the archive byte for byte and can be
  // found and changed below.
  const std::string good = MakeZip(dir.Path("good.zip"), {{"a/one.txt", std::string(5000, 'a'), 0, false, true},
                                                          {"a/two.txt", std::string(5000, 'b'), 0, false, true}});
  // Not an archive at all, and an archive cut in half.
  const std::string text = dir.File("text.hvc", "hello, this is not a zip file");
  std::string bytes = ReadFile(good);
  // The zip directory is at the end of the file, so the first half has lost it.
  const std::string cut = dir.File("cut.zip", bytes.substr(0, bytes.size() / 2));
  for (const auto& p : {text, cut}) {
    EXPECT_EQ(orv::archive::Validate(p).error, ArchiveError::kNotAnArchive) << p;
    EXPECT_EQ(orv::ExtractArchive(p, dir.Path("o")), 0) << p;
  }
  EXPECT_EQ(orv::archive::Validate(dir.Path("missing.zip")).error, ArchiveError::kCannotOpen);

  // A flipped byte in the second file's data: the checksum fails, and the
  // files already written by this extraction are taken away again.
  const size_t pos = bytes.find(std::string(100, 'b'));
  // Also guards the setup: were the data compressed, the run of 100 letters would not be there.
  ASSERT_NE(pos, std::string::npos);
  // The sizes and headers stay right, so opening and CheckAll still pass, and the damage shows
  // only when the data is read.
  bytes[pos + 50] = 'c';
  const std::string bad = dir.File("bad.zip", bytes);
  const auto r = orv::archive::ExtractAll(bad, dir.Path("crc"));
  EXPECT_EQ(r.error, ArchiveError::kDamaged);
  EXPECT_EQ(r.entry, "a/two.txt");
  // a/one.txt had been written by then; Undo removes it together with the folder "a".
  EXPECT_TRUE(Tree(dir.Path("crc")).empty());
  std::string data;
  // ReadEntry does its own reading and must notice the bad checksum too.
  EXPECT_EQ(orv::UnzipEntryToMemory(bad, "a/two.txt", &data), 0);
}

TEST(Archive, LinksInsideTheTargetAreNeverFollowed) {
  TempDir dir, outside;
  const std::string target = dir.Folder("target");
  // A folder link and a file link left in the target by someone else.
  ::symlink(outside.path().c_str(), (target + "/sub").c_str());
  const std::string victim = outside.File("victim.txt", "keep");
  ::symlink(victim.c_str(), (target + "/file.txt").c_str());

  const std::string zip1 = MakeZip(dir.Path("1.zip"), {{"sub/new.txt", "evil"}});
  // mkdirat reports that "sub" exists, and opening it with O_NOFOLLOW then fails on the link,
  // which surfaces as kWriteFailed.
  EXPECT_EQ(orv::archive::ExtractAll(zip1, target).error, ArchiveError::kWriteFailed);
  EXPECT_FALSE(fs::exists(outside.Path("new.txt")));

  const std::string zip2 = MakeZip(dir.Path("2.zip"), {{"file.txt", "replaced"}});
  // At the last component a link is no error: it is unlinked and a new regular file takes its
  // name, so the file it pointed to keeps its text.
  ASSERT_TRUE(orv::archive::ExtractAll(zip2, target));
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(target + "/file.txt"));
  EXPECT_EQ(ReadFile(target + "/file.txt"), "replaced");
}

TEST(Archive, WindowsNamesExtractIntoFolders) {
  TempDir dir;
  // The backslashes are part of one flat name, and the archive has no folder entries; extraction
  // splits the name and makes the three folders itself.
  const std::string zip = MakeZip(dir.Path("w.zip"), {{"OR3MAIL\\SD_VOICE\\SD_VC001\\MOB001.VM1", "v"}});
  ASSERT_TRUE(orv::archive::ExtractAll(zip, dir.Path("o")));
  EXPECT_EQ(ReadFile(dir.Path("o/OR3MAIL/SD_VOICE/SD_VC001/MOB001.VM1")), "v");
}
