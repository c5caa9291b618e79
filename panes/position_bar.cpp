/*
 * Implements a horizontal seek bar that also holds index marks and the A and B limits of a
 * repeated section. The posbar functions are plain arithmetic on pixels, seconds and the mark
 * table; CPositionBar keeps the state and calls them. Positions are whole seconds, while marks are
 * stored in milliseconds in a table that ends at its first 0. A press picks what is grabbed (1
 * thumb, 2 section start, 3 section end, 4 mark), moves track it, and EndGrab commits it.
 * Listeners learn of user movement by the scrolled signal, and the host is told about undo and
 * buttons.
 */
#include "panes/position_bar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "foundation/controls/skin.h"
#include "foundation/messages.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "panes/time_pos_dlg.h"

namespace posbar {

// Maps a second to the thumb's left edge. With left 0, right 219 and thumbWidth 19 the travel is
// 200 pixels, so second 30 of 0 to 60 gives 4 + 200 * 30 / 60 = 104. The product is 64-bit because
// pixels times seconds can pass the int range.
int PosToX(int second, int minimum, int maximum, const Track& t) {
  const int start = t.left + 4;
  if (second <= 0 || maximum <= minimum) return start;
  const int64_t width = t.right - t.thumbWidth - t.left;
  return start + static_cast<int>(width * (second - minimum) / (maximum - minimum));
}

// Goes back from pixels to seconds, rounding down: on the same track x 104 gives 100 * 60 / 200 =
// 30. It expects the thumb's left edge, so the mouse handlers first subtract half the thumb width.
int XToPos(int x, int minimum, int maximum, const Track& t) {
  const int start = t.left + 4;
  if (x <= start) return 0;
  const int64_t width = t.right - t.thumbWidth - t.left;
  if (width <= 0) return minimum;  // a bar too narrow for its thumb
  return minimum + static_cast<int>((x - start) * static_cast<int64_t>(maximum - minimum) / width);
}

// Rounds where XToPos truncates: 5 pixels into a travel of 200 over 0 to 60 is 1.5 seconds, and
// (60 * 5 * 2 + 200) / 400 gives 2 instead of 1. A click past the travel is held at maximum.
int ClickToPos(int x, int minimum, int maximum, const Track& t) {
  const int64_t length = t.right - t.thumbWidth - t.left;
  if (length <= 0 || maximum <= minimum) return minimum;
  const int64_t offset = x - (t.left + 4);
  if (offset <= 0) return minimum;
  // To the nearest second.
  const int64_t second = minimum + ((maximum - minimum) * offset * 2 + length) / (2 * length);
  return static_cast<int>(std::min<int64_t>(second, maximum));
}

// Slots must stay packed from 0: the first zero ends the table, so a mark behind a gap would not
// be counted, found or drawn.
int MarkCount(const Marks& marks) {
  int n = 0;
  while (n < kMarkCount && marks[n] != 0) ++n;
  return n;
}

// Compares whole seconds, so 12000 and 12999 both hold second 12. The slot in except is left out,
// so that a mark being moved does not block itself.
bool SecondHoldsMark(const Marks& marks, int second, int except) {
  const int n = MarkCount(marks);
  for (int i = 0; i < n; ++i)
    if (i != except && marks[i] / 1000 == second) return true;
  return false;
}

// Looks for the exact value MarkValue gives, not for any mark within the second as SecondHoldsMark
// does.
int FindMark(const Marks& marks, int second) {
  const int value = MarkValue(second), n = MarkCount(marks);
  for (int i = 0; i < n; ++i)
    if (marks[i] == value) return i;
  return -1;
}

// Appends at the first free slot, so the table follows the order of adding, not of time. The
// duplicate test comes before the test for room: a duplicate returns 0 even in a full table, and
// -1 means that a new mark did not fit.
int AddMark(Marks& marks, int second) {
  if (FindMark(marks, second) >= 0) return 0;
  const int n = MarkCount(marks);
  if (n >= kMarkCount) return -1;
  marks[n] = MarkValue(second);
  return 1;
}

// Without a valid selection it takes the latest mark up to the end of the position's second. For
// marks 5000, 12000, 9000 and position 12 the limit is 12999, so slot 1 goes. Returns the slot
// removed, or -1 when no mark qualifies.
int DeleteMark(Marks& marks, int selected, int position) {
  const int n = MarkCount(marks);
  int slot = selected >= 0 && selected < n ? selected : -1;
  if (slot < 0) {
    const int64_t limit = static_cast<int64_t>(position) * 1000 + 999;
    for (int i = 0; i < n; ++i)
      if (marks[i] <= limit && (slot < 0 || marks[i] > marks[slot])) slot = i;
  }
  if (slot < 0) return -1;
  // Shifting the tail down leaves 5000, 9000, 0 in that example, with no gap for MarkCount to stop
  // at.
  for (int i = slot; i + 1 < kMarkCount; ++i) marks[i] = marks[i + 1];
  marks[kMarkCount - 1] = 0;
  return slot;
}

// The table is unsorted, so one pass keeps both the nearest mark after the position's second and
// the earliest one in the range. With marks 5000, 12000 and 20000, position 12 gives 20000, and
// position 20 wraps round to 5000. The result is -1 when the range holds no mark.
int NextMark(const Marks& marks, int position, int lowMs, int highMs) {
  const int n = MarkCount(marks);
  const int64_t after = static_cast<int64_t>(position) * 1000 + 999;
  int next = -1, first = -1;
  for (int i = 0; i < n; ++i) {
    const int v = marks[i];
    if (v < lowMs || v > highMs) continue;
    if (first < 0 || v < first) first = v;
    if (v > after && (next < 0 || v < next)) next = v;
  }
  return next >= 0 ? next : first;
}

// An empty table gives INT_MAX, which compares as later than any position.
int FirstMark(const Marks& marks) {
  const int n = MarkCount(marks);
  int first = INT_MAX;
  for (int i = 0; i < n; ++i) first = std::min(first, marks[i]);
  return first;
}

// Jumps over occupied seconds: a mark at 10 stepped by 1 while another is at 11 lands on 12. With
// a maximum of 12 the last allowed second is 11, so the same step returns -1. A zero step is
// refused because the search could not advance.
int StepMark(const Marks& marks, int slot, int step, int maximum) {
  if (slot < 0 || slot >= MarkCount(marks) || step == 0) return -1;
  int second = marks[slot] / 1000 + step;
  while (second >= 0 && second <= maximum - 1 && SecondHoldsMark(marks, second, slot)) second += step;
  return second >= 0 && second <= maximum - 1 ? second : -1;
}

}  // namespace posbar

