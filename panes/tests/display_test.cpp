// The time display and the info bar as widgets.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "foundation/controls/skin.h"
#include "panes/info_bar.h"
#include "panes/tests/pane_fixture.h"
#include "panes/time_display.h"

using namespace panetest;

namespace {

// Stands in for the compact player and keeps the last value of each call. The numbers start at -1,
// so a test can tell a call that never came from one that passed 0.
struct FakePanel : ISkinPanel {
  int time = -1, length = -1, skin = 1, left = -1, right = -1, repaints = 0;
  QString title;
  void SetTime(int value) override { time = value; }
  void SetLengthAndTitle(int l, const QString& t) override {
    length = l;
    title = t;
  }
  void SetTitle(const QString& t) override { title = t; }
  int GetSkinMode() override { return skin; }
  void SetLeftSegments(int count) override { left = count; }
  void SetRightSegments(int count) override { right = count; }
  void RepaintNow() override { ++repaints; }
};

}  // namespace

// Mode 1 counts in whole seconds, mode 0 in tenths: a length of 1234 is 123.4 seconds, shown as
// 00:02:03.4, while GetLengthSeconds drops the tenth. A position past the end is held at the
// length in whole seconds, so 1300 tenths shows 00:02:03.0 and not 00:02:03.4. A negative position
// shows dashes.
TEST(TimeDisplay, PositionsAndLengthsInBothModes) {
  struct {
    int mode;
    const char* start;
    int length;
    const char* lengthText;
    int lengthSeconds;
    std::vector<std::pair<int, const char*>> positions;  // SetTime value, text shown
    const char* none;
  } cases[] = {
      {1, "00:00:00", 100, "00:01:40", 100, {{130, "00:01:40"}, {61, "00:01:01"}, {-1, "--:--:--"}}, "--:--:--"},
      {0, "00:00:00.0", 1234, "00:02:03.4", 123, {{1300, "00:02:03.0"}, {57, "00:00:05.7"}, {-1, "--:--:--.-"}},
       "--:--:--.-"},
  };
  for (const auto& c : cases) {
    FakePaneHost host;
    CTimeDisplay display;
    display.Create(nullptr, c.mode);
    EXPECT_EQ(display.GetPositionText(), c.start);
    display.SetLengthAndStatus(c.length, "Memo");
    EXPECT_EQ(display.GetLengthText(), c.lengthText);
    EXPECT_EQ(display.GetLengthSeconds(), c.lengthSeconds);
    // A new length leaves the position text at its start value.
    EXPECT_EQ(display.GetPositionText(), c.start);
    for (auto [value, text] : c.positions) {
      display.SetTime(value);
      EXPECT_EQ(display.GetPositionText(), text) << c.mode << " " << value;
    }
    // No recording: dashes in both, and positions stay dashes.
    display.SetLengthAndStatus(-1, "");
    EXPECT_EQ(display.GetLengthText(), c.none);
    // 5 would be a valid position in both modes, so the dashes can only come from the missing
    // recording.
    display.SetTime(5);
    EXPECT_EQ(display.GetPositionText(), c.none);
    display.resize(600, 30);
    EXPECT_FALSE(display.grab().isNull());
  }
}

// With no compact player attached the levels go to the display's own meter, where a full 16-bit
// sample of 32767 lights 35 segments and a quiet 1023 still lights one.
TEST(TimeDisplay, LevelMeter) {
  FakePaneHost host;
  CTimeDisplay display;
  display.Create(nullptr, 1);
  display.SetLevels(1023, 32767);
  EXPECT_EQ(display.GetLeftLevel(), 1);
  EXPECT_EQ(display.GetRightLevel(), 35);
}

// The window is 20 characters wide and moves one character a tick. The first tick after a new text
// only puts it at its beginning, so after three ticks the offset is 2 and "A " has scrolled out. A
// text that fits does not move, however many ticks pass.
TEST(TimeDisplay, StatusScrollsOnTheTimer) {
  FakePaneHost host;
  CTimeDisplay display;
  display.Create(nullptr, 1);
  display.SetStatusText("A rather long title of a meeting");
  display.OnTimer();  // a new text starts from its beginning
  EXPECT_EQ(display.GetShownStatus(), "A rather long title ");
  display.OnTimer();
  display.OnTimer();
  EXPECT_EQ(display.GetShownStatus(), "rather long title of");
  display.SetStatusText("Short");
  display.OnTimer();
  display.OnTimer();
  EXPECT_EQ(display.GetShownStatus(), "Short");
}

