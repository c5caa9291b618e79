// Answers Qt's file dialogs (ctl::GetSaveFileName, orv::ChooseFileName) as
// a user does.
#pragma once
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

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

// Answers every file dialog shown while it lives, as a user does: the next
// scripted answer chooses its filter (by number from 1; 0 leaves the one
// shown), its name is typed into the name box and Enter pressed; with no
// answer left the dialog is cancelled. What each dialog was and proposed is
// noted in `shown`.
class FileDialogAnswerer : public QObject {
 public:
  struct Answer {
    QString typed;
    int filter = 0;
  };
  struct Shown {
    bool save = false;
    QString proposed;  // the file the dialog came up with, empty for none
    QString filter;    // the filter shown first
    QString folder;    // the folder it started in
  };
  std::deque<Answer> answers;
  std::vector<Shown> shown;
  bool answering = true;  // false leaves the dialogs to the test

  FileDialogAnswerer() { qApp->installEventFilter(this); }
  ~FileDialogAnswerer() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (answering && event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QFileDialog*>(watched))
        QTimer::singleShot(0, dialog, [this, dialog] { Respond(dialog); });
    return false;
  }

 private:
  void Respond(QFileDialog* dialog) {
    if (!dialog->isVisible()) return;
    QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    const QString proposed = edit ? edit->text() : QString();
    shown.push_back({dialog->acceptMode() == QFileDialog::AcceptSave,
                     proposed.isEmpty() ? QString() : dialog->directory().filePath(proposed),
                     dialog->selectedNameFilter(), dialog->directory().absolutePath()});
    if (answers.empty() || !edit) {
      dialog->reject();
      return;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.filter > 0) {
      const QString filter = dialog->nameFilters().value(answer.filter - 1);
      dialog->selectNameFilter(filter);
      emit dialog->filterSelected(filter);
    }
    edit->setText(answer.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // A name the dialog does not take (a folder it entered) ends the run.
    if (dialog->isVisible()) dialog->reject();
  }
};

}  // namespace ctl::test
