// CD burning onto libburn's "stdio:" pseudo-drive (an image file), read
// back with libisofs.
#include "services/cd_burner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "media/conversion/converter_links.h"
#include "media/card/tests/card_fixture.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "services/tests/cd_test_support.h"
#include "services/tests/services_fixture.h"
#include "services/work_folder.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

namespace {

class CdBurning : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkFolder(dir.Folder("work") + "/");
    CCdBurner::ForgetPaths();
    orv::WriteProfileString("Profile", "CD Writer", "stdio:" + dir.Path("disc.iso"));
    ASSERT_EQ(CCdBurner::Initialize(), 1);
    CCdBurner::SetReady(true);
    svctest::WriteCard(dir.Path("card"), {"First", "Second"});
  }
  void TearDown() override {
    CCdBurner::SetReady(false);
    orv::WriteProfileString("Profile", "CD Writer", "");
    SetWorkFolder(GetWorkFolder(1));
    CCdBurner::ForgetPaths();
  }
  // A path in the work folder's private folder, relative to dir.
  static std::string Own(const std::string& name) { return "work/" + PrivateWorkFolderName() + "/" + name; }
  // Stages the card's folders and its first recording, as a copy into the CD pane would.
  std::string Stage() {
    CCdBurner::StageCardFolders(dir.Path("card") + "/");
    const std::string folder = CCdBurner::GetStagingFolder() + "/SD_VOICE/SD_VC001";
    fs::copy_file(dir.Path("card/SD_VOICE/SD_VC001/MOB001.VM1"), folder + "/MOB001.VM1");
    return folder;
  }

  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  TempDir dir;
  orv::MessageBoxScript boxes;
};

}  // namespace

TEST_F(CdBurning, BurnsTheStagedTreeIntoAnImage) {
  EXPECT_TRUE(CCdBurner::IsMediaPresent());
  EXPECT_EQ(CCdBurner::Burn(nullptr), 1);  // nothing staged
  const std::string staged = Stage();
  EXPECT_TRUE(fs::exists(staged + "/SD_VOICE.PLM"));
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  const int free = CCdBurner::GetFreeMB();
  EXPECT_GE(free, 0);
  EXPECT_LE(free, 650 - 15);
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0) << (boxes.ids().empty() ? 0 : boxes.ids()[0]);
  bool found = false;
  EXPECT_EQ(svctest::ReadFromImage(dir.Path("disc.iso"), "/SD_VOICE/SD_VC001/MOB001.VM1", &found),
            orv::test::ReadFile(dir.Path("card/SD_VOICE/SD_VC001/MOB001.VM1")));
  EXPECT_TRUE(found);
  EXPECT_EQ(svctest::ReadFromImage(dir.Path("disc.iso"), "/SD_VOICE/SD_VC001/SD_VOICE.TKM", &found),
            orv::test::ReadFile(dir.Path("card/SD_VOICE/SD_VC001/SD_VOICE.TKM")));
  EXPECT_TRUE(found);
  // After the burn nothing is staged and the image folder is empty.
  EXPECT_FALSE(CCdBurner::HasStagedRecordings());
  EXPECT_TRUE(fs::is_empty(CCdBurner::GetBurnArea()));
}

