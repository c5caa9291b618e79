// The waveform view as a user meets it: what it draws (grabbed into an
// image) and what the mouse does on it.
#include "operations/waveedit/wave_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <map>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "media/audio/wave_file.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "operations/waveedit/tests/editor_test_env.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"

namespace {

using waveedit::CWaveEditDlg;
using waveedit::CWaveView;
namespace fs = std::filesystem;

const QColor kBand(0, 13, 77), kSelection(255, 242, 178), kWave(0, 255, 213), kWaveSelected(0, 43, 255),
    kWaveOff(103, 103, 103), kGrid(77, 86, 131), kGridSelected(178, 169, 124), kFullScale(0, 43, 255),
    kFullScaleSelected(255, 212, 0), kTimeGrid(0, 28, 166), kTick(226, 230, 247), kCursor(255, 0, 0),
    kFrame(141, 155, 222);

// A 16-bit WAV file of interleaved samples.
std::string Wave16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  CWaveFile f;
  EXPECT_EQ(f.Create(path, rate, 16 * channels, channels, 0), 1);
  const int bytes = static_cast<int>(samples.size() * 2);
  EXPECT_EQ(f.Write(samples.data(), bytes), bytes);
  EXPECT_EQ(f.FinishWrite(), 1);
  return path;
}

class WaveViewTest : public ::testing::Test, protected waveedit::test::EditorTestEnv {
 protected:
  orv::test::TempDir dir;
  std::unique_ptr<CWaveEditDlg> dlg;

  // Opens the editor on a work copy of those samples and shows it.
  CWaveView* Open(int rate, int channels, const std::vector<int16_t>& samples) {
    fs::create_directories(dir.Path("WaveEdit"));
    std::string work = Wave16(dir.Path("WaveEdit/waveedit.wav"), rate, channels, samples);
    dlg = std::make_unique<CWaveEditDlg>();
    EXPECT_TRUE(dlg->OpenFile(work, {}, "test"));
    dlg->show();
    QApplication::processEvents();
    return dlg->View();
  }
  waveedit::CWaveEditor& Engine() { return dlg->Engine(); }
  // The rows of column x (from the waveform's left) that hold colour c.
  static std::pair<int, int> RowsOf(const QImage& shot, int x, const QColor& c, int from, int to) {
    int top = -1, bottom = -1;
    for (int y = from; y < to; ++y)
      if (shot.pixelColor(x, y) == c) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }
};

// A sine of `period` frames at amplitude `amp`.
std::vector<int16_t> Sine(int frames, double period, double amp, int channels = 1) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch) s.push_back(static_cast<int16_t>(amp * std::sin(2 * M_PI * i / period)));
  return s;
}

// Zoomed in until a frame spans several columns, the waveform is still one
// line: each column joins the one before it, as the samples follow each other.
TEST_F(WaveViewTest, ZoomedInWaveformIsOneConnectedLine) {
  CWaveView* view = Open(8000, 1, Sine(8000, 8, 20000));
  auto& e = Engine();
  while (e.VisibleFrames() * 3 > view->WaveWidth()) e.ZoomIn();
  ASSERT_GT(e.VisibleFrames(), 10);
  // Away from the cursor and the (empty) selection at frame 0.
  e.SetCursor(e.TotalFrames());
  e.SetSelection(e.TotalFrames(), e.TotalFrames());
  QImage shot = view->grab().toImage();
  if (const char* keep = std::getenv("ORV_SHOT_DIR")) shot.save(QString(keep) + "/wave_view_zoomed.png");
  int left = view->WaveLeft(), h = view->height();
  auto prev = RowsOf(shot, left + 1, kWave, 20, h);
  int joined = 0;
  for (int x = 2; x < view->WaveWidth(); ++x) {
    auto rows = RowsOf(shot, left + x, kWave, 20, h);
    ASSERT_GE(rows.first, 0) << "column " << x;
    ASSERT_TRUE(rows.first <= prev.second + 1 && prev.first <= rows.second + 1)
        << "column " << x << " rows " << rows.first << ".." << rows.second << " after " << prev.first << ".."
        << prev.second;
    prev = rows;
    ++joined;
  }
  EXPECT_GT(joined, 100);
}

