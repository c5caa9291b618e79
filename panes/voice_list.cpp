/*
 * Shows recordings as rows that hold a folder pointer, and reads a recording's texts from its
 * folder when the row is drawn or a sort needs them. Columns have two numberings: the logical one
 * indexes m_columns, the model one counts just the shown columns, and ModelColumnOf and
 * LogicalOfModelColumn convert between them. Sorting and dropping both work out a new row order
 * and give it to ApplyRowOrder, which moves the records and the cells together. For a folder this
 * runs between BeginReorderUndo and EndReorderUndo. Menu commands go on to the pane host.
 */
#include "panes/voice_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "foundation/controls/skin.h"
#include "foundation/messages.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_info.h"
#include "panes/folder_list.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "panes/voice_list_format.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"

const char* const kRecordingsMimeType = "application/x-orvatell-quillcast";

namespace panes {

// Decides from its input alone. The count is tested along with the lock flags because an empty
// selection counts as all locked and none locked at once. With three recordings of which one is
// locked, both flags are false: lock, unlock and delete can be chosen, but automatic titles
// cannot.
VoiceMenuState VoiceMenuStateFor(const VoiceMenuInput& in) {
  VoiceMenuState s;
  if (in.selected > 0 && !in.readOnly && in.canEdit) {
    s.lock = !in.allLocked;
    s.unlock = !in.noneLocked;
    s.autoTitle = !in.recorder && in.noneLocked;
  }
  if (!in.readOnly && in.selected >= 1 && !in.allLocked) {
    s.del = !in.allProtected;
    if (in.selected == 1 && !in.recorder) s.rename = in.canEdit && !in.renameBlocked;
  }
  s.mailExport = in.selected > 0;
  if (!in.calendarMainPane && !in.readOnly && in.selected == 1)
    s.date = in.canChangeDate && !in.allLocked && in.canEdit;
  // Copy and paste go by the active list, not by the list the menu was opened on. Paste also needs
  // exactly one selected folder, so that the target is clear.
  if (!in.activeIsCalendarMain) {
    s.copy = in.selected > 0;
    s.paste = in.clipboardHasRecordings && !in.readOnly && in.selectedFolders == 1 && !in.pasteBlockedByRecorder;
  }
  if (!in.isWavPane && in.hasCurrentFolder)
    s.mailImport = in.canMailImport && !in.readOnly && in.driveWritable;
  return s;
}

namespace {
constexpr int kDropHeader = 20;
constexpr int kBlockPerRow = 512;
}  // namespace

// The names are placeholders, since a drop reads just their number from the block. For 3 rows the
// block has 1536 bytes: the header in 0 to 19, the three names of 6 bytes each in 20 to 37, and
// zeros after that. The zero at 38 reads as an empty name and ends the list.
QByteArray RecordingDragBlock(int rows) {
  if (rows <= 0) return {};
  QByteArray block(kBlockPerRow * rows, '\0');
  // The file-drop header: offset of the names, point, non-client and wide flags.
  const uint32_t offset = kDropHeader;
  std::memcpy(block.data(), &offset, sizeof offset);
  char* p = block.data() + kDropHeader;
  for (int i = 0; i < rows; ++i) {
    std::memcpy(p, "dummy", 6);
    p += 6;
  }
  return block;
}

// Counts names until an empty one: for the block of 3 rows the start moves from 20 to 26, 32 and
// 38, where the zero ends the loop. A block too short for the header and two bytes gives 0, and a
// last name without its zero is not counted.
int RecordingDragRows(const QByteArray& block) {
  if (block.size() < kDropHeader + 2) return 0;
  int rows = 0;
  for (int at = kDropHeader; at < block.size() && block.at(at) != '\0';) {
    int end = block.indexOf('\0', at);
    if (end < 0) break;
    ++rows;
    at = end + 1;
  }
  return rows;
}

}  // namespace panes

namespace {

// 0 sorts ascending and 1 descending. The lists share this one value, while m_nLastSortPos belongs
// to each list.
int g_sortDirection = 0;

// Rows exactly 16 pixels high (or the font's height when that is more).
class VoiceRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A font 12 high needs 14 and gets 16, one 17 high gets 19.
    return QSize(size.width(), std::max(16, option.fontMetrics.height() + 2));
  }
};

Qt::Alignment ColumnAlignment(int column) {
  if (column == kColCodec) return Qt::AlignHCenter;
  if (column == kColLength || column == kColSize) return Qt::AlignRight;
  return Qt::AlignLeft;
}

// CodecIconIndex returns a place in this array, because ReloadStatusIcons loads the icons in the
// same order. A change of order here has to be matched there.
constexpr int kCodecIcons[] = {24, 28, 42, 27, 57, 58, 59};

}  // namespace

CVoiceListCtrl::CVoiceListCtrl(QWidget* parent) : MyListCtrl(parent, true) {
  setItemDelegate(new VoiceRowDelegate(this));
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setMouseTracking(true);
  Header()->setSectionsClickable(true);
  // The section number is a model column, so it counts shown columns only, and SortByColumn turns
  // it into a logical one. With no rows a click just resets the header and takes the sort arrow
  // away.
  connect(Header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (GetItemCount() > 0) SortByColumn(section);
    else UpdateHeaderFormats();
  });
}

CVoiceListCtrl::~CVoiceListCtrl() = default;

