/*
 * Provides the skinned list and its header, with the logic for stepping, cutting text and finding
 * dividers in plain functions that need no widget. MyListCtrl feeds them from its model and
 * selection and applies what they return. Rows are painted by DrawItem alone, reached through
 * drawRow. The list keeps its own current item, a row number separate from Qt's current index, and
 * methods that change the selection do not necessarily change it. The header passes column drags
 * on to the host and sizes a column to its contents on a double click.
 */
#include "foundation/controls/listctrl.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <algorithm>

#include "foundation/controls/host.h"
#include "foundation/controls/skin.h"

namespace ctl {

// Returns the n-th selected row, except that n = 0 prefers the current item, whether or not it is
// selected. With {2, 5} selected and no current item, 0 gives 2, 1 gives 5 and 2 gives -1.
// `clearCurrent`, which may be null, tells the caller to forget its current item because nothing
// is selected.
int SelectedItem(int n, int current, const std::vector<int>& selected, bool* clearCurrent) {
  if (clearCurrent) *clearCurrent = false;
  if (n == 0 && current != -1) return current;
  if (selected.empty()) {
    if (clearCurrent) *clearCurrent = true;
    return -1;
  }
  if (n < 0) return n;
  return n < static_cast<int>(selected.size()) ? selected[n] : -1;
}

// Works out a step without touching the list; Step carries it out. With at most one row selected
// it moves to the neighbouring row of the whole list. With several selected it moves among them
// and leaves the selection as it is.
SelectStep StepSelection(int count, const std::vector<int>& selected, int current, bool forward, bool setCurrent) {
  SelectStep step;
  step.current = current;
  if (count <= 0) {
    step.current = -1;
    return step;
  }
  int s = static_cast<int>(selected.size());
  if (s <= 1) {
    bool clear = false;
    int i = SelectedItem(0, current, selected, &clear);
    if (clear) step.current = -1;
    // With nothing selected and no current item i is -1, so a step forward lands on row 0 and a
    // step back wraps to the last row.
    i += forward ? 1 : -1;
    if (i < 0) i = count - 1;
    // Going forward past the end wraps to 0. Going back, i can be this large only when the current
    // item lies beyond the rows: with 5 rows and current 9, i becomes 8 and is brought back to 4.
    if (i >= count) i = forward ? 0 : count - 1;
    step.result = i;
    step.reselect = true;
    step.scroll = true;
    // Without `setCurrent` the new row is still selected and scrolled to, but the current item
    // stays where it was.
    if (setCurrent) step.current = i;
    return step;
  }
  auto it = std::find(selected.begin(), selected.end(), current);
  if (it == selected.end()) return step;  // the current item is not selected: nothing to step from
  int k = static_cast<int>(it - selected.begin());
  // Adding s before subtracting 1 keeps the remainder from going negative. With {1, 4, 6}
  // selected, back from 1 gives index (0 + 3 - 1) % 3 = 2, row 6. The current item follows here
  // whatever `setCurrent` says, because the next step starts from it.
  step.result = selected[forward ? (k + 1) % s : (k + s - 1) % s];
  step.current = step.result;
  step.scroll = true;
  return step;
}

// Drops characters from the end until the rest plus the dots fits. With 10 pixels a character, 30
// for the dots and a width of 70, ten characters become the first four and "...". The loop stops
// at one character, so in a very narrow column the result can still be wider than `width`.
QString FitText(const QString& text, int width, int extra, const std::function<int(const QString&)>& measure) {
  if (text.isEmpty() || measure(text) + extra <= width) return text;
  const int e = measure(QStringLiteral("..."));
  QString cut = text;
  for (int k = text.size() - 1; k >= 1; --k) {
    cut.truncate(k);
    if (measure(cut) + e + extra <= width) break;
  }
  // The cut may fall between the two halves of a surrogate pair; the lone first half would not be
  // a valid character, so it goes too.
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return cut + QStringLiteral("...");
}

// Finds the column whose right edge is less than 6 pixels from x. With widths {100, 0, 50}, x from
// 95 to 105 gives 0: the column of width 0 shares that edge, and the first match wins.
int DividerHit(const std::vector<int>& widths, int x) {
  int sum = 0;
  for (int pos = 0; pos < static_cast<int>(widths.size()); ++pos) {
    sum += widths[pos];
    if (sum - 6 < x && x < sum + 6) return pos;
  }
  return -1;
}

}  // namespace ctl

