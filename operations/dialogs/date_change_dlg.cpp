#include "operations/dialogs/date_change_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <array>

#include "foundation/strings.h"
#include "operations/date_change.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kTemplate = 3109, kPicker = 3110;
constexpr int kMsgHasDate = 10346;
}  // namespace

QString DatePickerFormat(int uiLanguage) { return uiLanguage == 2 ? "yyyy/MM/dd HH:mm" : "dd/MM/yyyy HH:mm"; }

namespace {

// The digits of each section of the display format, in its order.
std::array<int, 5> SectionWidths(const QString& format) {
  return format.startsWith('y') ? std::array<int, 5>{4, 2, 2, 2, 2} : std::array<int, 5>{2, 2, 4, 2, 2};
}

// The runs of digits in a typed text, in order.
QStringList DigitGroups(const QString& typed) {
  QStringList groups;
  QString digits;
  for (QChar c : typed) {
    if (c.isDigit()) {
      digits += c;
    } else if (!digits.isEmpty()) {
      groups << digits;
      digits.clear();
    }
  }
  if (!digits.isEmpty()) groups << digits;
  return groups;
}

}  // namespace

QDateTime ParseTypedDateTime(const QString& typed, const QString& format, QTime time) {
  const bool yearFirst = format.startsWith('y');
  QStringList groups = DigitGroups(typed);
  if (groups.size() == 1) {
    // Digits alone: cut by the widths of the format's sections.
    const QString all = groups.front();
    if (all.size() != 8 && all.size() != 12) return {};
    groups.clear();
    int at = 0;
    for (int w : SectionWidths(format)) {
      if (at >= all.size()) break;
      groups << all.mid(at, w);
      at += w;
    }
  }
  if (groups.size() != 3 && groups.size() != 5) return {};
  const int year = groups[yearFirst ? 0 : 2].toInt(), month = groups[1].toInt(), day = groups[yearFirst ? 2 : 0].toInt();
  if (groups[yearFirst ? 0 : 2].size() != 4) return {};
  const QDate date(year, month, day);
  if (groups.size() == 5) {
    if (groups[3].size() > 2 || groups[4].size() > 2) return {};
    time = QTime(groups[3].toInt(), groups[4].toInt());
  }
  const QDateTime result(date, QTime(time.hour(), time.minute()));
  return date.isValid() && time.isValid() ? result : QDateTime();
}

CDateTimePicker::CDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
  // The value changes when a typed date is complete, not at each key.
  setKeyboardTracking(false);
}

bool CDateTimePicker::CommitTyped() {
  if (m_typed.isEmpty()) {
    // A field edited in place counts too (the value follows the text only
    // at Enter or when the focus leaves, and Enter answers the dialog).
    interpretText();
    return true;
  }
  const QDateTime typed = ParseTypedDateTime(m_typed, displayFormat(), time());
  if (!typed.isValid() || typed < minimumDateTime() || typed > maximumDateTime()) return false;
  m_typed.clear();
  setDateTime(typed);
  lineEdit()->setText(textFromDateTime(dateTime()));
  return true;
}

void CDateTimePicker::DiscardTyped() {
  m_typed.clear();
  lineEdit()->setText(textFromDateTime(dateTime()));
  selectAll();
}

namespace {

// Keys that type nothing on their own: modifiers, locks and the input
// method's switches (Shift held for ":" or "/" among them).
bool IsModifierOnlyKey(int key) {
  return (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) ||
         (key >= Qt::Key_Super_L && key <= Qt::Key_Hyper_R && key != Qt::Key_Menu) || key == Qt::Key_AltGr ||
         key == Qt::Key_Mode_switch || (key >= Qt::Key_Multi_key && key <= Qt::Key_Eisu_toggle);
}

bool IsStepKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

}  // namespace

int TypedFieldAtEnd(const QString& typed, const QString& format) {
  const QStringList groups = DigitGroups(typed);
  const int count = static_cast<int>(groups.size());
  if (count == 0) return 0;
  if (!typed.back().isDigit()) return count;  // after a separator: the next field
  if (count > 1) return count - 1;
  // Digits alone: the field the last one falls in, by the widths of the format.
  const std::array<int, 5> widths = SectionWidths(format);
  const int digits = static_cast<int>(groups.front().size());
  int field = 0, end = widths[0];
  while (field < 4 && digits > end) end += widths[++field];
  return field;
}

