#include "panes/column_setup_dlg.h"
#include "panes/voice_list.h"
CColumnSetupDlg::CColumnSetupDlg(int mode, IColumnOwner& list, QWidget* parent) : MyDialog(122, parent), m_nMode(mode), m_owner(list) {}
CColumnSetupDlg::~CColumnSetupDlg() = default;
void CColumnSetupDlg::OnMoveUp() {}
void CColumnSetupDlg::OnMoveDown() {}
void CColumnSetupDlg::OnDefaults() {}
void CColumnSetupDlg::OnTimer() {}
void CColumnSetupDlg::UpdateButtons() {}
bool CColumnSetupDlg::OnInitDialog() { return true; }
void CColumnSetupDlg::OnOK() { MyDialog::OnOK(); }
void CColumnSetupDlg::OnCheckChanged(int) {}
void CColumnSetupDlg::Swap(int, int) {}
void CColumnSetupDlg::FillDefaults() {}
