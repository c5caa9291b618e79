/*
 * Draws a month grid and turns clicks and menu commands into a list of selected dates. One shown
 * date decides which month is drawn and from which day the neighbouring recording days are
 * searched. Recording days are read from the drive on request and kept as a sorted set. A
 * selection change made by the user ends in OnSelChange, which drops an unrecorded today,
 * refreshes the month button and emits the signal. Painting and hit testing share the same cell
 * rectangles, so a click lands on the day drawn there.
 */
#include "panes/rec_calendar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "foundation/controls/skin.h"
#include "media/card/voice_drive.h"
#include "panes/calendar_days.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "platform/msgbox/msgbox.h"

namespace {

// An invalid date here means the system clock is used. The override is shared by all calendars,
// and setting a null date removes it.
QDate g_todayForTests;

constexpr QRgb kBack = qRgb(66, 66, 66);
constexpr QRgb kRecDayBack = qRgb(153, 170, 255);
constexpr QRgb kTodayText = qRgb(0, 44, 255);
constexpr QRgb kSelBack = qRgb(255, 194, 76);
constexpr QRgb kSelText = qRgb(255, 255, 255);
constexpr QRgb kDayBack = qRgb(219, 223, 245);
constexpr QRgb kSundayText = qRgb(219, 28, 28);
constexpr QRgb kSaturdayText = qRgb(28, 28, 124);
constexpr QRgb kWeekdayText = qRgb(88, 88, 88);
constexpr QRgb kTrailBack = qRgb(237, 239, 250);
constexpr QRgb kTrailText = qRgb(160, 160, 164);

constexpr int kMsgNoNextDay = 10190;
constexpr int kMsgNoPrevDay = 10191;
constexpr int kWeeks = 6;

QFont FaceOf(int stringId, int points) {
  QFont font;
  QString face = ctl::String(stringId);
  if (!face.isEmpty()) font.setFamily(face);
  font.setPointSize(points);
  return font;
}

}  // namespace

CRecCalendar::CRecCalendar(QWidget* parent) : QWidget(parent) {
  m_value = Today();
  setMinimumSize(140, 120);
}

QDate CRecCalendar::Today() { return g_todayForTests.isValid() ? g_todayForTests : QDate::currentDate(); }
void CRecCalendar::SetTodayForTests(const QDate& date) { g_todayForTests = date; }

void CRecCalendar::Setup() {
  // Day-of-week captions, Sunday first, and the fonts of the language.
  for (int i = 0; i < 7; ++i) {
    // Ids 10182 to 10188 run from Sunday to Saturday. Qt numbers Monday 1 to Sunday 7, so in the
    // fallback only index 0 has to be mapped, to 7.
    m_captions[i] = ctl::String(10182 + i);
    if (m_captions[i].isEmpty()) m_captions[i] = QLocale::c().dayName(i == 0 ? 7 : i, QLocale::NarrowFormat);
  }
  m_captionFont = FaceOf(10189, 8);
  m_titleFont = FaceOf(10202, 8);
  m_titleFont.setBold(true);
  m_dayFont = FaceOf(10201, 7);
  // Emptying the list defeats the early return in MarkToday, so today's marks are rebuilt even
  // when the date has not changed.
  m_todayList.clear();
  MarkToday();
  GoToToday();
  m_initialised = true;
  update();
}

// Today's marks follow the date: a window left open over midnight marks the
// new day, and whether today may be chosen is asked of the new day.
void CRecCalendar::MarkToday() {
  const QDate today = Today();
  if (m_todayList.size() == 1 && m_todayList.count(today)) return;
  m_todayList = {today};
  m_recToday.clear();
  m_todayRecorded = m_recDays.count(today) ? 1 : 0;
  if (m_todayRecorded) m_recToday.insert(today);
}

int CRecCalendar::MarkRecordingDays() {
  m_recDays.clear();
  m_recToday.clear();
  m_todayRecorded = 0;
  CVoiceDrive* drive = PaneHost().GetDrive(kListMain);
  if (!drive) {
    update();
    return 0;
  }
  m_recDays = panes::RecordingDays(*drive);
  if (m_recDays.count(Today())) {
    m_todayRecorded = 1;
    m_recToday.insert(Today());
  }
  update();
  return 1;
}

