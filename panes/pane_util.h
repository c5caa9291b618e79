// Small helpers the panes share.
#pragma once
#include <QApplication>
#include <QPixmap>
#include <QVariant>
#include <string>

class CVoiceFolder;
class CVoiceDrive;
class MyListCtrl;
class QPainter;

namespace panes {

// The wait cursor for the length of a scope.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// A folder pointer kept as a row's data.
inline QVariant FolderData(CVoiceFolder* folder) { return QVariant::fromValue(reinterpret_cast<quintptr>(folder)); }
inline CVoiceFolder* FolderOf(const QVariant& data) {
  return data.isValid() ? reinterpret_cast<CVoiceFolder*>(data.value<quintptr>()) : nullptr;
}

// An icon of the resources by its number N: the named image ICON_<id>.
QPixmap Icon(int id);

// Texts of the context menus' items: string 200000000 + menu x 100000 + command.
constexpr int MenuTextId(int menu, int command) { return 200000000 + menu * 100000 + command; }
QString MenuText(int menu, int command);

// The pane's drive is write-protected (no drive counts as writable).
bool IsPaneReadOnly(int listKind);

// The other voice pane shows the same folder (same number on a drive with
// the same root): the pane to refresh (0 or 1), else -1.
int TwinPaneShowingSameFolder(int listKind);

// Shared handlers of the recordings, folder and WAV lists: the mouse over a
// list takes the keyboard focus (unless a modal operation runs).
void TakeFocusOnMouseMove(QWidget* list);

// The background of a row of the recordings and WAV lists, across the whole
// width of the list: the selection colour of an active or inactive pane, or
// the alternating row colours. The rectangle filled.
QRect FillListRow(QPainter& painter, const MyListCtrl& list, const QRect& rowRect, int item, bool selected);
// The dotted focus rectangle around the row that has the focus while the list has it.
void DrawRowFocus(QPainter& painter, const MyListCtrl& list, const QRect& back, int item);

}  // namespace panes
