// The calendar: its day lists, the hit test of its grid, the selection
// rules around today, the recording-day commands; and the recordings of
// chosen days across a card's folders.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "media/card/voice_drive.h"
#include "panes/calendar_days.h"
#include "panes/rec_calendar.h"
#include "panes/tests/pane_fixture.h"
#include "platform/msgbox/msgbox.h"

using namespace panetest;

namespace {

Take On(int year, int month, int day, const std::string& title) {
  Take t;
  t.title = title;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

// A card of three folders with recordings on several days; the 1st folder
// also holds one recording without a date.
struct CalendarCard {
  TinyCard card;
  CVoiceDrive drive;
  CalendarCard() {
    Take undated = On(0, 0, 0, "undated");
    card.AddFolder(1, "A", {On(2024, 5, 3, "a1"), undated, On(2024, 5, 17, "a3"), On(2024, 6, 1, "a4")});
    card.AddFolder(2, "B", {On(2024, 5, 17, "b1"), On(2024, 5, 3, "b2")});
    card.AddFolder(3, "C", {On(2024, 4, 30, "c1"), On(2024, 5, 17, "c2")});
    drive.Load(card.root());
  }
  std::vector<std::string> Titles(const std::vector<panes::CalendarRow>& rows) {
    std::vector<std::string> titles;
    for (const auto& row : rows) {
      CVoiceInfo info;
      row.folder->GetInfo(row.number, info);
      titles.push_back(info.m_strTitle);
    }
    return titles;
  }
};

struct TodayScope {
  explicit TodayScope(QDate d) { CRecCalendar::SetTodayForTests(d); }
  ~TodayScope() { CRecCalendar::SetTodayForTests(QDate()); }
};

// The calendar set up on the fixture card with today on 20 May 2024.
struct MarkedCalendar {
  CalendarCard c;
  FakePaneHost host;
  TodayScope today{QDate(2024, 5, 20)};
  CRecCalendar cal;
  MarkedCalendar() {
    host.drives[0] = &c.drive;
    cal.resize(210, 200);
    cal.Setup();
    cal.MarkRecordingDays();
  }
};

}  // namespace

TEST(CalendarDays, RecordingDaysAndRowsOfChosenDaysAcrossFolders) {
  CalendarCard c;
  ASSERT_EQ(c.drive.GetFolderCount(), 3);
  std::set<QDate> days = panes::RecordingDays(c.drive);
  EXPECT_EQ(days, (std::set<QDate>{QDate(2024, 4, 30), QDate(2024, 5, 3), QDate(2024, 5, 17), QDate(2024, 6, 1)}));

  struct Case {
    std::vector<QDate> days;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {{QDate(2024, 5, 17)}, {"a3", "b1", "c2"}},                          // folder order, then place
      {{QDate(2024, 5, 17), QDate(2024, 5, 3)}, {"a3", "b1", "c2", "a1", "b2"}},  // the days' order
      {{QDate(2024, 5, 3), QDate(2024, 5, 17)}, {"a1", "b2", "a3", "b1", "c2"}},
      {{QDate(2024, 5, 4)}, {}},                                           // a day without recordings
      {{}, {}},
      {{QDate()}, {}},                                                      // an invalid date matches nothing
  };
  for (const Case& k : cases) EXPECT_EQ(c.Titles(panes::RecordingsOfDays(c.drive, k.days)), k.titles);

  // The row limit stops the fill at once.
  bool truncated = false;
  auto rows = panes::RecordingsOfDays(c.drive, {QDate(2024, 5, 17), QDate(2024, 5, 3)}, 4, &truncated);
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_TRUE(truncated);
  panes::RecordingsOfDays(c.drive, {QDate(2024, 5, 17)}, 3, &truncated);
  EXPECT_FALSE(truncated);
}

TEST(RecCalendar, DayListsFollowTheDriveAndToday) {
  CalendarCard c;
  FakePaneHost host;
  struct Case {
    QDate today;
    bool withDrive;
    size_t recDays;
    bool todayRecorded;
  };
  const Case cases[] = {
      {QDate(2024, 5, 17), true, 4, true},   // today has recordings: RECTODAY
      {QDate(2024, 5, 18), true, 4, false},  // today without recordings
      {QDate(2024, 5, 17), false, 0, false}, // no drive: no marks
  };
  for (const Case& k : cases) {
    TodayScope today(k.today);
    host.drives[0] = k.withDrive ? &c.drive : nullptr;
    CRecCalendar cal;
    cal.Setup();
    EXPECT_EQ(cal.MarkRecordingDays(), k.withDrive ? 1 : 0);
    EXPECT_EQ(cal.RecordingDayList().size(), k.recDays);
    EXPECT_EQ(cal.TodayList(), std::set<QDate>{k.today});
    EXPECT_EQ(cal.IsTodayRecorded(), k.todayRecorded ? 1 : 0);
    EXPECT_EQ(cal.RecordedTodayList(), k.todayRecorded ? std::set<QDate>{k.today} : std::set<QDate>{});
    EXPECT_EQ(cal.GetValue(), k.today);  // Setup shows today's month
  }
}

// The window left open over midnight: the new day is marked as today, and
// whether it may be chosen depends on its own recordings.
TEST(RecCalendar, TodayFollowsTheDateOverMidnight) {
  CalendarCard c;
  FakePaneHost host;
  host.drives[0] = &c.drive;
  TodayScope today(QDate(2024, 5, 17));  // a day with recordings
  CRecCalendar cal;
  cal.resize(210, 200);
  cal.Setup();
  cal.MarkRecordingDays();
  ASSERT_EQ(cal.IsTodayRecorded(), 1);
  struct Case {
    QDate newDay;
    bool recorded;  // and so selectable by a click
  };
  const Case cases[] = {{QDate(2024, 5, 18), false}, {QDate(2024, 6, 1), true}};
  for (const Case& k : cases) {
    CRecCalendar::SetTodayForTests(k.newDay);
    cal.SetValue(k.newDay.year(), k.newDay.month(), 1);
    cal.ClearSelection();
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.DayRect(k.newDay).center());
    EXPECT_EQ(cal.TodayList(), std::set<QDate>{k.newDay}) << k.newDay.toString().toStdString();
    EXPECT_EQ(cal.IsTodayRecorded(), k.recorded ? 1 : 0);
    EXPECT_EQ(cal.IsDayInSelection(k.newDay.year(), k.newDay.month(), k.newDay.day()), k.recorded);
  }
}

