/*
 * Chooses, places and paints the art of skinned buttons and turns holding one into a series of
 * actions. The functions in ctl decide from plain values; the widget methods collect the state,
 * call them and apply the answer. A load fills the four pixmaps, and each paint then picks a face
 * from the enabled, down and focus states and the pixmaps that exist. CRepeatButton passes
 * presses, timer ticks and releases through DoAction to the host, and EndHold supplies the release
 * when a held button is disabled.
 */
#include "foundation/controls/skinbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/controls/host.h"
#include "foundation/controls/skin.h"

namespace ctl {
namespace {
constexpr int kLayoutWidth = 82, kLayoutHeight = 26, kMargin = 10;
}

ButtonBitmapIds BitmapIdsForControl(int id, bool lowerGripUsesUpperArt) {
  // The swap comes before the offsets: 2580 then yields 2573, 2574, 2571 and 2572, the same four
  // as 2570.
  if (id == 2580 && lowerGripUsesUpperArt) id = 2570;
  return {id + 3, id + 4, id + 1, id + 2};
}

std::optional<QPoint> PlaceFromRight(int n, int clientRight, int clientBottom) {
  if (n < 1) return std::nullopt;
  // In a 400 x 300 client area, n = 1 gives (308, 264) and n = 2 gives (216, 264): each step is 82
  // + 10 to the left, and the top is 300 - 10 - 26.
  return QPoint(clientRight - n * (kLayoutWidth + kMargin), clientBottom - kMargin - kLayoutHeight);
}

QPoint PlaceCentered(int clientWidth, int clientBottom) {
  return QPoint((clientWidth - kLayoutWidth) / 2, clientBottom - kMargin - kLayoutHeight);
}

// A missing bitmap lets the next test decide: a button that is down and focused but has no pressed
// bitmap shows its focus one.
ButtonFace FaceFor(bool enabled, bool down, bool focused, const std::array<bool, 4>& available) {
  if (down && available[1]) return ButtonFace::Pressed;
  if (focused && available[2]) return ButtonFace::Focus;
  if (!enabled && available[3]) return ButtonFace::Disabled;
  return ButtonFace::Normal;
}

std::array<std::string, 4> NamedBitmapNames(const std::string& name) {
  std::string base = "IDB_S_" + name + "_";
  return {base + "N", base + "P", base + "F", base + "G"};
}

std::optional<Qt::CursorShape> CursorForGrip(int id, bool splitterCursors) {
  if (!splitterCursors) return std::nullopt;
  if (id == 2570 || id == 2580) return Qt::SizeHorCursor;
  if (id == 2575) return Qt::SizeVerCursor;
  return std::nullopt;
}

// The open window decides which buttons count. An open compact player comes before the wave
// editor, and while either is open, buttons in other places yield an empty list. The time position
// dialog therefore acts only when both are closed.
std::vector<RepeatCommand> MainProgramRepeatAction(bool compactPlayerOpen, bool waveEditorOpen, RepeatPlace place,
                                                   RepeatRole role, int pressed, int repeat) {
  std::vector<RepeatCommand> calls;
  // Fast-forward and rewind switch on the press and off on the release;
  // the volume steps on the press and on every tick.
  auto transport = [&](bool withPanel) {
    // Ticks also carry pressed 1, so without this test fast-forward would be switched on again
    // every period.
    if (repeat) return;
    if (role == RepeatRole::FastForward) {
      // The panel state goes out before the command: 4 on the press and 1 on the release, with 3
      // in place of 4 for rewind.
      if (withPanel) calls.push_back({RepeatCommand::PanelState, pressed ? 4 : 1});
      calls.push_back({RepeatCommand::SetFastForward, pressed});
    } else if (role == RepeatRole::Rewind) {
      if (withPanel) calls.push_back({RepeatCommand::PanelState, pressed ? 3 : 1});
      calls.push_back({RepeatCommand::SetRewind, pressed});
    }
  };
  auto volume = [&] {
    // Press and tick both have pressed 1 and give one step each; the release gives none.
    if (pressed != 1) return;
    if (role == RepeatRole::VolumeDown) calls.push_back({RepeatCommand::VolumeDown, 0});
    if (role == RepeatRole::VolumeUp) calls.push_back({RepeatCommand::VolumeUp, 0});
  };
  if (compactPlayerOpen) {
    if (place != RepeatPlace::CompactPlayer) return calls;
    transport(true);
    volume();
  } else if (waveEditorOpen) {
    if (place != RepeatPlace::WaveEditor) return calls;
    transport(false);
    volume();
  } else if (place == RepeatPlace::MainView) {
    transport(false);
    volume();
  } else if (place == RepeatPlace::TimePosDialog) {
    // There is no test of repeat here, so the step commands are sent on the press, on every tick
    // and, with value 0, on the release.
    if (role == RepeatRole::StepBack) calls.push_back({RepeatCommand::StartStepBack, pressed});
    if (role == RepeatRole::StepForward) calls.push_back({RepeatCommand::StartStepForward, pressed});
  }
  return calls;
}

RepeatRole MainViewRepeatRole(int controlId) {
  switch (controlId) {
    case 1020: return RepeatRole::FastForward;
    case 1015: return RepeatRole::Rewind;
    case 1040: return RepeatRole::VolumeDown;
    case 1045: return RepeatRole::VolumeUp;
    default: return RepeatRole::None;
  }
}

}  // namespace ctl

