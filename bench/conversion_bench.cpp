// The conversion engine on an hour of audio: export of an ADPCM2 SP
// recording to a WAV file, and import of a 16 kHz WAV file (stereo for the
// STRC kinds) into every kind (the recorder's kinds into a recorder that
// takes the blocks and keeps nothing). Each is timed from file to file and
// given as a real-time factor (audio seconds per second).
//
// Beside them ffmpeg decodes and encodes the same hour with its g726 and
// adpcm_ima_wav codecs, file to file, less its start-up (the same command
// on one second of audio): the export beside both decoders, the ADPCM
// imports beside the IMA encoder, the G.726 import beside the G.726
// encoder. The ratios ours / ffmpeg are held to at most 1, and every export
// to at least 500 times real time. The TRC kinds have no ffmpeg counterpart.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ffmpeg_runner.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/card/voice_folder.h"
#include "media/audio/wave_file.h"
#include "platform/codecs/tests/speech_signal.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr double kHour = 3600;

// A recorder that takes every block and keeps only their count.
class NullRecorderStream : public CVoiceStream {
 public:
  explicit NullRecorderStream(int kind) : m_nKind(kind) {}
  int Init(CVoiceItem& item) override {
    m_nSampleRate = SampleRateOf(m_nKind, item.m_info.m_nMode);
    m_nBlockSize = BlockSizeOf(m_nKind, item.m_info.m_nMode);
    return m_nSampleRate;
  }
  int RateToMode(int rate) override { return rate > 8000 ? kModeHQ : kModeSP; }
  int Write(const uint8_t*, int bytes) override {
    m_nPosition += bytes;
    return 1;
  }
  int64_t SizeForMs(int) override { return 0; }

 private:
  const int m_nKind;
};

struct NullRecorder : IRecorderTransfer {
  std::unique_ptr<CVoiceStream> CreateStream(int kind) override { return std::make_unique<NullRecorderStream>(kind); }
  int64_t GetFreeKBytes() override { return int64_t{1} << 40; }
};

struct RecorderFolder : CVoiceFolder {
  RecorderFolder() { m_nNumber = 1; }
};

struct Bench {
  std::string dir;
  std::string folderPath;
  CSdVoiceFolder folder;
  RecorderFolder recorderFolder;
  NullRecorder recorder;
  std::string hour16k, hour16kStereo;  // the WAV files imported
  std::map<std::string, double> seconds, cpuSeconds;  // our runs, best of each

  Bench() {
    std::string base = (fs::temp_directory_path() / "orvconvbench-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    dir = base;
    folderPath = dir + "/card/SD_VOICE/SD_VC001";
    fs::create_directories(folderPath);
    folder.CreateFolder(folderPath, "Bench", "BENCH", 1);
    folder.Open(1, folderPath, 999);
    SetRecorderTransfer(&recorder);
    // One hour: a minute of the speech-like signal, sixty times; the
    // stereo file has a second voice on the right.
    std::vector<int16_t> minute = orv::test::SpeechSignal(16000, 60), right = orv::test::SpeechSignal(16000, 60, 225);
    std::vector<int16_t> pair;
    for (size_t i = 0; i < minute.size(); ++i) pair.push_back(minute[i]), pair.push_back(right[i]);
    hour16k = WriteHour("hour16k.wav", minute, 1);
    hour16kStereo = WriteHour("hour16k_stereo.wav", pair, 2);
  }
  std::string WriteHour(const std::string& name, const std::vector<int16_t>& minute, int channels) {
    std::string path = dir + "/" + name;
    CWaveFile wave;
    wave.Create(path, 16000, 16 * channels, channels, 0);
    for (int i = 0; i < 60; ++i) wave.Write(minute.data(), static_cast<int>(minute.size() * 2));
    wave.FinishWrite();
    return path;
  }
  ~Bench() {
    SetRecorderTransfer(nullptr);
    fs::remove_all(dir);
  }

  // Imports the hour into a new recording; its item (number 0 on failure).
  CVoiceItem Import(int kind, int mode, int modeFromRate, bool stereo = false) {
    CConverter& engine = *CConverter::GetInstance();
    CVoiceItem item;
    const bool onRecorder = IsRecorderKind(kind);
    item.m_pFolder = onRecorder ? static_cast<CVoiceFolder*>(&recorderFolder) : &folder;
    item.m_strPath = onRecorder ? "@" : dir + "/card/";
    item.m_info.m_nCodecKind = kind;
    item.m_info.m_nMode = mode;
    const int number = onRecorder ? 1 : folder.AllocateNumber();
    engine.SetupProgress(kind, 1, 0, 0);
    const int ok = engine.ConvertWavToRecording(stereo ? hour16kStereo : hour16k, item, number, modeFromRate, 1);
    engine.CloseProgress();
    if (!ok) item.m_nNumber = 0;
    return item;
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Wall and CPU time of one run.
struct Timer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = Cpu();
  static double Cpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
  }
};

void Report(benchmark::State& state, const std::string& name, const Timer& timer) {
  const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - timer.wall).count();
  const double cpu = Timer::Cpu() - timer.cpu;
  double& best = TheBench().seconds[name];
  best = best > 0 ? std::min(best, time) : time;
  double& bestCpu = TheBench().cpuSeconds[name];
  bestCpu = bestCpu > 0 ? std::min(bestCpu, cpu) : cpu;
  state.counters["realtime"] = kHour / time;
}

