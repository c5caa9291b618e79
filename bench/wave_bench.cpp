// WAV files: writing and reading one hour of 16 kHz mono 16-bit PCM
// (115.2 MB) in the block sizes the conversions use, and converting that
// hour's audio to 44.1 kHz stereo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/audio/pcm_converter.h"
#include "media/audio/wave_file.h"
#include "media/audio/wave_reader.h"

namespace fs = std::filesystem;

namespace {

// Times an hour of audio going out to a WAV file, coming back through two separate readers, and
// passing through the sample converter in memory. The read benchmarks share one file, made on
// first use before their timed loops, while the write benchmark has its own. All files sit in one
// folder per process, which main removes after the last benchmark.
constexpr int kRate = 16000;
// 16000 samples * 2 bytes * 3600 s = 115,200,000 bytes.
constexpr int64_t kHourBytes = int64_t{kRate} * 2 * 3600;
constexpr int kBlock = 8400;  // the resampling copy's reads

std::string BenchFolder() {
  static const std::string folder = [] {
    // The process id keeps two runs at the same time out of each other's files.
    fs::path path = fs::temp_directory_path() / ("orv_wave_bench_" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path.string();
  }();
  return folder;
}

std::string HourFile() {
  static const std::string path = [] {
    std::string file = BenchFolder() + "/hour.wav";
    CWaveFile wave;
    std::vector<uint8_t> block(kBlock, 0x11);
    wave.Create(file, kRate, 16, 1, 0);
    // The hour is no whole number of blocks: 13,715 writes give 115,206,000 bytes, 6,000 over. The
    // readers therefore check only for a total below kHourBytes.
    for (int64_t done = 0; done < kHourBytes; done += kBlock) wave.Write(block.data(), kBlock);
    wave.FinishWrite();
    return file;
  }();
  return path;
}

void WriteHour(benchmark::State& state) {
  std::string path = BenchFolder() + "/written.wav";
  std::vector<uint8_t> block(kBlock, 0x22);
  for (auto _ : state) {
    CWaveFile wave;
    wave.Create(path, kRate, 16, 1, 0);
    for (int64_t done = 0; done < kHourBytes; done += kBlock) wave.Write(block.data(), kBlock);
    if (!wave.FinishWrite()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * kHourBytes);
}

void ReadHourWaveFile(benchmark::State& state) {
  std::string path = HourFile();
  std::vector<uint8_t> block(kBlock);
  for (auto _ : state) {
    CWaveFile wave;
    int rate, bits, channels, ms;
    wave.Open(path, rate, bits, channels, ms);
    int64_t total = 0;
    while (int got = wave.Read(block.data(), kBlock)) total += got;
    wave.Close();
    if (total < kHourBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * kHourBytes);
}

void ReadHourWaveReader(benchmark::State& state) {
  std::string path = HourFile();
  std::vector<uint8_t> block(kBlock);
  for (auto _ : state) {
    CWaveReader reader;
    reader.Open(path);
    int64_t total = 0;
    uint32_t got = 0;
    while (reader.Read(kBlock, block.data(), &got) == S_OK && got) total += got;
    // The loop ends alike on a failed read and on the end of the file; the total tells them apart.
    if (total < kHourBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * kHourBytes);
}

void ConvertHourTo44kStereo(benchmark::State& state) {
  constexpr int kSamples = 4000;  // a quarter second per call
  // 4000 samples at 16 kHz become 11,025 frames at 44.1 kHz, or 22,050 stereo values, which fit in
  // the 24,000 of output.
  std::vector<int16_t> input(kSamples), work(kSamples), output(kSamples * 6);
  // A repeating ramp from -10000 to 9999, so the converter works on changing samples.
  for (int i = 0; i < kSamples; ++i) input[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  auto converter = std::make_unique<CPcmConverter>();
  for (auto _ : state) {
    converter->Setup(kRate, 1, 16, 44100, 2, 16);
    // Each call takes 8,000 bytes of input, so 14,400 calls make exactly one hour.
    for (int64_t done = 0; done < kHourBytes; done += 2 * kSamples) {
      // Convert gets a writable buffer, so it is refilled before each call; this copy is part of
      // the measured time.
      work = input;
      benchmark::DoNotOptimize(converter->Convert(work.data(), output.data(), kSamples));
    }
  }
  state.SetBytesProcessed(state.iterations() * kHourBytes);
}

}  // namespace

BENCHMARK(WriteHour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ReadHourWaveFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ReadHourWaveReader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ConvertHourTo44kStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs last because the read benchmarks reuse the hour file across their runs.
  fs::remove_all(BenchFolder());
  return 0;
}
