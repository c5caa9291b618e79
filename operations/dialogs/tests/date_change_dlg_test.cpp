/*
 * Checks the date change from two sides. The DateCommand tests go through RunDateChange on a real
 * recording: a question first if it already has a date, then the dialog, then the date written to
 * the folder and an undo entry. The DatePicker tests leave the card out: they build the dialog on
 * the CDateChange singleton, send keys to the date box and read the result back from the
 * singleton, or call the format and field helpers directly. The interface language is a global
 * that decides the field order, so tests that switch it put it back at their end.
 */
#include "operations/dialogs/date_change_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>

#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "operations/date_change.h"
#include "operations/undo_manager.h"
#include "platform/msgbox/msgbox.h"
#include "foundation/strings.h"

namespace {

// The scratch folder is made inside the card, so the card is declared first. Both singletons are
// deleted in the destructor body, before the folder and card are destroyed, so that no pending
// undo or date reaches the next test.
struct DateCommand : testing::Test {
  cardtest::Card card;
  orv::MessageBoxScript boxes;
  copytest::ScratchFolder scratch{card.root(), 1};
  ~DateCommand() override {
    CDateChange::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
  // What the picker held when the dialog opened, kept before Run moves it, so a test can check the
  // proposed date apart from the one chosen.
  QDateTime shown;
  // Runs the command; the dialog is answered with `result` after moving the picker to `to`.
  int Run(int number, QDateTime to, int result) {
    return RunDateChange(card.RootSlash(), &scratch.folder, number, nullptr, [&](CDateChangeDlg& dlg) {
      dlg.InitDialog();
      shown = dlg.Picker()->dateTime();
      dlg.Picker()->setDateTime(to);
      // OK has to go through the button handler, which takes the date out of the picker; returning
      // IDOK alone would skip that step. For any other result the handler is left out and the
      // moved picker must have no effect.
      if (result == IDOK) dlg.OnOkButton();
      return result;
    });
  }
};

TEST_F(DateCommand, ARecordingWithoutADateOpensAtNowWithoutAQuestion) {
  copytest::AddRecording(scratch.folder, 1, kCodecAdpcm2, kModeSP, 1024, 0);
  QDateTime now = QDateTime::currentDateTime();
  ASSERT_EQ(Run(1, QDateTime(QDate(2005, 3, 1), QTime(14, 30, 45)), IDOK), 1);
  EXPECT_TRUE(boxes.ids().empty());
  // The picker drops the seconds, which alone can put it up to a minute behind the clock; 120
  // seconds also leaves room for a slow run.
  EXPECT_LE(std::abs(shown.secsTo(now)), 120);
  EXPECT_EQ(shown.time().second(), 0);
  int y, mo, d, h, mi, s;
  scratch.folder.GetDate(1, y, mo, d, h, mi, s);
  // The picker was set to 14:30:45, but the date is stored to the minute, so the seconds come back
  // as 0.
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2005, 3, 1, 14, 30, 0}));
  EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoDateChange);
}

TEST_F(DateCommand, ARecordingWithADateAsksFirstAndCancelChangesNothing) {
  copytest::AddRecording(scratch.folder, 1, kCodecAdpcm2, kModeSP, 1024, 2004);
  auto before = copytest::Snapshot(card.root());
  boxes.Answer(IDCANCEL);
  // The dialog would be answered with IDOK here, so the 0 returned can only come from the
  // cancelled question.
  EXPECT_EQ(Run(1, QDateTime(QDate(2001, 1, 1), QTime(0, 0)), IDOK), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10346});
  boxes.Answer(IDOK);
  // Now the question is accepted and the dialog cancelled, the second way out. The card must still
  // match the snapshot taken before both runs, and no undo entry may be left.
  EXPECT_EQ(Run(1, QDateTime(QDate(2001, 1, 1), QTime(0, 0)), IDCANCEL), 0);
  EXPECT_EQ(shown.date(), QDate(2004, 3, 5));
  EXPECT_EQ(copytest::Snapshot(card.root()), before);
  EXPECT_FALSE(CUndoManager::GetInstance()->HasPending());
}