namespace {
constexpr int kLeftMargin = 0;
constexpr int kTrackTop = 8, kTrackBottom = 28;
constexpr int kMarkY = 1, kMarkW = 14, kMarkH = 15;
constexpr int kMarkerY = 21, kMarkerH = 16;
}  // namespace

// By index the bitmaps are the normal, hovered, grabbed and disabled thumb, as paintEvent picks
// them. Mouse tracking delivers moves with no button held, which the hover states need.
CPositionBar::CPositionBar(QWidget* parent) : QWidget(parent) {
  const int ids[4] = {3046, 3048, 3047, 3045};
  for (int i = 0; i < 4; ++i) m_thumb[i] = ctl::Bitmap(ids[i]);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  ctl::SetCtrlId(this, 329);
}

// The width reported is the thumb's plus 8, which leaves 4 pixels on each side; an 11-pixel thumb
// counts as 19. Half of that, 9, is what the other methods add to XOfSecond to reach the centre
// line shared by thumb and flags.
posbar::Track CPositionBar::TrackGeometry() const {
  const int thumb = m_thumb[0].isNull() ? 11 : m_thumb[0].width();
  return {kLeftMargin, width(), thumb + 8};
}

// Raising the maximum to at least the minimum keeps the clamp of the position valid. An empty
// range disables the bar. A page is a fifth of the range, so 0 to 60 pages by 12.
void CPositionBar::SetRange(int minimum, int maximum, bool repaint) {
  m_nMin = minimum;
  m_nMax = std::max(minimum, maximum);
  EnableBar(m_nMin != m_nMax);
  m_nPage = (m_nMax - m_nMin) / 5;
  m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
  if (repaint) update();
}

