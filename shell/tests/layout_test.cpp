/*
 * Checks the arithmetic that places the main window's panes and buttons, without opening a window.
 * Sizes holds the window's width and height, two folder widths and the heights of the upper and
 * lower areas; Geometry maps ids to boxes. A resize takes two steps in a fixed order: ResizeView
 * updates the sizes and returns the change, then LayoutPanes applies that change to the boxes. The
 * splitter functions update both at once and return the distance they accepted.
 */
#include "shell/layout.h"

#include <gtest/gtest.h>

namespace layout {
namespace {

// Height is 244 plus the upper area, 244 + 142 = 386. The lower area's 130 is kept in the sizes
// though it adds nothing while closed.
Sizes Closed() { return {792, 386, 141, 141, 142, 130}; }
// Open, the lower area counts too: 244 + 142 + 130 = 516. Both areas stand at their minimum here.
Sizes Open() { return {792, 516, 141, 141, 142, 130}; }

// Buttons and panes are computed separately but moved together, so they are joined in one map. The
// boxes must come from the same sizes the test goes on with, since later calls shift them by
// differences.
Geometry Start(const Sizes& s) {
  Geometry g = InitialButtons(s);
  for (auto& [id, box] : InitialPanes(s)) g[id] = box;
  return g;
}

TEST(Layout, ResizeSharesTheHeightBetweenTheAreas) {
  struct Case {
    const char* what;
    int mode;
    Sizes before;
    int cx, cy;
    Sizes after;
    SizeChange change;
  };
  // The change reads width, height, upper area, lower area. In the second row 617 - 516 = 101
  // splits into 50 and 51, giving 142 + 50 = 192 and 130 + 51 = 181. In the last row the upper
  // area cannot shrink, so the lower height drops to 120 even though that area is closed.
  const Case cases[] = {
      {"closed: the upper area takes all", 0, Closed(), 892, 486, {892, 486, 141, 141, 242, 130}, {100, 100, 100, 0}},
      {"open: half each, the odd pixel below", 3, Open(), 792, 617, {792, 617, 141, 141, 192, 181}, {0, 101, 50, 51}},
      {"open: the lower area keeps 130", 4, {792, 574, 141, 141, 200, 130}, 792, 554,
       {792, 554, 141, 141, 180, 130}, {0, -20, -20, 0}},
      {"closed: the upper area keeps 142", 0, Closed(), 792, 376, {792, 376, 141, 141, 142, 120}, {0, -10, 0, -10}},
  };
  for (const Case& c : cases) {
    Sizes s = c.before;
    EXPECT_EQ(ResizeView(s, c.mode, c.cx, c.cy), c.change) << c.what;
    EXPECT_EQ(s, c.after) << c.what;
  }
}

TEST(Layout, PanesFollowASizeChange) {
  // Wider and taller, lower area closed: the upper lists grow, the lower
  // area and the bottom strip move down, the right-hand buttons move right.
  Sizes s = Closed();
  Geometry g = Start(s);
  Geometry before = g;
  SizeChange c = ResizeView(s, 0, 892, 436);
  // The sizes passed are already the new ones, with H1 at 192. The change carries the +100 and +50
  // by which the boxes move or grow.
  LayoutPanes(g, s, 0, c);
  EXPECT_EQ(g[kMainList].w, before[kMainList].w + 100);
  EXPECT_EQ(g[kMainList].h, before[kMainList].h + 50);
  EXPECT_EQ(g[kMainFolders].h, before[kMainFolders].h + 50);
  EXPECT_EQ(g[kSecondList].y, before[kSecondList].y + 50);
  EXPECT_EQ(g[kCdList].w, g[kSecondList].w);
  EXPECT_EQ(g[2005].y, before[2005].y + 50);
  EXPECT_EQ(g[1150].x, before[1150].x + 100);
  EXPECT_EQ(g[2685].x, before[2685].x + 100);
  EXPECT_EQ(g[kInfoBar].y, before[kInfoBar].y + 50);
  EXPECT_EQ(g[2565].x, before[2565].x + 100);
  EXPECT_EQ(g[kTimeDisplay].w, before[kTimeDisplay].w + 100);
  // The grip stays centred and so moves by half the growth: (192 - 142) / 2 + 252 = 277.
  EXPECT_EQ(g[2570].y, (s.H1 - 142) / 2 + 252);
  EXPECT_EQ(g[2575].x, (892 - 792) / 2 + 387);

  // Open: the upper lists take dH1, the lower ones move by it and grow by dH2.
  s = Open();
  g = Start(s);
  before = g;
  // 537 - 516 = 21, so the upper area gets 10 and the lower one 11.
  c = ResizeView(s, 3, 792, 537);
  LayoutPanes(g, s, 3, c);
  EXPECT_EQ(g[kMainList].h, before[kMainList].h + 10);
  EXPECT_EQ(g[kSecondList].y, before[kSecondList].y + 10);
  EXPECT_EQ(g[kSecondList].h, before[kSecondList].h + 11);
  EXPECT_EQ(g[kSecondFolders].h, before[kSecondFolders].h + 11);
  EXPECT_EQ(g[2575].y, before[2575].y + 10);
  // The division drops the odd half: H2 is 141, so 11 / 2 gives 5, and 5 + 152 + 280 = 437.
  EXPECT_EQ(g[2580].y, (s.H2 - 130) / 2 + s.H1 + 280);
}

TEST(Layout, ARecordingsListKeepsTenPixelsAndTheFolderPaneGivesUpTheRest) {
  Sizes s = Closed();
  Geometry g = Start(s);
  Box list = g[kMainList], folders = g[kMainFolders], grip = g[2570];
  // The change is made up by hand and the sizes stay as they were. The list is 624 wide, so 700
  // less would leave it negative: it stops at 10 and the remaining -86 moves its left edge and
  // narrows the folder pane.
  LayoutPanes(g, s, 0, {-700, 0, 0, 0});
  const int rest = list.w - 700 - 10;
  EXPECT_EQ(g[kMainList].w, 10);
  EXPECT_EQ(g[kMainList].x, list.x + rest);
  EXPECT_EQ(g[kMainFolders].w, folders.w + rest);
  EXPECT_EQ(g[2570].x, grip.x + rest);
  // A main list already at its lowest height keeps it: the lower area stays.
  g = Start(s);
  Box lowerButton = g[2005], lowerList = g[kSecondList];
  LayoutPanes(g, s, 0, {0, -1, -1, 0});
  EXPECT_EQ(g[kMainList].h, 137);
  EXPECT_EQ(g[2005], lowerButton);
  // The pixel the main list could not give up comes off the second list instead.
  EXPECT_EQ(g[kSecondList].h, lowerList.h - 1);
}

TEST(Layout, SplittersStopAtTheirLimits) {
  struct Case {
    const char* what;
    int kind;  // 1 upper, 2 lower, 3 horizontal
    Sizes sizes;
    int delta, accepted;
    bool calendar;
  };
  // With the splitter at 151 and a width of 792, a move of 1000 is cut to 792 - 30 - 151 = 611.
  // The lower area can give up 200 - 130 = 70, so 100 is cut to 70.
  const Case cases[] = {
      {"upper: not left of 151", 1, Closed(), -50, 0, false},
      {"upper: not within 30 of the right", 1, Closed(), 1000, 792 - 30 - 151, false},
      {"upper: in between", 1, Closed(), 40, 40, false},
      {"lower: the same limits", 2, Open(), -10, 0, false},
      {"horizontal: the upper area keeps 142", 3, Open(), -20, 0, false},
      {"horizontal: the lower area keeps 130", 3, {792, 586, 141, 141, 142, 200}, 100, 70, false},
      {"horizontal: down within", 3, {792, 586, 141, 141, 142, 200}, 30, 30, false},
  };
  for (const Case& c : cases) {
    Sizes s = c.sizes;
    Geometry g = Start(s);
    int accepted = c.kind == 1   ? MoveUpperSplitter(g, s, c.delta, c.calendar)
                   : c.kind == 2 ? MoveLowerSplitter(g, s, c.delta)
                                 : MoveHorizontalSplitter(g, s, c.delta);
    EXPECT_EQ(accepted, c.accepted) << c.what;
  }
  // The upper splitter widens the folder list; in calendar mode the
  // remembered folder width stays.
  Sizes s = Closed();
  Geometry g = Start(s);
  MoveUpperSplitter(g, s, 40, false);
  EXPECT_EQ(s.W1, 181);
  EXPECT_EQ(g[kMainFolders].w, 181);
  EXPECT_EQ(g[kMainList].x, 141 + 17 + 40);
  // Starts from the 181 left by the move before. Had the width been stored, it would now be 151.
  MoveUpperSplitter(g, s, -30, true);
  EXPECT_EQ(s.W1, 181);
  // The horizontal splitter moves the lower area and the buttons with it.
  s = {792, 586, 141, 141, 142, 200};
  g = Start(s);
  Box button = g[2545], lower = g[kSecondList];
  MoveHorizontalSplitter(g, s, 30);
  EXPECT_EQ(s.H1, 172);
  // What the upper area gains the lower one loses, so H1 + H2 stays at 342.
  EXPECT_EQ(s.H2, 170);
  EXPECT_EQ(g[2545].y, button.y + 30);
  EXPECT_EQ(g[kSecondList].y, lower.y + 30);
  EXPECT_EQ(g[kSecondList].h, lower.h - 30);
}

TEST(Layout, ViewModes) {
  // mode: close, open, profile text, min height
  const struct {
    int mode, close, open;
    const char* text;
    int minHeight;
  } cases[] = {{0, 2, 3, "CLOSETRANS", 386},  {1, 2, 4, "CLOSECONVERT", 386}, {2, 2, 5, "CLOSETRANS", 386},
               {3, 0, 5, "TRANS", 516},       {4, 1, 5, "CONVERT", 516},      {5, 2, 5, "TRANS", 516}};
  // Modes 3 to 5 have the lower area open. Opening 0, 1 or 2 gives 3, 4 or 5, and closing those
  // leads back to 0, 1 or 2.
  for (const auto& c : cases) {
    EXPECT_EQ(ModeOnClose(c.mode), c.close) << c.mode;
    EXPECT_EQ(ModeOnOpen(c.mode), c.open) << c.mode;
    EXPECT_EQ(ViewModeToProfile(c.mode), c.text) << c.mode;
    EXPECT_EQ(MinHeightFor(c.mode), c.minHeight) << c.mode;
  }
  // Reading does not always reverse writing: 2 is written as CLOSETRANS and read as 0, 5 is
  // written as TRANS and read as 3. The match is case-sensitive, and an unknown text gives 2.
  const std::pair<const char*, int> read[] = {{"CLOSETRANS", 0}, {"CLOSECONVERT", 1}, {"TRANS", 3},
                                              {"CONVERT", 4},    {"CDR", 5},          {"trans", 2}, {"", 2}};
  for (const auto& [text, mode] : read) EXPECT_EQ(ViewModeFromProfile(text), mode) << text;
}

TEST(Layout, StartPositionsAndDamagedProfileSizes) {
  Sizes s{892, 406, 161, 141, 162, 130};
  Geometry g = InitialButtons(s);
  EXPECT_EQ(g[2685], (Box{711, 8}));
  // Half of the 100 pixels above the minimum width goes to the left of this button, hence 50 +
  // 420.
  EXPECT_EQ(g[2530], (Box{50 + 420, 162 + 193}));
  EXPECT_EQ(g[2570], (Box{171, 262}));
  EXPECT_EQ(g[2580], (Box{151, 162 + 280}));
  Geometry p = InitialPanes(s);
  EXPECT_EQ(p[kMainList], (Box{178, 195, 892 - 161 - 27, 157}));
  EXPECT_EQ(p[kSecondFolders], (Box{10, 162 + 245, 141, 103}));
  // A hand-edited profile never gives panes below their minimum.
  EXPECT_EQ(ClampSizes({-5, 0, -1, 99999, 3, -300}), (Sizes{792, 386, 141, 752, 142, 130}));
  EXPECT_EQ(ClampSizes(Closed()), Closed());
}

TEST(Layout, SplitterBands) {
  Sizes s = Open();
  Geometry g = Start(s);
  Box list = g[kMainList];
  // The result is 1 for the upper splitter, 2 for the lower, 3 for the horizontal and 0 for none.
  // The vertical bands lie just left of their list; a point inside the list belongs to the list.
  EXPECT_EQ(SplitterAt(g, s, 3, false, list.x - 3, list.y + 5), 1);
  EXPECT_EQ(SplitterAt(g, s, 3, true, list.x - 3, list.y + 5), 0);  // not in calendar mode
  EXPECT_EQ(SplitterAt(g, s, 3, false, list.x + 3, list.y + 5), 0);
  Box lower = g[kSecondList];
  EXPECT_EQ(SplitterAt(g, s, 3, false, lower.x - 1, lower.y + 1), 2);
  // The horizontal one only while either area is above its minimum.
  EXPECT_EQ(SplitterAt(g, s, 3, false, 300, lower.y - 10), 0);
  // Only the size changes and the boxes stay, so the same point now hits because the upper area
  // has 8 pixels to give.
  s.H1 = 150;
  EXPECT_EQ(SplitterAt(g, s, 3, false, 300, lower.y - 10), 3);
  EXPECT_EQ(SplitterAt(g, s, 0, false, 300, lower.y - 10), 0);
}

}  // namespace
}  // namespace layout
