// The position bar's arithmetic and marks, and the time-position dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <climits>

#include "foundation/controls/host.h"
#include "foundation/controls/skinbutton.h"
#include "panes/pane_host.h"
#include "panes/position_bar.h"
#include "panes/time_pos_dlg.h"
#include "platform/msgbox/msgbox.h"

using posbar::Marks;

namespace {

TEST(PositionBarMath, PosToXAndXToPos) {
  const posbar::Track t{0, 776, 19};  // track from x 4 over 757 pixels
  struct Case {
    int second, min, max, x;
  };
  const Case cases[] = {
      {0, 0, 100, 4}, {-3, 0, 100, 4}, {50, 0, 100, 4 + 757 * 50 / 100}, {100, 0, 100, 761}, {7, 5, 5, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(posbar::PosToX(c.second, c.min, c.max, t), c.x) << c.second;
  struct Back {
    int x, min, max, second;
  };
  const Back backs[] = {{4, 0, 100, 0}, {0, 0, 100, 0}, {761, 0, 100, 100}, {4 + 757 / 2, 0, 100, 49}, {761, 10, 20, 20}};
  for (const Back& b : backs) EXPECT_EQ(posbar::XToPos(b.x, b.min, b.max, t), b.second) << b.x;
  // A bar no wider than its thumb: no division by zero.
  EXPECT_EQ(posbar::XToPos(30, 3, 60, posbar::Track{0, 19, 19}), 3);
  EXPECT_EQ(posbar::XToPos(30, 3, 60, posbar::Track{0, 10, 19}), 3);
  EXPECT_EQ(posbar::PosToX(30, 0, 60, posbar::Track{0, 10, 19}), 4 + (10 - 19) * 30 / 60);
}

TEST(PositionBarMath, MarksAddDeleteNextAndStep) {
  Marks m{};
  EXPECT_EQ(posbar::AddMark(m, 0), 1);
  EXPECT_EQ(m[0], 1) << "a mark at second 0 is stored as 1 ms";
  EXPECT_EQ(posbar::FindMark(m, 0), 0);
  EXPECT_EQ(posbar::AddMark(m, 0), 0);
  EXPECT_EQ(posbar::AddMark(m, 30), 1);
  EXPECT_EQ(posbar::AddMark(m, 10), 1);
  EXPECT_EQ(posbar::MarkCount(m), 3);
  // Next: the smallest above the position's second, wrapping.
  EXPECT_EQ(posbar::NextMark(m, 0, 0, INT_MAX), 10000);
  EXPECT_EQ(posbar::NextMark(m, 10, 0, INT_MAX), 30000);
  EXPECT_EQ(posbar::NextMark(m, 30, 0, INT_MAX), 1);
  EXPECT_EQ(posbar::NextMark(m, 12, 5000, 20000), 10000) << "only the section's marks";
  EXPECT_EQ(posbar::FirstMark(m), 1);
  // A step skips seconds that hold another mark and stops at the ends.
  Marks s{5000, 6000};
  EXPECT_EQ(posbar::StepMark(s, 1, -1, 60), 4);
  EXPECT_EQ(posbar::StepMark(s, 0, +1, 60), 7);
  Marks edge{1, 1000};
  EXPECT_EQ(posbar::StepMark(edge, 1, -1, 60), -1);
  EXPECT_EQ(posbar::StepMark(Marks{59000}, 0, +1, 60), -1);
  EXPECT_TRUE(posbar::SecondHoldsMark(s, 6, 0));
  EXPECT_FALSE(posbar::SecondHoldsMark(s, 6, 1));
  // Delete: the selected one, else the last at or before the position.
  Marks d{30000, 10000, 20000};
  EXPECT_EQ(posbar::DeleteMark(d, -1, 25), 2);
  EXPECT_EQ(d, (Marks{30000, 10000}));
  EXPECT_EQ(posbar::DeleteMark(d, -1, 5), -1);
  EXPECT_EQ(posbar::DeleteMark(d, 0, 5), 0);
  EXPECT_EQ(d, (Marks{10000}));
  // The seventeenth mark is refused.
  Marks full{};
  for (int i = 0; i < 16; ++i) ASSERT_EQ(posbar::AddMark(full, i + 1), 1);
  EXPECT_EQ(posbar::AddMark(full, 40), -1);
}

struct Host : IPaneHost {
  int selected = 1, sectionRepeat = 1, undoKind = 0;
  std::array<int, 16> undoMarks{};
  int GetSelectedCount() override { return selected; }
  int IsSectionRepeat() override { return sectionRepeat; }
  void RecordMarksUndo(const std::array<int, 16>& before) override { undoKind = 8, undoMarks = before; }
  void RecordSectionUndo(int kind, int) override { undoKind = kind; }
};

struct PositionBar : testing::Test {
  Host host;
  ScopedPaneHost scoped{&host};
  orv::MessageBoxScript boxes;
  CPositionBar bar;
  void SetUp() override {
    bar.resize(776, 36);
    bar.SetRange(0, 100);
  }
};

TEST_F(PositionBar, RangePageAndSeventeenthMark) {
  EXPECT_EQ(bar.GetPageStep(), 20);
  EXPECT_TRUE(bar.isEnabled());
  bar.SetRange(5, 5);
  EXPECT_FALSE(bar.isEnabled());
  bar.SetRange(0, 100);
  for (int s = 0; s < 16; ++s) {
    bar.SetPos(s);
    ASSERT_EQ(bar.AddMarkAtPos(), 1);
  }
  EXPECT_TRUE(bar.IsModified());
  bar.SetPos(50);
  EXPECT_EQ(bar.AddMarkAtPos(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10096});
  bar.SetPos(200);
  EXPECT_EQ(bar.GetPos(), 100);
}

TEST_F(PositionBar, KeyStepsOfAMarkAreRecordedAndMarkTheMarksChanged) {
  Marks m{5000, 6000};
  bar.SetIndexMarks(&m, false);
  bar.SelectMark(1);
  bar.OnKeyStep(-1);
  EXPECT_EQ(bar.Marks()[1], 4000) << "skips the second holding the other mark";
  EXPECT_TRUE(bar.IsModified());
  EXPECT_EQ(host.undoKind, 8);
  EXPECT_EQ(host.undoMarks[1], 6000);
  // Without a selected mark the keys move the thumb.
  bar.SelectMark(-1);
  bar.SetPos(10);
  bar.OnKeyStep(+1);
  EXPECT_EQ(bar.GetPos(), 11);
  // A selected section marker steps within its limits.
  bar.SetRangeMarkers(10, 12);
  bar.SelectEndMarker(true);
  bar.OnKeyStep(-1);
  bar.OnKeyStep(-1);
  EXPECT_EQ(bar.GetSectionEnd(), 11);
}

// Pixels of a colour inside a rectangle of the bar as it paints itself.
int PixelsOf(CPositionBar& bar, const QRect& r, QColor colour) {
  const QImage image = bar.grab().toImage();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.rect().contains(x, y) && QColor(image.pixel(x, y)).rgb() == colour.rgb()) ++n;
  return n;
}
const QColor kGrabbed(230, 60, 40), kMarkHover(90, 150, 255);

// The mouse as the bar receives it: each press is a press of its own (no
// double click is made of two), a move carries the buttons held.
void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}
void Press(QWidget& w, QPoint at) { Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void Drag(QWidget& w, QPoint at) { Mouse(w, QEvent::MouseMove, at, Qt::LeftButton); }
void Release(QWidget& w, QPoint at) { Mouse(w, QEvent::MouseButtonRelease, at); }
void Click(QWidget& w, QPoint at) { Press(w, at), Release(w, at); }
void Hover(QWidget& w, QPoint at) { Mouse(w, QEvent::MouseMove, at); }

// The mouse x between two seconds' places, where the bar reads the first.
int MouseXOf(CPositionBar& bar, int second) {
  return (bar.XOfSecond(second) + bar.XOfSecond(second + 1)) / 2 + bar.TrackGeometry().thumbWidth / 2;
}

TEST_F(PositionBar, AGrabbedMarkOrMarkerIsDrawnWhereItIsDragged) {
  Marks m{10000, 30000};
  bar.SetIndexMarks(&m, false);
  bar.SetRangeMarkers(20, 60);
  bar.show();
  const QRect before = bar.MarkRect(0);
  Press(bar, before.center());
  EXPECT_EQ(bar.GetSelectedMark(), 0);
  Drag(bar, QPoint(MouseXOf(bar, 50), before.center().y()));
  const QRect dragged = bar.MarkRect(0);
  EXPECT_GT(dragged.left(), before.right());
  EXPECT_GT(PixelsOf(bar, dragged, kGrabbed), 0) << "drawn at the drag place";
  EXPECT_EQ(PixelsOf(bar, before, kGrabbed), 0) << "and no longer at the old one";
  EXPECT_EQ(bar.Marks()[0], 10000) << "the mark moves on the release";
  // Onto the other mark's second: it stays at its last free place.
  Drag(bar, QPoint(MouseXOf(bar, 30), before.center().y()));
  EXPECT_EQ(bar.MarkRect(0), dragged);
  Release(bar, QPoint(MouseXOf(bar, 30), before.center().y()));
  EXPECT_EQ(bar.Marks()[0], 50000);
  EXPECT_EQ(host.undoKind, 8);
  EXPECT_EQ(host.undoMarks[0], 10000);

  // The section's start marker likewise.
  const QRect marker = bar.SectionMarkerRect(2);
  Press(bar, marker.center());
  EXPECT_TRUE(bar.IsStartMarkerSelected());
  EXPECT_EQ(bar.GetSelectedMark(), -1);
  Drag(bar, QPoint(MouseXOf(bar, 40), marker.center().y()));
  EXPECT_GT(bar.SectionMarkerRect(2).left(), marker.right());
  EXPECT_GT(PixelsOf(bar, bar.SectionMarkerRect(2), kGrabbed), 0);
  EXPECT_EQ(bar.GetSectionStart(), 20);
  // Past the end marker it stops one second before it.
  Drag(bar, QPoint(MouseXOf(bar, 90), marker.center().y()));
  Release(bar, QPoint(MouseXOf(bar, 90), marker.center().y()));
  EXPECT_EQ(bar.GetSectionStart(), 59);
  EXPECT_EQ(host.undoKind, 9);
}

TEST_F(PositionBar, ClicksJumpDeselectAndHover) {
  std::vector<std::pair<int, int>> scrolls;
  QObject::connect(&bar, &CPositionBar::scrolled, [&](int code, int pos) { scrolls.push_back({code, pos}); });
  const int trackY = 18;
  // Page mode: one page toward the click.
  Click(bar, QPoint(MouseXOf(bar, 75), trackY));
  EXPECT_EQ(bar.GetPos(), 20);
  EXPECT_EQ(scrolls.front(), std::make_pair(int(posbar::kPageRight), 20));
  // Jump-to-click mode: straight to the second under the click.
  bar.SetJumpToClick(true);
  scrolls.clear();
  Click(bar, QPoint(MouseXOf(bar, 75), trackY));
  EXPECT_EQ(bar.GetPos(), 75);
  EXPECT_EQ(scrolls.front(), std::make_pair(int(posbar::kThumbPosition), 75));
  EXPECT_EQ(posbar::ClickToPos(4 + 757 * 3 / 4, 0, 100, posbar::Track{0, 776, 19}), 75);
  EXPECT_EQ(posbar::ClickToPos(0, 10, 100, posbar::Track{0, 776, 19}), 10);
  EXPECT_EQ(posbar::ClickToPos(900, 10, 100, posbar::Track{0, 776, 19}), 100);

  // A click on the selected mark takes its selection away; another click
  // gives it back (the clicks page the thumb away from the mark).
  bar.SetJumpToClick(false);
  Marks m{10000};
  bar.SetIndexMarks(&m, false);
  bar.SelectMark(0);
  Click(bar, bar.MarkRect(0).center());
  EXPECT_EQ(bar.GetSelectedMark(), -1);
  Click(bar, bar.MarkRect(0).center());
  EXPECT_EQ(bar.GetSelectedMark(), 0);
  EXPECT_EQ(bar.Marks()[0], 10000) << "a click is no drag";

  // The mouse resting on a mark or a marker shows its hover image.
  bar.SelectMark(-1);
  bar.SetRangeMarkers(30, 60);
  Hover(bar, bar.MarkRect(0).center());
  EXPECT_EQ(bar.HoverMark(), 0);
  EXPECT_GT(PixelsOf(bar, bar.MarkRect(0), kMarkHover), 0);
  Hover(bar, bar.SectionMarkerRect(3).center());
  EXPECT_EQ(bar.HoverMark(), -1);
  EXPECT_TRUE(bar.IsEndMarkerHover());
  EXPECT_EQ(PixelsOf(bar, bar.MarkRect(0), kMarkHover), 0);
}

TEST_F(PositionBar, TimeDialogConfinesTheSectionStart) {
  bar.SetRangeMarkers(10, 30);
  CTimePosDlg dlg(2, bar);
  EXPECT_EQ(dlg.Lower(), 0);
  EXPECT_EQ(dlg.Upper(), 29);
  EXPECT_EQ(dlg.Value(), 10);
  for (int i = 0; i < 25; ++i) dlg.StartStepForward(1);
  EXPECT_EQ(dlg.Value(), 29);
  EXPECT_EQ(bar.GetSectionStart(), 29) << "applied to the bar at once";
  EXPECT_FALSE(dlg.ForwardButton()->isEnabled());
  EXPECT_TRUE(dlg.IsChanged());
  dlg.OnApply();
  EXPECT_EQ(bar.GetSectionStart(), 10);
  EXPECT_FALSE(dlg.IsChanged());
}

TEST_F(PositionBar, TimeDialogHeldStepTurnsFiveTimesFasterAtTheTenthTick) {
  bar.SetRange(0, 3600);
  bar.SetPos(0);
  CTimePosDlg dlg(1, bar);
  std::vector<int> values;
  dlg.StartStepForward(1);  // the press
  values.push_back(dlg.Value());
  for (int i = 0; i < 10; ++i) dlg.StartStepForward(1), values.push_back(dlg.Value());
  dlg.StartStepForward(0);
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 19}));
  EXPECT_EQ(bar.GetPos(), 19);
  dlg.reject();
  EXPECT_EQ(bar.GetPos(), 19) << "cancel keeps the new position";
}

