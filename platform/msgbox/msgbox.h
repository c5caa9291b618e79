// The program's message boxes: our own button and icon constants, the box
// by text or by string id, a presenter that the skinned message box
// replaces, and the process-wide answer hook tests use to script answers
// and see which messages were shown.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Button sets, icons and default buttons (low, middle and high nibble).
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
constexpr unsigned MB_TYPEMASK = 0x000F;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x0040;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x00F0;
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr unsigned MB_DEFMASK = 0x0F00;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace orv {

struct MessageBoxRequest {
  int id = 0;          // string id, 0 when the box was given its text
  std::string text;    // the text shown
  unsigned type = MB_OK;
  int helpId = 0;
  std::string caption;  // the window's title; empty: the program's name
};

// The answers a box of this type can give, in button order.
std::vector<int> ButtonsForType(unsigned type);
// The answer of the default button (an unknown type acts as MB_OK).
int DefaultAnswer(unsigned type);

class IMessageBoxPresenter {
 public:
  virtual ~IMessageBoxPresenter() = default;
  virtual int Present(const MessageBoxRequest& request) = 0;
};

// Installs the presenter every box goes through (null: the plain one).
// Returns the one before.
IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
// The plain presenter that null above stands for: without one set, the
// text goes to standard error and the box answers with its default button.
// A widget program sets WidgetMessageBoxPresenter() (msgbox_widgets.h).
void SetPlainMessageBoxPresenter(IMessageBoxPresenter* presenter);

// A box with the given text.
int ShowMessageBox(const std::string& text, unsigned type = MB_OK, int helpId = 0);
// A box with the given text under its own caption.
int ShowMessageBoxCaption(const std::string& text, const std::string& caption, unsigned type = MB_OK);
// A box with the text of a string id of the current resources.
int ShowMessageBoxId(int id, unsigned type = MB_OK, int helpId = -1);
// A box whose text was formatted from string id (the id is what gets recorded).
int ShowMessageBoxText(int id, const std::string& text, unsigned type = MB_OK, int helpId = -1);

// The answer hook: when set, no box is shown; the hook answers.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Boxes asked for on the calling thread go to `redirect` instead of the
// hook and the presenter: a worker thread hands them to the user-interface
// thread and goes on with the answer the redirect gives. Null removes it.
// Returns the one before.
MessageBoxHook SetThreadMessageBoxRedirect(MessageBoxHook redirect);

// Holds back the boxes asked for on the calling thread while it lives: each
// gets its default button's answer and is kept, so that a step that may
// fail in several places can tell the user once, in its own words.
// Release shows the boxes held so far and holds no more; Drop forgets them
// and holds no more.
class HeldMessageBoxes {
 public:
  HeldMessageBoxes();
  ~HeldMessageBoxes();
  HeldMessageBoxes(const HeldMessageBoxes&) = delete;
  HeldMessageBoxes& operator=(const HeldMessageBoxes&) = delete;

  const std::vector<MessageBoxRequest>& held() const { return held_; }
  void Release();
  void Drop();

 private:
  std::vector<MessageBoxRequest> held_;
  MessageBoxHook previous_;
  bool holding_ = true;
};

// Scripts the answers of the boxes shown while it lives and records them.
// Without a queued answer a box gets its default button's answer.
class MessageBoxScript {
 public:
  MessageBoxScript();
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  void Answer(int answer) { answers_.push_back(answer); }
  const std::vector<MessageBoxRequest>& shown() const { return shown_; }
  std::vector<int> ids() const;
  void clear() { shown_.clear(); }

 private:
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> shown_;
  MessageBoxHook previous_;
};

}  // namespace orv
