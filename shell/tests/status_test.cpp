// The buttons, the info bar and the free-space text of the whole main window
// in each kind of pane: card folder, calendar, PC folder, second pane, the
// attached recorder, a write-protected card; in English and Japanese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/controls/skin.h"
#include "media/card/voice_drive.h"
#include "operations/voice_clipboard.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/position_bar.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/settings/settings.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/globals.h"
#include "panes/drive_combo.h"
#include "platform/msgbox/msgbox.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"Meeting notes", 65000, 2024, 3, 1, 9, 30},
                                             {"Shopping list", 12000, 2024, 3, 2, 18, 5},
                                             {"Idea for the garden", 3500, 2024, 3, 4, 7, 45}};

class StatusDisplays : public MainWindowTest {
 protected:
  void Start(const char* viewMode = "CLOSETRANS", bool writeProtected = false, bool recorder = false,
             int language = 1) {
    CRecCalendar::SetTodayForTests(QDate(2024, 3, 20));
    SetUpCard(kRows, 2, [language] { orv::WriteProfileInt("Profile", "Language", language); });
    MainWindowTest::Start(viewMode, writeProtected, recorder);
  }
  void TearDown() override {
    CVoiceClipboard::GetInstance()->Reset();
    CRecCalendar::SetTodayForTests(QDate());
    MainWindowTest::TearDown();
  }
  // A control of the view by its id, as the user sees it.
  QWidget* Find(int id) {
    for (QWidget* w : view->findChildren<QWidget*>())
      if (ctl::CtrlId(w) == id) return w;
    return nullptr;
  }
  bool On(int id) {
    QWidget* w = Find(id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return w && w->isEnabled();
  }
  // The controls' enabled states, each as expected.
  void Expect(const std::map<int, bool>& states) {
    for (auto [id, on] : states) EXPECT_EQ(On(id), on) << "control " << id;
  }
  bool Shown(int id) {
    QWidget* w = Find(id);
    return w && w->isVisibleTo(view);
  }
  CInfoBar* Bar() { return e->GetInfoBar(); }
  // The free space shown is what the user may still write on the disk of
  // path, in whole megabytes (other programs write meanwhile: a few MB of
  // play).
  void ExpectFreeSpaceOf(const std::string& path) {
    const QString shown = Bar()->GetFreeSpaceText();
    ASSERT_TRUE(shown.endsWith(" MB")) << shown.toStdString();
    const long long mb = QString(shown).remove(",").chopped(3).trimmed().toLongLong();
    const long long available = static_cast<long long>(fs::space(path).available / (1024 * 1024));
    EXPECT_NEAR(mb, available, 64) << shown.toStdString();
  }
  void DisplayChangeKeepsOnlyUndoOfOtherKinds(int language, int off, int on);
};

}  // namespace

// A card folder, then the same recordings by date: copy and paste, new
// folder and the library buttons are off in calendar mode, and the info bar
// counts the card files of the listed days.
TEST_F(StatusDisplays, CalendarModeTurnsOffTheFolderCommandsAndCountsCardFiles) {
  Start();
  ShowFolder(0, 0);
  Select(0, {0});
  EXPECT_TRUE(On(1090));
  view->OnCommand(1090);  // a recording copied
  e->UpdateButtons();
  EXPECT_TRUE(On(1130)) << "one folder selected on a writable card";
  EXPECT_TRUE(On(1105));
  EXPECT_TRUE(On(2685));
  EXPECT_EQ(Bar()->ValueText(2), "3 ( 3 )");
  EXPECT_EQ(Bar()->ValueText(3), "00:01:20");
  ExpectFreeSpaceOf(dir.Path("card"));

  e->SetCalendarMode(1);
  e->SelectMonth();
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  Select(0, {1});
  Expect({{1090, false}, {1130, false}, {1105, false}, {2685, false}, {2690, false}, {1005, true}});
  EXPECT_TRUE(On(1140)) << "one recording of a card";
  EXPECT_FALSE(On(2535));
  EXPECT_FALSE(On(2530));
  e->OnTick();
  EXPECT_FALSE(On(2685)) << "the timer keeps them off in calendar mode";
  EXPECT_FALSE(On(2690));
  // Three recordings of one card file each.
  EXPECT_EQ(Bar()->ValueText(2), "3 ( 3 )");
  EXPECT_EQ(Bar()->ValueText(3), "00:01:20");

  e->SetCalendarMode(0);
  ShowFolder(0, 0);
  Select(0, {0});
  EXPECT_TRUE(On(1130)) << "the copied recording can be pasted again";
  EXPECT_TRUE(On(2685));
}

