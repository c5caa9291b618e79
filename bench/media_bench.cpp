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

#include "bench/folder_measures.h"
#include "media/card_files.h"
#include "media/media_host.h"
#include "media/tkm_file.h"
#include "media/voice_drive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolderRecordings = 999;
constexpr int kDriveFolders = 99;
constexpr int kDriveRecordings = 100;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A card folder of `count` ADPCM2 recordings with titles, readings and dates.
void MakeFolder(const std::string& folder, int count) {
  fs::create_directories(folder);
  std::vector<uint8_t> index(static_cast<size_t>(count) * 1024);
  for (int n = 1; n <= count; ++n) {
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    info.m_nMode = kModeHQ;
    info.m_nHeaderSize = 512;
    info.m_nDataSize = 512;
    info.m_nLength = 64 * n;
    info.m_strTitle = "Recording " + std::to_string(n);
    info.m_strTitle2 = "Part two";
    info.m_strReading = "recording";
    info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = 1 + n % 28;
    TkmFile::BuildRecord(n, info, index.data() + static_cast<size_t>(n - 1) * 1024);
    std::vector<uint8_t> voice(1024, 0);
    std::copy_n("ADPCM2", 7, voice.begin() + 26);
    WriteFile(folder + "/" + media::VoiceFileName(n), voice);
  }
  WriteFile(folder + "/SD_VOICE.TKM", index);
  std::vector<uint8_t> order(2560, 0);
  auto put16 = [&](size_t at, unsigned v) {
    order[at] = static_cast<uint8_t>(v >> 8);
    order[at + 1] = static_cast<uint8_t>(v);
  };
  std::copy_n("M1", 2, order.begin());
  std::copy_n("SD-VOICE", 8, order.begin() + 4);
  std::copy_n("M2", 2, order.begin() + 36);
  std::copy_n("Folder", 6, order.begin() + 56);
  put16(32, count);
  put16(40, count);
  for (int i = 0; i < 999; ++i) put16(512 + 2 * i, i < count ? i + 1 : 0xA000 + i + 1);
  WriteFile(folder + "/SD_VOICE.PLM", order);
}

struct Fixture {
  std::string root, folder;
  Fixture() {
    std::string base = (fs::temp_directory_path() / "orvbench-XXXXXX").string();
    root = ::mkdtemp(base.data());
    folder = root + "/folder/SD_VOICE/SD_VC001";
    MakeFolder(folder, kFolderRecordings);
    for (int f = 1; f <= kDriveFolders; ++f)
      MakeFolder(root + "/drive/SD_VOICE/" + media::CardFolderName(f), kDriveRecordings);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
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

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  SetMediaHost(&g_host);
  benchmark::Initialize(&argc, argv);
  Data();
  RatioReporter reporter;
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
