/*
 * Keeps a four-column table of documents and paints it with its own delegate. The column layout
 * travels from profile text through ParseDocumentColumns into the header, and back through Layout
 * and FormatDocumentColumns when the list is destroyed. The row being spoken is m_nCurrentItem,
 * which is separate from Qt's current index: the delegate reads the first for the white text,
 * drawRow the second for the focus frame. Since it is a plain row number, SortByColumn has to find
 * it again after reordering. Menu choices and left clicks leave through the two callbacks.
 */
#include "speech/document_list.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "foundation/controls/skin.h"
#include "platform/settings/settings.h"
#include "speech/popups.h"
#include "speech/rich_edit.h"

using namespace talvex;

namespace {

constexpr int kStrColumnTitles = 12418, kStrColumnWidths = 12419;

// Draws the rows: alternating blues, orange when selected, the document
// being spoken in white, the name column with the document's icon.
class DocumentRowDelegate : public QStyledItemDelegate {
 public:
  explicit DocumentRowDelegate(CSpeechListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}
  // Paints the whole cell without calling the base class, so a new visual state has to be drawn
  // here to be seen. The document's row is compared with CurrentItemRow at paint time; a change of
  // that row therefore needs a repaint.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? QColor(255, 194, 76) : row % 2 == 0 ? QColor(237, 239, 250)
                                                                             : QColor(219, 223, 245));
    QRect text = option.rect.adjusted(6, 0, -6, 0);
    if (index.column() == kColName && option.rect.width() > 27) {
      const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
      if (!icon.isNull()) {
        // The icon covers pixels 2 to 18 of the cell and is centred in height: in a row 20 high it
        // starts 2 below the top. The text then starts at 6 + 16 = 22, which leaves a gap of 4.
        const QRect box(option.rect.left() + 2, option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
        icon.paint(p, box, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        text.setLeft(text.left() + 16);
      }
    }
    if (text.width() > 10) {
      // The horizontal part of the item's alignment is kept and the vertical part masked off,
      // because the text is centred vertically below.
      const int alignment = index.data(Qt::TextAlignmentRole).isValid()
                                ? index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask
                                : Qt::AlignLeft;
      p->setPen(row == m_list->CurrentItemRow() ? Qt::white : Qt::black);
      p->setFont(option.font);
      p->drawText(text, alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                  option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    }
  }

 private:
  CSpeechListCtrl* m_list;
};

// "1,024 KB" -> 1024.
long long KbNumber(QString text) {
  // Cuts off the three characters of " KB". A text that is no number after that, an empty one
  // included, counts as 0.
  text.chop(3);
  text.remove(',');
  return text.trimmed().toLongLong();
}

// "dd/mm/YYYY HH:MM" -> "YYYYmmdd HH:MM".
QString SortableDate(const QString& text) {
  if (text.size() < 10) return text;
  // "05/03/2024 10:15" gives "2024" + "03" + "05" + " 10:15", so comparing characters compares
  // year, month, day and then time.
  return text.mid(6, 4) + text.mid(3, 2) + text.mid(0, 2) + text.mid(10);
}

}  // namespace

namespace talvex {

DocumentColumns ParseDocumentColumns(const QString& widths, const QString& positions) {
  DocumentColumns layout;
  const QStringList fields = widths.split(',');
  // With "120,80" the index stops at field 1 and the widths become 120, 80, 80, 80. A field that
  // is no number gives 0, which is a visible column of no width, since a column is hidden just for
  // a negative one.
  for (int i = 0; i < 4; ++i) layout.widths[i] = fields.value(std::min<int>(i, fields.size() - 1)).trimmed().toInt();
  std::array<int, 4> read{};
  // The last digit is read at character 6, so a shorter text is turned down before it is indexed.
  bool sound = positions.size() >= 7;
  for (int i = 0; i < 4 && sound; ++i) {
    const QChar c = positions[i * 2];
    sound = c >= '0' && c <= '3';
    if (sound) read[i] = c.digitValue();
  }
  // Sorting a copy shows whether every place occurs exactly once. "0,1,1,3" passes the digit test
  // but fails here, and the default order stays; LoadLayout relies on finding a column for each
  // place.
  std::array<int, 4> sorted = read;
  std::sort(sorted.begin(), sorted.end());
  if (sound && sorted == std::array<int, 4>{0, 1, 2, 3}) layout.positions = read;
  return layout;
}

std::pair<QString, QString> FormatDocumentColumns(const DocumentColumns& layout) {
  QStringList widths, positions;
  for (int i = 0; i < 4; ++i) {
    widths << QString::number(layout.widths[i]);
    positions << QString::number(layout.positions[i]);
  }
  return {widths.join(','), positions.join(',')};
}

int CompareDocumentTexts(int column, const QString& a, const QString& b, bool japanese) {
  if (column == kColSize) {
    const long long x = KbNumber(a), y = KbNumber(b);
    // Equal sizes must give 0, so that the stable sort keeps such rows in their earlier order.
    return x < y ? -1 : x > y ? 1 : 0;
  }
  QString x = a, y = b;
  // If either date is empty both stay as they are, and the empty one sorts first.
  if (column == kColDate && !japanese && x.size() > 1 && y.size() > 1) {
    x = SortableDate(x);
    y = SortableDate(y);
  }
  // Bytes are compared, not the rules of a language, so capital "Z" comes before small "a".
  const QByteArray bx = x.toUtf8(), by = y.toUtf8();
  return bx < by ? -1 : bx > by ? 1 : 0;
}

}  // namespace talvex

int CSpeechListCtrl::s_nLastSortPlace = -1;

CSpeechListCtrl::CSpeechListCtrl(QWidget* parent) : QTreeWidget(parent) {
  ctl::SetCtrlId(this, kDocumentListId);
  setColumnCount(4);
  // The titles are filled up or cut to four, because setHeaderLabels would add columns for further
  // labels.
  QStringList titles = ctl::String(kStrColumnTitles).split(',');
  while (titles.size() < 4) titles << QString();
  setHeaderLabels(titles.mid(0, 4));
  headerItem()->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);  // a change of the focused row redraws whole rows
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own sorting stays off; the order of the rows comes from SortByColumn, which knows sizes
  // and dates.
  setSortingEnabled(false);
  setItemDelegate(new DocumentRowDelegate(this));
  setIconSize(QSize(16, 16));
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(true);
  // A stretched last column would report its stretched width, and Layout would save that instead
  // of the width that was set.
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, QColor(237, 239, 250));
  palette.setColor(QPalette::Text, Qt::black);
  setPalette(palette);
  // Comes last because it needs the four header sections to exist.
  LoadLayout();
}