TEST_F(PositionBar, TimeDialogKeepsAMarkOffAnotherMarksSecond) {
  Marks m{5000, 6000};
  bar.SetIndexMarks(&m, false);
  bar.SelectMark(1);
  CTimePosDlg dlg(4, bar);
  EXPECT_EQ(dlg.Value(), 6);
  dlg.StartStepBack(1);
  dlg.StartStepBack(0);
  EXPECT_EQ(dlg.Value(), 4);
  EXPECT_EQ(bar.Marks()[1], 4000);
  // Typed onto the other mark's second: OK refuses, cancel puts it back.
  dlg.OnTimeChanged(5);
  dlg.accept();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10136});
  dlg.reject();
  EXPECT_EQ(bar.Marks()[1], 6000);
}

// The step buttons reach the open dialog as the main program routes them.
struct StepButtonsHost : IControlsHost {
  Deliverable GetDeliverable() const override { return Deliverable::MainProgram; }
  void DoRepeatAction(CRepeatButton& button, int pressed, int) override {
    CTimePosDlg* dlg = CTimePosDlg::Current();
    if (!dlg) return;
    if (button.GetDlgCtrlID() == 201) dlg->StartStepBack(pressed);
    if (button.GetDlgCtrlID() == 202) dlg->StartStepForward(pressed);
  }
};