// The disc keeps the times of the card's files: the staging copies and the
// image folder's copies carry them along.
TEST_F(CdBurning, TheDiscKeepsTheTimesOfTheCardsFiles) {
  constexpr time_t kDated = 1714979280;  // 2024-05-06 07:08:00 UTC
  const timespec times[2] = {{kDated, 0}, {kDated, 0}};
  const std::string card = dir.Path("card/SD_VOICE/SD_VC001/");
  ASSERT_EQ(::utimensat(AT_FDCWD, (card + "SD_VOICE.TKM").c_str(), times, 0), 0);
  const std::string staged = Stage() + "/";
  ASSERT_EQ(::utimensat(AT_FDCWD, (staged + "MOB001.VM1").c_str(), times, 0), 0);  // as the copy engine leaves it
  struct stat st {};
  ASSERT_EQ(::stat((staged + "SD_VOICE.TKM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, kDated);
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0) << (boxes.ids().empty() ? 0 : boxes.ids()[0]);
  for (const char* path : {"/SD_VOICE/SD_VC001/SD_VOICE.TKM", "/SD_VOICE/SD_VC001/MOB001.VM1"}) {
    bool found = false;
    time_t modified = 0;
    svctest::ReadFromImage(dir.Path("disc.iso"), path, &found, &modified);
    EXPECT_TRUE(found) << path;
    EXPECT_EQ(modified, kDated) << path;
  }
}

TEST_F(CdBurning, SecondBurnCarriesTheEarlierSessionOver) {
  const std::string disc = dir.Path("disc.iso");
  const std::string card = dir.Path("card/SD_VOICE/SD_VC001/");
  Stage();
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0);
  const auto firstSize = fs::file_size(disc);
  // The second burn stages the disc's index files with the new recording
  // added (here: other bytes, to tell them from the first session's), and
  // a recording of a folder the first session did not hold.
  const std::string staged = Stage() + "/";
  fs::remove(staged + "MOB001.VM1");
  fs::copy_file(card + "MOB002.VM1", staged + "MOB002.VM1");
  dir.File(Own("Orvatell/CD Burning/SD_VOICE/SD_VC001/SD_VOICE.PLM"), "merged index");
  dir.File(Own("Orvatell/CD Burning/SD_VOICE/SD_VC009/MOB001.VM1"), "new folder");
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0) << (boxes.ids().empty() ? 0 : boxes.ids()[0]);
  EXPECT_GT(fs::file_size(disc), firstSize);  // appended, not rewritten

  const std::pair<std::string, std::string> expected[] = {
      {"/SD_VOICE/SD_VC001/MOB001.VM1", orv::test::ReadFile(card + "MOB001.VM1")},  // first session
      {"/SD_VOICE/SD_VC001/MOB002.VM1", orv::test::ReadFile(card + "MOB002.VM1")},
      {"/SD_VOICE/SD_VC001/SD_VOICE.PLM", "merged index"},
      {"/SD_VOICE/SD_VC001/SD_VOICE.TKM", orv::test::ReadFile(card + "SD_VOICE.TKM")},
      {"/SD_VOICE/SD_VC009/MOB001.VM1", "new folder"},
  };
  for (const auto& [path, data] : expected) {
    bool found = false;
    EXPECT_EQ(svctest::ReadFromImage(disc, path, &found), data) << path;
    EXPECT_TRUE(found) << path;
  }
  // A third session still finds everything.
  const std::string third = Stage() + "/";
  fs::remove(third + "MOB001.VM1");
  fs::copy_file(card + "MOB001.VM1", third + "MOB003.VM1");
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0);
  for (const char* path : {"/SD_VOICE/SD_VC001/MOB002.VM1", "/SD_VOICE/SD_VC001/MOB003.VM1",
                           "/SD_VOICE/SD_VC009/MOB001.VM1"}) {
    bool found = false;
    svctest::ReadFromImage(disc, path, &found);
    EXPECT_TRUE(found) << path;
  }
}

// A disc that is not mounted: its index files are staged from the disc itself.
TEST_F(CdBurning, StagesTheIndexFilesOfTheDiscInTheWriter) {
  CCdBurner::StageDiscFolders();  // a blank disc: nothing
  EXPECT_FALSE(fs::exists(CCdBurner::GetStagingFolder() + "/SD_VOICE"));
  Stage();
  dir.File(Own("Orvatell/CD Burning/SD_VOICE/SD_VC001/SD_VOICE.PLM"), "index on the disc");
  ASSERT_EQ(CCdBurner::Burn(nullptr), 0);
  ASSERT_FALSE(fs::exists(CCdBurner::GetStagingFolder() + "/SD_VOICE"));
  CCdBurner::StageDiscFolders();
  const std::string staged = CCdBurner::GetStagingFolder() + "/SD_VOICE/";
  EXPECT_EQ(orv::test::ReadFile(staged + "SD_VC001/SD_VOICE.PLM"), "index on the disc");
  EXPECT_EQ(orv::test::ReadFile(staged + "SD_VC001/SD_VOICE.TKM"),
            orv::test::ReadFile(dir.Path("card/SD_VOICE/SD_VC001/SD_VOICE.TKM")));
  EXPECT_FALSE(CCdBurner::HasStagedRecordings());  // the recordings stay on the disc
  // What is staged already is kept.
  dir.File(Own("Orvatell/CD Burning/SD_VOICE/SD_VC001/SD_VOICE.PLM"), "staged");
  CCdBurner::StageDiscFolders();
  EXPECT_EQ(orv::test::ReadFile(staged + "SD_VC001/SD_VOICE.PLM"), "staged");
}

