// CSkinSlider: the slider of the skinned windows (volume, playback speed,
// the compact player's volume, the speech rate, the recorder's position).
// Everything is drawn from bitmaps: a track, a second track image for the
// range between two markers (the volume fill up to the thumb) and a thumb
// with four state images. It reports every change with the scroll codes a
// standard slider sends, through the scrolled signal.
#pragma once
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/controls/skin.h"

namespace ctl {

// The slider's geometry and values, as the layout rules read them.
struct SliderState {
  Rect bar;      // where the thumb moves
  Rect control;  // (0, 0, track width, track height)
  int thumbWidth = 0, thumbHeight = 0;
  bool vertical = false;
  int minimum = 0, maximum = 0, position = 0;
  int marker1 = 0, marker2 = 0;
  int trackCWidth = 0;
};
struct SliderLayout {
  Rect thumb;
  int marker1Px = 0, marker2Px = 0;
  bool operator==(const SliderLayout&) const = default;
};
// Nothing while the control rectangle is empty or the maximum is below the minimum.
std::optional<SliderLayout> LayoutSlider(const SliderState& s);
// The thumb's left edge at a value.
int MarkerToPixel(const SliderState& s, int value);

struct SliderMove {
  int position;  // the new position (not yet clamped to the range)
  int offset;    // the point's distance beyond the thumb's place
  bool operator==(const SliderMove&) const = default;
};
// The position under a point (rounded), or one page step towards it. A bar
// no wider than its thumb leaves the position where it is.
SliderMove SliderPosFromPoint(const SliderState& s, int pageStep, int coordinate, bool page);

// The built-in images of a skin type: thumbs (normal, pressed, hover,
// disabled) and tracks A, B and C.
struct SliderSkinIds {
  int normal, pressed, hover, disabled;
  int trackA, trackB, trackC;
};
SliderSkinIds DefaultSliderSkin(int type);

}  // namespace ctl

// Four images (normal, pressed, hover, disabled) with their regions
// without the transparent colour, and the normal image's size.
struct CSkinImage {
  std::array<QImage, 4> bitmaps;
  std::array<QRegion, 4> regions;
  int width = 0, height = 0;
};

class CSkinSlider : public QWidget {
  Q_OBJECT
 public:
  enum ScrollCode { SB_PAGELEFT = 2, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_ENDSCROLL = 8 };

  explicit CSkinSlider(QWidget* parent = nullptr);
  ~CSkinSlider() override;

  // Options the window styles gave (set before loading a skin).
  void SetVerticalStyle(bool vertical) { m_bVerticalStyle = vertical; }
  void SetTransparentStyle(bool transparent) { m_bTransparentStyle = transparent; }
  // A right click on the thumb opens the context menu (the host's).
  void SetContextMenu(bool on) { m_bContextMenu = on; }

  int LoadDefaultSkin(int type);
  int LoadSkinByIds(const int* normals, const int* presseds, const int* hovers, const int* disableds, int count,
                    int trackA, int trackB, int trackC, int colour);
  // With fromFolder the images are the files "<id>.png" or "<id>.bmp" in the folder.
  int LoadSkin(const int* normals, const int* presseds, const int* hovers, const int* disableds, int count, int trackA,
               int trackB, int trackC, const std::string& folder, bool fromFolder, int colour);
  int LoadThumbImages(const int* normals, const int* presseds, const int* hovers, const int* disableds, int count,
                      const std::string& folder, bool fromFolder, int colour);
  int LoadSkinImage(QImage& bitmap, QRegion& region, int id, const std::string& folder, bool fromFolder, int colour);

  int SetBarRect(const ctl::Rect& insets, bool clickJumps);
  void SetRange(int minimum, int maximum, bool relayout);
  void SetMarkers(int marker1, int marker2, bool relayout);
  void SetPos(int pos);
  int GetPos() const { return m_nPos; }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  int GetPageStep() const { return m_nPage; }
  void EnableWindow(bool enable);
  void MoveThumb(int pos);
  // Moves the thumb to the point (or a page towards it); the point's
  // distance beyond the thumb's place.
  int PosFromPoint(int coordinate, bool page);

  int SkinType() const { return m_nType; }
  bool IsHover() const { return m_bHover; }
  bool IsDragging() const { return m_bDragging; }
  ctl::Rect ThumbRect() const { return m_rcThumb; }
  ctl::Rect BarRect() const { return m_rcBar; }
  int Marker1Pixel() const { return m_nMarker1Px; }
  int Marker2Pixel() const { return m_nMarker2Px; }
  // The composed picture of the slider as it paints it.
  QImage Compose() const;

 signals:
  // The scroll code, and the position for SB_THUMBTRACK and SB_THUMBPOSITION.
  void scrolled(int code, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ctl::SliderState State() const;
  void Layout();
  void InvalidateBand(const ctl::Rect& oldThumb);
  void MouseMoveAt(QPoint pt);
  bool InThumbRegion(QPoint pt, int image) const;
  const CSkinImage* CurrentThumb() const;
  void FreeSkin();
  void Notify(int code);

  int m_nType = 0;
  bool m_bContextMenu = false;
  QImage m_mask;
  int m_nPos = 0, m_nMin = 0, m_nMax = 0, m_nPage = 0;
  ctl::Rect m_rcThumb, m_rcBar, m_rcControl;
  int m_nMarker1 = 0, m_nMarker2 = 0;
  bool m_bVerticalStyle = false, m_bTransparentStyle = false;
  bool m_bVertical = false, m_bTransparent = false, m_bClickJumps = false;
  bool m_bHover = false, m_bDragging = false, m_bCapture = false;
  std::vector<std::unique_ptr<CSkinImage>> m_thumbs;
  int m_nCurrentThumb = 0;
  CSkinImage m_trackA, m_trackB, m_trackC;
  int m_nMarker1Px = 0, m_nMarker2Px = 0;
};