TEST(RecCalendar, HitTestFindsTheDayUnderThePoint) {
  TodayScope today(QDate(2024, 5, 10));
  CRecCalendar cal;
  cal.resize(210, 200);
  cal.Setup();
  // May 2024 begins on a Wednesday: the grid starts on Sunday 28 April.
  EXPECT_EQ(cal.FirstShownDate(), QDate(2024, 4, 28));
  for (QDate d : {QDate(2024, 4, 28), QDate(2024, 5, 1), QDate(2024, 5, 31), QDate(2024, 6, 8)}) {
    QRect r = cal.DayRect(d);
    ASSERT_FALSE(r.isEmpty()) << d.toString().toStdString();
    for (QPoint p : {r.center(), r.topLeft(), r.bottomRight()}) EXPECT_EQ(cal.HitTest(p), d);
  }
  EXPECT_TRUE(cal.DayRect(QDate(2024, 6, 9)).isEmpty());  // after the sixth week
  EXPECT_FALSE(cal.HitTest(QPoint(100, 2)).isValid());    // the title row
  EXPECT_FALSE(cal.HitTest(QPoint(500, 150)).isValid());  // outside
}

TEST(RecCalendar, MonthButtonAndSelection) {
  MarkedCalendar m;
  CRecCalendar& cal = m.cal;
  EXPECT_TRUE(cal.HasRecordingDayInShownMonth());
  EXPECT_FALSE(cal.AreMonthRecordingDaysSelected());
  cal.SelectDay(2024, 5, 3);
  cal.SelectDay(2024, 5, 3);  // twice: once in the selection
  EXPECT_EQ(cal.GetSelectedDates().size(), 1u);
  cal.SelectDay(2024, 5, 17);
  EXPECT_TRUE(cal.AreMonthRecordingDaysSelected());
  cal.SetValue(2024, 7, 1);  // a month without recordings
  EXPECT_FALSE(cal.HasRecordingDayInShownMonth());
  EXPECT_TRUE(cal.AreMonthRecordingDaysSelected());
  cal.SetValue(2024, 5, 1);
  cal.ClearSelection();
  cal.SelectVisibleDays();
  EXPECT_EQ(cal.GetSelectedDates().size(), 31u);
  EXPECT_TRUE(cal.IsDayInSelection(2024, 5, 31));
}

