#include "foundation/controls/controls.h"

void RegisterSkinnedControls() {
  RegisterSkinMessageBox();
  RegisterProgressDialog();
}