void CVoiceListCtrl::Create(QWidget* parent, int x, int y, int cx, int cy, int listKind) {
  // Set before anything is loaded, since the settings entries and default widths are chosen by the
  // list kind.
  m_nListKind = listKind;
  if (parent && parentWidget() != parent) setParent(parent);
  SetShowHeader(true);
  ctl::SetCtrlId(this, 411);
  // The save sheet's list only displays: no sorting by the header, no drops.
  Header()->setSectionsClickable(listKind != kListSaveSheet);
  setAcceptDrops(listKind != kListSaveSheet);
  setDragEnabled(listKind != kListSaveSheet);
  LoadColumns();
  setGeometry(x, y, cx, cy);
  LoadImages();
  // Needs the columns from LoadColumns, as it puts the saved order into them and then builds the
  // model's columns.
  LoadColumnOrder();
  SetRepaintEdge(cx);
}

// --- Rows --------------------------------------------------------------

void CVoiceListCtrl::SetRowFolder(int row, CVoiceFolder* folder) { SetItemData(row, panes::FolderData(folder)); }

CVoiceFolder* CVoiceListCtrl::GetRowFolder(int row) const { return panes::FolderOf(GetItemData(row)); }

// Gives the recording's number inside its folder, which need not follow from the row: in calendar
// mode the main list has to ask the host. A result of -1 means there is no folder, and callers
// treat a negative number as a row that cannot be read.
int CVoiceListCtrl::GetRowNumber(int row) const {
  if (m_nListKind == kListMain && PaneHost().IsCalendarMode()) return PaneHost().GetCalendarRowNumber(row);
  CVoiceFolder* folder = GetRowFolder(row);
  return folder ? folder->NumberAt(row) : -1;
}

// Counts the shown columns to the left. With logical column 2 hidden, column 3 is model column 2,
// and column 2 itself gives -1. A width of 0 still counts as shown; a negative one means hidden.
int CVoiceListCtrl::ModelColumnOf(int column) const {
  if (column < 0 || column >= kVoiceColumnCount || m_columns[column].width < 0) return -1;
  int k = 0;
  for (int i = 0; i < column; ++i)
    if (m_columns[i].width >= 0) ++k;
  return k;
}

// The way back from ModelColumnOf: with logical column 2 hidden, model column 2 gives 3. A model
// column past the last shown one gives -1.
int CVoiceListCtrl::LogicalOfModelColumn(int modelColumn) const {
  int k = 0;
  for (int i = 0; i < kVoiceColumnCount; ++i) {
    if (m_columns[i].width < 0) continue;
    if (k++ == modelColumn) return i;
  }
  return -1;
}

QString CVoiceListCtrl::GetColumnText(int row, int column) const {
  int k = ModelColumnOf(column);
  return k < 0 ? QString() : GetItemText(row, k);
}

void CVoiceListCtrl::FillRow(int row) {
  CVoiceFolder* folder = GetRowFolder(row);
  if (!folder) return;
  // The number cell doubles as the mark of a filled row. While it is empty the texts are made from
  // the record, so clearing it is enough to have a row read again.
  if (!GetItemText(row, 0).isEmpty()) return;
  IPaneHost& host = PaneHost();
  const int number = GetRowNumber(row);
  if (number < 0) {
    // The message waits until the list is painted: a box shown from inside
    // a paint would paint the list again underneath it.
    if (!host.IsRowErrorShown()) {
      // Set at once, before the box appears, so that further unreadable rows met in the same paint
      // do not ask for a box each.
      host.SetRowErrorShown(1);
      if (!m_bRowErrorPending) {
        m_bRowErrorPending = true;
        QMetaObject::invokeMethod(this, [this] { ShowPendingRowError(); }, Qt::QueuedConnection);
      }
    }
  } else {
    CVoiceInfo info;
    folder->GetInfo(number, info);
    FillRowTexts(row, info);
  }
  // Written for an unreadable row too, which keeps later paints from trying that row again.
  SetItemText(row, 0, QString::asprintf("%03d", row + 1));
}

void CVoiceListCtrl::ShowPendingRowError() {
  if (!m_bRowErrorPending) return;
  // Cleared before the box opens, because the box runs its own event loop and the queued call
  // could arrive in it and show a second one. RefreshAllRows also calls this directly, and the
  // later of the two calls then finds nothing to do.
  m_bRowErrorPending = false;
  orv::ShowMessageBoxId(10058, MB_OK | MB_ICONSTOP);
  emit rowErrorShown();
}

void CVoiceListCtrl::RefreshAllRows() {
  panes::WaitCursor wait;
  for (int row = 0; row < GetItemCount(); ++row) FillRow(row);
  ShowPendingRowError();
}

// A negative m_nTitleMode means that the list has no mode of its own and follows the host's.
int CVoiceListCtrl::TitleMode() const { return m_nTitleMode >= 0 ? m_nTitleMode : PaneHost().GetTitleMode(); }

void CVoiceListCtrl::FillRowTexts(int row, const CVoiceInfo& info) {
  IPaneHost& host = PaneHost();
  auto texts = panes::RowTexts(info, m_nListKind, host.GetUiLanguage(), g_bKanaMode, TitleMode(),
                               ctl::String(10100));
  for (int c = 1; c < kVoiceColumnCount; ++c) {
    int k = ModelColumnOf(c);
    if (k >= 0) SetItemText(row, k, texts[c]);
  }
  // Leaves the row marked as not filled; FillRow writes the number right after this call. A caller
  // that does not write it gets the texts made again at the next draw.
  SetItemText(row, 0, QString());
}

void CVoiceListCtrl::SetColumnText(int row, int column, const QString& text) {
  if (column < 0 || column > kColMode) return;
  int k = ModelColumnOf(column);
  if (k >= 0) SetItemText(row, k, text);
}