// An empty selection is a one-column line; the waveform crossing it takes
// the selection's colour there like in any selected column.
TEST_F(WaveViewTest, EmptySelectionIsAOneColumnLineInTheSelectionsColours) {
  CWaveView* view = Open(8000, 1, Sine(8000, 400, 20000));
  auto& e = Engine();
  e.SetCursor(0);
  int64_t f = e.TotalFrames() / 2 + 100;
  e.SetSelection(f, f);
  int x = view->WaveLeft() + view->ColumnOf(f);
  QImage shot = view->grab().toImage();
  int h = view->height();
  EXPECT_GE(RowsOf(shot, x, kWaveSelected, 20, h).first, 0);
  EXPECT_GE(RowsOf(shot, x, kSelection, 20, h).first, 0);
  EXPECT_LT(RowsOf(shot, x + 1, kSelection, 20, h).first, 0);
  EXPECT_LT(RowsOf(shot, x - 1, kSelection, 20, h).first, 0);
}

// A click on the waveform starts a new selection there; the play cursor
// stays where it was (it moves by its handle, by playing and by stopping),
// so Play without a selection still starts at the cursor.
TEST_F(WaveViewTest, AClickStartsASelectionAndLeavesTheCursor) {
  CWaveView* view = Open(8000, 1, Sine(16000, 100, 10000));
  auto& e = Engine();
  e.SetCursor(4000);
  int y = 20 + (view->height() - 20) / 2 + 10;
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + 300, y));
  EXPECT_EQ(e.SelStart(), view->FrameAt(300));
  EXPECT_EQ(e.SelStop(), view->FrameAt(300));
  EXPECT_EQ(e.Cursor(), 4000);
  dlg->Play(false);
  ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying);
  EXPECT_EQ(e.Cursor(), 4000);
  clock.Advance(100);
  view->OnTimer();
  EXPECT_EQ(e.Cursor(), 4800);
  dlg->StopPlayback();
}

