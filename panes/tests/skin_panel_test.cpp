// The compact player's display: the title's scrolling, the times it shows,
// the cellular skin's transport pictures and the slim skin's volume gauge.
#include <gtest/gtest.h>

#include "panes/skin_panel.h"
#include "panes/tests/pane_fixture.h"

TEST(SkinPanel, TitleWindowScrollsAndWraps) {
  const QString longTitle = "Interview with the mayor, part two";  // 34 columns
  const QString wide = QString::fromUtf8("\u4f1a\u8b70\u306e\u8a18\u9332\u3068\u4e88\u5b9a\u306e\u78ba\u8a8d\u3067\u3059");
  const struct {
    QString title;
    int scroll, columns;
    QString shown;
  } cases[] = {
      {"Meeting notes", 5, 22, "Meeting notes"},
      {"Exactly twenty-two chr", 3, 22, "Exactly twenty-two chr"},
      {longTitle, 0, 22, "Interview with the may"},
      {longTitle, 1, 22, "nterview with the mayo"},
      {longTitle, 31, 22, "two   Interview with t"},
      {longTitle, 37, 22, "Interview with the may"},  // after the title and its three blanks
      {longTitle, 0, 16, "Interview with t"},
      // Wide characters take two columns and are never cut in half.
      {wide, 0, 22, wide.left(11)},
      {wide, 4, 22, wide.mid(4) + "   "},
      {wide, 12, 22, wide.mid(12) + "   " + wide.left(8)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(panes::ScrolledTitle(c.title, c.scroll, c.columns), c.shown) << c.title.toStdString() << " " << c.scroll;
  EXPECT_EQ(panes::TitleColumns(wide), 26);
}

// The display counts the bytes of the Japanese code page: its two-byte
// symbols take two columns, half-width katakana one; characters it lacks
// take two when wide. No character is cut, not even one beyond the basic
// plane.
TEST(SkinPanel, TitleColumnsCountTwoByteSymbolsAsTwo) {
  const struct {
    const char* title;
    int columns;
  } widths[] = {{"abc", 3},
                {"★①αЖ", 8},            // star, circled one, alpha, Zhe
                {"→×", 4},                        // arrow, times sign
                {"ｱｲｳｴｵ", 5},      // half-width katakana
                {"日本", 4},                        // kanji
                {"café", 4},                           // not in the Japanese code page, narrow
                {"😀𠮷", 4}};               // emoji and a kanji beyond the basic plane
  for (const auto& w : widths) EXPECT_EQ(panes::TitleColumns(QString::fromUtf8(w.title)), w.columns) << w.title;

  const QString stars = QString::fromUtf8("★").repeated(12);
  const QString circled = QString::fromUtf8("①②③④⑤⑥⑦⑧⑨⑩⑪⑫");
  const QString kana = QString::fromUtf8("ｱ").repeated(30);
  const QString emoji = QString::fromUtf8("😀").repeated(12);
  const struct {
    QString title;
    int scroll, columns;
    QString shown;
  } cases[] = {
      {stars, 0, 22, stars.left(11)},
      {stars, 3, 22, stars.left(9) + "   "},
      {circled, 0, 16, circled.left(8)},
      {kana, 0, 22, kana.left(22)},
      {emoji, 0, 22, emoji.left(22)},              // eleven emoji, each two code units
      {emoji, 5, 16, emoji.mid(10) + "  "},        // the last seven, then the blanks
  };
  for (const auto& c : cases) {
    const QString shown = panes::ScrolledTitle(c.title, c.scroll, c.columns);
    EXPECT_EQ(shown, c.shown) << c.title.toStdString() << " " << c.scroll;
    EXPECT_LE(panes::TitleColumns(shown), c.columns);
  }
  // The tool tip holds 79 characters of the title and cuts none in half.
  const QString a78 = QString(78, 'a'), smile = emoji.left(2);
  EXPECT_EQ(panes::TitleTip(a78 + smile + "b"), a78);
  EXPECT_EQ(panes::TitleTip("a" + a78 + smile), "a" + a78);
  EXPECT_EQ(panes::TitleTip(a78.left(77) + smile + "b"), a78.left(77) + smile);
}

// The standard skin's display.
struct StandardSkinPanel : testing::Test {
  panetest::FakePaneHost host;
  CSkinPanel panel;
  void SetUp() override { panel.Create(1, 0, 0); }
};

// A title of two-byte symbols stays in its box and never covers the times.
TEST_F(StandardSkinPanel, ATitleOfSymbolsLeavesTheTimesAlone) {
  panel.SetLengthAndTitle(65, "");
  panel.SetTime(30);
  const QImage plain = panel.grab().toImage();
  for (const char* title : {"①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬"
                            "⑭⑮⑯⑰⑱⑲⑳★☆",
                            "★★★★★★★★★★★★★★"
                            "★★★★★★★★"}) {
    panel.SetTitle(QString::fromUtf8(title));
    EXPECT_EQ(panes::TitleColumns(panel.ShownTitle()), 22) << title;
    const QImage shown = panel.grab().toImage();
    ASSERT_EQ(shown.size(), plain.size());
    EXPECT_NE(shown.copy(56, 0, 144, 18), plain.copy(56, 0, 144, 18)) << "the title is drawn";
    const QRect times(200, 0, plain.width() - 200, plain.height());
    EXPECT_EQ(shown.copy(times), plain.copy(times)) << title;
  }
}

TEST_F(StandardSkinPanel, TimesAndTheTitleOnTheTimer) {
  panel.SetLengthAndTitle(65, "Interview with the mayor, part two");
  panel.SetTime(30);
  EXPECT_EQ(panel.PositionText(), "00:00:30");
  panel.SetTime(90);
  EXPECT_EQ(panel.PositionText(), "00:01:05") << "never beyond the length";
  panel.SetTime(-1);
  EXPECT_EQ(panel.PositionText(), "--:--:--");
  panel.SetLengthAndTitle(-1, "x");
  panel.SetTime(3);
  EXPECT_EQ(panel.PositionText(), "--:--:--") << "no length, no position";

  // A new title starts over at the next whole second, then moves one
  // character a second; a short one stands still.
  panel.SetTitle("Interview with the mayor, part two");
  for (int i = 0; i < 10; ++i) panel.OnTimer();
  EXPECT_EQ(panel.ShownTitle(), "Interview with the may");
  for (int i = 0; i < 20; ++i) panel.OnTimer();
  EXPECT_EQ(panel.ShownTitle(), "terview with the mayor");
  panel.SetTitle("Short");
  for (int i = 0; i < 50; ++i) panel.OnTimer();
  EXPECT_EQ(panel.ShownTitle(), "Short");
}

TEST(SkinPanel, CellularPicturesAndSlimVolume) {
  const struct {
    int state, seconds, frame;
    const char* bitmap;
  } pictures[] = {{1, 1, 0, "IDB_S_C_PLAY_01"}, {1, 0, 0, "IDB_S_C_PLAY_20"}, {1, 45, 0, "IDB_S_C_PLAY_05"},
                  {2, 9, 0, "IDB_S_C_PAUSE"},   {3, 0, 0, "IDB_S_C_REW_01"},  {4, 0, 9, "IDB_S_C_FF_10"},
                  {5, 0, 0, "IDB_S_C_PREV"},    {6, 0, 0, "IDB_S_C_NEXT"},    {0, 0, 0, "IDB_S_C_STOP"},
                  {7, 0, 0, "IDB_S_C_STOP"}};
  for (const auto& c : pictures) EXPECT_EQ(panes::AnimationBitmap(c.state, c.seconds, c.frame), c.bitmap);

  panetest::FakePaneHost host;
  CSkinPanel panel;
  panel.Create(3, 0, 0);
  panel.SetAnimationState(4);
  for (int i = 0; i < 3; ++i) panel.OnTimer();
  EXPECT_EQ(panel.AnimationBitmapShown(), "IDB_S_C_FF_04") << "winding moves a frame every tenth";
  panel.SetAnimationState(1);
  panel.SetTime(2);
  EXPECT_EQ(panel.AnimationBitmapShown(), "IDB_S_C_PLAY_02") << "playing moves a frame every second";

  for (auto [step, columns] : {std::pair{0, 0}, {1, 4}, {6, 21}, {11, 37}})
    EXPECT_EQ(panes::SlimVolumeColumns(step), columns) << step;
}
