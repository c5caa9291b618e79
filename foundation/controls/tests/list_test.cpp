#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>

#include "foundation/controls/listctrl.h"
#include "foundation/controls/tests/test_host.h"

using ctl::SelectStep;

namespace {

int TenPixelsEach(const QString& s) { return 10 * static_cast<int>(s.size()); }

}  // namespace

TEST(ListRules, SelectedItem) {
  bool clear = false;
  EXPECT_EQ(ctl::SelectedItem(0, 5, {}, &clear), 5);  // the current item, even when deselected
  EXPECT_FALSE(clear);
  EXPECT_EQ(ctl::SelectedItem(1, 5, {2, 5, 7}), 5);
  EXPECT_EQ(ctl::SelectedItem(0, -1, {2, 5, 7}), 2);
  EXPECT_EQ(ctl::SelectedItem(3, -1, {2, 5, 7}), -1);
  EXPECT_EQ(ctl::SelectedItem(-4, -1, {2}), -4);
  EXPECT_EQ(ctl::SelectedItem(1, 5, {}, &clear), -1);
  EXPECT_TRUE(clear);
}

TEST(ListRules, SelectNextAndPrevious) {
  struct Case {
    int count;
    std::vector<int> selected;
    int current;
    bool forward;
    SelectStep step;
  } cases[] = {
      // One or none selected: the selection moves, wrapping at both ends.
      {10, {9}, 9, true, {0, true, 0, true}},
      {10, {0}, 0, false, {9, true, 9, true}},
      {10, {}, -1, false, {9, true, 9, true}},
      {10, {}, -1, true, {0, true, 0, true}},
      {10, {3}, -1, true, {4, true, 4, true}},
      // A current item left beyond a shortened list wraps as well.
      {5, {}, 12, false, {4, true, 4, true}},
      // Several selected: the current item moves among them; the selection stays.
      {10, {2, 5, 7}, 5, true, {7, false, 7, true}},
      {10, {2, 5, 7}, 7, true, {2, false, 2, true}},
      {10, {2, 5, 7}, 2, false, {7, false, 7, true}},
      // A current item that is not among the selected: nothing to step from.
      {10, {2, 5, 7}, 4, true, {-1, false, 4, false}},
      // An empty list has no item to return.
      {0, {}, 3, true, {-1, false, -1, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ctl::StepSelection(c.count, c.selected, c.current, c.forward, true), c.step)
        << c.count << " " << c.current << " " << c.forward;
  // Without setCurrent the single selection moves but the current item stays.
  EXPECT_EQ(ctl::StepSelection(10, {3}, 3, true, false), (SelectStep{4, true, 3, true}));
}

TEST(ListRules, FitTextCutsAndAppendsDots) {
  struct Case {
    QString text;
    int width;
    int extra;
    QString fitted;
  } cases[] = {
      {"", 0, 0, ""},
      {"abcdef", 60, 0, "abcdef"},
      {"abcdef", 59, 0, "ab..."},      // 20 + 30 <= 59
      {"abcdefgh", 75, 10, "abc..."},  // 30 + 30 + 10 <= 75
      {"abcdef", 5, 0, "a..."},        // at least one character stays
      {"x", 5, 0, "x..."},
      {QString::fromUtf8("ab\xF0\x9F\x8E\xA4"
                         "cdef"),
       60, 0, "ab..."},  // never half a character
  };
  for (const auto& c : cases) EXPECT_EQ(ctl::FitText(c.text, c.width, c.extra, TenPixelsEach), c.fitted) << c.width;
}

TEST(ListRules, DividerHits) {
  std::vector<int> widths{100, 60, 0, 80};
  EXPECT_EQ(ctl::DividerHit(widths, 104), 0);  // 4 pixels right of the first divider
  EXPECT_EQ(ctl::DividerHit(widths, 95), 0);
  EXPECT_EQ(ctl::DividerHit(widths, 50), -1);  // the middle of a column
  EXPECT_EQ(ctl::DividerHit(widths, 106), -1);
  EXPECT_EQ(ctl::DividerHit(widths, 158), 1);  // the hidden column shares the divider; the first wins
  EXPECT_EQ(ctl::DividerHit(widths, 241), 3);
}

class ListWidget : public ::testing::Test {
 protected:
  ListWidget() {
    list.InsertColumn(0, "Title", 80);
    list.InsertColumn(1, "Length", 60);
    for (int i = 0; i < 8; ++i) {
      list.InsertItem(i, QString("Item %1").arg(i));
      list.SetItemText(i, 1, "0:01");
    }
    list.resize(300, 200);
  }
  MyListCtrl list{nullptr, true};
};

TEST_F(ListWidget, StepsKeepSeveralSelectedAndMoveOne) {
  for (int i : {2, 5, 7}) list.SetSelected(i, true);
  list.SetCurrentItem(5);
  EXPECT_EQ(list.SelectNext(true), 7);
  EXPECT_EQ(list.SelectNext(true), 2);
  EXPECT_EQ(list.SelectPrevious(true), 7);
  EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(list.GetCurrentItem(), 7);

  list.DeselectAll();
  list.SetSelected(7, true);
  EXPECT_EQ(list.SelectNext(true), 0);
  EXPECT_EQ(list.GetSelectedItems(), std::vector<int>{0});
  EXPECT_EQ(list.SelectPrevious(true), 7);
  EXPECT_EQ(list.GetSelectedItem(0), 7);
  list.SetSelected(7, false);
  EXPECT_EQ(list.GetSelectedItem(0), 7);  // still current though deselected
  EXPECT_EQ(list.GetSelectedItem(1), -1);
  EXPECT_EQ(list.GetCurrentItem(), -1);  // nothing selected clears it
  list.InvertSelection();
  EXPECT_EQ(list.GetSelectedCount(), 8);
}

TEST_F(ListWidget, DoubleClickOnADividerSizesThatColumnToItsCells) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  host.headerKind = 0;  // the main recordings list: its rows are re-read first
  list.SetItemText(3, 0, "A considerably longer title than the others");
  list.show();
  MyHeaderCtrl* header = list.Header();
  QFontMetrics fm(header->font());
  int expected = fm.horizontalAdvance("A considerably longer title than the others") + 12;

  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(40, 5));  // the middle of a column
  EXPECT_EQ(header->sectionSize(0), 80);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(84, 5));
  EXPECT_EQ(header->sectionSize(0), expected);
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "refresh 0"), host.calls.end());

  // After the columns were swapped, the divider sizes the column shown there.
  header->moveSection(1, 0);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(62, 5));
  EXPECT_EQ(header->sectionSize(1), std::max(fm.horizontalAdvance("0:01"), fm.horizontalAdvance("Length")) + 12);
}

