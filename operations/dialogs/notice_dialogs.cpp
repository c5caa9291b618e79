/*
 * Shows a notice chosen by template number and returns the user's answer. RegisterNoticeDialogs
 * hands ShowNoticeDialog to the operations as their presenter, so it has to run before they can
 * show notices this way. The two unsupported-recording dialogs differ only in their template and
 * share their icon setup through a common base.
 */
#include "operations/dialogs/notice_dialogs.h"

#include <QApplication>

#include "operations/notices.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kIconStatic = 275;
constexpr int kIcon = 27;
constexpr int kTextItem = 11;
}  // namespace

CUnsupportedNoticeDlg::CUnsupportedNoticeDlg(int templateId, QWidget* parent)
    : CNoticeDlg(templateId, false, {{kIconStatic, kIcon, kTextItem}}, parent) {}

CUnsupportedFileDlg::CUnsupportedFileDlg(QWidget* parent) : CUnsupportedNoticeDlg(kNoticeUnsupported, parent) {}

CUnsupportedFileDlg2::CUnsupportedFileDlg2(QWidget* parent)
    : CUnsupportedNoticeDlg(kNoticeUnsupportedMixed, parent) {}

bool CUnsupportedNoticeDlg::OnInitDialog() {
  CNoticeDlg::OnInitDialog();
  // The icon is 23 x 16 pixels.
  if (QWidget* icon = ctl::FindCtrl(this, kIconStatic)) icon->resize(23, 16);
  return true;
}

int ShowNoticeDialog(int templateId) {
  QWidget* parent = QApplication::activeWindow();
  switch (templateId) {
    // Each dialog is a temporary that lives until DoModal has returned.
    case kNoticeCopyLimit: return CCopyLimitDlg(parent).DoModal();
    case kNoticeCopyLimitMixed: return CCopyLimit2Dlg(parent).DoModal();
    case kAskCopyLimit: return CCopyLimitAskDlg(parent).DoModal();
    case kAskCopyLimitMixed: return CCopyLimitAsk2Dlg(parent).DoModal();
    case kNoticeUnsupported: return CUnsupportedFileDlg(parent).DoModal();
    case kNoticeUnsupportedMixed: return CUnsupportedFileDlg2(parent).DoModal();
    default: return IDCANCEL;
  }
}

void RegisterNoticeDialogs() { SetNoticePresenter(ShowNoticeDialog); }