void CPositionBar::SetRangeMarkers(int start, int end, bool repaint) {
  m_nStart = start;
  m_nEnd = end;
  if (repaint) update();
}

// Emits no signal: handlers that move the bar for the user emit scrolled themselves, after the new
// position is in place.
void CPositionBar::SetPosNotify(int second) {
  second = std::clamp(second, m_nMin, m_nMax);
  if (second == m_nPos) return;
  m_nPos = second;
  update();
}

void CPositionBar::SetPos(int second) {
  SetPosNotify(second);
  PaneHost().UpdateMarkButtons();
}

// The selection is a slot number in the old table, so it is dropped when the table is replaced. A
// null pointer clears all marks.
void CPositionBar::SetIndexMarks(const posbar::Marks* marks, bool modified) {
  m_nSelectedMark = -1;
  if (marks) m_marks = *marks;
  else m_marks.fill(0);
  m_bModified = modified;
  PaneHost().UpdateMarkButtons();
  update();
}

// The marks are copied out in either case; the result is just the modified flag.
bool CPositionBar::GetIndexMarks(posbar::Marks& out) const {
  out = m_marks;
  return m_bModified;
}

// Neither sets the modified flag nor records an undo; for a time edit, SetTime and OnEditTime do
// that.
void CPositionBar::SetMarkValue(int slot, int value) {
  if (slot < 0 || slot >= posbar::kMarkCount) return;
  m_marks[slot] = value;
  update();
}

int CPositionBar::GetFirstMark() const { return m_nMax == 0 ? INT_MAX : posbar::FirstMark(m_marks); }

// kMarkCount, one past the last slot, stands for no mark. canAdd may be null.
int CPositionBar::FindMarkAtPos(bool* canAdd) const {
  int slot = posbar::FindMark(m_marks, m_nPos);
  if (canAdd) *canAdd = slot < 0 && posbar::MarkCount(m_marks) < posbar::kMarkCount;
  return slot >= 0 ? slot : posbar::kMarkCount;
}

// The message appears just for a table without room; a mark already there is passed over silently.
int CPositionBar::AddMarkAtPos() {
  int added = posbar::AddMark(m_marks, m_nPos);
  if (added < 0) {
    ShowErrorMessage(10096);
    return 0;
  }
  if (added == 0) return 0;
  m_bModified = true;
  PaneHost().UpdateMarkButtons();
  update();
  return 1;
}

// The selection is cleared even when nothing is deleted, hence the repaint ahead of the test.
bool CPositionBar::DeleteMark() {
  int slot = posbar::DeleteMark(m_marks, m_nSelectedMark, m_nPos);
  m_nSelectedMark = -1;
  update();
  if (slot < 0) return false;
  m_bModified = true;
  PaneHost().UpdateMarkButtons();
  return true;
}

// While a section repeats, the search stays between its limits. Otherwise the added 999 takes in
// marks anywhere within the last second.
void CPositionBar::JumpToNextMark() {
  const bool section = PaneHost().IsSectionRepeat();
  const int low = section ? m_nStart * 1000 : m_nMin * 1000;
  const int high = section ? m_nEnd * 1000 : m_nMax * 1000 + 999;
  int ms = posbar::NextMark(m_marks, m_nPos, low, high);
  if (ms >= 0) SetPos(ms / 1000);
}

// At most one mark or section marker is selected at a time, so choosing a mark releases both
// markers. A slot out of range simply deselects.
void CPositionBar::SelectMark(int slot) {
  m_nSelectedMark = slot >= 0 && slot < posbar::MarkCount(m_marks) ? slot : -1;
  if (m_nSelectedMark >= 0) m_bStartSelected = m_bEndSelected = false;
  update();
}

