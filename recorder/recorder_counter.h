// RecorderCounter: the recorder window's display strip: position and
// length as hours, minutes and seconds in bitmap digits, and a level meter
// of 35 segments for each channel. The window feeds it; it keeps nothing
// else.
#pragma once
#include <QPixmap>
#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace rec {

constexpr int kSegments = 35;
constexpr int kFullScale = 32768;

// "%02d:%02d:%02d"; the hours are not limited to two digits.
std::string TimeText(int seconds);
// Lit segments of a peak: floor(|peak| x 35 / 32768), at most 35.
int SegmentsFor(int peak);
// The frame's pieces in a strip of `width`: (bitmap id, x); the middle
// tiles only when more than 16 pixels lie between the two ends.
std::vector<std::pair<int, int>> FrameTiles(int width);

}  // namespace rec

class RecorderCounter : public QWidget {
  Q_OBJECT
 public:
  explicit RecorderCounter(QWidget* parent = nullptr);

  // Makes the child window at (10, 10)-(20, 20); the parent places it.
  void Create(QWidget* parent);
  void SetPosition(int seconds);
  void SetLength(int seconds);
  void SetLevels(int left, int right);

  const std::string& PositionText() const { return m_strPosition; }
  const std::string& LengthText() const { return m_strLength; }
  int LeftSegments() const { return m_nLeft; }
  int RightSegments() const { return m_nRight; }
  int LengthSeconds() const { return m_nLength; }

  // The strip as it paints it.
  QImage Compose() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Redraw();
  void DrawText(class QPainter& p, const std::string& text, int x0) const;

  std::string m_strPosition = "00:00:00";
  std::string m_strLength = "00:00:00";
  int m_nLeft = 0, m_nRight = 0;
  int m_nLength = 0;
};
