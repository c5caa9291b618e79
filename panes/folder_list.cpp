/*
 * Shows the folders of one pane as rows of icon and title, and turns clicks, key releases, menu
 * choices and drops into calls on the pane host. Each row carries its folder as item data, and
 * painting works out the icon, and a title still empty, from that folder. A choice by mouse or key
 * ends in FolderChosen, which either signals the save sheet or tells the host. A drag frames the
 * row under it; the drop then selects a row before the host is asked to take the recordings.
 * Create sets up the column and the images, so it comes before rows are added.
 */
#include "panes/folder_list.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>

#include "foundation/controls/skin.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_info.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "panes/voice_list.h"
#include "platform/clock/clock.h"

namespace panes {

// The result from 0 up indexes m_images, and the device test comes before the CD state. Mode 2
// with the model flag set and folder 3 gives 0; mode 1 gives 1 whatever the flag. A number of 10
// or more falls through to the CD state even in a device mode.
int FolderIconImage(int deviceMode, int folderNumber, int recorderModelFlag, CdFolderState cd) {
  if (deviceMode != 0 && folderNumber < 10) return deviceMode == 2 && recorderModelFlag ? 0 : 1;
  if (cd == CdFolderState::UnstagedOnDisc) return 3;
  if (cd == CdFolderState::MissingFromDisc) return 2;
  return -1;
}

// Read-only panes and the recorder leave all three commands off. Otherwise delete takes one or
// more selected folders, rename exactly one, and both need a folder that is not on the disc;
// create ignores the selection.
FolderMenuState FolderMenuStateFor(const FolderMenuInput& in) {
  FolderMenuState s;
  if (in.readOnly || in.recorder) return s;
  s.del = in.selected > 0 && !in.onDisc;
  s.rename = in.selected == 1 && !in.onDisc;
  s.create = in.canCreate;
  return s;
}

}  // namespace panes

