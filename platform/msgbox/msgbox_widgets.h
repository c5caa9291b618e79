// The plain message box of a widget program: a Qt message box on the
// user-interface thread. Kept apart so that engine processes link no
// widgets.
#pragma once
#include "platform/msgbox/msgbox.h"

namespace orv {

IMessageBoxPresenter* WidgetMessageBoxPresenter();

}  // namespace orv
