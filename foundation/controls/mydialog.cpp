/*
 * Gives the suite's dialogs their shared look and their handling of Enter. Free functions turn a
 * size into a list of bitmap tiles, or the focused widget into an Enter action, and MyDialog
 * supplies the sizes, bitmaps and events. Construct loads colours and bitmaps and hooks into the
 * application's events; InitDialog later connects the skinned buttons and runs OnInitDialog, once,
 * before the first show. Both ways of ending a dialog go through the virtual OnOK and OnCancel.
 */
#include "foundation/controls/mydialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>

#include "foundation/controls/skinbutton.h"

namespace ctl {
namespace {

// Offsets of 128-pixel tiles along a span of length n starting at first;
// the last tile ends at n instead of running past it.
std::vector<int> ClampedSteps(int first, int n) {
  std::vector<int> steps;
  // For first 0 and n 300 this gives 0, 128 and 172: the last tile is pulled back over the one
  // before. With n under 128 the offset turns negative (100 gives -28), so the caller has to clip.
  for (int off = first; off < n; off += 128) steps.push_back(off + 128 > n ? n - 128 : off);
  return steps;
}

}  // namespace

std::vector<Tile> FrameTiles(int W, int H) {
  std::vector<Tile> tiles;
  for (int y = 5; y < H - 5; y += 128) tiles.push_back({3031, 0, y, 5, 128});
  for (int x = 5; x < W - 5; x += 128) tiles.push_back({3035, x, 0, 128, 5});
  for (int x = 5; x < W - 5; x += 128) tiles.push_back({3029, x, H - 5, 128, 5});
  for (int y = 5; y < H - 5; y += 128) tiles.push_back({3033, W - 5, y, 5, 128});
  // Edge tiles are not clamped and can run over the corners, so the corners come after them in the
  // list; the size grip, last, takes the bottom-right corner.
  tiles.push_back({3032, 0, 0, 5, 5});
  tiles.push_back({3034, W - 5, 0, 5, 5});
  tiles.push_back({3030, 0, H - 5, 5, 5});
  tiles.push_back({609, W - 12, H - 12, 12, 12});
  return tiles;
}

std::vector<Tile> ShadowTiles(const Rect& r) {
  std::vector<Tile> tiles;
  int w = r.width();
  int h = r.bottom - r.top - 7;
  for (int off : ClampedSteps(0, w)) tiles.push_back({3037, r.left + off, r.bottom - 7, 128, 7});
  // A short side gets one tile of its exact height, because a clamped full tile would begin above
  // the rectangle; a rectangle 7 rows high or less gets none.
  if (h < 128) {
    if (h > 0) tiles.push_back({3039, r.right - 5, r.top, 5, h});
  } else {
    for (int off : ClampedSteps(0, h)) tiles.push_back({3039, r.right - 5, r.top + off, 5, 128});
  }
  tiles.push_back({3036, r.left, r.bottom - 7, 3, 7});
  tiles.push_back({3038, r.right - 5, r.bottom - 7, 5, 7});
  tiles.push_back({3040, r.right - 5, r.top, 5, 3});
  return tiles;
}

std::vector<Tile> BevelTiles(const Rect& r) {
  std::vector<Tile> tiles;
  // Starting at 4 leaves room for the corner tile. A width of 200 gives offsets 4 and 72; below
  // 132 the tile starts under 4, and the corner is added last to cover it.
  for (int off : ClampedSteps(4, r.width())) tiles.push_back({3195, r.left + off, r.top, 128, 4});
  for (int off : ClampedSteps(4, r.height())) tiles.push_back({3193, r.left, r.top + off, 4, 128});
  tiles.push_back({3194, r.left, r.top, 4, 4});
  return tiles;
}

EnterAction DialogEnterAction(FocusKind focus) {
  switch (focus) {
    case FocusKind::Button: return EnterAction::PressAsSpace;
    case FocusKind::Other: return EnterAction::Swallow;
    case FocusKind::RichEdit:
    case FocusKind::None: return EnterAction::PassThrough;
  }
  return EnterAction::PassThrough;
}

FocusKind FocusKindOf(const QWidget* focus) {
  if (!focus) return FocusKind::None;
  if (qobject_cast<const QAbstractButton*>(focus)) return FocusKind::Button;
  if (qobject_cast<const QTextEdit*>(focus)) return FocusKind::RichEdit;
  return FocusKind::Other;
}

}  // namespace ctl

namespace {
// Each id used in the three tile lists must stand here, since the tiles are drawn from the bitmaps
// loaded by this list.
constexpr int kFrameBitmaps[] = {3029, 3030, 3031, 3032, 3033, 3034, 3035, 609,
                                 3036, 3037, 3038, 3039, 3040, 3193, 3194, 3195};
// A window frame's title type is commonly 11 points bold or less; what the
// frame takes beside the title: the icon, the close button and margins.
constexpr double kTitlePoints = 11;
constexpr int kTitleFrameRoom = 140;
}

MyDialog::MyDialog(int templateId, QWidget* parent) : QDialog(parent), m_nTemplateId(templateId) { Construct(); }

MyDialog::MyDialog(QWidget* parent) : QDialog(parent), m_nTemplateId(607) { Construct(); }

MyDialog::~MyDialog() = default;

