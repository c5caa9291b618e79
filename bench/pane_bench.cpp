// Calendar mode on a card of 99 folders of 100 recordings: listing a whole
// month (marking the recording days and listing the recordings of the
// month's days) against loading the same card folder by folder (goal: at
// most 1.2 times). The PC WAV list of a folder of 5,000 WAV files against
// reading their headers alone (goal: at most 2 times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_card.h"
#include "bench/ratio_reporter.h"
#include "media/card/card_files.h"
#include "media/card/media_host.h"
#include "media/card/voice_drive.h"
#include "media/audio/wave_riff.h"
#include "panes/calendar_days.h"
#include "panes/wave_list_format.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDriveFolders = 99;
constexpr int kDriveRecordings = 100;
constexpr int kWaveFiles = 5000;

std::vector<uint8_t> WaveBytes(int frames) {
  std::vector<uint8_t> bytes(44 + frames * 2, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::copy_n("RIFF", 4, bytes.begin());
  put32(4, static_cast<uint32_t>(bytes.size() - 8));
  std::copy_n("WAVEfmt ", 8, bytes.begin() + 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 16000);
  put32(28, 32000);
  put16(32, 2);
  put16(34, 16);
  std::copy_n("data", 4, bytes.begin() + 36);
  put32(40, frames * 2);
  return bytes;
}

struct Fixture {
  benchcard::TempRoot temp{"orvpanebench"};
  std::string root = temp.path(), waves = root + "/waves";
  Fixture() {
    benchcard::MakeDrive(root + "/drive", kDriveFolders, kDriveRecordings);
    fs::create_directories(waves);
    const auto bytes = WaveBytes(1600);
    for (int i = 0; i < kWaveFiles; ++i) benchcard::WriteFile(waves + "/take" + std::to_string(i) + ".wav", bytes);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

struct QuietHost : IMediaHost {
  std::string CdStagingFolder() override { return {}; }
} g_host;

// The card-folder load: every folder's recordings read as the recordings
// list reads them.
void CardFolderLoad(benchmark::State& state) {
  for (auto _ : state) {
    CVoiceDrive drive;
    drive.Load(Data().root + "/drive");
    int64_t total = 0;
    for (int i = 0; i < drive.GetFolderCount(); ++i) {
      CVoiceFolder& folder = *drive.GetFolder(i);
      for (int p = 0; p < folder.GetCount(); ++p) {
        CVoiceInfo info;
        folder.GetInfo(folder.NumberAt(p), info);
        total += info.m_nLength;
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

// Calendar mode showing May 2024 with every day selected.
void CalendarMonth(benchmark::State& state) {
  std::vector<QDate> month;
  for (int d = 1; d <= 31; ++d) month.emplace_back(2024, 5, d);
  for (auto _ : state) {
    CVoiceDrive drive;
    drive.Load(Data().root + "/drive");
    auto days = panes::RecordingDays(drive);
    auto rows = panes::RecordingsOfDays(drive, month);
    benchmark::DoNotOptimize(days.size() + rows.size());
  }
}

// Each file opened and its header read, nothing more.
void WaveHeaders(benchmark::State& state) {
  for (auto _ : state) {
    int64_t total = 0;
    for (const auto& entry : fs::directory_iterator(Data().waves)) {
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      wave::Layout layout;
      if (fd >= 0 && wave::ReadWaveHeader(fd, layout) == wave::Status::Ok) total += layout.data.cksize;
      if (fd >= 0) ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}

// The WAV list's reading of the folder and its cell texts.
void WaveList(benchmark::State& state) {
  for (auto _ : state) {
    int64_t total = 0;
    for (const auto& row : panes::ListWaveFolder(Data().waves))
      total += panes::WaveRowTexts(row, Data().waves, 1)[kWaveColLength].size();
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(CardFolderLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(CalendarMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(WaveHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(WaveList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetMediaHost(&g_host);
  benchmark::Initialize(&argc, argv);
  Data();
  benchcard::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* work, const char* base, double goal) {
    auto w = reporter.times.find(work), b = reporter.times.find(base);
    if (w == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%s / %s = %.2f (at most %.1f)\n", work, base, w->second / b->second, goal);
  };
  ratio("CalendarMonth", "CardFolderLoad", 1.2);
  ratio("WaveList", "WaveHeaders", 2.0);
  benchmark::Shutdown();
  SetMediaHost(nullptr);
  return 0;
}
