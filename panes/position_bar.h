// CPositionBar: the seek bar of the main view. Its range is the current
// recording's length in seconds, its thumb the play position; it carries
// the recording's 16 index marks (milliseconds, 0 an empty slot, a mark at
// second 0 stored as 1, packed and unsorted) and the start and end markers
// of the A-B section (seconds). It reports to its parent through
// `scrolled` (the scroll codes below) and asks the controller through the
// pane host (permissions, undo records, button states).
#pragma once
#include <QPixmap>
#include <QWidget>
#include <array>

#include "panes/time_pos_dlg.h"

namespace posbar {

using Marks = std::array<int, 16>;
constexpr int kMarkCount = 16;
// Scroll codes of `scrolled`.
enum : int { kPageLeft = 2, kPageRight = 3, kThumbPosition = 4, kThumbTrack = 5, kEndScroll = 8 };

// The geometry PosToX and XToPos work on: left margin L, right edge R and
// thumb width W; the track runs from L + 4 over R - W - L pixels.
struct Track {
  int left = 0, right = 0, thumbWidth = 0;
};
int PosToX(int second, int minimum, int maximum, const Track& track);
// 0 at or left of the track's start; the range minimum on a track of no width.
int XToPos(int x, int minimum, int maximum, const Track& track);
// The second a click in jump-to-click mode goes to: the minimum plus the
// range times the click's offset along the track, to the nearest second,
// within the range.
int ClickToPos(int x, int minimum, int maximum, const Track& track);

// The stored value of a mark at a second (1 for second 0).
inline int MarkValue(int second) { return second <= 0 ? 1 : second * 1000; }
// Slots in use (the marks are packed).
int MarkCount(const Marks& marks);
// Whether a mark other than slot `except` lies in the second (its value
// divided by 1000 equals it). The one rule of the bar's drags and key steps
// and of the time-position dialog.
bool SecondHoldsMark(const Marks& marks, int second, int except = -1);
// The slot of the mark whose value is that of the second, -1 for none.
int FindMark(const Marks& marks, int second);
// Adds a mark at the second: 1 added, 0 one is there, -1 all slots used.
int AddMark(Marks& marks, int second);
// Deletes slot `selected`, or without one (-1) the mark with the largest
// value not above position x 1000 + 999; the later marks move down. The
// deleted slot, or -1.
int DeleteMark(Marks& marks, int selected, int position);
// The smallest mark above position x 1000 + 999 within [lowMs, highMs],
// else the smallest in that span; -1 when there is none. In ms.
int NextMark(const Marks& marks, int position, int lowMs, int highMs);
// The smallest mark in ms, or INT_MAX when there is none.
int FirstMark(const Marks& marks);
// A key step of a mark: its second + step, skipping seconds that hold
// another mark; -1 when the step would leave 0 .. maximum - 1.
int StepMark(const Marks& marks, int slot, int step, int maximum);

}  // namespace posbar

class CPositionBar : public QWidget, public ITimePosTarget {
  Q_OBJECT
 public:
  explicit CPositionBar(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum, bool repaint = true);
  void SetRangeMarkers(int start, int end, bool repaint = true);
  // Moves the thumb and lets the controller update the mark buttons.
  void SetPos(int second);
  // Clamps to the range; repaints when it changed.
  void SetPosNotify(int second);
  int GetPos() const { return m_nPos; }
  int GetMin() const { return m_nMin; }
  int GetMax() const { return m_nMax; }
  int GetPageStep() const { return m_nPage; }
  int GetSectionStart() const { return m_nStart; }
  int GetSectionEnd() const { return m_nEnd; }

  // Marks: null clears them. GetIndexMarks answers the modified flag.
  void SetIndexMarks(const posbar::Marks* marks, bool modified);
  bool GetIndexMarks(posbar::Marks& out) const;
  const posbar::Marks& Marks() const { return m_marks; }
  void SetMarkValue(int slot, int value);
  bool IsModified() const { return m_bModified; }
  void SetModified() { m_bModified = true; }
  void ClearModified() { m_bModified = false; }
  int GetFirstMark() const;
  // The slot of the mark at the position, else 16 and whether a slot is free.
  int FindMarkAtPos(bool* canAdd) const;
  int AddMarkAtPos();
  bool DeleteMark();
  void JumpToNextMark();
  int GetSelectedMark() const { return m_nSelectedMark; }
  void SelectMark(int slot);
  void SelectStartMarker(bool on);
  void SelectEndMarker(bool on);

  // A click on the track jumps there (SB_THUMBPOSITION) instead of paging.
  void SetJumpToClick(bool jump) { m_bJumpToClick = jump; }
  bool IsJumpToClick() const { return m_bJumpToClick; }
  // The Left and Right keys (-1, +1), forwarded by the view.
  void OnKeyStep(int step);
  void EnableBar(bool on);
  // Runs the time-position dialog for target 1 thumb, 2 start, 3 end, 4
  // the selected mark (the context menu's command 10284).
  void OnEditTime(int target);
  // The time-position dialog's target: the play position, section or mark.
  void TimeLimits(int mode, int& initial, int& lower, int& upper) const override;
  void SetTime(int mode, int seconds) override;
  bool SecondHoldsMark(int mode, int second) const override;
  int ContextTarget() const { return m_nMenuTarget; }
  // The user drags the thumb, a marker or a mark.
  bool IsGrabbed() const { return m_nGrab != 0; }
  // Where a mark (its slot) or a section marker (2 start, 3 end) is drawn:
  // its hit rectangle, at the drag place while it is dragged.
  QRect MarkRect(int slot) const;
  QRect SectionMarkerRect(int kind) const;
  // What the mouse rests on: the mark's slot (-1 none), and the markers.
  int HoverMark() const { return m_nHoverMark; }
  bool IsStartMarkerHover() const { return m_bStartHover; }
  bool IsEndMarkerHover() const { return m_bEndHover; }
  bool IsStartMarkerSelected() const { return m_bStartSelected; }
  bool IsEndMarkerSelected() const { return m_bEndSelected; }

  posbar::Track TrackGeometry() const;
  int XOfSecond(int second) const { return posbar::PosToX(second, m_nMin, m_nMax, TrackGeometry()); }

 signals:
  // code: posbar::kPageLeft ... kEndScroll; position in seconds.
  void scrolled(int code, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect ThumbRect() const;
  QRect MarkRectAt(int x) const;
  QRect MarkerRectAt(int x) const;
  void EndGrab(QPoint at);
  // The hover flags of the marks and markers follow the point (no point: none).
  void UpdateHover(const QPoint* at);

  int m_nMin = 0, m_nMax = 0, m_nPos = 0, m_nPage = 0;
  int m_nStart = 0, m_nEnd = 0;
  posbar::Marks m_marks{};
  bool m_bModified = false;
  int m_nSelectedMark = -1;
  bool m_bStartSelected = false, m_bEndSelected = false;
  int m_nMenuTarget = 0;
  // A drag: 0 none, 1 thumb, 2 start marker, 3 end marker, 4 mark (its slot).
  int m_nGrab = 0;
  int m_nGrabSlot = -1;
  int m_nDragX = 0;  // where the grabbed item is drawn (the x of PosToX)
  int m_nPending = 0;
  bool m_bMoved = false;
  bool m_bThumbHover = false;
  int m_nHoverMark = -1;
  bool m_bStartHover = false, m_bEndHover = false;
  bool m_bJumpToClick = false;
  QPixmap m_thumb[4];  // normal, hover, pressed, disabled
};
