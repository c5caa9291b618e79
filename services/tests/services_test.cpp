#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/other_user.h"
#include "platform/testsupport/test_support.h"
#include "services/web_link.h"
#include "services/work_folder.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

TEST(WebLink, ListsMatchLanguages) {
  struct Case {
    const char* list;
    int language;
    bool match;
  } cases[] = {
      {"0x0409,0x0809", 0x0409, true}, {"0x0409,0x0809", 0x0809, true},  {"0x0409, 0x0809", 0x0809, false},
      {"0x040c", 0x040C, true},        {"0X040C", 0x040C, true},         {"0x0000", 0x0411, true},
      {"0x0409", 0x0411, false},       {"", 0x0409, false},              {"0x04090", 0x0409, false},
      {"0x0409,", 0x0409, true},       {"0x1009,0x0409", 0x0409, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CWebLink::ListMatches(c.list, c.language), c.match) << c.list << " " << c.language;
}

TEST(WebLink, FindsThePageAndOpensOnlyWebAddresses) {
  // The program's own table: English (United States) has its page, every
  // other language the catch-all pair after it.
  EXPECT_EQ(CWebLink::FindTarget(0x0409), orv::LoadStr(10642));
  EXPECT_EQ(CWebLink::FindTarget(0x0411), orv::LoadStr(10644));
  EXPECT_NE(CWebLink::FindTarget(0x0409), CWebLink::FindTarget(0x0411));
  std::vector<std::string> opened;
  CWebLink::SetOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_EQ(CWebLink().Open(), 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  CWebLink::SetOpener(nullptr);
}

class WorkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkFolder(dir.Folder("old") + "/");
    oldOwn = "old/" + PrivateWorkFolderName() + "/";
    dir.File(oldOwn + "OrvatellV1/dictation/list.txt", "x");
  }
  void TearDown() override {
    for (int id : ids) svc::RemoveWorkFolderListener(id);
  }
  TempDir dir;
  std::string oldOwn;  // the old folder's private folder, relative to dir
  std::vector<int> ids;
};

TEST_F(WorkFolder, ChangeCleansTheOldFolderAndTellsEveryListener) {
  std::vector<std::string> events;
  ids.push_back(svc::AddWorkFolderListener(
      {nullptr, [&](const std::string& o, const std::string& n, bool changed) {
         events.push_back(o + ">" + n + (changed ? " changed" : " same"));
       }}));
  int cleaned = 0, message = -1;
  const std::string target = dir.Path("new/deeper");
  ASSERT_EQ(svc::ApplyWorkFolder(target + "/", 1, [&] { ++cleaned; }, &message), 1);
  EXPECT_EQ(message, 0);
  EXPECT_TRUE(fs::is_directory(target));
  const std::string own = target + "/" + PrivateWorkFolderName() + "/";
  EXPECT_EQ(GetWorkFolder(), own);
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), target + "/");
  EXPECT_EQ(orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", -1), 1);
  EXPECT_EQ(cleaned, 1);
  EXPECT_FALSE(fs::exists(dir.Path(oldOwn + "OrvatellV1")));
  // The same folder again: stored again, nothing cleaned, listeners told it stayed.
  ASSERT_EQ(svc::ApplyWorkFolder(target, 0, [&] { ++cleaned; }, &message), 1);
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", -1), 0);
  EXPECT_EQ(events, (std::vector<std::string>{dir.Path(oldOwn) + ">" + own + " changed", own + ">" + own + " same"}));
}