struct ImportShape {
  const char* name;
  int kind;
  bool stereo;
};
const ImportShape kImports[] = {
    {"ADPCM2", kCodecAdpcm2, false},        {"G.726", kCodecG726, false},
    {"TRC", kCodecTrc, false},              {"STRC", kCodecStrc, true},
    {"ADPCM1 (recorder)", kCodecAdpcm1, false}, {"TRC (recorder)", kCodecTrcRecorder, false},
    {"STRC (recorder)", kCodecStrcRecorder, true},
};

void RegisterOurs() {
  for (const ImportShape& shape : kImports) {
    benchmark::RegisterBenchmark((std::string("ImportHour16k/") + shape.name).c_str(), [shape](benchmark::State& state) {
      Bench& bench = TheBench();
      for (auto _ : state) {
        Timer timer;
        CVoiceItem item = bench.Import(shape.kind, 0, 1, shape.stereo);
        if (!item.m_nNumber) state.SkipWithError("import failed");
        Report(state, std::string("import ") + shape.name, timer);
        if (!IsRecorderKind(shape.kind)) bench.folder.DeleteEntry(item.m_nNumber, 0);
      }
    })->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("ExportHourAdpcm2Sp", [](benchmark::State& state) {
    Bench& bench = TheBench();
    CVoiceItem item = bench.Import(kCodecAdpcm2, kModeSP, 0);
    if (!item.m_nNumber) state.SkipWithError("no recording");
    item.m_pFolder->GetInfo(item.m_nNumber, item.m_info);
    const std::string out = bench.dir + "/export.wav";
    CConverter& engine = *CConverter::GetInstance();
    for (auto _ : state) {
      fs::remove(out);
      Timer timer;
      engine.SetupProgress(6, 1, 0, 0);
      const int ok = engine.ExportToWav(out, item, 8000, 16, 1, 0, 0, 5);
      engine.CloseProgress();
      if (!ok) state.SkipWithError("export failed");
      Report(state, "export ADPCM2 SP", timer);
    }
    bench.folder.DeleteEntry(item.m_nNumber, 0);
  })->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void CompareWithFfmpeg() {
  if (!HaveFfmpeg()) return;
  Bench& bench = TheBench();
  const std::string& dir = bench.dir;
  const std::string second16k = dir + "/second16k.wav";
  {
    std::vector<int16_t> second = orv::test::SpeechSignal(16000, 1);
    CWaveFile wave;
    wave.Create(second16k, 16000, 16, 1, 0);
    wave.Write(second.data(), static_cast<int>(second.size() * 2));
    wave.FinishWrite();
  }
  // ffmpeg's coded files for its decoding runs: 8 kHz, as the export's recording.
  const std::vector<std::string> g726Out = {"-ar", "8000", "-c:a", "g726", "-b:a", "32k", "-f", "g726", "-y"};
  const std::vector<std::string> imaOut = {"-ar", "8000", "-c:a", "adpcm_ima_wav", "-y"};
  bool made = true;
  for (const auto& [in, tag] : {std::pair{bench.hour16k, "hour"}, {second16k, "second"}}) {
    made &= RunProgram(Ffmpeg(Join(Join({"-i", in}, g726Out), {dir + "/" + tag + ".g726"})));
    made &= RunProgram(Ffmpeg(Join(Join({"-i", in}, imaOut), {dir + "/" + tag + "_ima.wav"})));
  }
  if (!made) {
    std::printf("\nffmpeg could not make its coded files: no comparison.\n");
    return;
  }
  const std::vector<std::string> g726In = {"-f", "g726", "-code_size", "4", "-sample_rate", "8000", "-i"};
  const std::vector<std::string> toWav = {"-c:a", "pcm_s16le", "-y", dir + "/ffmpeg_out.wav"};
  auto net = [](const std::vector<std::string>& hour, const std::vector<std::string>& second) {
    double whole = BestOf3([&] { return RunProgram(hour); });
    double startup = BestOf3([&] { return RunProgram(second); });
    return whole < 0 || startup < 0 ? -1.0 : whole - startup;
  };
  const double encodeG726 = net(Ffmpeg(Join(Join({"-i", bench.hour16k}, g726Out), {dir + "/f.g726"})),
                                Ffmpeg(Join(Join({"-i", second16k}, g726Out), {dir + "/f.g726"})));
  const double encodeIma = net(Ffmpeg(Join(Join({"-i", bench.hour16k}, imaOut), {dir + "/f_ima.wav"})),
                               Ffmpeg(Join(Join({"-i", second16k}, imaOut), {dir + "/f_ima.wav"})));
  const double decodeG726 =
      net(Ffmpeg(Join(Join(g726In, {dir + "/hour.g726"}), toWav)), Ffmpeg(Join(Join(g726In, {dir + "/second.g726"}), toWav)));
  const double decodeIma = net(Ffmpeg(Join({"-i", dir + "/hour_ima.wav"}, toWav)),
                               Ffmpeg(Join({"-i", dir + "/second_ima.wav"}, toWav)));

  std::printf("\nOne hour of audio, file to file: seconds (ours wall and CPU; ffmpeg wall less its start-up),\n"
              "real-time factors (audio seconds per second, wall), ratio = our wall time / ffmpeg's, at most 1:\n");
  std::printf("%-26s %8s %8s %8s %10s %8s %8s %7s\n", "", "ours s", "cpu s", "ours x", "ffmpeg", "s", "x",
              "ratio");
  auto row = [&](const std::string& ours, const char* theirsName, double theirs) {
    const double time = bench.seconds[ours], cpu = bench.cpuSeconds[ours];
    std::printf("%-26s %8.3f %8.3f %8.0f", ours.c_str(), time, cpu, kHour / time);
    if (theirs > 0) std::printf(" %10s %8.3f %8.0f %7.2f\n", theirsName, theirs, kHour / theirs, time / theirs);
    else std::printf(" %10s\n", theirsName);
  };
  row("export ADPCM2 SP", "g726 dec", decodeG726);
  row("export ADPCM2 SP", "ima dec", decodeIma);
  row("import ADPCM2", "ima enc", encodeIma);
  row("import ADPCM1 (recorder)", "ima enc", encodeIma);
  row("import G.726", "g726 enc", encodeG726);
  for (const char* trc : {"import TRC", "import STRC", "import TRC (recorder)", "import STRC (recorder)"})
    row(trc, "-", -1);
  std::printf("Our wall time includes syncing each written file to the disk before it takes its place.\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterOurs();
  benchmark::RunSpecifiedBenchmarks();
  CompareWithFfmpeg();
  benchmark::Shutdown();
  return 0;
}
