/*
 * Checks the notices through the path the program uses: RegisterNoticeDialogs installs the
 * presenter, ShowNotice opens the dialog modally, and a queued timer presses a button from inside.
 * The answer returned by ShowNotice is then compared with that button. One further test looks at a
 * notice's controls directly.
 */
#include "operations/dialogs/notice_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "operations/notices.h"
#include "platform/msgbox/msgbox.h"

namespace {

// Shows the notice of a template through the registered presenter and
// presses the button `press` once it is up (no test ever waits on it).
int Answer(int templateId, int press, std::vector<QString>* texts = nullptr) {
  // Queued before ShowNotice because that call blocks; the timer fires inside the dialog's own
  // event loop.
  QTimer::singleShot(0, [press, texts] {
    QPointer<MyDialog> dlg = qobject_cast<MyDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    // The texts are copied before the click, which may end the dialog and its labels.
    if (texts)
      for (QLabel* label : dlg->findChildren<QLabel*>()) texts->push_back(label->text());
    if (QWidget* button = ctl::FindCtrl(dlg, press); button && button->isVisible())
      QTest::mouseClick(button, Qt::LeftButton);
    // If the press did not close the dialog, the next turn ends it with -1, which matches no
    // expected answer. The QPointer is null if the dialog is already gone.
    QTimer::singleShot(0, [dlg] {
      if (dlg && dlg->isVisible()) dlg->done(-1);
    });
  });
  return ShowNotice(templateId);
}

}  // namespace

TEST(NoticeDialogs, EachTemplateShowsItsDialogAndAnswersByItsButton) {
  RegisterNoticeDialogs();
  struct Case {
    int templateId, press, answer;
  } cases[] = {
      {kNoticeCopyLimit, IDC_SKIN_OK, IDOK},        {kNoticeCopyLimitMixed, IDC_SKIN_OK, IDOK},
      {kAskCopyLimit, IDC_SKIN_CANCEL, IDCANCEL},   {kAskCopyLimitMixed, IDC_SKIN_OK, IDOK},
      {kNoticeUnsupported, IDC_SKIN_OK, IDOK},      {kNoticeUnsupportedMixed, IDC_SKIN_OK, IDOK},
  };
  for (const Case& c : cases) {
    std::vector<QString> texts;
    EXPECT_EQ(Answer(c.templateId, c.press, &texts), c.answer) << c.templateId;
    // Every notice has its own words.
    EXPECT_NE(std::find(texts.begin(), texts.end(), ctl::DialogText(c.templateId, 11)), texts.end()) << c.templateId;
    EXPECT_FALSE(ctl::DialogText(c.templateId, 11).isEmpty()) << c.templateId;
  }
  // The presenter is shared by the whole program, so it is removed before other tests run.
  SetNoticePresenter(nullptr);
}

TEST(NoticeDialogs, TheUnsupportedNoticeHasOnlyOkAndItsIcon) {
  CUnsupportedFileDlg2 dlg;
  dlg.InitDialog();
  EXPECT_EQ(dlg.TemplateId(), 128);
  EXPECT_TRUE(ctl::FindCtrl(&dlg, IDC_SKIN_CANCEL)->isHidden());
  QWidget* icon = ctl::FindCtrl(&dlg, 275);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(23, 16));
  EXPECT_FALSE(static_cast<QLabel*>(icon)->pixmap().isNull());
}