// A mounted disc may show its names in lower case: its index files are
// staged all the same.
TEST_F(CdBurning, StagesTheIndexFilesOfADiscShownInLowerCase) {
  dir.File("disc/sd_voice/sd_vc001/sd_voice.plm", "order");
  dir.File("disc/sd_voice/sd_vc001/sd_voice.tkm", "index");
  CCdBurner::StageCardFolders(dir.Path("disc") + "/");
  const std::string staged = CCdBurner::GetStagingFolder() + "/SD_VOICE/sd_vc001/";
  EXPECT_EQ(orv::test::ReadFile(staged + "SD_VOICE.PLM"), "order");
  EXPECT_EQ(orv::test::ReadFile(staged + "SD_VOICE.TKM"), "index");
}

TEST_F(CdBurning, MissingOrFullDiscKeepsTheStagedRecordings) {
  Stage();
  const std::pair<std::string, int> writers[] = {{"stdio:" + dir.Path("no/such/folder/disc.iso"), 10007},
                                                 {"stdio:/dev/full", 10040}};
  for (const auto& [address, message] : writers) {
    orv::WriteProfileString("Profile", "CD Writer", address);
    boxes.clear();
    EXPECT_EQ(CCdBurner::Burn(nullptr), 4) << address;
    EXPECT_EQ(boxes.ids(), std::vector<int>{message}) << address;
    EXPECT_TRUE(CCdBurner::HasStagedRecordings()) << address;
  }
  orv::WriteProfileString("Profile", "CD Writer", "stdio:" + dir.Path("no/such/folder/disc.iso"));
  EXPECT_FALSE(CCdBurner::IsMediaPresent());
  EXPECT_EQ(CCdBurner::GetFreeMB(), -1);
  // Waiting for a disc ends when the user cancels.
  int polls = 0;
  EXPECT_FALSE(CCdBurner::WaitForMedia([&] { return ++polls == 3; }));
  EXPECT_EQ(polls, 3);
}

// Every write step of staging a card's index files, and of the burn's copy
// of the staged tree, failing in turn, once or for good (as if the program
// were killed there): a staged file is whole or not there, nothing
// half-written is left, a burn that failed keeps the staged recordings, and
// a failure is told once.
TEST_F(CdBurning, EachFailingWriteStepLeavesWholeStagedFilesAndIsToldOnce) {
  const std::string card = dir.Path("card/SD_VOICE/SD_VC001/");
  auto stagedFiles = [] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(CCdBurner::GetStagingFolder()))
      if (!e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Run {
    int result = -1;
  };
  const int stagingSteps = orv::test::ForEachWriteFault(
      [&] {
        CCdBurner::ResetStaging();
        boxes.clear();
        return std::make_unique<Run>();
      },
      [&](Run&) { CCdBurner::StageCardFolders(dir.Path("card") + "/"); },
      [&](Run&, const orv::test::WriteFault&) {
        const std::string staged = CCdBurner::GetStagingFolder() + "/SD_VOICE/SD_VC001/";
        int whole = 0;
        for (const char* file : {"SD_VOICE.PLM", "SD_VOICE.TKM"}) {
          if (!fs::exists(staged + file)) continue;
          EXPECT_EQ(orv::test::ReadFile(staged + file), orv::test::ReadFile(card + file)) << file;
          ++whole;
        }
        EXPECT_EQ(boxes.ids().size(), whole == 2 ? 0u : 1u);
        std::vector<std::string> names = stagedFiles();
        EXPECT_EQ(names.size(), static_cast<size_t>(whole)) << testing::PrintToString(names);
      });
  EXPECT_GT(stagingSteps, 1);
  const int burnSteps = orv::test::ForEachWriteFault(
      [&] {
        CCdBurner::ResetStaging();
        Stage();
        boxes.clear();
        return std::make_unique<Run>();
      },
      [&](Run& run) { run.result = CCdBurner::Burn(nullptr); },
      [&](Run& run, const orv::test::WriteFault&) {
        EXPECT_TRUE(fs::is_empty(CCdBurner::GetBurnArea()));
        if (run.result == 0) {
          EXPECT_FALSE(CCdBurner::HasStagedRecordings());
          EXPECT_TRUE(boxes.ids().empty());
          return;
        }
        EXPECT_EQ(run.result, 3);
        EXPECT_EQ(boxes.ids().size(), 1u);
        EXPECT_EQ(stagedFiles(), (std::vector<std::string>{"MOB001.VM1", "SD_VOICE.PLM", "SD_VOICE.TKM"}));
      });
  EXPECT_GT(burnSteps, 1);
}

