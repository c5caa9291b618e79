#include "panes/voice_list.h"
#include <QMimeData>
const char* const kRecordingsMimeType = "application/x-orvatell-quillcast";
namespace panes {
VoiceMenuState VoiceMenuStateFor(const VoiceMenuInput&) { return {}; }
QByteArray RecordingDragBlock(int) { return {}; }
int RecordingDragRows(const QByteArray&) { return 0; }
}  // namespace panes
namespace { int g_sortDirection = 0; }
CVoiceListCtrl::CVoiceListCtrl(QWidget* parent) : MyListCtrl(parent, true) {}
CVoiceListCtrl::~CVoiceListCtrl() = default;
void CVoiceListCtrl::Create(QWidget*, int, int, int, int, int kind) { m_nListKind = kind; }
void CVoiceListCtrl::SetRowFolder(int, CVoiceFolder*) {}
CVoiceFolder* CVoiceListCtrl::GetRowFolder(int) const { return nullptr; }
int CVoiceListCtrl::GetRowNumber(int) const { return -1; }
QString CVoiceListCtrl::GetColumnText(int, int) const { return {}; }
void CVoiceListCtrl::FillRow(int) {}
void CVoiceListCtrl::RefreshAllRows() {}
void CVoiceListCtrl::FillRowTexts(int, const CVoiceInfo&) {}
void CVoiceListCtrl::SetColumnText(int, int, const QString&) {}
void CVoiceListCtrl::RenumberRows() {}
void CVoiceListCtrl::UpdateHeaderFormats() {}
void CVoiceListCtrl::SaveSelection() {}
void CVoiceListCtrl::RestoreSelection() {}
int CVoiceListCtrl::AreAllSelectedLocked() { return 1; }
int CVoiceListCtrl::IsNoSelectedLocked() { return 1; }
int CVoiceListCtrl::AreAllSelectedProtected() { return 0; }
int CVoiceListCtrl::CanEditSelection() { return 1; }
void CVoiceListCtrl::SortByColumn(int) {}
QRect CVoiceListCtrl::GetTitleEditRect(int) const { return {}; }
void CVoiceListCtrl::ReloadStatusIcons() {}
void CVoiceListCtrl::ReadColumnLayout() {}
void CVoiceListCtrl::OnCommand(int) {}
void CVoiceListCtrl::LoadColumns() {}
void CVoiceListCtrl::LoadColumnOrder() {}
void CVoiceListCtrl::RebuildColumns() {}
void CVoiceListCtrl::SaveColumns() {}
int CVoiceListCtrl::SortDirection() { return g_sortDirection; }
void CVoiceListCtrl::SetSortDirection(int d) { g_sortDirection = d; }
int CVoiceListCtrl::FirstMovableRow() const { return 0; }
QMimeData* CVoiceListCtrl::CreateDragData() { return nullptr; }
void CVoiceListCtrl::DrawItem(QPainter&, const QRect&, int, bool) const {}
void CVoiceListCtrl::mousePressEvent(QMouseEvent* e) { MyListCtrl::mousePressEvent(e); }
void CVoiceListCtrl::mouseDoubleClickEvent(QMouseEvent* e) { MyListCtrl::mouseDoubleClickEvent(e); }
void CVoiceListCtrl::mouseMoveEvent(QMouseEvent* e) { MyListCtrl::mouseMoveEvent(e); }
void CVoiceListCtrl::keyReleaseEvent(QKeyEvent* e) { MyListCtrl::keyReleaseEvent(e); }
void CVoiceListCtrl::resizeEvent(QResizeEvent* e) { MyListCtrl::resizeEvent(e); }
void CVoiceListCtrl::contextMenuEvent(QContextMenuEvent*) {}
void CVoiceListCtrl::startDrag(Qt::DropActions) {}
void CVoiceListCtrl::dragEnterEvent(QDragEnterEvent*) {}
void CVoiceListCtrl::dragMoveEvent(QDragMoveEvent*) {}
void CVoiceListCtrl::dragLeaveEvent(QDragLeaveEvent*) {}
void CVoiceListCtrl::dropEvent(QDropEvent*) {}
void CVoiceListCtrl::paintEvent(QPaintEvent* e) { MyListCtrl::paintEvent(e); }
