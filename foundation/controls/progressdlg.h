// CProgressDlg: the modeless window long operations show while they run on
// the user-interface thread: one or two bars with a percentage and a count
// of done against total, a message line and Cancel. Its position and step
// calls let pending events through, so the program keeps painting and
// Cancel works, while the owner window is disabled. While it is open the
// program is busy (see foundation/busy.h).
#pragma once
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <optional>
#include <string>

#include "foundation/busy.h"
#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"

namespace ctl {
// The percent text of a position: "p%" with p = (pos - min) x 100 / (max -
// min), shown as p at 100 and as p modulo 100 otherwise; "0%" for an empty range.
QString PercentText(int pos, int minimum, int maximum);
// "pos/max".
QString CountText(int pos, int maximum);
// The single bar's position over several files: (pos + (item max - item
// min) x file index) / (count max - count min); 0 for an empty count range.
int OverallPos(int pos, int itemMin, int itemMax, int fileIndex, int countMin, int countMax);
// Lets the pending events through; device changes among them are held back
// and only mark a rescan as pending.
void PumpEventsHoldingDeviceChanges();
}  // namespace ctl

class CProgressDlg : public MyDialog, public IProgress {
  Q_OBJECT
 public:
  CProgressDlg();
  ~CProgressDlg() override;

  // Shows the window (one bar unless twoBars), disables the owner (the
  // parent's window, else the active window) and makes the program busy. 0
  // when the window cannot be made; then the owner and the busy state are as
  // they were.
  int Create(bool twoBars, QWidget* parent);
  bool IsOpen() const { return m_bCreated; }

  void SetTitle(const std::string& title) override;
  void SetMessage(const std::string& text) override;
  void SetRange(int minimum, int maximum) override;
  void SetCountRange(int minimum, int maximum) override;
  void SetPos(int pos) override;
  void SetOverallPos(int pos);
  void SetFileIndex(int index) override { m_nFileIndex = index; }
  void SetCountPos(int pos) override;
  // Steps the item bar (the position is readable with ItemPos).
  void StepIt() override;
  // Steps the count bar; the position before.
  int StepCount();
  // The count step (and the count bar's).
  void SetStep(int step) override;
  void PumpMessages();
  // True once after Cancel (or Esc or Enter) was pressed.
  bool CheckCancel() override;
  // Hides the window, enables the owner again if this dialog disabled it,
  // and ends this dialog's part of the busy state.
  void Close() override;

  int ItemPos() const { return m_nItemPos; }
  int CountPos() const { return m_nCountPos; }
  int ItemBarShown() const { return m_itemBar.value(); }
  QString PercentShown() const { return m_percent.text(); }
  QString CountShown() const { return m_count.text(); }
  QString MessageShown() const { return m_message.text(); }
  bool IsTwoBars() const { return m_bTwoBars; }
  CSkinButton* CancelButton() { return &m_cancel; }

 protected:
  // Makes and shows the window over its owner; false when it cannot.
  virtual bool CreateProgressWindow(QWidget* owner);
  bool OnInitDialog() override;
  void OnOK() override { m_bCancel = 1; }
  void OnCancel() override { m_bCancel = 1; }

 private:
  static void ShowBar(QProgressBar& bar, int pos);
  void ShowPercent(int pos);
  void ShowCount(int pos);

  QProgressBar m_itemBar;   // 313
  QProgressBar m_countBar;  // 312
  CSkinButton m_cancel;     // 2010
  QLabel m_message;         // 338
  QLabel m_percent;         // 340
  QLabel m_count;           // 339
  int m_nItemMin = 0, m_nItemMax = 100, m_nItemStep = 1;
  int m_nCountMin = 0, m_nCountMax = 100, m_nCountStep = 1;
  int m_nItemPos = 0, m_nCountPos = 0;
  int m_bCancel = 0;
  int m_bOwnerDisabled = 0;
  bool m_bTwoBars = false;
  int m_nFileIndex = 0;
  bool m_bCreated = false;
  QPointer<QWidget> m_owner;
  std::optional<CBusyGuard> m_busy;
};

// Makes the file helpers' progress windows (SetProgressFactory) skinned ones.
void RegisterProgressDialog();