TEST_F(PositionBar, TimeDialogHeldStepButtonLetsGoAtItsLimit) {
  StepButtonsHost steps;
  ScopedControlsHost scopedSteps(&steps);
  Marks m{5000};
  bar.SetIndexMarks(&m, false);
  bar.SelectMark(0);
  CTimePosDlg dlg(4, bar);
  dlg.show();
  CRepeatButton* back = dlg.BackButton();
  // Held with the mouse: the press and the repeat ticks (the timer's) step
  // down to the lower limit, where the button goes grey and lets go.
  QTest::mousePress(back, Qt::LeftButton);
  EXPECT_TRUE(back->IsRepeating());
  for (int i = 0; i < 8 && back->IsRepeating(); ++i) back->OnTimer();
  EXPECT_EQ(dlg.Value(), 0);
  EXPECT_FALSE(back->isEnabled());
  EXPECT_FALSE(back->IsRepeating()) << "the hold ends at the limit";
  EXPECT_FALSE(back->isDown());
  // The user puts the initial value back; the button is still held down
  // (its release goes nowhere while it is grey), and later ticks, had the
  // timer gone on, would force the value back to the limit.
  QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.Value(), 5);
  for (int i = 0; i < 6; ++i)
    if (back->IsRepeating()) back->OnTimer();
  QTest::mouseRelease(back, Qt::LeftButton);
  EXPECT_EQ(dlg.Value(), 5);
  EXPECT_EQ(bar.Marks()[0], 5000);
  EXPECT_TRUE(back->isEnabled());
  dlg.reject();
  EXPECT_EQ(bar.Marks()[0], 5000) << "cancel keeps the value the user chose";
  // A held button starts afresh after its release: one second per tick.
  CTimePosDlg again(1, bar);
  again.show();
  QTest::mousePress(again.ForwardButton(), Qt::LeftButton);
  again.ForwardButton()->OnTimer();
  QTest::mouseRelease(again.ForwardButton(), Qt::LeftButton);
  EXPECT_EQ(again.Value(), 2);
  EXPECT_FALSE(again.ForwardButton()->IsRepeating());
}

}  // namespace
