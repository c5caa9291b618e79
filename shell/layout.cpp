/*
 * Computes where the main view's controls and panes lie and keeps the sizes behind them within
 * their limits. The two Initial functions build the table from the sizes without checking them, so
 * values read from outside belong through ClampSizes first. Later changes mostly shift boxes:
 * ResizeView updates the sizes and returns the offsets, and LayoutPanes applies these to the
 * table, so it has to run second, with the same mode and the updated sizes. The splitter functions
 * change sizes and table in one step, and SplitterAt tells which splitter a mouse position is on.
 */
#include "shell/layout.h"

#include <algorithm>
#include <initializer_list>

namespace layout {

namespace {

// The lists start on one shared rectangle, and so do the folder panes and the combos; a change has
// to reach the whole group, or its members would no longer cover each other.
constexpr int kLowerLists[] = {kSecondList, kCdList, kWavList};
constexpr int kLowerLeft[] = {kSecondFolders, kCdFolders, kPcTree};
constexpr int kLowerCombos[] = {250, 610, 254};
constexpr int kLowerButtons[] = {2005, 2000, 2545, 1095, 1145};

int Center(const Sizes& s) { return (s.W - kMinWidth) / 2; }
// Half of H1's surplus over its minimum is added, so the grip stays midway: 142 gives 252, 162
// gives 262.
int UpperGripY(const Sizes& s) { return (s.H1 - kMinUpper) / 2 + 252; }
int LowerGripY(const Sizes& s) { return (s.H2 - kMinLower) / 2 + s.H1 + 280; }

// An id missing from the table is skipped; g[id] would add a box for it instead.
void Move(Geometry& g, int id, int dx, int dy) {
  auto it = g.find(id);
  if (it == g.end()) return;
  it->second.x += dx;
  it->second.y += dy;
}

// Meant for boxes with a real size: added to a button's -1, the result would no longer mean that
// the control keeps its own size.
void Grow(Geometry& g, int id, int dw, int dh) {
  auto it = g.find(id);
  if (it == g.end()) return;
  it->second.w += dw;
  it->second.h += dh;
}

template <typename List>
void MoveAll(Geometry& g, const List& ids, int dx, int dy) {
  for (int id : ids) Move(g, id, dx, dy);
}

template <typename List>
void GrowAll(Geometry& g, const List& ids, int dw, int dh) {
  for (int id : ids) Grow(g, id, dw, dh);
}

// The list grows by dx but keeps 10 pixels; the rest of a shrink is
// returned (0 or negative) and moves its left edge.
int GuardWidth(Geometry& g, int list, int dx) {
  Box& b = g[list];
  int width = b.w + dx;
  if (width >= 10) {
    b.w = width;
    return 0;
  }
  // With a width of 100 and dx of -120, width is -20 and rest is -30: the list stops at 10 and its
  // left edge goes 30 to the left, which the caller then takes from the pane beside it.
  int rest = width - 10;
  b.w = 10;
  b.x += rest;
  return rest;
}

}  // namespace

Sizes ClampSizes(Sizes s) {
  // W is raised before the pane widths are clamped against it: std::clamp needs an upper bound not
  // below the lower one, and from 792 up W - 40 is at least 752.
  s.W = std::max(s.W, kMinWidth);
  s.H1 = std::max(s.H1, kMinUpper);
  s.H2 = std::max(s.H2, kMinLower);
  s.H = std::max(s.H, kMinHeightClosed);
  // The pane widths: at least the folder list's own minimum, and room for
  // the recordings list right of them.
  s.W1 = std::clamp(s.W1, 141, s.W - 40);
  s.W2 = std::clamp(s.W2, 141, s.W - 40);
  return s;
}

Geometry InitialButtons(const Sizes& s) {
  const int W = s.W, H1 = s.H1, H2 = s.H2, W1 = s.W1, W2 = s.W2, C = Center(s);
  Geometry g;
  auto at = [&g](int id, int x, int y) { g[id] = {x, y}; };
  at(1000, 5, 124), at(1005, 50, 124), at(1010, 125, 124), at(1015, 175, 124), at(1020, 220, 124);
  at(1025, 270, 124), at(1030, 315, 124), at(1035, 374, 127), at(1040, 408, 131), at(1045, 490, 131);
  at(1050, 519, 124), at(1055, 15, 47), at(1060, 65, 47), at(1065, 110, 47), at(1070, 225, 47);
  at(1075, 270, 47), at(1080, 315, 47), at(1085, 736, 47), at(1090, 374, 163), at(1130, 414, 163);
  at(1100, 454, 163), at(1105, 494, 163), at(1110, 534, 163), at(1115, 574, 163), at(2540, 624, 163);
  at(1140, 684, 163), at(1125, 734, 163);
  at(2685, W - 181, 8), at(2690, W - 121, 8), at(2680, W - 61, 8);
  at(1150, W - 58, H1 + 193), at(2530, C + 420, H1 + 193), at(2535, C + 340, H1 + 193), at(2575, C + 387, H1 + 204);
  at(2550, 10, 163), at(2555, 75, 172), at(1095, 120, H1 + 197), at(2545, 35, H1 + 197), at(1145, 205, H1 + 197);
  at(2005, 13, H1 + 193), at(2000, 13, H1 + 193), at(2790, 41, 163), at(2560, 114, 172);
  // Each vertical grip starts at its folder pane's right edge, 10 + the pane's width; the
  // splitters' limits count on this offset.
  at(2570, W1 + 10, UpperGripY(s)), at(2580, W2 + 10, (H2 - kMinLower) / 2 + H1 + 280);
  at(2565, W - 12, s.H - 12);
  return g;
}

Geometry InitialPanes(const Sizes& s) {
  const int W = s.W, H1 = s.H1, H2 = s.H2, W1 = s.W1, W2 = s.W2;
  Geometry g;
  // The folder pane ends at W1 + 10, a gap of 7 follows, and the list stops 10 short of the right
  // edge: with 792 and 141 it spans 158 to 782. Both panes end at H1 + 190.
  g[kMainList] = {W1 + 17, 195, W - W1 - 27, H1 - 5};
  g[kMainFolders] = {10, 217, W1, H1 - 27};
  g[249] = {10, 195, W1, 19};
  for (int id : kLowerLists) g[id] = {W2 + 17, H1 + 223, W - W2 - 27, H2 - 5};
  for (int id : kLowerLeft) g[id] = {10, H1 + 245, W2, H2 - 27};
  for (int id : kLowerCombos) g[id] = {10, H1 + 223, W2, 19};
  g[kInfoBar] = {8, s.H - 16, 733, 12};
  g[kTimeDisplay] = {5, 7, W - 200, 30};
  g[512] = {10, 217, 141, 115};
  return g;
}

int MinHeightFor(int mode) { return IsOpen(mode) ? kMinHeightOpen : kMinHeightClosed; }

// Modes pair up as 0 with 3, 1 with 4 and 2 with 5, so closing and reopening leads back to the
// same mode.
int ModeOnClose(int mode) { return mode == 3 ? 0 : mode == 4 ? 1 : 2; }
int ModeOnOpen(int mode) { return mode == 0 ? 3 : mode == 1 ? 4 : 5; }

int ViewModeFromProfile(const std::string& text) {
  if (text == "CLOSETRANS") return 0;
  if (text == "CLOSECONVERT") return 1;
  if (text == "TRANS") return 3;
  if (text == "CONVERT") return 4;
  if (text == "CDR") return 5;
  return 2;
}

// Some modes share a text, so the way back is not exact: 5 is written as TRANS and read as 3, 2 is
// written as CLOSETRANS and read as 0.
std::string ViewModeToProfile(int mode) {
  switch (mode) {
    case 1: return "CLOSECONVERT";
    case 4: return "CONVERT";
    case 3:
    case 5: return "TRANS";
    default: return "CLOSETRANS";
  }
}

SizeChange ResizeView(Sizes& s, int mode, int cx, int cy) {
  SizeChange c;
  c.dx = cx - s.W;
  c.dy = cy - s.H;
  s.W = cx;
  s.H = cy;
  // The old heights are kept because the corrections below may pass pixels from one area to the
  // other; dH1 and dH2 report the final result and add up to dy.
  int h1 = s.H1, h2 = s.H2;
  if (!IsOpen(mode)) {
    s.H1 += c.dy;
  } else {
    s.H1 += c.dy / 2;
    // The remainder, not a second half, so that no odd pixel is lost: dy of 5 gives 2 and 3.
    s.H2 += c.dy - c.dy / 2;
    if (s.H2 < kMinLower) {
      // The upper area pays for what the lower one lacks: 200 and 140 with dy of -40 become 180
      // and 120, then 170 and 130.
      s.H1 -= kMinLower - s.H2;
      s.H2 = kMinLower;
    }
  }
  if (s.H1 < kMinUpper) {
    // Checked last, so the upper minimum wins when the height is too small for both.
    s.H2 -= kMinUpper - s.H1;
    s.H1 = kMinUpper;
  }
  c.dH1 = s.H1 - h1;
  c.dH2 = s.H2 - h2;
  return c;
}

// The table must hold the buttons as well as the panes, since g[id] would create a missing box.
// Most boxes are shifted, so applying one change twice moves them twice.
void LayoutPanes(Geometry& g, const Sizes& s, int mode, const SizeChange& c) {
  // 1. The recordings lists keep at least 10 pixels; the folder panes left
  // of them give up the rest.
  int s1 = GuardWidth(g, kMainList, c.dx);
  if (s1) {
    Grow(g, kMainFolders, s1, 0);
    Grow(g, 249, s1, 0);
    Move(g, 2570, s1, 0);
  }
  // A copy from before GuardWidth changes the box; the distance its left edge moved is passed on
  // to the other two lists.
  Box second = g[kSecondList];
  int s2 = GuardWidth(g, kSecondList, c.dx);
  for (int id : {kCdList, kWavList}) {
    g[id].w = g[kSecondList].w;
    g[id].x += g[kSecondList].x - second.x;
  }
  if (s2) {
    GrowAll(g, kLowerLeft, s2, 0);
    GrowAll(g, kLowerCombos, s2, 0);
    Move(g, 2580, s2, 0);
  }

  auto moveLowerArea = [&g](int dy) {
    MoveAll(g, kLowerLists, 0, dy);
    MoveAll(g, kLowerLeft, 0, dy);
    MoveAll(g, kLowerCombos, 0, dy);
    MoveAll(g, kLowerButtons, 0, dy);
  };
  auto growLower = [&g](int dh) {
    GrowAll(g, kLowerLists, 0, dh);
    GrowAll(g, kLowerLeft, 0, dh);
  };
  // 2. and 3. The heights.
  if (!IsOpen(mode)) {
    // 137 is kMinUpper less the 5 that InitialPanes takes off for the list's height.
    if (g[kMainList].h + c.dy >= 137) {
      Grow(g, kMainList, 0, c.dy);
      Grow(g, kMainFolders, 0, c.dy);
      moveLowerArea(c.dy);
    } else {
      growLower(c.dy);
    }
  } else {
    Grow(g, kMainList, 0, c.dH1);
    Grow(g, kMainFolders, 0, c.dH1);
    if (c.dH1 != 0) {
      moveLowerArea(c.dH1);
      growLower(c.dH2);
    } else {
      // dH1 and dH2 add up to dy, so with dH1 at zero the whole change belongs to the lower area.
      growLower(c.dy);
    }
  }

  // 4. What moves whatever the mode.
  int down = IsOpen(mode) ? c.dH1 : c.dy;
  Move(g, 1150, c.dx, down);
  // Set from the sizes, not shifted, because rounded halves do not add up: two steps of one pixel
  // would add 0 twice, where a surplus of 2 calls for 1.
  g[2570].y = UpperGripY(s);
  g[2580].y = LowerGripY(s);
  g[2575].x = Center(s) + 387;
  g[2535].x = Center(s) + 340;
  g[2530].x = Center(s) + 420;
  for (int id : {2575, 2535, 2530}) Move(g, id, 0, c.dH1);
  Grow(g, kTimeDisplay, c.dx, 0);
  Move(g, kInfoBar, 0, c.dy);
  Move(g, 2565, c.dx, c.dy);
  for (int id : {2685, 2680, 2690}) Move(g, id, c.dx, 0);
}

int MoveUpperSplitter(Geometry& g, Sizes& s, int dx, bool calendarMode) {
  Box& grip = g[2570];
  // The limits are those of ClampSizes plus 10, and dx becomes the distance really possible: from
  // 151, a pull of -20 gives 0.
  dx = std::clamp(grip.x + dx, 151, s.W - 30) - grip.x;
  // In calendar mode the boxes still move, but W1 keeps its width.
  if (!calendarMode) s.W1 += dx;
  Move(g, kMainList, dx, 0);
  Grow(g, kMainList, -dx, 0);
  Grow(g, kMainFolders, dx, 0);
  Grow(g, 249, dx, 0);
  grip.x += dx;
  grip.y = UpperGripY(s);
  return dx;
}

int MoveLowerSplitter(Geometry& g, Sizes& s, int dx) {
  Box& grip = g[2580];
  dx = std::clamp(grip.x + dx, 151, s.W - 30) - grip.x;
  s.W2 += dx;
  // Moving by dx and growing by -dx leaves the right edges in place.
  MoveAll(g, kLowerLists, dx, 0);
  GrowAll(g, kLowerLists, -dx, 0);
  GrowAll(g, kLowerLeft, dx, 0);
  GrowAll(g, kLowerCombos, dx, 0);
  grip.x += dx;
  grip.y = LowerGripY(s);
  return dx;
}

int MoveHorizontalSplitter(Geometry& g, Sizes& s, int dy) {
  // Neither area gives more than its surplus: with H1 150 and H2 140, dy is held between -8 and
  // 10.
  dy = std::max(dy, kMinUpper - s.H1);
  dy = std::min(dy, s.H2 - kMinLower);
  s.H1 += dy;
  s.H2 -= dy;
  Grow(g, kMainList, 0, dy);
  Grow(g, kMainFolders, 0, dy);
  MoveAll(g, kLowerLists, 0, dy);
  GrowAll(g, kLowerLists, 0, -dy);
  MoveAll(g, kLowerLeft, 0, dy);
  GrowAll(g, kLowerLeft, 0, -dy);
  // The combos keep their height of 19, so they only move.
  MoveAll(g, kLowerCombos, 0, dy);
  MoveAll(g, kLowerButtons, 0, dy);
  Move(g, 1150, 0, dy);
  g[2570].y = UpperGripY(s);
  g[2580].y = LowerGripY(s);
  g[2575].x = Center(s) + 387;
  g[2535].x = Center(s) + 340;
  g[2530].x = Center(s) + 420;
  for (int id : {2575, 2535, 2530}) Move(g, id, 0, dy);
  return dy;
}

void PlaceBottomStrip(Geometry& g, const Sizes& s) {
  // Placed anew from W and H, so the sizes must already hold the new height.
  g[kInfoBar] = {8, s.H - 16, 733, 12};
  g[2565] = {s.W - 12, s.H - 12, 12, 12};
}

int SplitterAt(const Geometry& g, const Sizes& s, int mode, bool calendarMode, int x, int y) {
  auto inBand = [&](int list) {
    auto it = g.find(list);
    if (it == g.end()) return false;
    const Box& b = it->second;
    // The band is the gap of 7 between folder pane and list, x 151 to 157 for a width of 141.
    return x >= b.x - 7 && x <= b.x - 1 && y >= b.y && y < b.y + b.h;
  };
  if (!calendarMode && inBand(kMainList)) return 1;
  if (IsOpen(mode) && inBand(kSecondList)) return 2;
  if (IsOpen(mode)) {
    auto it = g.find(kSecondList);
    if (it != g.end()) {
      const Box& b = it->second;
      // With the list at H1 + 223, the strip runs from H1 + 190, where the upper panes end, to H1
      // + 222.
      if (x >= 202 && x <= b.x + b.w && y >= b.y - 33 && y <= b.y - 1 && HorizontalGripEnabled(s)) return 3;
    }
  }
  return 0;
}

}  // namespace layout
