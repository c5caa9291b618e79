// CSkinButton: the push button of every skinned window, drawn from four
// bitmaps (normal, pressed, focus, disabled) found by its control id or by
// a name in its text. It places itself along the bottom edge of its dialog
// and uses the focus bitmap as its hover image by taking the focus when the
// mouse moves over it. CRepeatButton acts once on a press and then every
// 250 ms while it is held (fast-forward, rewind, volume steps).
#pragma once
#include <QAbstractButton>
#include <QTimer>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/skin_text.h"

namespace ctl {

struct ButtonBitmapIds {
  int normal, pressed, focus, disabled;
  bool operator==(const ButtonBitmapIds&) const = default;
};
// Bitmaps of control id B: normal B + 3, pressed B + 4, focus B + 1,
// disabled B + 2; the main view's lower splitter grip (2580) may show those
// of the upper one (2570).
ButtonBitmapIds BitmapIdsForControl(int id, bool lowerGripUsesUpperArt);

// Top-left corner of a button n-th from the right (n >= 1) on the bottom
// edge of a client area, in steps of the layout width plus margin.
std::optional<QPoint> PlaceFromRight(int n, int clientRight, int clientBottom);
QPoint PlaceCentered(int clientWidth, int clientBottom);

enum class ButtonFace { Normal = 0, Pressed = 1, Focus = 2, Disabled = 3 };
// The bitmap a button shows: pressed before focus before disabled, each only
// when that bitmap exists, else the normal one.
ButtonFace FaceFor(bool enabled, bool down, bool focused, const std::array<bool, 4>& available);

std::array<std::string, 4> NamedBitmapNames(const std::string& name);  // normal, pressed, focus, disabled

// The cursor over a splitter grip of the main view, when the program shows one.
std::optional<Qt::CursorShape> CursorForGrip(int id, bool splitterCursors);

// The main program's action routine of the press-and-hold buttons.
enum class RepeatPlace { CompactPlayer, WaveEditor, MainView, TimePosDialog, Other };
enum class RepeatRole { None, FastForward, Rewind, VolumeDown, VolumeUp, StepBack, StepForward };
struct RepeatCommand {
  enum Kind { PanelState, SetFastForward, SetRewind, VolumeDown, VolumeUp, StartStepBack, StartStepForward };
  Kind kind;
  int value;
  bool operator==(const RepeatCommand&) const = default;
};
// What the main program calls for one press (pressed 1, repeat 0), tick
// (1, 1) or release (0, 0) of a button.
std::vector<RepeatCommand> MainProgramRepeatAction(bool compactPlayerOpen, bool waveEditorOpen, RepeatPlace place,
                                                   RepeatRole role, int pressed, int repeat);
// The roles of the main view's repeat buttons by control id.
RepeatRole MainViewRepeatRole(int controlId);

}  // namespace ctl

class CSkinButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CSkinButton(int id = 0, QWidget* parent = nullptr);
  ~CSkinButton() override;

  int GetDlgCtrlID() const { return m_nId; }
  void SetDlgCtrlID(int id);

  // Replaces the four bitmaps by resource ids (0: none); false when the
  // normal one is missing.
  bool LoadBitmaps(int normal, int pressed, int focus, int disabled);
  void SizeToContent();
  // The bitmaps of the control id; moved to (x, y) unless x is -1.
  void LoadBitmapsForId(int x = -1, int y = -1);
  // Loads the bitmaps and goes n-th from the right (n >= 1) on the bottom edge of the parent.
  void PlaceFromRight(int n);
  // Loads the bitmaps and goes to the middle of the parent's bottom edge.
  void PlaceCentered();
  // Takes bitmaps and place from the text "NAME x y"; false when the
  // program has no named bitmaps or the text does not name any.
  bool LoadNamedBitmaps();
  // Replaces the four bitmaps (normal, pressed, focus, disabled) by name,
  // keeping size and place; a lit state shows other art under the same id.
  void SetNamedBitmaps(const std::array<std::string, 4>& names);
  // The bitmap names last given (empty when loaded by id).
  const std::array<std::string, 4>& NamedBitmapNames() const { return m_names; }

  ctl::ButtonFace CurrentFace() const;
  const QPixmap& FaceBitmap(ctl::ButtonFace face) const { return m_bitmaps[static_cast<int>(face)]; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

  // Used only by the placement operations; the real size is the normal bitmap's.
  int m_nLayoutWidth = 82;
  int m_nLayoutHeight = 26;
  int m_nMarginX = 10;
  int m_nMarginY = 10;

 private:
  int m_nId;
  std::array<QPixmap, 4> m_bitmaps;  // normal, pressed, focus, disabled
  std::array<std::string, 4> m_names;
};

class CRepeatButton : public CSkinButton {
  Q_OBJECT
 public:
  static constexpr int kTimerId = 777;
  static constexpr int kPeriodMs = 250;

  explicit CRepeatButton(int id = 0, QWidget* parent = nullptr);

  // One tick of the held button (the timer calls it every 250 ms).
  void OnTimer();
  bool IsRepeating() const { return m_timer.isActive(); }
  int RepeatInterval() const { return m_timer.interval(); }

 protected:
  // The program's action: pressed is 1 on the press and every tick, 0 on the
  // release; repeat is 1 only on ticks. Goes to the host.
  virtual void DoAction(int pressed, int repeat);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Disabled while held (playback ended or paused, a limit reached), the
  // button would never see its release: the hold ends there.
  void changeEvent(QEvent* event) override;

 private:
  void Press();
  void Release();
  // The release a disabled button never receives: the timer stopped, the
  // mouse let go and the action told of the release (once, when held).
  void EndHold();
  QTimer m_timer;
};
