// Runs a modal dialog whose end is scripted, for the dictation dialogs'
// tests and the main window's.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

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

// Runs `run`; every modal dialog that opens meanwhile is given to act and
// then ended with -1 (when act left it open), in turn. The template ids of
// the dialogs, in the order they were given to act. With `endLeftOpen`
// false a dialog act leaves open stays (act may have started something in
// it), and is given to act again when it comes back to the front.
inline std::vector<int> RunModalsInTurn(const std::function<void()>& run, const std::function<void(MyDialog&)>& act,
                                        bool endLeftOpen = true) {
  std::vector<int> seen;
  QPointer<MyDialog> last;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QPointer<MyDialog> dlg = qobject_cast<MyDialog*>(QApplication::activeModalWidget());
    if (!dlg || dlg == last) return;
    last = dlg;
    seen.push_back(dlg->TemplateId());
    act(*dlg);
    if (endLeftOpen && dlg && dlg->isVisible()) dlg->done(-1);
  });
  timer.start();
  run();
  return seen;
}