void CPositionBar::SelectStartMarker(bool on) {
  m_bStartSelected = on;
  if (on) m_bEndSelected = false, m_nSelectedMark = -1;
  update();
}

void CPositionBar::SelectEndMarker(bool on) {
  m_bEndSelected = on;
  if (on) m_bStartSelected = false, m_nSelectedMark = -1;
  update();
}

void CPositionBar::EnableBar(bool on) {
  setEnabled(on);
  update();
}

// Moves the selected item, or the position when none applies. Section markers respond only while
// exactly one recording is selected, and start stays below end: with start 19 and end 20, a step
// of 1 leaves the start at 19.
void CPositionBar::OnKeyStep(int step) {
  IPaneHost& host = PaneHost();
  if (!isEnabled() || host.IsActiveDriveRecorder()) return;
  const bool one = host.GetSelectedCount() == 1;
  if (m_bStartSelected && one) {
    m_nStart = std::clamp(m_nStart + step, 0, std::max(0, m_nEnd - 1));
  } else if (m_bEndSelected && one) {
    m_nEnd = std::clamp(m_nEnd + step, m_nStart + 1, m_nMax);
  } else if (m_nSelectedMark < 0) {
    SetPos(m_nPos + step);
    emit scrolled(posbar::kThumbTrack, m_nPos);
  } else {
    // A stepped mark is a change like a dragged one: undoable and saved.
    int second = posbar::StepMark(m_marks, m_nSelectedMark, step, m_nMax);
    if (second >= 0 && !host.IsCurrentProtected()) {
      // Recorded before the write, because the undo needs the marks as they were.
      host.RecordMarksUndo(m_marks);
      m_marks[m_nSelectedMark] = posbar::MarkValue(second);
      m_bModified = true;
      host.UpdateButtons();
    }
  }
  update();
}

QRect CPositionBar::ThumbRect() const {
  const QPixmap& pm = m_thumb[0];
  const int w = pm.isNull() ? 11 : pm.width(), h = pm.isNull() ? 20 : pm.height();
  return QRect(XOfSecond(m_nPos), (kTrackTop + kTrackBottom - h) / 2, w, h);
}

// Centres the 13-pixel box on the thumb's centre line: x 104 with half 9 starts it at 107, and its
// middle column, where paintEvent draws the staff, is 113 = 104 + 9.
QRect CPositionBar::MarkRectAt(int x) const {
  const int half = TrackGeometry().thumbWidth / 2;
  return QRect(x + 1 + half - 7, kMarkY, kMarkW - 1, kMarkH);
}

// A dragged mark is placed by m_nDragX, since its stored value changes only on release.
QRect CPositionBar::MarkRect(int slot) const {
  if (slot < 0 || slot >= posbar::kMarkCount) return {};
  return MarkRectAt(m_nGrab == 4 && slot == m_nGrabSlot ? m_nDragX : XOfSecond(m_marks[slot] / 1000));
}

QRect CPositionBar::MarkerRectAt(int x) const {
  const int half = TrackGeometry().thumbWidth / 2;
  return QRect(x - 6 + half, kMarkerY, 12, kMarkerH);
}

QRect CPositionBar::SectionMarkerRect(int kind) const {
  if (m_nGrab == kind) return MarkerRectAt(m_nDragX);
  return MarkerRectAt(XOfSecond(kind == 2 ? m_nStart : m_nEnd));
}

// A null pointer means the mouse has left and clears the mark and marker highlights. Where flags
// overlap the lowest slot wins, and the start marker wins over the end. It repaints only on a
// change, as it runs on every move without a grab.
void CPositionBar::UpdateHover(const QPoint* at) {
  int mark = -1;
  bool start = false, end = false;
  if (at) {
    const int n = posbar::MarkCount(m_marks);
    for (int i = 0; i < n && mark < 0; ++i)
      if (MarkRect(i).contains(*at)) mark = i;
    if (PaneHost().IsSectionRepeat() && m_nMax > 0) {
      start = SectionMarkerRect(2).contains(*at);
      end = !start && SectionMarkerRect(3).contains(*at);
    }
  }
  if (mark == m_nHoverMark && start == m_bStartHover && end == m_bEndHover) return;
  m_nHoverMark = mark;
  m_bStartHover = start;
  m_bEndHover = end;
  update();
}