namespace {

// The folder of a card folder on the CD writer's disc.
std::string DiscFolderPath(const std::string& cdRoot, int number) {
  // One trailing "/" is cut from the root before the entry name is joined on. The empty test comes
  // first because back() on an empty string is undefined.
  std::string sdVoice = media::CardEntryPath(cdRoot.empty() || cdRoot.back() != '/' ? cdRoot : cdRoot.substr(0, cdRoot.size() - 1),
                                             media::kSdVoiceName);
  return media::CardEntryPath(sdVoice, media::CardFolderName(number));
}

// The error_code overload does not throw, so a missing or unreadable path simply counts as no
// folder.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

CFolderListCtrl::CFolderListCtrl(QWidget* parent) : MyListCtrl(parent, false) {
  // Without tracking, Qt reports mouse moves only while a button is held, and mouseMoveEvent could
  // not take the focus on hover.
  setMouseTracking(true);
  setHeaderHidden(true);
}

CFolderListCtrl::~CFolderListCtrl() = default;

void CFolderListCtrl::Create(QWidget* parent, int x, int y, int cx, int cy, int listKind) {
  m_nListKind = listKind;
  if (parent && parentWidget() != parent) setParent(parent);
  ctl::SetCtrlId(this, 411);
  // The column is inserted only when there is none, so a repeated call does not add a second one.
  if (GetColumnCount() == 0) InsertColumn(0, QString(), cx - 4);
  setGeometry(x, y, cx, cy);
  // The order must match the numbers FolderIconImage returns, 0 to 3.
  m_images = {panes::Icon(41), panes::Icon(3289), panes::Icon(60), panes::Icon(61)};
  setAcceptDrops(listKind != kListSaveSheet);
  SetRepaintEdge(cx);
}

int CFolderListCtrl::AddFolder(CVoiceFolder* folder, const QString& title) {
  int row = InsertItem(GetItemCount(), title);
  SetItemData(row, panes::FolderData(folder));
  return row;
}

CVoiceFolder* CFolderListCtrl::GetFolder(int row) const { return panes::FolderOf(GetItemData(row)); }

int CFolderListCtrl::GetSelectedIndex() const {
  if (GetItemCount() == 0) return -1;
  std::vector<int> rows = GetSelectedItems();
  return rows.empty() ? -1 : rows.front();
}

// The column fits its contents but never gets narrower than the viewport: contents of 120 in a
// viewport of 200 give 200, contents of 260 stay 260. Updates are off so that the width in between
// is not painted.
void CFolderListCtrl::AutoSizeColumn() {
  setUpdatesEnabled(false);
  resizeColumnToContents(0);
  Header()->resizeSection(0, std::max(Header()->sectionSize(0), viewport()->width()));
  setUpdatesEnabled(true);
}

// The editor starts 20 pixels in, clear of the icon: in a row starting at 0, DrawItem puts the
// icon at 2 to 17 and the label at 21.
QRect CFolderListCtrl::GetTitleEditRect(int item) const {
  if (item < 0 || item >= GetItemCount()) return {};
  QRect row = visualRect(model()->index(item, 0));
  return row.adjusted(20, 0, 0, 0);
}

// A folder missing from the disc is reported before its recordings are looked at. For one that is
// there, a single unstaged recording settles the result, and an empty folder gives None. Painting
// a row comes through here, so the disc is asked each time.
panes::CdFolderState CFolderListCtrl::CdStateOf(CVoiceFolder* folder) const {
  if (m_nListKind != kListCd || !folder) return panes::CdFolderState::None;
  std::string root = PaneHost().GetCdWriterRoot();
  if (root.empty()) return panes::CdFolderState::None;
  if (!IsFolder(DiscFolderPath(root, folder->GetNumber()))) return panes::CdFolderState::MissingFromDisc;
  const int count = folder->GetCount();
  for (int p = 0; p < count; ++p) {
    int number = folder->NumberAt(p);
    if (number < 0) continue;
    CVoiceInfo info;
    folder->GetInfo(number, info);
    if (info.m_bStaged == 0) return panes::CdFolderState::UnstagedOnDisc;
  }
  return panes::CdFolderState::None;
}

// CdStateOf is evaluated before the call, whatever the device mode; outside the CD pane it returns
// at once.
int CFolderListCtrl::IconImageOf(int row) const {
  CVoiceFolder* folder = GetFolder(row);
  if (!folder) return -1;
  return panes::FolderIconImage(m_nDeviceMode, folder->GetNumber(), PaneHost().GetRecorderModelFlag(),
                                CdStateOf(folder));
}

QPixmap CFolderListCtrl::FolderIcon(CVoiceFolder* folder) const {
  // The folder's own icon: a card or PC folder that exists. A folder the
  // file system no longer shows gets three tries 100 ms apart.
  std::string path = folder->GetPath(0);
  if (folder->IsDevice()) return ctl::NamedBitmap("SHELL_FOLDER");
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (IsFolder(path)) return ctl::NamedBitmap("SHELL_FOLDER");
    // The pause falls between tries only, so a missing folder holds up the drawing by two waits,
    // 200 ms in all.
    if (attempt < 2) orv::Clock().SleepMs(100);
  }
  // The null pixmap tells DrawItem that the folder was not found.
  return {};
}

void CFolderListCtrl::DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const {
  IPaneHost& host = PaneHost();
  if (host.IsRescanRequested()) return;
  CVoiceFolder* folder = GetFolder(item);
  if (!folder) return;
  QString title = GetItemText(item, 0);
  if (title.isEmpty()) {
    // The title is looked up at the first paint and stored in the row, so later paints reuse it.
    // DrawItem is const, hence the cast.
    title = QString::fromStdString(folder->GetTitle(g_bKanaMode));
    if (title.isEmpty()) title = ctl::String(10100);
    const_cast<CFolderListCtrl*>(this)->SetItemText(item, 0, title);
  }
  // The background runs to the viewport's right edge even where the row itself ends earlier.
  QRect back = rowRect;
  back.setRight(std::max(rowRect.right(), viewport()->width()));
  painter.fillRect(back, selected ? (IsActive() ? ctl::ListSelection() : ctl::ListSelectionInactive())
                                  : ctl::ListBackground());
  // The 16-pixel icon is centred in the row's height: a row 20 high puts it 2 below the top.
  QRect iconRect(rowRect.left() + 2, rowRect.top() + (rowRect.height() - 16) / 2, 16, 16);
  int image = IconImageOf(item);
  if (image >= 0) {
    painter.drawPixmap(iconRect.topLeft(), m_images[image]);
  } else {
    QPixmap icon = FolderIcon(folder);
    if (icon.isNull()) {
      // Drawing stops until the drive poll has looked at the drives again.
      host.RequestRescan();
      return;
    }
    painter.drawPixmap(iconRect.topLeft(), icon);
  }
  QRect label(iconRect.right() + 4, rowRect.top(), back.right() - iconRect.right() - 4, rowRect.height());
  QRect inner = label.adjusted(2, 0, -2, 0);
  painter.setPen(Qt::black);
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   FitTextToWidth(QFontMetrics(font()), title, label.width(), 4));
  panes::DrawRowFocus(painter, *this, back, item);
  if (item == m_nFramedRow) {
    painter.setPen(QPen(QColor(0, 255, 255), 1));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so it is shrunk to keep the frame inside the row.
    painter.drawRect(back.adjusted(0, 0, -1, -1));
  }
}

