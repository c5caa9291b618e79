// The wave editor on a one-hour 16 kHz 16-bit mono WAV file: opening it up
// to the first painted frame of the whole waveform, one redraw after a
// scroll at several zooms, and the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <vector>

#include "media/audio/wave_file.h"
#include "operations/waveedit/wave_edit.h"
#include "operations/waveedit/wave_view.h"

namespace fs = std::filesystem;

namespace {

std::string HourFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = (fs::temp_directory_path() / "orv_waveedit_bench_hour.wav").string();
  const int rate = 16000;
  CWaveFile f;
  f.Create(path, rate, 16, 1, 0);
  std::vector<int16_t> second(rate);
  for (int s = 0; s < 3600; ++s) {
    for (int i = 0; i < rate; ++i) {
      double t = s + static_cast<double>(i) / rate;
      second[i] = static_cast<int16_t>(8000 * std::max(0.0, std::sin(t * 11)) * std::sin(t * 2 * M_PI * 150));
    }
    f.Write(second.data(), rate * 2);
  }
  f.FinishWrite();
  return path;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Paint(waveedit::CWaveView& view) {
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  std::string path = HourFile();
  {
    // The program has painted widgets before the editor opens: Qt's fonts
    // and style are loaded once, outside the figure.
    waveedit::CWaveEditor idle;
    waveedit::CWaveView view(idle);
    view.resize(640, 300);
    Paint(view);
  }
  for (auto _ : state) {
    waveedit::CWaveEditor editor;
    editor.Open(path);
    waveedit::CWaveView view(editor);
    view.resize(640, 300);
    Paint(view);
  }
  state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenOnly(benchmark::State& state) {
  std::string path = HourFile();
  for (auto _ : state) {
    waveedit::CWaveEditor editor;
    editor.Open(path);
  }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first paint of a new view on a file already open (its peaks known).
void BM_FirstPaintOnly(benchmark::State& state) {
  waveedit::CWaveEditor editor;
  editor.Open(HourFile());
  for (auto _ : state) {
    waveedit::CWaveView view(editor);
    view.resize(640, 300);
    Paint(view);
  }
}
BENCHMARK(BM_FirstPaintOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RedrawAfterScroll(benchmark::State& state) {
  waveedit::CWaveEditor editor;
  editor.SetTuning(2, 2, 100000, 0, 0);
  editor.Open(HourFile());
  for (int i = 0; i < state.range(0); ++i) editor.ZoomIn();
  waveedit::CWaveView view(editor);
  view.resize(640, 300);
  Paint(view);
  int pos = 0;
  for (auto _ : state) {
    pos = (pos + 37) % std::max(1, 1000 - editor.ScrollPage());
    editor.SetScrollFromPos(pos, false);
    Paint(view);
  }
  state.counters["visible_frames"] = static_cast<double>(editor.VisibleFrames());
  state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
}
BENCHMARK(BM_RedrawAfterScroll)->Arg(0)->Arg(4)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove(HourFile(), ec);
  return 0;
}
