/*
 * Drives the shared alias list through loading, saving, lookups and failed saves on a temporary
 * config/alias.dat, and searches small card trees for recordings. The fixture points the singleton
 * at that file before each test, since the same instance serves them all. Where a test has to
 * prove what reached the disk, it reads the file's text or resets the list and loads it again.
 */
#include "media/card/alias_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/errors/errors.h"
#include "platform/testsupport/write_fault_sweep.h"

using namespace cardtest;

namespace {
// dir has to stay declared before file, whose initializer asks it for the path.
struct AliasTest : testing::Test {
  orv::test::TempDir dir;
  std::string file = dir.Path("config/alias.dat");
  void SetUp() override { CAliasList::ResetForTest(file); }
  CAliasList& list() { return CAliasList::GetInstance(); }
};
}  // namespace

TEST_F(AliasTest, AMissingFileLeavesTheListEmptyAndSavingEmptyWritesNothingElse) {
  list().Load();
  EXPECT_EQ(list().GetCount(), 0);
  // Checked before the save, while only Load has run: reading a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(list().Save(), 1);
  EXPECT_EQ(orv::test::ReadFile(file), "");
}

TEST_F(AliasTest, EntriesRoundTripThroughTheFile) {
  list().AddEntry("Office", "/home/me/Voice/", 1);
  list().AddEntry("Archive", "/srv/old", 0);
  ASSERT_EQ(list().Save(), 1);
  EXPECT_EQ(orv::test::ReadFile(file),
            "AliasName:Office\nAliasPath:/home/me/Voice/\nAliasShow:TRUE\n"
            "AliasName:Archive\nAliasPath:/srv/old\nAliasShow:FALSE\n");
  // Starts afresh on the same file, so the checks below see what Load found and not the entries
  // added above.
  CAliasList::ResetForTest(file);
  list().Load();
  ASSERT_EQ(list().GetCount(), 2);
  EXPECT_EQ(list().GetPath(0), "/home/me/Voice/");
  EXPECT_EQ(list().GetShownCount(), 1);
  EXPECT_EQ(list().HasName("office"), 1);
  // The stored path ends in a slash and this one does not: a trailing slash makes no difference to
  // the match.
  EXPECT_EQ(list().HasPath("/home/me/Voice"), 1);
  EXPECT_EQ(list().HasPath("/home/me/voice/"), 0);  // paths are case-sensitive here
}

TEST_F(AliasTest, ReadingIsLenientAboutCaseAndMissingLines) {
  // The first entry has lower-case keys and CRLF line ends, the second an unknown line where its
  // path would be, the third no flag line.
  dir.File("config/alias.dat",
           "aliasname:One\r\naliaspath:/one\r\naliasshow:true\r\n"
           "AliasName:Two\nsomething else\nAliasShow:FALSE\n"
           "AliasName:Three\nAliasPath:/three\n");
  list().Load();
  ASSERT_EQ(list().GetCount(), 3);
  AliasEntries entries;
  list().GetEntries(entries);
  EXPECT_EQ(entries[0]->shown, 1);
  EXPECT_EQ(entries[1]->path, "/one");  // a missing path keeps the one before
  EXPECT_EQ(entries[1]->shown, 0);
  EXPECT_EQ(entries[2]->shown, 0);      // and a missing flag too
  // The copy shares the entries with the list.
  entries[2]->shown = 1;
  // One was shown already and Three has just been switched on through the copied vector, which
  // makes two.
  EXPECT_EQ(list().GetShownCount(), 2);
}

TEST_F(AliasTest, ShownEntriesAreCountedAmongTheShownOnly) {
  list().AddEntry("a", "/a", 0);
  list().AddEntry("b", "/b", 1);
  list().AddEntry("c", "/c", 0);
  list().AddEntry("d", "/d", 1);
  // Only b and d are shown, so shown position 1 is d, though its index in the whole list is 3.
  EXPECT_EQ(list().GetShownPath(1), "/d");
  EXPECT_EQ(list().GetShownName(0), "b");
  // With two shown entries, 2 is the first position past the end; it and a negative one give an
  // empty string.
  EXPECT_EQ(list().GetShownPath(2), "");
  EXPECT_EQ(list().GetShownPath(-1), "");
  // SetShown takes the index in the whole list, so 0 is the hidden a, which then comes before b
  // among the shown.
  list().SetShown(0, 1);
  EXPECT_EQ(list().GetShownPath(0), "/a");
}