void CVoiceListCtrl::RenumberRows() {
  for (int row = 0; row < GetItemCount(); ++row) SetItemText(row, 0, QString::asprintf("%03d", row + 1));
  UpdateHeaderFormats();
}

void CVoiceListCtrl::UpdateHeaderFormats() {
  QAbstractItemModel* m = model();
  for (int k = 0; k < m->columnCount(); ++k) {
    int c = LogicalOfModelColumn(k);
    Qt::Alignment align = (c == kColLength || c == kColSize) ? Qt::AlignRight : Qt::AlignLeft;
    m->setHeaderData(k, Qt::Horizontal, QVariant::fromValue(align | Qt::AlignVCenter), Qt::TextAlignmentRole);
  }
  MarkSortedColumn(-1, 0);
}

void CVoiceListCtrl::MarkSortedColumn(int modelColumn, int direction) {
  QHeaderView* header = Header();
  if (modelColumn < 0) {
    header->setSortIndicatorShown(false);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    return;
  }
  header->setSortIndicator(modelColumn, direction == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  header->setSortIndicatorShown(true);
}

// Keeps one flag per row and the first selected row. The flags go by row position, not by
// recording, so they fit as long as the rows keep their places.
void CVoiceListCtrl::SaveSelection() {
  const int count = GetItemCount();
  m_savedSelection.assign(count, 0);
  m_nSavedFirst = -1;
  for (int row : GetSelectedItems()) {
    m_savedSelection[row] = 1;
    if (m_nSavedFirst < 0) m_nSavedFirst = row;
  }
}

void CVoiceListCtrl::RestoreSelection() {
  // The list may have become shorter or longer since the save, so only rows present both times are
  // looked at.
  const int count = std::min<int>(GetItemCount(), static_cast<int>(m_savedSelection.size()));
  for (int row = 0; row < count; ++row)
    if (m_savedSelection[row]) SetSelected(row, true);
  if (m_nSavedFirst < 0 || m_nSavedFirst >= count) return;
  SetSelected(m_nSavedFirst, true);
  // NoUpdate moves the current row without touching the selection that was just restored.
  selectionModel()->setCurrentIndex(model()->index(m_nSavedFirst, 0), QItemSelectionModel::NoUpdate);
  EnsureVisible(m_nSavedFirst);
}

// An empty selection gives 1, and a row that cannot be read counts as not locked. For a mixed
// selection both this and IsNoSelectedLocked give 0.
int CVoiceListCtrl::AreAllSelectedLocked() {
  for (int row : GetSelectedItems()) {
    CVoiceFolder* folder = GetRowFolder(row);
    int number = GetRowNumber(row);
    if (!folder || number < 0 || !folder->IsProtected(number)) return 0;
  }
  return 1;
}

// Unlike AreAllSelectedLocked, this passes over a row that cannot be read. An empty selection
// gives 1 here as well.
int CVoiceListCtrl::IsNoSelectedLocked() {
  for (int row : GetSelectedItems()) {
    CVoiceFolder* folder = GetRowFolder(row);
    int number = GetRowNumber(row);
    if (folder && number >= 0 && folder->IsProtected(number)) return 0;
  }
  return 1;
}

// Applies to the CD list alone; elsewhere the 0 keeps this rule from blocking deletion. There a
// recording counts as protected when it is staged or locked, and one that is neither makes the
// result 0.
int CVoiceListCtrl::AreAllSelectedProtected() {
  if (m_nListKind != kListCd) return 0;
  for (int row : GetSelectedItems()) {
    CVoiceFolder* folder = GetRowFolder(row);
    int number = GetRowNumber(row);
    if (!folder || number < 0) return 0;
    CVoiceInfo info;
    folder->GetInfo(number, info);
    if (info.m_bStaged != 1 && !folder->IsProtected(number)) return 0;
  }
  return 1;
}

// In the CD list a single staged recording is enough to rule out editing the selection. Rows that
// cannot be read are passed over.
int CVoiceListCtrl::CanEditSelection() {
  if (m_nListKind != kListCd) return 1;
  for (int row : GetSelectedItems()) {
    CVoiceFolder* folder = GetRowFolder(row);
    int number = GetRowNumber(row);
    if (!folder || number < 0) continue;
    CVoiceInfo info;
    folder->GetInfo(number, info);
    if (info.m_bStaged == 1) return 0;
  }
  return 1;
}

// In the CD list the rows before the folder's cursor are fixed: with the cursor at 3, rows 0 to 2
// stay where they are. Sorting, dropping and the text colour all go by this row. A negative cursor
// counts as 0.
int CVoiceListCtrl::FirstMovableRow() const {
  if (m_nListKind != kListCd) return 0;
  CVoiceFolder* folder = PaneHost().GetCurrentFolder(kListCd);
  return folder ? std::max(0, folder->GetCursor()) : 0;
}

// --- Sorting -------------------------------------------------------------

void CVoiceListCtrl::MakeActive(bool force) {
  SetCurrentItem(-1);
  PaneHost().SetActiveList(m_nListKind, 0, force ? 1 : 0);
  PaneHost().SetActiveListWnd(this);
}

void CVoiceListCtrl::SortByColumn(int n) { SortByLogicalColumn(panes::NthShownColumn(m_columns, n)); }

QString CVoiceListCtrl::SortText(int row, int column) const {
  int k = ModelColumnOf(column);
  if (k >= 0) return GetItemText(row, k);
  // A hidden column has no cells: its text is made from the record.
  CVoiceFolder* folder = GetRowFolder(row);
  int number = GetRowNumber(row);
  if (!folder || number < 0) return {};
  CVoiceInfo info;
  folder->GetInfo(number, info);
  IPaneHost& host = PaneHost();
  return panes::RowTexts(info, m_nListKind, host.GetUiLanguage(), g_bKanaMode, TitleMode(),
                         ctl::String(10100))[column];
}

void CVoiceListCtrl::SortByLogicalColumn(int column) {
  IPaneHost& host = PaneHost();
  // Comes first because the recorder test below asks about the active drive, which has to be the
  // one of this list.
  MakeActive(false);
  if (host.IsActiveDriveRecorder()) return;
  if (panes::IsPaneReadOnly(m_nListKind)) {
    ShowErrorMessage(10044);
    return;
  }
  panes::WaitCursor wait;
  const bool calendar = m_nListKind == kListMain && host.IsCalendarMode();
  CVoiceDrive* drive = host.GetDrive(m_nListKind);
  if (drive && drive->IsSdCard() && !calendar) {
    // The card's folders SD_VC001 to SD_VC009 keep their order.
    CFolderListCtrl* folders = host.GetFolderList(m_nListKind);
    int index = folders ? folders->GetSelectedIndex() : -1;
    CVoiceFolder* selected = index >= 0 ? drive->GetFolder(index) : nullptr;
    if (selected && selected->GetNumber() < 10) return;
  }
  if (column <= kColNumber || column >= kVoiceColumnCount) return;

  // Rows that were never drawn have no texts yet, and the sort compares the cells. Filling them
  // now also matters for RenumberRows at the end, which writes the number cells and so marks every
  // row as filled.
  RefreshAllRows();
  const int position = m_columns[column].position;
  // A column without a display position gets a negative key of its own, so it cannot be taken for
  // a shown one: column 5 gives -6.
  const int key = position >= 0 ? position : -1 - column;
  DeselectAll();
  const int count = GetItemCount();
  // Sorting by the same key again turns the direction round, and another key starts ascending.
  g_sortDirection = key == m_nLastSortPos ? 1 - g_sortDirection : 0;
  m_nLastSortPos = key;

  CVoiceFolder* folder = calendar ? nullptr : host.GetCurrentFolder(m_nListKind);
  // The undo step covers one folder, so the calendar's rows, which are exchanged through the host,
  // go without it.
  if (!calendar) {
    if (!dynamic_cast<CSdVoiceFolder*>(folder)) return;
    host.BeginReorderUndo(folder);
  }
  std::vector<QString> texts(count);
  for (int row = 0; row < count; ++row) texts[row] = SortText(row, column);
  // The result holds, for each new row, the old row that goes there. Rows before FirstMovableRow
  // are left out of the sort.
  std::vector<int> order =
      panes::SortedRowOrder(texts, FirstMovableRow(), column, g_sortDirection, host.GetUiLanguage());
  // The cells may already stand in the new order when this fails, so the list is filled again from
  // the host.
  if (!ApplyRowOrder(order, folder, calendar)) {
    if (!calendar) host.EndReorderUndo(folder, 0);
    host.FillFileList(m_nListKind, 0);
    return;
  }
  if (!calendar) host.EndReorderUndo(folder, 1);
  RenumberRows();
  // Has to follow RenumberRows, which takes the sort arrow away.
  if (position > 0) MarkSortedColumn(ModelColumnOf(column), g_sortDirection);
  // Another pane may show the same folder, and selecting it again there brings in the new order. A
  // negative value means there is none.
  int twin = panes::TwinPaneShowingSameFolder(m_nListKind);
  if (twin >= 0) host.SelectFolder(twin, 0, 1);
  host.UpdateButtons();
}

// order[row] is the old row that goes to row, so {2, 0, 1} turns A, B, C into C, A, B. The order
// has to name each row once. The records are moved by exchanging neighbours, the cells by copying.
// A false result means that the card did not take the order although the cells have changed.
bool CVoiceListCtrl::ApplyRowOrder(const std::vector<int>& order, CVoiceFolder* folder, bool calendar) {
  const int count = GetItemCount();
  const int columns = model()->columnCount();
  std::vector<int> swaps = panes::NeighbourSwaps(order);
  // No exchange means the rows already stand in this order, so neither card nor cells are written.
  if (swaps.empty()) return true;
  auto* card = dynamic_cast<CSdVoiceFolder*>(folder);
  if (calendar) {
    // Each j stands for the exchange of rows j - 1 and j, and the exchanges build on one another,
    // so they have to run in the order given.
    for (int j : swaps) PaneHost().SwapCalendarRows(j - 1, j);
  } else if (card) {
    // Opens the series of moves that CommitOrder closes below; its result decides whether the
    // whole reorder counts as done.
    card->BeginOrder();
    for (int j : swaps) card->MoveOrder(j, j + 1);
  }
  // All cells are copied before the first is written, since a row may be overwritten before its
  // old texts are needed further down.
  std::vector<std::vector<QString>> texts(count, std::vector<QString>(columns));
  std::vector<QVariant> data(count);
  for (int row = 0; row < count; ++row) {
    for (int k = 0; k < columns; ++k) texts[row][k] = GetItemText(row, k);
    data[row] = GetItemData(row);
  }
  // Keeps a half-moved list from being painted.
  setUpdatesEnabled(false);
  for (int row = 0; row < count; ++row) {
    for (int k = 0; k < columns; ++k) SetItemText(row, k, texts[order[row]][k]);
    // The folder pointer travels with the texts. Otherwise GetRowFolder would answer for the
    // recording that stood in the row before.
    SetItemData(row, data[order[row]]);
  }
  setUpdatesEnabled(true);
  if (card && !card->CommitOrder()) return false;
  return true;
}

// --- Columns ---------------------------------------------------------------

namespace {

// A width list is used only when it holds one integer per column and does
// not hide the number column; else the defaults apply.
bool CheckWidths(const QString& text, int count) {
  // For three columns "40,-1,60" passes with the second one hidden, while "-1,40,60" and "40,60"
  // do not.
  QStringList parts = text.split(u',');
  if (parts.size() != count) return false;
  for (int i = 0; i < count; ++i) {
    bool ok = false;
    int w = parts[i].trimmed().toInt(&ok);
    if (!ok || (i == 0 && w < 0)) return false;
  }
  return true;
}

}  // namespace

// Changes m_columns only. The model and header follow when RebuildColumns runs, which
// LoadColumnOrder does at its end.
void CVoiceListCtrl::LoadColumns(bool fitTitles) {
  const QString titles = ctl::String(10243);
  const QString defaults = ctl::String(m_nListKind == kListSaveSheet ? 10247 : 10246);
  QString widths = QString::fromStdString(orv::GetProfileString("Profile", panes::ColumnSizeEntry(m_nListKind)));
  const bool byDefault = widths.isEmpty() || !CheckWidths(widths, kVoiceColumnCount);
  if (byDefault) widths = defaults;
  m_columns = panes::ColumnsFromTexts(titles, widths, kVoiceColumnCount, true);
  // A translated title may be longer than the default width allows, or than
  // the widths kept under the language before a switch: the column is made
  // wide enough to show it.
  if (byDefault || fitTitles) panes::FitColumnTitles(m_columns, Header()->fontMetrics());
  // The number column is always shown.
  if (m_columns[kColNumber].width < 0) m_columns[kColNumber].width = 40;
  m_nShownCount = panes::ShownCount(m_columns);
}

void CVoiceListCtrl::LoadColumnOrder() {
  std::string text = orv::GetProfileString("Profile", panes::ColumnPositionEntry(m_nListKind));
  std::vector<int> orders;
  panes::ParseColumnOrder(text, kVoiceColumnCount, true, orders);
  panes::ApplyColumnOrder(m_columns, orders);
  RebuildColumns();
}

// Needed whenever a column is shown or hidden, since the model has columns for the shown ones only
// and their numbers shift.
void CVoiceListCtrl::RebuildColumns() {
  QAbstractItemModel* m = model();
  // The rows keep their folders; their texts are filled again when drawn.
  const int rows = GetItemCount();
  std::vector<QVariant> data(rows);
  for (int row = 0; row < rows; ++row) data[row] = GetItemData(row);
  // The new number cells are empty, which makes FillRow build each row's texts again.
  m->removeColumns(0, m->columnCount());
  QHeaderView* header = Header();
  int k = 0;
  for (int i = 0; i < kVoiceColumnCount; ++i) {
    if (m_columns[i].width < 0) continue;
    InsertColumn(k, m_columns[i].title, m_columns[i].width);
    m->setHeaderData(k, Qt::Horizontal, QVariant::fromValue(ColumnAlignment(i) | Qt::AlignVCenter),
                     Qt::TextAlignmentRole);
    ++k;
  }
  m_nShownCount = k;
  // Each list column goes to its column's display position.
  for (int pos = 0; pos < m_nShownCount; ++pos) {
    // Goes from left to right: a section not yet placed stands at pos or further right, so moving
    // it does not disturb those already placed.
    int logical = panes::LogicalAtPosition(m_columns, pos);
    int column = ModelColumnOf(logical);
    if (column >= 0) header->moveSection(header->visualIndex(column), pos);
  }
  // FillRow leaves a row without a folder blank, so the row data has to be back before the next
  // paint.
  for (int row = 0; row < rows; ++row) SetItemData(row, data[row]);
  MarkSortedColumn(-1, 0);
  viewport()->update();
}

void CVoiceListCtrl::SaveColumns() {
  // The other list kinds leave the settings as they are.
  if (m_nListKind != kListMain && m_nListKind != kListSecond && m_nListKind != kListCd) return;
  orv::WriteProfileString("Profile", panes::ColumnSizeEntry(m_nListKind), panes::FormatColumnSizes(m_columns));
  orv::WriteProfileString("Profile", panes::ColumnPositionEntry(m_nListKind), panes::FormatColumnOrder(m_columns));
}

void CVoiceListCtrl::ReadColumnLayout() {
  QHeaderView* header = Header();
  // The number column always stays first.
  if (header->count() > 0 && header->visualIndex(0) != 0) header->moveSection(header->visualIndex(0), 0);
  // Both lists run in display order, so entry 0 is the leftmost column. Hidden columns have no
  // header section and do not appear in them.
  std::vector<int> logical, widths;
  for (int j = 0; j < header->count(); ++j) {
    int k = header->logicalIndex(j);
    logical.push_back(LogicalOfModelColumn(k));
    widths.push_back(header->sectionSize(k));
  }
  panes::ReadBackLayout(m_columns, logical, widths);
  viewport()->update();
}

int CVoiceListCtrl::SortDirection() { return g_sortDirection; }
void CVoiceListCtrl::SetSortDirection(int direction) { g_sortDirection = direction ? 1 : 0; }

// --- Images and drawing ------------------------------------------------------

void CVoiceListCtrl::LoadImages() {
  m_stereoIcon = panes::Icon(31);
  m_lockIcon = panes::Icon(25);
  m_headerIcons = {panes::Icon(26), panes::Icon(29), panes::Icon(12)};
  ReloadStatusIcons();
}

void CVoiceListCtrl::ReloadStatusIcons() {
  m_codecIcons.clear();
  for (int id : kCodecIcons) m_codecIcons.push_back(panes::Icon(id));
  viewport()->update();
}

// Uses viewport positions, so the rectangle follows horizontal scrolling. For a title column at
// 100 with a width of 80 it runs from x 103 to 179. A hidden title column or a row out of range
// gives an empty rectangle.
QRect CVoiceListCtrl::GetTitleEditRect(int item) const {
  int k = ModelColumnOf(kColTitle);
  if (k < 0 || item < 0 || item >= GetItemCount()) return {};
  QRect row = visualRect(model()->index(item, 0));
  int s = Header()->sectionViewportPosition(k);
  int w = Header()->sectionSize(k);
  return QRect(QPoint(s + 3, row.top()), QPoint(s + w - 1, row.bottom()));
}

void CVoiceListCtrl::DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const {
  IPaneHost& host = PaneHost();
  // Tested before FillRow, which reads through the row's folder pointer.
  if (host.IsRescanRequested()) return;
  // Texts are made here, on drawing, so a long folder is read only as far as its rows come into
  // view.
  const_cast<CVoiceListCtrl*>(this)->FillRow(item);

  const QRect back = panes::FillListRow(painter, *this, rowRect, item, selected);

  QColor text = Qt::black;
  // In the CD list the fixed rows are grey and the movable ones red; the current row is white in
  // any list.
  if (m_nListKind == kListCd) text = item < FirstMovableRow() ? QColor(128, 128, 128) : QColor(255, 0, 42);
  if (item == GetCurrentItem()) text = Qt::white;
  painter.setPen(text);
  QFontMetrics fm(font());
  QHeaderView* header = Header();

  for (int k = 0; k < header->count(); ++k) {
    const int logical = LogicalOfModelColumn(k);
    QRect cell(header->sectionViewportPosition(k), rowRect.top(), header->sectionSize(k), rowRect.height());
    const QString value = GetItemText(item, k);
    if (logical == kColNumber) {
      QRect label = cell.adjusted(2, 0, -2, 0);
      painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, FitTextToWidth(fm, value, label.width(), 4));
      continue;
    }
    if (value.isEmpty()) continue;
    QRect inner = cell.adjusted(6, 0, -6, 0);
    // A cell of up to 23 pixels leaves 11 or fewer between its margins and stays empty.
    if (inner.width() <= 11) continue;
    const int centre = cell.left() + cell.width() / 2;
    switch (logical) {
      case kColStereo:
        if (value.startsWith(u'S')) painter.drawPixmap(centre - 9, cell.top(), m_stereoIcon);
        break;
      case kColCodec: {
        int image = panes::CodecIconIndex(value);
        // A codec without an icon of its own gives an index past the end and draws nothing.
        if (image < static_cast<int>(m_codecIcons.size()))
          painter.drawPixmap(centre - 11, cell.top(), m_codecIcons[image]);
        break;
      }
      case kColLock:
        if (value.startsWith(u'L')) painter.drawPixmap(centre - 8, cell.top(), m_lockIcon);
        break;
      default: {
        QString shown = FitTextToWidth(fm, value, cell.width(), 12);
        // A shortened text goes to the left even in a right-aligned column.
        Qt::Alignment align = shown != value ? Qt::AlignLeft : ColumnAlignment(logical);
        if (logical == kColDate && value == QLatin1String("-")) align = Qt::AlignHCenter;
        painter.drawText(inner, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
      }
    }
  }
  panes::DrawRowFocus(painter, *this, back, item);
}

void CVoiceListCtrl::paintEvent(QPaintEvent* event) {
  MyListCtrl::paintEvent(event);
  // Drawn after the rows so that it lies on top of them. A negative value means no drop is being
  // shown.
  if (m_nDropLineY >= 0) {
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(0, 255, 255), 1));
    painter.drawLine(2, m_nDropLineY, viewport()->width(), m_nDropLineY);
  }
}

