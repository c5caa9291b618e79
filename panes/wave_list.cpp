/*
 * Shows the PCM WAV files of one folder as rows, lets the user sort and move columns, and hands
 * file commands to the pane host. Columns have three numberings: the logical column, the model
 * column that counts only the shown ones, and the display position in the header. m_columns must
 * be loaded and ordered before the model's columns are built, and building them lists the folder
 * again. Filling from a set folder ends with a sort by the column at display position
 * m_nSortPosition. Each row carries its file's name as bytes, and paths are made from those, not
 * from the shown text.
 */
#include "panes/wave_list.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <numeric>

#include "foundation/controls/skin.h"
#include "foundation/file_names.h"
#include "foundation/paths.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "platform/settings/settings.h"

namespace panes {

WaveMenuState WaveMenuStateFor(int selected, bool readOnly, bool clipboardHasPcFiles) {
  WaveMenuState s;
  // Copying only reads, so it stays enabled on a read-only disk. Rename needs exactly one file,
  // and paste does not depend on the selection.
  s.del = !readOnly && selected >= 1;
  s.rename = !readOnly && selected == 1;
  s.copy = selected >= 1;
  s.paste = clipboardHasPcFiles && !readOnly;
  return s;
}

PcFolderMenuState PcFolderMenuStateFor(bool selected, bool isRoot, bool readOnly) {
  PcFolderMenuState s;
  if (!selected || readOnly) return s;
  s.newFolder = true;
  s.rename = s.del = !isRoot;
  return s;
}

}  // namespace panes