// The order of drawing decides what covers what: groove, section, flags, section markers, and the
// thumb on top.
void CPositionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const bool enabled = isEnabled();
  const int half = TrackGeometry().thumbWidth / 2;
  const QRect groove(half, 15, width() - 2 * half, 6);
  p.fillRect(rect(), QColor(0, 0, 0, 0));
  p.setPen(QColor(60, 70, 130));
  p.setBrush(enabled ? QColor(238, 240, 250) : QColor(190, 194, 214));
  p.drawRoundedRect(groove, 3, 3);
  const bool section = PaneHost().IsSectionRepeat() && m_nMax > 0;
  if (section) {
    // PosToX begins 4 pixels in, which would leave a gap at the groove's edge for a section that
    // starts at 0.
    const int x0 = m_nStart == 0 ? groove.left() : XOfSecond(m_nStart) + half;
    const int x1 = XOfSecond(m_nEnd) + half;
    p.fillRect(QRect(QPoint(x0, groove.top() + 1), QPoint(x1, groove.bottom() - 1)), QColor(255, 196, 64));
  }
  // Index marks: small flags above the track.
  const int n = posbar::MarkCount(m_marks);
  for (int i = 0; i < n; ++i) {
    // Marks at or past the end of the range keep their slots but are not drawn.
    if (m_marks[i] / 1000 >= m_nMax && m_nMax > 0) continue;
    const QRect r = MarkRect(i);
    // Selected or grabbed, hover, normal.
    const QColor c = i == m_nSelectedMark || (m_nGrab == 4 && i == m_nGrabSlot) ? QColor(230, 60, 40)
                     : i == m_nHoverMark                                        ? QColor(90, 150, 255)
                                                                                : QColor(40, 60, 170);
    p.setPen(c);
    p.drawLine(r.left() + 6, r.top(), r.left() + 6, r.bottom());
    QPolygon flag;
    flag << QPoint(r.left() + 6, r.top()) << QPoint(r.right(), r.top() + 3) << QPoint(r.left() + 6, r.top() + 7);
    p.setBrush(c);
    p.drawPolygon(flag);
  }
  if (section) {
    const struct {
      int kind;
      bool selected, hover;
      const char* text;
    } markers[2] = {{2, m_bStartSelected, m_bStartHover, "A"}, {3, m_bEndSelected, m_bEndHover, "B"}};
    for (const auto& m : markers) {
      const QRect r = SectionMarkerRect(m.kind);
      QPolygon tri;
      tri << QPoint(r.center().x(), r.top()) << QPoint(r.right(), r.top() + 7) << QPoint(r.right(), r.bottom())
          << QPoint(r.left(), r.bottom()) << QPoint(r.left(), r.top() + 7);
      p.setPen(QColor(120, 70, 0));
      p.setBrush(m.selected || m_nGrab == m.kind ? QColor(230, 60, 40)
                 : m.hover                       ? QColor(255, 226, 140)
                                                 : QColor(255, 176, 32));
      p.drawPolygon(tri);
      p.setPen(Qt::black);
      QFont f = p.font();
      f.setPixelSize(9);
      f.setBold(true);
      p.setFont(f);
      p.drawText(r.adjusted(0, 5, 0, 0), Qt::AlignCenter, m.text);
    }
  }
  const QPixmap& thumb = !enabled ? m_thumb[3] : m_nGrab == 1 ? m_thumb[2] : m_bThumbHover ? m_thumb[1] : m_thumb[0];
  QRect t = ThumbRect().translated(half - ThumbRect().width() / 2, 0);
  if (!thumb.isNull()) p.drawPixmap(t.topLeft(), thumb);
  else p.fillRect(t, enabled ? QColor(60, 80, 200) : QColor(150, 150, 150));
}

