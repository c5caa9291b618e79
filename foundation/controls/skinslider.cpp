/*
 * Turns slider positions into pixels and mouse points back into positions, and paints the slider
 * from bitmaps. The ctl functions do the arithmetic on a SliderState; CSkinSlider fills it from
 * its members, keeps the resulting thumb rectangle and marker pixels, and draws by them in
 * Compose. A skin has to be loaded before SetBarRect, because the bar and control rectangles come
 * from the image sizes and Layout changes nothing while the control is empty. Mouse input reaches
 * MoveThumb through PosFromPoint; MoveThumb clamps and repaints without a signal, and the mouse
 * code reports through Notify.
 */
#include "foundation/controls/skinslider.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/controls/host.h"
#include "foundation/controls/region.h"

namespace ctl {

// The result is a left edge, so the way is the bar less one thumb width. With a bar from 10 to
// 110, a thumb 20 wide and a range of 0 to 100, value 50 gives 10 + 80 * 50 / 100 = 50. An empty
// range is caught before the division.
int MarkerToPixel(const SliderState& s, int value) {
  int range = s.maximum - s.minimum;
  if (value <= 0 || range == 0) return s.bar.left;
  return s.bar.left + (s.bar.right - s.thumbWidth - s.bar.left) * (value - s.minimum) / range;
}

std::optional<SliderLayout> LayoutSlider(const SliderState& s) {
  if (s.control.empty() || s.maximum < s.minimum) return std::nullopt;
  int range = s.maximum - s.minimum;
  SliderLayout out;
  if (!s.vertical) {
    out.thumb.left =
        s.bar.left + (range ? (s.bar.right - s.thumbWidth - s.bar.left) * (s.position - s.minimum) / range : 0);
    out.thumb.top = s.bar.top;
  } else {
    out.thumb.left = s.bar.left;
    out.thumb.top =
        s.bar.top + (range ? (s.bar.bottom - s.thumbHeight - s.bar.top) * (s.position - s.minimum) / range : 0);
  }
  out.thumb.right = out.thumb.left + s.thumbWidth;
  out.thumb.bottom = out.thumb.top + s.thumbHeight;
  // A second marker of 0 means no fill: both pixels go to the left edge, and Compose then draws
  // the last track from there, over the fill.
  if (range == 0 || s.marker2 == 0) {
    out.marker1Px = out.marker2Px = s.control.left;
  } else {
    // At its ends the fill leaves the bar: from 0 it begins at the edge of the control, and up to
    // the maximum it runs to the end of track C instead of stopping at the thumb's left edge.
    out.marker1Px = s.marker1 == 0 ? s.control.left : MarkerToPixel(s, s.marker1);
    out.marker2Px = s.marker2 == s.maximum ? s.control.left + s.trackCWidth : MarkerToPixel(s, s.marker2);
  }
  return out;
}

// The point is taken as the thumb's centre, so half a thumb is cut off each end of the bar. With a
// bar from 0 to 120, a thumb of 20 and a range of 0 to 100, the centre travels 100 pixels starting
// at 10; a point at 60 is 50 along and gives position 50. The offset is measured from the place
// before the move.
SliderMove SliderPosFromPoint(const SliderState& s, int pageStep, int coordinate, bool page) {
  int range = s.maximum - s.minimum;
  if (range <= 0) return {s.position, 0};
  int half = (s.vertical ? s.thumbHeight : s.thumbWidth) / 2;
  int lo = (s.vertical ? s.bar.top : s.bar.left) + half;
  int hi = (s.vertical ? s.bar.bottom : s.bar.right) - half;
  int span = hi - lo;
  int a = coordinate - lo;
  int h = (s.position - s.minimum) * span / range;
  if (page) return {h < a ? s.position + pageStep : s.position - pageStep, a - h};
  if (span <= 0) return {s.position, a - h};
  double exact = static_cast<double>(range) * a / span + s.minimum;
  // A point before the bar gives a value below the minimum; MoveThumb brings it back into the
  // range.
  return {static_cast<int>(std::lround(exact)), a - h};
}

SliderSkinIds DefaultSliderSkin(int type) {
  switch (type) {
    case 0: return {2413, 2414, 2411, 2412, 2217, 2217, 2218};
    case 1: return {2413, 2414, 2411, 2412, 2415, 2416, 2415};
    case 2: return {2413, 2414, 2411, 2412, 4006, 4006, 4004};
    case 3: return {2413, 2414, 2411, 2412, 12153, 12154, 12153};
    default: return {3046, 3047, 3048, 3045, 5269, 5270, 5269};
  }
}

}  // namespace ctl