// The header still exists here, as the base class is destroyed afterwards; Layout reads the widths
// and places from it.
CSpeechListCtrl::~CSpeechListCtrl() { SaveLayout(); }

// Places are filled from left to right, so a later move takes a column from further right and
// leaves the finished places alone. With positions "1,0,2,3" column 1 goes to place 0 first, and
// column 0 then stands at place 1.
void CSpeechListCtrl::LoadLayout() {
  const QString widths = QString::fromStdString(
      orv::GetProfileString("Profile", "COL_WIDTH_SPEECH", ctl::String(kStrColumnWidths).toStdString()));
  const QString positions = QString::fromStdString(orv::GetProfileString("Profile", "COL_POS_SPEECH", "0,1,2,3"));
  const DocumentColumns layout = ParseDocumentColumns(widths, positions);
  for (int column = 0; column < 4; ++column) {
    const int width = layout.widths[column];
    setColumnHidden(column, width < 0);
    // The negative width is kept so that saving writes the same number back. A visible column gets
    // -1, which is what Layout reports if it is hidden later on.
    m_hiddenWidths[column] = width < 0 ? width : -1;
    if (width >= 0) setColumnWidth(column, width);
  }
  // Header order: the column with position p stands at place p.
  for (int place = 0; place < 4; ++place)
    for (int column = 0; column < 4; ++column)
      if (layout.positions[column] == place) header()->moveSection(header()->visualIndex(column), place);
}

