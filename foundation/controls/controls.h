// The skinned control library: every dialog and control of the suite.
#pragma once
#include "foundation/controls/host.h"
#include "foundation/controls/listctrl.h"
#include "foundation/controls/mydialog.h"
#include "foundation/controls/progressdlg.h"
#include "foundation/controls/region.h"
#include "foundation/controls/resizedialog.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinmsgbox.h"
#include "foundation/controls/skinslider.h"
#include "foundation/controls/smallctrls.h"

// Makes every message box and every progress window of the foundation the
// skinned ones. A program calls it once its language resources are loaded.
void RegisterSkinnedControls();
