// The PC pane, calendar mode and the language switch in the controller,
// driven as the user does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "panes/folder_tree.h"
#include "panes/pane_host.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "platform/sound/sound.h"
#include "platform/clock/clock.h"
#include "media/playback/sound_player.h"
#include "panes/info_bar.h"
#include "panes/position_bar.h"
#include "panes/time_display.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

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

// In calendar mode the rows are the chosen days' recordings, not the
// folder's order: the recording a user selects there is the one handed to
// the dictation program.
TEST_F(PcAndCalendar, TheDictationProgramGetsTheRecordingChosenInTheCalendar) {
  DictationHandOver handOver(dir.path());
  CRecCalendar* cal = e->GetCalendar();
  e->SetCalendarMode(1);
  cal->resize(210, 200);
  QTest::mouseClick(cal, Qt::LeftButton, {}, cal->DayRect(QDate(2024, 3, 2)).center());
  ASSERT_EQ(MainTitles(), (std::vector<std::string>{"Shopping list", "Call back"}));
  CVoiceListCtrl* list = e->GetFileList(0);
  list->SetSelected(1, true);
  e->OnSelectionChanged(1);
  e->SendToNotavox();
  ASSERT_EQ(handOver.started.size(), 1u);
  ASSERT_EQ(handOver.WaveList().size(), 1u);
  EXPECT_NEAR(DictationHandOver::LengthMs(handOver.WaveList()[0]), 2000, 200)
      << "\"Call back\" (2 s), not the folder's second recording (12 s)";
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

// Playing WAV files in the PC pane as the user does: a click on a row shows
// the file in the displays, Play plays it, Next moves on, several selected
// files play one after the other and the end of the last puts the buttons
// back. The info bar shows the listed files and the folder's disk.
TEST_F(PcAndCalendar, PcPanePlaysItsFilesAndShowsThem) {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  auto device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  const std::string folder = dir.Folder("pc/play");
  WritePcmWave(folder + "/a-mono.wav", 8000, 8000 * 3);        // 3 s
  WritePcmWave(folder + "/b-stereo.wav", 8000, 8000 * 2, 2);   // 2 s
  WritePcmWave(folder + "/c-short.wav", 8000, 4000);           // 0.5 s
  ASSERT_EQ(e->SetViewMode(4, 0), 1);
  e->GetPcTree()->SetRoots({dir.path()});
  ASSERT_TRUE(e->GetPcTree()->SelectPath(folder));
  CWaveListCtrl* list = e->GetWaveList();
  ASSERT_EQ(list->GetItemCount(), 3);
  CTimeDisplay* time = e->GetTimeDisplay();
  CPositionBar* bar = e->GetPositionBar();
  CInfoBar* info = e->GetInfoBar();
  // The info bar is the PC folder's: three files, 5 s, their size on disk.
  EXPECT_EQ(info->GetRowCount(), 3);
  EXPECT_EQ(info->GetFileCount(), 3);
  EXPECT_EQ(info->GetTotalSeconds(), 5);
  EXPECT_NE(info->GetFreeSpaceText(), QString());
  EXPECT_TRUE(view.enabled[1005]) << "files to play";
  EXPECT_FALSE(view.enabled[1030]) << "nothing selected";

  auto click = [&](int row, Qt::KeyboardModifiers keys = {}) { ClickRow(list, row, keys); };
  auto step = [&] { StepPlayback(clock, *device, *e); };
  view.widget->show();
  // A click on the stereo file: its name, length, range and channels.
  click(1);
  EXPECT_EQ(e->GetActiveKind(), kListPc);
  EXPECT_EQ(e->GetSelectedCount(), 1);
  EXPECT_EQ(time->GetStatusText(), "b-stereo.wav");
  EXPECT_EQ(time->GetLengthSeconds(), 2);
  EXPECT_EQ(bar->GetMax(), 2);
  EXPECT_EQ(g_nPlayChannels, 2);
  EXPECT_TRUE(view.enabled[1030]);
  EXPECT_TRUE(view.enabled[1025]);
  // Next while stopped moves the selection and the displays.
  e->PlayNext();
  EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{2});
  EXPECT_EQ(time->GetStatusText(), "c-short.wav");
  EXPECT_EQ(bar->GetMax(), 1) << "at least one second";
  EXPECT_EQ(g_nPlayChannels, 1);
  // Play the short file to its end: the buttons are back to stopped.
  e->Play(1);
  ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
  EXPECT_TRUE(view.enabled[1000]);
  EXPECT_TRUE(view.enabled[1010]);
  ASSERT_TRUE(device->WaitPlaying());
  for (int i = 0; i < 12 && e->GetPlayState() != kPlayStopped; ++i) step();
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(view.enabled[1000]);
  EXPECT_FALSE(view.enabled[1010]);
  EXPECT_EQ(view.bitmaps[1005], 1008) << "Play no longer shows playing";
  EXPECT_EQ(list->GetCurrentItem(), -1);
  // Two files selected play one after the other.
  click(0);
  click(1, Qt::ControlModifier);
  EXPECT_EQ(e->GetSelectedCount(), 2);
  EXPECT_EQ(time->GetLengthSeconds(), 5) << "the selection's total";
  view.positions[331] = 3;  // a faster speed does not apply to WAV files
  e->Play(1);
  ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(e->GetSpeedFactor(), 1.0);
  EXPECT_EQ(list->GetCurrentItem(), 0);
  ASSERT_TRUE(device->WaitPlaying());
  bool second = false;
  for (int i = 0; i < 40 && e->GetPlayState() != kPlayStopped; ++i) {
    step();
    if (list->GetCurrentItem() == 1) {
      second = true;
      EXPECT_EQ(bar->GetMax(), 2) << "the bar spans the file that plays";
    }
  }
  EXPECT_TRUE(second);
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(view.enabled[1000]);
  // Select All and Invert act on the WAV list.
  e->SelectAll();
  EXPECT_EQ(list->GetSelectedCount(), 3);
  EXPECT_EQ(time->GetLengthSeconds(), 5);
  list->SetSelected(0, false);
  e->InvertSelection();
  EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{0});
  EXPECT_EQ(time->GetStatusText(), "a-mono.wav");
}
