// Time-scale processing of one hour of 8 kHz and 16 kHz speech-like mono
// audio at 0.7x, 1.4x and 2.03x: our processor, driven as the play stream
// drives it (half-second blocks with their neighbours in place, a new
// timeline every 400 blocks), beside SoundTouch's tempo change on the same
// input. SoundTouch is built in only when its development package is
// present (scripts/bench installs it; nothing else needs it); it gets its
// samples in its own sample type (floats in Debian's build), converted
// before the clock starts, and keeps its output so, so its figure leaves
// out any conversion.
//
// Each figure is the best of three runs over the hour; the real-time
// factor is processing time / 3600 s. The ratio ours / SoundTouch is held
// to at most 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "media/playback/time_scaler.h"
#include "platform/codecs/tests/speech_signal.h"

#ifdef ORV_HAVE_SOUNDTOUCH
#include <soundtouch/SoundTouch.h>
#endif

namespace {

constexpr int kRates[] = {8000, 16000};
constexpr double kSpeeds[] = {0.7, 1.4, 2.03};
constexpr double kHour = 3600;

// One hour: a minute of the speech-like signal sixty times, with a block of
// silence before it and two after it, as the processor may look there.
const std::vector<int16_t>& Hour(int rate) {
  static std::map<int, std::vector<int16_t>> hours;
  auto& hour = hours[rate];
  if (hour.empty()) {
    const size_t block = static_cast<size_t>(rate / 2);
    std::vector<int16_t> minute = orv::test::SpeechSignal(rate, 60);
    hour.assign(block, 0);
    for (int i = 0; i < 60; ++i) hour.insert(hour.end(), minute.begin(), minute.end());
    hour.resize(hour.size() + 2 * block, 0);
  }
  return hour;
}

// Best seconds per hour by (implementation, rate, speed).
std::map<std::string, double> g_best;

std::string Key(const char* who, int rate, double speed) {
  char key[64];
  std::snprintf(key, sizeof key, "%s/%d/%.2f", who, rate, speed);
  return key;
}

template <typename Run>
void Timed(benchmark::State& state, const std::string& key, Run run) {
  int64_t produced = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    produced = run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    auto [it, fresh] = g_best.emplace(key, seconds);
    if (!fresh && seconds < it->second) it->second = seconds;
  }
  state.counters["rtf"] = benchmark::Counter(g_best[key] / kHour);
  state.counters["out_s"] = benchmark::Counter(static_cast<double>(produced));
}

// Our processor as the play stream runs it: blocks of half the rate, the
// timeline restarted every 400 blocks.
int64_t RunOurs(int rate, double speed) {
  const std::vector<int16_t>& hour = Hour(rate);
  const int block = rate / 2;
  std::vector<int16_t> out(static_cast<size_t>(block / speed) + 1);
  CTimeScaler& scaler = GetLeftResampler();
  scaler.Init(rate, 0.1, 0.03, 1.5);
  int64_t produced = 0;
  int blocks = 0;
  for (size_t at = static_cast<size_t>(block); at + 3 * static_cast<size_t>(block) <= hour.size(); at += static_cast<size_t>(block)) {
    if (++blocks > 399) {
      blocks = 0;
      scaler.Init(rate, 0.1, 0.03, 1.5);
    }
    produced += scaler.Process(hour.data() + at, out.data(), block, speed, -1);
    benchmark::DoNotOptimize(out.data());
  }
  return produced;
}

#ifdef ORV_HAVE_SOUNDTOUCH
using StSample = soundtouch::SAMPLETYPE;

// The hour in SoundTouch's own sample type (floats in Debian's build).
const std::vector<StSample>& HourForSoundTouch(int rate) {
  static std::map<int, std::vector<StSample>> hours;
  auto& hour = hours[rate];
  if (hour.empty()) {
    const std::vector<int16_t>& pcm = Hour(rate);
    hour.reserve(pcm.size());
    for (int16_t v : pcm) {
      if constexpr (std::is_floating_point_v<StSample>) {
        hour.push_back(static_cast<StSample>(v) / 32768);
      } else {
        hour.push_back(v);
      }
    }
  }
  return hour;
}

int64_t RunSoundTouch(int rate, double speed) {
  const std::vector<StSample>& hour = HourForSoundTouch(rate);
  const size_t block = static_cast<size_t>(rate / 2);
  soundtouch::SoundTouch st;
  st.setSampleRate(static_cast<unsigned>(rate));
  st.setChannels(1);
  st.setTempo(speed);
  std::vector<StSample> out(static_cast<size_t>(rate) * 4);
  int64_t produced = 0;
  auto drain = [&] {
    while (unsigned n = st.receiveSamples(out.data(), static_cast<unsigned>(out.size()))) {
      produced += n;
      benchmark::DoNotOptimize(out.data());
    }
  };
  for (size_t at = block; at + 3 * block <= hour.size(); at += block) {
    st.putSamples(hour.data() + at, static_cast<unsigned>(block));
    drain();
  }
  st.flush();
  drain();
  return produced;
}
#endif

void Register() {
  for (int rate : kRates) {
    for (double speed : kSpeeds) {
      std::string ours = Key("ours", rate, speed);
      benchmark::RegisterBenchmark(("TimeScale/" + ours).c_str(), [=](benchmark::State& state) {
        Hour(rate);
        Timed(state, ours, [&] { return RunOurs(rate, speed); });
      })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#ifdef ORV_HAVE_SOUNDTOUCH
      std::string theirs = Key("soundtouch", rate, speed);
      benchmark::RegisterBenchmark(("TimeScale/" + theirs).c_str(), [=](benchmark::State& state) {
        HourForSoundTouch(rate);
        Timed(state, theirs, [&] { return RunSoundTouch(rate, speed); });
      })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif
    }
  }
}

void PrintTable() {
  std::printf("\nTime-scale processing of one hour of speech-like mono 16-bit audio (best of 3):\n");
  std::printf("%-10s %6s %12s %12s %14s %8s\n", "rate", "speed", "ours s", "ours RTF", "SoundTouch s", "ratio");
  for (int rate : kRates) {
    for (double speed : kSpeeds) {
      auto found = g_best.find(Key("ours", rate, speed));
      if (found == g_best.end()) continue;  // left out by a filter
      double ours = found->second;
      auto theirs = g_best.find(Key("soundtouch", rate, speed));
      if (theirs == g_best.end()) {
        std::printf("%-10d %6.2f %12.3f %12.6f %14s %8s\n", rate, speed, ours, ours / kHour, "-", "-");
      } else {
        std::printf("%-10d %6.2f %12.3f %12.6f %14.3f %8.3f\n", rate, speed, ours, ours / kHour, theirs->second,
                    ours / theirs->second);
      }
    }
  }
#ifdef ORV_HAVE_SOUNDTOUCH
  std::printf("RTF: seconds of processing per second of audio. ratio: ours / SoundTouch, at most 1.\n");
#else
  std::printf("SoundTouch is not installed: no comparison (scripts/bench installs libsoundtouch-dev).\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  PrintTable();
  benchmark::Shutdown();
  return 0;
}