// Visible columns are numbered in header order, hidden ones after them in logical order. If the
// header shows 2, 0, 1, 3 and column 0 is hidden, columns 2, 1 and 3 get 0, 1 and 2 and column 0
// gets 3, so the positions read 3,1,0,2.
DocumentColumns CSpeechListCtrl::Layout() const {
  DocumentColumns layout;
  std::vector<int> visible, hidden;
  for (int place = 0; place < 4; ++place) {
    const int column = header()->logicalIndex(place);
    if (!isColumnHidden(column)) visible.push_back(column);
  }
  for (int column = 0; column < 4; ++column)
    if (isColumnHidden(column)) hidden.push_back(column);
  int position = 0;
  for (int column : visible) layout.positions[column] = position++;
  for (int column : hidden) layout.positions[column] = position++;
  // Qt reports width 0 for a hidden column, so the remembered negative number stands in for it.
  for (int column = 0; column < 4; ++column)
    layout.widths[column] = isColumnHidden(column) ? m_hiddenWidths[column] : columnWidth(column);
  return layout;
}

void CSpeechListCtrl::SaveLayout() const {
  const auto [widths, positions] = FormatDocumentColumns(Layout());
  orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", widths.toStdString());
  orv::WriteProfileString("Profile", "COL_POS_SPEECH", positions.toStdString());
}

void CSpeechListCtrl::SortByColumn(int column) {
  // A click over an empty list changes neither the direction nor the place remembered.
  if (topLevelItemCount() == 0 || column < 0 || column > 3) return;
  // The place of the column among the visible ones; clicking the place that
  // was sorted last (in any list of this run) reverses the order.
  int place = 0;
  for (int visual = 0; visual < header()->visualIndex(column); ++visual)
    if (!isColumnHidden(header()->logicalIndex(visual))) ++place;
  // The place is shared by the lists but the direction belongs to this one. If another list was
  // last sorted at place 1, a first click there in a new list turns its false into true and sorts
  // descending.
  m_bDescending = place == s_nLastSortPlace ? !m_bDescending : false;
  s_nLastSortPlace = place;
  m_nSortColumn = column;
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, m_bDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  // Held as a pointer because the row number means nothing once the rows move.
  QTreeWidgetItem* current = m_nCurrentItem >= 0 ? topLevelItem(m_nCurrentItem) : nullptr;
  std::vector<std::pair<QTreeWidgetItem*, bool>> rows;
  while (topLevelItemCount() > 0) {
    QTreeWidgetItem* item = topLevelItem(0);
    // The selection belongs to the view and is lost when the item is taken out, so it is read
    // first and set again after the item is back.
    rows.push_back({item, item->isSelected()});
    // Taking an item out passes its ownership to this method; addTopLevelItem below gives it back.
    takeTopLevelItem(0);
  }
  const bool japanese = m_bJapaneseDates, descending = m_bDescending;
  // Descending order swaps the test instead of reversing the result, so equal rows keep their
  // earlier order in both directions.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const int order = CompareDocumentTexts(column, a.first->text(column), b.first->text(column), japanese);
    return descending ? order > 0 : order < 0;
  });
  for (const auto& [item, selected] : rows) {
    addTopLevelItem(item);
    item->setSelected(selected);
  }
  m_nCurrentItem = current ? indexOfTopLevelItem(current) : -1;
}

void CSpeechListCtrl::SetCurrentItem(int row) {
  m_nCurrentItem = row >= 0 && row < topLevelItemCount() ? row : -1;
  if (m_nCurrentItem >= 0) scrollToItem(topLevelItem(m_nCurrentItem));
  // Repaints the whole view, because the row that was white before has to turn black too.
  viewport()->update();
}