// --- Mouse, keys and menu ------------------------------------------------------

void CVoiceListCtrl::mousePressEvent(QMouseEvent* event) {
  if (m_nListKind == kListSaveSheet) return;
  SetCurrentItem(-1);
  MyListCtrl::mousePressEvent(event);
  IPaneHost& host = PaneHost();
  if (host.GetPendingUndoKind() == 8) host.DiscardUndo();
  host.SetActiveList(m_nListKind, 1, 0);
  host.SetActiveListWnd(this);
}

void CVoiceListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const std::vector<int> before = GetSelectedItems();
  MyListCtrl::mouseReleaseEvent(event);
  // A Ctrl click on a selected row takes it out of the selection only as
  // the button comes up (the press could have started a drag).
  if (m_nListKind != kListSaveSheet && GetSelectedItems() != before) PaneHost().SetActiveList(m_nListKind, 1, 0);
}

void CVoiceListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_nListKind == kListSaveSheet) return;
  MyListCtrl::mouseDoubleClickEvent(event);
  if (HitTestItems(event->position().toPoint())) PaneHost().Play(1);
}

void CVoiceListCtrl::mouseMoveEvent(QMouseEvent* event) {
  panes::TakeFocusOnMouseMove(this);
  MyListCtrl::mouseMoveEvent(event);
}

