/*
 * Tests which buttons, picture, focus and Esc answer a message box gets from its style bits, and
 * how the reminder and notice dialogs behave. The rule functions in ctl are checked on bare type
 * values. The other box tests go through orv's message box calls, with the SkinnedBoxes fixture
 * making the skinned box the presenter. As a modal box blocks its caller, RunScripted queues the
 * checks and key presses first, lets them run inside the open box and then returns the box's
 * answer.
 */
#include "platform/msgbox/msgbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "foundation/controls/skinmsgbox.h"
#include "foundation/controls/tests/test_host.h"

using ctl::BoxButton;

namespace {

// Runs a modal dialog whose exit is scripted: once it shows, act gets it
// (made the active window). Should act leave it open, it is ended with -1.
int RunScripted(const std::function<int()>& open, const std::function<void(MyDialog&)>& act) {
  // Must be queued before open(), which does not return until the box closes. The zero timer fires
  // once the box's own event loop is running.
  QTimer::singleShot(0, [act] {
    QPointer<MyDialog> box = qobject_cast<MyDialog*>(QApplication::activeModalWidget());
    // The cast gives null when no modal window is up or it is not a MyDialog; act is then skipped.
    if (!box) return;
    QApplication::setActiveWindow(box);
    act(*box);
    // Runs one turn of the loop after act, when the box may already be closed or destroyed. The
    // QPointer becomes null on destruction, and the visibility test leaves the result of an
    // answered box alone.
    QTimer::singleShot(0, [box] {
      if (box && box->isVisible()) box->done(-1);
    });
  });
  return open();
}

// Sends the key to the focused widget, as real typing would, so that Enter reaches the focused
// button. With no focus anywhere the box itself gets it.
void Key(MyDialog& box, Qt::Key key) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
  QTest::keyClick(target, key);
}

// The skinned box as the presenter, without the tests' answer hook.
class SkinnedBoxes : public ::testing::Test {
 protected:
  // Clearing the hook hands back the one in force, which the destructor restores after
  // unregistering the box. While a hook is set it answers in place of the box, so nothing would be
  // shown.
  SkinnedBoxes() : hook_(orv::SetMessageBoxHook(nullptr)) { RegisterSkinMessageBox(); }
  ~SkinnedBoxes() override {
    UnregisterSkinMessageBox();
    orv::SetMessageBoxHook(hook_);
  }
  orv::MessageBoxHook hook_;
};

// Results come in the fixed order of this list, not by position on the box. Button() has to return
// a widget for all seven, including the hidden ones. isHidden() reads the button's own flag and
// does not depend on the box being visible.
std::vector<int> VisibleButtons(CSkinMessageBox& box) {
  std::vector<int> shown;
  for (int result : {IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDOK, IDCANCEL})
    if (!box.Button(result)->isHidden()) shown.push_back(result);
  return shown;
}

}  // namespace

TEST(MessageBoxRules, ButtonsByType) {
  struct Case {
    unsigned type;
    std::vector<BoxButton> buttons;
  } cases[] = {
      {MB_OK, {{IDOK, 1135, 151}}},
      {MB_OKCANCEL, {{IDOK, 1135, 200}, {IDCANCEL, 2010, 292}}},
      {MB_ABORTRETRYIGNORE, {{IDABORT, 2035, 108}, {IDRETRY, 2069, 200}, {IDIGNORE, 2050, 292}}},
      {MB_YESNOCANCEL, {{IDYES, 2955, 108}, {IDNO, 2960, 200}, {IDCANCEL, 2010, 292}}},
      {MB_YESNO | MB_ICONQUESTION, {{IDYES, 2955, 200}, {IDNO, 2960, 292}}},
      {MB_RETRYCANCEL, {{IDRETRY, 2069, 200}, {IDCANCEL, 2010, 292}}},
      {0x0006, {{IDOK, 1135, 151}}},  // an unknown type acts as OK
      {0x000E, {{IDOK, 1135, 151}}},
  };
  // The last number of each button is its x in a box 384 wide. A single button is centred at 384 /
  // 2 - 41 = 151; several are set from the right in steps of 92, so 384 - 92 = 292, then 200, then
  // 108. Icon bits must not disturb the choice, as the MB_YESNO case shows.
  for (const auto& c : cases) EXPECT_EQ(ctl::MessageBoxButtons(c.type, 384), c.buttons) << c.type;
}