// A date typed into the box in one go: the box has the focus when the
// dialog opens, the space between date and time is typed (it does not press
// OK) and Enter answers OK with the date typed; a text that is no date keeps
// the dialog open with the text to mend.
TEST_F(DateCommand, ADateTypedIntoTheBoxIsTaken) {
  // Language 1 reads day/month/year and language 2 year/month/day. Separators and leading zeros
  // may be left out: "010320251015" splits by field width into 01, 03, 2025, 10 and 15. Refused
  // are a day the month does not have (31 February) and the short "01/03/25"; for those `expected`
  // stays empty and is not compared.
  struct Case {
    int language;
    const char* typed;
    bool taken;
    QDateTime expected;
  } cases[] = {
      {1, "01/03/2025 10:15", true, QDateTime(QDate(2025, 3, 1), QTime(10, 15))},
      {1, "1/3/2025 9:05", true, QDateTime(QDate(2025, 3, 1), QTime(9, 5))},
      {1, "010320251015", true, QDateTime(QDate(2025, 3, 1), QTime(10, 15))},
      {2, "2025/03/01 10:15", true, QDateTime(QDate(2025, 3, 1), QTime(10, 15))},
      {1, "31/02/2025 10:15", false, {}},
      {1, "01/03/25", false, {}},
  };
  // Put back after the loop. The checks inside are EXPECT, which carry on after a failure, so the
  // loop still gets to the line that restores it.
  const int language = g_nUiLanguage;
  int number = 0;
  for (const Case& c : cases) {
    g_nUiLanguage = c.language;
    // Each case gets a recording of its own without a date, so no question comes before the dialog
    // and no case sees the date written by the one before.
    copytest::AddRecording(scratch.folder, ++number, kCodecAdpcm2, kModeSP, 1024, 0);
    bool openAfterSpace = false, focused = false, openAfterEnter = false;
    QString shownAfterEnter;
    int written = RunDateChange(card.RootSlash(), &scratch.folder, number, nullptr, [&](CDateChangeDlg& dlg) {
      dlg.show();
      // Qt reports a focus widget only for the active window, so the dialog must be activated
      // before the focus is checked.
      QApplication::setActiveWindow(&dlg);
      focused = QApplication::focusWidget() == dlg.Picker();
      QTest::keyClicks(dlg.Picker(), QString(c.typed));
      openAfterSpace = dlg.isVisible();
      QTest::keyClick(dlg.Picker(), Qt::Key_Return);
      openAfterEnter = dlg.isVisible();
      shownAfterEnter = dlg.Picker()->Typed();
      // A refused text leaves the dialog open, so it is cancelled here to finish the run; the text
      // was read beforehand.
      if (dlg.isVisible()) dlg.OnCancelButton();
      return dlg.result();
    });
    EXPECT_TRUE(focused) << c.typed;
    EXPECT_TRUE(openAfterSpace) << c.typed;
    EXPECT_EQ(written, c.taken ? 1 : 0) << c.typed;
    EXPECT_EQ(openAfterEnter, !c.taken) << c.typed;
    if (!c.taken) {
      EXPECT_EQ(shownAfterEnter, QString(c.typed)) << "the text stays to be mended";
      continue;
    }
    int y, mo, d, h, mi, sec;
    scratch.folder.GetDate(number, y, mo, d, h, mi, sec);
    EXPECT_EQ(QDateTime(QDate(y, mo, d), QTime(h, mi, sec)), c.expected) << c.typed;
  }
  g_nUiLanguage = language;
}

// Keys as a keyboard sends them: "{Up}" and the like are keys of their own,
// "{Shift}" is Shift pressed and released alone, and a character typed with
// Shift on a US keyboard (":") comes between a press and a release of Shift.
void PressKeys(QWidget* target, const QString& keys) {
  static const std::map<QString, Qt::Key> named = {
      {"Up", Qt::Key_Up},     {"Down", Qt::Key_Down},   {"Tab", Qt::Key_Tab},         {"End", Qt::Key_End},
      {"Home", Qt::Key_Home}, {"Enter", Qt::Key_Return}, {"Backspace", Qt::Key_Backspace}};
  for (int i = 0; i < keys.size(); ++i) {
    if (keys[i] == '{') {
      const int close = keys.indexOf('}', i);
      const QString name = keys.mid(i + 1, close - i - 1);
      // Moves to the closing brace, and the loop's own step then passes it. A "{" in the keys
      // therefore needs its "}", and at() throws for a name that is not in the map.
      i = close;
      if (name == "Shift") {
        QTest::keyPress(target, Qt::Key_Shift);
        QTest::keyRelease(target, Qt::Key_Shift, Qt::ShiftModifier);
      } else {
        QTest::keyClick(target, named.at(name));
      }
    } else if (keys[i] == ':') {
      QTest::keyPress(target, Qt::Key_Shift);
      QTest::keyClick(target, ':', Qt::ShiftModifier);
      QTest::keyRelease(target, Qt::Key_Shift, Qt::ShiftModifier);
    } else {
      QTest::keyClick(target, keys[i].toLatin1());
    }
  }
}

