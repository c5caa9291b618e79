// A window region from a bitmap: every pixel that is not the transparent
// colour. Colours are 0xRRGGBB; -1 takes the colour of the bitmap's
// bottom-left pixel.
#pragma once
#include <QImage>
#include <QRect>
#include <QRegion>
#include <optional>
#include <vector>

namespace ctl {
// The maximal runs of non-transparent pixels, one-pixel-high rectangles,
// rows from top to bottom and left to right within a row.
std::vector<QRect> RegionRuns(const QImage& bitmap, int colour);
}  // namespace ctl

// Null for a null bitmap; an empty region when every pixel is transparent.
// The region is built from all runs at once.
std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap, int colour);
