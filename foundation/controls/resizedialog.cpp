/*
 * Mouse drags on a skinned button become changes of window size or calls to the host. GripButton's
 * mouse handlers keep the press point and feed the offset from it to OnDragStart, OnDrag and
 * OnDragEnd; DragButton overrides these and picks its target by control id, a window or one of the
 * host's splitters. ResizeDialog owns a grip, applies its stored client sizes when it is
 * initialized and afterwards copies each new size back into them.
 */
#include "foundation/controls/resizedialog.h"

#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

#include "foundation/controls/host.h"

namespace ctl {

QSize GripDragSize(const Rect& window, const Rect& workArea, int dx, int dy) {
  // Only growth is capped here. With window.left 100 and workArea.right 1920 the right edge stops
  // at 1921, so the width is at most 1821; how far a window shrinks is left to its own minimum
  // size.
  int right = std::min(window.right + dx, workArea.right + 1);
  int bottom = std::min(window.bottom + dy, workArea.bottom + 1);
  return QSize(right - window.left, bottom - window.top);
}

bool SplitterGripEnabled(int upperHeight, int lowerHeight) { return upperHeight > 142 || lowerHeight > 130; }

}  // namespace ctl

namespace {

// QRect::right() is left + width - 1, so the exclusive edges are computed from the width and
// height instead.
ctl::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Resizes a top-level window as its corner grip is dragged.
void DragWindowCorner(QWidget* window, int dx, int dy) {
  QScreen* screen = window->screen();
  ctl::Rect work = screen ? ToRect(screen->availableGeometry()) : ctl::Rect{0, 0, 1 << 20, 1 << 20};
  window->resize(ctl::GripDragSize(ToRect(window->geometry()), work, dx, dy));
}

}  // namespace

GripButton::GripButton(int id, QWidget* parent) : CSkinButton(id, parent) {}

// The offset is in the button's own coordinates. A grip that moves with the corner brings it back
// towards zero after each resize, so adding it to the current size does not count the same
// movement twice.
void GripButton::OnDrag(QPoint delta) { DragWindowCorner(window(), delta.x(), delta.y()); }

void GripButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_bDragging = true;
    m_ptDown = event->position().toPoint();
    OnDragStart();
    repaint();
  }
  CSkinButton::mousePressEvent(event);
}

void GripButton::mouseMoveEvent(QMouseEvent* event) {
  CSkinButton::mouseMoveEvent(event);
  if (m_bDragging) OnDrag(event->position().toPoint() - m_ptDown);
}

void GripButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_bDragging) {
    // Cleared before OnDragEnd, so IsDragging() is already false there.
    m_bDragging = false;
    OnDragEnd();
  }
  CSkinButton::mouseReleaseEvent(event);
}

DragButton::DragButton(int id, QWidget* parent) : GripButton(id, parent) {}

bool DragButton::IsSplitterGrip() const {
  int id = GetDlgCtrlID();
  return id == 2570 || id == 2580 || id == 2575;
}

void DragButton::LoadDragBitmaps(bool dragged) {
  ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(GetDlgCtrlID(), CurrentHostFeatures().lowerGripUsesUpperArt);
  // The pressed bitmap fills the normal and focus slots too, so the dragging art stays whichever
  // of these faces is chosen.
  if (dragged) LoadBitmaps(ids.pressed, ids.pressed, ids.pressed, ids.disabled);
  else LoadBitmaps(ids.normal, ids.pressed, ids.focus, ids.disabled);
}

void DragButton::EnableBySize() {
  IControlsHost* host = ControlsHost();
  int upper = 0, lower = 0;
  // When there is no host or it gives no heights, the enabled state stays as it was.
  if (host && host->GetFolderHeights(upper, lower)) setEnabled(ctl::SplitterGripEnabled(upper, lower));
}

void DragButton::OnDragStart() {
  if (IsSplitterGrip()) LoadDragBitmaps(true);
}

void DragButton::OnDrag(QPoint d) {
  IControlsHost* host = ControlsHost();
  switch (GetDlgCtrlID()) {
    case 2565:
      GripButton::OnDrag(d);
      if (parentWidget()) parentWidget()->repaint();
      break;
    case 2570:
      if (host) host->MoveUpperSplitter(d.x());
      break;
    case 2580:
      if (host) host->MoveLowerSplitter(d.x());
      break;
    case 2575:
      if (host) host->MoveHorizontalSplitter(d.y());
      break;
    default:
      if (QWidget* parent = parentWidget()) parent->resize(parent->size() + QSize(d.x(), d.y()));
      break;
  }
}

void DragButton::OnDragEnd() {
  if (IsSplitterGrip()) LoadDragBitmaps(false);
  if (parentWidget()) parentWidget()->repaint();
}

ResizeDialog::ResizeDialog(int templateId, QWidget* parent) : MyDialog(templateId, parent), m_grip(2565, this) {}

bool ResizeDialog::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_grip.LoadBitmapsForId();
  // The minimum comes first, so a smaller stored size is raised to it by the resize that follows.
  setMinimumSize(m_nMinWidth + m_nFrameWidth, m_nMinHeight + m_nFrameHeight);
  resize(m_nCurWidth + m_nFrameWidth, m_nCurHeight + m_nFrameHeight);
  m_grip.move(width() - 12, height() - 12);
  return true;
}

void ResizeDialog::resizeEvent(QResizeEvent* event) {
  MyDialog::resizeEvent(event);
  // Resize events before initialization must not overwrite the starting size that the derived
  // dialog has set.
  if (IsInitialized()) {
    m_nCurWidth = width() - m_nFrameWidth;
    m_nCurHeight = height() - m_nFrameHeight;
  }
  // The grip stays in the corner it resizes.
  m_grip.move(width() - 12, height() - 12);
  // Raised so that sibling widgets in the corner do not cover the grip.
  m_grip.raise();
}
