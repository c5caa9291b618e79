// Recording from the null source paced in real time (22050 Hz, 16-bit
// stereo, blocks of 11024 bytes in a ring of 16) for five seconds: the
// whole process's share of one processor (the source's pacing thread, the
// user-interface thread taking the blocks in and writing the file) over the
// wall time, the user-interface thread's part of it, and the longest time the capture callback held the device's
// thread.
#include <benchmark/benchmark.h>
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sound/capture/capture.h"
#include "recorder/capture_engine.h"
#include "recorder/recorder_control.h"
#include "recorder/recorder_window.h"

namespace fs = std::filesystem;

namespace {

// Shared by both benchmarks, so that their processor shares cover the same length of time.
constexpr int kRecordMs = 5000;

// Stands in for the recorder's window without any display: it adds up the captured bytes, keeps
// the last overflow figure reported and passes a stop command on to the recorder control.
class Window : public CRecorderWindow {
 public:
  void UpdateControls() override {}
  void OnCapturedData(uint32_t bytes) override { captured += bytes; }
  void OnCaptureOverflow(uint64_t lost) override { this->lost = lost; }
  void SetMeter(int, int) override {}
  void StopCommand() override { CRecorderControl::GetInstance().Stop(); }
  int GetSliderPos() const override { return 0; }
  int GetSliderMin() const override { return 0; }
  int GetSliderMax() const override { return 0; }
  void SetSliderPos(int) override {}
  void SetCounterPosition(int) override {}
  uint64_t captured = 0, lost = 0;
};

// User plus system time in seconds. RUSAGE_SELF covers all threads of the process, RUSAGE_THREAD
// just the calling one, so a thread's figures must be read on that same thread.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string g_root;
// Kept outside the benchmark so that main can print them after the run; they stay 0 if a filter
// leaves the benchmark out.
double g_share = 0, g_uiShare = 0, g_longestUs = 0, g_longestCpuUs = 0;

void RecordRealTime(benchmark::State& state) {
  orv::ScopedCaptureDevice device(std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kPaced));
  for (auto _ : state) {
    Window window;
    CRecorderControl& control = CRecorderControl::GetInstance();
    control.SetWindow(&window);
    // Armed before the recording starts, because the measurement relies on StartRecording
    // returning only after this timer has stopped it: the wall time is read straight after the
    // call, and nothing else here runs the event loop.
    QTimer::singleShot(kRecordMs, [&] { control.Stop(); });
    const double cpu = CpuSeconds(), uiCpu = CpuSeconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    if (control.StartRecording(g_root + "/record.wav", 22050, 16, 2) != 0) {
      state.SkipWithError("the recording did not start");
      break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Processor seconds over wall seconds: 0.1 s used in 5 s is 2%. Several busy threads together
    // could pass 100%.
    g_share = 100 * (CpuSeconds() - cpu) / wall;
    g_uiShare = 100 * (CpuSeconds(RUSAGE_THREAD) - uiCpu) / wall;
    g_longestUs = CCaptureEngine::GetInstance().LongestCallbackNs() / 1000.0;
    g_longestCpuUs = CCaptureEngine::GetInstance().LongestCallbackCpuNs() / 1000.0;
    state.counters["cpu_share_%"] = g_share;
    state.counters["ui_thread_share_%"] = g_uiShare;
    state.counters["longest_callback_us"] = g_longestUs;
    state.counters["longest_callback_cpu_us"] = g_longestCpuUs;
    state.counters["lost_bytes"] = static_cast<double>(window.lost);
    // 22050 frames of 2 channels and 2 bytes make 88200 bytes a second, so 441000 bytes count as 5
    // seconds.
    state.counters["seconds_recorded"] = window.captured / 88200.0;
    // The window is local to this iteration, so the control has to let go of it before it is
    // destroyed.
    control.SetWindow(nullptr);
    CRecorderControl::DeleteInstance();
  }
}

// The null source alone, with nothing taking its blocks in: what the
// stand-in for the sound card costs by itself.
double g_sourceShare = 0;
void PacedSourceAlone(benchmark::State& state) {
  orv::NullCaptureDevice device(orv::NullCaptureDevice::Pacing::kPaced);
  for (auto _ : state) {
    // The format takes channels before bits, the reverse of StartRecording's arguments. The ring
    // holds 176384 bytes, about two seconds.
    auto ring = device.CreateBuffer(orv::PcmFormat{22050, 2, 16}, 16 * 11024);
    ring->SetEventSink([](orv::CaptureEvent) {});
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    ring->Start();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kRecordMs)) {
      // Frees whatever has arrived, unread. One 11024-byte block lasts about 125 ms, so a round of
      // this loop frees roughly one block and the ring of 16 stays far from full.
      ring->Release(ring->Available());
      std::this_thread::sleep_for(std::chrono::milliseconds(125));
    }
    ring->Stop();
    // Taken from the clock, not from kRecordMs, since the last sleep can carry the loop past the
    // limit.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_sourceShare = 100 * (CpuSeconds() - cpu) / wall;
    state.counters["cpu_share_%"] = g_sourceShare;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The single-shot timer in RecordRealTime needs a Qt application object for its events.
  QCoreApplication app(argc, argv);
  std::string root = (fs::temp_directory_path() / "orv-capture-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  g_root = root;
  benchmark::Initialize(&argc, argv);
  // One iteration is one full recording, so the printed figures belong to a single run. Process
  // time is measured because the pacing thread's work would otherwise not be counted.
  benchmark::RegisterBenchmark("RecordNullSourceRealTime", RecordRealTime)
      ->Iterations(1)
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PacedNullSourceAlone", PacedSourceAlone)
      ->Iterations(1)
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "recording in real time: %.2f%% of one processor (whole process), %.2f%% on the user-interface thread; "
      "longest capture callback %.1f us (%.1f us of its thread's processor time)\n",
      g_share, g_uiShare, g_longestUs, g_longestCpuUs);
  std::printf("the paced null source by itself: %.2f%% of one processor\n", g_sourceShare);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
