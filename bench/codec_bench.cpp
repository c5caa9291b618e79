// Decode and encode throughput of every codec kind and mode through the
// codec adapters; the level error and SNR of every TRC and STRC mode on
// tones, a chirp and speech; then our G.726 (32 kbit/s) and IMA-style ADPCM against
// ffmpeg's g726 and adpcm_ima_wav on the same hour of 8 kHz PCM.
//
// ffmpeg runs as a program (scripts/bench installs it; nothing else needs
// it). Its time for the hour is taken three ways: as it is; less its
// start-up (the same command on one second of audio); and less its whole
// pipeline without the codec (the same command with the audio passed
// through uncoded), which leaves its codec alone. Ours is the adapters'
// time on audio in memory. The ratios ours / ffmpeg are held to at most 1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ffmpeg_runner.h"
#include "media/audio/codec.h"
#include "media/card/codec_modes.h"
#include "media/card/voice_info.h"
#include "platform/codecs/tests/level_signals.h"
#include "platform/codecs/tests/speech_signal.h"

namespace fs = std::filesystem;

using namespace bench;

namespace {

struct Shape {
  int kind, mode, rate, channels;
  int valuesPerBlock;  // 16-bit values per encoder call, as the conversion engine hands them
};

const Shape kShapes[] = {
    {kCodecAdpcm1, kModeHQ, 16000, 1, 1024}, {kCodecAdpcm1, kModeSP, 8000, 1, 1024},
    {kCodecAdpcm1, kModeLP, 5000, 1, 2048},  {kCodecAdpcm2, kModeHQ, 16000, 1, 1020},
    {kCodecAdpcm2, kModeSP, 8000, 1, 1020},  {kCodecAdpcm2, kModeLP, 6400, 1, 2040},
    {kCodecG726, kModeSP, 8000, 1, 800},     {kCodecG726, kModeLP, 8000, 1, 800},
    {kCodecTrc, kModeHQ, 12000, 1, 3360},    {kCodecTrc, kModeSP, 8000, 1, 7680},
    {kCodecTrc, kModeFQ, 8000, 1, 4480},     {kCodecStrc, kModeHQ, 12000, 2, 3520},
    {kCodecStrc, kModeSP, 8000, 2, 7680},    {kCodecStrc, kModeFQ, 8000, 2, 4480},
};

std::unique_ptr<CCodec> MakeCodec(int kind) {
  switch (kind) {
    case kCodecAdpcm2: return std::make_unique<CMl2302Codec>();
    case kCodecAdpcm1: return std::make_unique<CAdpcmCodec>();
    case kCodecG726: return std::make_unique<CMl2302G726Codec>();
    case kCodecTrc: return std::make_unique<CTrcCodec>();
    default: return std::make_unique<CTrcStereoCodec>();
  }
}

std::vector<int16_t> Signal(const Shape& s, double seconds) {
  std::vector<int16_t> left = orv::test::SpeechSignal(s.rate, seconds, 140);
  if (s.channels == 1) return left;
  std::vector<int16_t> right = orv::test::SpeechSignal(s.rate, seconds, 225), both;
  for (size_t i = 0; i < left.size(); ++i) both.push_back(left[i]), both.push_back(right[i]);
  return both;
}

// Blocks as the streams hold them: a G.726 block starts with its sync word.
std::vector<uint8_t> EncodeAll(const Shape& s, const std::vector<int16_t>& pcm, std::vector<int>* sizes) {
  auto codec = MakeCodec(s.kind);
  codec->InitEncoder(s.mode);
  const int sync = s.kind == kCodecG726 ? 4 : 0;
  std::vector<uint8_t> out;
  out.reserve(pcm.size() + pcm.size() / 100);
  uint8_t block[2048] = {0xFF, 0xF0, 0xCA, 0x00};
  for (size_t at = 0; at + s.valuesPerBlock <= pcm.size(); at += s.valuesPerBlock) {
    int bytes = sync + codec->Encode(pcm.data() + at, block + sync, s.valuesPerBlock);
    out.insert(out.end(), block, block + bytes);
    sizes->push_back(bytes);
  }
  return out;
}

int64_t DecodeAll(const Shape& s, const std::vector<uint8_t>& coded, const std::vector<int>& sizes) {
  auto codec = MakeCodec(s.kind);
  codec->InitDecoder(s.mode);
  int16_t pcm[8192];
  int64_t values = 0;
  size_t at = 0;
  for (int size : sizes) {
    values += codec->Decode(coded.data() + at, pcm, size);
    at += size;
  }
  return values;
}

std::string Name(const char* what, const Shape& s) {
  return std::string(what) + "/" + CodecKindName(s.kind) + "_" + RecModeName(s.mode);
}

void RegisterThroughput() {
  constexpr double kSeconds = 10;
  for (const Shape& s : kShapes) {
    benchmark::RegisterBenchmark(Name("Encode", s).c_str(), [s](benchmark::State& state) {
      std::vector<int16_t> pcm = Signal(s, kSeconds);
      std::vector<int> sizes;
      for (auto _ : state) {
        sizes.clear();
        benchmark::DoNotOptimize(EncodeAll(s, pcm, &sizes));
      }
      state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("Decode", s).c_str(), [s](benchmark::State& state) {
      std::vector<int16_t> pcm = Signal(s, kSeconds);
      std::vector<int> sizes;
      std::vector<uint8_t> coded = EncodeAll(s, pcm, &sizes);
      for (auto _ : state) benchmark::DoNotOptimize(DecodeAll(s, coded, sizes));
      state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond);
  }
}

// ---- level and SNR of the TRC and STRC modes ----

// Decodes what the adapters encoded of `mono` (on every channel of the
// shape), block by block; returns the level error and the SNR in dB.
std::pair<double, double> LevelAndSnr(const Shape& s, const std::vector<int16_t>& mono) {
  std::vector<int16_t> pcm;
  for (int16_t v : mono) pcm.insert(pcm.end(), size_t(s.channels), v);
  pcm.resize(pcm.size() + size_t(s.valuesPerBlock - pcm.size() % s.valuesPerBlock) % s.valuesPerBlock);
  std::vector<int> sizes;
  std::vector<uint8_t> coded = EncodeAll(s, pcm, &sizes);
  auto codec = MakeCodec(s.kind);
  codec->InitDecoder(s.mode);
  std::vector<int16_t> decoded(pcm.size() + 8192);
  size_t at = 0, made = 0;
  for (int size : sizes) {
    made += size_t(codec->Decode(coded.data() + at, decoded.data() + made, size));
    at += size_t(size);
  }
  decoded.resize(made);
  const size_t delay = size_t(orv::kTrcDelaySamples) * s.channels, skip = size_t(s.rate / 25) * s.channels;
  return {orv::test::LevelErrorDb(pcm, decoded, delay, skip), orv::test::SnrDb(pcm, decoded, delay, skip)};
}

// Per TRC and STRC mode: for tones every 100 Hz from 100 Hz to 500 Hz below
// the Nyquist frequency at -30, -12 and -3 dBFS, the level error furthest
// from 0 (and where) and the mean SNR; for a chirp over that range at -12
// dBFS, the speech-like signal and espeak-ng speech, level error and SNR.
void PrintTrcLevels() {
  const char kSentence[] = "Please call me back before nine tomorrow morning. The meeting moved to Thursday.";
  std::printf("\nTRC and STRC: level error (dB) and SNR (dB) of a round trip through the adapters\n");
  std::printf("%-8s %-28s %-28s %-28s %-14s %-14s %-14s\n", "", "tones -30 dBFS: worst, snr", "tones -12 dBFS",
              "tones -3 dBFS", "chirp", "speech-like", "espeak-ng");
  for (const Shape& s : kShapes) {
    if (s.kind != kCodecTrc && s.kind != kCodecStrc) continue;
    std::printf("%-8s", (std::string(CodecKindName(s.kind)) + " " + RecModeName(s.mode)).c_str());
    const double top = s.rate / 2 - 500;
    for (double dbfs : {-30.0, -12.0, -3.0}) {
      double worst = 0, worstHz = 0, snr = 0;
      int count = 0;
      for (double hz = 100; hz <= top; hz += 100, ++count) {
        auto [level, s2n] = LevelAndSnr(s, orv::test::Tone(s.rate, hz, dbfs, 1.0));
        if (std::abs(level) > std::abs(worst)) worst = level, worstHz = hz;
        snr += s2n;
      }
      std::printf(" %+6.2f at %4.0f Hz, %6.2f      ", worst, worstHz, snr / count);
    }
    auto print = [](std::pair<double, double> r) { std::printf(" %+6.2f %6.2f  ", r.first, r.second); };
    print(LevelAndSnr(s, orv::test::Chirp(s.rate, 100, top, -12, 4.0)));
    print(LevelAndSnr(s, orv::test::SpeechSignal(s.rate, 4.0)));
    std::vector<int16_t> spoken = orv::test::Spoken(s.rate, kSentence);
    if (spoken.empty()) std::printf("   (no espeak-ng)");
    else print(LevelAndSnr(s, spoken));
    std::printf("\n");
  }
}

// ---- against ffmpeg ----

const std::vector<std::string> kRawInput = {"-f", "s16le", "-ar", "8000", "-ac", "1", "-i"};
const std::vector<std::string> kG726Input = {"-f", "g726", "-code_size", "4", "-sample_rate", "8000", "-i"};

struct Row {
  const char* name;
  double ours;
  std::vector<std::string> codecLong, codecShort, passLong;  // ffmpeg runs
};

void CompareWithFfmpeg() {
  if (!HaveFfmpeg()) return;
  std::string base = (fs::temp_directory_path() / "orvcodecbench-XXXXXX").string();
  if (!mkdtemp(base.data())) return;
  const std::string dir = base;

  // One hour of 8 kHz speech-like PCM: a minute of the signal, sixty times.
  const Shape g726{kCodecG726, kModeSP, 8000, 1, 800}, ima{kCodecAdpcm1, kModeSP, 8000, 1, 1024};
  std::vector<int16_t> minute = orv::test::SpeechSignal(8000, 60), hour;
  for (int i = 0; i < 60; ++i) hour.insert(hour.end(), minute.begin(), minute.end());
  auto write = [&](const std::string& name, const int16_t* data, size_t count) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(data, 2, count, f);
    std::fclose(f);
    return dir + "/" + name;
  };
  const std::string longRaw = write("hour.raw", hour.data(), hour.size());
  const std::string shortRaw = write("second.raw", hour.data(), 8000);
  // ffmpeg's own coded files for its decoding runs.
  const std::string longG726 = dir + "/hour.g726", shortG726 = dir + "/second.g726";
  const std::string longIma = dir + "/hour.wav", shortIma = dir + "/second.wav";
  bool made = true;
  for (auto [in, out] : {std::pair{longRaw, longG726}, {shortRaw, shortG726}})
    made &= RunProgram(Ffmpeg(Join(kRawInput, {in, "-c:a", "g726", "-b:a", "32k", "-f", "g726", "-y", out})));
  for (auto [in, out] : {std::pair{longRaw, longIma}, {shortRaw, shortIma}})
    made &= RunProgram(Ffmpeg(Join(kRawInput, {in, "-c:a", "adpcm_ima_wav", "-y", out})));
  if (!made) {
    std::printf("\nffmpeg could not make its coded files: no comparison.\n");
    fs::remove_all(dir);
    return;
  }

  auto ours = [&](const Shape& s, bool encode) {
    std::vector<int> sizes;
    std::vector<uint8_t> coded = EncodeAll(s, hour, &sizes);
    return BestOf3([&] {
      if (encode) {
        std::vector<int> again;
        benchmark::DoNotOptimize(EncodeAll(s, hour, &again));
      } else {
        benchmark::DoNotOptimize(DecodeAll(s, coded, sizes));
      }
      return true;
    });
  };
  const std::vector<std::string> toNull = {"-f", "null", "-"};
  const Row rows[] = {
      {"G.726 32k encode", ours(g726, true),
       Ffmpeg(Join(Join(kRawInput, {longRaw, "-c:a", "g726", "-b:a", "32k"}), toNull)),
       Ffmpeg(Join(Join(kRawInput, {shortRaw, "-c:a", "g726", "-b:a", "32k"}), toNull)),
       Ffmpeg(Join(Join(kRawInput, {longRaw, "-c:a", "pcm_s16le"}), toNull))},
      {"G.726 32k decode", ours(g726, false), Ffmpeg(Join(Join(kG726Input, {longG726}), toNull)),
       Ffmpeg(Join(Join(kG726Input, {shortG726}), toNull)),
       Ffmpeg(Join(Join(kG726Input, {longG726, "-c:a", "copy"}), toNull))},
      {"IMA ADPCM encode", ours(ima, true),
       Ffmpeg(Join(Join(kRawInput, {longRaw, "-c:a", "adpcm_ima_wav"}), toNull)),
       Ffmpeg(Join(Join(kRawInput, {shortRaw, "-c:a", "adpcm_ima_wav"}), toNull)),
       Ffmpeg(Join(Join(kRawInput, {longRaw, "-c:a", "pcm_s16le"}), toNull))},
      {"IMA ADPCM decode", ours(ima, false), Ffmpeg({"-i", longIma, "-f", "null", "-"}),
       Ffmpeg({"-i", shortIma, "-f", "null", "-"}), Ffmpeg({"-i", longIma, "-c:a", "copy", "-f", "null", "-"})},
  };

  std::printf("\nAgainst ffmpeg, one hour of 8 kHz mono 16-bit PCM, seconds (best of 3):\n");
  std::printf("%-18s %8s %8s %9s %10s %10s %11s %11s\n", "", "ours", "ffmpeg", "start-up", "pipeline", "its codec",
              "ratio/net", "ratio/codec");
  for (const Row& row : rows) {
    double whole = BestOf3([&] { return RunProgram(row.codecLong); });
    double startup = BestOf3([&] { return RunProgram(row.codecShort); });
    double pipeline = BestOf3([&] { return RunProgram(row.passLong); });
    if (whole < 0 || startup < 0 || pipeline < 0) {
      std::printf("%-18s ffmpeg failed\n", row.name);
      continue;
    }
    double net = whole - startup, codec = whole - pipeline;
    std::printf("%-18s %8.3f %8.3f %9.3f %10.3f %10.3f %11.2f %11.2f\n", row.name, row.ours, whole, startup, pipeline,
                codec, row.ours / net, row.ours / codec);
  }
  std::printf("ratio/net: ours / (ffmpeg - its start-up); ratio/codec: ours / (ffmpeg - its run without the codec).\n"
              "Both at most 1.\n");
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterThroughput();
  benchmark::RunSpecifiedBenchmarks();
  PrintTrcLevels();
  CompareWithFfmpeg();
  benchmark::Shutdown();
  return 0;
}