// With the left channel alone chosen the right channel's band (the bottom
// one) is grey, shows no selection and takes no clicks; its edges offer no
// sizing cursor. The top band works as usual.
TEST_F(WaveViewTest, SwitchedOffChannelIsGreyWithoutSelectionAndIgnoresTheMouse) {
  CWaveView* view = Open(8000, 2, Sine(16000, 200, 16000, 2));
  auto& e = Engine();
  QTest::mouseClick(dlg->Button(CWaveEditDlg::kLeftOnly), Qt::LeftButton);
  ASSERT_EQ(e.ChannelModeNow(), waveedit::kLeftOnly);
  e.SetSelection(4000, 8000);
  int band = (view->height() - 20 - 3) / 2;
  int topMid = 20 + band / 2, bottomMid = 20 + band + 3 + band / 2;
  int left = view->WaveLeft();
  int inside = left + view->ColumnOf(6000), outside = left + view->ColumnOf(12000);
  QImage shot = view->grab().toImage();
  auto count = [&](int x0, int x1, int y0, int y1, const QColor& c) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) n += shot.pixelColor(x, y) == c;
    return n;
  };
  int w = view->WaveWidth();
  EXPECT_GT(count(left, left + w, 20, 20 + band, kWave), 0);
  EXPECT_GT(count(left, left + w, 20, 20 + band, kSelection), 0);
  EXPECT_GT(count(left, left + w, 23 + band, 23 + 2 * band, kWaveOff), 0);
  EXPECT_EQ(count(left, left + w, 23 + band, 23 + 2 * band, kWave), 0);
  EXPECT_EQ(count(left, left + w, 23 + band, 23 + 2 * band, kWaveSelected), 0);
  EXPECT_EQ(count(left, left + w, 23 + band, 23 + 2 * band, kSelection), 0);
  EXPECT_GT(count(inside, inside + 1, 20, 20 + band, kSelection), 0);
  EXPECT_EQ(count(outside, outside + 1, 20, 20 + band, kSelection), 0);

  // Clicks and drags in the grey band change nothing.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(outside, bottomMid + 5));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(left + view->ColumnOf(8000), bottomMid + 5));
  QTest::mouseMove(view, QPoint(outside, bottomMid + 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(outside, bottomMid + 5));
  EXPECT_EQ(e.SelStart(), 4000);
  EXPECT_EQ(e.SelStop(), 8000);
  // Over the selection's end the top band offers the sizing cursor, the grey one does not.
  int end = left + view->ColumnOf(8000);
  QTest::mouseMove(view, QPoint(end, topMid + 5));
  EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(view, QPoint(end, bottomMid + 5));
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
  // The top band's edge drags as usual.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(end, topMid + 5));
  QTest::mouseMove(view, QPoint(outside, topMid + 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(outside, topMid + 5));
  EXPECT_EQ(e.SelStop(), view->FrameAt(outside - left));
  // Right only: the top band is the grey one.
  QTest::mouseClick(dlg->Button(CWaveEditDlg::kLeftOnly), Qt::LeftButton);
  QTest::mouseClick(dlg->Button(CWaveEditDlg::kRightOnly), Qt::LeftButton);
  ASSERT_EQ(e.ChannelModeNow(), waveedit::kRightOnly);
  shot = view->grab().toImage();
  EXPECT_GT(count(left, left + w, 20, 20 + band, kWaveOff), 0);
  EXPECT_EQ(count(left, left + w, 20, 20 + band, kSelection), 0);
  EXPECT_GT(count(left, left + w, 23 + band, 23 + 2 * band, kSelection), 0);
  int64_t stop = e.SelStop();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(left + 10, topMid + 5));
  EXPECT_EQ(e.SelStop(), stop);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(left + 10, bottomMid + 5));
  EXPECT_EQ(e.SelStop(), view->FrameAt(10));
}

