// The date-time picker of the recording date command (template 3109) and
// the command itself: ask when the recording already has a date, pick,
// save the index for undo and write.
#pragma once
#include <QDateTimeEdit>
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class CDateChange;
class CVoiceFolder;

// The picker of the dialog: the arrows and the mouse work section by
// section as usual, and digits typed into a selected section replace it. A
// date typed over the whole text ("01/03/2025 10:15", in the Japanese
// interface "2025/03/01 10:15", or the digits alone) is shown as typed and
// taken when complete, at Enter, at OK or when the focus leaves; a modifier
// key alone (Shift for ":") leaves it as it is, and an arrow takes it and
// then steps the field last typed.
class CDateTimePicker : public QDateTimeEdit {
  Q_OBJECT
 public:
  explicit CDateTimePicker(QWidget* parent = nullptr);
  // Takes what was typed; false (the text kept) when it is no date.
  bool CommitTyped();
  // Drops what was typed and shows the date in force again, all selected.
  void DiscardTyped();
  QString Typed() const { return m_typed; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString m_typed;
};

// A typed date and time in the order of the display format: day, month,
// year (year, month, day for "yyyy/...") then hour and minute, split at any
// non-digit, or the digits alone by the widths of the format. Without hour
// and minute `time` is kept. Invalid when incomplete or not a date.
QDateTime ParseTypedDateTime(const QString& typed, const QString& format, QTime time);
// The section (0 the first of the format) the end of a typed text lies in.
int TypedFieldAtEnd(const QString& typed, const QString& format);

class CDateChangeDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CDateChangeDlg(CDateChange& operation, QWidget* parent = nullptr);
  CDateTimePicker* Picker() { return &m_picker; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool PreTranslateKey(QKeyEvent* event, QWidget* focus) override;

 private:
  CDateChange& m_operation;
  CDateTimePicker m_picker;  // 3110
  CSkinButton m_ok;
  CSkinButton m_cancel;
};

// The display format of the picker by interface language.
QString DatePickerFormat(int uiLanguage);

// The command on one card recording: 1 when the date was changed. The
// dialog runs through `run` (DoModal unless a test drives it).
int RunDateChange(const std::string& root, CVoiceFolder* folder, int number, QWidget* parent = nullptr,
                  const std::function<int(CDateChangeDlg&)>& run = {});
