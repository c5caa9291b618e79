// The speech synthesis layer: ten pages of text (about 30,000 characters of
// English prose) spoken into a 22 kHz 16-bit mono WAV file, beside the
// espeak-ng command writing the same text to a WAV file with the same voice
// (ratio = our time / the command's, goal at most 1.1; our file is synced
// to the disk before it takes its place, the command's is not); and the delay from
// Speak to the first audio handed to the sound buffer (goal under 150 ms),
// on the null device paced by the real clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/ffmpeg_runner.h"
#include "platform/sound/sound.h"
#include "platform/tts/tts.h"

namespace fs = std::filesystem;

namespace {

const char* kVoice = "gmw/en-US";

std::string TenPages() {
  static const char* sentences[] = {
      "The recorder keeps every message in a folder of its own, numbered in the order it was made.",
      "On Monday morning the team met to go over the plans for the spring, and nobody was late.",
      "A quiet voice reading a long letter can be easier to follow than a page of small print.",
      "Please call me back before five o'clock, or send a short note if the line is busy.",
      "Weather permitting, the boats will leave the harbour at half past seven and return by noon.",
      "She wrote the numbers twelve, forty-two and three hundred on the board, then rubbed them out.",
      "Learning a language takes patience: listen first, repeat slowly, and then speak with confidence.",
      "The meeting notes were copied to the card so that they could be heard again on the train.",
  };
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) {
    text += sentences[(i * 5 + i / 8) % 8];
    text += (i % 6 == 5) ? "\n\n" : " ";
  }
  return text;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Results {
  std::vector<std::pair<double, double>> pairs;  // seconds: ours, the command's
  std::vector<double> delays;
} g_results;

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("orv_speech_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Ours and the command in turn, so that both see the same load.
void BM_TenPagesToWave(benchmark::State& state) {
  const std::string pages = TenPages();
  const std::u16string text = Wide(pages);
  const std::string textPath = (Folder() / "pages.txt").string();
  std::ofstream(textPath) << pages;
  orv::tts::Speaker speaker;
  if (!speaker.SelectVoice(kVoice)) {
    state.SkipWithError("no voice");
    return;
  }
  const std::string ours = (Folder() / "ours.wav").string(), theirs = (Folder() / "command.wav").string();
  auto timed = [](const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
  };
  for (auto _ : state) {
    const double a = timed([&] { return speaker.SpeakToWave(text, ours, 22050, 16, 1); });
    const double b = timed([&] { return bench::RunProgram({"espeak-ng", "-v", kVoice, "-w", theirs, "-f", textPath}); });
    if (a < 0 || b < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    g_results.pairs.push_back({a, b});
  }
  state.counters["ours MB"] = fs::file_size(ours) / 1e6;
  state.counters["command MB"] = fs::file_size(theirs) / 1e6;
}

void BM_SpeakToFirstBuffer(benchmark::State& state) {
  orv::ScopedSoundDevice device(std::make_shared<orv::NullSoundDevice>(orv::NullSoundDevice::Pacing::kPaced, false));
  orv::tts::Speaker speaker;
  speaker.SelectVoice(kVoice);
  const std::u16string page = Wide(TenPages().substr(0, 3000));
  for (auto _ : state) {
    speaker.Speak(page);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (speaker.FirstAudioDelayMs() < 0 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    g_results.delays.push_back(static_cast<double>(speaker.FirstAudioDelayMs()));
    speaker.Stop();
  }
  std::vector<double> d = g_results.delays;
  std::sort(d.begin(), d.end());
  state.counters["median ms"] = d[d.size() / 2];
  state.counters["worst ms"] = d.back();
}

}  // namespace

BENCHMARK(BM_TenPagesToWave)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeakToFirstBuffer)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!g_results.pairs.empty()) {
    double ours = 1e9, theirs = 1e9;
    std::vector<double> ratios;
    for (const auto& [a, b] : g_results.pairs) {
      ours = std::min(ours, a);
      theirs = std::min(theirs, b);
      ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("\nTen pages into a WAV file: ours best %.3f s, espeak-ng command best %.3f s, ratio of the bests %.3f,"
                " median ratio of the runs in turn %.3f (goal <= 1.1)\n",
                ours, theirs, ours / theirs, ratios[ratios.size() / 2]);
  }
  if (!g_results.delays.empty()) {
    std::vector<double> d = g_results.delays;
    std::sort(d.begin(), d.end());
    std::printf("Speak to the first audio buffer: median %.0f ms, worst %.0f ms (goal < 150 ms)\n", d[d.size() / 2],
                d.back());
  }
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  benchmark::Shutdown();
  return 0;
}
