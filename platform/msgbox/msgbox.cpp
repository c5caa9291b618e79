/*
 * Routes each request for a message box to whoever answers it. Show asks the calling thread's
 * redirect first, then the process-wide hook, then the presenter, and the first one present
 * decides alone. HeldMessageBoxes works by taking the redirect's place and MessageBoxScript by
 * taking the hook's; both put back what they found, so nested ones must end in the reverse order.
 */
#include "platform/msgbox/msgbox.h"

#include <cstdio>
#include <mutex>

#include "platform/resources/resources.h"

namespace orv {
namespace {

// Guards the hook and both presenter pointers; the redirect is per thread and needs no lock.
std::mutex g_mutex;
MessageBoxHook g_hook;
thread_local MessageBoxHook t_redirect;

// The plain box of a process without a user interface: the text on
// standard error and the default answer.
class PlainPresenter : public IMessageBoxPresenter {
 public:
  int Present(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "Orvatell: %s\n", request.text.c_str());
    return DefaultAnswer(request.type);
  }
};

PlainPresenter g_stderr;
IMessageBoxPresenter* g_plain = &g_stderr;
IMessageBoxPresenter* g_presenter = &g_stderr;

int Show(const MessageBoxRequest& request) {
  if (t_redirect) return t_redirect(request);
  MessageBoxHook hook;
  IMessageBoxPresenter* presenter;
  {
    // Copied out so that the hook or presenter runs unlocked: it may wait long for an answer, or
    // show another box itself, without blocking on this mutex.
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
  // The default button's number sits in the third hex digit: MB_DEFBUTTON2 is 0x0100 and gives
  // index 1. MB_YESNO with MB_DEFBUTTON3 gives index 2 of two buttons, so the first, IDYES, is
  // used.
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter) {
  std::lock_guard lock(g_mutex);
  IMessageBoxPresenter* previous = g_presenter;
  g_presenter = presenter ? presenter : g_plain;
  // The plain presenter is reported as null, so handing the result back later restores whichever
  // plain one is set by then.
  return previous == g_plain ? nullptr : previous;
}

void SetPlainMessageBoxPresenter(IMessageBoxPresenter* presenter) {
  std::lock_guard lock(g_mutex);
  IMessageBoxPresenter* plain = presenter ? presenter : &g_stderr;
  // Compared before g_plain changes; a presenter installed on top of the plain one stays in place.
  if (g_presenter == g_plain) g_presenter = plain;
  g_plain = plain;
}

int ShowMessageBox(const std::string& text, unsigned type, int helpId) {
  return Show({0, text, type, helpId, {}});
}

int ShowMessageBoxCaption(const std::string& text, const std::string& caption, unsigned type) {
  return Show({0, text, type, 0, caption});
}

int ShowMessageBoxId(int id, unsigned type, int helpId) { return Show({id, LoadStr(id), type, helpId, {}}); }

int ShowMessageBoxText(int id, const std::string& text, unsigned type, int helpId) {
  return Show({id, text, type, helpId, {}});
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

HeldMessageBoxes::HeldMessageBoxes() {
  // The redirect captures this object and is set for this thread only, so the object must be
  // destroyed on the thread that made it.
  previous_ = SetThreadMessageBoxRedirect([this](const MessageBoxRequest& request) {
    held_.push_back(request);
    return DefaultAnswer(request.type);
  });
}

HeldMessageBoxes::~HeldMessageBoxes() {
  // After Release or Drop the earlier redirect is already back; restoring it twice could overwrite
  // one installed since.
  if (holding_) SetThreadMessageBoxRedirect(previous_);
}

void HeldMessageBoxes::Release() {
  std::vector<MessageBoxRequest> boxes = held_;
  // Drop comes first so that Show reaches the earlier redirect, hook or presenter instead of
  // adding the boxes here again. It also clears held_, hence the copy.
  Drop();
  for (const MessageBoxRequest& box : boxes) Show(box);
}

void HeldMessageBoxes::Drop() {
  if (!holding_) return;
  holding_ = false;
  SetThreadMessageBoxRedirect(previous_);
  held_.clear();
}

MessageBoxScript::MessageBoxScript() {
  previous_ = SetMessageBoxHook([this](const MessageBoxRequest& request) {
    shown_.push_back(request);
    if (answers_.empty()) return DefaultAnswer(request.type);
    // A queued answer is given as it is, even if the box has no such button.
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
