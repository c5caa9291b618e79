/*
 * Answers questions about the panes through the registered host, and paints rows for the lists.
 * The two drawing helpers work as a pair: FillListRow returns the rectangle it filled, which
 * DrawRowFocus can take as its back. No state is kept between calls.
 */
#include "panes/pane_util.h"

#include <algorithm>

#include <QPainter>
#include <QWidget>

#include "foundation/controls/listctrl.h"
#include "foundation/controls/skin.h"
#include "media/card/voice_drive.h"
#include "panes/pane_host.h"

namespace panes {

QPixmap Icon(int id) { return ctl::NamedBitmap("ICON_" + std::to_string(id)); }

// MenuText(51, 10284) asks for string 205110284.
QString MenuText(int menu, int command) { return ctl::String(MenuTextId(menu, command)); }

bool IsPaneReadOnly(int listKind) {
  CVoiceDrive* drive = PaneHost().GetDrive(listKind);
  return drive && drive->IsWriteProtected();
}

int TwinPaneShowingSameFolder(int listKind) {
  if (listKind != kListMain && listKind != kListSecond) return -1;
  IPaneHost& host = PaneHost();
  CVoiceDrive* a = host.GetDrive(kListMain);
  CVoiceDrive* b = host.GetDrive(kListSecond);
  CVoiceFolder* fa = host.GetCurrentFolder(kListMain);
  CVoiceFolder* fb = host.GetCurrentFolder(kListSecond);
  // All four pointers are checked before any is used, so a pane without a drive or folder has no
  // twin.
  if (!a || !b || !fa || !fb) return -1;
  if (a->GetRootPath() != b->GetRootPath() || fa->GetNumber() != fb->GetNumber()) return -1;
  return listKind == kListSecond ? kListMain : kListSecond;
}

void TakeFocusOnMouseMove(QWidget* list) {
  if (!PaneHost().IsModalRunning()) list->setFocus(Qt::MouseFocusReason);
  list->setCursor(Qt::ArrowCursor);
}

QRect FillListRow(QPainter& painter, const MyListCtrl& list, const QRect& rowRect, int item, bool selected) {
  QRect back = rowRect;
  // The fill runs from the left edge to at least the viewport's width, so no unpainted strip is
  // left beyond the last column.
  back.setLeft(0);
  back.setRight(std::max(rowRect.right(), list.viewport()->width()));
  const QColor fill = selected ? (list.IsActive() ? ctl::ListSelection() : ctl::ListSelectionInactive())
                               : (item % 2 ? ctl::ListAlternate() : ctl::ListBackground());
  painter.fillRect(back, fill);
  return back;
}

void DrawRowFocus(QPainter& painter, const MyListCtrl& list, const QRect& back, int item) {
  if (!list.hasFocus() || !list.currentIndex().isValid() || list.currentIndex().row() != item) return;
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  // drawRect strokes one pixel beyond a rectangle's width and height, so shrinking by 1 keeps the
  // dots inside the row.
  painter.drawRect(back.adjusted(0, 0, -1, -1));
}

}  // namespace panes