// The colours of the drawing: band, selection, waveform inside and outside
// the selection, the amplitude grid and its full-scale lines (each in its
// selection colour across the selection), the scale's ticks and the cursor.
TEST_F(WaveViewTest, BandSelectionGridAndCursorColours) {
  std::vector<int16_t> s(80000, 0);
  s[40000] = 30000;  // the automatic vertical zoom shows full scale
  CWaveView* view = Open(8000, 1, s);
  auto& e = Engine();
  ASSERT_EQ(e.VZoom(), 16);
  e.SetSelection(10000, 30000);
  e.SetCursor(60000);
  QImage shot = view->grab().toImage();
  int left = view->WaveLeft(), band = view->height() - 20, mid = 20 + band / 2;
  int in = left + view->ColumnOf(20000), out = left + view->ColumnOf(50000);
  int right = left + view->WaveWidth();
  int full = -1, grid = -1;
  for (const waveedit::ScaleLine& line : waveedit::ScaleLines(false, 16, band)) {
    if (line.value == 30000) full = 20 + line.y;
    if (line.value == 10000) grid = 20 + line.y;
  }
  ASSERT_GE(full, 0);
  ASSERT_GE(grid, 0);
  struct Probe {
    const char* what;
    int x, y;
    QColor colour;
  } probes[] = {
      {"band", out, mid - 5, kBand},
      {"selection", in, mid - 5, kSelection},
      {"waveform", out, mid, kWave},
      {"waveform selected", in, mid, kWaveSelected},
      {"full scale", out, full, kFullScale},
      {"full scale selected", in, full, kFullScaleSelected},
      {"grid", out, grid, kGrid},
      {"grid selected", in, grid, kGridSelected},
      {"scale tick", right + 4, grid, kTick},
      {"cursor", left + view->ColumnOf(60000), mid - 5, kCursor},
      {"left margin", 3, mid - 5, kFrame},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(shot.pixelColor(p.x, p.y).name().toStdString(), p.colour.name().toStdString()) << p.what;
  if (const char* keep = std::getenv("ORV_SHOT_DIR")) shot.save(QString(keep) + "/wave_view_colours.png");
  // The minor ticks of the step below the middle are white.
  for (int y : waveedit::ScaleMinorTicks(false, 16, band, 0, true))
    EXPECT_EQ(shot.pixelColor(right + 1, 20 + y), QColor(Qt::white)) << y;
  // A selection reaching the view's right edge stops there: the strip of the
  // scale keeps its colour.
  e.SelectAll();
  shot = view->grab().toImage();
  EXPECT_EQ(shot.pixelColor(right - 1, mid - 5).name(), kSelection.name());
  EXPECT_EQ(shot.pixelColor(right, mid - 5).name(), kFrame.name());
}

// The time ruler: a tick per step chosen by the visible span, nine minor
// ticks between, a grid line through the band at every fifth tick.
TEST_F(WaveViewTest, RulerTicksAndEveryFifthGridLine) {
  CWaveView* view = Open(1000, 1, std::vector<int16_t>(60000, 0));  // 60 s: a tick every 10 s
  auto& e = Engine();
  e.SetCursor(e.TotalFrames());
  QImage shot = view->grab().toImage();
  int left = view->WaveLeft(), band = view->height() - 20;
  // A row of the band that no scale line crosses.
  int row = 20 + band / 2 + 3;
  for (const waveedit::ScaleLine& line : waveedit::ScaleLines(false, e.VZoom(), band))
    ASSERT_NE(20 + line.y, row);
  for (int second = 0; second < 60; ++second) {
    int x = left + view->ColumnOf(second * 1000);
    bool major = second % 10 == 0;
    EXPECT_EQ(shot.pixelColor(x, 18), kTick) << second;
    EXPECT_EQ(shot.pixelColor(x, 13) == kTick, major) << second;
    EXPECT_EQ(shot.pixelColor(x, row) == kTimeGrid, second == 50) << second;
  }
}

// Ruler labels: whole seconds while more than 9 whole seconds are shown,
// else hundredths; hours and minutes as the file's whole seconds need them.
// (At 1000 bytes a second, one byte a frame, frames are milliseconds.)
TEST(WaveRuler, LabelsFollowTheWholeSecondsShownAndInTheFile) {
  struct Case {
    double t;
    int64_t visible, total;
    const char* label;
  } cases[] = {
      {5, 65000, 65000, "00:05"},       {60, 16250, 65000, "01:00"},     {2.5, 8125, 65000, "00:02.50"},
      {2.5, 9500, 65000, "00:02.50"},   {10, 10000, 65000, "00:10"},     {5, 59500, 59500, "5"},
      {1.25, 5000, 59500, "1.25"},      {600, 600000, 3599500, "10:00"}, {600, 600000, 3600000, "00:10:00"},
      {3601.5, 5000, 3600000, "01:00:01.50"}, {0.29, 1000, 30000, "0.29"}, {0.29, 1000, 61000, "00:00.29"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(waveedit::RulerLabel(c.t, c.visible, c.total, 1000, 1).toStdString(), c.label)
        << c.t << " " << c.visible << " " << c.total;
  // 16-bit stereo at 8000 Hz: 32000 bytes a second.
  EXPECT_EQ(waveedit::RulerLabel(2.5, 76000, 520000, 32000, 4).toStdString(), "00:02.50");
  orv::test::ScopedLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.ok());
  EXPECT_EQ(waveedit::RulerLabel(1.25, 5000, 59500, 1000, 1).toStdString(), "1.25");
}

// The ruler's step by the visible span in hundredths of a second (100
// bytes a second, one byte a frame: frames are hundredths).
TEST(WaveRuler, TickStepFollowsTheVisibleSpan) {
  struct Case {
    int64_t hundredths;
    double seconds;
  } cases[] = {{2000000, 1800}, {1000000, 1800}, {999999, 1200}, {500000, 1200}, {200000, 600}, {100000, 300},
               {50000, 120},    {20000, 60},     {10000, 30},    {5000, 10},     {4999, 5},     {1000, 5},
               {999, 1},        {500, 1},        {499, 0.5},     {200, 0.5},     {199, 0.2},    {100, 0.2},
               {99, 0.1},       {50, 0.1},       {49, 0.05},     {20, 0.05},     {19, 0.02},    {10, 0.02},
               {9, 0.01},       {1, 0.01}};
  for (const Case& c : cases) EXPECT_EQ(waveedit::RulerTickSeconds(c.hundredths, 100, 1), c.seconds) << c.hundredths;
  // 44.1 kHz 16-bit mono: 5 s less one frame, and 5 s.
  EXPECT_EQ(waveedit::RulerTickSeconds(220499, 88200, 2), 0.5);
  EXPECT_EQ(waveedit::RulerTickSeconds(220500, 88200, 2), 1);
}

// Play while paused starts again from the cursor, or from the selection's
// start when the cursor lies before the selection.
TEST_F(WaveViewTest, PlayWhilePausedStartsAgainFromTheCursorOrTheSelectionsStart) {
  CWaveView* view = Open(8000, 1, Sine(80000, 100, 10000));  // 10 s
  auto& e = Engine();
  struct Case {
    int64_t selStart, selStop, pauseAfterMs, startsAt;
  } cases[] = {
      {16000, 40000, 500, 16000},  // paused at 0.5 s, before the selection: from its start
      {0, 40000, 500, 4000},       // paused inside the selection: from the cursor
      {0, 0, 1000, 8000},          // no selection: from the cursor
  };
  for (const Case& c : cases) {
    e.SetCursor(0);
    e.SetSelection(0, 0);
    dlg->Play(false);
    ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying);
    clock.Advance(c.pauseAfterMs);
    view->OnTimer();
    dlg->Pause();
    ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPaused);
    e.SetSelection(c.selStart, c.selStop);
    QTest::mouseClick(dlg->Button(CWaveEditDlg::kPlay), Qt::LeftButton);
    ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying) << c.selStart;
    EXPECT_EQ(view->PlayState(), CWaveView::kPlaying) << c.selStart;
    EXPECT_EQ(e.Cursor(), c.startsAt) << c.selStart;
    clock.Advance(250);
    view->OnTimer();
    EXPECT_EQ(e.Cursor(), c.startsAt + 2000) << c.selStart;
    dlg->StopPlayback();
  }
}

