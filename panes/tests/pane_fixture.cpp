/*
 * Supports pane tests in two ways. It writes voice folders under a directory of its own, reads
 * their order back from there, and stands in for the user's side by sending drag events and
 * describing drives. It also judges how a list is painted: a row is cut out of a grab of the
 * viewport and the colour checks read pixels of that picture, so the row must be in view.
 */
#include "panes/tests/pane_fixture.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QDropEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "foundation/controls/listctrl.h"
#include "media/card/voice_folder.h"

namespace panetest {

// root_ is built from dir_, so dir_ has to be declared before it in the class.
TinyCard::TinyCard() : root_(dir_.path() + "/") {}

std::string TinyCard::FolderPath(int number) const { return CardFolderPath(root_, number); }

std::string TinyCard::AddFolder(int number, const std::string& name, const std::vector<Take>& takes) {
  return WriteCardFolder(root_, number, name, takes);
}

std::vector<int> TinyCard::Order(int number) const {
  // A new folder object is opened on the path at each call, so the order does not come from a
  // pane's own copy.
  CSdVoiceFolder folder;
  folder.Open(number, FolderPath(number), 999);
  std::vector<int> order;
  for (int p = 0; p < folder.GetCount(); ++p) order.push_back(folder.NumberAt(p));
  return order;
}

bool SendDragEvent(QWidget* viewport, QEvent::Type type, QPoint pos, const QMimeData* data) {
  // An enter event goes first, as in a real drag, and its answer is ignored. The result tells
  // whether the drop, or the move for other types, was accepted.
  QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  if (type == QEvent::Drop) {
    QDropEvent drop(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
  }
  QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  return move.isAccepted();
}

orv::DriveInfo DriveAt(const std::string& root, orv::DriveType type, bool sd, const std::string& label) {
  orv::DriveInfo info;
  info.root = root;
  info.type = type;
  info.sdCard = sd;
  info.label = label;
  info.fsType = "vfat";
  return info;
}

}  // namespace panetest

namespace panetest {

namespace {
QImage RowPicture(QAbstractItemView& list, int row, int* y) {
  const QRect r = list.visualRect(list.model()->index(row, 0));
  *y = r.top();
  return list.viewport()->grab().toImage().copy(0, r.top(), list.viewport()->width(), r.height());
}
}  // namespace

QColor RowBackground(QAbstractItemView& list, int row) {
  int top = 0;
  QImage picture = RowPicture(list, row, &top);
  return picture.pixelColor(1, picture.height() / 2);
}

void ExpectRowsDrawnInTheirColours(MyListCtrl& list, int column, int widestBlank) {
  ASSERT_GE(list.GetItemCount(), 3);
  QHeaderView* header = list.Header();
  // The edges are functions because they move when the section is resized below.
  auto left = [&] { return header->sectionViewportPosition(column); };
  auto right = [&] { return left() + header->sectionSize(column); };
  list.SetSelected(1, true);
  const struct {
    int active, row;
    QColor back;
  } cases[] = {
      {1, 0, QColor(237, 239, 250)}, {1, 2, QColor(237, 239, 250)}, {1, 1, QColor(255, 194, 76)},
      {0, 1, QColor(178, 179, 187)}, {0, 0, QColor(237, 239, 250)},
  };
  for (auto c : cases) {
    list.SetActive(c.active);
    EXPECT_EQ(RowBackground(list, c.row), c.back) << c.active << " " << c.row;
  }
  list.SetSelected(1, false);
  EXPECT_EQ(RowBackground(list, 1), QColor(219, 223, 245));

  // White text shows only on a selected row's darker face.
  list.SetSelected(2, true);
  EXPECT_TRUE(RowHasColour(list, 2, left(), right(), Qt::black));
  EXPECT_FALSE(RowHasColour(list, 2, left(), right(), Qt::white));
  list.SetCurrentItem(2);
  EXPECT_TRUE(RowHasColour(list, 2, left(), right(), Qt::white));
  EXPECT_FALSE(RowHasColour(list, 2, left(), right(), Qt::black));
  list.SetCurrentItem(-1);
  list.SetSelected(2, false);

  // The header would otherwise hold the section at its minimum size, and widestBlank might not be
  // reached.
  header->setMinimumSectionSize(1);
  header->resizeSection(column, widestBlank);
  EXPECT_FALSE(RowHasColour(list, 0, left(), right(), Qt::black));
  header->resizeSection(column, 40);
  EXPECT_TRUE(RowHasColour(list, 0, left(), right(), Qt::black));
}

// A channel may differ by 40, which admits blended text edges. The pale row face 237, 239, 250
// therefore passes as white too, so a search for white tells something about text on the darker
// selected faces alone.
bool RowHasColour(QAbstractItemView& list, int row, int left, int right, QColor colour) {
  auto near = [&](QColor c) {
    return std::abs(c.red() - colour.red()) <= 40 && std::abs(c.green() - colour.green()) <= 40 &&
           std::abs(c.blue() - colour.blue()) <= 40;
  };
  int top = 0;
  QImage picture = RowPicture(list, row, &top);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = std::max(0, left); x < std::min(right, picture.width()); ++x)
      if (near(picture.pixelColor(x, y))) return true;
  return false;
}

}  // namespace panetest