TEST_F(ListWidget, ActiveStateAndHeaderRelease) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  host.headerKind = 1;
  list.show();
  EXPECT_EQ(list.IsActive(), 1);
  list.SetActive(0);
  EXPECT_EQ(list.IsActive(), 0);
  QTest::mouseClick(list.Header()->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(host.calls.back(), "released 1");
  EXPECT_EQ(list.HitTestItems(QPoint(10, 5)), 1);
  MyListCtrl noHeader;
  EXPECT_TRUE(noHeader.Header()->isHidden());
}

// A selection is drawn across the whole row, past the last column; when it
// goes, the whole row is painted again, not only its cells (a grey end
// stayed behind an inactive list's cleared selection).
TEST_F(ListWidget, ADeselectedRowIsRepaintedPastItsLastColumn) {
  struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } regions;
  list.show();
  list.SetActive(0);
  list.SetSelected(1, true);
  QApplication::processEvents();
  list.viewport()->installEventFilter(&regions);
  list.DeselectAll();
  QApplication::processEvents();
  list.viewport()->removeEventFilter(&regions);
  const QRect row = list.visualRect(list.model()->index(1, 0));
  const QPoint pastLastColumn(list.viewport()->width() - 5, row.center().y());
  ASSERT_GT(pastLastColumn.x(), 150);  // the two columns end at 140
  EXPECT_TRUE(regions.painted.contains(pastLastColumn));
}