// A hit on the thumb ends the search. The other bands overlap in height (flags 1 to 15, track 8 to
// 28, markers from 21), so after a track click has moved the position, the tests for markers and
// flags still run.
void CPositionBar::mousePressEvent(QMouseEvent* event) {
  IPaneHost& host = PaneHost();
  if (event->button() != Qt::LeftButton || host.IsActiveDriveRecorder() || !isEnabled()) return;
  const QPoint pt = event->position().toPoint();
  const int half = TrackGeometry().thumbWidth / 2;
  QRect thumb = ThumbRect().translated(half - ThumbRect().width() / 2, 0);
  // Until a move sets this flag, the release stores no new time, so a plain click on a marker or
  // flag only changes the selection.
  m_bMoved = false;
  if (thumb.contains(pt)) {
    m_nGrab = 1;
    update();
    host.UpdateMarkButtons();
    emit scrolled(posbar::kThumbTrack, m_nPos);
    return;
  }
  if (pt.y() >= kTrackTop && pt.y() <= kTrackBottom && pt.x() >= kLeftMargin + half && pt.x() <= width() - half) {
    int target = posbar::XToPos(pt.x() - half, m_nMin, m_nMax, TrackGeometry());
    if (m_bJumpToClick) {
      SetPosNotify(posbar::ClickToPos(pt.x() - half, m_nMin, m_nMax, TrackGeometry()));
      emit scrolled(posbar::kThumbPosition, m_nPos);
    } else if (target < m_nPos) {
      // A range shorter than 5 seconds has a page of 0, so at least one second is used.
      SetPosNotify(m_nPos - std::max(1, m_nPage));
      emit scrolled(posbar::kPageLeft, m_nPos);
    } else if (target > m_nPos) {
      SetPosNotify(m_nPos + std::max(1, m_nPage));
      emit scrolled(posbar::kPageRight, m_nPos);
    }
    host.UpdateMarkButtons();
  }
  if (host.GetSelectedCount() == 1 && host.IsSectionRepeat()) {
    for (int kind : {2, 3}) {
      const int second = kind == 2 ? m_nStart : m_nEnd;
      if (SectionMarkerRect(kind).contains(pt)) {
        // The marker's selection toggles; the other marker and the marks lose theirs.
        if (kind == 2) m_bStartSelected = !m_bStartSelected, m_bEndSelected = false;
        else m_bEndSelected = !m_bEndSelected, m_bStartSelected = false;
        m_nSelectedMark = -1;
        m_nGrab = kind;
        m_nDragX = XOfSecond(second);
        m_nPending = second;
        update();
        return;
      }
    }
  }
  m_bStartSelected = m_bEndSelected = false;
  if (!host.IsCurrentProtected()) {
    const int n = posbar::MarkCount(m_marks);
    for (int i = 0; i < n; ++i) {
      if (MarkRect(i).contains(pt)) {
        // A click on the selected mark takes its selection away; it can still be dragged.
        m_nSelectedMark = m_nSelectedMark == i ? -1 : i;
        m_nGrab = 4;
        m_nGrabSlot = i;
        m_nDragX = XOfSecond(m_marks[i] / 1000);
        m_nPending = m_marks[i] / 1000;
        update();
        host.UpdateMarkButtons();
        return;
      }
    }
    m_nSelectedMark = -1;
  }
  host.UpdateMarkButtons();
  update();
}

