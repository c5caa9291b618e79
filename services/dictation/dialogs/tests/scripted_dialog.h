// Runs a modal dialog whose end is scripted, for the dictation dialogs'
// tests and the main window's.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "foundation/controls/mydialog.h"

// Once the dialog opened by `open` shows, act gets it. A dialog act leaves
// open is ended with -1, so no test ever waits.
inline int RunScripted(const std::function<int()>& open, const std::function<void(MyDialog&)>& act) {
  QTimer::singleShot(0, [act] {
    QPointer<MyDialog> dlg = qobject_cast<MyDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    act(*dlg);
    QTimer::singleShot(0, [dlg] {
      if (dlg && dlg->isVisible()) dlg->done(-1);
    });
  });
  return open();
}
