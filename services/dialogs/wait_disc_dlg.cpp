/*
 * Puts up a small window while a caller waits, and blocks the owner window for that time. Create
 * takes the busy state and disables the owner, and Close gives both back. In between, the caller
 * polls IsCancelled, which is also what lets the Cancel click be handled. m_bOpen makes a repeated
 * Create or Close return at once.
 */
#include "services/dialogs/wait_disc_dlg.h"

#include <QWindow>

#include "foundation/controls/progressdlg.h"
#include "foundation/controls/skin.h"

namespace {
constexpr int kWidth = 340, kHeight = 120;
constexpr int kTextItem = 1;
}  // namespace

CWaitDiscDlg::CWaitDiscDlg() : MyDialog(kTemplate, nullptr), m_cancel(IDC_SKIN_CANCEL, this) {
  m_text.setParent(this);
  m_text.setWordWrap(true);
  m_text.setAlignment(Qt::AlignCenter);
}

CWaitDiscDlg::~CWaitDiscDlg() { Close(); }

bool CWaitDiscDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  setFixedSize(kWidth, kHeight);
  m_text.setText(ctl::DialogText(kTemplate, kTextItem));
  m_text.setGeometry(16, 18, kWidth - 32, 48);
  m_cancel.PlaceCentered();
  return true;
}

int CWaitDiscDlg::Create(QWidget* parent) {
  if (m_bOpen) return 1;
  m_busy.emplace();
  QWidget* owner = parent ? parent->window() : nullptr;
  m_owner = owner;
  // An owner that is already disabled is left alone, and the flag stays false so that Close does
  // not enable it.
  if (owner && owner->isEnabled()) {
    owner->setEnabled(false);
    m_bOwnerDisabled = true;
  }
  InitDialog();
  if (owner) move(owner->geometry().center() - rect().center());
  show();
  if (!isVisible()) {
    if (m_bOwnerDisabled && m_owner) m_owner->setEnabled(true);
    m_bOwnerDisabled = false;
    m_busy.reset();
    return 0;
  }
  // Above its owner without being its child: a child would be disabled with it.
  if (owner && owner->windowHandle() && windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
  m_bOpen = true;
  return 1;
}

bool CWaitDiscDlg::IsCancelled() {
  ctl::PumpEventsHoldingDeviceChanges();
  const bool cancel = m_bCancel;
  // Reading the flag clears it, so one press is reported once.
  m_bCancel = false;
  return cancel;
}

void CWaitDiscDlg::Close() {
  if (!m_bOpen) return;
  m_bOpen = false;
  m_busy.reset();
  if (m_bOwnerDisabled && m_owner) m_owner->setEnabled(true);
  m_bOwnerDisabled = false;
  hide();
}