void CVoiceListCtrl::keyReleaseEvent(QKeyEvent* event) {
  MyListCtrl::keyReleaseEvent(event);
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Qt sends releases marked as repeats while a key is held. Skipping them tells the host
      // once, when the key comes up, and not for each row passed on the way.
      if (m_nListKind != kListSaveSheet && !event->isAutoRepeat()) {
        SetCurrentItem(-1);
        PaneHost().SetActiveList(m_nListKind, 1, 0);
        PaneHost().SetActiveListWnd(this);
      }
      break;
    default: break;
  }
}

void CVoiceListCtrl::resizeEvent(QResizeEvent* event) {
  MyListCtrl::resizeEvent(event);
  SetRepaintEdge(width());
}

void CVoiceListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (m_nListKind == kListSaveSheet) return;
  ShowContextMenu(event->globalPos());
  event->accept();
}

void CVoiceListCtrl::ShowContextMenu(QPoint globalPos) {
  IPaneHost& host = PaneHost();
  const int active = host.GetActiveKind();
  const bool calendar = host.IsCalendarMode();
  // Two lists come into play here. The lock, delete, edit and date flags describe this list and
  // its selection, while paste, mail import and the drive are judged for the active list, which
  // may be another one.
  panes::VoiceMenuInput in;
  in.selected = GetSelectedCount();
  in.readOnly = panes::IsPaneReadOnly(m_nListKind);
  in.recorder = host.IsActiveDriveRecorder();
  in.allLocked = AreAllSelectedLocked();
  in.noneLocked = IsNoSelectedLocked();
  in.allProtected = AreAllSelectedProtected();
  in.canEdit = CanEditSelection();
  in.calendarMainPane = m_nListKind == kListMain && calendar;
  in.activeIsCalendarMain = active == kListMain && calendar;
  if (const CVoiceItem* current = host.GetCurrentPath())
    in.renameBlocked = g_bKanaMode && host.GetUiLanguage() == 2 && current->m_info.m_nCodecKind == kCodecG726 &&
                       current->m_info.m_nNameForm == kNameFormReadingOnly;
  in.canChangeDate = host.CanChangeDate(m_nListKind);
  in.clipboardHasRecordings = host.CanPasteRecordings();
  if (CFolderListCtrl* folders = host.GetFolderList(active)) in.selectedFolders = folders->GetSelectedCount();
  in.pasteBlockedByRecorder = host.IsPasteBlockedByRecorder();
  in.isWavPane = active == kListPc;
  in.hasCurrentFolder = host.GetCurrentFolder(active) != nullptr;
  in.canMailImport = host.CanMailImport(active);
  CVoiceDrive* drive = host.GetDrive(active);
  in.driveWritable = drive && !drive->IsWriteProtected();
  const panes::VoiceMenuState s = panes::VoiceMenuStateFor(in);

  QMenu menu(this);
  auto add = [&](int id, bool enabled) {
    QAction* action = menu.addAction(panes::MenuText(53, id));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  add(ID_VOICE_RENAME, s.rename);
  add(ID_VOICE_DELETE, s.del);
  menu.addSeparator();
  add(ID_VOICE_COPY, s.copy);
  add(ID_VOICE_PASTE, s.paste);
  menu.addSeparator();
  add(ID_VOICE_LOCK, s.lock);
  add(ID_VOICE_UNLOCK, s.unlock);
  add(ID_VOICE_DATE, s.date);
  add(ID_VOICE_AUTOTITLE, s.autoTitle);
  menu.addSeparator();
  add(ID_VOICE_MAILEXPORT, s.mailExport);
  add(ID_VOICE_MAILIMPORT, s.mailImport);
  menu.addSeparator();
  add(ID_VOICE_COLUMNS, true);
  menu.exec(globalPos);
}

void CVoiceListCtrl::OnCommand(int id) {
  IPaneHost& host = PaneHost();
  switch (id) {
    case ID_VOICE_RENAME: host.RenameRecording(); break;
    case ID_VOICE_DELETE: host.DeleteRecordings(); break;
    case ID_VOICE_COPY: host.Copy(); break;
    case ID_VOICE_PASTE: host.Paste(); break;
    case ID_VOICE_AUTOTITLE: host.AutoTitle(); break;
    case ID_VOICE_DATE: host.ChangeDate(); break;
    case ID_VOICE_LOCK: host.SetLockOnSelection(1, m_nListKind); break;
    case ID_VOICE_UNLOCK: host.SetLockOnSelection(0, m_nListKind); break;
    case ID_VOICE_MAILEXPORT: host.MailExport(); break;
    case ID_VOICE_MAILIMPORT: host.MailImport(); break;
    case ID_VOICE_COLUMNS: host.RunColumnSetup(m_nListKind); break;
    default: break;
  }
}

// --- Drag and drop ---------------------------------------------------------------

QMimeData* CVoiceListCtrl::CreateDragData() {
  // As for sorting, this list has to be the active one before the recorder is asked about.
  MakeActive(true);
  IPaneHost& host = PaneHost();
  const int selected = GetSelectedCount();
  if (selected == 0 || host.IsActiveDriveRecorder() || panes::IsPaneReadOnly(m_nListKind)) return nullptr;
  auto* data = new QMimeData;
  data->setData(kRecordingsMimeType, panes::RecordingDragBlock(selected));
  return data;
}

void CVoiceListCtrl::startDrag(Qt::DropActions) {
  if (m_nListKind == kListSaveSheet) return;
  QMimeData* data = CreateDragData();
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes over the data here; until then it belongs to the caller of CreateDragData.
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool CVoiceListCtrl::CanTakeDrag(const QMimeData* data) const {
  if (!data || !data->hasFormat(kRecordingsMimeType)) return false;
  IPaneHost& host = PaneHost();
  if (m_nListKind == kListPc || m_nListKind == kListSaveSheet) return false;
  if (host.IsActiveDriveRecorder() || panes::IsPaneReadOnly(m_nListKind)) return false;
  CFolderListCtrl* folders = host.GetFolderList(m_nListKind);
  if (!folders || folders->GetSelectedIndex() < 0) return false;
  // A drag is only a reorder inside the list it started from.
  if (host.GetActiveKind() != m_nListKind) return false;
  if (m_nListKind == kListMain && host.IsCalendarMode()) return false;
  // A staged recording in the CD list cannot be edited and so cannot be moved either.
  if (!const_cast<CVoiceListCtrl*>(this)->CanEditSelection()) return false;
  return true;
}

// Returns the row before which the selection would go. For row 4 with its top at 64 and a height
// of 16, y 70 gives 4 with the line at 64, and y 75 gives 5 with the line at 79. Off the rows or
// on a fixed row the result is -1 and lineY is left as it was.
int CVoiceListCtrl::DropInsertionRow(QPoint pos, int* lineY) const {
  const int count = GetItemCount();
  const int first = FirstMovableRow();
  QModelIndex index = indexAt(pos);
  if (!index.isValid() || index.row() < first || index.row() >= count) return -1;
  QRect r = visualRect(model()->index(index.row(), 0));
  const bool above = pos.y() < r.top() + r.height() / 2;
  if (lineY) *lineY = above ? r.top() : r.bottom();
  return index.row() + (above ? 0 : 1);
}

void CVoiceListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  // Looks at the format alone. Qt sends no move events after a refused enter, and whether a place
  // will do is decided with each move.
  if (event->mimeData()->hasFormat(kRecordingsMimeType)) event->acceptProposedAction();
  else event->ignore();
}

void CVoiceListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint pos = event->position().toPoint();
  int y = -1;
  bool ok = CanTakeDrag(event->mimeData()) && DropInsertionRow(pos, &y) >= 0;
  // Near the edges the list scrolls by one row.
  QModelIndex index = indexAt(pos);
  if (ok && index.isValid()) {
    QRect r = visualRect(index);
    if (r.top() <= 15 && index.row() > 0) scrollTo(model()->index(index.row() - 1, 0));
    else if (r.bottom() > viewport()->height() && index.row() + 1 < GetItemCount())
      scrollTo(model()->index(index.row() + 1, 0));
    // Scrolling has put another row under the pointer, so the line is worked out again.
    DropInsertionRow(pos, &y);
  }
  if (y != m_nDropLineY || !ok) {
    // A refused place takes away the line left from an earlier one.
    m_nDropLineY = ok ? y : -1;
    viewport()->update();
  }
  if (ok) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CVoiceListCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
  m_nDropLineY = -1;
  viewport()->update();
  event->accept();
}

