// The player's share of the processor while it plays a card recording at
// 1.4x for three seconds on the null device paced in real time: the whole
// process's CPU time (the worker, the device's pacing, the user-interface
// thread taking the reports) over the wall time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_card.h"
#include "media/card/codec_modes.h"
#include "media/playback/player_host.h"
#include "media/playback/sound_player.h"
#include "media/card/voice_folder.h"
#include "platform/sound/sound.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSpeed = 1.4;
constexpr auto kPlayTime = std::chrono::seconds(3);
// Three seconds of play at 1.4x use up about 4.2 s of audio, so 8 s keeps the recording from
// ending inside the measured window.
constexpr double kRecordingSeconds = 8;

using benchcard::SpeechKind;
// Results are matched to these entries by position, so the benchmarks must be registered in this
// order.
const SpeechKind kKinds[] = {benchcard::kAdpcm2SpMono8k, benchcard::kStrcHqStereo12k};

std::string g_root;
std::vector<double> g_shares;

// A card folder with one recording of that kind, coded from speech.
struct Recording {
  CSdVoiceFolder folder;
  CVoiceItem item;

  explicit Recording(const SpeechKind& k) {
    // The kind's name in the path gives each recording a folder tree of its own under the
    // temporary root.
    std::string path = g_root + "/" + k.name + "/SD_VOICE/SD_VC001";
    benchcard::StartSpeechRecording(folder, item, path, k);
    double lengthMs = 0;
    const int64_t audio = benchcard::WriteSpeechAudio(item, k, kRecordingSeconds, 0, lengthMs);
    // The data size counts the extra 512 bytes only for ADPCM2, while the chain size below counts
    // them for both kinds.
    item.m_info.m_nDataSize = static_cast<int>(k.kind == kCodecAdpcm2 ? audio + 512 : audio);
    item.m_info.m_nChainBytes = audio + 512;
  }
};

// Sums user and system time over all threads of the process, so only the difference between two
// calls is of use.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PlayAtSpeed(benchmark::State& state, const SpeechKind& k) {
  Recording recording(k);
  orv::ScopedSoundDevice device(std::make_shared<orv::NullSoundDevice>(orv::NullSoundDevice::Pacing::kPaced, false));
  double share = 0;
  for (auto _ : state) {
    // The host is declared before the player, which is given its address, so it is destroyed after
    // the player.
    CPlayerHost host;
    host.UpdateSnapshot([&](PlayerSnapshot& s) { s.speed = kSpeed, s.channels = k.channels, s.rangeMax = 60; });
    CDSoundPlayer player;
    player.SetHost(&host);
    if (!player.OpenRecording(recording.item)) {
      state.SkipWithError("the recording does not open");
      break;
    }
    player.SeekMs(0);
    // Opening and seeking are done by now and stay out of the figure.
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    player.Start();
    // The user-interface thread takes the player's reports as they come.
    while (std::chrono::steady_clock::now() - start < kPlayTime) {
      QCoreApplication::processEvents();
      // The sleep matters to the result: a busy loop here would be charged to the same process.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.PlayAndWait();
    player.Close();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall time runs past the three seconds, as it includes the two calls above; 0.09 s of CPU
    // over 3 s would give 0.03, shown as 3%.
    share = (CpuSeconds() - cpu) / wall;
  }
  state.counters["cpu_share_%"] = 100 * share;
  g_shares.push_back(100 * share);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string root = (fs::temp_directory_path() / "orv-player-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the root is copied to g_root only afterwards.
  if (!mkdtemp(root.data())) return 1;
  g_root = root;
  benchmark::Initialize(&argc, argv);
  for (const SpeechKind& k : kKinds)
    benchmark::RegisterBenchmark((std::string("PlayAt1.4x/") + k.name).c_str(),
                                 [&k](benchmark::State& state) { PlayAtSpeed(state, k); })
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  for (size_t i = 0; i < g_shares.size() && i < std::size(kKinds); ++i)
    std::printf("%s at %.1fx: %.2f%% of one processor (whole process)\n", kKinds[i].name, kSpeed, g_shares[i]);
  benchmark::Shutdown();
  std::error_code ec;
  // With an error code passed in, a failed removal is not thrown and leaves the exit status at 0.
  fs::remove_all(root, ec);
  return 0;
}
