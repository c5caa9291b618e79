// Loading card folders against the least a load must do: read the index
// files and open every audio file to read its header (is the codec known)
// and size (the chain bytes). Prints the ratios the media code is held to
// (scripts/bench prints the folder load's own, interleaved, at 10, 100 and
// 999 recordings).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_card.h"
#include "bench/ratio_reporter.h"
#include "bench/folder_measures.h"
#include "media/card/card_files.h"
#include "media/card/media_host.h"
#include "media/card/tkm_file.h"
#include "media/card/voice_drive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolderRecordings = 999;
constexpr int kDriveFolders = 99;
constexpr int kDriveRecordings = 100;

using benchcard::MakeFolder;
using benchcard::WriteFile;

struct Fixture {
  benchcard::TempRoot temp{"orvbench"};
  std::string root = temp.path(), folder = root + "/folder/SD_VOICE/SD_VC001";
  Fixture() {
    MakeFolder(folder, kFolderRecordings);
    benchcard::MakeDrive(root + "/drive", kDriveFolders, kDriveRecordings);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// No CD staging area and no controller.
struct QuietHost : IMediaHost {
  std::string CdStagingFolder() override { return {}; }
} g_host;

void FolderReadFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::ReadFolderFloor(Data().folder, kFolderRecordings));
}

void FolderLoad(benchmark::State& state) {
  for (auto _ : state) {
    CSdVoiceFolder folder;
    folder.Open(1, Data().folder, 999);
    benchmark::DoNotOptimize(bench::ListFolder(folder));
  }
}

void DriveReadFiles(benchmark::State& state) {
  for (auto _ : state) {
    int64_t total = 0;
    for (int f = 1; f <= kDriveFolders; ++f)
      total += bench::ReadFolderFloor(Data().root + "/drive/SD_VOICE/" + media::CardFolderName(f), kDriveRecordings);
    benchmark::DoNotOptimize(total);
  }
}

void DriveScan(benchmark::State& state) {
  for (auto _ : state) {
    CVoiceDrive drive;
    drive.Load(Data().root + "/drive");
    int64_t total = 0;
    for (int i = 0; i < drive.GetFolderCount(); ++i) total += bench::ListFolder(*drive.GetFolder(i));
    benchmark::DoNotOptimize(total);
  }
}

// The same folder without its audio files: the index files alone.
void FolderLoadIndexOnly(benchmark::State& state) {
  static bool made = false;
  std::string path = Data().root + "/bare/SD_VOICE/SD_VC001";
  if (!made) {
    made = true;
    MakeFolder(path, kFolderRecordings);
    for (int n = 1; n <= kFolderRecordings; ++n) fs::remove(path + "/" + media::VoiceFileName(n));
  }
  for (auto _ : state) {
    CSdVoiceFolder folder;
    folder.Open(1, path, 999);
    benchmark::DoNotOptimize(bench::ListFolder(folder));
  }
}
BENCHMARK(FolderLoadIndexOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderReadFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriveReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(DriveScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetMediaHost(&g_host);
  benchmark::Initialize(&argc, argv);
  Data();
  benchcard::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* work, const char* base) {
    auto w = reporter.times.find(work), b = reporter.times.find(base);
    if (w == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%s / %s = %.2f (at most 1.2)\n", work, base, w->second / b->second);
  };
  ratio("FolderLoad", "FolderReadFiles");
  ratio("DriveScan", "DriveReadFiles");

  benchmark::Shutdown();
  SetMediaHost(nullptr);
  return 0;
}
