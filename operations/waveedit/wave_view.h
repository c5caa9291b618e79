// The wave editor's waveform: a time ruler, one band per channel, the
// selection, the cursor and an amplitude scale. It reads the samples from
// the engine's mapping; its peaks cover only the visible columns, so its
// memory follows the window's width, never the file's length.
#pragma once
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace waveedit {

class CWaveEditor;

// One line of the amplitude scale: k steps below the middle (negative
// above it), the sample value it marks and its offset from the band's top.
struct ScaleLine {
  int k;
  int value;
  int y;
  bool operator==(const ScaleLine&) const = default;
};
// Sample values between two lines of the amplitude scale at a vertical
// zoom (in sixteenths).
int ScaleStep(bool eightBit, int vzoom);
// The lines of the amplitude scale that fall inside a band of that height.
// 8-bit values are the stored bytes (128 in the middle).
std::vector<ScaleLine> ScaleLines(bool eightBit, int vzoom, int band);
// Offsets from the band's top of the four minor ticks between line k and
// its neighbour (below the middle for k > 0, above it for k <= 0; `down`
// forces the ticks below).
std::vector<int> ScaleMinorTicks(bool eightBit, int vzoom, int band, int k, bool down);

// The time ruler: seconds between its ticks for a span of visible frames,
// and the label of the tick at t seconds.
double RulerTickSeconds(int64_t visibleFrames, int byteRate, int blockAlign);
QString RulerLabel(double t, int64_t visibleFrames, int64_t totalFrames, int byteRate, int blockAlign);

class CWaveView : public QWidget {
  Q_OBJECT
 public:
  explicit CWaveView(CWaveEditor& engine, QWidget* parent = nullptr);

  // Frame under a column of the waveform, and the column of a frame.
  int64_t FrameAt(int x) const;
  int ColumnOf(int64_t frame) const;
  // The waveform's left edge and width in pixels.
  int WaveLeft() const { return 9; }
  int WaveWidth() const { return std::max(1, width() - 73); }
  // Playback: 0 stopped, 1 playing (the play clock runs), 2 paused.
  enum { kStopped = 0, kPlaying = 1, kPaused = 2 };
  void SetPlayState(int state);
  int PlayState() const { return m_nPlayState; }
  // Restarts the play clock so that the cursor goes on from `ms`.
  void SyncPlayClock(int ms);
  // The 100 ms tick: the follow check, the drag's auto-scroll and the
  // play cursor. The view's own timer calls it.
  void OnTimer();
  void ResetFollowTicks() { m_nTimerTicks = 0; }
  // The window's flag: the user scrolled while playing (the view then
  // holds still and later returns to the play cursor).
  void SetScrolledFlag(bool* flag) { m_pScrolled = flag; }
  void SetRewinding(bool rewinding) { m_bRewinding = rewinding; }
  // Called when the play cursor reaches the end of the selection or file.
  void SetPlayEnd(std::function<void()> end) { m_playEnd = std::move(end); }
  // -1, 0 or 1: a drag runs past the left edge, stays inside, or runs past
  // the right edge.
  int AutoScroll() const { return m_nAutoScroll; }
  bool IsDragging() const { return m_drag != kNone; }
  bool IsHoveringCursor() const { return m_bHoverCursor; }
  QTimer& Timer() { return m_timer; }
  // How the context menu's commands run (the window stops playback first).
  void SetEditRunner(std::function<void(std::function<void()>)> run) { m_runEdit = std::move(run); }

  // Peak entries held (columns x channels); for tests.
  size_t PeakEntries() const { return m_peaks.size(); }
  // How often the peaks were rebuilt; for tests and benchmarks.
  int PeakBuilds() const { return m_nBuilds; }

 signals:
  // The selection or the cursor changed by mouse.
  void SelectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Peak {
    int16_t top, bottom;  // pixels from the band's middle
  };
  void EnsurePeaks(int band);
  bool IsChannelOff(int channel) const;
  // Whether y lies in the band of a switched-off channel.
  bool IsOverChannelOff(int y) const;
  // 1 the cursor handle, 2 the anchor, 3 the end, 0 elsewhere on the
  // waveform, -1 where a click does nothing; x from the waveform's left.
  int HitTest(int x, int y) const;
  void MoveDragged(int64_t frame);
  void FollowPlayCursor();
  void DrawAmplitudeScale(QPainter& g, int top, int band, bool off, int selStart, int selEnd);
  void DrawCursorHandle(QPainter& g, int x);

  CWaveEditor& m_engine;
  enum Drag { kNone = 0, kCursor = 1, kAnchor = 2, kEnd = 3, kNew = 10 } m_drag = kNone;
  int m_nPlayState = kStopped;
  int64_t m_nClockStart = 0;
  int m_nAutoScroll = 0;
  int m_nTimerTicks = 0;
  bool m_bFollowPending = false;
  bool m_bRewinding = false;
  bool m_bHoverCursor = false;  // the mouse is over the cursor handle
  // The cursor handle: mask, hover, normal and dragged pictures.
  QPixmap m_handleMask, m_handleHover, m_handleNormal, m_handleDragged;
  bool* m_pScrolled = nullptr;
  std::function<void()> m_playEnd;
  std::function<void(std::function<void()>)> m_runEdit;
  QTimer m_timer;
  std::vector<Peak> m_peaks;  // column x channels + channel
  // What the peaks were built for.
  const uint8_t* m_pKeySamples = nullptr;
  int64_t m_nKeyFirst = -1, m_nKeyVisible = -1;
  int m_nKeyWidth = -1, m_nKeyBand = -1, m_nKeyVZoom = -1;
  int m_nBuilds = 0;
};

}  // namespace waveedit
