#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "foundation/controls/region.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/controls/tests/test_host.h"
#include "platform/msgbox/msgbox.h"

using ctl::EditFix;
using ctl::TimeKeyAction;

TEST(SmallRules, BackslashesLeaveTitles) {
  EXPECT_EQ(ctl::RemoveBackslashes("ab\\cd", 5, 5), (EditFix{"abcd", 4, 4}));
  // The start stays at 0 and the end goes from 5 to 4, although two backslashes leave the text.
  EXPECT_EQ(ctl::RemoveBackslashes("a\\b\\c", 0, 5), (EditFix{"abc", 0, 4}));
  EXPECT_EQ(ctl::RemoveBackslashes("\\", 1, 1), (EditFix{"", 0, 0}));
  // No backslash gives nullopt, which tells "nothing to change" from a changed text.
  EXPECT_EQ(ctl::RemoveBackslashes("no slash", 2, 3), std::nullopt);
}

TEST(SmallRules, TimeEditKeys) {
  // Keypad and Shift do not matter to a digit or colon, but Ctrl turns even a digit into a
  // swallowed key, which also blocks pasting with Ctrl+V. Escape commits just as Enter does.
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    TimeKeyAction action;
  } cases[] = {
      {Qt::Key_5, {}, TimeKeyAction::Pass},
      {Qt::Key_5, Qt::KeypadModifier, TimeKeyAction::Pass},
      {Qt::Key_Colon, Qt::ShiftModifier, TimeKeyAction::Pass},
      {Qt::Key_Period, Qt::KeypadModifier, TimeKeyAction::Pass},
      {Qt::Key_Backspace, {}, TimeKeyAction::Pass},
      {Qt::Key_Left, {}, TimeKeyAction::Pass},
      {Qt::Key_Return, {}, TimeKeyAction::Commit},
      {Qt::Key_Escape, {}, TimeKeyAction::Commit},
      {Qt::Key_A, {}, TimeKeyAction::Swallow},
      {Qt::Key_Minus, {}, TimeKeyAction::Swallow},
      {Qt::Key_V, Qt::ControlModifier, TimeKeyAction::Swallow},
      {Qt::Key_1, Qt::ControlModifier, TimeKeyAction::Swallow},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl::TimeEditKey(c.key, c.mods), c.action) << c.key;
}

TEST(SmallRules, TimesInMilliseconds) {
  // The first row is 3600000 + 120000 + 3000 + 400 = 3723400. Limits apply to each field and not
  // to the sum: 356400 seconds (99 hours) alone is the most a single field takes, yet 99:59:59.9
  // is accepted. A field that is empty or out of range counts as 0 while the others still count,
  // so "1::5" is 3600 + 5 seconds.
  struct Case {
    const char* text;
    int ms;
  } cases[] = {
      {"1:02:03.4", 3723400},
      {"90", 90000},
      {"1:30", 90000},
      {"99:59:59.9", 359999900},
      {"100:00:00", 0},  // hours out of range count as 0
      {"12.5", 12500},
      {"0:00:07.", 7000},
      {"1::5", 3605000},
      {"1:2:3:4", 3723000},  // the first two colons
      {"356400", 356400000},
      {"356401", 0},
      {"0:5941:00", 0},
      {"-5", 0},
      {"", 0},
      {"abc", 0},
      // Far too many digits: out of range, never an overflow.
      {"99999999999999999999999", 0},
      {"1:99999999999999999999:2", 3602000},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl::ParseTimeMs(c.text), c.ms) << c.text;
}

