// CSkinPanel: the display of the compact player: row numbers, position and
// length, the title (scrolling once a second when long), the level bars, the
// volume gauge and, in the cellular skin, a picture of the transport state,
// drawn from the skin's bitmaps by name at the places of its skin mode. It
// only stores what the controller and the time display give it, and paints.
#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <map>
#include <string>

#include "panes/time_display.h"

class QTimer;

namespace panes {
// Columns a title takes on the display: two for a wide (East Asian)
// character, one for the others.
int TitleColumns(const QString& text);
// The part of a title shown with scroll offset `scroll` (in characters) on a
// display of `columns`: the whole title when it fits, else a window into
// "title   title" that never cuts a wide character. The offset wraps after
// the title and its three blanks.
QString ScrolledTitle(const QString& title, int scroll, int columns);
// The tool tip of a title: its first 79 characters, never half of one
// beyond the basic plane.
QString TitleTip(const QString& title);
// Lit columns of the slim skin's volume gauge (37 columns for step 11).
inline int SlimVolumeColumns(int step) { return (step * 37 + 10) / 11; }
// The bitmap of the cellular skin's transport picture for an animation
// state, the position in seconds and the winding frame (0 to 9).
std::string AnimationBitmap(int state, int posSeconds, int frame);
}  // namespace panes

class CSkinPanel : public QWidget, public ISkinPanel {
  Q_OBJECT
 public:
  explicit CSkinPanel(QWidget* parent = nullptr);
  // The skin mode (1 to 3) and the place in the player; loads the bitmaps.
  void Create(int skinMode, int x, int y);

  // ISkinPanel (the time display forwards to it).
  void SetTime(int seconds) override;
  void SetLengthAndTitle(int seconds, const QString& title) override;
  void SetTitle(const QString& title) override;
  int GetSkinMode() override { return m_nSkinMode; }
  void SetLeftSegments(int count) override { m_nLevelLeft = count; }
  void SetRightSegments(int count) override { m_nLevelRight = count; }
  void SetStereo(bool stereo) override { m_bStereo = stereo; }
  void RepaintNow() override { update(); }

  void SetRowNumbers(int row, int count);
  void SetVolume(int step);
  // 0 stop, 1 play, 2 pause, 3 rewind, 4 fast forward, 5 previous, 6 next.
  void SetAnimationState(int state);
  QString GetTitle() const { return m_strTitle; }
  QString PositionText() const { return m_strPos; }
  QString LengthText() const { return m_strLen; }
  int Volume() const { return m_nVolume; }
  int RowNumber() const { return m_nRow; }
  int RowCount() const { return m_nRowCount; }
  int AnimationState() const { return m_nAnimState; }
  int Frame() const { return m_nFrame; }
  // The part of the title shown now.
  QString ShownTitle() const;
  // The transport picture shown now (cellular skin), empty in other modes.
  std::string AnimationBitmapShown() const;
  // Timer 77 (every 100 ms).
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The tool tip is the whole title.
  bool event(QEvent* event) override;

 private:
  const QPixmap& Bitmap(const std::string& name);
  void DrawDigits(QPainter& p, const QString& text, QPoint origin, QSize digit, int colonGap, const char* prefix,
                  const char* hyphen);
  void DrawTitle(QPainter& p, const QRect& box, Qt::Alignment vertical);
  void DrawRowNumber(QPainter& p, QPoint origin, QSize digit, const char* prefix, const char* hyphen);
  void DrawSegments(QPainter& p, int lit, int total, QRect first, QPoint step, const char* on, const char* off);
  void DrawLevels(QPainter& p, int total, QRect mono, QRect left, QRect right, QPoint step);

  int m_nSkinMode = 1;
  QString m_strPos = "00:00:00", m_strLen = "00:00:00", m_strTitle;
  int m_nScroll = 0, m_nTick = 0, m_nFrame = 0;
  bool m_bRestartScroll = false, m_bStereo = false;
  int m_nLevelLeft = 0, m_nLevelRight = 0, m_nVolume = 0;
  int m_nRow = 0, m_nRowCount = 0, m_nAnimState = 0;
  int m_nPosSeconds = 0, m_nLenSeconds = 0;
  std::map<std::string, QPixmap> m_bitmaps;
  QTimer* m_timer = nullptr;
};
