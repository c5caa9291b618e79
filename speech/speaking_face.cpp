/*
 * Draws a talking face by stacking bitmaps. FaceLayers picks image numbers for a viseme,
 * FaceBitmapId turns a number into a resource, and Create loads the pictures that Compose later
 * paints over white. SetViseme triggers the repaint, and until Create has run there is nothing but
 * the white ground to show.
 */
#include "speech/speaking_face.h"

#include <QPainter>

#include "platform/resources/resources.h"

namespace talvex {

std::vector<int> FaceLayers(int viseme) {
  std::vector<int> layers{0};
  // The overlay field of the drawing style holds the viseme's low four bits;
  // overlay n is image n, and there is no image 15.
  const int overlay = viseme & 0xF;
  if (overlay >= 1 && overlay <= 14) layers.push_back(overlay);
  // Viseme 20 gives overlay 4 and, as 20 % 6 is 2, image 14 on top: {0, 4, 14}.
  if (viseme % 6 == 2) layers.push_back(14);
  return layers;
}

int FaceBitmapId(int image) {
  if (image == 0) return 12160;
  if (image >= 1 && image <= 12) return 12162 + image;
  if (image == 13) return 12162;
  if (image == 14) return 12161;
  return 0;
}

}  // namespace talvex

bool CSpeakingFaceWnd::Create(QWidget* parent) {
  setParent(parent);
  setGeometry(0, 0, 10, 10);
  hide();
  for (int i = 0; i < 15; ++i) {
    QImage image = orv::CurrentResources().Bitmap(talvex::FaceBitmapId(i));
    if (!image.isNull()) {
      // Magenta is transparent.
      image = image.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < image.height(); ++y) {
        // The cast relies on the conversion above: in ARGB32 each pixel is one QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
          if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
      }
    }
    m_images[i] = image;
  }
  // Just the face is required; Compose skips a missing mouth picture.
  return !m_images[0].isNull();
}

void CSpeakingFaceWnd::SetViseme(int viseme) {
  if (viseme == m_nViseme) return;
  m_nViseme = viseme;
  // repaint() draws at once, so a shape shows even when several events are handled in one loop.
  repaint();
}

QImage CSpeakingFaceWnd::Compose() const {
  QImage out(kWidth, kHeight, QImage::Format_ARGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  for (int layer : talvex::FaceLayers(m_nViseme))
    if (!m_images[layer].isNull()) p.drawImage(0, 0, m_images[layer]);
  return out;
}

void CSpeakingFaceWnd::paintEvent(QPaintEvent*) {
  ++m_nPaints;
  QPainter p(this);
  p.drawImage(0, 0, Compose());
}
