#include "panes/folder_list.h"
namespace panes {
int FolderIconImage(int, int, int, CdFolderState) { return -1; }
FolderMenuState FolderMenuStateFor(const FolderMenuInput&) { return {}; }
}  // namespace panes
CFolderListCtrl::CFolderListCtrl(QWidget* parent) : MyListCtrl(parent, false) {}
CFolderListCtrl::~CFolderListCtrl() = default;
void CFolderListCtrl::Create(QWidget*, int, int, int, int, int kind) { m_nListKind = kind; }
int CFolderListCtrl::AddFolder(CVoiceFolder*, const QString&) { return -1; }
CVoiceFolder* CFolderListCtrl::GetFolder(int) const { return nullptr; }
int CFolderListCtrl::GetSelectedIndex() const { return -1; }
void CFolderListCtrl::AutoSizeColumn() {}
QRect CFolderListCtrl::GetTitleEditRect(int) const { return {}; }
void CFolderListCtrl::OnCommand(int) {}
panes::CdFolderState CFolderListCtrl::CdStateOf(CVoiceFolder*) const { return panes::CdFolderState::None; }
int CFolderListCtrl::IconImageOf(int) const { return -1; }
void CFolderListCtrl::DrawItem(QPainter&, const QRect&, int, bool) const {}
void CFolderListCtrl::mousePressEvent(QMouseEvent* e) { MyListCtrl::mousePressEvent(e); }
void CFolderListCtrl::mouseMoveEvent(QMouseEvent* e) { MyListCtrl::mouseMoveEvent(e); }
void CFolderListCtrl::keyReleaseEvent(QKeyEvent* e) { MyListCtrl::keyReleaseEvent(e); }
void CFolderListCtrl::resizeEvent(QResizeEvent* e) { MyListCtrl::resizeEvent(e); }
void CFolderListCtrl::contextMenuEvent(QContextMenuEvent*) {}
void CFolderListCtrl::dragEnterEvent(QDragEnterEvent*) {}
void CFolderListCtrl::dragMoveEvent(QDragMoveEvent*) {}
void CFolderListCtrl::dragLeaveEvent(QDragLeaveEvent*) {}
void CFolderListCtrl::dropEvent(QDropEvent*) {}
void CFolderListCtrl::paintEvent(QPaintEvent* e) { MyListCtrl::paintEvent(e); }
