/*
 * Checks how a box request finds its answer: from the type bits alone, from a script, from a
 * replaced presenter, or from a thread's redirect. Hook and presenter are process-wide, so a test
 * that changes them directly saves the earlier ones and puts them back at its end, while scripts
 * do so in their destructors.
 */
#include "platform/msgbox/msgbox.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/resources/resources.h"

namespace orv {

TEST(MessageBox, ButtonsAndDefaultAnswerByType) {
  struct Case { unsigned type; std::vector<int> buttons; int answer; } cases[] = {
      {MB_OK | MB_ICONHAND, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},  // no third button: the first
      {0x000E, {IDOK}, IDOK},                            // unknown type acts as OK
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ButtonsForType(c.type), c.buttons) << c.type;
    EXPECT_EQ(DefaultAnswer(c.type), c.answer) << c.type;
  }
}

TEST(MessageBox, ScriptAnswersInOrderAndRecordsIds) {
  MessageBoxScript script;
  // One answer is queued for three boxes: the first box uses it up and the other two fall back to
  // their default buttons.
  script.Answer(IDNO);
  EXPECT_EQ(ShowMessageBoxId(10045, MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessageBoxId(10044, MB_YESNO), IDYES);  // default button
  EXPECT_EQ(ShowMessageBox("free text"), IDOK);
  // A box given free text has no string id and is recorded as 0.
  EXPECT_EQ(script.ids(), (std::vector<int>{10045, 10044, 0}));
  EXPECT_EQ(script.shown()[0].text, LoadStr(10045));
  EXPECT_EQ(script.shown()[2].text, "free text");
}

TEST(MessageBox, ScriptsNestAndPresenterIsReplaceable) {
  struct Counting : IMessageBoxPresenter {
    int calls = 0;
    // Counts the call, then answers; the comma's right side is what is returned.
    int Present(const MessageBoxRequest&) override { return ++calls, IDRETRY; }
  } counting;
  IMessageBoxPresenter* before = SetMessageBoxPresenter(&counting);
  // A hook is asked before the presenter, so one left in place would keep the box from ever
  // reaching it.
  MessageBoxHook saved = SetMessageBoxHook(nullptr);
  EXPECT_EQ(ShowMessageBox("x", MB_RETRYCANCEL), IDRETRY);
  {
    MessageBoxScript outer;
    {
      MessageBoxScript inner;
      ShowMessageBoxId(5);
      EXPECT_EQ(inner.ids(), std::vector<int>{5});
    }
    // The inner script's end brought the outer hook back, so the outer one records 6 but never saw
    // 5.
    ShowMessageBoxId(6);
    EXPECT_EQ(outer.ids(), std::vector<int>{6});
  }
  // Only the box shown before the scripts reached the presenter.
  EXPECT_EQ(counting.calls, 1);
  SetMessageBoxHook(saved);
  SetMessageBoxPresenter(before);
}

// Taking a presenter away goes back to the plain one the program set (a
// widget program's boxes stay windows), or to standard error and the
// default answer when none was set.
TEST(MessageBox, TheProgramSetsThePlainPresenter) {
  struct Answering : IMessageBoxPresenter {
    int calls = 0;
    // IDNO differs from the default answer of MB_YESNO, which is IDYES, so the result tells this
    // presenter from the standard error one.
    int Present(const MessageBoxRequest&) override { return ++calls, IDNO; }
  } plain, skinned;
  MessageBoxHook saved = SetMessageBoxHook(nullptr);
  IMessageBoxPresenter* before = SetMessageBoxPresenter(&skinned);
  // Another presenter is installed, so this changes only what a later null stands for.
  SetPlainMessageBoxPresenter(&plain);
  EXPECT_EQ(ShowMessageBox("a", MB_YESNO), IDNO);
  EXPECT_EQ(skinned.calls, 1);
  EXPECT_EQ(SetMessageBoxPresenter(nullptr), &skinned);
  EXPECT_EQ(ShowMessageBox("b", MB_YESNO), IDNO);
  EXPECT_EQ(plain.calls, 1);
  // The plain presenter is the one in use here, so the current presenter moves to standard error
  // with it.
  SetPlainMessageBoxPresenter(nullptr);
  EXPECT_EQ(ShowMessageBox("c", MB_YESNO), IDYES) << "the default answer";
  EXPECT_EQ(plain.calls, 1);
  SetMessageBoxPresenter(before);
  SetMessageBoxHook(saved);
}

TEST(MessageBox, AThreadCanRedirectItsBoxesAndOnlyItsOwn) {
  MessageBoxScript script;
  std::vector<int> redirected;
  std::thread worker([&] {
    // Set inside the worker because the redirect belongs to the thread that sets it.
    SetThreadMessageBoxRedirect([&](const MessageBoxRequest& r) { return redirected.push_back(r.id), IDCANCEL; });
    EXPECT_EQ(ShowMessageBoxId(10045, MB_OKCANCEL), IDCANCEL);
    SetThreadMessageBoxRedirect(nullptr);
  });
  // Joined before the list is read, so the worker can no longer be writing to it.
  worker.join();
  ShowMessageBoxId(10044);
  EXPECT_EQ(redirected, std::vector<int>{10045});
  EXPECT_EQ(script.ids(), std::vector<int>{10044});
}

}  // namespace orv
