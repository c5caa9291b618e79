// The wave editor's waveform: a time ruler, one band per channel, the
// selection, the cursor and an amplitude scale. It reads the samples from
// the engine's mapping; its peaks cover only the visible columns, so its
// memory follows the window's width, never the file's length.
#pragma once
#include <QWidget>
#include <cstdint>
#include <vector>

namespace waveedit {

class CWaveEditor;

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
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Peak {
    int16_t top, bottom;  // pixels from the band's middle
  };
  void EnsurePeaks(int band);
  bool IsChannelOff(int channel) const;

  CWaveEditor& m_engine;
  enum Drag { kNone, kAnchor, kEnd } m_drag = kNone;
  std::vector<Peak> m_peaks;  // column x channels + channel
  // What the peaks were built for.
  const uint8_t* m_pKeySamples = nullptr;
  int64_t m_nKeyFirst = -1, m_nKeyVisible = -1;
  int m_nKeyWidth = -1, m_nKeyBand = -1, m_nKeyVZoom = -1;
  int m_nBuilds = 0;
};

}  // namespace waveedit
