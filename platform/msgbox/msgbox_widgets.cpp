/*
 * Shows a request as a modal Qt message box and translates between the program's answer numbers
 * and Qt's standard buttons. One table serves both directions: Present looks up the buttons to
 * add, runs the box, then looks up the answer for the button pressed. Without a widget application
 * on the calling thread it does not touch any widget.
 */
#include "platform/msgbox/msgbox_widgets.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>

namespace orv {
namespace {

// A Qt message box when a widget application runs on this thread,
// otherwise the text on standard error and the default answer.
class WidgetPresenter : public IMessageBoxPresenter {
 public:
  int Present(const MessageBoxRequest& request) override {
    // The cast gives null for a process that runs only a QCoreApplication, which cannot show
    // widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
      std::fprintf(stderr, "Orvatell: %s\n", request.text.c_str());
      return DefaultAnswer(request.type);
    }
    QMessageBox box;
    box.setWindowTitle(request.caption.empty() ? QApplication::applicationDisplayName()
                                               : QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.type & MB_ICONMASK) {
      case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    static const std::pair<int, QMessageBox::StandardButton> kMap[] = {
        {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
        {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
        {IDNO, QMessageBox::No}};
    auto toQt = [](int id) {
      for (auto& [answer, button] : kMap)
        if (answer == id) return button;
      return QMessageBox::Ok;
    };
    for (int id : ButtonsForType(request.type)) box.addButton(toQt(id));
    box.setDefaultButton(toQt(DefaultAnswer(request.type)));
    // Blocks in a nested event loop until the box is closed, so other events of the program are
    // handled meanwhile. The result is Qt's button value, not one of our answers.
    int result = box.exec();
    for (auto& [answer, button] : kMap)
      if (button == result) return answer;
    return DefaultAnswer(request.type);
  }
};

}  // namespace

IMessageBoxPresenter* WidgetMessageBoxPresenter() {
  // Created on first use and kept until the process ends; callers must not delete it.
  static WidgetPresenter presenter;
  return &presenter;
}

}  // namespace orv
