#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "foundation/controls/skinslider.h"
#include "foundation/controls/tests/test_host.h"

using ctl::SliderLayout;
using ctl::SliderMove;
using ctl::SliderState;

namespace {

// The main view's volume slider: track 60 x 20, thumb 11 x 20, no insets.
SliderState Volume(int pos, int minimum = 0, int maximum = 11) {
  SliderState s;
  s.bar = {0, 0, 60, 20};
  s.control = {0, 0, 60, 20};
  s.thumbWidth = 11;
  s.thumbHeight = 20;
  s.minimum = minimum;
  s.maximum = maximum;
  s.position = pos;
  s.marker1 = 0;
  s.marker2 = pos;  // a volume slider's fill runs up to the thumb
  s.trackCWidth = 60;
  return s;
}

std::vector<std::pair<int, int>> Codes(const QSignalSpy& spy) {
  std::vector<std::pair<int, int>> out;
  for (const auto& args : spy) out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
  return out;
}

}  // namespace

TEST(SliderLayout, ThumbAndFillPlaces) {
  struct Case {
    SliderState s;
    SliderLayout layout;
  } cases[] = {
      // At the maximum the thumb ends at the bar's end and the fill covers the track.
      {Volume(11), {{49, 0, 60, 20}, 0, 60}},
      {Volume(4), {{17, 0, 28, 20}, 0, 17}},
      {Volume(0), {{0, 0, 11, 20}, 0, 0}},
      // No range: the thumb at the start, both markers at the control's edge.
      {Volume(0, 0, 0), {{0, 0, 11, 20}, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl::LayoutSlider(c.s), c.layout) << c.s.position;
  SliderState bad = Volume(1, 5, 2);
  EXPECT_EQ(ctl::LayoutSlider(bad), std::nullopt);
  SliderState empty = Volume(1);
  empty.control = {};
  EXPECT_EQ(ctl::LayoutSlider(empty), std::nullopt);
}

TEST(SliderLayout, PositionFromAPoint) {
  struct Case {
    SliderState s;
    int page;
    int x;
    bool paging;
    SliderMove move;
  } cases[] = {
      // The span runs from 5 to 55; positions round half away from zero.
      {Volume(8), 2, 30, false, {6, 25 - 36}},  // 11 x 25 / 50 = 5.5 -> 6
      {Volume(8), 2, 20, false, {3, 15 - 36}},  // 3.3 -> 3
      {Volume(8), 2, 0, false, {-1, -5 - 36}},  // left of the span: clamped later by the thumb
      {Volume(8), 2, 20, true, {6, 15 - 36}},   // a page towards the point
      {Volume(3), 2, 50, true, {5, 45 - 13}},  {Volume(2, -10, 10), 4, 5, false, {-10, 0 - 30}},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl::SliderPosFromPoint(c.s, c.page, c.x, c.paging), c.move) << c.x;
  // A bar no wider than its thumb has no span: the position stays.
  SliderState narrow = Volume(3);
  narrow.bar = {0, 0, 10, 20};
  EXPECT_EQ(ctl::SliderPosFromPoint(narrow, 2, 7, false).position, 3);
  // No range: nothing moves.
  EXPECT_EQ(ctl::SliderPosFromPoint(Volume(0, 0, 0), 0, 30, false), (SliderMove{0, 0}));
}

TEST(SliderLayout, BuiltInSkins) {
  auto volume = ctl::DefaultSliderSkin(0);
  EXPECT_EQ((std::array{volume.trackA, volume.trackB, volume.trackC}), (std::array{2217, 2217, 2218}));
  auto speed = ctl::DefaultSliderSkin(1);
  EXPECT_EQ((std::array{speed.normal, speed.trackB}), (std::array{2413, 2416}));
  auto recorder = ctl::DefaultSliderSkin(7);
  EXPECT_EQ((std::array{recorder.normal, recorder.pressed, recorder.hover, recorder.disabled, recorder.trackB}),
            (std::array{3046, 3047, 3048, 3045, 5270}));
}

class SliderWidget : public ::testing::Test {
 protected:
  void Make(int type, int minimum, int maximum, int pos, bool clickJumps) {
    ASSERT_EQ(slider.LoadDefaultSkin(type), 1);
    slider.SetRange(minimum, maximum, false);
    slider.SetBarRect({0, 0, 0, 0}, clickJumps);
    slider.SetPos(pos);
    window.resize(200, 60);
    window.show();
  }
  QWidget window;
  CSkinSlider slider{&window};
};

TEST_F(SliderWidget, SizesItselfToItsTrackAndDisablesWithoutARange) {
  Make(0, 0, 11, 11, true);
  EXPECT_EQ(slider.size(), QSize(60, 20));
  EXPECT_EQ(slider.ThumbRect().right, slider.BarRect().right);
  EXPECT_EQ(slider.Marker2Pixel(), 60);
  slider.SetRange(0, 0, true);
  EXPECT_FALSE(slider.isEnabled());
  // The speed slider's page step is 0: paging does not move it.
  slider.LoadDefaultSkin(1);
  slider.SetRange(0, 4, true);
  EXPECT_EQ(slider.GetPageStep(), 0);
}

TEST_F(SliderWidget, AClickJumpsToTheRoundedPositionUnderIt) {
  Make(0, 0, 11, 8, true);
  QSignalSpy spy(&slider, &CSkinSlider::scrolled);
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_EQ(slider.GetPos(), 6);
  EXPECT_EQ(Codes(spy),
            (std::vector<std::pair<int, int>>{{CSkinSlider::SB_THUMBPOSITION, 6}, {CSkinSlider::SB_ENDSCROLL, 0}}));
}

TEST_F(SliderWidget, WithoutJumpsAClickPagesTowardsIt) {
  Make(0, 0, 20, 10, false);
  QSignalSpy spy(&slider, &CSkinSlider::scrolled);
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(2, 10));
  EXPECT_EQ(slider.GetPos(), 6);  // down by (20 - 0) / 5
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(58, 10));
  EXPECT_EQ(slider.GetPos(), 10);
  EXPECT_EQ(Codes(spy), (std::vector<std::pair<int, int>>{{CSkinSlider::SB_PAGELEFT, 0},
                                                          {CSkinSlider::SB_ENDSCROLL, 0},
                                                          {CSkinSlider::SB_PAGERIGHT, 0},
                                                          {CSkinSlider::SB_ENDSCROLL, 0}}));
}