// The PC pane: the effect goes off and its button with it, the WAV files'
// sizes count in whole kilobytes; a file whose format cannot be read is not
// listed and counts nothing.
TEST_F(StatusDisplays, PcPaneTurnsTheEffectOffAndCountsWaveFiles) {
  Start("CONVERT");
  Select(0, {0});
  view->OnCommand(1050);
  ASSERT_TRUE(Shown(3086)) << "the effect is on";
  ASSERT_TRUE(Shown(332));

  const std::string folder = dir.Path("pc/rec");
  fs::create_directories(folder);
  WritePcmWave(folder + "/one.wav", 8000, 8000);          // 1 s, 16044 bytes
  WritePcmWave(folder + "/two.wav", 8000, 16000);         // 2 s, 32044 bytes
  WritePcmWave(folder + "/odd.wav", 8000, 8000, 1, 0x55);  // a format the program cannot read
  ShowPcFolder(folder);
  Select(2, {0});
  const int rows = e->GetWaveList()->GetItemCount();
  ASSERT_EQ(rows, 2);
  EXPECT_EQ(e->GetActiveKind(), 2);
  EXPECT_FALSE(On(1050));
  EXPECT_FALSE(Shown(3086));
  EXPECT_FALSE(Shown(332));
  EXPECT_TRUE(On(1105)) << "a writable PC folder";
  EXPECT_TRUE(On(1140)) << "one WAV file";
  EXPECT_TRUE(On(2535)) << "the main pane's row into the PC folder";
  EXPECT_TRUE(On(2530)) << "the WAV file into the main pane's folder";
  EXPECT_FALSE(Shown(1150));
  EXPECT_EQ(Bar()->ValueText(2), QString("%1 ( %1 )").arg(rows));
  EXPECT_EQ(Bar()->ValueText(3), "00:00:03");
  // 16044 and 32044 bytes count 16 and 32 KB.
  EXPECT_EQ(Bar()->GetSizeText(), "48 KB");
  ExpectFreeSpaceOf(folder);
}

// The second pane: the transfer down needs the lower folder, previous and
// next a single row, and an empty lower folder shows empty counts.
TEST_F(StatusDisplays, TheSecondPaneOwnsItsButtonsAndTheTransfers) {
  Start("TRANS");
  ShowFolder(0, 0);
  ShowFolder(1, 1);  // the empty folder below
  Select(0, {0, 1});
  EXPECT_TRUE(On(2535)) << "down into the lower pane's folder";
  EXPECT_FALSE(On(2530));
  EXPECT_FALSE(On(1025)) << "stopped with two rows selected";
  EXPECT_FALSE(On(1060));
  Select(1, {});
  EXPECT_EQ(e->GetActiveKind(), 1);
  EXPECT_FALSE(On(1005)) << "the lower folder is empty";
  EXPECT_FALSE(On(1090));
  EXPECT_EQ(Bar()->ValueText(2), "0 ( 0 )");
  EXPECT_EQ(Bar()->ValueText(3), "00:00:00");
  EXPECT_EQ(Bar()->GetSizeText(), "0 KB");
}

// A write-protected card: nothing that writes is offered.
TEST_F(StatusDisplays, AWriteProtectedCardOffersNothingThatWrites) {
  Start("CLOSETRANS", true);
  ShowFolder(0, 0);
  Select(0, {0});
  view->OnCommand(1090);
  e->UpdateButtons();
  Expect({{1090, true}, {1130, false}, {1105, false}, {1070, false}, {1005, true}});
}

// The info bar's texts in Japanese are the same numbers; the mode text is the
// kana mode's.
TEST_F(StatusDisplays, JapaneseShowsTheSameNumbersAndTheKanaMode) {
  Start("CLOSETRANS", false, false, 2);
  ASSERT_EQ(g_nUiLanguage, 2);
  ShowFolder(0, 0);
  Select(0, {0});
  EXPECT_EQ(Bar()->ValueText(2), "3 ( 3 )");
  EXPECT_EQ(Bar()->ValueText(3), "00:01:20");
  EXPECT_EQ(Bar()->ValueText(5), ctl::String(g_bKanaMode ? 10197 : 10198));
  EXPECT_FALSE(Bar()->GetSizeText().isEmpty());
}