// The thumb takes effect at once and emits on each move. Markers and marks only update m_nDragX
// and m_nPending, and the stored times wait for EndGrab. Without a grab, the move just maintains
// the highlights.
void CPositionBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const int half = TrackGeometry().thumbWidth / 2;
  const int second = posbar::XToPos(pt.x() - half, m_nMin, m_nMax, TrackGeometry());
  // The span a grabbed item may be dragged over, in seconds.
  int lo = 0, hi = 0;
  switch (m_nGrab) {
    case 1:
      SetPosNotify(second);
      emit scrolled(posbar::kThumbTrack, m_nPos);
      return;
    // The start stays a second before the end: with the end at 20 it can be dragged no further
    // than 19.
    case 2: lo = 0, hi = std::max(0, m_nEnd - 1); break;
    case 3: lo = m_nStart + 1, hi = std::max(lo, m_nMax); break;
    case 4: lo = 0, hi = std::max(0, m_nMax - 1); break;
    default: {
      const bool hover = ThumbRect().translated(half - ThumbRect().width() / 2, 0).contains(pt);
      if (hover != m_bThumbHover) m_bThumbHover = hover, update();
      UpdateHover(&pt);
      return;
    }
  }
  // The grabbed item follows the mouse within its span; a mark stays where
  // it was rather than sit on a second that holds another one.
  const int x = std::clamp(pt.x() - half, XOfSecond(lo), XOfSecond(hi));
  const int s = std::clamp(second, lo, hi);
  // Returning before m_nPending is set keeps the last free second, and that is what the release
  // stores.
  if (m_nGrab == 4 && posbar::SecondHoldsMark(m_marks, s, m_nGrabSlot)) return;
  m_nPending = s;
  if (x != m_nDragX) {
    m_nDragX = x;
    update();
  }
  m_bMoved = true;
}

// During a drag the highlights are left alone; EndGrab works them out again from the release
// point.
void CPositionBar::leaveEvent(QEvent* event) {
  if (!m_nGrab) {
    m_bThumbHover = false;
    UpdateHover(nullptr);
  }
  QWidget::leaveEvent(event);
}

void CPositionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EndGrab(event->position().toPoint());
}

// The grab is cleared first so that the rectangles follow the stored times again when UpdateHover
// runs. Each branch records its undo before writing the new time. kThumbPosition closes a thumb
// drag, while kEndScroll follows every left release, even one after a page step.
void CPositionBar::EndGrab(QPoint at) {
  IPaneHost& host = PaneHost();
  const int grab = m_nGrab, slot = m_nGrabSlot;
  m_nGrab = 0;
  m_nGrabSlot = -1;
  if (grab == 1) emit scrolled(posbar::kThumbPosition, m_nPos);
  if (m_bMoved) {
    if (grab == 2) {
      host.RecordSectionUndo(9, m_nStart);
      SetRangeMarkers(std::clamp(m_nPending, 0, m_nMax), m_nEnd);
      host.UpdateButtons();
    } else if (grab == 3) {
      host.RecordSectionUndo(10, m_nEnd);
      SetRangeMarkers(m_nStart, std::clamp(m_nPending, 0, m_nMax));
      host.UpdateButtons();
    } else if (grab == 4 && slot >= 0 && slot < posbar::MarkCount(m_marks)) {
      host.RecordMarksUndo(m_marks);
      m_marks[slot] = posbar::MarkValue(std::clamp(m_nPending, 0, std::max(0, m_nMax - 1)));
      m_bModified = true;
      host.UpdateButtons();
    }
  }
  m_bMoved = false;
  update();
  UpdateHover(&at);
  emit scrolled(posbar::kEndScroll, m_nPos);
}