void CRecCalendar::ClearRecordingDays() {
  m_recDays.clear();
  update();
}

void CRecCalendar::ClearSelection() {
  m_selected.clear();
  update();
}

void CRecCalendar::SelectDay(int year, int month, int day) {
  QDate date(year, month, day);
  // Keeps the selection free of duplicates, which lets other methods remove a day by erasing a
  // single entry.
  if (!date.isValid() || IsDayInSelection(year, month, day)) return;
  m_selected.push_back(date);
  update();
}

void CRecCalendar::SelectToday() {
  QDate today = Today();
  SelectDay(today.year(), today.month(), today.day());
}

void CRecCalendar::SelectVisibleDays() {
  QDate first(m_value.year(), m_value.month(), 1);
  for (int d = 1; d <= first.daysInMonth(); ++d) SelectDay(first.year(), first.month(), d);
}

void CRecCalendar::SetValue(int year, int month, int day) {
  QDate date(year, month, day);
  if (date.isValid()) ShowMonth(date);
}

void CRecCalendar::ShowMonth(const QDate& date) {
  m_value = date;
  update();
}

void CRecCalendar::GoToToday() {
  QDate today = Today();
  SetValue(today.year(), today.month(), today.day());
}

bool CRecCalendar::IsToday(int year, int month, int day) const { return QDate(year, month, day) == Today(); }

bool CRecCalendar::IsDayInSelection(int year, int month, int day) const {
  return std::find(m_selected.begin(), m_selected.end(), QDate(year, month, day)) != m_selected.end();
}

bool CRecCalendar::HasRecordingDayInShownMonth() const {
  QDate first(m_value.year(), m_value.month(), 1);
  // The set is sorted, so the first recording day on or after the 1st settles the question. For
  // February 2024 the last day comes out as 1 March less one day, 29 February.
  auto it = m_recDays.lower_bound(first);
  return it != m_recDays.end() && *it <= first.addMonths(1).addDays(-1);
}

bool CRecCalendar::AreMonthRecordingDaysSelected() const {
  QDate first(m_value.year(), m_value.month(), 1);
  QDate last = first.addMonths(1).addDays(-1);
  for (auto it = m_recDays.lower_bound(first); it != m_recDays.end() && *it <= last; ++it)
    if (!IsDayInSelection(it->year(), it->month(), it->day())) return false;
  return true;
}

bool CRecCalendar::FindNextRecordingDay(QDate* found) const {
  // Strictly after the shown date, so repeating the command moves on from a recording day.
  auto it = m_recDays.upper_bound(m_value);
  if (it == m_recDays.end()) return false;
  *found = *it;
  return true;
}

bool CRecCalendar::FindPrevRecordingDay(QDate* found) const {
  // Finds the first recording day not before the shown date; the entry in front of it is strictly
  // earlier. With days 3, 10 and 20 and the 10th shown, it stops at the 10th and answers the 3rd.
  // An empty set gives begin() as well.
  auto it = m_recDays.lower_bound(m_value);
  if (it == m_recDays.begin()) return false;
  *found = *std::prev(it);
  return true;
}

void CRecCalendar::OnCommand(int id) {
  QDate found;
  switch (id) {
    case ID_CAL_NEXT_RECDAY:
    case ID_CAL_PREV_RECDAY: {
      bool next = id == ID_CAL_NEXT_RECDAY;
      if (!(next ? FindNextRecordingDay(&found) : FindPrevRecordingDay(&found))) {
        orv::ShowMessageBoxId(next ? kMsgNoNextDay : kMsgNoPrevDay, MB_OK);
        return;
      }
      // The day joins the selection the user has: announced as a user's change.
      bool added = !IsDayInSelection(found.year(), found.month(), found.day());
      // Whether the day is new had to be asked before this call, which adds it. The month moves
      // before the button is refreshed, because the button depends on the month shown.
      SelectDay(found.year(), found.month(), found.day());
      SetValue(found.year(), found.month(), found.day());
      // OnSelChange refreshes the button itself. A day already selected changes no filter, so no
      // signal is sent, but the month may have changed.
      if (added) OnSelChange();
      else UpdateViewButton();
      return;
    }
    case ID_CAL_TODAY:
      GoToToday();
      UpdateViewButton();
      return;
    default:
      return;
  }
}

