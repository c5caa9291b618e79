/*
 * Turns a bitmap into a region by collecting, row by row, the runs of pixels that differ from one
 * key colour.
 */
#include "foundation/controls/region.h"

namespace ctl {

std::vector<QRect> RegionRuns(const QImage& bitmap, int colour) {
  std::vector<QRect> runs;
  if (bitmap.isNull()) return runs;
  QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  // A colour of -1 takes the key from the bottom-left pixel; the masks drop the top byte, so alpha
  // plays no part.
  QRgb key = colour == -1 ? image.pixel(0, h - 1) & 0xFFFFFF : static_cast<QRgb>(colour) & 0xFFFFFF;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = 0;
    while (x < w) {
      while (x < w && (row[x] & 0xFFFFFF) == key) ++x;
      int start = x;
      while (x < w && (row[x] & 0xFFFFFF) != key) ++x;
      // A row that ends in key pixels leaves x equal to start, which would add an empty run.
      if (x > start) runs.emplace_back(start, y, x - start, 1);
    }
  }
  return runs;
}

}  // namespace ctl

std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap, int colour) {
  // A null image gives nullopt, but an image wholly in the key colour gives an empty region.
  if (bitmap.isNull()) return std::nullopt;
  std::vector<QRect> runs = ctl::RegionRuns(bitmap, colour);
  QRegion region;
  // The runs are sorted by row and never touch within a row, as the region wants them.
  region.setRects(runs.data(), static_cast<int>(runs.size()));
  return region;
}
