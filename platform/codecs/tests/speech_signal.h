// A speech-like test signal: a voiced tone of formant-shaped harmonics
// whose pitch wobbles (vibrato) and whose loudness rises and falls like
// syllables, broken every half second by a short burst of noise (a
// fricative). Deterministic, so tests and benchmarks see the same audio.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace orv::test {

inline std::vector<int16_t> SpeechSignal(int rate, double seconds, double pitch = 140.0) {
  const double pi = std::numbers::pi;
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  double phase = 0, lowpass = 0;
  uint32_t seed = 12345u + static_cast<uint32_t>(pitch);
  auto bump = [](double f, double centre, double width) { return std::exp(-std::pow((f - centre) / width, 2)); };
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / rate;
    double f0 = pitch * (1 + 0.05 * std::sin(2 * pi * 5 * t));
    phase += 2 * pi * f0 / rate;
    double voiced = 0;
    for (int h = 1; h * f0 < 0.45 * rate && h < 40; ++h) {
      double f = h * f0;
      double formants = 0.3 + 3 * bump(f, 500, 150) + 2 * bump(f, 1500, 200) + bump(f, 2500, 250);
      voiced += std::sin(h * phase) * formants / h;
    }
    double s = 3000 * (0.65 + 0.35 * std::sin(2 * pi * 3 * t)) * voiced;
    double inCycle = std::fmod(t, 0.5);
    if (inCycle > 0.4 && inCycle < 0.46) {
      seed = seed * 1664525u + 1013904223u;
      double white = (double(seed >> 8) / (1 << 24) - 0.5) * 6000;
      lowpass = 0.5 * lowpass + 0.5 * white;
      s = 0.3 * s + (white - lowpass);
    }
    out[i] = static_cast<int16_t>(std::clamp(s, -32768.0, 32767.0));
  }
  return out;
}

// Signal-to-noise ratio in dB of `decoded` against `original`, the decoded
// signal lagging by `delay` samples; the first `skip` samples (the coder
// settling) are left out.
inline double SnrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, size_t delay = 0,
                    size_t skip = 0) {
  double signal = 0, noise = 0;
  for (size_t i = skip; i < original.size() && i + delay < decoded.size(); ++i) {
    double d = double(original[i]) - decoded[i + delay];
    signal += double(original[i]) * original[i];
    noise += d * d;
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

}  // namespace orv::test