TEST(MessageBoxRules, EscapeAndPicture) {
  struct Case {
    unsigned type;
    int escape;
    int picture;
  } cases[] = {
      {MB_OK | MB_ICONHAND, IDOK, 2153},
      {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, 2152},
      {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, IDCANCEL, 2154},
      {MB_YESNOCANCEL | MB_ICONASTERISK, IDCANCEL, 2151},
      {MB_YESNO, IDNO, 2154},  // no icon bits: the warning picture
      {MB_RETRYCANCEL | 0x50, IDCANCEL, 2154},
      {0x0007, IDOK, 2154},
  };
  // Esc follows the button bits and the picture follows the icon bits, independently. 0x50 matches
  // no icon and falls back to 2154, and the unknown button set 0x0007 escapes like MB_OK.
  for (const auto& c : cases) {
    EXPECT_EQ(ctl::MessageBoxEscapeResult(c.type), c.escape) << c.type;
    EXPECT_EQ(ctl::MessageBoxPicture(c.type), c.picture) << c.type;
  }
  // The numbers are the text's width and the width available. A line break forces top left even at
  // 10 of 300; for one line the limit is inclusive, so 300 still fits and 301 does not.
  EXPECT_EQ(ctl::MessageTextPlacement("one\ntwo", 10, 300), ctl::TextPlacement::TopLeft);
  EXPECT_EQ(ctl::MessageTextPlacement("long", 301, 300), ctl::TextPlacement::TopLeft);
  EXPECT_EQ(ctl::MessageTextPlacement("short", 300, 300), ctl::TextPlacement::Centred);
}

TEST_F(SkinnedBoxes, AnErrorBoxHasOneCentredOkThatEscAndEnterAnswer) {
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    int answer = RunScripted([] { return orv::ShowMessageBoxId(10044, MB_OK | MB_ICONHAND); },
                             [key](MyDialog& dlg) {
                               // RunScripted only makes sure of a MyDialog. The cast relies on the
                               // fixture having registered the skinned box as presenter.
                               auto& box = static_cast<CSkinMessageBox&>(dlg);
                               EXPECT_EQ(VisibleButtons(box), std::vector<int>{IDOK});
                               // 41 is half of the button's 82 pixels.
                               EXPECT_EQ(box.Button(IDOK)->x(), box.width() / 2 - 41);
                               EXPECT_EQ(box.TextStatic()->text().toStdString(), orv::LoadStr(10044));
                               EXPECT_EQ(box.PictureStatic()->pixmap().toImage(), ctl::BitmapImage(2153));
                               // A short one-line text sits in the middle.
                               EXPECT_EQ(box.TextStatic()->alignment(), Qt::AlignCenter);
                               // Comes last because the key ends the box that the checks above
                               // read.
                               Key(box, key);
                             });
    EXPECT_EQ(answer, IDOK) << key;
  }
}

TEST_F(SkinnedBoxes, EscAnswersByTheButtonSet) {
  EXPECT_EQ(RunScripted([] { return orv::ShowMessageBox("Save?", MB_YESNOCANCEL); },
                        [](MyDialog& box) { Key(box, Qt::Key_Escape); }),
            IDCANCEL);
  // There is no Cancel button here, so Esc means No, whereas with MB_YESNOCANCEL it means Cancel
  // and not No.
  EXPECT_EQ(RunScripted([] { return orv::ShowMessageBox("Delete?", MB_YESNO); },
                        [](MyDialog& box) { Key(box, Qt::Key_Escape); }),
            IDNO);
  // Abort/Retry/Ignore: Esc cancels, though no button says so.
  EXPECT_EQ(RunScripted([] { return orv::ShowMessageBox("Read error", MB_ABORTRETRYIGNORE); },
                        [](MyDialog& box) { Key(box, Qt::Key_Escape); }),
            IDCANCEL);
}

// The first button has the focus; only a Yes/No question whose second
// button is the default opens on No. Enter presses the focused button.
TEST_F(SkinnedBoxes, TheFocusedButtonIsTheFirstOrNoAndEnterPressesIt) {
  const struct {
    unsigned type;
    int focused;
  } cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, IDNO},          {MB_YESNO, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDYES},   {MB_OKCANCEL | MB_DEFBUTTON2, IDOK},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT}, {MB_RETRYCANCEL, IDRETRY},
  };
  for (const auto& c : cases) {
    // The rule is checked alone first and then on a live box, which tells a wrong rule from a
    // focus that was not set.
    EXPECT_EQ(ctl::MessageBoxFocusResult(c.type), c.focused) << c.type;
    int answer = RunScripted([&] { return orv::ShowMessageBox("Go on?", c.type); },
                             [&](MyDialog& dlg) {
                               auto& box = static_cast<CSkinMessageBox&>(dlg);
                               EXPECT_TRUE(box.Button(c.focused)->hasFocus()) << c.type;
                               Key(box, Qt::Key_Return);
                             });
    // Enter gives the focused button's own result, so MB_YESNO answers Yes by default and No with
    // MB_DEFBUTTON2.
    EXPECT_EQ(answer, c.focused) << c.type;
  }
}