namespace {

// Rows of the lists are a little taller than the text, all alike.
class RowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Guarantees at least 6 pixels more than the font's height. It affects the row size only, since
  // the list does its own painting.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return QSize(size.width(), std::max(size.height(), option.fontMetrics.height() + 6));
  }
};

}  // namespace

// MyHeaderCtrl

MyHeaderCtrl::MyHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setStyleSheet(
      "QHeaderView::section { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 rgb(238,241,252), stop:1 rgb(198,206,240)); color: rgb(28,38,88);"
      " border: none; border-right: 1px solid rgb(150,162,220); border-bottom: 1px solid rgb(103,122,211);"
      " padding: 2px 6px; }");
}

void MyHeaderCtrl::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  // The base call has already decided which section carries the indicator; here only the direction
  // of its arrow is chosen.
  if (option->sortIndicator == QStyleOptionHeader::None) return;
  option->sortIndicator =
      sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
}

void MyHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base class goes first so that the drag is finished before the host is told.
  QHeaderView::mouseReleaseEvent(event);
  // The end of a column drag: the host stores the list's column widths.
  if (IControlsHost* host = ControlsHost()) host->OnHeaderReleased(host->HeaderKind(*this));
}

void MyHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The click is relative to the visible part, while the widths are summed from the first column,
  // so the scroll offset is added: scrolled by 40, a click at 60 means 100.
  if (event->button() == Qt::LeftButton) AutoSizeColumnAt(event->position().toPoint().x() + offset());
  event->accept();  // never passed on
}

// Sizes the column whose divider is at x to its widest text or its title. Returns false when x is
// not at a divider. The host re-reads the rows of its recordings lists first, so that up-to-date
// text is measured; kind 2 lists are measured as they stand.
bool MyHeaderCtrl::AutoSizeColumnAt(int x) {
  IControlsHost* host = ControlsHost();
  int kind = host ? host->HeaderKind(*this) : 2;
  if (host && kind != 2) host->RefreshAllRows(kind);
  // Collected in the order shown on screen, since columns can be dragged; hidden ones count as 0.
  std::vector<int> widths;
  for (int pos = 0; pos < count(); ++pos) {
    int logical = logicalIndex(pos);
    widths.push_back(isSectionHidden(logical) ? 0 : sectionSize(logical));
  }
  int pos = ctl::DividerHit(widths, x);
  if (pos < 0 || !model()) return false;
  // Back from the position on screen to the logical column, which the model and resizeSection use.
  int column = logicalIndex(pos);
  QFontMetrics fm(font());
  int widest = 1;
  for (int row = 0; row < model()->rowCount(rootIndex()); ++row)
    widest = std::max(widest, fm.horizontalAdvance(model()->index(row, column, rootIndex()).data().toString()));
  QString title = model()->headerData(column, Qt::Horizontal).toString().left(255);
  int titleWidth = fm.horizontalAdvance(title);
  if (model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid()) titleWidth += 32;
  widest = std::max(widest, titleWidth);
  // DrawItem leaves a text 7 pixels less than the column's width, so 12 more than the widest one
  // shows it uncut in a cell without an icon.
  resizeSection(column, widest + 12);
  return true;
}

// MyListCtrl