namespace {

int g_lastSortedPosition = -1;  // shared by every WAV list

// The header's alignment: the length too is right-aligned there.
bool IsRightAligned(int column) {
  return column == kWaveColLength || column == kWaveColSize || column == kWaveColRate || column == kWaveColBits;
}

// The cells' alignment: the length's cells stay left-aligned.
Qt::Alignment CellAlignment(int column) {
  return column == kWaveColSize || column == kWaveColRate || column == kWaveColBits ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace

void CWaveListCtrl::ResetLastSortedPosition() { g_lastSortedPosition = -1; }

CWaveListCtrl::CWaveListCtrl(QWidget* parent) : MyListCtrl(parent, true), m_stereoIcon(panes::Icon(31)) {
  // Needed for mouseMoveEvent to arrive with no button down.
  setMouseTracking(true);
  Header()->setSectionsClickable(true);
  Header()->setSectionsMovable(true);
  // The header's section is the list's own column: the n-th shown logical
  // column, wherever the user has moved it.
  connect(Header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (GetItemCount() > 0) SortByColumn(section);
  });
  // Keeps m_columns in step with a drag. RebuildColumns blocks the header's signals, so its own
  // moves do not come back through here.
  connect(Header(), &QHeaderView::sectionMoved, this, [this](int, int, int) { SyncColumnLayout(); });
}

void CWaveListCtrl::Create(QWidget* parent, int x, int y, int cx, int cy) {
  if (parent && parentWidget() != parent) setParent(parent);
  SetShowHeader(true);
  ctl::SetCtrlId(this, 605);
  // LoadColumns goes first because it replaces m_columns; BuildColumns then applies the stored
  // order to it and fills the model.
  LoadColumns();
  setGeometry(x, y, cx, cy);
  BuildColumns();
  SetRepaintEdge(cx);
}

// --- Columns -------------------------------------------------------------

int CWaveListCtrl::ModelColumnOf(int column) const {
  // A negative width marks a hidden column, which has no model column. With logical column 1
  // hidden, column 3 has the shown columns 0 and 2 before it and is model column 2.
  if (column < 0 || column >= kWaveColumnCount || m_columns[column].width < 0) return -1;
  int k = 0;
  for (int i = 0; i < column; ++i)
    if (m_columns[i].width >= 0) ++k;
  return k;
}

int CWaveListCtrl::LogicalOfModelColumn(int modelColumn) const {
  int k = 0;
  for (int i = 0; i < kWaveColumnCount; ++i) {
    if (m_columns[i].width < 0) continue;
    if (k++ == modelColumn) return i;
  }
  return -1;
}

void CWaveListCtrl::LoadColumns(bool fitTitles) {
  QString widths = QString::fromStdString(orv::GetProfileString("Profile", panes::ColumnSizeEntry(kListPc)));
  const bool byDefault = widths.isEmpty();
  if (byDefault) widths = ctl::String(10245);
  m_columns = panes::ColumnsFromTexts(ctl::String(10244), widths, kWaveColumnCount, false);
  // The name column cannot stay hidden: turning the sign brings it back at its stored width.
  if (m_columns[kWaveColName].width < 0) m_columns[kWaveColName].width = -m_columns[kWaveColName].width;
  if (byDefault || fitTitles) panes::FitColumnTitles(m_columns, Header()->fontMetrics());
}

void CWaveListCtrl::BuildColumns() {
  std::vector<int> orders;
  panes::ParseColumnOrder(orv::GetProfileString("Profile", panes::ColumnPositionEntry(kListPc)), kWaveColumnCount,
                          false, orders);
  panes::ApplyColumnOrder(m_columns, orders);
  RebuildColumns();
}

void CWaveListCtrl::RebuildColumns() {
  QAbstractItemModel* m = model();
  // Taking the columns out drops the cells too, hence the refill at the end.
  m->removeColumns(0, m->columnCount());
  QHeaderView* header = Header();
  // Without this, a moveSection below would run SyncColumnLayout, which would read a half-arranged
  // header back into m_columns and could list the folder in the middle of the rebuild.
  QSignalBlocker block(header);
  int k = 0;
  for (int i = 0; i < kWaveColumnCount; ++i) {
    if (m_columns[i].width < 0) continue;
    // Inserted in logical order, so that k is the same number that ModelColumnOf counts.
    InsertColumn(k++, m_columns[i].title, m_columns[i].width);
  }
  // Going from left to right leaves the sections already placed alone, since each later one moves
  // in from the right.
  for (int pos = 0; pos < k; ++pos) {
    int column = ModelColumnOf(panes::LogicalAtPosition(m_columns, pos));
    if (column >= 0) header->moveSection(header->visualIndex(column), pos);
  }
  UpdateHeaderFormats();
  FillFromFolder();
}

void CWaveListCtrl::SaveColumns() {
  orv::WriteProfileString("Profile", panes::ColumnSizeEntry(kListPc), panes::FormatColumnSizes(m_columns));
  orv::WriteProfileString("Profile", panes::ColumnPositionEntry(kListPc), panes::FormatColumnOrder(m_columns));
}

void CWaveListCtrl::SyncColumnLayout() {
  QHeaderView* header = Header();
  std::vector<int> logical, widths;
  for (int j = 0; j < header->count(); ++j) {
    int k = header->logicalIndex(j);
    logical.push_back(LogicalOfModelColumn(k));
    widths.push_back(header->sectionSize(k));
  }
  const std::vector<ListColumn> before = m_columns;
  panes::ReadBackLayout(m_columns, logical, widths);
  bool moved = false;
  for (int i = 0; i < kWaveColumnCount; ++i)
    moved |= before[i].order != m_columns[i].order || before[i].position != m_columns[i].position;
  // A new width alone needs no new listing. After a move the sort key may be another column, as
  // m_nSortPosition names a display place and not a column.
  if (moved) FillFromFolder();
}

void CWaveListCtrl::UpdateHeaderFormats() {
  QAbstractItemModel* m = model();
  for (int k = 0; k < m->columnCount(); ++k) {
    Qt::Alignment align = IsRightAligned(LogicalOfModelColumn(k)) ? Qt::AlignRight : Qt::AlignLeft;
    m->setHeaderData(k, Qt::Horizontal, QVariant::fromValue(align | Qt::AlignVCenter), Qt::TextAlignmentRole);
  }
  Header()->setSortIndicatorShown(false);
}

// --- Rows ----------------------------------------------------------------

void CWaveListCtrl::SetFolder(const std::string& path) {
  // Trailing slashes go because GetItemPath adds its own and WaveFolderName returns nothing for a
  // path that ends in one. A lone "/" is kept.
  m_folder = path;
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
  Refresh();
}

void CWaveListCtrl::Refresh() {
  FillFromFolder();
  UpdateHeaderFormats();
}

void CWaveListCtrl::FillFromFolder() {
  panes::WaitCursor wait;
  DeleteAllItems();
  m_nListError = 0;
  m_unreadable.clear();
  // Rows, error and unreadable files are already cleared here, so nothing of the old folder is
  // left after SetFolder with an empty path.
  if (m_folder.empty()) return;
  std::vector<std::string> unreadable;
  for (const panes::WaveFileRow& row : panes::ListWaveFolder(m_folder, &m_nListError, &unreadable)) AddRow(row);
  for (const std::string& name : unreadable) m_unreadable.push_back(panes::WaveItemPath(m_folder, name));
  SortRows();
}

std::vector<std::string> CWaveListCtrl::TakeNewUnreadable() {
  std::vector<std::string> fresh;
  // The second value of insert tells whether the path is new. A fill does not empty
  // m_reportedUnreadable, so a refresh does not bring a reported file up again.
  for (const std::string& path : m_unreadable)
    if (m_reportedUnreadable.insert(path).second) fresh.push_back(path);
  return fresh;
}

void CWaveListCtrl::AddRow(const panes::WaveFileRow& file) {
  const auto texts = panes::WaveRowTexts(file, m_folder, PaneHost().GetUiLanguage());
  const int row = InsertItem(GetItemCount(), QString());
  // The row keeps the name's bytes: the shown text is only for the eye.
  SetItemData(row, QByteArray::fromStdString(file.name));
  for (int c = 0; c < kWaveColumnCount; ++c) {
    // Cells of hidden columns are not stored anywhere, so showing such a column later needs a
    // refill.
    int k = ModelColumnOf(c);
    if (k >= 0) SetItemText(row, k, texts[c]);
  }
}

QString CWaveListCtrl::GetColumnText(int row, int column) const {
  int k = ModelColumnOf(column);
  return k < 0 ? QString() : GetItemText(row, k);
}

std::string CWaveListCtrl::GetItemName(int row) const { return GetItemData(row).toByteArray().toStdString(); }

std::string CWaveListCtrl::GetItemPath(int row) const { return panes::WaveItemPath(m_folder, GetItemName(row)); }

int CWaveListCtrl::FindRow(const std::string& name) const {
  // Exact bytes go first: with "A.wav" and "a.wav" in one folder, the pass without case alone
  // would return the higher of the two rows for either name.
  for (int row = 0; row < GetItemCount(); ++row)
    if (GetItemName(row) == name) return row;
  // Without regard to case only where the name is a text: bytes that are
  // none would match every other name shown alike.
  if (!orv::IsShownExactly(name)) return -1;
  const QString wanted = orv::ShownName(name);
  for (int row = 0; row < GetItemCount(); ++row) {
    const std::string other = GetItemName(row);
    if (orv::IsShownExactly(other) && orv::ShownName(other).compare(wanted, Qt::CaseInsensitive) == 0) return row;
  }
  return -1;
}

void CWaveListCtrl::SetColumnTextIfShown(int row, const QString& text) {
  // The row's data changes even with the name column hidden, since GetItemName, GetItemPath and
  // FindRow read it and not the cell. The rows are not sorted again.
  SetItemData(row, QByteArray::fromStdString(orv::NameBytes(text)));
  int k = ModelColumnOf(kWaveColName);
  if (k >= 0) SetItemText(row, k, text);
}

QRect CWaveListCtrl::GetTitleEditRect(int item) const {
  int k = ModelColumnOf(kWaveColName);
  if (k < 0 || item < 0 || item >= GetItemCount()) return {};
  QRect row = visualRect(model()->index(item, 0));
  // Left edge and width come from the header, as the user may have moved the column; only top and
  // height are taken from the row.
  return QRect(Header()->sectionViewportPosition(k), row.top(), Header()->sectionSize(k), row.height());
}

// --- Sorting -------------------------------------------------------------

void CWaveListCtrl::SortByColumn(int n) {
  panes::WaitCursor wait;
  int c = panes::NthShownColumn(m_columns, n);
  if (c < 0 || c >= kWaveColumnCount) return;
  const int p = m_columns[c].position;
  // SortRows moves contents between rows that stay in place, so a selection kept by row would end
  // up on other files.
  DeselectAll();
  // The flip depends on the last column click in any WAV list. If another list was sorted by
  // position 3 in between, a click on position 1 here starts ascending again, even if this list
  // was already sorted by it.
  m_nSortDirection = p == g_lastSortedPosition ? 1 - m_nSortDirection : 0;
  g_lastSortedPosition = p;
  m_nSortPosition = p;
  // Hides the sort arrow, which SortRows then shows on the new column; hence this order.
  UpdateHeaderFormats();
  SortRows();
}

void CWaveListCtrl::SortRows() {
  const int rows = GetItemCount();
  const int column = panes::LogicalAtPosition(m_columns, m_nSortPosition);
  const int k = ModelColumnOf(column);
  if (rows < 2 || k < 0) return;
  const int language = PaneHost().GetUiLanguage();
  std::vector<std::vector<QString>> texts(rows);
  std::vector<QVariant> data(rows);
  const int columns = model()->columnCount();
  for (int r = 0; r < rows; ++r) {
    data[r] = GetItemData(r);
    for (int j = 0; j < columns; ++j) texts[r].push_back(GetItemText(r, j));
  }
  std::vector<int> order(rows);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // column picks the rule by logical number, while k finds the text in the model. Equal cells
    // give 0 and keep their order even when descending, because the direction is applied inside
    // the comparison.
    return panes::CompareWaveCells(column, texts[a][k], texts[b][k], m_nSortDirection, language) < 0;
  });
  for (int r = 0; r < rows; ++r) {
    // The name bytes move with the texts; otherwise a row would show one file and stand for
    // another. With order {2, 0, 1}, row 0 takes the contents of old row 2.
    SetItemData(r, data[order[r]]);
    for (int j = 0; j < columns; ++j) SetItemText(r, j, texts[order[r]][j]);
  }
  Header()->setSortIndicator(k, m_nSortDirection == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  Header()->setSortIndicatorShown(true);
}

