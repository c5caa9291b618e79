/*
 * Shows menus and dialogs, handing them to the test runner if one is set; an empty runner leaves
 * them to the real calls.
 */
#include "speech/popups.h"

#include <QDialog>
#include <QMenu>

#include "foundation/controls/mydialog.h"

namespace talvex {

namespace {
MenuRunner& Menus() {
  static MenuRunner runner;
  return runner;
}
DialogRunner& Dialogs() {
  static DialogRunner runner;
  return runner;
}
}  // namespace

void SetMenuRunnerForTest(MenuRunner runner) { Menus() = std::move(runner); }
void SetDialogRunnerForTest(DialogRunner runner) { Dialogs() = std::move(runner); }

QAction* ExecMenu(QMenu& menu, QWidget* widget, const QPoint& at) {
  if (Menus()) return Menus()(menu, at);
  return menu.exec(widget->mapToGlobal(at));
}

int RunModal(QDialog& dialog) {
  if (Dialogs()) return Dialogs()(dialog);
  // The cast comes first because a MyDialog is run by its own DoModal instead of plain exec.
  if (auto* my = qobject_cast<MyDialog*>(&dialog)) return my->DoModal();
  return dialog.exec();
}

}  // namespace talvex
