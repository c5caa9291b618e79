// Pop-up menus and modal dialogs of the speech library. Tests answer them in
// place of the user: a menu runner picks the action, a dialog runner drives
// the dialog and gives its result.
#pragma once
#include <QPoint>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace talvex {

// Shows a menu at a point of a widget; the chosen action, or null.
QAction* ExecMenu(QMenu& menu, QWidget* widget, const QPoint& at);
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& at)>;
void SetMenuRunnerForTest(MenuRunner runner);

// Runs a dialog modally; its result (IDOK, IDCANCEL, ...).
int RunModal(QDialog& dialog);
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunnerForTest(DialogRunner runner);

}  // namespace talvex