// Without a selection playing runs to the end of the file, stops by itself
// and returns to the start, also when the view had been zoomed and paged on.
TEST_F(WaveViewTest, PlayingWithoutASelectionStopsAtTheEndAndReturnsToTheStart) {
  CWaveView* view = Open(8000, 1, Sine(16000, 100, 10000));  // 2 s
  auto& e = Engine();
  e.ZoomIn();
  e.ZoomIn();
  dlg->Play(false);
  ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying);
  clock.Advance(1900);
  view->OnTimer();
  view->grab();
  EXPECT_EQ(e.Cursor(), 15200);
  EXPECT_GT(e.FirstFrame(), 0);  // the view followed the play cursor
  clock.Advance(200);
  view->OnTimer();
  EXPECT_EQ(dlg->PlayState(), CWaveEditDlg::kStopped);
  EXPECT_EQ(view->PlayState(), CWaveView::kStopped);
  EXPECT_EQ(e.Cursor(), 0);
  EXPECT_EQ(e.FirstFrame(), 0);
  EXPECT_EQ(e.ScrollPos(), 0);
  EXPECT_FALSE(device->IsPlaying());
  // Fit all stops playing and shows the whole file from its start.
  dlg->Play(false);
  ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying);
  QTest::mouseClick(dlg->Button(CWaveEditDlg::kFitAll), Qt::LeftButton);
  EXPECT_EQ(dlg->PlayState(), CWaveEditDlg::kStopped);
  EXPECT_EQ(e.VisibleFrames(), e.TotalFrames());
  EXPECT_EQ(e.Cursor(), 0);
}