// MarkToday comes first because the test below needs m_todayRecorded for the current date. The
// signal goes out last, so a receiver reads the corrected selection.
void CRecCalendar::OnSelChange() {
  MarkToday();
  // Today without recordings cannot stay selected. Taking it out still
  // changes what the list shows (the other days stay), so the list is
  // refilled as for any other change.
  if (!m_todayRecorded) {
    auto it = std::find(m_selected.begin(), m_selected.end(), Today());
    if (it != m_selected.end()) m_selected.erase(it);
  }
  UpdateViewButton();
  emit selectionChanged();
}

// A month without recording days counts as fully selected, so the button is disabled for it too.
void CRecCalendar::UpdateViewButton() { emit selectMonthEnabled(!AreMonthRecordingDaysSelected()); }

// --- Layout -----------------------------------------------------------------

int CRecCalendar::TitleHeight() const { return std::max(18, QFontMetrics(m_titleFont).height() + 6); }
int CRecCalendar::CaptionHeight() const { return std::max(14, QFontMetrics(m_captionFont).height() + 2); }

QRect CRecCalendar::GridRect() const {
  int top = TitleHeight() + CaptionHeight();
  return QRect(0, top, width(), std::max(0, height() - top));
}

QRect CRecCalendar::PrevMonthRect() const { return QRect(0, 0, 20, TitleHeight()); }
QRect CRecCalendar::NextMonthRect() const { return QRect(width() - 20, 0, 20, TitleHeight()); }

QDate CRecCalendar::FirstShownDate() const {
  QDate first(m_value.year(), m_value.month(), 1);
  // dayOfWeek is 7 for Sunday, which the remainder turns into 0 days back. 1 May 2024 is a
  // Wednesday (3), so its grid starts on 28 April. At most 6 leading days and 31 days of the month
  // make 37, within the 42 cells.
  return first.addDays(-(first.dayOfWeek() % 7));  // Sunday on or before the 1st
}

