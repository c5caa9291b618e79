// What the displays show as the selection changes in the main window: the
// position bar and the level meters once nothing is selected, and the
// compact player's row number while it is shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/controls/skinbutton.h"
#include "panes/drive_combo.h"
#include "panes/position_bar.h"
#include "panes/skin_panel.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "shell/explorer.h"
#include "shell/mainframe.h"
#include "shell/skin_dialog.h"
#include "shell/tests/main_window_fixture.h"

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 20000, 2024, 3, 1, 9, 30},
                                             {"Second", 6000, 2024, 3, 2, 18, 5},
                                             {"Third", 3000, 2024, 3, 4, 7, 45}};

class SelectionDisplays : public MainWindowTest {
 protected:
  // The level meters of the time display as they are drawn.
  QImage Meters() {
    QApplication::processEvents();
    return e->GetTimeDisplay()->grab().toImage().copy(425, 0, 165, 30);
  }
};

// Whichever way the selection empties (the row clicked off, an empty folder,
// another drive), the position bar has no range and no marks, the marks set
// before are on the card, and the meters show one row: no left and right
// rows stay from a stereo recording of the recorder.
TEST_F(SelectionDisplays, NothingSelectedLeavesAnEmptyBarAndOneMeterRow) {
  SetUpCard(kRows, 2);
  Start("CLOSETRANS", false, true);
  const std::string card = dir.Path("card") + "/";
  CPositionBar* bar = e->GetPositionBar();
  CVoiceListCtrl* list = e->GetFileList(0);
  ClickRow(list, 0);
  const QImage oneRow = Meters();
  const struct {
    const char* what;
    std::function<void()> deselect;
  } cases[] = {
      {"the row clicked off", [&] { ClickRow(list, 0, Qt::ControlModifier); }},
      {"the empty folder chosen", [&] { ShowFolder(0, 1); }},
      {"a stereo recording of the recorder, then the card chosen",
       [&] {
         ChooseDrive("@");
         ASSERT_GT(list->GetItemCount(), 0);
         ClickRow(list, 0);
         ASSERT_NE(Meters(), oneRow) << "left and right rows for the stereo recording";
         ChooseDrive(card);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowFolder(0, 0);
    ClickRow(list, 0);
    bar->SetPos(2);
    e->AddIndexMark();
    bar->SetPos(3);
    e->AddIndexMark();
    ASSERT_EQ(posbar::MarkCount(bar->Marks()), 2);
    ASSERT_EQ(bar->GetMax(), 20);
    c.deselect();
    ASSERT_EQ(list->GetSelectedCount(), 0);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(bar->GetMax(), 0);
    EXPECT_EQ(posbar::MarkCount(bar->Marks()), 0);
    EXPECT_EQ(Meters(), oneRow) << "one row of meters, no stereo sign";
    // The marks went to the recording: it shows them again.
    ShowFolder(0, 0);
    ClickRow(list, 0);
    EXPECT_EQ(posbar::MarkCount(bar->Marks()), 2);
  }
}

// The bar's range follows the recording clicked, in whole seconds; one
// shorter than a second still gets a bar of one second.
TEST_F(SelectionDisplays, TheBarRangeFollowsTheRecordingsLength) {
  SetUpCard({{"Long", 20000, 2024, 3, 1, 9, 30}, {"Blink", 600, 2024, 3, 2, 18, 5}, {"Odd", 2900, 2024, 3, 4, 7, 45}},
            1);
  Start();
  CPositionBar* bar = e->GetPositionBar();
  CVoiceListCtrl* list = e->GetFileList(0);
  const struct {
    int row, max;
  } cases[] = {{0, 20}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ClickRow(list, c.row);
    EXPECT_EQ(bar->GetMin(), 0);
    EXPECT_EQ(bar->GetMax(), c.max);
    EXPECT_EQ(bar->GetPos(), 0);
  }
}

// The compact player's display counts the rows as the user steps through
// them with its own buttons, also while nothing plays.
TEST_F(SelectionDisplays, TheCompactPlayerShowsTheRowWhileStopped) {
  SetUpCard(kRows, 1);
  Start();
  ClickRow(e->GetFileList(0), 0);
  std::vector<std::pair<int, int>> shown;
  QTimer::singleShot(0, [&] {
    CSkinDialog* player = e->GetMiniPlayer();
    ASSERT_NE(player, nullptr);
    CSkinPanel* panel = player->Panel();
    auto look = [&] { shown.emplace_back(panel->RowNumber(), panel->RowCount()); };
    look();
    player->Button(1030)->click();  // next
    look();
    player->Button(1030)->click();
    look();
    player->Button(1025)->click();  // previous
    look();
    EXPECT_EQ(e->GetPlayState(), kPlayStopped);
    player->Button(4003)->click();  // back to the main window
  });
  CMainFrame* frame = app->MainFrame();
  frame->UpdateMenu();
  ASSERT_NE(frame->MenuAction(10299), nullptr);
  frame->MenuAction(10299)->trigger();
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {2, 3}}));
}

}  // namespace