TEST_F(CdBurning, ClearingTouchesOnlyOurOwnFolders) {
  const std::string mine = dir.File(Own("Orvatell/Copy/keep.txt"), "x");
  const std::string beside = dir.File(Own("CD Image.txt"), "x");
  dir.File(Own("Orvatell/CD Image/old.iso"), "x");
  CCdBurner::ClearBurnArea();
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(beside));
  EXPECT_TRUE(fs::is_empty(CCdBurner::GetBurnArea()));
  EXPECT_EQ(fs::status(CCdBurner::GetStagingFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(CdBurning, WarningFollowsItsReminderChoice) {
  svctest::ScriptedWarning warning;
  orv::WriteProfileInt("Profile", "CDR WARNING", 2);
  CCdBurner::Initialize();
  warning.nextMode = 2;
  warning.answer = false;
  EXPECT_FALSE(CCdBurner::ConfirmWarning());  // the choice is kept even after No
  EXPECT_EQ(orv::GetProfileInt("Profile", "CDR WARNING", 0), 2);
  EXPECT_TRUE(CCdBurner::ConfirmWarning());  // once per run
  EXPECT_EQ(warning.shown, 1);
  orv::WriteProfileInt("Profile", "CDR WARNING", 1);
  CCdBurner::Initialize();
  warning.nextMode = 3;
  warning.answer = true;
  EXPECT_TRUE(CCdBurner::ConfirmWarning());
  EXPECT_TRUE(CCdBurner::ConfirmWarning());
  EXPECT_EQ(warning.shown, 2);
  EXPECT_EQ(orv::GetProfileInt("Profile", "CDR WARNING", 0), 3);
}

TEST_F(CdBurning, WorkFolderChangeAsksBeforeDroppingStagedRecordings) {
  Stage();
  int message = 0;
  boxes.Answer(IDNO);
  EXPECT_EQ(svc::ApplyWorkFolder(dir.Path("other"), 0, nullptr, &message), -1);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10610});
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  boxes.Answer(IDYES);
  EXPECT_EQ(svc::ApplyWorkFolder(dir.Path("other"), 0, nullptr, &message), 1);
  EXPECT_FALSE(fs::exists(dir.Path("work/" + PrivateWorkFolderName() + "/Orvatell/CD Burning")));
  EXPECT_EQ(CCdBurner::GetStagingFolder(), dir.Path("other/" + PrivateWorkFolderName() + "/Orvatell/CD Burning"));
}

// The disc's free space counts at most 650 MB, less what is staged and a
// 15 MB margin, never below 0; a burn first wants twice what the disc could
// still take (715 MB less its free space) on the drive of the image folder,
// and says so (10716) without burning when that drive has less.
TEST_F(CdBurning, FreeSpaceIsCappedAndABurnNeedsRoomForItsImage) {
  const std::string folder = Stage();
  const int free = CCdBurner::GetFreeMB();
  ASSERT_GE(free, 0);
  // The test's disc is an image file on a disc with room: capped at 650 MB.
  const int staged = static_cast<int>(GetFolderTreeSize(CCdBurner::GetStagingFolder()) >> 20);
  EXPECT_EQ(free, std::max(0, 650 - staged - 15));
  // More staged than the disc takes (a sparse file costs no room): 0, not less.
  {
    std::ofstream big(folder + "/MOB002.VM1", std::ios::binary);
    big.seekp((700LL << 20) - 1);
    big.put('\0');
  }
  EXPECT_EQ(CCdBurner::GetFreeMB(), 0);
  // The image folder on a small disc: 2 x 715 MB are not there.
  CCdBurner::ForgetPaths();
  orv::test::ScopedTmpfs small(dir.Path("small"), 8 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  SetWorkFolder(dir.Path("small") + "/");
  const std::string smallStage = Stage();
  {
    std::ofstream big(smallStage + "/MOB002.VM1", std::ios::binary);
    big.seekp((700LL << 20) - 1);
    big.put('\0');
  }
  boxes.clear();
  EXPECT_EQ(CCdBurner::Burn(nullptr), 2);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10716});
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  EXPECT_TRUE(fs::is_empty(CCdBurner::GetBurnArea())) << "nothing copied";
  bool found = false;
  svctest::ReadFromImage(dir.Path("disc.iso"), "/SD_VOICE/SD_VC001/MOB001.VM1", &found);
  EXPECT_FALSE(found) << "nothing burned";
  CCdBurner::ForgetPaths();
  SetWorkFolder(dir.Folder("work") + "/");
}