QRect CRecCalendar::DayRect(const QDate& date) const {
  qint64 index = FirstShownDate().daysTo(date);
  // daysTo answers 0 for an invalid date, which would pass for the first cell, hence the separate
  // validity test.
  if (!date.isValid() || index < 0 || index >= 7 * kWeeks) return {};
  QRect grid = GridRect();
  int column = static_cast<int>(index % 7), row = static_cast<int>(index / 7);
  // Each edge is computed from the full width, so a cell ends where the next begins and rounding
  // leaves no gaps. At width 151 column 0 spans 0 to 21 and column 1 spans 21 to 43.
  int x0 = grid.width() * column / 7, x1 = grid.width() * (column + 1) / 7;
  int y0 = grid.top() + grid.height() * row / kWeeks, y1 = grid.top() + grid.height() * (row + 1) / kWeeks;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QDate CRecCalendar::HitTest(QPoint point) const {
  if (!GridRect().contains(point)) return {};
  // The cells tile the grid exactly as they are drawn.
  QDate date = FirstShownDate();
  for (int i = 0; i < 7 * kWeeks; ++i, date = date.addDays(1))
    if (DayRect(date).contains(point)) return date;
  return {};
}

// --- Painting and mouse -----------------------------------------------------

void CRecCalendar::paintEvent(QPaintEvent*) {
  MarkToday();
  QPainter p(this);
  p.fillRect(rect(), QColor(kBack));
  // Title: "yyyy/mm" between the arrows.
  p.setFont(m_titleFont);
  p.setPen(Qt::white);
  QRect title(0, 0, width(), TitleHeight());
  p.drawText(title, Qt::AlignCenter, QStringLiteral("%1/%2").arg(m_value.year(), 4, 10, QChar('0'))
                                         .arg(m_value.month(), 2, 10, QChar('0')));
  p.drawText(PrevMonthRect(), Qt::AlignCenter, QStringLiteral("\u25C0"));
  p.drawText(NextMonthRect(), Qt::AlignCenter, QStringLiteral("\u25B6"));
  // Day-of-week captions.
  p.setFont(m_captionFont);
  int captionTop = TitleHeight();
  for (int i = 0; i < 7; ++i) {
    QRect cell(width() * i / 7, captionTop, width() * (i + 1) / 7 - width() * i / 7, CaptionHeight());
    p.fillRect(cell, QColor(kDayBack));
    p.setPen(QColor(i == 0 ? kSundayText : i == 6 ? kSaturdayText : kWeekdayText));
    p.drawText(cell, Qt::AlignCenter, m_captions[i]);
  }
  // Days.
  p.setFont(m_dayFont);
  QDate date = FirstShownDate();
  for (int i = 0; i < 7 * kWeeks; ++i, date = date.addDays(1)) {
    QRect cell = DayRect(date);
    bool inMonth = date.month() == m_value.month();
    bool selected = std::find(m_selected.begin(), m_selected.end(), date) != m_selected.end();
    QColor back(inMonth ? kDayBack : kTrailBack);
    QColor text(!inMonth ? kTrailText : i % 7 == 0 ? kSundayText : i % 7 == 6 ? kSaturdayText : kWeekdayText);
    // Later tests override earlier ones: a recording day changes the background, today the text
    // colour, and a selected day replaces both. Days of neighbouring months get no recording
    // colour but do show a selection.
    if (inMonth && (m_recDays.count(date) || m_recToday.count(date))) back = QColor(kRecDayBack);
    if (m_todayList.count(date) || m_recToday.count(date)) text = QColor(kTodayText);
    if (selected) {
      back = QColor(kSelBack);
      text = QColor(kSelText);
    }
    // One pixel at the right and bottom stays unfilled, and the dark background shows there as
    // grid lines. drawRect outlines one pixel more than its rectangle's size, so today's frame is
    // shrunk by two to stay on the filled part.
    p.fillRect(cell.adjusted(0, 0, -1, -1), back);
    if (m_todayList.count(date)) {
      p.setPen(QColor(kTodayText));
      p.drawRect(cell.adjusted(0, 0, -2, -2));
    }
    p.setPen(text);
    p.drawText(cell, Qt::AlignCenter, QString::number(date.day()));
  }
}

void CRecCalendar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  PaneHost().SetActiveList(kListMain, 1, 0);
  QPoint pos = event->position().toPoint();
  if (PrevMonthRect().contains(pos) || NextMonthRect().contains(pos)) {
    // addMonths shortens a day the target month lacks: one month back from 31 March 2024 is 29
    // February. The selection stays, but the button must be asked again for the new month.
    ShowMonth(m_value.addMonths(PrevMonthRect().contains(pos) ? -1 : 1));
    UpdateViewButton();
    return;
  }
  QDate date = HitTest(pos);
  if (!date.isValid()) return;
  MarkToday();
  if (date == Today() && !m_todayRecorded) {  // an unrecorded today is not selectable
    UpdateViewButton();
    return;
  }
  // A click selects the day alone; with Ctrl it joins or leaves the selection.
  if (event->modifiers() & Qt::ControlModifier) {
    // Taking out the last day leaves an empty selection, which is announced like any other change.
    auto it = std::find(m_selected.begin(), m_selected.end(), date);
    if (it != m_selected.end()) m_selected.erase(it);
    else m_selected.push_back(date);
  } else {
    m_selected.assign(1, date);
  }
  // The day clicked becomes the shown date, from which the next and
  // previous recording day are looked for.
  ShowMonth(date);
  // Comes after ShowMonth so that the button is judged by the clicked day's month, which changes
  // when a paler day was clicked.
  OnSelChange();
}

void CRecCalendar::contextMenuEvent(QContextMenuEvent* event) {
  // The point only decides whether a menu appears; the commands work from the shown date, not from
  // the day under the mouse.
  if (!HitTest(event->pos()).isValid()) return;
  QMenu menu(this);
  for (int id : {ID_CAL_NEXT_RECDAY, ID_CAL_PREV_RECDAY, ID_CAL_TODAY})
    menu.addAction(panes::MenuText(52, id))->setData(id);
  if (QAction* chosen = menu.exec(event->globalPos())) OnCommand(chosen->data().toInt());
}