// The right button's menu: the cut entry says what the cut button does, and
// each entry is on exactly when its button is (select all unless all is
// selected, clear unless nothing is).
TEST_F(WaveViewTest, ContextMenuEntriesFollowTheButtons) {
  CWaveView* view = Open(8000, 2, Sine(16000, 200, 16000, 2));
  auto& e = Engine();
  auto text = [](int command) { return QString::fromStdString(orv::LoadStr(200200000 + command)); };
  // What the next menu offers: text and whether it is on; it is then closed.
  auto menuAt = [&](QPoint at) {
    auto offered = std::make_shared<std::map<QString, bool>>();
    QTimer::singleShot(0, [offered] {
      EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) (*offered)[a->text()] = a->isEnabled();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    return *offered;
  };
  QPoint at(view->WaveLeft() + 100, view->height() / 3);
  std::map<QString, bool> want = {{text(57643), false}, {text(57635), false}, {text(57634), false},
                                  {text(57637), false}, {text(3291), false},  {text(5025), true},
                                  {text(3292), false}};
  EXPECT_EQ(menuAt(at), want);
  e.SetSelection(4000, 8000);
  ASSERT_EQ(e.CopySelection(), 1);
  e.ToggleLeftOnly();
  want = {{text(57643), false}, {text(13700), true}, {text(57634), true}, {text(57637), true},
          {text(3291), true},   {text(5025), true},  {text(3292), true}};
  EXPECT_EQ(menuAt(at), want);
  e.ToggleLeftOnly();
  e.SelectAll();
  want = {{text(57643), false}, {text(57635), false}, {text(57634), true}, {text(57637), true},
          {text(3291), true},   {text(5025), false},  {text(3292), true}};
  EXPECT_EQ(menuAt(at), want);  // all selected: a cut would leave nothing
}


// The selection's edges drag their own end; held past the left edge a drag
// keeps scrolling back, 15 thousandths a tick, down to the file's start.
TEST_F(WaveViewTest, EdgesDragTheirOwnEndAndALeftDragScrollsBack) {
  CWaveView* view = Open(8000, 1, Sine(80000, 100, 10000));
  auto& e = Engine();
  for (int i = 0; i < 3; ++i) e.ZoomIn();  // 10000 frames visible
  e.SetScrollFromPos(500, false);
  int64_t first = e.FirstFrame();
  e.SetSelection(first + 2000, first + 6000);
  int y = view->height() / 2 + 7, left = view->WaveLeft();
  auto drag = [&](int64_t from, int toX) {
    int x = left + view->ColumnOf(from);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(view, QPoint(toX, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(toX, y));
  };
  drag(first + 2000, left + 50);  // the anchor
  EXPECT_EQ(e.Anchor(), view->FrameAt(50));
  EXPECT_EQ(e.SelectionEnd(), first + 6000);
  drag(first + 6000, left + 400);  // the end
  EXPECT_EQ(e.Anchor(), view->FrameAt(50));
  EXPECT_EQ(e.SelectionEnd(), view->FrameAt(400));
  // Past the left edge: the end follows the view's first frame back.
  int64_t anchor = e.Anchor();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(left + 400, y));
  QTest::mouseMove(view, QPoint(left - 5, y));
  EXPECT_EQ(view->AutoScroll(), -1);
  for (int tick = 1; tick <= 3; ++tick) {
    view->OnTimer();
    EXPECT_EQ(e.ScrollPos(), 500 - 15 * tick);
    EXPECT_EQ(e.SelectionEnd(), e.FirstFrame());
  }
  for (int tick = 0; tick < 40; ++tick) view->OnTimer();
  EXPECT_EQ(e.ScrollPos(), 0);
  EXPECT_EQ(e.FirstFrame(), 0);
  EXPECT_EQ(e.SelectionEnd(), 0);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(left - 5, y));
  EXPECT_EQ(e.Anchor(), anchor);
  EXPECT_EQ(e.SelStart(), 0);
}