void CDateTimePicker::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A modifier alone changes nothing: the date being typed goes on.
  if (IsModifierOnlyKey(key)) {
    if (m_typed.isEmpty()) QDateTimeEdit::keyPressEvent(event);
    return;
  }
  const QString text = event->text();
  const bool typing = text.size() == 1 && (text[0].isDigit() || QStringLiteral("/-.: ").contains(text[0])) &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // A new date is typed over the whole text; a digit typed into one
  // selected field (or at the cursor) edits that field alone.
  const bool wholeSelected = !lineEdit()->text().isEmpty() && lineEdit()->selectedText() == lineEdit()->text();
  if (typing && (!m_typed.isEmpty() || (text[0].isDigit() && wholeSelected))) {
    m_typed += text;
    lineEdit()->setText(m_typed);
    return;
  }
  if (m_typed.isEmpty()) {
    QDateTimeEdit::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_Backspace) {
    m_typed.chop(1);
    if (m_typed.isEmpty()) DiscardTyped();  // all selected: a new date may be typed
    else lineEdit()->setText(m_typed);
    return;
  }
  if (key == Qt::Key_Escape) {
    DiscardTyped();
    return;
  }
  // Any other key works on the date in force; the arrows step the field
  // that was being typed.
  const int field = TypedFieldAtEnd(m_typed, displayFormat());
  if (!CommitTyped()) DiscardTyped();
  if (IsStepKey(key)) setCurrentSectionIndex(std::min(field, sectionCount() - 1));
  QDateTimeEdit::keyPressEvent(event);
}

void CDateTimePicker::focusInEvent(QFocusEvent* event) {
  QDateTimeEdit::focusInEvent(event);
  // Coming to the box by key or with its window, the whole date is
  // selected, so a date can be typed over it; a click picks a field.
  if (m_typed.isEmpty() && event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
    selectAll();
}

void CDateTimePicker::focusOutEvent(QFocusEvent* event) {
  CommitTyped();
  QDateTimeEdit::focusOutEvent(event);
}

CDateChangeDlg::CDateChangeDlg(CDateChange& operation, QWidget* parent)
    : MyDialog(kTemplate, parent), m_operation(operation), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  m_picker.setParent(this);
  ctl::SetCtrlId(&m_picker, kPicker);
  m_picker.setGeometry(24, 24, 220, 26);
  setFixedSize(290, 120);
}

bool CDateChangeDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_picker.setDisplayFormat(DatePickerFormat(g_nUiLanguage));
  m_picker.setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
  m_picker.setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(0, 0)));
  QDateTime shown;
  if (m_operation.GetYear() != 0)
    shown = QDateTime(QDate(m_operation.GetYear(), m_operation.GetMonth(), m_operation.GetDay()),
                      QTime(m_operation.GetHour(), m_operation.GetMinute()));
  if (!shown.isValid()) shown = QDateTime::currentDateTime();
  shown.setTime(QTime(shown.time().hour(), shown.time().minute()));
  m_picker.setDateTime(shown);
  // The date box has the focus: typing starts a new date at once.
  m_picker.setFocus();
  m_picker.selectAll();
  return true;
}

bool CDateChangeDlg::PreTranslateKey(QKeyEvent* event, QWidget* focus) {
  // Enter in the date box answers OK with the date typed.
  if (focus == &m_picker && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (event->type() == QEvent::KeyPress) OnOK();
    return true;
  }
  return MyDialog::PreTranslateKey(event, focus);
}

void CDateChangeDlg::OnOK() {
  if (!m_picker.CommitTyped()) {
    // What was typed is no date: it stays in the box to be mended.
    QApplication::beep();
    m_picker.setFocus();
    return;
  }
  QDateTime chosen = m_picker.dateTime();
  m_operation.SetYear(chosen.date().year());
  m_operation.SetMonth(chosen.date().month());
  m_operation.SetDay(chosen.date().day());
  m_operation.SetHour(chosen.time().hour());
  m_operation.SetMinute(chosen.time().minute());
  m_operation.SetSecond(0);
  EndDialog(IDOK);
}

int RunDateChange(const std::string& root, CVoiceFolder* folder, int number, QWidget* parent,
                  const std::function<int(CDateChangeDlg&)>& run) {
  CDateChange& operation = *CDateChange::GetInstance();
  if (operation.ReadDate(folder, number) && orv::ShowMessageBoxId(kMsgHasDate, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return 0;
  CDateChangeDlg dlg(operation, parent);
  if ((run ? run(dlg) : dlg.DoModal()) != IDOK) return 0;
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.Discard();
  if (operation.Change(root, folder, number) == 1) undo.SetType(kUndoDateChange);
  return operation.Written() ? 1 : 0;
}
