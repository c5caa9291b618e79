// The PC pane, calendar mode and the language switch in the controller,
// driven as the user does.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "media/alias_list.h"
#include "media/voice_drive.h"
#include "panes/folder_tree.h"
#include "panes/pane_host.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

void WritePcmWave(const std::string& path, int rate, int frames) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
  };
  std::string f = "RIFF";
  le(f, 36 + frames * 2, 4);
  f += "WAVEfmt ";
  le(f, 16, 4), le(f, 1, 2), le(f, 1, 2), le(f, rate, 4), le(f, rate * 2, 4), le(f, 2, 2), le(f, 16, 2);
  f += "data";
  le(f, frames * 2, 4);
  f += std::string(frames * 2, '\0');
  std::ofstream(path, std::ios::binary) << f;
}

class PcAndCalendar : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 65000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 12000, 2024, 3, 2, 18, 5},
                                        {"Idea for the garden", 3500, 2024, 3, 4, 7, 45},
                                        {"Call back", 2000, 2024, 3, 2, 20, 0}});
    drives = UseCardAsSoundDrive(dir.Path("card"));
    CRecCalendar::SetTodayForTests(QDate(2024, 3, 20));  // the calendar opens on March 2024
    e = CVoiceExplorer::GetInstance();
    ASSERT_EQ(e->Init(&view, &dialogs), 1);
  }
  void TearDown() override {
    CVoiceExplorer::DeleteInstance();
    ResetShellGlobalsForTest();
    CRecCalendar::SetTodayForTests(QDate());
  }
  std::vector<std::string> MainTitles() {
    std::vector<std::string> titles;
    CVoiceListCtrl* list = e->GetFileList(0);
    for (int r = 0; r < list->GetItemCount(); ++r) titles.push_back(list->GetColumnText(r, kColTitle).toStdString());
    return titles;
  }

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  FakeView view;
  ScriptedDialogs dialogs;
  CVoiceExplorer* e = nullptr;
};

}  // namespace

TEST_F(PcAndCalendar, CalendarModeListsTheRecordingsOfTheChosenDays) {
  CRecCalendar* cal = e->GetCalendar();
  ASSERT_NE(cal, nullptr);
  e->SetCalendarMode(1);
  EXPECT_TRUE(cal->isVisibleTo(view.widget));
  EXPECT_EQ(cal->RecordingDayList().size(), 3u);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  EXPECT_TRUE(view.enabled[2555]);  // March has recording days, none selected

  cal->resize(210, 200);
  QTest::mouseClick(cal, Qt::LeftButton, {}, cal->DayRect(QDate(2024, 3, 2)).center());
  EXPECT_EQ(MainTitles(), (std::vector<std::string>{"Shopping list", "Call back"}));
  EXPECT_TRUE(view.enabled[2560]);
  QTest::mouseClick(cal, Qt::LeftButton, Qt::ControlModifier, cal->DayRect(QDate(2024, 3, 1)).center());
  EXPECT_EQ(MainTitles(), (std::vector<std::string>{"Shopping list", "Call back", "Meeting notes"}));
  // Button 2555 takes the whole month; 2560 clears the days.
  e->SelectMonth();
  EXPECT_EQ(MainTitles().size(), 4u);
  EXPECT_FALSE(view.enabled[2555]);
  e->ClearDateSelection();
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  EXPECT_FALSE(view.enabled[2560]);
  EXPECT_TRUE(view.enabled[2555]);

  // Back to folder mode: the folder list and its recordings.
  e->SetCalendarMode(0);
  EXPECT_FALSE(cal->isVisibleTo(view.widget));
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 4);
}

TEST_F(PcAndCalendar, PcPaneListsTheWaveFilesOfTheChosenFolder) {
  const std::string folder = dir.Path("pc/rec");
  fs::create_directories(folder + "/sub");
  WritePcmWave(folder + "/one.wav", 8000, 8000);
  WritePcmWave(folder + "/two.wav", 16000, 8000);
  std::ofstream(folder + "/broken.wav") << "RIFF....WAVE";
  ASSERT_EQ(e->SetViewMode(4, 0), 1);
  EXPECT_EQ(e->GetViewMode(), 4);
  CFolderTreeCtrl* tree = e->GetPcTree();
  CWaveListCtrl* list = e->GetWaveList();
  EXPECT_TRUE(tree->isVisibleTo(view.widget));
  EXPECT_TRUE(list->isVisibleTo(view.widget));
  EXPECT_EQ(e->GetActiveKind(), kListPc);

  // The tree's roots are the home and the volumes; a folder below one is chosen.
  tree->SetRoots({dir.path()});
  ASSERT_TRUE(tree->SelectPath(folder));
  EXPECT_EQ(list->GetFolder(), folder);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetColumnText(1, kWaveColRate), "16KHz");
  // A double click on a file plays it on the null sound device.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  EXPECT_EQ(list->GetCurrentItem(), 1);
  EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
  e->Stop(1, 0);

  // A folder that vanished says so and lists nothing.
  fs::create_directories(folder + "/gone");
  tree->SelectPath(folder + "/gone");
  fs::remove(folder + "/gone");
  orv::MessageBoxScript boxes;
  e->OnPcFolderSelChanged();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10012});
  EXPECT_EQ(list->GetItemCount(), 0);

  // Closing the lower area keeps view mode 1, opening it brings the PC pane back.
  e->SetViewMode(1, 0);
  EXPECT_EQ(e->GetViewMode(), 1);
  EXPECT_FALSE(tree->isVisibleTo(view.widget));
  e->SetViewMode(4, 0);
  EXPECT_TRUE(tree->isVisibleTo(view.widget));
}
