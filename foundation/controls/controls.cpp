#include "foundation/controls/controls.h"

#include "platform/msgbox/msgbox_widgets.h"

void RegisterSkinnedControls() {
  // Without the skinned box (before it, or once it is taken away) a box is
  // still a window.
  orv::SetPlainMessageBoxPresenter(orv::WidgetMessageBoxPresenter());
  RegisterSkinMessageBox();
  RegisterProgressDialog();
}