// The date box from the first key on, shown at 06/05/2024 07:08 with the
// whole text selected: a date typed over it with Shift held for ":", digits
// typed into a selected field, and the arrows on the field the cursor is in.
TEST(DatePicker, KeysWorkOnTheTypedDateAndOnTheFieldAtTheCursor) {
  // Every case starts from 6 May 2024 07:08. "0103" ends in the month, so Down drops the
  // unfinished text and takes May to April; "01/03/" has already moved on to the year, so Down
  // gives 2023. After a complete date the cursor is in the minutes and the typed date is kept:
  // 10:15 becomes 10:16.
  struct Case {
    const char* name;
    int language;
    const char* keys;
    QDateTime expected;
  } cases[] = {
      {"typed with Shift for the colon", 1, "01/03/2025 10:15{Enter}", {QDate(2025, 3, 1), QTime(10, 15)}},
      {"typed with Shift for the colon", 2, "2025/03/01 10:15{Enter}", {QDate(2025, 3, 1), QTime(10, 15)}},
      {"Shift alone on its own", 1, "{Shift}01/03{Shift}/2025 10{Shift}:15{Enter}", {QDate(2025, 3, 1), QTime(10, 15)}},
      {"the selected field takes the digits", 1, "{Tab}09{Enter}", {QDate(2024, 9, 6), QTime(7, 8)}},
      {"the selected field takes the digits", 2, "{Tab}09{Enter}", {QDate(2024, 9, 6), QTime(7, 8)}},
      {"Up on the first field", 1, "{Up}{Enter}", {QDate(2024, 5, 7), QTime(7, 8)}},
      {"Up on the first field", 2, "{Up}{Enter}", {QDate(2025, 5, 6), QTime(7, 8)}},
      {"Up at the end steps the minutes", 1, "{End}{Up}{Enter}", {QDate(2024, 5, 6), QTime(7, 9)}},
      {"Up after a typed date steps its minutes", 1, "01/03/2025 10:15{Up}{Enter}", {QDate(2025, 3, 1), QTime(10, 16)}},
      {"Up after a typed date steps its minutes", 2, "2025/03/01 10:15{Up}{Enter}", {QDate(2025, 3, 1), QTime(10, 16)}},
      {"Down on an unfinished date steps the field typed", 1, "0103{Down}{Enter}", {QDate(2024, 4, 6), QTime(7, 8)}},
      {"Down on an unfinished date steps the field typed", 2, "2025/03{Down}{Enter}", {QDate(2024, 4, 6), QTime(7, 8)}},
      {"Down after a separator steps the next field", 1, "01/03/{Down}{Enter}", {QDate(2023, 5, 6), QTime(7, 8)}},
      {"backspaced to nothing, a new date is typed", 1, "12{Backspace}{Backspace}01/03/2025 10:15{Enter}",
       {QDate(2025, 3, 1), QTime(10, 15)}},
  };
  const int language = g_nUiLanguage;
  CDateChange& operation = *CDateChange::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.language == 2 ? " (Japanese)" : ""));
    g_nUiLanguage = c.language;
    // The singleton is shared by all cases and OK writes the typed date into it, so the starting
    // date is set again before each dialog is built.
    operation.SetYear(2024);
    operation.SetMonth(5);
    operation.SetDay(6);
    operation.SetHour(7);
    operation.SetMinute(8);
    CDateChangeDlg dlg(operation);
    dlg.InitDialog();
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    PressKeys(dlg.Picker(), c.keys);
    EXPECT_EQ(dlg.result(), IDOK);
    const QDateTime taken(QDate(operation.GetYear(), operation.GetMonth(), operation.GetDay()),
                          QTime(operation.GetHour(), operation.GetMinute()));
    EXPECT_EQ(taken.toString(Qt::ISODate).toStdString(), c.expected.toString(Qt::ISODate).toStdString());
  }
  g_nUiLanguage = language;
  // These tests have no fixture to clean up, so the singleton is deleted by hand.
  CDateChange::DeleteInstance();
}

// Fields count from 0 in the order of the format. A full field stays current until a separator or
// one more digit follows: "0103" is still in field 1, while "01032" has begun the year, field 2.
// In the Japanese order the year comes first and takes four digits, so "2025" is field 0 and
// "20250" field 1.
TEST(DatePicker, TheFieldTheTypedTextEndsIn) {
  struct Case {
    const char* typed;
    int language, field;
  } cases[] = {{"", 1, 0},        {"0", 1, 0},         {"01/", 1, 1},       {"01/03", 1, 1},  {"0103", 1, 1},
               {"01032", 1, 2},   {"010320251", 1, 3}, {"0103202510", 1, 3}, {"01/03/2025 10:15", 1, 4},
               {"2025", 2, 0},    {"20250", 2, 1},     {"2025/03/01 1", 2, 3}};
  for (const Case& c : cases) EXPECT_EQ(TypedFieldAtEnd(c.typed, DatePickerFormat(c.language)), c.field) << c.typed;
}

TEST(DatePicker, TheFormatFollowsTheLanguage) {
  // Day 1 and month 3 differ, so swapped fields would show, and 14:30 shows that the clock runs to
  // 24 hours.
  QDateTime when(QDate(2005, 3, 1), QTime(14, 30));
  EXPECT_EQ(when.toString(DatePickerFormat(2)), "2005/03/01 14:30");
  EXPECT_EQ(when.toString(DatePickerFormat(1)), "01/03/2005 14:30");
}

}  // namespace
