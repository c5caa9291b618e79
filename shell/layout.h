// The arithmetic of the main view's fixed layout: where every control and
// pane starts, how a change of the window's size is shared out between the
// upper and the lower area, how the splitters move, and which view mode
// follows which. Pure functions over a table of rectangles, so that the
// controller only applies what they decide.
#pragma once
#include <map>
#include <string>

namespace layout {

// The panes and displays in the table, beside the view's own controls,
// which keep their control ids (buttons 1000 ... 2790, combos 249, 250,
// 610, 254, grips 2565, 2570, 2575, 2580, the calendar 512).
enum Item : int {
  kMainList = 90001,
  kSecondList,
  kCdList,
  kWavList,
  kMainFolders,
  kSecondFolders,
  kCdFolders,
  kPcTree,
  kInfoBar,
  kTimeDisplay,
};

struct Box {
  int x = 0, y = 0, w = -1, h = -1;  // w and h -1: the control keeps its own size
  bool operator==(const Box&) const = default;
};
using Geometry = std::map<int, Box>;

// The sizes the view keeps in the profile (WIDTH, HEIGHT, FOLDER_WIDTH1,
// FOLDER_WIDTH2, FOLDER_HEIGHT1, FOLDER_HEIGHT2).
struct Sizes {
  int W = 792, H = 386, W1 = 141, W2 = 141, H1 = 142, H2 = 130;
  bool operator==(const Sizes&) const = default;
};
constexpr int kMinWidth = 792;
constexpr int kMinHeightClosed = 386, kMinHeightOpen = 516;
constexpr int kMinUpper = 142, kMinLower = 130;

// Profile values as read: each size at least its minimum (a damaged or
// hand-edited profile never makes panes of negative size).
Sizes ClampSizes(Sizes s);

// Where the view's skinned buttons start.
Geometry InitialButtons(const Sizes& s);
// Where the panes, combos and displays start.
Geometry InitialPanes(const Sizes& s);

// The lower area is open in view modes 3 to 5.
inline bool IsOpen(int mode) { return mode >= 3 && mode <= 5; }
int MinHeightFor(int mode);
// Close (2000) and open (2005) buttons.
int ModeOnClose(int mode);
int ModeOnOpen(int mode);
// "VIEW_MODE" of the profile and back.
int ViewModeFromProfile(const std::string& text);
std::string ViewModeToProfile(int mode);

// A new client size cx by cy: W, H, H1 and H2 follow; the offsets to give
// LayoutPanes.
struct SizeChange {
  int dx = 0, dy = 0, dH1 = 0, dH2 = 0;
  bool operator==(const SizeChange&) const = default;
};
SizeChange ResizeView(Sizes& s, int mode, int cx, int cy);

// Moves every pane relative to where it is after a size change.
void LayoutPanes(Geometry& g, const Sizes& s, int mode, const SizeChange& c);
// Whether the horizontal splitter grip can move.
inline bool HorizontalGripEnabled(const Sizes& s) { return s.H1 > kMinUpper || s.H2 > kMinLower; }

// The splitters; each returns the distance it accepted.
int MoveUpperSplitter(Geometry& g, Sizes& s, int dx, bool calendarMode);
int MoveLowerSplitter(Geometry& g, Sizes& s, int dx);
int MoveHorizontalSplitter(Geometry& g, Sizes& s, int dy);

// The info bar and the size grip after the lower area opened or closed.
void PlaceBottomStrip(Geometry& g, const Sizes& s);

// Which splitter a mouse position in the view grabs: 0 none, 1 upper
// vertical, 2 lower vertical, 3 horizontal.
int SplitterAt(const Geometry& g, const Sizes& s, int mode, bool calendarMode, int x, int y);

}  // namespace layout