MyListCtrl::MyListCtrl(QWidget* parent, bool showHeader)
    : QTreeView(parent), m_bShowHeader(showHeader), m_header(new MyHeaderCtrl(this)) {
  setHeader(m_header);
  setModel(&m_model);
  setItemDelegate(new RowHeightDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  m_header->setStretchLastSection(false);
  m_header->setVisible(showHeader);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ctl::ListBackground());
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
  // A column that changes size repaints the whole list.
  connect(m_header, &QHeaderView::sectionResized, viewport(), [this] { viewport()->update(); });
}

// The model is a member and is destroyed before the QTreeView base, so the view lets go of it
// first.
MyListCtrl::~MyListCtrl() { setModel(nullptr); }

void MyListCtrl::SetShowHeader(bool show) {
  m_bShowHeader = show;
  m_header->setVisible(show);
}

// A position out of range is moved to the nearest end, so a large number appends. Returns the
// position really used; InsertItem does the same for rows.
int MyListCtrl::InsertColumn(int column, const QString& title, int width) {
  column = std::clamp(column, 0, m_model.columnCount());
  m_model.insertColumn(column);
  m_model.setHeaderData(column, Qt::Horizontal, title);
  m_header->resizeSection(column, width);
  return column;
}

int MyListCtrl::GetColumnCount() const { return m_model.columnCount(); }

int MyListCtrl::InsertItem(int index, const QString& text) {
  index = std::clamp(index, 0, m_model.rowCount());
  m_model.insertRow(index);
  // A list without columns has no cell to hold the text, so the first item creates one.
  if (m_model.columnCount() == 0) m_model.setColumnCount(1);
  m_model.setData(m_model.index(index, 0), text);
  return index;
}

bool MyListCtrl::SetItemText(int item, int subItem, const QString& text) {
  if (item < 0 || item >= m_model.rowCount() || subItem < 0 || subItem >= m_model.columnCount()) return false;
  return m_model.setData(m_model.index(item, subItem), text);
}

QString MyListCtrl::GetItemText(int item, int subItem) const { return m_model.index(item, subItem).data().toString(); }

// Kept in the row's first cell under its own role, so it does not disturb the text and moves along
// when rows above are inserted or deleted.
void MyListCtrl::SetItemData(int item, const QVariant& data) {
  m_model.setData(m_model.index(item, 0), data, Qt::UserRole);
}

QVariant MyListCtrl::GetItemData(int item) const { return m_model.index(item, 0).data(Qt::UserRole); }

int MyListCtrl::GetItemCount() const { return m_model.rowCount(); }

bool MyListCtrl::DeleteItem(int item) {
  if (item < 0 || item >= m_model.rowCount()) return false;
  m_model.removeRow(item);
  // The current item is a row number and is dropped once it lies past the end: with 5 rows and
  // current 4, deleting any row resets it to -1.
  if (m_nCurrentItem >= m_model.rowCount()) m_nCurrentItem = -1;
  return true;
}

void MyListCtrl::DeleteAllItems() {
  m_model.removeRows(0, m_model.rowCount());
  m_nCurrentItem = -1;
}

bool MyListCtrl::IsSelected(int item) const { return selectionModel()->isRowSelected(item, QModelIndex()); }