// A long title stops before the position's digits at the main window's
// width: the digits look the same with a long title as with a short one.
TEST(TimeDisplay, ALongTitleStaysClearOfTheDigits) {
  FakePaneHost host;
  CTimeDisplay display;
  display.Create(nullptr, 0);
  display.resize(590, 30);
  // Draws a status after one tick, so that it stands at its beginning, and cuts out the rightmost
  // 302 pixels, the strip with the digits. Equal strips mean that no part of the title reached
  // into them.
  auto digits = [&display](const QString& status) {
    display.SetStatusText(status);
    display.OnTimer();
    return display.grab().toImage().copy(display.width() - 302, 0, 302, display.height());
  };
  const QImage shortTitle = digits("A");
  // Twenty wide characters are wider than the room before the digits.
  EXPECT_EQ(digits(QString::fromUtf8("会議の議事録と来週の予定についての長いタイトルです")), shortTitle);
}

// A long file name from the PC pane ends in an ellipsis within the room
// before the digits, in the main window's display and in a narrow tenths
// display; a short one is drawn whole.
TEST(TimeDisplay, ALongFileNameEndsInAnEllipsis) {
  FakePaneHost host;
  const QString longName = "A very long name of a dictation recorded at the quarterly planning meeting.wav";
  // The two displays differ in mode as well as width, since the tenths of mode 0 make the digits
  // longer and leave less room for the name.
  const struct {
    int mode, width;
  } displays[] = {{1, 592}, {0, 480}};
  for (const auto& d : displays) {
    SCOPED_TRACE(d.mode);
    CTimeDisplay display;
    display.Create(nullptr, d.mode);
    display.resize(d.width, 30);
    display.SetLengthAndStatus(10, "memo.wav");
    EXPECT_EQ(display.GetDrawnStatus(), "memo.wav");
    display.SetLengthAndStatus(10, longName);
    display.OnTimer();
    const QString drawn = display.GetDrawnStatus();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_EQ(drawn.back(), QChar(0x2026)) << drawn.toStdString();
    // Without its last character, the ellipsis, the drawn text must be an unchanged beginning of
    // the name.
    EXPECT_TRUE(longName.startsWith(drawn.chopped(1))) << drawn.toStdString();
    // The width is measured with a font built here by name, pitch and size. It has to agree with
    // the font the display draws with, or the comparison with the status room means nothing.
    QFont font(ctl::String(10166));
    font.setFixedPitch(true);
    font.setPointSize(11);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(drawn), display.StatusRect().width());
  }
}

TEST(TimeDisplay, TheCompactPlayerShowsWhatTheDisplayIsGiven) {
  FakePaneHost host;
  FakePanel panel;
  CTimeDisplay display;
  display.Create(nullptr, 1);
  // From here on the display passes on what it is given and leaves its own fields alone, which is
  // why its length text is still 00:00:00 and its left level still 0 at the end.
  host.panel = &panel;
  display.SetLengthAndStatus(42, "Title");
  display.SetTime(7);
  EXPECT_EQ(panel.length, 42);
  EXPECT_EQ(panel.title, "Title");
  EXPECT_EQ(panel.time, 7);
  EXPECT_EQ(display.GetLengthText(), "00:00:00");
  display.SetStatusText("Next");
  EXPECT_EQ(panel.title, "Next");
  // Levels by the panel's skin; the right side only with two channels.
  panel.skin = 3;
  // Full scale lights 11 segments in skin 3. The right side keeps its -1 because the host does not
  // report two channels yet.
  display.SetLevels(32767, 32767);
  EXPECT_EQ(panel.left, 11);
  EXPECT_EQ(panel.right, -1);
  host.channels = 2;
  panel.skin = 2;
  display.SetLevels(1024, 5000);
  EXPECT_EQ(panel.left, 1);
  EXPECT_EQ(panel.right, 3);
  // One repaint for each SetLevels call; the times and titles set before asked for none.
  EXPECT_EQ(panel.repaints, 2);
  EXPECT_EQ(display.GetLeftLevel(), 0);
}

