// Windows without a sizing border of their own are resized by dragging
// skinned buttons: ResizeDialog is a MyDialog with a size grip (GripButton,
// control 2565) in its bottom-right corner and a minimum client size;
// DragButton is the main view's size grip and its three splitter grips.
#pragma once
#include <QPoint>
#include <QSize>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

namespace ctl {
// The new client size when the bottom-right corner of a window is dragged
// by (dx, dy): its right and bottom edges stop one pixel beyond the work area.
QSize GripDragSize(const Rect& window, const Rect& workArea, int dx, int dy);
// Whether the main view's horizontal splitter grip can move: the upper pane
// is above 142 or the lower pane above 130 pixels high.
bool SplitterGripEnabled(int upperHeight, int lowerHeight);
}  // namespace ctl

// The size grip: dragging it resizes its window, whose right and bottom
// edges stop one pixel beyond the work area.
class GripButton : public CSkinButton {
  Q_OBJECT
 public:
  explicit GripButton(int id = 2565, QWidget* parent = nullptr);
  bool IsDragging() const { return m_bDragging; }

 protected:
  // A drag from the press to the release; delta is the mouse's offset from
  // the point where the button was pressed.
  virtual void OnDragStart() {}
  virtual void OnDrag(QPoint delta);
  virtual void OnDragEnd() {}

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_bDragging = false;
  QPoint m_ptDown;
};

// The main view's size grip (2565) and its splitter grips (2570, 2580 and
// 2575); any other DragButton resizes its parent without a limit.
class DragButton : public GripButton {
  Q_OBJECT
 public:
  explicit DragButton(int id, QWidget* parent = nullptr);
  // Enabled while either pane is above its minimum height (the host's heights).
  void EnableBySize();
  // A splitter grip shows its dragging art while its splitter is dragged
  // from beside it (the view's band), as while it is dragged itself.
  void ShowDragging(bool dragging) {
    if (IsSplitterGrip()) LoadDragBitmaps(dragging);
  }

 protected:
  void OnDragStart() override;
  void OnDrag(QPoint delta) override;
  void OnDragEnd() override;

 private:
  bool IsSplitterGrip() const;
  void LoadDragBitmaps(bool dragged);
};

class ResizeDialog : public MyDialog {
  Q_OBJECT
 public:
  explicit ResizeDialog(int templateId, QWidget* parent = nullptr);

  // Set by the derived dialog before it is shown.
  int m_nMinWidth = 320;
  int m_nMinHeight = 200;
  int m_nCurWidth = 480;
  int m_nCurHeight = 320;
  // Qt sizes windows by their client area, so the frame adds nothing here.
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  GripButton m_grip;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
};