TEST(SmallRules, ChecksLevelsAndAnimationFrames) {
  // The second argument adds a third state: 1 then leads to 2 instead of back to 0.
  EXPECT_EQ(ctl::NextCheckState(0, false), 1);
  EXPECT_EQ(ctl::NextCheckState(1, false), 0);
  EXPECT_EQ(ctl::NextCheckState(1, true), 2);
  EXPECT_EQ(ctl::NextCheckState(2, true), 0);

  // 70 segments make the full scale and fractions are dropped: 1 percent is 0.7, so 0, and 2
  // percent is 1.4, so 1. Percentages outside 0..100 are held at the ends.
  struct Level {
    int percent, segments;
  } levels[] = {{0, 0}, {1, 0}, {2, 1}, {50, 35}, {100, 70}, {150, 70}, {-5, 0}};
  for (auto l : levels) EXPECT_EQ(ctl::LevelSegments(l.percent), l.segments) << l.percent;
  auto tiles = ctl::LevelMeterTiles(300, 35);
  auto count = [&](int id) {
    return std::count_if(tiles.begin(), tiles.end(), [&](const ctl::Tile& t) { return t.bitmap == id; });
  };
  EXPECT_EQ(count(3020), 3);
  // The two segment bitmaps together fill all 70 places, 35 of each at half level.
  EXPECT_EQ(count(3025), 35);
  EXPECT_EQ(count(3024), 35);
  // This tile ends at the meter's right edge: 284 + 16 = 300.
  EXPECT_EQ(tiles[4], (ctl::Tile{3021, 284, 0, 16, 30}));
  EXPECT_EQ(tiles.back(), (ctl::Tile{3024, 286, 10, 4, 9}));

  std::vector<int> opening, closing;
  for (int count = 0; count <= 9; ++count) {
    opening.push_back(ctl::AnimeFrameIndex(count, false));
    closing.push_back(ctl::AnimeFrameIndex(count, true));
  }
  // Opening holds frame 4 for counts 0 to 4 and then runs down to 0; closing runs up to 4 and
  // holds it. In both, -1 at count 9 means there is no frame left.
  EXPECT_EQ(opening, (std::vector<int>{4, 4, 4, 4, 4, 3, 2, 1, 0, -1}));
  EXPECT_EQ(closing, (std::vector<int>{0, 1, 2, 3, 4, 4, 4, 4, 4, -1}));
}

TEST(RegionFromBitmap, RunsOfTheOtherColours) {
  const QRgb key = qRgb(255, 0, 255), ink = qRgb(10, 20, 30);
  QImage image(4, 3, QImage::Format_RGB32);
  // The bottom-left pixel is the key colour, so passing -1 must find the same runs as naming the
  // colour.
  const QRgb pixels[3][4] = {{key, key, ink, ink}, {ink, key, ink, key}, {key, ink, ink, ink}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, pixels[y][x]);
  // Runs go row by row from the top and left to right, each one pixel high. Row 0 has ink at x = 2
  // and 3, which gives {2, 0, 2, 1}.
  std::vector<QRect> runs{{2, 0, 2, 1}, {0, 1, 1, 1}, {2, 1, 1, 1}, {1, 2, 3, 1}};
  EXPECT_EQ(ctl::RegionRuns(image, 0xFF00FF), runs);
  // -1: the bottom-left pixel's colour is the transparent one.
  EXPECT_EQ(ctl::RegionRuns(image, -1), runs);
  auto region = CreateRegionFromBitmap(image, 0xFF00FF);
  ASSERT_TRUE(region);
  EXPECT_TRUE(region->contains(QPoint(3, 0)));
  EXPECT_FALSE(region->contains(QPoint(1, 0)));
  EXPECT_EQ(region->boundingRect(), QRect(0, 0, 4, 3));

  QImage plain(5, 5, QImage::Format_RGB32);
  plain.fill(ink);
  // Here -1 makes the only colour transparent: the region exists but is empty, unlike the null
  // image below, which gives no region.
  auto none = CreateRegionFromBitmap(plain, -1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
  EXPECT_FALSE(CreateRegionFromBitmap(QImage(), -1));
}

TEST(SmallControls, BackslashesAreRemovedOutsideTheJapaneseInterface) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  orv::MessageBoxScript script;
  MyEdit edit;
  edit.setText("Meeting");
  edit.setCursorPosition(4);
  edit.insert("\\");
  EXPECT_EQ(edit.text().toStdString(), "Meeting");
  // The insert moved the cursor to 5; removing the backslash before it brings it back to 4.
  EXPECT_EQ(edit.cursorPosition(), 4);
  EXPECT_EQ(script.ids(), std::vector<int>{13663});

  host.language = 2;
  edit.setText("C\\D");
  EXPECT_EQ(edit.text().toStdString(), "C\\D");
  // Back to language 1, so that only the switched-off filter can explain why the backslash stays.
  host.language = 1;
  edit.SetBackslashFilter(false);
  edit.setText("E\\F");
  EXPECT_EQ(edit.text().toStdString(), "E\\F");
  // Still the one message from the first insert: a backslash that is kept raises no warning.
  EXPECT_EQ(script.ids().size(), 1u);
}

TEST(SmallControls, TimeEditCommitsOnEnterAndTakesOnlyTimeKeys) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget window;
  MyTimeEdit edit(&window);
  ShowActive(window);
  edit.setFocus();
  edit.clear();
  // The letters are swallowed one by one, leaving 1:30, which is 90 seconds.
  QTest::keyClicks(&edit, "1a:3x0");
  EXPECT_EQ(edit.text().toStdString(), "1:30");
  EXPECT_EQ(edit.GetTimeMs(), 90000);
  QTest::keyClick(&edit, Qt::Key_Return);
  // A single call shows that typing alone reports nothing; only Enter does.
  EXPECT_EQ(host.calls, std::vector<std::string>{"time edit"});
  EXPECT_EQ(edit.selectedText(), edit.text());
}

