// CSkinPanel: the display of the compact player: row numbers, position and
// length, the title (scrolling once a second when long), the level bars and
// the volume gauge, drawn from the skin's bitmaps by name. It only stores
// what the controller and the time display give it, and paints.
#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "panes/time_display.h"

class QTimer;

class CSkinPanel : public QWidget, public ISkinPanel {
  Q_OBJECT
 public:
  explicit CSkinPanel(QWidget* parent = nullptr);
  // The skin mode (1 to 3) and the place in the player.
  void Create(int skinMode, int x, int y);

  // ISkinPanel (the time display forwards to it).
  void SetTime(int seconds) override;
  void SetLengthAndTitle(int seconds, const QString& title) override;
  void SetTitle(const QString& title) override;
  int GetSkinMode() override { return m_nSkinMode; }
  void SetLeftSegments(int count) override { m_nLevelLeft = count; }
  void SetRightSegments(int count) override { m_nLevelRight = count; }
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
  // The part of the title shown now.
  QString ShownTitle() const;
  // Timer 77 (every 100 ms).
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nSkinMode = 1;
  QString m_strPos = "00:00:00", m_strLen = "00:00:00", m_strTitle;
  int m_nScroll = 0, m_nTick = 0;
  int m_nLevelLeft = 0, m_nLevelRight = 0, m_nVolume = 0;
  int m_nRow = 0, m_nRowCount = 0, m_nAnimState = 0;
  int m_nPosSeconds = 0, m_nLenSeconds = 0;
  QPixmap m_back;
  QTimer* m_timer = nullptr;
};
