/*
 * Checks which folder names are accepted, using tables that pair a name with its expected message,
 * 0 meaning accepted. PC names may not lead out of their parent or exceed 255 characters of plain
 * ASCII, while card names are measured in the bytes of the card's encoding. The last test uses a
 * real folder to see how proposed names avoid those present.
 */
#include "operations/folder_names.h"

#include <gtest/gtest.h>

#include "media/card/tests/card_fixture.h"
#include "platform/testsupport/test_support.h"

using namespace folder_names;

TEST(FolderNames, PcFolderNamesThatLeadElsewhereOrCannotBeHeldAreRefused) {
  struct Case {
    std::string name;
    int message;
  } cases[] = {
      {"Talks", 0},
      {"Talks 2004 (3)", 0},
      {"日本語のフォルダ", 0},
      {"", kMsgNameEmpty},
      {".", kMsgBadCharacters},
      {"..", kMsgBadCharacters},
      {"../escape", kMsgBadCharacters},
      {"a/b", kMsgBadCharacters},
      {"a\\b", kMsgBadCharacters},
      {"what?", kMsgBadCharacters},
      {"tab\there", kMsgBadCharacters},
      {"line\nbreak", kMsgBadCharacters},
      {std::string(255, 'x'), 0},
      {std::string(256, 'x'), kMsgNameTooLong},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPcFolderName(c.name), c.message) << c.name;
}

TEST(FolderNames, CardFolderNamesMustFitTheOrderFilesFields) {
  // Must live as long as the checks: the 16-character name takes 48 bytes in UTF-8 and fits only
  // when counted as double-byte text.
  cardtest::ScopedLanguage japanese(2);
  struct Case {
    std::string text;
    int message;
  } cases[] = {
      {"", 0},
      {std::string(32, 'A'), 0},
      {std::string(33, 'A'), kMsgNameTooLong},
      {"会議", 0},
      // 16 double-byte characters fill the 32 bytes; one more does not fit.
      {"会議会議会議会議会議会議会議会議", 0},
      {"会議会議会議会議会議会議会議会議会", kMsgNameTooLong},
      {"bell\a", kMsgBadCharacters},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckCardFolderName(c.text), c.message) << c.text;
}

TEST(FolderNames, TheProposedPcFolderNameSkipsTakenNamesAndJoinsWithOneSeparator) {
  orv::test::TempDir parent;
  EXPECT_EQ(ProposePcFolderName(parent.path(), "New folder"), "New folder");
  parent.Folder("New folder");
  parent.Folder("New folder (2)");
  // The plain name and (2) are taken, so (3) is next; the trailing slash changes nothing.
  EXPECT_EQ(ProposePcFolderName(parent.path() + "/", "New folder"), "New folder (3)");
  EXPECT_EQ(JoinPath("/data/", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/data", "x"), "/data/x");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
}