// Targets use the same numbers as m_nGrab, and the thumb is tried before section markers and
// flags. No menu opens when the maximum is above 86399 seconds, which is 23:59:59, or when the
// point hits none of them. A flag is selected as it is hit, because the edit works on the selected
// mark.
void CPositionBar::contextMenuEvent(QContextMenuEvent* event) {
  IPaneHost& host = PaneHost();
  if (m_nMax > 86399 || host.IsActiveDriveRecorder() || !isEnabled()) return;
  const QPoint pt = event->pos();
  const int half = TrackGeometry().thumbWidth / 2;
  m_nMenuTarget = 0;
  if (ThumbRect().translated(half - ThumbRect().width() / 2, 0).contains(pt)) {
    m_nMenuTarget = 1;
  } else if (host.IsSectionRepeat() && host.GetSelectedCount() <= 1 &&
             (SectionMarkerRect(2).contains(pt) || SectionMarkerRect(3).contains(pt))) {
    m_nMenuTarget = SectionMarkerRect(2).contains(pt) ? 2 : 3;
  } else if (!host.IsCurrentProtected()) {
    const int n = posbar::MarkCount(m_marks);
    for (int i = 0; i < n && !m_nMenuTarget; ++i)
      if (MarkRect(i).contains(pt)) SelectMark(i), m_nMenuTarget = 4;
  }
  if (!m_nMenuTarget) return;
  QMenu menu(this);
  QAction* edit = menu.addAction(panes::MenuText(51, 10284));
  const int target = m_nMenuTarget;
  connect(edit, &QAction::triggered, this, [this, target] { OnEditTime(target); });
  menu.exec(event->globalPos());
  // The pointer may be elsewhere once the menu closes, so the highlight waits for the next move.
  m_bThumbHover = false;
}

// Gives the present time and the allowed span for a target. For a mark, occupied seconds are
// trimmed from both ends: with a maximum of 60 and other marks at 0, 1 and 59, the span is 2 to
// 58. Occupied seconds inside the span remain, and SecondHoldsMark tells them apart.
void CPositionBar::TimeLimits(int mode, int& initial, int& lower, int& upper) const {
  const int max = GetMax();
  switch (mode) {
    case 2:
      initial = GetSectionStart();
      lower = 0, upper = std::max(0, GetSectionEnd() - 1);
      break;
    case 3:
      initial = GetSectionEnd();
      lower = GetSectionStart() + 1, upper = max;
      break;
    case 4: {
      const int slot = GetSelectedMark();
      initial = slot >= 0 ? Marks()[slot] / 1000 : 0;
      lower = 0;
      while (lower < max - 1 && SecondHoldsMark(mode, lower)) ++lower;
      upper = std::max(0, max - 1);
      while (upper > 0 && SecondHoldsMark(mode, upper)) --upper;
      break;
    }
    default:
      initial = GetPos();
      lower = 0, upper = max;
      break;
  }
}

// Only the position is announced by scrolled; section and mark edits just change the bar's own
// values. Mode 4 without a selection passes slot -1, which SetMarkValue ignores.
void CPositionBar::SetTime(int mode, int s) {
  switch (mode) {
    case 1: SetPos(s); break;
    case 2: SetRangeMarkers(s, GetSectionEnd()); break;
    case 3: SetRangeMarkers(GetSectionStart(), s); break;
    case 4: SetMarkValue(GetSelectedMark(), posbar::MarkValue(s)); break;
  }
  SetModified();
  if (mode == 1) emit scrolled(posbar::kThumbTrack, s);
}

// Only marks compete for seconds, so the other modes always get false. The selected mark is left
// out of the comparison.
bool CPositionBar::SecondHoldsMark(int mode, int second) const {
  return mode == 4 && posbar::SecondHoldsMark(Marks(), second, GetSelectedMark());
}

// Playback is paused before the dialog opens. The dialog is handed the bar itself, so the undo
// records are made before exec, while the old times are still in place. Afterwards a changed
// position makes the player seek, and a changed section or mark refreshes the buttons.
void CPositionBar::OnEditTime(int target) {
  IPaneHost& host = PaneHost();
  if (host.GetPlayState() == 1) host.TogglePause();
  if (target == 4) {
    if (m_nSelectedMark < 0) return;
    host.RecordMarksUndo(m_marks);
  } else if (target == 2) {
    host.RecordSectionUndo(9, m_nStart);
  } else if (target == 3) {
    host.RecordSectionUndo(10, m_nEnd);
  }
  CTimePosDlg dialog(target, *this, window());
  dialog.exec();
  if (dialog.IsChanged() && target == 1) host.SeekToSlider();
  host.UpdateMarkButtons();
  if (dialog.IsChanged() && target >= 2) host.UpdateButtons();
}