int CSpeechListCtrl::SelectStep(int step) {
  const int rows = topLevelItemCount();
  if (rows == 0) return -1;
  step = step < 0 ? -1 : 1;
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // A single selected row is the starting point even if another row is being spoken; with none or
  // several selected, the row being spoken is.
  const int from = selected.size() >= 2 || selected.isEmpty() ? m_nCurrentItem : indexOfTopLevelItem(selected.front());
  const int base = from >= 0 ? from : step > 0 ? -1 : rows;  // from nothing: the first or the last row
  // Adding rows before the second remainder keeps the result from being negative. With 5 rows,
  // base 0 and step -1, -1 % 5 is -1, which becomes 4, the last row.
  const auto at = [&](int i) { return ((base + step * i) % rows + rows) % rows; };
  int row = at(1);
  if (selected.size() >= 2) {
    // Looks on in the direction of the step and leaves the selection unchanged. With rows 1 and 3
    // of 5 selected and row 3 spoken, a step on tries 4, 0 and then 1, where it stops.
    for (int i = 1; i <= rows; ++i)
      if (topLevelItem(at(i))->isSelected()) {
        row = at(i);
        break;
      }
  } else {
    clearSelection();
    topLevelItem(row)->setSelected(true);
  }
  SetCurrentItem(row);
  return row;
}

void CSpeechListCtrl::InvertSelection() {
  for (int row = 0; row < topLevelItemCount(); ++row)
    topLevelItem(row)->setSelected(!topLevelItem(row)->isSelected());
}

std::vector<std::pair<int, bool>> CSpeechListCtrl::MenuStates() const {
  const int rows = topLevelItemCount();
  const int selected = static_cast<int>(selectedItems().size());
  return {{ID_DOC_SPEAK_WAVE, selected > 0}, {ID_DOC_DELETE, selected > 0}, {ID_DOC_TO_PAD, selected > 0},
          {ID_DOC_SELECT_ALL, rows > 0 && selected < rows}, {ID_DOC_INVERT, rows > 0}};
}

void CSpeechListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  QMenu menu(this);
  for (const auto& [id, enabled] : MenuStates()) {
    if (id == ID_DOC_SELECT_ALL) menu.addSeparator();
    QAction* action = menu.addAction(ctl::String(MenuCommandTextId(id)));
    action->setData(id);
    action->setEnabled(enabled);
  }
  // By keyboard with rows selected: at the first selected row.
  QPoint at = event->pos();
  // Without a selected row the event's own position stands.
  if (event->reason() == QContextMenuEvent::Keyboard)
    for (int row = 0; row < topLevelItemCount(); ++row)
      if (topLevelItem(row)->isSelected()) {
        at = QPoint(8, visualItemRect(topLevelItem(row)).top() + 4);
        break;
      }
  if (QAction* chosen = ExecMenu(menu, viewport(), at))
    if (onCommand) onCommand(chosen->data().toInt());
}

void CSpeechListCtrl::mousePressEvent(QMouseEvent* event) {
  // Runs before the base class handles the press, so the callback still finds the selection from
  // before the click.
  if (event->button() == Qt::LeftButton && onLeftClick) onLeftClick();
  QTreeWidget::mousePressEvent(event);
}

void CSpeechListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  if (!hasFocus() || !currentIndex().isValid() || currentIndex().row() != index.row()) return;
  QRect frame = option.rect;
  // The frame ends where the columns end, allowing for scrolling: with columns 400 wide scrolled
  // by 50 its right edge is at most 349.
  frame.setRight(std::min(frame.right(), header()->length() - 1 - header()->offset()));
  painter->save();
  painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(frame.adjusted(0, 0, -1, -1));
  painter->restore();
}

// Measures the rows outside the visible part as well. The name column gets 20 + 12 = 32 beyond its
// text while paint uses up 28, and another column without text comes to 13.
int CSpeechListCtrl::sizeHintForColumn(int column) const {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (int row = 0; row < topLevelItemCount(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(topLevelItem(row)->text(column)));
  if (column == kColName) widest += 20;  // the document's icon
  return std::max(widest, 1) + 12;       // 6 pixels each side
}

void CSpeechListCtrl::keyReleaseEvent(QKeyEvent* event) {
  QTreeWidget::keyReleaseEvent(event);
  // A later SelectStep with several rows selected therefore starts from nothing: a step on finds
  // the topmost selected row, a step back the lowest.
  m_nCurrentItem = -1;
}
