// The attached recorder against a simulated recorder that answers at once:
// listing a folder of 99 recordings and reading a 10-minute recording.
// The clock is the real one, counting its sleeps: a request that paid a
// fixed sleep before a ready recorder would show as sleeps per iteration
// and as 100 ms each.
#include <benchmark/benchmark.h>

#include "media/audio/device_streams.h"
#include "media/card/media_host.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "platform/clock/clock.h"
#include "platform/usb/simulated_recorder.h"

namespace {

class CountingClock : public orv::IClock {
 public:
  explicit CountingClock(orv::IClock& real) : real_(real) {}
  int64_t NowMs() override { return real_.NowMs(); }
  void SleepMs(int64_t ms) override {
    ++sleeps;
    real_.SleepMs(ms);
  }
  int64_t sleeps = 0;

 private:
  orv::IClock& real_;
};

struct AttachedHost : IMediaHost {
  bool IsRecorderAttached() override { return true; }
};

// A recorder with one folder of `files` recordings of `bytes` each, attached
// and connected, and the drive "@" over it.
struct Bench {
  Bench(int generation, int files, int modeCode, size_t bytes) : sim(Content(generation, files, modeCode, bytes)) {
    previousHost = SetMediaHost(&host);
    recorder.Connect();
    drive.Load("@");
  }
  ~Bench() {
    CUsbRecorder::ResetForTest();
    SetMediaHost(previousHost);
  }
  static orv::SimRecorderContent Content(int generation, int files, int modeCode, size_t bytes) {
    orv::SimRecorderContent content;
    content.generation = generation;
    content.capacityKB = 1 << 20;
    content.folders.resize(1);
    for (int n = 0; n < files; ++n) {
      orv::SimRecording r;
      r.title = "Recording " + std::to_string(n);
      r.modeCode = static_cast<uint8_t>(modeCode);
      r.year = 2024, r.month = 5, r.day = 1, r.hour = 9, r.minute = n % 60;
      r.data.assign(bytes, static_cast<uint8_t>(n));
      content.folders[0].push_back(std::move(r));
    }
    return content;
  }

  CountingClock clock{orv::Clock()};
  orv::ScopedClock scopedClock{&clock};
  orv::SimulatedRecorder sim;
  orv::ScopedUsbDriver driver{&sim};
  AttachedHost host;
  IMediaHost* previousHost = nullptr;
  CUsbRecorder& recorder = CUsbRecorder::GetInstance();
  CVoiceDrive drive;
};

// Listing as a recordings pane does it: the count, then every record.
void BM_ListFolderOf99(benchmark::State& state) {
  Bench bench(static_cast<int>(state.range(0)), 99, 1, 2048);
  CVoiceFolder& folder = *bench.drive.GetFolder(0);
  const int64_t sleepsBefore = bench.clock.sleeps;
  for (auto _ : state) {
    const int count = folder.GetCount();
    for (int n = 0; n < count; ++n) {
      CVoiceInfo info;
      folder.GetInfo(n, info);
      benchmark::DoNotOptimize(info.m_nDataSize);
    }
    if (count != 99) state.SkipWithError("the folder did not list");
  }
  state.counters["sleeps_per_listing"] =
      benchmark::Counter(static_cast<double>(bench.clock.sleeps - sleepsBefore) / state.iterations());
}
BENCHMARK(BM_ListFolderOf99)->Arg(10)->Arg(50)->ArgName("generation")->Unit(benchmark::kMillisecond);

// Reading a 10-minute recording through its stream, from StartRead to Close.
void BM_ReadTenMinutes(benchmark::State& state) {
  const int generation = static_cast<int>(state.range(0));
  // ADPCM1 HQ on an ADPCM recorder (8000 bytes a second); TRC HQ on a TRC
  // recorder (12800/7 bytes a second).
  const bool trc = generation >= 48;
  const size_t bytes = trc ? 600 * 12800 / 7 : 600 * 8000;
  Bench bench(generation, 1, 2, bytes);
  const int64_t stored = static_cast<int64_t>(bench.sim.Files(0)[0].data.size());
  CVoiceFolder& folder = *bench.drive.GetFolder(0);
  if (folder.GetCount() != 1) state.SkipWithError("the folder did not list");
  CVoiceItem item;
  item.m_strPath = "@";
  item.m_pFolder = &folder;
  folder.GetInfo(0, item.m_info);
  std::vector<uint8_t> buffer(4096);
  const int64_t sleepsBefore = bench.clock.sleeps;
  int64_t total = 0;
  for (auto _ : state) {
    std::unique_ptr<CVoiceStream> stream;
    if (trc)
      stream = std::make_unique<CTrcDeviceStream>();
    else
      stream = std::make_unique<CDeviceAdpcmStream>();
    stream->Init(item);
    if (!stream->StartRead(0)) state.SkipWithError("the file did not start");
    int64_t got = 0;
    for (int n; (n = stream->Read(buffer.data(), 1)) > 0;) got += n;
    stream->Close();
    if (got != stored) state.SkipWithError("the file was not read whole");
    total += got;
  }
  state.SetBytesProcessed(total);
  state.counters["sleeps_per_read"] =
      benchmark::Counter(static_cast<double>(bench.clock.sleeps - sleepsBefore) / state.iterations());
}
BENCHMARK(BM_ReadTenMinutes)->Arg(20)->Arg(5)->Arg(50)->ArgName("generation")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