// Adds or removes this one row and leaves the other selected rows and the current item alone. Rows
// out of range are ignored.
void MyListCtrl::SetSelected(int item, bool selected) {
  if (item < 0 || item >= m_model.rowCount()) return;
  selectionModel()->select(
      m_model.index(item, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

std::vector<int> MyListCtrl::GetSelectedItems() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  // Qt promises no order for the selected rows, and StepSelection needs them from top to bottom to
  // find the next one.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int MyListCtrl::GetSelectedCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

void MyListCtrl::EnsureVisible(int item) {
  if (item >= 0 && item < m_model.rowCount()) scrollTo(m_model.index(item, 0));
}

int MyListCtrl::HitTestItems(QPoint point) const { return indexAt(point).isValid() ? 1 : 0; }

void MyListCtrl::DeselectAll() {
  selectionModel()->clearSelection();
  m_nCurrentItem = -1;
}

void MyListCtrl::SelectAll() { selectAll(); }

void MyListCtrl::InvertSelection() {
  // In an empty list these corners are invalid indexes; the row count test below keeps them from
  // being used.
  QItemSelection all(m_model.index(0, 0),
                     m_model.index(m_model.rowCount() - 1, std::max(0, m_model.columnCount() - 1)));
  if (m_model.rowCount() > 0) selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void MyListCtrl::SetActive(int active) {
  // Returning early when nothing changes avoids a needless immediate repaint; SetCurrentItem does
  // the same.
  if (active == m_bActive) return;
  m_bActive = active;
  viewport()->repaint();
}

void MyListCtrl::SetCurrentItem(int item) {
  if (item == m_nCurrentItem) return;
  m_nCurrentItem = item;
  viewport()->repaint();
}

// Not const, because asking for a row while nothing is selected can reset the current item to -1.
int MyListCtrl::GetSelectedItem(int n) {
  bool clear = false;
  int item = ctl::SelectedItem(n, m_nCurrentItem, GetSelectedItems(), &clear);
  if (clear) m_nCurrentItem = -1;
  return item;
}

int MyListCtrl::Step(bool forward, bool setCurrent) {
  ctl::SelectStep step = ctl::StepSelection(GetItemCount(), GetSelectedItems(), m_nCurrentItem, forward, setCurrent);
  if (step.reselect) {
    // The old selection is cleared first so that exactly the new row is selected. setCurrentIndex
    // also moves Qt's own current index, so that the arrow keys carry on from this row.
    selectionModel()->clearSelection();
    QModelIndex index = m_model.index(step.result, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  if (step.scroll) EnsureVisible(step.result);
  SetCurrentItem(step.current);
  return step.result;
}

int MyListCtrl::SelectPrevious(bool setCurrent) { return Step(false, setCurrent); }

int MyListCtrl::SelectNext(bool setCurrent) { return Step(true, setCurrent); }

QRect MyListCtrl::GetTitleEditRect(int) const { return QRect(); }

QString MyListCtrl::FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width, int extra) {
  return ctl::FitText(text, width, extra, [&](const QString& s) { return metrics.horizontalAdvance(s); });
}

// Does not call the base class, so Qt's own cell and focus painting is left out and DrawItem
// decides the whole look of a row.
void MyListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  DrawItem(*painter, option.rect, index.row(), IsSelected(index.row()));
}

void MyListCtrl::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  // The view itself repaints only the cells; the rows' ends past the last
  // column are ours.
  if (!selected.isEmpty() || !deselected.isEmpty()) viewport()->update();
}

void MyListCtrl::DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const {
  QColor back = selected ? (m_bActive ? ctl::ListSelection() : ctl::ListSelectionInactive())
                         : (item % 2 ? ctl::ListAlternate() : ctl::ListBackground());
  painter.fillRect(rowRect, back);
  QFontMetrics fm(font());
  painter.setPen(Qt::black);
  // Goes through the columns as shown on screen, but reads cells by logical column, so the text
  // stays with its header after a column is dragged.
  for (int pos = 0; pos < m_header->count(); ++pos) {
    int column = m_header->logicalIndex(pos);
    if (m_header->isSectionHidden(column)) continue;
    QRect cell(m_header->sectionViewportPosition(column), rowRect.top(), m_header->sectionSize(column),
               rowRect.height());
    QModelIndex index = m_model.index(item, column);
    int x = cell.left() + 4;
    QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
      icon.paint(&painter, QRect(x, cell.top() + (cell.height() - 16) / 2, 16, 16));
      x += 20;
    }
    // The text is fitted to 2 pixels less than the rectangle it is drawn in. In a column 100 wide
    // at 0, x is 4 and the text gets 99 - 4 - 2 = 93; an icon takes another 20.
    QString text = FitTextToWidth(fm, index.data().toString(), cell.right() - x - 2, 0);
    painter.drawText(QRect(x, cell.top(), cell.right() - x, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}
