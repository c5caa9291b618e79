// What the skinned controls share: rectangles in the form the layout rules
// are written in, bitmap tiles, the program's colours, bitmaps from the
// current resources, control ids and the texts of dialog templates.
#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace ctl {

// A rectangle with exclusive right and bottom edges.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// One bitmap copied to (x, y) in w x h.
struct Tile {
  int bitmap = 0;
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Tile&) const = default;
};

// The program's colours.
QColor DialogBackground();       // RGB(168,179,230): dialogs, statics, buttons
QColor DialogDark();             // RGB(103,122,211): for derived dialogs' panels
QColor ListBackground();         // RGB(237,239,250)
QColor ListAlternate();          // RGB(219,223,245)
QColor ListSelection();          // RGB(255,194,76): selected rows in the active pane
QColor ListSelectionInactive();  // RGB(178,179,187)

// The list look (background, selection) for list boxes, and the selection
// colour for edit boxes.
void UseListLook(QWidget* widget);
void UseEditLook(QWidget* widget);

// Bitmaps of the current resources; null when missing.
QImage BitmapImage(int id);
QPixmap Bitmap(int id);
QImage NamedBitmapImage(const std::string& name);
QPixmap NamedBitmap(const std::string& name);

// Copies the tiles' bitmaps (looked up in bitmaps, by id) in order.
void DrawTiles(QPainter& painter, const std::vector<Tile>& tiles, const std::vector<std::pair<int, QPixmap>>& bitmaps);

// The control id of a widget (0 when it has none).
void SetCtrlId(QWidget* widget, int id);
int CtrlId(const QWidget* widget);
// The child of a window with a control id, or null.
QWidget* FindCtrl(const QWidget* window, int id);

// Texts of dialog templates live in the string tables under
// 100000000 + template x 10000 + control id (control 0: the caption).
int DialogTextId(int templateId, int controlId);
QString DialogText(int templateId, int controlId);
// A string of the current resources as a QString.
QString String(int id);

}  // namespace ctl
