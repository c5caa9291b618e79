// CTimeDisplay: the skinned strip of the main view that shows the play
// position and the length of the current recording as digit images, a
// scrolling status text and the level meters. While the compact player is
// shown every setter goes to its display panel instead.
#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <map>

class QTimer;

// The compact player's display panel, as the time display forwards to it.
class ISkinPanel {
 public:
  virtual ~ISkinPanel() = default;
  virtual void SetTime(int value) = 0;
  virtual void SetLengthAndTitle(int length, const QString& title) = 0;
  virtual void SetTitle(const QString& title) = 0;
  virtual int GetSkinMode() = 0;  // 1, 2 or 3
  virtual void SetLeftSegments(int count) = 0;
  virtual void SetRightSegments(int count) = 0;
  // Whether the right channel's bar is shown.
  virtual void SetStereo(bool) {}
  virtual void RepaintNow() = 0;
};

namespace panes {

// "%02d:%02d:%02d" of whole seconds (mode 1), "%02d:%02d:%02d.%01d" of
// tenths (mode 0).
QString FormatClock(int value, int mode);
// The dashes a display shows for no time.
QString NoTimeText(int mode);
// Lit segments for a peak: 1 from 1024 on, plus one per multiple of step
// below the peak, at most steps of them.
int LevelSegments(int peak, int step, int steps);
// The part of a status text shown from a scroll index (the text followed
// by two blanks when longer than `width` characters).
QString ScrolledStatus(const QString& text, int index, int width);
// The scroll index after a timer tick.
int NextScrollIndex(int index, int textLength, bool newStatus);

}  // namespace panes

class CTimeDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit CTimeDisplay(QWidget* parent = nullptr);
  ~CTimeDisplay() override;

  // mode 1 whole seconds, 0 tenths of a second.
  void Create(QWidget* parent, int mode);
  void SetTime(int value);
  void SetLengthAndStatus(int length, const QString& status);
  void SetStatusText(const QString& text);
  void SetLevels(int leftPeak, int rightPeak);
  // Timer 50 (every second): scrolls the status text.
  void OnTimer();

  int GetMode() const { return m_nMode; }
  QString GetPositionText() const { return m_strPosition; }
  QString GetLengthText() const { return m_strLength; }
  QString GetStatusText() const { return m_strStatus; }
  QString GetShownStatus() const;
  // The shown part as it is drawn: cut with an ellipsis to the room before
  // the position's digits.
  QString GetDrawnStatus() const;
  // Where the status text is drawn.
  QRect StatusRect() const;
  int GetLengthSeconds() const { return m_nLength; }
  int GetLeftLevel() const { return m_nLeft; }
  int GetRightLevel() const { return m_nRight; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void LoadImages();
  QFont StatusFont() const;
  int DrawDigits(QPainter& painter, int x, const QString& text);

  QString m_strPosition = QStringLiteral("00:00:00");
  QString m_strLength = QStringLiteral("00:00:00");
  QString m_strStatus;
  int m_nScroll = 0;
  std::map<int, QPixmap> m_images;
  int m_nLeft = 0, m_nRight = 0;
  int m_nMode = 1;
  int m_nLength = 0;
  bool m_bNewStatus = false;
  QTimer* m_timer;
};