namespace {
constexpr int kMaskBitmap = 3049;
constexpr int kTransparentBlack = 0x000000;
// Indexes into the images and regions of a CSkinImage; the order of ids in LoadThumbImages has to
// match.
enum { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3 };
}  // namespace

CSkinSlider::CSkinSlider(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

CSkinSlider::~CSkinSlider() { FreeSkin(); }

void CSkinSlider::FreeSkin() {
  m_thumbs.clear();
  m_trackA = m_trackB = m_trackC = CSkinImage();
}

// The type is kept even if loading fails, and it steers later work: SetPos sets the markers itself
// for types 0 and 2, and Compose chooses other tracks for type 1.
int CSkinSlider::LoadDefaultSkin(int type) {
  m_mask = ctl::BitmapImage(kMaskBitmap).convertToFormat(QImage::Format_RGB32);
  m_nType = type;
  ctl::SliderSkinIds ids = ctl::DefaultSliderSkin(type);
  return LoadSkinByIds(&ids.normal, &ids.pressed, &ids.hover, &ids.disabled, 1, ids.trackA, ids.trackB, ids.trackC,
                       kTransparentBlack);
}

int CSkinSlider::LoadSkinByIds(const int* normals, const int* presseds, const int* hovers, const int* disableds,
                               int count, int trackA, int trackB, int trackC, int colour) {
  return LoadSkin(normals, presseds, hovers, disableds, count, trackA, trackB, trackC, {}, false, colour);
}

// All or nothing: the old skin goes first, and one image that fails to load drops the rest and
// returns 0. The style options are read here, so changing them later has no effect until the next
// load.
int CSkinSlider::LoadSkin(const int* normals, const int* presseds, const int* hovers, const int* disableds, int count,
                          int trackA, int trackB, int trackC, const std::string& folder, bool fromFolder, int colour) {
  m_bVertical = m_bVerticalStyle;
  m_bTransparent = m_bTransparentStyle;
  FreeSkin();
  bool ok = LoadThumbImages(normals, presseds, hovers, disableds, count, folder, fromFolder, colour);
  CSkinImage* tracks[3] = {&m_trackA, &m_trackB, &m_trackC};
  int ids[3] = {trackA, trackB, trackC};
  for (int i = 0; ok && i < 3; ++i) {
    ok = LoadSkinImage(tracks[i]->bitmaps[0], tracks[i]->regions[0], ids[i], folder, fromFolder, colour);
    if (ok) {
      tracks[i]->width = tracks[i]->bitmaps[0].width();
      tracks[i]->height = tracks[i]->bitmaps[0].height();
    }
  }
  if (!ok) {
    FreeSkin();
    return 0;
  }
  m_nCurrentThumb = 0;
  return 1;
}

int CSkinSlider::LoadThumbImages(const int* normals, const int* presseds, const int* hovers, const int* disableds,
                                 int count, const std::string& folder, bool fromFolder, int colour) {
  if (count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    auto image = std::make_unique<CSkinImage>();
    int ids[4] = {normals[i], presseds[i], hovers[i], disableds[i]};
    for (int k = 0; k < 4; ++k)
      if (!LoadSkinImage(image->bitmaps[k], image->regions[k], ids[k], folder, fromFolder, colour)) {
        m_thumbs.clear();
        return 0;
      }
    image->width = image->bitmaps[kNormal].width();
    image->height = image->bitmaps[kNormal].height();
    m_thumbs.push_back(std::move(image));
  }
  return 1;
}

int CSkinSlider::LoadSkinImage(QImage& bitmap, QRegion& region, int id, const std::string& folder, bool fromFolder,
                               int colour) {
  if (fromFolder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    bitmap = QImage(QString::fromStdString(base + std::to_string(id) + ".png"));
    if (bitmap.isNull()) bitmap = QImage(QString::fromStdString(base + std::to_string(id) + ".bmp"));
  } else {
    bitmap = ctl::BitmapImage(id);
  }
  if (bitmap.isNull()) return 0;
  bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
  auto made = CreateRegionFromBitmap(bitmap, colour);
  if (!made) return 0;
  region = *made;
  return 1;
}

const CSkinImage* CSkinSlider::CurrentThumb() const {
  return m_nCurrentThumb < static_cast<int>(m_thumbs.size()) ? m_thumbs[m_nCurrentThumb].get() : nullptr;
}

ctl::SliderState CSkinSlider::State() const {
  ctl::SliderState s;
  s.bar = m_rcBar;
  s.control = m_rcControl;
  if (const CSkinImage* thumb = CurrentThumb()) {
    s.thumbWidth = thumb->width;
    s.thumbHeight = thumb->height;
  }
  s.vertical = m_bVertical;
  s.minimum = m_nMin;
  s.maximum = m_nMax;
  s.position = m_nPos;
  s.marker1 = m_nMarker1;
  s.marker2 = m_nMarker2;
  s.trackCWidth = m_trackC.width;
  return s;
}

void CSkinSlider::Layout() {
  auto layout = ctl::LayoutSlider(State());
  if (!layout) return;
  m_rcThumb = layout->thumb;
  m_nMarker1Px = layout->marker1Px;
  m_nMarker2Px = layout->marker2Px;
}

// Left and top of the insets are used as positions, right and bottom as distances from the far
// edge: on a horizontal track 200 wide, a right inset of 10 ends the bar at 190. Call it again
// after loading images of another size.
int CSkinSlider::SetBarRect(const ctl::Rect& insets, bool clickJumps) {
  m_rcBar = insets;
  m_bClickJumps = clickJumps;
  const CSkinImage* thumb = CurrentThumb();
  int thumbW = thumb ? thumb->width : 0, thumbH = thumb ? thumb->height : 0;
  m_rcControl = {0, 0, m_trackA.width, m_trackA.height};
  if (!m_bVertical) {
    m_rcBar.right = m_trackA.width - insets.right;
    m_rcBar.bottom = std::max(thumbH, m_trackA.height) - insets.bottom;
  } else {
    m_rcBar.right = std::max(m_trackA.width, thumbW) - insets.right;
    m_rcBar.bottom = m_trackA.height - insets.bottom;
  }
  Layout();
  if (!m_bTransparent) {
    resize(m_rcControl.width(), m_rcControl.height());
    update();
  }
  return 1;
}

void CSkinSlider::SetRange(int minimum, int maximum, bool relayout) {
  m_nMin = minimum;
  m_nMax = maximum;
  // A position left outside a new range would put the thumb off its bar.
  if (m_nMax >= m_nMin) m_nPos = std::clamp(m_nPos, m_nMin, m_nMax);
  // An empty range disables the slider, and any other range enables it, even after
  // EnableWindow(false).
  setEnabled(minimum != maximum);
  m_nPage = (maximum - minimum) / 5;
  if (relayout) {
    Layout();
    update();
  }
}

void CSkinSlider::SetMarkers(int marker1, int marker2, bool relayout) {
  m_nMarker1 = marker1;
  m_nMarker2 = marker2;
  if (relayout) {
    Layout();
    update();
  }
}

// Sends no signal. The drag check at the end matters when a scrolled handler calls SetPos:
// MouseMoveAt would take the mouse point as a new position and signal again from inside the first
// signal.
void CSkinSlider::SetPos(int pos) {
  if (m_nType == 0 || m_nType == 2) {
    m_nMarker1 = 0;
    m_nMarker2 = pos;
  }
  MoveThumb(pos);
  // The hover state follows a thumb that moved under or away from a resting mouse.
  if (!m_bDragging && isVisible()) MouseMoveAt(mapFromGlobal(QCursor::pos()));
}

void CSkinSlider::EnableWindow(bool enable) {
  setEnabled(enable);
  InvalidateBand(m_rcThumb);
}

// The old rectangle is saved before Layout overwrites it, since the place the thumb has left needs
// repainting too.
void CSkinSlider::MoveThumb(int pos) {
  if (m_nMax >= m_nMin) pos = std::clamp(pos, m_nMin, m_nMax);
  if (pos == m_nPos) return;
  ctl::Rect old = m_rcThumb;
  m_nPos = pos;
  Layout();
  InvalidateBand(old);
}

void CSkinSlider::InvalidateBand(const ctl::Rect& oldThumb) {
  // The band between the old and the new place of the thumb, across the control.
  QRect band;
  if (!m_bVertical) {
    int left = std::min(oldThumb.left, m_rcThumb.left), right = std::max(oldThumb.right, m_rcThumb.right);
    band = QRect(left, 0, right - left, height());
  } else {
    int top = std::min(oldThumb.top, m_rcThumb.top), bottom = std::max(oldThumb.bottom, m_rcThumb.bottom);
    band = QRect(0, top, width(), bottom - top);
  }
  // The volume fill ends at the thumb, so the band reaches back to the fill's end.
  band = band.united(QRect(std::min(m_nMarker2Px, band.left()), band.top(), 1, band.height()));
  // Here pos() is the widget's place in its parent, not the slider's value: a transparent slider
  // has the parent repaint the band, in the parent's coordinates.
  if (m_bTransparent && parentWidget()) parentWidget()->update(band.translated(pos()));
  else update(band);
}

int CSkinSlider::PosFromPoint(int coordinate, bool page) {
  ctl::SliderMove move = ctl::SliderPosFromPoint(State(), m_nPage, coordinate, page);
  if (m_nMax - m_nMin <= 0) return 0;
  MoveThumb(move.position);
  return move.offset;
}

// The tracks overlap and later ones win: the whole base, then track C from marker 1 to its end,
// then the last track from marker 2 to its end, so C stays visible only between the markers.
// Marker pixels 0 and 60 show the fill in columns 0 to 59. Type 1 has track B on both sides while
// enabled and track A while disabled. A vertical slider gets only the base and the thumb.
QImage CSkinSlider::Compose() const {
  QImage buffer(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  buffer.fill(palette().color(QPalette::Window));
  QPainter p(&buffer);
  const bool enabled = isEnabled();
  const QImage& first = (m_nType == 1 && enabled) ? m_trackB.bitmaps[0] : m_trackA.bitmaps[0];
  if (!first.isNull()) p.drawImage(0, 0, first);
  if (!m_bVertical) {
    const QImage& range = m_trackC.bitmaps[0];
    if (!range.isNull() && m_nMarker1Px < range.width())
      p.drawImage(m_nMarker1Px, 0, range, m_nMarker1Px, 0, range.width() - m_nMarker1Px, range.height());
    const QImage& after = (m_nType == 1 && !enabled) ? m_trackA.bitmaps[0] : m_trackB.bitmaps[0];
    if (!after.isNull() && m_nMarker2Px < after.width())
      p.drawImage(m_nMarker2Px, 0, after, m_nMarker2Px, 0, after.width() - m_nMarker2Px, after.height());
  }
  if (const CSkinImage* thumb = CurrentThumb()) {
    int state = !enabled ? kDisabled : m_bDragging ? kPressed : m_bHover ? kHover : kNormal;
    if (!m_mask.isNull()) {
      // OR turns pixels white where the mask is white and keeps them where it is black. AND then
      // puts the thumb's colour on the white pixels, as 0xFFFFFF & 0x336699 = 0x336699, and keeps
      // the track where the thumb image is white. The two steps can't be swapped.
      p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      p.drawImage(m_rcThumb.left, m_rcThumb.top, m_mask);
    }
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.drawImage(m_rcThumb.left, m_rcThumb.top, thumb->bitmaps[state]);
  }
  return buffer;
}

void CSkinSlider::paintEvent(QPaintEvent*) {
  // Composed off-screen and copied in one step, so dragging does not flicker.
  QPainter painter(this);
  painter.drawImage(0, 0, Compose());
}

bool CSkinSlider::InThumbRegion(QPoint pt, int image) const {
  const CSkinImage* thumb = CurrentThumb();
  return thumb && thumb->regions[image].contains(pt - QPoint(m_rcThumb.left, m_rcThumb.top));
}

// Page and end codes carry 0, so their receiver has to ask GetPos for the position.
void CSkinSlider::Notify(int code) {
  bool withPos = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
  emit scrolled(code, withPos ? m_nPos : 0);
}

void CSkinSlider::mousePressEvent(QMouseEvent* event) {
  QPoint pt = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    if (m_bContextMenu && QRect(m_rcThumb.left, m_rcThumb.top, m_rcThumb.width(), m_rcThumb.height()).contains(pt)) {
      if (IControlsHost* host = ControlsHost()) host->ShowSliderMenu(*this, mapToGlobal(pt));
      m_bHover = false;
      m_bCapture = false;
      InvalidateBand(m_rcThumb);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (InThumbRegion(pt, kHover)) {
    m_bDragging = true;
    InvalidateBand(m_rcThumb);
    Notify(SB_THUMBTRACK);
  } else if (pt.x() >= 0 && pt.x() <= m_rcBar.right && pt.y() >= 0 && pt.y() <= 20) {
    int offset = PosFromPoint(m_bVertical ? pt.y() : pt.x(), !m_bClickJumps);
    if (m_bClickJumps) Notify(SB_THUMBPOSITION);
    else Notify(offset > 0 ? SB_PAGERIGHT : SB_PAGELEFT);
  }
}

// m_bCapture remembers that the mouse was on the thumb, so the hover repaints only on entering or
// leaving. During a drag every move signals, even if the position stays the same.
void CSkinSlider::MouseMoveAt(QPoint pt) {
  bool inThumb = InThumbRegion(pt, kNormal);
  if (m_bCapture || m_bDragging) {
    if (m_bDragging) {
      PosFromPoint(m_bVertical ? pt.y() : pt.x(), false);
      Notify(SB_THUMBTRACK);
    } else if (!inThumb) {
      m_bHover = false;
      m_bCapture = false;
      InvalidateBand(m_rcThumb);
    }
  } else if (inThumb) {
    m_bHover = true;
    m_bCapture = true;
    InvalidateBand(m_rcThumb);
  }
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event) { MouseMoveAt(event->position().toPoint()); }

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint pt = event->position().toPoint();
  if (m_bDragging) {
    // Cleared before the signal, so that a SetPos in the handler no longer counts as part of the
    // drag.
    m_bDragging = false;
    Notify(SB_THUMBPOSITION);
  }
  if (!InThumbRegion(pt, kNormal) && m_bCapture) {
    m_bHover = false;
    m_bCapture = false;
  }
  InvalidateBand(m_rcThumb);
  Notify(SB_ENDSCROLL);
  // Brings the hover back when a jump or page has put the thumb under the mouse.
  MouseMoveAt(pt);
}

void CSkinSlider::leaveEvent(QEvent* event) {
  // Without a real capture the hover ends when the mouse leaves the slider.
  if (m_bCapture && !m_bDragging) {
    m_bHover = false;
    m_bCapture = false;
    InvalidateBand(m_rcThumb);
  }
  QWidget::leaveEvent(event);
}

void CSkinSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A slider placed after its position was set puts its thumb where the
  // position now lies.
  Layout();
  update();
}
