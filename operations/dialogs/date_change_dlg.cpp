#include "operations/dialogs/date_change_dlg.h"

#include "foundation/strings.h"
#include "operations/date_change.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kTemplate = 3109, kPicker = 3110;
constexpr int kMsgHasDate = 10346;
}  // namespace

QString DatePickerFormat(int uiLanguage) { return uiLanguage == 2 ? "yyyy/MM/dd HH:mm" : "dd/MM/yyyy HH:mm"; }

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
  return true;
}

void CDateChangeDlg::OnOK() {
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
