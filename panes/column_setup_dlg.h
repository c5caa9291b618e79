// CColumnSetupDlg: the dialog in which the user shows, hides and reorders
// the columns of one list (a recordings list, or the PC WAV list in mode 2).
#pragma once
#include <vector>

#include "foundation/controls/mydialog.h"
#include "panes/list_columns.h"

class CCheckListBoxEx;
class CSkinButton;
class IColumnOwner;
class QLabel;
class QTimer;

class CColumnSetupDlg : public MyDialog {
  Q_OBJECT
 public:
  // mode: the ListKind of the list (0, 1, 3; 2 the WAV list).
  CColumnSetupDlg(int mode, IColumnOwner& list, QWidget* parent = nullptr);
  ~CColumnSetupDlg() override;

  CCheckListBoxEx* CheckList() const { return m_list; }
  // Move up (1185), move down (1180), defaults (2025).
  void OnMoveUp();
  void OnMoveDown();
  void OnDefaults();
  // Timer 2001: the mandatory column is checked again.
  void OnTimer();
  void UpdateButtons();
  bool IsWaveList() const { return m_nMode == 2; }
  // The logical column that cannot be hidden.
  int MandatoryColumn() const { return IsWaveList() ? 1 : 3; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnCheckChanged(int item);
  void Swap(int a, int b);
  void FillDefaults();

  int m_nMode;
  IColumnOwner& m_owner;
  CCheckListBoxEx* m_list;
  CSkinButton* m_up;
  CSkinButton* m_down;
  CSkinButton* m_defaults;
  CSkinButton* m_ok;
  CSkinButton* m_cancel;
  QLabel* m_note;
  QTimer* m_timer;
};