// --- Drawing -------------------------------------------------------------

void CWaveListCtrl::DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const {
  const QRect back = panes::FillListRow(painter, *this, rowRect, item, selected);
  painter.setPen(item == GetCurrentItem() ? Qt::white : Qt::black);
  QFontMetrics fm(font());
  QHeaderView* header = Header();
  for (int pos = 0; pos < header->count(); ++pos) {
    const int k = header->logicalIndex(pos);
    const QString value = GetItemText(item, k);
    if (value.isEmpty()) continue;
    const QRect cell(header->sectionViewportPosition(k), rowRect.top(), header->sectionSize(k), rowRect.height());
    const QRect inner = cell.adjusted(6, 0, -6, 0);
    // Six pixels are taken from each side, so a column of 22 pixels or less draws nothing.
    if (inner.width() <= 10) continue;
    const int logical = LogicalOfModelColumn(k);
    if (logical == kWaveColStereo) {
      if (value.startsWith(u'S')) painter.drawPixmap(cell.left() + cell.width() / 2 - 9, cell.top(), m_stereoIcon);
      continue;
    }
    const QString shown = FitTextToWidth(fm, value, cell.width(), 12);
    // A shortened text is set left even in a number column, so that its start lines up with the
    // cell's left margin.
    const Qt::Alignment align = shown != value ? Qt::AlignLeft : CellAlignment(logical);
    painter.drawText(inner, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
  }
  panes::DrawRowFocus(painter, *this, back, item);
}

// --- Mouse, keys, menu ---------------------------------------------------

void CWaveListCtrl::MakeActive() {
  SetCurrentItem(-1);
  PaneHost().SetActiveList(kListPc, 1, 0);
  PaneHost().SetActiveListWnd(this);
}

void CWaveListCtrl::mousePressEvent(QMouseEvent* event) {
  MyListCtrl::mousePressEvent(event);
  MakeActive();
}

void CWaveListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  MyListCtrl::mouseDoubleClickEvent(event);
  // The first press of the double click has already made this list the active one through
  // mousePressEvent.
  PaneHost().Play(1);
}