CSkinButton::CSkinButton(int id, QWidget* parent) : QAbstractButton(parent), m_nId(0) {
  SetDlgCtrlID(id);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a mouse button is held, and hovering could not
  // take the focus.
  setMouseTracking(true);
}

CSkinButton::~CSkinButton() = default;

// The id is held twice, in m_nId for the button's own use and as the widget property that FindCtrl
// searches. Change it through this method so that the two agree.
void CSkinButton::SetDlgCtrlID(int id) {
  m_nId = id;
  ctl::SetCtrlId(this, id);
}

bool CSkinButton::LoadBitmaps(int normal, int pressed, int focus, int disabled) {
  int ids[4] = {normal, pressed, focus, disabled};
  // Forgetting the names makes a later SetNamedBitmaps load again even when it gets the same names
  // as before.
  m_names = {};
  for (int i = 0; i < 4; ++i) m_bitmaps[i] = ids[i] ? ctl::Bitmap(ids[i]) : QPixmap();
  update();
  return !m_bitmaps[0].isNull();
}

void CSkinButton::SizeToContent() {
  if (!m_bitmaps[0].isNull()) resize(m_bitmaps[0].size());
}

void CSkinButton::LoadBitmapsForId(int x, int y) {
  ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(m_nId, CurrentHostFeatures().lowerGripUsesUpperArt);
  LoadBitmaps(ids.normal, ids.pressed, ids.focus, ids.disabled);
  SizeToContent();
  if (x != -1) move(x, y);
}

void CSkinButton::PlaceFromRight(int n) {
  if (n < 1 || !parentWidget()) return;
  LoadBitmapsForId();
  QRect client = parentWidget()->rect();
  // QRect's right() and bottom() are the last pixels inside, hence the + 1 for exclusive edges.
  // The result has a value because n was checked above.
  move(*ctl::PlaceFromRight(n, client.right() + 1, client.bottom() + 1));
}

void CSkinButton::PlaceCentered() {
  if (!parentWidget()) return;
  LoadBitmapsForId();
  QRect client = parentWidget()->rect();
  move(ctl::PlaceCentered(client.width(), client.bottom() + 1));
}

bool CSkinButton::LoadNamedBitmaps() {
  if (!CurrentHostFeatures().namedBitmaps) return false;
  auto named = ctl::ParseNamedButtonText(text().toStdString());
  if (!named) return false;
  // The names may equal the present ones, in which case nothing is reloaded, but size and position
  // are still applied below.
  SetNamedBitmaps(ctl::NamedBitmapNames(named->name));
  SizeToContent();
  if (named->pos) move(*named->pos);
  update();
  return !m_bitmaps[0].isNull();
}

void CSkinButton::SetNamedBitmaps(const std::array<std::string, 4>& names) {
  // Callers may set the same state repeatedly without cost: equal names cause neither loading nor
  // a repaint.
  if (names == m_names) return;
  m_names = names;
  for (int i = 0; i < 4; ++i) m_bitmaps[i] = ctl::NamedBitmap(names[i]);
  update();
}