TEST(InfoBar, StoresWhatTheControllerGives) {
  FakePaneHost host;
  CInfoBar bar;
  EXPECT_TRUE(bar.isHidden());
  bar.SetTexts("12.5 MB", "");
  // An empty text means no change: the free space from the first call survives the second one,
  // which sets only the size.
  bar.SetTexts("", "3 KB");
  EXPECT_EQ(bar.GetFreeSpaceText(), "12.5 MB");
  EXPECT_EQ(bar.GetSizeText(), "3 KB");
  bar.SetListCount(4);
  bar.SetFolderFileCount(9);
  bar.SetTotalSeconds(3725);
  EXPECT_EQ(bar.ValueText(2), "4 ( 9 )");
  EXPECT_EQ(bar.ValueText(3), "01:02:05");
  bar.SetSize(1000 * 1024);
  EXPECT_EQ(bar.GetSizeText(), "1,000 KB");
  // The same size call formats by the active pane: kind 3 gives megabytes with two decimals, so
  // 1536 * 1024 bytes is 1.50 MB.
  host.activeKind = 3;
  bar.SetSize(1536 * 1024);
  EXPECT_EQ(bar.GetSizeText(), "      1.50 MB");
  // Value 5 is worked out from the host when it is asked for, so changing the title mode or the
  // language shows without another call to the bar.
  host.titleMode = 1;
  EXPECT_EQ(bar.ValueText(5), ctl::String(13633));
  host.uiLanguage = 2;
  EXPECT_EQ(bar.ValueText(5), ctl::String(10197));
  bar.resize(741, 12);
  bar.show();
  EXPECT_FALSE(bar.grab().isNull());
}

// Below 1024 the number stays in kilobytes. From there on it is cut down to whole megabytes, never
// rounded up: 999 * 1024 + 1023 KB is one short of 1,000 MB and still shows 999 MB.
TEST(InfoBar, FreeSpaceInKilobytesOrWholeMegabytes) {
  const struct {
    uint64_t kb;
    const char* shown;
  } cases[] = {{0, " 0 KB"},          {999, " 999 KB"},         {1023, " 1,023 KB"},
               {1024, " 1 MB"},       {999 * 1024 + 1023, " 999 MB"}, {1000 * 1024, " 1,000 MB"},
               {1234567ull * 1024, " 1,234,567 MB"}};
  for (const auto& c : cases) EXPECT_EQ(panes::FormatFreeSpace(c.kb), c.shown) << c.kb;
}

TEST(InfoBar, TheLastValueEndsInsideTheBar) {
  // The layout puts the mode value partly past the right edge of the bar.
  for (int language : {1, 2, 5}) {
    SCOPED_TRACE(language);
    struct Case {
      // In language 1 the last value has 38 pixels before the bar's edge: widths 20 and 38 fit
      // where they are, while 72 must move left by 72 - 38 = 34. For the other languages only the
      // bounds are checked.
      int valueWidth, expectShift;
    } cases[] = {{20, 0}, {38, 0}, {72, 72 - 38}};
    for (const Case& c : cases) {
      std::vector<panes::InfoBarItem> items = panes::InfoBarLayout(language, 733), fitted = items;
      panes::FitLastPair(fitted, 733, c.valueWidth);
      const int shift = items.back().left - fitted.back().left;
      EXPECT_GE(shift, 0);
      EXPECT_LE(fitted.back().left + c.valueWidth, 733) << c.valueWidth;
      EXPECT_LE(fitted.back().right, 733);
      // The label moves with its value; the other pieces stay.
      EXPECT_EQ(items[items.size() - 2].left - fitted[fitted.size() - 2].left, shift);
      for (size_t i = 0; i + 2 < items.size(); ++i) EXPECT_EQ(fitted[i], items[i]);
      if (language == 1) EXPECT_EQ(shift, c.expectShift);
    }
  }
}