void CWaveListCtrl::mouseMoveEvent(QMouseEvent* event) {
  panes::TakeFocusOnMouseMove(this);
  MyListCtrl::mouseMoveEvent(event);
}

void CWaveListCtrl::keyReleaseEvent(QKeyEvent* event) {
  MyListCtrl::keyReleaseEvent(event);
  switch (event->key()) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Up:
    case Qt::Key_Down:
      MakeActive();
      break;
    default:
      break;
  }
}

void CWaveListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  panes::WaveMenuState s = panes::WaveMenuStateFor(
      GetSelectedCount(), !m_folder.empty() && IsDriveWriteProtected(m_folder), PaneHost().CanPastePcFiles());
  // Without file operations in the host only the column setup stays enabled.
  if (!PaneHost().HasPcFileOperations()) s = {};
  QMenu menu(this);
  auto addId = [&](int id, bool enabled) {
    QAction* action = menu.addAction(panes::MenuText(3279, id));
    action->setData(id);
    action->setEnabled(enabled);
  };
  addId(ID_WAVE_DELETE, s.del);
  addId(ID_WAVE_RENAME, s.rename);
  menu.addSeparator();
  addId(ID_WAVE_COPY, s.copy);
  addId(ID_WAVE_PASTE, s.paste);
  menu.addSeparator();
  addId(ID_WAVE_COLUMNS, true);
  // exec gives null when the menu is closed without a choice; otherwise the id stored in the
  // action's data selects the command.
  if (QAction* chosen = menu.exec(event->globalPos())) OnCommand(chosen->data().toInt());
  event->accept();
}

void CWaveListCtrl::OnCommand(int id) {
  IPaneHost& host = PaneHost();
  switch (id) {
    case ID_WAVE_DELETE: host.DeletePcFiles(); break;
    case ID_WAVE_COPY: host.Copy(); break;
    case ID_WAVE_PASTE: host.Paste(); break;
    case ID_WAVE_COLUMNS: host.RunColumnSetup(kListPc); break;
    case ID_WAVE_RENAME: host.RenamePcFile(); break;
    default: break;
  }
}