void CFolderListCtrl::paintEvent(QPaintEvent* event) { MyListCtrl::paintEvent(event); }

// The save sheet gets only the signal and the host is left alone. For the other kinds the host
// hears of the selection first and then makes this list the active one.
void CFolderListCtrl::FolderChosen() {
  if (m_nListKind == kListSaveSheet) {
    emit folderChanged();
    return;
  }
  PaneHost().OnFolderSelected(m_nListKind);
  PaneHost().SetActiveListWnd(this);
}

void CFolderListCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A click beside the folders changes nothing.
  if (!HitTestItems(pos)) {
    event->accept();
    return;
  }
  // The base class handles the press first, so that FolderChosen reports the new selection and not
  // the old one.
  MyListCtrl::mousePressEvent(event);
  if (event->button() == Qt::RightButton && m_nListKind == kListSaveSheet) return;
  FolderChosen();
}

void CFolderListCtrl::mouseMoveEvent(QMouseEvent* event) {
  panes::TakeFocusOnMouseMove(this);
  MyListCtrl::mouseMoveEvent(event);
}

void CFolderListCtrl::keyReleaseEvent(QKeyEvent* event) {
  MyListCtrl::keyReleaseEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // Reporting waits for the real release: holding Down across ten rows sends auto-repeat
      // releases, which are skipped, and the host is told once, for the row where it ends.
      if (!event->isAutoRepeat()) FolderChosen();
      break;
    default: break;
  }
}

void CFolderListCtrl::resizeEvent(QResizeEvent* event) {
  MyListCtrl::resizeEvent(event);
  SetRepaintEdge(width());
}

void CFolderListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even for kinds without a menu, so the event does not travel on to the parent widget.
  event->accept();
  if (m_nListKind != kListMain && m_nListKind != kListSecond && m_nListKind != kListCd) return;
  ShowContextMenu(event->globalPos());
}

// In the CD pane a current folder sets onDisc and leaves canCreate at its default of true; with no
// current folder, creating depends on a writable disc. So one selected folder that is already on
// the disc gets create, but neither rename nor delete.
void CFolderListCtrl::ShowContextMenu(QPoint globalPos) {
  IPaneHost& host = PaneHost();
  panes::FolderMenuInput in;
  if (m_nListKind == kListCd) {
    std::string root = host.GetCdWriterRoot();
    if (CVoiceFolder* current = host.GetCurrentFolder(kListCd)) {
      in.onDisc = !root.empty() && IsFolder(DiscFolderPath(root, current->GetNumber()));
    } else {
      in.canCreate = host.IsWritableDiscPresent() != 0;
    }
  }
  in.readOnly = panes::IsPaneReadOnly(m_nListKind);
  in.recorder = host.IsActiveDriveRecorder();
  in.selected = GetSelectedCount();
  const panes::FolderMenuState s = panes::FolderMenuStateFor(in);

  QMenu menu(this);
  auto add = [&](int id, bool enabled) {
    QAction* action = menu.addAction(panes::MenuText(54, id));
    action->setEnabled(enabled);
    // The id is captured by value because the action fires during exec, after this call of add has
    // returned.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  add(ID_FOLDER_NEW, s.create);
  add(ID_FOLDER_RENAME, s.rename);
  add(ID_FOLDER_DELETE, s.del);
  menu.addSeparator();
  add(ID_VIEW_TWIN, true);
  add(ID_VIEW_PC, true);
  // As in the main menu: there whenever CD writing is set up.
  if (host.IsCdWritingReady()) add(ID_VIEW_CD, true);
  menu.exec(globalPos);
}

// No row is passed on: the host works on its own idea of the current folder. Unknown ids do
// nothing.
void CFolderListCtrl::OnCommand(int id) {
  IPaneHost& host = PaneHost();
  switch (id) {
    case ID_FOLDER_RENAME: host.RenameFolder(); break;
    case ID_FOLDER_NEW: host.CreateFolder(); break;
    case ID_FOLDER_DELETE: host.DeleteCardFolder(); break;
    case ID_VIEW_TWIN: host.SetViewMode(3, 0); break;
    case ID_VIEW_PC: host.SetViewMode(4, 0); break;
    case ID_VIEW_CD: host.SetViewMode(5, 0); break;
    default: break;
  }
}

// --- Recordings dropped onto a folder --------------------------------------------

void CFolderListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  // Only the format is checked here; dragMoveEvent decides row by row whether a drop is possible.
  if (event->mimeData()->hasFormat(kRecordingsMimeType)) event->acceptProposedAction();
  else event->ignore();
}

void CFolderListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  IPaneHost& host = PaneHost();
  const QPoint pos = event->position().toPoint();
  // The pane must be the active one and have a folder selected; the CD pane also needs a selection
  // of recordings that may be edited.
  bool ok = event->mimeData()->hasFormat(kRecordingsMimeType) &&
            (m_nListKind == kListMain || m_nListKind == kListSecond || m_nListKind == kListCd) &&
            GetSelectedIndex() >= 0 && host.GetActiveKind() == m_nListKind;
  if (ok && m_nListKind == kListCd) {
    CVoiceListCtrl* list = host.GetFileList(kListCd);
    ok = list && list->CanEditSelection();
  }
  int row = -1;
  if (ok) {
    QModelIndex index = indexAt(pos);
    // Only another folder than the current one takes the recordings.
    if (index.isValid() && !IsSelected(index.row())) {
      row = index.row();
      QRect r = visualRect(index);
      // Near the upper edge the row above is scrolled into view, and the row below when this one
      // is cut off at the bottom, so a drag can reach folders out of sight.
      if (r.top() <= 15 && row > 0) scrollTo(model()->index(row - 1, 0));
      else if (r.bottom() > viewport()->height() && row + 1 < GetItemCount()) scrollTo(model()->index(row + 1, 0));
    }
  }
  // Repainted only when the framed row changes, as move events come in quick succession.
  if (row != m_nFramedRow) {
    m_nFramedRow = row;
    viewport()->update();
  }
  if (row >= 0) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CFolderListCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
  m_nFramedRow = -1;
  viewport()->update();
  event->accept();
}

void CFolderListCtrl::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the frame is cleared here, before anything can
  // return.
  m_nFramedRow = -1;
  viewport()->update();
  IPaneHost& host = PaneHost();
  const CVoiceItem* current = host.GetCurrentPath();
  if (!event->mimeData()->hasFormat(kRecordingsMimeType) || (current && current->m_strPath == "@")) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  panes::WaitCursor wait;
  host.Stop(1, 0);
  const int previous = GetSelectedIndex();
  if (panes::RecordingDragRows(event->mimeData()->data(kRecordingsMimeType)) > 0) {
    QModelIndex index = indexAt(event->position().toPoint());
    // A drop beside the rows gives the row count as target, which fails the next test and leaves
    // the selection alone.
    const int target = index.isValid() ? index.row() : GetItemCount();
    if (target < GetItemCount() && !IsSelected(target)) {
      // DropRecordings is given only the list kind, so the target is selected before the call. If
      // it fails, the old selection returns: from row 2 dropped on row 5, row 2 is selected again.
      // With no previous row, none is. NoUpdate moves the current index without touching the
      // selection just set.
      DeselectAll();
      SetSelected(target, true);
      selectionModel()->setCurrentIndex(model()->index(target, 0), QItemSelectionModel::NoUpdate);
      if (!host.DropRecordings(m_nListKind)) {
        DeselectAll();
        if (previous >= 0) {
          SetSelected(previous, true);
          selectionModel()->setCurrentIndex(model()->index(previous, 0), QItemSelectionModel::NoUpdate);
        }
      }
    }
  }
  setFocus();
}
