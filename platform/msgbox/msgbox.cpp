#include "platform/msgbox/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <mutex>

#include "platform/resources/resources.h"

namespace orv {
namespace {

std::mutex g_mutex;
MessageBoxHook g_hook;
thread_local MessageBoxHook t_redirect;

// The plain box: a Qt message box when a widget application runs on this
// thread, otherwise the text on standard error and the default answer.
class PlainPresenter : public IMessageBoxPresenter {
 public:
  int Present(const MessageBoxRequest& request) override {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
      std::fprintf(stderr, "Orvatell: %s\n", request.text.c_str());
      return DefaultAnswer(request.type);
    }
    QMessageBox box;
    box.setWindowTitle(QApplication::applicationDisplayName());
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
    int result = box.exec();
    for (auto& [answer, button] : kMap)
      if (button == result) return answer;
    return DefaultAnswer(request.type);
  }
};

PlainPresenter g_plain;
IMessageBoxPresenter* g_presenter = &g_plain;

int Show(const MessageBoxRequest& request) {
  if (t_redirect) return t_redirect(request);
  MessageBoxHook hook;
  IMessageBoxPresenter* presenter;
  {
    std::lock_guard lock(g_mutex);
    hook = g_hook;
    presenter = g_presenter;
  }
  if (hook) return hook(request);
  return presenter->Present(request);
}

}  // namespace

std::vector<int> ButtonsForType(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int DefaultAnswer(unsigned type) {
  auto buttons = ButtonsForType(type);
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter) {
  std::lock_guard lock(g_mutex);
  IMessageBoxPresenter* previous = g_presenter;
  g_presenter = presenter ? presenter : &g_plain;
  return previous == &g_plain ? nullptr : previous;
}

int ShowMessageBox(const std::string& text, unsigned type, int helpId) {
  return Show({0, text, type, helpId});
}

int ShowMessageBoxId(int id, unsigned type, int helpId) { return Show({id, LoadStr(id), type, helpId}); }

int ShowMessageBoxText(int id, const std::string& text, unsigned type, int helpId) {
  return Show({id, text, type, helpId});
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(g_mutex);
  std::swap(g_hook, hook);
  return hook;
}

MessageBoxHook SetThreadMessageBoxRedirect(MessageBoxHook redirect) {
  std::swap(t_redirect, redirect);
  return redirect;
}

MessageBoxScript::MessageBoxScript() {
  previous_ = SetMessageBoxHook([this](const MessageBoxRequest& request) {
    shown_.push_back(request);
    if (answers_.empty()) return DefaultAnswer(request.type);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

MessageBoxScript::~MessageBoxScript() { SetMessageBoxHook(previous_); }

std::vector<int> MessageBoxScript::ids() const {
  std::vector<int> ids;
  for (const auto& r : shown_) ids.push_back(r.id);
  return ids;
}

}  // namespace orv
