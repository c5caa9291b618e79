// CWaitDiscDlg: the small modeless window shown while the program waits for
// a writable disc in the CD writer. Its only button is Cancel, which marks
// the wait as cancelled and leaves the window open; the waiting loop asks
// IsCancelled between its polls and closes the window itself.
#pragma once
#include <QLabel>
#include <QPointer>
#include <optional>

#include "foundation/busy.h"
#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class CWaitDiscDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 6005;
  CWaitDiscDlg();
  ~CWaitDiscDlg() override;

  // Shows the window over the owner (the parent's window), which it
  // disables meanwhile, and makes the program busy. 0 when it cannot be
  // shown; the owner is then enabled again.
  int Create(QWidget* parent);
  // Lets pending events through, then answers whether Cancel was pressed
  // since the last call.
  bool IsCancelled();
  // Hides the window and gives the owner and the busy state back.
  void Close();
  bool IsOpen() const { return m_bOpen; }
  CSkinButton* CancelButton() { return &m_cancel; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { m_bCancel = true; }
  void OnOK() override {}

 private:
  CSkinButton m_cancel;
  QLabel m_text;
  QPointer<QWidget> m_owner;
  bool m_bOwnerDisabled = false;
  bool m_bCancel = false;
  bool m_bOpen = false;
  std::optional<CBusyGuard> m_busy;
};