void CVoiceListCtrl::dropEvent(QDropEvent* event) {
  m_nDropLineY = -1;
  viewport()->update();
  const QMimeData* data = event->mimeData();
  if (!data->hasFormat(kRecordingsMimeType) || PaneHost().IsActiveDriveRecorder() || !CanTakeDrag(data)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  panes::WaitCursor wait;
  PaneHost().Stop(1, 0);
  // The block only has to name at least one row. What moves is the list's own selection, which is
  // the dragged one because CanTakeDrag lets in no other list.
  if (panes::RecordingDragRows(data->data(kRecordingsMimeType)) == 0) {
    viewport()->update();
    return;
  }
  const QPoint pos = event->position().toPoint();
  int insertion = DropInsertionRow(pos, nullptr);
  if (insertion < 0) {
    QModelIndex index = indexAt(pos);
    if (index.isValid()) return;  // a fixed row of the CD pane
    insertion = pos.y() < 1 ? 0 : GetItemCount();
  }
  ReorderSelectionTo(insertion);
}

void CVoiceListCtrl::ReorderSelectionTo(int insertion) {
  IPaneHost& host = PaneHost();
  auto* folder = dynamic_cast<CSdVoiceFolder*>(host.GetCurrentFolder(m_nListKind));
  if (!folder) return;
  // Each way out from here on has to close this step: with 0 when the order was not taken, with 1
  // otherwise.
  host.BeginReorderUndo(folder);
  const int count = GetItemCount();
  // Keeps the target out of the fixed rows, whatever the caller passes.
  insertion = std::clamp(insertion, FirstMovableRow(), count);
  std::vector<int> selected = GetSelectedItems();
  // A drop in front of a selected row moves nothing, even if the selection has gaps.
  if (insertion < count && IsSelected(insertion)) {
    RenumberRows();
  } else {
    // The rows before the insertion point that stay, the moved rows in
    // their order, then the rest.
    std::vector<int> order;
    // With rows 1 and 3 of five selected and an insertion at 4, the three parts are 0, 2, then 1,
    // 3, then 4: A, B, C, D, E becomes A, C, B, D, E. Selected rows are left out of the first and
    // last part, so none appears twice.
    for (int row = 0; row < insertion; ++row)
      if (!IsSelected(row)) order.push_back(row);
    order.insert(order.end(), selected.begin(), selected.end());
    for (int row = insertion; row < count; ++row)
      if (!IsSelected(row)) order.push_back(row);
    if (!ApplyRowOrder(order, folder, false)) {
      host.EndReorderUndo(folder, 0);
      host.FillFileList(m_nListKind, 0);
      return;
    }
    RenumberRows();
  }
  host.EndReorderUndo(folder, 1);
  DeselectAll();
  // A second pane on the same folder is filled again, or it would go on showing the old order.
  int twin = panes::TwinPaneShowingSameFolder(m_nListKind);
  if (twin >= 0) host.FillFileList(twin, 0);
  setFocus();
}