// The attached recorder: nothing that edits the card is offered, its free
// space is its own, and a language switch names its five folders anew in
// the language shown; going back gives the names back.
TEST_F(StatusDisplays, TheRecorderPaneAndItsFolderNamesFollowTheLanguage) {
  Start("CLOSETRANS", false, true);
  if (!sim) return;
  ChooseDrive("@");
  ASSERT_TRUE(e->IsActiveDriveRecorder());
  ShowFolder(0, 0);
  ASSERT_GT(e->GetFileList(0)->GetItemCount(), 0);
  Select(0, {0});
  Expect({{1105, false}, {1055, false}, {1140, false}, {1070, false}, {1075, false}, {1090, true}});
  EXPECT_TRUE(Bar()->GetFreeSpaceText().startsWith("IC: "));

  auto names = [&] {
    std::vector<std::string> shown;
    CFolderListCtrl* folders = e->GetFolderList(0);
    for (int i = 0; i < folders->GetItemCount() && i < 5; ++i) shown.push_back(folders->GetItemText(i, 0).toStdString());
    return shown;
  };
  auto expected = [](int language) {
    std::vector<std::string> words;
    for (int id = 10114; id <= 10118; ++id) words.push_back(orv::LoadStr(id));
    EXPECT_EQ(g_nUiLanguage, language);
    return words;
  };
  ASSERT_EQ(e->GetFolderList(0)->GetItemCount(), 5);
  const std::vector<std::string> english = expected(1);
  EXPECT_EQ(names(), english);
  std::vector<std::string> japanese;
  boxes.Answer(IDYES);  // another language than the system's
  e->ChangeLanguage(2, [&] {
    japanese = expected(2);
    EXPECT_EQ(names(), japanese) << "named anew before the question";
    return false;
  });
  EXPECT_NE(japanese, english);
  EXPECT_EQ(g_nUiLanguage, 1);
  EXPECT_EQ(names(), english);
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{0}) << "the selection outlives both passes";
  EXPECT_FALSE(On(1105));
}

// A change of the title display drops a pending title rename (its undo
// would put back a title of the other display) but keeps a pending delete.
void StatusDisplays::DisplayChangeKeepsOnlyUndoOfOtherKinds(int language, int off, int on) {
  Start("CLOSETRANS", false, false, language);
  ASSERT_EQ(g_nUiLanguage, language);
  ShowFolder(0, 0);
  Select(0, {2});
  boxes.Answer(IDYES);
  view->OnCommand(1110);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  ASSERT_EQ(e->GetPendingUndoKind(), 6);
  view->OnCommand(off);
  EXPECT_EQ(e->GetPendingUndoKind(), 6) << "the delete can still be undone";
  EXPECT_TRUE(On(1115));
  view->OnCommand(on);

  auto previous = CRenameEdit::SetEditScript([](const std::string&, int, std::string& text) {
    text = "Renamed";
    return 1;
  });
  Select(0, {0});
  view->OnCommand(10278);
  CRenameEdit::SetEditScript(previous);
  ASSERT_EQ(e->GetPendingUndoKind(), 1);
  view->OnCommand(off);
  EXPECT_EQ(e->GetPendingUndoKind(), 0);
  e->UpdateButtons();
  EXPECT_FALSE(On(1115));
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{0}) << "the selection is kept";
}

TEST_F(StatusDisplays, KanaModeChangeDropsOnlyATitleRenameUndo) { DisplayChangeKeepsOnlyUndoOfOtherKinds(2, 10296, 10295); }

TEST_F(StatusDisplays, TitleModeChangeDropsOnlyATitleRenameUndo) { DisplayChangeKeepsOnlyUndoOfOtherKinds(1, 13631, 13630); }

// From Japanese to English and back by Cancel: the English pass shows the
// title mode English had; back in Japanese the kana mode is the one before
// and English's title mode stays in the profile as it was.
TEST_F(StatusDisplays, CancellingASwitchFromJapaneseKeepsBothDisplayModes) {
  Start("CLOSETRANS", false, false, 2);
  orv::WriteProfileInt("Profile", "Title Mode", 1);
  view->OnCommand(10296);  // kana mode off
  ASSERT_EQ(g_bKanaMode, 0);
  ShowFolder(0, 0);
  Select(0, {1});
  boxes.Answer(IDYES);  // another language than the system's
  bool asked = false;
  e->ChangeLanguage(1, [&] {
    asked = true;
    EXPECT_EQ(g_nUiLanguage, 1);
    EXPECT_EQ(g_nTitleMode, 1);
    EXPECT_EQ(g_bKanaMode, 1);
    EXPECT_EQ(Bar()->ValueText(5), ctl::String(13633));
    return false;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(g_nUiLanguage, 2);
  EXPECT_EQ(g_bKanaMode, 0);
  EXPECT_EQ(g_nTitleMode, 0);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Title Mode", -1), 1);
  EXPECT_EQ(Bar()->ValueText(5), ctl::String(10198));
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{1});
}
