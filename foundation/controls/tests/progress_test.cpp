/*
 * Checks the progress texts and the window that shows them. The dialog tests mostly follow one
 * path: Create opens the window, the setters feed it ranges and positions, the shown texts are
 * read back, and Close or the destructor ends it. The busy count and the pending rescan flag
 * outlive a dialog, so the tests also check or reset them, and one test's leftovers would upset
 * the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "foundation/busy.h"
#include "foundation/controls/progressdlg.h"
#include "foundation/controls/tests/test_host.h"
#include "foundation/filetree.h"

namespace {

// A progress window whose window cannot be made.
class FailingProgress : public CProgressDlg {
 protected:
  bool CreateProgressWindow(QWidget*) override { return false; }
};

// Counts the events it receives.
class Receiver : public QObject {
 public:
  int events = 0;
  bool event(QEvent* e) override {
    if (e->type() == DeviceChangeEventType()) ++events;
    return QObject::event(e);
  }
};

}  // namespace

TEST(ProgressTexts, PercentCountAndTheSingleBarsPosition) {
  // 30 in 10..50 is (30 - 10) / (50 - 10), so 50%. A position past the maximum is not held at 100:
  // 150 in 0..100 shows 50%.
  struct Case {
    int pos, min, max;
    const char* text;
  } percents[] = {
      {0, 0, 100, "0%"},    {50, 0, 100, "50%"}, {100, 0, 100, "100%"},
      {150, 0, 100, "50%"}, {30, 10, 50, "50%"}, {7, 0, 0, "0%"},  // an empty range shows 0 instead of dividing by it
  };
  for (const auto& c : percents) EXPECT_EQ(ctl::PercentText(c.pos, c.min, c.max).toStdString(), c.text) << c.pos;
  EXPECT_EQ(ctl::CountText(4, 12).toStdString(), "4/12");
  // Three files on one bar: the second file half done is at 50.
  EXPECT_EQ(ctl::OverallPos(50, 0, 100, 1, 0, 3), 50);
  // The last file done gives (2 x 100 + 100) / 3 = 100; with no files the result is 0.
  EXPECT_EQ(ctl::OverallPos(100, 0, 100, 2, 0, 3), 100);
  EXPECT_EQ(ctl::OverallPos(50, 0, 100, 1, 0, 0), 0);
}

TEST(ProgressDialog, SingleBarShowsTheProgressOverAllFiles) {
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(false, nullptr), 1);
  dlg.SetCountRange(0, 3);
  dlg.SetFileIndex(1);
  dlg.SetPos(50);
  // ItemPos keeps the file's own position, while the percentage covers all three files: (100 + 50)
  // / 3 = 50.
  EXPECT_EQ(dlg.ItemPos(), 50);
  EXPECT_EQ(dlg.PercentShown().toStdString(), "50%");
  dlg.SetFileIndex(2);
  dlg.SetPos(100);
  EXPECT_EQ(dlg.PercentShown().toStdString(), "100%");
  dlg.Close();
}

TEST(ProgressDialog, TwoBarsShowItemAndCount) {
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(true, nullptr), 1);
  dlg.SetMessage("Copying");
  dlg.SetRange(0, 200);
  dlg.SetPos(150);
  dlg.SetCountRange(0, 12);
  dlg.SetCountPos(3);
  EXPECT_EQ(dlg.StepCount(), 3);
  dlg.StepIt();
  EXPECT_EQ(dlg.ItemPos(), 151);
  // 151 of 200 is 75.5 percent; the text carries no fraction and does not round up.
  EXPECT_EQ(dlg.PercentShown().toStdString(), "75%");
  EXPECT_EQ(dlg.CountShown().toStdString(), "4/12");
  EXPECT_EQ(dlg.MessageShown().toStdString(), "Copying");
  dlg.Close();
}

TEST(ProgressDialog, CancelOnlyAsksTheOperationToStop) {
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(false, nullptr), 1);
  ShowActive(dlg);
  QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.CheckCancel());
  // Reading a request also clears it, so each click or key is reported once.
  EXPECT_FALSE(dlg.CheckCancel());
  // Esc and Enter (on the focused Cancel) only request it too.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.CheckCancel());
  dlg.CancelButton()->setFocus();
  QTest::keyClick(dlg.CancelButton(), Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.CheckCancel());
  EXPECT_FALSE(dlg.CheckCancel());
  dlg.Close();
}

TEST(ProgressDialog, ClosingLeavesOtherHoldersBusyAndTheOwnerAsFound) {
  QWidget owner;
  owner.show();
  {
    CBusyGuard player;  // say, the player's worker thread
    CProgressDlg dlg;
    ASSERT_EQ(dlg.Create(false, &owner), 1);
    EXPECT_FALSE(owner.isEnabled());
    // One count belongs to the guard and one to the dialog; Close gives back only the dialog's.
    EXPECT_EQ(GetBusyCount(), 2);
    dlg.Close();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(IsBusy(), 1);  // the player still plays
  }
  // The dialog's destructor has run after Close by now, and the count still ends at 0.
  EXPECT_EQ(IsBusy(), 0);

  // An owner that was disabled before stays disabled.
  owner.setEnabled(false);
  {
    CProgressDlg dlg;
    dlg.Create(true, &owner);
  }  // the destructor closes it
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_EQ(IsBusy(), 0);
}

TEST(ProgressDialog, AFailedCreateLeavesOwnerAndBusyStateAsTheyWere) {
  QWidget owner;
  owner.show();
  // With one holder already present, a count left behind would show as 2 and one released too
  // often as 0.
  CBusyGuard other;
  FailingProgress dlg;
  EXPECT_EQ(dlg.Create(false, &owner), 0);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(GetBusyCount(), 1);
  EXPECT_FALSE(dlg.IsOpen());
}

TEST(ProgressDialog, DeviceChangesAreHeldBackWhileItLetsEventsThrough) {
  SetRescanPending(0);
  Receiver view;
  CProgressDlg dlg;
  ASSERT_EQ(dlg.Create(false, nullptr), 1);
  // Qt owns a posted event and deletes it, so it must come from new.
  QCoreApplication::postEvent(&view, new QEvent(static_cast<QEvent::Type>(DeviceChangeEventType())));
  // SetPos pumps events; the device change is kept from the view and noted as a pending rescan
  // instead.
  dlg.SetPos(10);
  EXPECT_EQ(view.events, 0);
  EXPECT_EQ(IsRescanPending(), 1);
  dlg.Close();
  // Outside the progress window's pumping the event is delivered.
  QCoreApplication::postEvent(&view, new QEvent(static_cast<QEvent::Type>(DeviceChangeEventType())));
  QCoreApplication::processEvents();
  // One, not two: the event held back earlier is not delivered afterwards.
  EXPECT_EQ(view.events, 1);
  SetRescanPending(0);
}

TEST(ProgressDialog, TheFileHelpersOpenTheSkinnedWindow) {
  RegisterProgressDialog();
  {
    std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
    auto* dlg = dynamic_cast<CProgressDlg*>(progress.get());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(IsBusy(), 1);
    progress->SetTitle("Copy");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Copy");
  }
  EXPECT_EQ(IsBusy(), 0);
  // The factory is global, so it is taken out again for later tests.
  SetProgressFactory(nullptr);
}
