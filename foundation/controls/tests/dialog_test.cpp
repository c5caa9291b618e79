/*
 * Tests the skinned dialogs' drawing, keys and grips at two levels. Functions such as FrameTiles,
 * DialogEnterAction and GripDragSize are plain calculations, so their results are compared with
 * worked numbers and need no window. The other tests build real dialogs and grips, send them key
 * and mouse events and look at focus, size or the finished signal. Splitter grips talk to a
 * controls host, and a RecordingHost installed for the test supplies pane heights and notes each
 * move as text.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <algorithm>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/resizedialog.h"
#include "foundation/controls/tests/test_host.h"

using ctl::Rect;
using ctl::Tile;

namespace {

// Keeps the tiles in their original order, so comparing the result also pins the order in which
// tiles of one bitmap are listed.
std::vector<Tile> Only(const std::vector<Tile>& tiles, int bitmap) {
  std::vector<Tile> out;
  std::copy_if(tiles.begin(), tiles.end(), std::back_inserter(out), [&](const Tile& t) { return t.bitmap == bitmap; });
  return out;
}

}  // namespace

// Edges start at 5, past the corner, and step by 128 while the start lies before the far corner:
// 5, 133 and 261 across, but only 5 and 133 down, as 261 is beyond 195. The last tile is not
// shortened; 261 + 128 = 389 runs past the width of 300.
TEST(DialogFrame, TilesOfA300By200ClientArea) {
  auto tiles = ctl::FrameTiles(300, 200);
  EXPECT_EQ(Only(tiles, 3031), (std::vector<Tile>{{3031, 0, 5, 5, 128}, {3031, 0, 133, 5, 128}}));
  EXPECT_EQ(Only(tiles, 3033), (std::vector<Tile>{{3033, 295, 5, 5, 128}, {3033, 295, 133, 5, 128}}));
  EXPECT_EQ(Only(tiles, 3035),
            (std::vector<Tile>{{3035, 5, 0, 128, 5}, {3035, 133, 0, 128, 5}, {3035, 261, 0, 128, 5}}));
  EXPECT_EQ(Only(tiles, 3029),
            (std::vector<Tile>{{3029, 5, 195, 128, 5}, {3029, 133, 195, 128, 5}, {3029, 261, 195, 128, 5}}));
  // Corners and the grip come last, over the edges.
  EXPECT_EQ(
      std::vector<Tile>(tiles.end() - 4, tiles.end()),
      (std::vector<Tile>{{3032, 0, 0, 5, 5}, {3034, 295, 0, 5, 5}, {3030, 0, 195, 5, 5}, {609, 288, 188, 12, 12}}));
}

// At 10 by 10 an edge would run from 5 to 10 - 5 = 5, which is empty, and at 4 by 7 its end lies
// before its start. The grip still hangs on the bottom-right corner, so its position turns
// negative: 10 - 12 = -2.
TEST(DialogFrame, ATinyClientAreaGetsOnlyCornersAndGrip) {
  for (auto [w, h] : {std::pair{10, 10}, std::pair{4, 7}}) {
    auto tiles = ctl::FrameTiles(w, h);
    ASSERT_EQ(tiles.size(), 4u) << w << "x" << h;
    EXPECT_EQ(tiles[3], (Tile{609, w - 12, h - 12, 12, 12}));
  }
}

TEST(DialogFrame, ShadowAndBevelTilesEndAtTheRectangle) {
  // 300 wide, 200 high: bottom tiles at 10, 138 and (the last) 182; the
  // right tiles run down to 200 - 7.
  auto shadow = ctl::ShadowTiles({10, 20, 310, 220});
  EXPECT_EQ(Only(shadow, 3037),
            (std::vector<Tile>{{3037, 10, 213, 128, 7}, {3037, 138, 213, 128, 7}, {3037, 182, 213, 128, 7}}));
  // The right run stops where the 7 pixel bottom strip begins, at 220 - 7 = 213. Its last tile is
  // pulled back to 213 - 128 = 85 and overlaps the first, which covers 20 to 148.
  EXPECT_EQ(Only(shadow, 3039), (std::vector<Tile>{{3039, 305, 20, 5, 128}, {3039, 305, 85, 5, 128}}));
  EXPECT_EQ(std::vector<Tile>(shadow.end() - 3, shadow.end()),
            (std::vector<Tile>{{3036, 10, 213, 3, 7}, {3038, 305, 213, 5, 7}, {3040, 305, 20, 5, 3}}));
  // A low panel gets one right tile of its height.
  EXPECT_EQ(Only(ctl::ShadowTiles({0, 0, 100, 60}), 3039), (std::vector<Tile>{{3039, 95, 0, 5, 53}}));

  auto bevel = ctl::BevelTiles({10, 20, 310, 220});
  EXPECT_EQ(Only(bevel, 3195),
            (std::vector<Tile>{{3195, 14, 20, 128, 4}, {3195, 142, 20, 128, 4}, {3195, 182, 20, 128, 4}}));
  // Both bevel runs start 4 pixels in, past the corner tile, and their last tile is pulled back to
  // end at the rectangle: 310 - 128 = 182 across, 220 - 128 = 92 down.
  EXPECT_EQ(Only(bevel, 3193), (std::vector<Tile>{{3193, 10, 24, 4, 128}, {3193, 10, 92, 4, 128}}));
  EXPECT_EQ(bevel.back(), (Tile{3194, 10, 20, 4, 4}));
}

// QDialog by itself turns Enter into a click on its default button, so a plain control has to
// swallow the key, while a rich edit needs it for its line break.
TEST(DialogKeys, EnterByTheFocusedControl) {
  using ctl::EnterAction;
  using ctl::FocusKind;
  EXPECT_EQ(ctl::DialogEnterAction(FocusKind::Button), EnterAction::PressAsSpace);
  EXPECT_EQ(ctl::DialogEnterAction(FocusKind::Other), EnterAction::Swallow);
  EXPECT_EQ(ctl::DialogEnterAction(FocusKind::RichEdit), EnterAction::PassThrough);
  EXPECT_EQ(ctl::DialogEnterAction(FocusKind::None), EnterAction::PassThrough);
}

TEST(DialogKeys, EnterNeverClosesTheDialogButPressesAFocusedButton) {
  MyDialog dlg(607);
  auto* edit = new QLineEdit(&dlg);
  auto* rich = new QTextEdit(&dlg);
  auto* button = new CSkinButton(IDC_SKIN_OK, &dlg);
  QSignalSpy finished(&dlg, &QDialog::finished);
  ShowActive(dlg);

  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dlg.isVisible());

  rich->setFocus();
  QTest::keyClick(rich, Qt::Key_A);
  QTest::keyClick(rich, Qt::Key_Return);
  // An empty document already has one block, so two blocks mean that exactly one Return reached
  // the edit.
  EXPECT_EQ(rich->document()->blockCount(), 2);  // a line break
  EXPECT_EQ(finished.count(), 0);

  button->setFocus();
  QTest::keyClick(button, Qt::Key_Return);
  // An assertion, not an expectation, because at(0) below needs a recorded signal.
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 1);  // IDOK
}

TEST(DialogKeys, MovingTheMouseOverTheDialogTakesTheFocusFromAButton) {
  MyDialog dlg(607);
  dlg.resize(200, 100);
  auto* button = new CSkinButton(IDC_SKIN_OK, &dlg);
  ShowActive(dlg);
  button->setFocus();
  // Without this check the last one would also pass for a button that never got the focus.
  ASSERT_TRUE(button->hasFocus());
  QTest::mouseMove(&dlg, QPoint(150, 80));
  EXPECT_FALSE(button->hasFocus());
}

TEST(Grips, DraggedCornerStopsOnePixelBeyondTheWorkArea) {
  Rect work{0, 0, 1000, 700};
  struct Case {
    Rect window;
    int dx, dy;
    QSize size;
  } cases[] = {
      {{100, 100, 500, 400}, 30, -20, {430, 280}},
      {{100, 100, 500, 400}, 800, 500, {901, 601}},  // right and bottom stop at work + 1
      {{100, 100, 990, 400}, 50, 0, {901, 300}},
  };
  // The top-left corner stays put and only the size changes. In the second case the right edge
  // would reach 1300 but stops at 1001, giving 1001 - 100 = 901, and the bottom stops at 701,
  // giving 601.
  for (const auto& c : cases) EXPECT_EQ(ctl::GripDragSize(c.window, work, c.dx, c.dy), c.size);
}

// One pane above its limit is enough: 143 over 130 and 142 over 131 both enable the grip, while
// 142 over 130 leaves neither pane room to give.
TEST(Grips, HorizontalSplitterGripNeedsAPaneAboveItsMinimum) {
  EXPECT_FALSE(ctl::SplitterGripEnabled(142, 130));
  EXPECT_TRUE(ctl::SplitterGripEnabled(143, 130));
  EXPECT_TRUE(ctl::SplitterGripEnabled(142, 131));

  // Locals are destroyed in reverse order, so the grip goes first and the host outlives the scope
  // that points to it.
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget view;
  DragButton grip(2575, &view);
  host.hasHeights = true;
  host.upper = 142, host.lower = 130;
  grip.EnableBySize();
  EXPECT_FALSE(grip.isEnabled());
  host.upper = 200;
  grip.EnableBySize();
  EXPECT_TRUE(grip.isEnabled());
}

TEST(Grips, SplitterGripsMoveTheSplittersAndShowPressedWhileDragged) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget view;
  view.resize(400, 300);
  DragButton upper(2570, &view), lower(2580, &view), horizontal(2575, &view);
  for (DragButton* b : {&upper, &lower, &horizontal}) b->LoadBitmapsForId();
  view.show();

  QTest::mousePress(&upper, Qt::LeftButton, {}, QPoint(3, 10));
  // While dragged every state shows the pressed bitmap.
  EXPECT_EQ(upper.FaceBitmap(ctl::ButtonFace::Normal).toImage(),
            ctl::BitmapImage(2574).convertToFormat(QImage::Format_RGB32));
  QTest::mouseMove(&upper, QPoint(8, 12));
  QTest::mouseRelease(&upper, Qt::LeftButton, {}, QPoint(8, 12));
  // QImage equality also compares the pixel format, hence the conversion of the loaded bitmap.
  EXPECT_EQ(upper.FaceBitmap(ctl::ButtonFace::Normal).toImage(),
            ctl::BitmapImage(2573).convertToFormat(QImage::Format_RGB32));

  QTest::mousePress(&lower, Qt::LeftButton, {}, QPoint(3, 10));
  QTest::mouseMove(&lower, QPoint(1, 10));
  QTest::mouseRelease(&lower, Qt::LeftButton, {}, QPoint(1, 10));
  QTest::mousePress(&horizontal, Qt::LeftButton, {}, QPoint(10, 3));
  QTest::mouseMove(&horizontal, QPoint(10, 9));
  QTest::mouseRelease(&horizontal, Qt::LeftButton, {}, QPoint(10, 9));
  // Each drag leaves one entry, measured along the grip's own axis: x from 3 to 8 gives 5, x from
  // 3 to 1 gives -2, y from 3 to 9 gives 6. The upper grip's 2 pixels in y do not count.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"upper 5", "lower -2", "horizontal 6"}));
}

TEST(ResizeDialogs, CannotBeMadeSmallerThanTheMinimum) {
  ResizeDialog dlg(607);
  // The limits and the wanted size are set before show(), which is when the dialog takes on 700 by
  // 500.
  dlg.m_nMinWidth = 680;
  dlg.m_nMinHeight = 488;
  dlg.m_nCurWidth = 700;
  dlg.m_nCurHeight = 500;
  dlg.show();
  EXPECT_EQ(dlg.size(), QSize(700, 500));
  dlg.resize(300, 200);
  EXPECT_EQ(dlg.size(), QSize(680, 488));
  // The grip sits 12 pixels in from the bottom-right corner.
  EXPECT_EQ(dlg.m_grip.pos(), QPoint(680 - 12, 488 - 12));
  EXPECT_EQ(dlg.m_grip.size(), QSize(12, 12));
}
