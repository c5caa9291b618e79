// Test signals for holding a coder to the level of what it codes: steady
// tones, a chirp, and speech spoken by espeak-ng; and the level error of a
// decoded signal against its original.
#pragma once
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace orv::test {

// A sine of `hz` whose peaks stand `dbfs` below full scale.
inline std::vector<int16_t> Tone(int rate, double hz, double dbfs, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  const double amplitude = 32767 * std::pow(10, dbfs / 20);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
  return out;
}

// A sine sweeping from `from` to `to` Hz at an even pace in octaves.
inline std::vector<int16_t> Chirp(int rate, double from, double to, double dbfs, double seconds) {
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  const double amplitude = 32767 * std::pow(10, dbfs / 20), octaves = std::log2(to / from);
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(phase)));
    phase += 2 * std::numbers::pi * from * std::exp2(octaves * double(i) / double(out.size())) / rate;
  }
  return out;
}

// `text` spoken by espeak-ng, brought to `rate` by windowed-sinc
// interpolation; empty when espeak-ng cannot be run.
inline std::vector<int16_t> Spoken(int rate, const std::string& text) {
  std::vector<uint8_t> wav;
  std::string command = "espeak-ng --stdout '" + text + "' 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    uint8_t buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) wav.insert(wav.end(), buffer, buffer + got);
    pclose(pipe);
  }
  // espeak-ng writes a plain 16-bit mono WAV: find its "fmt " and "data" chunks.
  int source = 0;
  std::vector<double> in;
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size;
    std::memcpy(&size, &wav[at + 4], 4);
    if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 16 <= wav.size()) {
      uint32_t r;
      std::memcpy(&r, &wav[at + 12], 4);
      source = int(r);
    }
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      size = std::min<uint32_t>(size, uint32_t(wav.size() - at - 8));
      for (size_t i = 0; i + 1 < size; i += 2) {
        int16_t v;
        std::memcpy(&v, &wav[at + 8 + i], 2);
        in.push_back(v);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (source <= 0 || in.empty()) return {};
  const double ratio = double(source) / rate, cutoff = std::min(1.0, 1 / ratio) * 0.95;
  const int taps = 24;
  std::vector<int16_t> out(static_cast<size_t>(double(in.size()) / ratio));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) * ratio;
    const long centre = long(t);
    double sum = 0;
    for (long n = centre - taps; n <= centre + taps; ++n) {
      if (n < 0 || n >= long(in.size())) continue;
      const double d = t - double(n), x = std::numbers::pi * cutoff * d;
      const double sinc = d == 0 ? 1 : std::sin(x) / x;
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / (taps + 1));
      sum += in[size_t(n)] * cutoff * sinc * window;
    }
    out[i] = static_cast<int16_t>(std::clamp(std::lrint(sum), -32768L, 32767L));
  }
  return out;
}

// Level in dB of `decoded` against `original`, the decoded signal lagging
// by `delay` values; the first `skip` values are left out.
inline double LevelErrorDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, size_t delay,
                           size_t skip) {
  double in = 0, out = 0;
  for (size_t i = skip; i < original.size() && i + delay < decoded.size(); ++i) {
    in += double(original[i]) * original[i];
    out += double(decoded[i + delay]) * decoded[i + delay];
  }
  return 10 * std::log10(std::max(out, 1e-9) / std::max(in, 1e-9));
}

}  // namespace orv::test