TEST(RecCalendar, UnrecordedTodayIsNotSelectedAndTheListIsRefilled) {
  MarkedCalendar m;
  CRecCalendar& cal = m.cal;
  FakePaneHost& host = m.host;
  QSignalSpy refills(&cal, &CRecCalendar::selectionChanged);
  QSignalSpy button(&cal, &CRecCalendar::selectMonthEnabled);

  // A click on an unrecorded today does not select it and refills nothing.
  QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.DayRect(QDate(2024, 5, 20)).center());
  EXPECT_TRUE(cal.GetSelectedDates().empty());
  EXPECT_EQ(refills.count(), 0);
  ASSERT_EQ(button.count(), 1);
  EXPECT_TRUE(button.last().at(0).toBool());
  EXPECT_EQ(host.activated, std::vector<int>{0});

  // A click on a recording day selects it alone and refills.
  QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.DayRect(QDate(2024, 5, 3)).center());
  EXPECT_EQ(cal.GetSelectedDates(), std::vector<QDate>{QDate(2024, 5, 3)});
  EXPECT_EQ(refills.count(), 1);
  // Ctrl adds a day; all recording days of May selected: the button goes off.
  QTest::mouseClick(&cal, Qt::LeftButton, Qt::ControlModifier, cal.DayRect(QDate(2024, 5, 17)).center());
  EXPECT_EQ(cal.GetSelectedDates().size(), 2u);
  EXPECT_FALSE(button.last().at(0).toBool());
  // Ctrl on a selected day takes it out.
  QTest::mouseClick(&cal, Qt::LeftButton, Qt::ControlModifier, cal.DayRect(QDate(2024, 5, 3)).center());
  EXPECT_EQ(cal.GetSelectedDates(), std::vector<QDate>{QDate(2024, 5, 17)});
  EXPECT_EQ(refills.count(), 3);

  // The next-day command that lands on unrecorded today's selection change
  // (today already selected by the program) takes today out and still refills.
  cal.SelectToday();
  ASSERT_TRUE(cal.IsDayInSelection(2024, 5, 20));
  cal.SetValue(2024, 5, 3);
  cal.OnCommand(ID_CAL_NEXT_RECDAY);  // 17 May: already selected, nothing new
  cal.SetValue(2024, 4, 1);
  cal.OnCommand(ID_CAL_NEXT_RECDAY);  // 30 April joins: a change of the selection
  EXPECT_FALSE(cal.IsDayInSelection(2024, 5, 20));
  EXPECT_TRUE(cal.IsDayInSelection(2024, 4, 30));
  EXPECT_EQ(refills.count(), 4);
}

TEST(RecCalendar, NextAndPreviousRecordingDay) {
  MarkedCalendar m;
  CRecCalendar& cal = m.cal;
  orv::MessageBoxScript boxes;
  struct Case {
    QDate from;
    int command;
    QDate shown;  // the shown date after the command
    int message;  // 0: none
  };
  const Case cases[] = {
      {QDate(2024, 5, 3), ID_CAL_NEXT_RECDAY, QDate(2024, 5, 17), 0},
      {QDate(2024, 5, 17), ID_CAL_PREV_RECDAY, QDate(2024, 5, 3), 0},
      {QDate(2024, 5, 4), ID_CAL_PREV_RECDAY, QDate(2024, 5, 3), 0},
      {QDate(2024, 6, 1), ID_CAL_NEXT_RECDAY, QDate(2024, 6, 1), 10190},  // from the last day
      {QDate(2024, 4, 30), ID_CAL_PREV_RECDAY, QDate(2024, 4, 30), 10191},  // from the first day
      {QDate(2024, 3, 1), ID_CAL_TODAY, QDate(2024, 5, 20), 0},
  };
  for (const Case& k : cases) {
    boxes.clear();
    cal.ClearSelection();
    cal.SetValue(k.from.year(), k.from.month(), k.from.day());
    cal.OnCommand(k.command);
    EXPECT_EQ(cal.GetValue(), k.shown);
    EXPECT_EQ(boxes.ids(), k.message ? std::vector<int>{k.message} : std::vector<int>{});
    bool selects = k.message == 0 && k.command != ID_CAL_TODAY;
    EXPECT_EQ(cal.GetSelectedDates(), selects ? std::vector<QDate>{k.shown} : std::vector<QDate>{});
  }
}
