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

class CDateChangeDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CDateChangeDlg(CDateChange& operation, QWidget* parent = nullptr);
  QDateTimeEdit* Picker() { return &m_picker; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CDateChange& m_operation;
  QDateTimeEdit m_picker;  // 3110
  CSkinButton m_ok;
  CSkinButton m_cancel;
};

// The display format of the picker by interface language.
QString DatePickerFormat(int uiLanguage);

// The command on one card recording: 1 when the date was changed. The
// dialog runs through `run` (DoModal unless a test drives it).
int RunDateChange(const std::string& root, CVoiceFolder* folder, int number, QWidget* parent = nullptr,
                  const std::function<int(CDateChangeDlg&)>& run = {});
