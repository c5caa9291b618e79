// CRecCalendar: the month view beside the main recordings list in calendar
// mode. Days on which the main pane's drive holds recordings are marked,
// today is marked, and the days the user selects are the filter of the
// calendar list. Our own month grid: a title row with the month and the
// arrows to the months before and after, a row of day-of-week captions and
// six weeks of days (days of the months around in a paler colour).
//
// Only a selection the user makes announces itself (selectionChanged); the
// program's own changes (SelectDay, SelectVisibleDays, ClearSelection) are
// followed by the caller's own refill.
#pragma once
#include <QDate>
#include <QFont>
#include <QWidget>
#include <set>
#include <vector>

// Commands of the calendar's context menu (menu 52).
enum CalendarCommand : int { ID_CAL_NEXT_RECDAY = 10253, ID_CAL_PREV_RECDAY = 10254, ID_CAL_TODAY = 10255 };

class CRecCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit CRecCalendar(QWidget* parent = nullptr);

  // Once after creation and again after each change of the interface
  // language: captions and fonts of the language, today marked, the month
  // of today shown.
  void Setup();
  // Rebuilds the recording marks from the main pane's drive; 0 without one.
  int MarkRecordingDays();
  void ClearRecordingDays();
  void ClearSelection();
  // Adds the day to the selection (nothing when it is there already).
  void SelectDay(int year, int month, int day);
  void SelectToday();
  void SelectVisibleDays();
  // The shown date (its month is shown).
  QDate GetValue() const { return m_value; }
  void SetValue(int year, int month, int day);
  void GoToToday();
  bool IsToday(int year, int month, int day) const;
  bool IsDayInSelection(int year, int month, int day) const;
  bool HasRecordingDayInShownMonth() const;
  // Every recording day of the shown month is selected (true without any).
  bool AreMonthRecordingDaysSelected() const;
  // The selected dates in the order they were selected.
  const std::vector<QDate>& GetSelectedDates() const { return m_selected; }
  // Commands 10253 (next recording day), 10254 (previous) and 10255 (today).
  void OnCommand(int id);
  bool FindNextRecordingDay(QDate* found) const;
  bool FindPrevRecordingDay(QDate* found) const;
  int IsTodayRecorded() const { return m_todayRecorded; }
  bool IsInitialised() const { return m_initialised; }

  // The day lists: recording days, today, and today when it has recordings.
  const std::set<QDate>& RecordingDayList() const { return m_recDays; }
  const std::set<QDate>& TodayList() const { return m_todayList; }
  const std::set<QDate>& RecordedTodayList() const { return m_recToday; }

  // The date under a point of the widget (null when none).
  QDate HitTest(QPoint point) const;
  // The grid's cell of a date shown (empty when not shown).
  QRect DayRect(const QDate& date) const;
  // The arrows of the title row.
  QRect PrevMonthRect() const;
  QRect NextMonthRect() const;
  // The first date of the grid (the Sunday on or before the 1st).
  QDate FirstShownDate() const;

  // Today, as the calendar sees it: the system's date unless a test set one.
  static QDate Today();
  static void SetTodayForTests(const QDate& date);

  QSize sizeHint() const override { return {151, 150}; }

 signals:
  // The user changed the selection: the calendar list is to be refilled.
  void selectionChanged();
  // Button 2555 (select the whole month) is to be enabled or disabled.
  void selectMonthEnabled(bool enabled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnSelChange();
  void UpdateViewButton();
  void MarkToday();
  void ShowMonth(const QDate& date);
  QRect GridRect() const;
  int TitleHeight() const;
  int CaptionHeight() const;

  QDate m_value;  // the shown date
  std::vector<QDate> m_selected;
  std::set<QDate> m_recDays, m_todayList, m_recToday;
  int m_todayRecorded = 0;
  bool m_initialised = false;
  QString m_captions[7];
  QFont m_titleFont, m_dayFont, m_captionFont;
};
