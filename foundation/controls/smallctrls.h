// The remaining controls of the library, each a thin Qt control with one
// rule of its own: an edit box that keeps backslashes out of titles, a time
// edit for h:mm:ss.t values, an edit box without a context menu, a list box
// with a rename menu, a check list box that remembers how it was last
// changed, a bitmap level meter, and the animation window shown when the
// main window turns into the compact player and back.
#pragma once
#include <functional>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/controls/skin.h"

class QMenu;

namespace ctl {

// A title with every backslash removed and the selection kept on the same
// characters; nothing when there is no backslash.
struct EditFix {
  QString text;
  int selStart, selEnd;
  bool operator==(const EditFix&) const = default;
};
std::optional<EditFix> RemoveBackslashes(const QString& text, int selStart, int selEnd);

// What a time edit does with a key: pass it to the box, commit the time
// (Enter, Esc), or swallow it.
enum class TimeKeyAction { Pass, Commit, Swallow };
TimeKeyAction TimeEditKey(int key, Qt::KeyboardModifiers modifiers);
// "h:mm:ss.t", "m:ss" or "s" in milliseconds; a field out of range
// (hours 0 to 99, minutes 0 to 5940, seconds 0 to 356400) counts as 0.
int ParseTimeMs(const std::string& text);

// The next check state of a clicked check box.
int NextCheckState(int state, bool threeState);

// Lit segments (0 to 70) of a level in percent (clamped to 0 to 100).
int LevelSegments(int percent);
// The level meter's bitmaps in a client area of the width.
std::vector<Tile> LevelMeterTiles(int width, int level);

// The frame of the compact player's animation at a tick (0 to 4), or -1
// when the animation is over.
int AnimeFrameIndex(int count, bool closing);

}  // namespace ctl

class MyEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MyEdit(QWidget* parent = nullptr);
  void SetBackslashFilter(bool on) { m_bFilter = on; }
  bool BackslashFilter() const { return m_bFilter; }
  // Limits what the user types to maxBytes as `bytes` counts them: an edit
  // that makes the text longer than the limit allows is refused (text and
  // cursor stay as they were). A deletion is always taken, so a text
  // already past the limit can be made shorter; text the program sets is
  // taken as it is. No counter: no limit.
  void SetByteLimit(int maxBytes, std::function<int(const QString&)> bytes);

 protected:
  void OnUpdate();

 private:
  void OnEdited(const QString& text);

  bool m_bFilter = true;
  bool m_bUpdating = false;
  int m_maxBytes = 0;
  std::function<int(const QString&)> m_bytes;
  QString m_accepted;  // the text before the edit being checked
};

class MyTimeEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MyTimeEdit(QWidget* parent = nullptr);
  int GetTimeMs() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Commit();
  QPointer<QWidget> m_focusAtPress;
};

// An edit box without a context menu.
class CNoMenuEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CNoMenuEdit(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

// Shows a pop-up menu for the right button at a point in the window's
// client coordinates; the chosen action, or null.
QAction* TrackPopupMenuAt(QMenu* menu, int x, int y, QWidget* window);

class MyListBox : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kMenuId = 11313;
  static constexpr int kRenameCommand = 11314;
  explicit MyListBox(QWidget* parent = nullptr);
  // Renames the selected item in place (through the host's rename editor).
  void OnRename();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class CCheckListBoxEx : public QListWidget {
  Q_OBJECT
 public:
  enum CheckStyle { Manual, Automatic, Manual3State, Automatic3State };
  explicit CCheckListBoxEx(QWidget* parent = nullptr);

  void SetCheckStyle(CheckStyle style) { m_style = style; }
  int AddString(const QString& text);
  int GetCheck(int item) const;
  void SetCheck(int item, int state);
  // An item's data: a number, or a pointer to what the row stands for.
  void SetItemData(int item, qintptr data);
  qintptr GetItemData(int item) const;
  void SetItemDataPtr(int item, void* data) { SetItemData(item, reinterpret_cast<qintptr>(data)); }
  void* GetItemDataPtr(int item) const { return reinterpret_cast<void*>(GetItemData(item)); }
  void Enable(int item, bool enabled);
  // 1 when the last press hit a check box or the last key was Space; 0 after Up or Down.
  int LastChangeWasCheck() const { return m_bChecked; }
  QPoint LastPress() const { return QPoint(m_nLastX, m_nLastY); }
  // Where an item's check box is drawn.
  QRect CheckRect(int item) const;
  // Space on the item holding this data warns (10194) instead of quietly
  // toggling it; -1 turns the warning off for a dialog that guards its own
  // fixed entry.
  void SetSpaceWarningData(qintptr data) { m_spaceWarningData = data; }

 signals:
  // A check mark changed (the check list box's change notification).
  void checkChanged(int item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool IsAutomatic() const { return m_style == Automatic || m_style == Automatic3State; }
  bool IsThreeState() const { return m_style == Manual3State || m_style == Automatic3State; }
  void ApplyCheck(int item, int state);
  CheckStyle m_style = Automatic;
  int m_nLastX = 0, m_nLastY = 0;
  int m_bChecked = 0;
  qintptr m_spaceWarningData = 3;
};

class CLevelMeter : public QWidget {
  Q_OBJECT
 public:
  CLevelMeter();
  // A hidden child of parent; the owner moves and shows it.
  bool Create(QWidget* parent);
  void SetLevel(int percent);
  int GetLevel() const { return m_nLevel; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::pair<int, QPixmap>> m_bitmaps;
  int m_nLevel = 0;
};

// The animation window of the compact player (skin mode 3): five frames
// shrinking or growing on a 250 ms timer, then the target takes its place.
class CAnimeWnd : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTimerId = 345;
  static constexpr int kPeriodMs = 250;

  CAnimeWnd();
  // closing: the compact player gives way to the main window; else the
  // main window gives way to the compact player (target) at targetPos.
  void Start(QWidget* target, QPoint targetPos, bool closing);
  void OnTimer();
  int TickCount() const { return m_nCount; }
  int FrameShown() const { return m_nFrame; }
  const QImage& Frame(int index) const { return m_frames[index]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<QImage, 5> m_frames;
  int m_nCount = 0;
  int m_nFrame = -1;
  QPointer<QWidget> m_target;
  QPoint m_targetPos;
  bool m_bClosing = false;
  QTimer m_timer;
};
