// Answers the next save dialog (ctl::GetSaveFileName) as a user does.
#pragma once
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace ctl::test {

struct SaveDialogRun {
  bool shown = false;        // the save dialog came up
  QString defaultSuffix;     // its default suffix
  int replaceQuestions = 0;  // how often it asked whether to replace a file
  QString question;          // the last such question
};

// Calls `step` every 10 ms until it answers true (never again while a
// step runs, as in a dialog it opened).
inline void PollUntil(std::function<bool()> step) {
  auto* timer = new QTimer(qApp);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
    if (step()) timer->deleteLater();
    else timer->start();
  });
  timer->start(10);
}

template <typename W>
W* VisibleTopLevel() {
  W* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) found = d;
  return found;
}

// When the next save dialog is up: chooses the filter `filter` (when not
// empty), types `name` into its name box and presses Enter; a question
// whether to replace a file gets Yes when `replace`, else No, after which
// the dialog is cancelled.
inline std::shared_ptr<SaveDialogRun> AnswerNextSaveDialog(const QString& name, bool replace,
                                                           const QString& filter = {}) {
  auto run = std::make_shared<SaveDialogRun>();
  PollUntil([run, name, replace, filter] {
    QFileDialog* dialog = VisibleTopLevel<QFileDialog>();
    if (!dialog) return false;
    run->shown = true;
    if (!filter.isEmpty()) {
      dialog->selectNameFilter(filter);
      emit dialog->filterSelected(filter);
    }
    run->defaultSuffix = dialog->defaultSuffix();
    // The question about replacing comes up inside the dialog's accept.
    PollUntil([run, dialog = QPointer<QFileDialog>(dialog), replace] {
      if (!dialog || !dialog->isVisible()) return true;
      QMessageBox* box = VisibleTopLevel<QMessageBox>();
      if (!box) return false;
      ++run->replaceQuestions;
      run->question = box->text();
      box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      if (!replace) QTimer::singleShot(0, dialog, &QDialog::reject);
      return true;
    });
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
  });
  return run;
}

}  // namespace ctl::test