TEST_F(AliasTest, VoiceFoldersAreFoundWhenAnyFolderHoldsARecording) {
  Card card;
  EXPECT_EQ(list().HasVoiceFolders(card.root()), 0);
  CSdVoiceFolder empty, used;
  std::string emptyPath = card.Folder(1), usedPath = card.Folder(2);
  empty.Open(1, emptyPath, 999);
  ASSERT_EQ(empty.CreateFolder(emptyPath, "A", "A", 1), 1);
  card.Folder(3);  // no index files at all
  EXPECT_EQ(list().HasVoiceFolders(card.root()), 0);
  used.Open(2, usedPath, 999);
  ASSERT_EQ(used.CreateFolder(usedPath, "B", "B", 1), 1);
  CVoiceInfo info;
  info.m_nCodecKind = kCodecAdpcm2;
  ASSERT_EQ(used.AddEntry(1, info, 0), 1);
  EXPECT_EQ(list().HasVoiceFolders(card.root()), 1);  // unprotected recordings count too
  // The list gets only a path, not the open folder, so the answer can change below only once
  // SetProtect has reached the folder's files.
  EXPECT_EQ(list().FolderHasProtected(usedPath), 0);
  used.SetProtect(1, 1);
  EXPECT_EQ(list().FolderHasProtected(usedPath), 1);
}

// Names compare without regard to case for every letter, not only the
// ASCII ones; paths compare exactly (a POSIX file system tells case apart).
TEST_F(AliasTest, NamesMatchWhateverTheCaseOfTheirLetters) {
  list().AddEntry("B\xC3\xBCro", "/home/me/Voice", 1);             // Büro
  list().AddEntry("\xEF\xBC\xA1\xEF\xBC\xA2", "/srv/fullwidth", 1);  // ＡＢ
  // Ignoring case goes no further than case: u does not match ü, half-width AB does not match the
  // full-width letters, and an empty name matches nothing.
  struct Case {
    const char* name;
    int has;
  } cases[] = {{"B\xC3\xBCro", 1}, {"b\xC3\xBCRO", 1}, {"B\xC3\x9CRO", 1},  // BÜRO
               {"Buro", 0},        {"\xEF\xBD\x81\xEF\xBD\x82", 1},        // ａｂ
               {"AB", 0},          {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(list().HasName(c.name), c.has) << c.name;
  EXPECT_EQ(list().HasPath("/home/me/Voice/"), 1);
  EXPECT_EQ(list().HasPath("/home/me/voice"), 0);
}

// Each write step of a save failing or killed: alias.dat is the old list,
// nothing is left beside it, and a reload finds the old entries.
TEST_F(AliasTest, AFailedOrKilledSaveLeavesTheOldList) {
  const std::string folder = dir.Path("config");
  std::string before;
  std::set<std::string> names;
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        // Each round begins with Office on disk and Archive only in memory, so a save that got
        // through would show as a second entry.
        CAliasList::ResetForTest(file);
        list().AddEntry("Office", "/home/me/Voice/", 1);
        EXPECT_EQ(list().Save(), 1);
        before = orv::test::ReadFile(file);
        names = orv::test::NamesIn(folder);
        list().AddEntry("Archive", "/srv/old", 0);
        // Holds Save's result for the check; it starts at 1, the success value, so the 0 expected
        // later must come from the save.
        return std::make_unique<int>(1);
      },
      [&](int& saved) { saved = list().Save(); },
      [&](int& saved, const orv::test::WriteFault& fault) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(orv::LastError(), fault.error);
        EXPECT_EQ(orv::test::ReadFile(file), before);
        // A temporary file left behind by the broken save would show up as an extra name.
        EXPECT_EQ(orv::test::NamesIn(folder), names);
        CAliasList::ResetForTest(file);
        list().Load();
        EXPECT_EQ(list().GetCount(), 1);
      });
  // Without this count, a sweep that found no step to fail would pass with none of the checks run.
  EXPECT_EQ(steps, 3) << "made, one block, put in place";
}
