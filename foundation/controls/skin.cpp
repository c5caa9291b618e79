/*
 * Gives widgets their colours and numeric ids, and turns the current resources into Qt images,
 * pixmaps and strings. Ids are kept as a dynamic property on the widget, written by SetCtrlId and
 * read back by CtrlId, on which FindCtrl relies. Dialog texts are ordinary string resources whose
 * number is computed from template and control.
 */
#include "foundation/controls/skin.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

#include "platform/resources/resources.h"

namespace ctl {
namespace {
constexpr char kIdProperty[] = "orvCtrlId";
}

QColor DialogBackground() { return QColor(168, 179, 230); }
QColor DialogDark() { return QColor(103, 122, 211); }
QColor ListBackground() { return QColor(237, 239, 250); }
QColor ListAlternate() { return QColor(219, 223, 245); }
QColor ListSelection() { return QColor(255, 194, 76); }
QColor ListSelectionInactive() { return QColor(178, 179, 187); }

void UseEditLook(QWidget* widget) {
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Highlight, ListSelection());
  pal.setColor(QPalette::HighlightedText, Qt::black);
  widget->setPalette(pal);
}

void UseListLook(QWidget* widget) {
  // This runs before the palette is read: the copy taken afterwards already holds the selection
  // colours and keeps them when it is set.
  UseEditLook(widget);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Base, ListBackground());
  pal.setColor(QPalette::AlternateBase, ListAlternate());
  pal.setColor(QPalette::Text, Qt::black);
  widget->setPalette(pal);
}

QImage BitmapImage(int id) { return orv::CurrentResources().Bitmap(id); }

QPixmap Bitmap(int id) {
  QImage image = BitmapImage(id);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QImage NamedBitmapImage(const std::string& name) { return orv::CurrentResources().NamedBitmap(name); }

QPixmap NamedBitmap(const std::string& name) {
  QImage image = NamedBitmapImage(name);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

void DrawTiles(QPainter& painter, const std::vector<Tile>& tiles, const std::vector<std::pair<int, QPixmap>>& bitmaps) {
  // Later tiles paint over earlier ones. The first entry with the tile's id is used, even when its
  // pixmap is null, and a tile with no entry draws nothing.
  for (const Tile& t : tiles) {
    for (const auto& [id, pixmap] : bitmaps) {
      if (id != t.bitmap) continue;
      // A plain copy: the bitmap's top-left part, never stretched.
      if (!pixmap.isNull()) painter.drawPixmap(t.x, t.y, pixmap, 0, 0, t.w, t.h);
      break;
    }
  }
}

void SetCtrlId(QWidget* widget, int id) { widget->setProperty(kIdProperty, id); }

int CtrlId(const QWidget* widget) {
  if (!widget) return 0;
  QVariant v = widget->property(kIdProperty);
  return v.isValid() ? v.toInt() : 0;
}

QWidget* FindCtrl(const QWidget* window, int id) {
  if (!window) return nullptr;
  // The search covers all descendants, not just direct children, and returns the first match.
  // Widgets without an id count as 0, so ids to be looked up should be nonzero.
  for (QWidget* child : window->findChildren<QWidget*>())
    if (CtrlId(child) == id) return child;
  return nullptr;
}

// Template 116 with control 356 gives 101160356. Control ids must stay below 10000, or they run
// into the next template's range.
int DialogTextId(int templateId, int controlId) { return 100000000 + templateId * 10000 + controlId; }

QString DialogText(int templateId, int controlId) { return String(DialogTextId(templateId, controlId)); }

// QString::fromStdString reads the bytes as UTF-8.
QString String(int id) { return QString::fromStdString(orv::LoadStr(id)); }

}  // namespace ctl