// Playing, a play cursor that leaves the view on the left (the player
// rewound) shows the view that ends at it; on the right, the view that
// starts at it.
TEST_F(WaveViewTest, PlayCursorLeavingTheViewPagesTheViewAfterIt) {
  CWaveView* view = Open(8000, 1, Sine(80000, 100, 10000));  // 10 s
  auto& e = Engine();
  e.ZoomIn();
  e.ZoomIn();  // 20000 frames visible
  e.SetScrollFromPos(750, false);
  ASSERT_EQ(e.FirstFrame(), 60000);
  e.SetCursor(70000);
  dlg->Play(true);
  ASSERT_EQ(dlg->PlayState(), CWaveEditDlg::kPlaying);
  view->SyncPlayClock(5000);  // the player went back to 5 s
  view->OnTimer();
  view->grab();
  EXPECT_EQ(e.Cursor(), 40000);
  EXPECT_EQ(e.FirstFrame(), 20000);
  clock.Advance(2500);  // 7.5 s: past the view's end
  view->OnTimer();
  view->grab();
  EXPECT_EQ(e.Cursor(), 60000);
  EXPECT_EQ(e.FirstFrame(), 60000);
  dlg->StopPlayback();
}


// 8-bit samples are unsigned around 128: a square between 32 and 224 reaches
// the scale's lines labelled 224 and 32, in mono and in both stereo bands.
TEST_F(WaveViewTest, EightBitWaveformReachesTheLinesOfItsStoredValues) {
  for (int channels : {1, 2}) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8000; ++i)
      for (int ch = 0; ch < channels; ++ch) bytes.push_back(i % 2 ? 32 : 224);
    dlg.reset();  // closing removes the editor's work copy
    fs::create_directories(dir.Path("WaveEdit"));
    const std::string work = dir.Path("WaveEdit/waveedit.wav");
    {
      CWaveFile f;
      ASSERT_EQ(f.Create(work, 8000, 8 * channels, channels, 0), 1);
      ASSERT_EQ(f.Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
      ASSERT_EQ(f.FinishWrite(), 1);
    }
    dlg = std::make_unique<CWaveEditDlg>();
    ASSERT_TRUE(dlg->OpenFile(work, {}, "8-bit"));
    dlg->show();
    QApplication::processEvents();
    CWaveView* view = dlg->View();
    ASSERT_EQ(Engine().VZoom(), 16) << channels;
    int band = channels == 2 ? (view->height() - 23) / 2 : view->height() - 20;
    int up = -1, down = -1;
    for (const waveedit::ScaleLine& line : waveedit::ScaleLines(true, 16, band)) {
      if (line.value == 224) up = line.y;
      if (line.value == 32) down = line.y;
    }
    ASSERT_GE(up, 0);
    ASSERT_GE(down, 0);
    QImage shot = view->grab().toImage();
    int x = view->WaveLeft() + view->WaveWidth() / 2;
    for (int ch = 0; ch < channels; ++ch) {
      int top = 20 + ch * (band + 3);
      auto rows = RowsOf(shot, x, kWave, top, top + band);
      EXPECT_LE(std::abs(rows.first - (top + up)), 1) << channels << " ch " << ch;
      EXPECT_LE(std::abs(rows.second - (top + down)), 1) << channels << " ch " << ch;
    }
  }
}

}  // namespace
