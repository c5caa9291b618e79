/*
 * Draws the time and level strip from numbered resource bitmaps. The setters turn seconds and
 * peaks into texts and segment counts and ask for a repaint; paintEvent then has Compose build the
 * whole strip in an image and copies it to the widget in one step. SetLength has to come before
 * SetPosition, which limits the position to the length known at that moment.
 */
#include "recorder/recorder_counter.h"

#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "platform/resources/resources.h"

namespace rec {

std::string TimeText(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

int SegmentsFor(int peak) {
  // Widening to long long before taking the absolute value and multiplying avoids int overflow. A
  // peak of 16384 gives 17 (17.5 cut down), and -32768 gives 35.
  const long long n = std::llabs(static_cast<long long>(peak)) * kSegments / kFullScale;
  return static_cast<int>(std::min<long long>(n, kSegments));
}

std::vector<std::pair<int, int>> FrameTiles(int width) {
  std::vector<std::pair<int, int>> tiles{{3019, 0}};
  // A strip too narrow for a middle piece worth drawing shows its two ends.
  if (width - 32 > 16)
    for (int x = 16; x < width - 16; x += 128) tiles.push_back({3020, x});
  // Last in the list, so it is painted over whatever the last middle piece has past this point: at
  // width 300 the middle pieces start at 16, 144 and 272, the end at 284.
  tiles.push_back({3021, width - 16});
  return tiles;
}

}  // namespace rec

namespace {

QPixmap Bitmap(int id) { return QPixmap::fromImage(orv::CurrentResources().Bitmap(id)); }

}  // namespace

RecorderCounter::RecorderCounter(QWidget* parent) : QWidget(parent) {
  setObjectName("RecorderCounter");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void RecorderCounter::Create(QWidget* parent) {
  setParent(parent);
  setGeometry(10, 10, 10, 10);
  hide();
}

void RecorderCounter::SetPosition(int seconds) {
  m_strPosition = rec::TimeText(std::min(seconds, m_nLength));
  Redraw();
}

void RecorderCounter::SetLength(int seconds) {
  m_nLength = seconds;
  m_strLength = rec::TimeText(seconds);
  Redraw();
}

void RecorderCounter::SetLevels(int left, int right) {
  m_nLeft = rec::SegmentsFor(left);
  m_nRight = rec::SegmentsFor(right);
  Redraw();
}

void RecorderCounter::Redraw() { update(); }

void RecorderCounter::DrawText(QPainter& p, const std::string& text, int x0) const {
  p.drawPixmap(x0 + 12, 22, Bitmap(3022));
  int x = x0;
  for (char c : text) {
    int id = 0, width = 11;
    if (c >= '0' && c <= '9') {
      id = 3007 + (c - '0');
    } else if (c == ':') {
      id = 3018;
      width = 9;
    } else if (c == '.') {
      id = 3124;
      width = 7;
    } else if (c == '-') {
      id = 3023;
    }
    if (id) p.drawPixmap(x, 5, Bitmap(id));
    // An unknown character draws nothing but still takes 12 pixels. "00:00:00" takes six times 12
    // and twice 10, 92 in all, so the position text from 61 ends before the bitmap at 161.
    x += width + 1;
  }
}

QImage RecorderCounter::Compose() const {
  // A QImage of zero width or height is null and cannot be painted on.
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(QColor(168, 179, 230));
  QPainter p(&image);
  for (auto [id, x] : rec::FrameTiles(width())) p.drawPixmap(x, 0, Bitmap(id));
  DrawText(p, m_strPosition, 61);
  p.drawPixmap(161, 5, Bitmap(3006));
  DrawText(p, m_strLength, 180);
  p.drawPixmap(338, 7, Bitmap(3005));
  const QPixmap lit = Bitmap(3025), unlit = Bitmap(3024);
  for (int i = 0; i < rec::kSegments; ++i) {
    p.drawPixmap(349 + 4 * i, 7, i < m_nLeft ? lit : unlit);
    p.drawPixmap(349 + 4 * i, 17, i < m_nRight ? lit : unlit);
  }
  return image;
}

void RecorderCounter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Compose());
}
