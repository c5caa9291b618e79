// MyDialog: the base of every dialog of the suite. It gives them one look
// (the light blue-grey background, a five-pixel bitmap frame with a size
// grip, paint helpers for panel shadows and bevels) and one keyboard rule:
// Enter never closes a dialog by accident. It presses the focused button
// (as Space does) and is ignored elsewhere, except in a rich-text box.
#pragma once
#include <QDialog>
#include <vector>

#include "foundation/controls/skin.h"

class QKeyEvent;
class QMouseEvent;

// Control ids every skinned dialog shares.
constexpr int IDC_SKIN_OK = 1135;
constexpr int IDC_SKIN_CANCEL = 2010;

namespace ctl {

// Where the frame's bitmaps go in a client area of W x H.
std::vector<Tile> FrameTiles(int width, int height);
// A panel's shadow along the bottom 7 and right 5 pixel rows of the rectangle.
std::vector<Tile> ShadowTiles(const Rect& r);
// A 4-pixel bevel along the rectangle's top and left edges.
std::vector<Tile> BevelTiles(const Rect& r);

enum class FocusKind { None, Button, RichEdit, Other };
enum class EnterAction { PressAsSpace, PassThrough, Swallow };
// What Enter does in a dialog, by the kind of control that has the focus.
EnterAction DialogEnterAction(FocusKind focus);
FocusKind FocusKindOf(const QWidget* focus);

}  // namespace ctl

class MyDialog : public QDialog {
  Q_OBJECT
 public:
  // A dialog of a template; the parent-only form uses template 607.
  explicit MyDialog(int templateId, QWidget* parent = nullptr);
  explicit MyDialog(QWidget* parent = nullptr);
  ~MyDialog() override;

  int TemplateId() const { return m_nTemplateId; }
  // Runs the dialog modally; the result is the id that ended it (IDOK, IDCANCEL, ...).
  int DoModal();
  // Initialises the dialog once (OnInitDialog); showing it does this too.
  void InitDialog();
  bool IsInitialized() const { return m_bInitialized; }

  // The narrowest width at which a window frame shows the whole title: the
  // title in bold at no less than the frames' usual 11 points, with room on
  // both sides for the frame's icon and buttons (frames centre the title).
  int TitleWidth() const;

  // Paint helpers for derived dialogs.
  void DrawFrame(QPainter& painter);
  void DrawShadowFrame(QPainter& painter, int left, int top, int right, int bottom);
  void DrawBevelFrame(QPainter& painter, int left, int top, int right, int bottom);

  QColor BackgroundColor() const { return m_backColor; }
  QColor DarkColor() const { return m_darkColor; }

  // The click handlers of the skinned OK (1135) and Cancel (2010) buttons;
  // the dialog maps those buttons to them when it is initialised.
  void OnOkButton() { OnOK(); }
  void OnCancelButton() { OnCancel(); }
  // OK of the base, bypassing an override.
  void OnOkBaseButton() { EndDialog(1); }
  void EndDialog(int result) { done(result); }

  // The handler the skinned buttons' hover rule relies on: the mouse over
  // the dialog itself takes the focus away from a button.
  virtual void OnMouseMove(QMouseEvent* event);

 protected:
  // Called once before the dialog is first shown.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK();
  virtual void OnCancel();
  // Sees every key press and release meant for a control of this dialog
  // before the control does; true swallows it.
  virtual bool PreTranslateKey(QKeyEvent* event, QWidget* focus);
  // Sends a key to a control in place of the one the user pressed.
  static void SendKeyInstead(QWidget* target, QKeyEvent* original, int key);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void setVisible(bool visible) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Construct();
  int m_nTemplateId;
  QColor m_backColor;                              // RGB(168,179,230)
  QColor m_darkColor;                              // RGB(103,122,211)
  std::vector<std::pair<int, QPixmap>> m_bitmaps;  // frame, grip, shadow, bevel
  bool m_bInitialized = false;
};