void MyDialog::Construct() {
  m_backColor = ctl::DialogBackground();
  m_darkColor = ctl::DialogDark();
  for (int id : kFrameBitmaps) m_bitmaps.emplace_back(id, ctl::Bitmap(id));
  // Statics and buttons take the dialog's background; edits and lists keep theirs.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, m_backColor);
  pal.setColor(QPalette::Button, m_backColor);
  setPalette(pal);
  setAutoFillBackground(true);
  setMouseTracking(true);
  // A dialog to the window manager: a title and a close button, no minimise
  // or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QString caption = ctl::DialogText(m_nTemplateId, 0);
  setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
  // The filter sits on the application and sees the events of every window, so eventFilter has to
  // pick out those of this dialog.
  qApp->installEventFilter(this);
}

int MyDialog::TitleWidth() const {
  QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  title.setBold(true);
  // A font sized in pixels reports -1 points and so is also set to 11.
  if (title.pointSizeF() < kTitlePoints) title.setPointSizeF(kTitlePoints);
  return QFontMetrics(title).horizontalAdvance(windowTitle()) + kTitleFrameRoom;
}

int MyDialog::DoModal() {
  InitDialog();
  return exec();
}

void MyDialog::InitDialog() {
  if (m_bInitialized) return;
  // Set before the work, so that an OnInitDialog that shows the dialog does not start it again.
  m_bInitialized = true;
  // Only buttons that exist by now are found; one made inside OnInitDialog has to be connected
  // there.
  for (CSkinButton* button : findChildren<CSkinButton*>()) {
    if (button->GetDlgCtrlID() == IDC_SKIN_OK)
      connect(button, &QAbstractButton::clicked, this, &MyDialog::OnOkButton, Qt::UniqueConnection);
    else if (button->GetDlgCtrlID() == IDC_SKIN_CANCEL)
      connect(button, &QAbstractButton::clicked, this, &MyDialog::OnCancelButton, Qt::UniqueConnection);
  }
  OnInitDialog();
}

void MyDialog::OnOK() { done(1); }

// The result 2 differs from QDialog::Rejected, which is 0, so callers must compare with 2. Esc and
// the window's close button arrive here through reject.
void MyDialog::OnCancel() { done(2); }

void MyDialog::setVisible(bool visible) {
  // Initialised before the window appears, so that the sizes it sets are the first ones.
  if (visible) InitDialog();
  QDialog::setVisible(visible);
}

void MyDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawFrame(painter);
}

void MyDialog::DrawFrame(QPainter& painter) { ctl::DrawTiles(painter, ctl::FrameTiles(width(), height()), m_bitmaps); }

void MyDialog::DrawShadowFrame(QPainter& painter, int left, int top, int right, int bottom) {
  painter.save();
  // A panel narrower than 128 gets a tile that begins left of the rectangle, and the clip cuts it
  // off; save and restore keep the clip from later painting.
  painter.setClipRect(left, top, right - left, bottom - top);
  ctl::DrawTiles(painter, ctl::ShadowTiles({left, top, right, bottom}), m_bitmaps);
  painter.restore();
}

void MyDialog::DrawBevelFrame(QPainter& painter, int left, int top, int right, int bottom) {
  painter.save();
  painter.setClipRect(left, top, right - left, bottom - top);
  ctl::DrawTiles(painter, ctl::BevelTiles({left, top, right, bottom}), m_bitmaps);
  painter.restore();
}

void MyDialog::OnMouseMove(QMouseEvent*) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == this && qobject_cast<QAbstractButton*>(focus)) focus->clearFocus();
}

void MyDialog::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event);
  QDialog::mouseMoveEvent(event);
}

void MyDialog::SendKeyInstead(QWidget* target, QKeyEvent* original, int key) {
  // The event type is kept, so press and release both become Space, and a button needs both for a
  // click. The new event passes the application's filter again, where PreTranslateKey lets it by
  // because it is not Enter.
  QKeyEvent replaced(original->type(), key, original->modifiers(),
                     key == Qt::Key_Space ? QStringLiteral(" ") : QString(), original->isAutoRepeat());
  QApplication::sendEvent(target, &replaced);
}

bool MyDialog::PreTranslateKey(QKeyEvent* event, QWidget* focus) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  switch (ctl::DialogEnterAction(ctl::FocusKindOf(focus))) {
    case ctl::EnterAction::PressAsSpace: SendKeyInstead(focus, event, Qt::Key_Space); return true;
    case ctl::EnterAction::Swallow: return true;
    case ctl::EnterAction::PassThrough: return false;
  }
  return false;
}

bool MyDialog::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseMove)
    return QDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QDialog::eventFilter(watched, event);
  if (type == QEvent::MouseMove) {
    // Moves over statics reach the dialog as they would over its own face.
    if (widget != this && qobject_cast<QLabel*>(widget) && !widget->hasMouseTracking())
      OnMouseMove(static_cast<QMouseEvent*>(event));
    return false;
  }
  // A key is seen once, where it is delivered first: at the focused control
  // (or the dialog when nothing has the focus).
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() != this) focus = nullptr;
  // A key that a control ignores is offered to its parents in turn and passes this filter each
  // time; only the first delivery is handled.
  if (widget != (focus ? focus : this)) return false;
  return PreTranslateKey(static_cast<QKeyEvent*>(event), focus);
}