// A sticky folder that another user owns, as a shared folder on a team
// disk is: its owner may rename what others put in it, so it is refused,
// and so is every folder below it.
TEST_F(WorkFolder, AFolderAnotherUserOwnsIsRefused) {
  if (!orv::test::OtherUser::Available()) GTEST_SKIP() << "needs root to act as another user";
  orv::test::SharedTempDir area;
  const std::string shared = area.Path("shared");
  ASSERT_TRUE(orv::test::OtherUser::Run({"true"}));
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), orv::test::OtherUser::Uid(), orv::test::OtherUser::Uid()), 0);
  ::chmod(shared.c_str(), 01777);
  ASSERT_TRUE(orv::test::OtherUser::Run({"mkdir", "-m", "1777", shared + "/theirs"}));
  const std::string old = GetWorkFolder();
  int message = 0;
  for (const std::string& text : {shared, shared + "/mine", shared + "/theirs"}) {
    EXPECT_EQ(svc::ApplyWorkFolder(text, 0, nullptr, &message), 0) << text;
    EXPECT_EQ(message, 13745) << text;  // others can change a folder on the way
    EXPECT_EQ(GetWorkFolder(), old) << text;
    EXPECT_FALSE(fs::exists(text + "/" + PrivateWorkFolderName())) << text;
  }
  // One stored before: the program's files go to the private system folder.
  orv::WriteProfileString("Profile", "TempPath", shared + "/");
  EXPECT_EQ(GetWorkFolder(), GetWorkFolder(1));
}

TEST_F(WorkFolder, RefusalsKeepTheOldFolder) {
  int message = 0;
  const std::string old = GetWorkFolder();
  // A shared folder where another user planted the program's folder name
  // as a link, or made it theirs.
  const std::string planted = dir.Folder("planted");
  fs::create_directory_symlink(dir.Folder("victim"), planted + "/" + PrivateWorkFolderName());
  const std::string foreign = dir.Folder("foreign");
  fs::create_directory(foreign + "/" + PrivateWorkFolderName());
  ASSERT_EQ(::chown((foreign + "/" + PrivateWorkFolderName()).c_str(), 4321, 4321), 0);
  const std::pair<std::string, int> refused[] = {{"", 10104},
                                                 {"relative/path", 10104},
                                                 {dir.File("a-file", "x") + "/sub", 10104},
                                                 {planted, 10104},
                                                 {foreign + "/", 10104}};
  for (const auto& [text, expected] : refused) {
    EXPECT_EQ(svc::ApplyWorkFolder(text, 0, nullptr, &message), 0) << text;
    EXPECT_EQ(message, expected) << text;
  }
  // A folder on the way that others may rename entries in: they could put
  // another folder in place of the program's after it was checked.
  const std::string open = dir.Folder("open");
  ::chmod(open.c_str(), 0777);
  const std::string team = dir.Folder("team");
  ::chmod(team.c_str(), 0775);
  for (const std::string& text : {open, open + "/mine", team + "/mine/deeper"}) {
    EXPECT_EQ(svc::ApplyWorkFolder(text, 0, nullptr, &message), 0) << text;
    EXPECT_EQ(message, 13745) << text;  // in words of its own
  }
  EXPECT_EQ(GetWorkFolder(), old);
  // A listener that keeps the old folder (the user said No).
  ids.push_back(svc::AddWorkFolderListener({[](const std::string&, const std::string&) { return false; }, nullptr}));
  EXPECT_EQ(svc::ApplyWorkFolder(dir.Path("elsewhere"), 0, nullptr, &message), -1);
  EXPECT_EQ(GetWorkFolder(), old);
  EXPECT_TRUE(fs::exists(dir.Path(oldOwn + "OrvatellV1")));
  EXPECT_TRUE(fs::is_empty(dir.Path("victim")));
  // A sticky one of the user's (as /tmp is root's) is fine.
  svc::RemoveWorkFolderListener(ids.back());
  ids.pop_back();
  const std::string sticky = dir.Folder("sticky");
  ::chmod(sticky.c_str(), 01777);
  EXPECT_EQ(svc::ApplyWorkFolder(sticky + "/mine", 0, nullptr, &message), 1);
  EXPECT_EQ(GetWorkFolder(), sticky + "/mine/" + PrivateWorkFolderName() + "/");
}