TEST_F(SliderWidget, ADragReportsEveryMoveThenThePositionAndTheEnd) {
  Make(0, 0, 11, 0, true);
  QSignalSpy spy(&slider, &CSkinSlider::scrolled);
  QTest::mouseMove(&slider, QPoint(5, 10));
  EXPECT_TRUE(slider.IsHover());
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_TRUE(slider.IsDragging());
  QTest::mouseMove(&slider, QPoint(20, 10));
  QTest::mouseMove(&slider, QPoint(30, 10));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_FALSE(slider.IsDragging());
  EXPECT_EQ(Codes(spy), (std::vector<std::pair<int, int>>{{CSkinSlider::SB_THUMBTRACK, 0},
                                                          {CSkinSlider::SB_THUMBTRACK, 3},
                                                          {CSkinSlider::SB_THUMBTRACK, 6},
                                                          {CSkinSlider::SB_THUMBPOSITION, 6},
                                                          {CSkinSlider::SB_ENDSCROLL, 0}}));
  // The mouse still rests on the thumb, which shows its hover image; moving off ends that.
  EXPECT_TRUE(slider.IsHover());
  QTest::mouseMove(&slider, QPoint(2, 10));
  EXPECT_FALSE(slider.IsHover());
}

TEST_F(SliderWidget, TheThumbIsDrawnThroughItsMask) {
  Make(0, 0, 11, 0, true);
  QImage picture = slider.Compose();
  QImage track = ctl::BitmapImage(2217).convertToFormat(QImage::Format_RGB32);
  // Outside the thumb's shape (its corner) the track shows; inside, the thumb.
  EXPECT_EQ(picture.pixel(0, 0), track.pixel(0, 0));
  QImage thumb = ctl::BitmapImage(2413).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(picture.pixel(5, 10), thumb.pixel(5, 10));
  slider.SetRange(0, 0, true);
  QImage disabled = ctl::BitmapImage(2412).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(slider.Compose().pixel(5, 10), disabled.pixel(5, 10));
}
