// Playback from the main window: the time from the play command to the
// first buffer the device plays, for a one-hour ADPCM2 and a one-hour STRC
// recording on the null device; and the user-interface thread's share of
// one processor while it takes the position reports (time display and
// position bar, the window shown off screen) during three seconds of play.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_card.h"
#include "media/card/codec_modes.h"
#include "media/playback/sound_player.h"
#include "media/card/voice_folder.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "shell/explorer.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHourMs = 3600 * 1000;

using benchcard::SpeechKind;
const SpeechKind kKinds[] = {benchcard::kAdpcm2SpMono8k, benchcard::kStrcHqStereo12k};

std::string g_root;
std::vector<std::pair<double, double>> g_results;  // first buffer ms, UI share %

// A card with one recording of an hour: eight seconds of speech coded once
// and its blocks repeated.
std::string WriteCard(const SpeechKind& k) {
  const std::string root = g_root + "/" + k.name;
  const std::string path = root + "/SD_VOICE/SD_VC001";
  CSdVoiceFolder folder;
  CVoiceItem item;
  benchcard::StartSpeechRecording(folder, item, path, k);
  double lengthMs = 0;
  const int64_t audio = benchcard::WriteSpeechAudio(item, k, 8, kHourMs, lengthMs);
  CVoiceInfo info = item.m_info;
  info.m_nLength = static_cast<int>(lengthMs);
  info.m_nDataSize = static_cast<int>(k.kind == kCodecAdpcm2 ? audio + 512 : audio);
  info.m_strTitle = std::string("Bench ") + k.name;
  info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = 1;
  folder.AddEntry(1, info, 0);
  return root + "/";
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Three seconds of the user-interface thread taking events every 10 ms; its
// share of one processor in percent.
double TakeEvents() {
  const double cpu = ThreadCpuSeconds();
  const auto from = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - from < std::chrono::seconds(3)) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  return 100 * (ThreadCpuSeconds() - cpu) / wall;
}

void PlayFromWindow(benchmark::State& state, const SpeechKind& k) {
  const std::string root = WriteCard(k);
  orv::DriveInfo card;
  card.root = root;
  card.label = "BENCH";
  card.type = orv::DriveType::Removable;
  card.sdCard = true;
  orv::ScopedDriveList drives({card});
  orv::WriteProfileString("Profile", "Sound Drive", root);
  orv::WriteProfileInt("Profile", "Use Codec", 4);
  auto device = std::make_shared<orv::NullSoundDevice>(orv::NullSoundDevice::Pacing::kPaced, false);
  orv::ScopedSoundDevice scopedDevice(device);
  double firstMs = 0, share = 0, playing = 0, idleShare = 0;
  for (auto _ : state) {
    CQuillcastView view;
    IExplorerDialogs dialogs;
    view.show();
    if (!view.OnInitialUpdate(&dialogs) || view.Explorer()->GetFileList(0)->GetItemCount() != 1) {
      state.SkipWithError("the card does not list its recording");
      break;
    }
    CVoiceExplorer* e = view.Explorer();
    QApplication::processEvents();
    // The window's own cost while nothing plays (its timers, the loop).
    const double idle = TakeEvents();
    // The median of five starts (the machine's other work makes single
    // starts noisy); the last one plays on.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
      if (i) e->Stop(1, 0);
      const auto start = std::chrono::steady_clock::now();
      e->Play(1);
      device->WaitPlaying();
      starts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(starts.begin(), starts.end());
    firstMs = starts[starts.size() / 2];
    // The reports of three seconds of play, taken as the window takes them,
    // beyond what the idle window costs.
    playing = TakeEvents();
    share = playing - idle;
    idleShare = idle;
    e->Stop(1, 0);
    view.OnDestroy();
  }
  state.counters["first_buffer_ms"] = firstMs;
  state.counters["ui_share_%"] = share;
  state.counters["ui_playing_%"] = playing;
  state.counters["ui_idle_%"] = idleShare;
  g_results.emplace_back(firstMs, share);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string root = (fs::temp_directory_path() / "orv-window-play-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  g_root = root;
  // A private profile: the benchmark never changes the user's settings.
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("ORV_SOUND", "null", 1);
  setenv("ORV_MIXER", "memory", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const SpeechKind& k : kKinds)
    benchmark::RegisterBenchmark((std::string("PlayFromWindow/") + k.name).c_str(),
                                 [&k](benchmark::State& state) { PlayFromWindow(state, k); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  for (size_t i = 0; i < g_results.size() && i < std::size(kKinds); ++i)
    std::printf("%s: play command to first buffer %.1f ms; position updates %.2f%% of one processor\n",
                kKinds[i].name, g_results[i].first, g_results[i].second);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