TEST_F(SkinnedBoxes, AMultiLineTextStartsTopLeft) {
  RunScripted([] { return orv::ShowMessageBox("First line\nSecond line", MB_OK); },
              [](MyDialog& dlg) {
                auto& box = static_cast<CSkinMessageBox&>(dlg);
                // Both lines are short, so it is the line break alone that moves the text out of
                // the centre.
                EXPECT_EQ(box.TextStatic()->alignment(), Qt::AlignLeft | Qt::AlignTop);
                Key(box, Qt::Key_Return);
              });
}

// A box given its own caption shows it as the window's title; the others
// keep the box's usual one.
TEST_F(SkinnedBoxes, ABoxCarriesItsOwnCaptionWhenGivenOne) {
  std::string title;
  RunScripted([] { return orv::ShowMessageBoxCaption("Can't open file", "Error", MB_OK); },
              [&](MyDialog& box) {
                // Read while the box is open and compared after it has closed.
                title = box.windowTitle().toStdString();
                Key(box, Qt::Key_Return);
              });
  EXPECT_EQ(title, "Error");
  RunScripted([] { return orv::ShowMessageBox("Go on?", MB_OK); },
              [&](MyDialog& box) {
                title = box.windowTitle().toStdString();
                Key(box, Qt::Key_Return);
              });
  // Running second, this box also shows that the caption given to the first does not carry over.
  EXPECT_NE(title, "Error");
}

TEST_F(SkinnedBoxes, TheAnswerHookStillComesFirst) {
  orv::MessageBoxScript script;
  script.Answer(IDRETRY);
  // No RunScripted here: the script's hook supplies the answer, and a box that did open would wait
  // with nothing to close it.
  EXPECT_EQ(orv::ShowMessageBoxId(10040, MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(script.ids(), std::vector<int>{10040});
}

TEST(ReminderDialog, ShowsTheChoiceAndKeepsTheOneClicked) {
  WarnDlg dlg;
  dlg.SetText("Write the CD now?");
  // Choices count from 1 but Radio() counts from 0, so choice 3 checks Radio(2), and clicking
  // Radio(0) below makes the choice 1.
  dlg.SetChoice(3);
  int answer = RunScripted([&] { return dlg.DoModal(); },
                           [](MyDialog& d) {
                             auto& warn = static_cast<WarnDlg&>(d);
                             EXPECT_FALSE(warn.Radio(0)->isChecked());
                             EXPECT_TRUE(warn.Radio(2)->isChecked());
                             QTest::mouseClick(warn.Radio(0), Qt::LeftButton, {}, QPoint(6, 8));
                             QTest::mouseClick(warn.NoButton(), Qt::LeftButton);
                           });
  EXPECT_EQ(answer, IDNO);
  // The clicked choice is kept even though the dialog was answered with No.
  EXPECT_EQ(dlg.GetChoice(), 1);
}

TEST(Notices, QuestionsHaveOkAndCancelFromTheRight) {
  CCopyLimitAskDlg ask;
  int answer = RunScripted([&] { return ask.DoModal(); },
                           [](MyDialog& d) {
                             auto* ok = static_cast<CSkinButton*>(ctl::FindCtrl(&d, IDC_SKIN_OK));
                             auto* cancel = static_cast<CSkinButton*>(ctl::FindCtrl(&d, IDC_SKIN_CANCEL));
                             // A failed assertion only leaves this lambda. RunScripted then ends
                             // the dialog with -1, so the answer check below fails as well.
                             ASSERT_TRUE(ok && cancel);
                             // The same columns as in the message box: 92 pixels for each button,
                             // counted from the right edge.
                             EXPECT_EQ(ok->pos(), QPoint(d.width() - 184, d.height() - 36));
                             EXPECT_EQ(cancel->pos(), QPoint(d.width() - 92, d.height() - 36));
                             QTest::mouseClick(cancel, Qt::LeftButton);
                           });
  EXPECT_EQ(answer, IDCANCEL);
  CNoCardFolderDlg notice;
  // Sets up the controls without running the dialog, so the layout can be read with no script.
  notice.InitDialog();
  auto* ok = ctl::FindCtrl(&notice, IDC_SKIN_OK);
  EXPECT_EQ(ok->x(), (notice.width() - 82) / 2);
  // A notice still has its Cancel button but hides it, and OK is centred in its place.
  EXPECT_TRUE(ctl::FindCtrl(&notice, IDC_SKIN_CANCEL)->isHidden());
  EXPECT_NE(ctl::FindCtrl(&notice, 5083), nullptr);
  EXPECT_NE(ctl::FindCtrl(&notice, 5084), nullptr);
}