TEST(SmallControls, CheckListSpaceOnAFixedItemWarnsAndLeavesItUnchecked) {
  orv::MessageBoxScript script;
  QWidget window;
  // The window is declared first so that the box is destroyed before it; a parent destroyed first
  // would delete a child that lives on the stack.
  CCheckListBoxEx box(&window);
  box.resize(200, 100);
  for (const char* name : {"Lectures", "Missing folder"}) box.AddString(name);
  // Item data 3 makes this the fixed item, which Space cannot check.
  box.SetItemData(1, 3);
  QSignalSpy changed(&box, &CCheckListBoxEx::checkChanged);
  ShowActive(window);
  box.setFocus();
  // Starting unchecked and starting checked both end unchecked, with one warning each.
  for (int before : {0, 1}) {
    box.SetCheck(1, before);
    box.setCurrentRow(1);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(box.GetCheck(1), 0) << before;
  }
  EXPECT_EQ(script.ids(), (std::vector<int>{10194, 10194}));
  EXPECT_EQ(box.LastChangeWasCheck(), 1);

  box.setCurrentRow(0);
  QTest::keyClick(&box, Qt::Key_Space);
  EXPECT_EQ(box.GetCheck(0), 1);
  QTest::keyClick(&box, Qt::Key_Up);
  // Up has no row to go to from row 0, but the key still clears the mark of a check change.
  EXPECT_EQ(box.LastChangeWasCheck(), 0);
  // A click on the check box changes it and tells the parent.
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.CheckRect(0).center());
  EXPECT_EQ(box.GetCheck(0), 0);
  EXPECT_EQ(box.LastChangeWasCheck(), 1);
  // Two Space presses on the fixed item, one on the first item and one click; the SetCheck calls
  // and the Up key add nothing.
  EXPECT_EQ(changed.count(), 4);
  // A click on the text only selects.
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(150, box.CheckRect(1).center().y()));
  EXPECT_EQ(box.GetCheck(1), 0);
  EXPECT_EQ(box.LastChangeWasCheck(), 0);
  EXPECT_EQ(box.currentRow(), 1);
}

TEST(SmallControls, LevelMeter) {
  QWidget parent;
  CLevelMeter meter;
  ASSERT_TRUE(meter.Create(&parent));
  EXPECT_TRUE(meter.isHidden());
  EXPECT_EQ(meter.geometry(), QRect(10, 10, 10, 10));
  meter.SetLevel(50);
  // SetLevel takes a percentage, but GetLevel gives back lit segments: 50 becomes 35.
  EXPECT_EQ(meter.GetLevel(), 35);
  meter.SetLevel(250);
  EXPECT_EQ(meter.GetLevel(), 70);
}

TEST(SmallControls, OpeningAnimationEndsWithThePlayerInItsPlace) {
  ScopedSkinResources skin;
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget player;
  player.setEnabled(false);
  // The animation deletes itself when done, so it lives on the heap and the QPointer shows when it
  // is gone.
  QPointer<CAnimeWnd> anime = new CAnimeWnd;
  ASSERT_FALSE(anime->Frame(4).isNull());
  anime->Start(&player, QPoint(40, 50), false);
  std::vector<int> frames;
  for (int tick = 0; tick < 9; ++tick) {
    // The ticks are made by hand, so the frames do not depend on real time.
    anime->OnTimer();
    frames.push_back(anime->FrameShown());
  }
  EXPECT_EQ(frames, (std::vector<int>{4, 4, 4, 4, 4, 3, 2, 1, 0}));
  EXPECT_FALSE(player.isVisible());
  anime->OnTimer();  // the tenth tick
  EXPECT_TRUE(player.isVisible());
  EXPECT_TRUE(player.isEnabled());
  EXPECT_EQ(player.pos(), QPoint(40, 50));
  EXPECT_EQ(player.size(), ctl::NamedBitmapImage("IDB_S_BACK").size());
  // No event loop runs here, so the deferred deletion has to be carried out explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(anime.isNull());

  QPointer<CAnimeWnd> closing = new CAnimeWnd;
  closing->Start(&player, QPoint(), true);
  for (int tick = 0; tick < 10; ++tick) closing->OnTimer();
  // The closing run alone asks the host for the main window; the opening run before it left no
  // call.
  EXPECT_EQ(host.calls, std::vector<std::string>{"main window"});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closing.isNull());
}
