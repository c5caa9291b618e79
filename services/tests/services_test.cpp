#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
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
  // A listener that keeps the old folder (the user said No).
  ids.push_back(svc::AddWorkFolderListener({[](const std::string&, const std::string&) { return false; }, nullptr}));
  EXPECT_EQ(svc::ApplyWorkFolder(dir.Path("elsewhere"), 0, nullptr, &message), -1);
  EXPECT_EQ(GetWorkFolder(), old);
  EXPECT_TRUE(fs::exists(dir.Path(oldOwn + "OrvatellV1")));
  EXPECT_TRUE(fs::is_empty(dir.Path("victim")));
}