ctl::ButtonFace CSkinButton::CurrentFace() const {
  std::array<bool, 4> available;
  for (int i = 0; i < 4; ++i) available[i] = !m_bitmaps[i].isNull();
  return ctl::FaceFor(isEnabled(), isDown(), hasFocus(), available);
}

QSize CSkinButton::sizeHint() const {
  return m_bitmaps[0].isNull() ? QSize(m_nLayoutWidth, m_nLayoutHeight) : m_bitmaps[0].size();
}

void CSkinButton::paintEvent(QPaintEvent*) {
  const QPixmap& face = FaceBitmap(CurrentFace());
  if (face.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, face);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
  IControlsHost* host = ControlsHost();
  // While the host reports a modal operation, and the program has this feature, hovering leaves
  // the focus where it is.
  bool gated = CurrentHostFeatures().modalFlagGatesFocus && host && host->IsModalOperationRunning();
  if (!gated && !hasFocus()) setFocus(Qt::MouseFocusReason);
  QAbstractButton::mouseMoveEvent(event);
  // The move was the button's: it does not go on to the dialog, which would
  // take the focus away again.
  event->accept();
}

// The call is virtual, so a double-click also starts a new hold on a repeat button and a new drag
// on a grip.
void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click is a second press.
  mousePressEvent(event);
}

void CSkinButton::enterEvent(QEnterEvent* event) {
  if (auto shape = ctl::CursorForGrip(m_nId, CurrentHostFeatures().splitterCursors)) setCursor(*shape);
  QAbstractButton::enterEvent(event);
}

CRepeatButton::CRepeatButton(int id, QWidget* parent) : CSkinButton(id, parent) {
  m_timer.setInterval(kPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, &CRepeatButton::OnTimer);
}

void CRepeatButton::DoAction(int pressed, int repeat) {
  if (IControlsHost* host = ControlsHost()) host->DoRepeatAction(*this, pressed, repeat);
}

void CRepeatButton::OnTimer() { DoAction(1, 1); }

// The action comes at once and the first tick a full period later: a button held for 600 ms acts
// at 0, 250 and 500 ms, then reports its release.
void CRepeatButton::Press() {
  DoAction(1, 0);
  m_timer.start();
}

void CRepeatButton::Release() {
  m_timer.stop();
  DoAction(0, 0);
}

void CRepeatButton::EndHold() {
  // Read before the timer is stopped and the down state cleared, since both are the evidence of a
  // hold. A button disabled while idle reports nothing.
  const bool held = m_timer.isActive() || isDown();
  m_timer.stop();
  if (mouseGrabber() == this) releaseMouse();
  setDown(false);
  if (held) DoAction(0, 0);
}

void CRepeatButton::changeEvent(QEvent* event) {
  CSkinButton::changeEvent(event);
  // Qt also sends this event when a parent is disabled, so a hold ends in that case too.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) EndHold();
}

void CRepeatButton::mousePressEvent(QMouseEvent* event) {
  // The base class goes first so that the button is already down when the action runs.
  CSkinButton::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) Press();
}

void CRepeatButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CSkinButton::mouseReleaseEvent(event);
  // The timer stops before the base class clears the down state and emits clicked. If a click
  // handler disables the button, EndHold finds no hold, and the release is reported just once,
  // below.
  m_timer.stop();
  CSkinButton::mouseReleaseEvent(event);
  DoAction(0, 0);
}

void CRepeatButton::keyPressEvent(QKeyEvent* event) {
  // A held key repeats by the timer, not by the keyboard's own repeat.
  bool key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (key && !event->isAutoRepeat()) Press();
  CSkinButton::keyPressEvent(event);
}

void CRepeatButton::keyReleaseEvent(QKeyEvent* event) {
  bool key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  // Some platforms send release and press pairs while a key is held; ignoring the automatic ones
  // keeps the hold going until the key is really let go.
  if (key && !event->isAutoRepeat()) Release();
  CSkinButton::keyReleaseEvent(event);
}
