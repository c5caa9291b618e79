#include "platform/codecs/trc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "platform/codecs/codec_library.h"

namespace orv {
namespace {

constexpr int N = kTrcFrameSamples;  // bins per frame, hop
constexpr int L = kTrcDelaySamples;  // overlap
constexpr int Z = (N - L) / 2;       // zeros at each end of the 2N window
constexpr int S = N + L;             // samples under the window
constexpr int kMaxBands = 20;
constexpr int kMaxBits = 6;
constexpr int kFirstScaleBits = 6;
constexpr int kDeltaBits = 3;
constexpr int kDeltaLow = -4, kDeltaHigh = 3;
constexpr int kMaxScale = 63;

// Frames come in two versions. The first, which older recordings hold, has
// the 6-bit scale of band 0 right after the rate code; its coder never
// wrote a value above 44 there (a full-scale square wave matched to a bin
// reaches 2^43.5), so a frame whose two bits after the rate code are both
// set is of the second version. That version carries band 0's scale in 6
// bits after that mark, then per band a 3-bit code: a step of -3..+3, or
// kEscape followed by the band's scale in 6 bits, so a tone standing far
// above its neighbours keeps its level. Its bands reach the top of the
// spectrum; bands of two bits or more quantise with a zero level, so a
// band holding a tone keeps its shape; and the decoder keeps the energy of
// a band with bits within kEnergyWindow of what its scale says.
constexpr unsigned kSecondVersionMark = 3;
constexpr int kMarkBits = 2;
constexpr int kStepLow = -3, kStepHigh = 3;
constexpr unsigned kEscape = 7;
// Decoded band energy against its scale's, at most (and at least the inverse).
constexpr float kEnergyWindow = 1.122f;  // 0.5 dB
// The encoder's price of a bit, against the frame's energy per bit, when
// it weighs exact scales against the escapes they cost.
constexpr double kBitPrice = 0.3;
// How much of the energy carried over from the last frame the next scale
// makes up, and how far it may move that scale's target.
constexpr double kCarryShare = 0.5, kCarryReach = 1.41;

// Band edges in bins, per rate code.
constexpr uint8_t kEdgesSP[] = {0, 5, 10, 16, 24, 34, 48, 66, 90, 120};
constexpr uint8_t kEdgesFQ[] = {0, 5, 10, 16, 24, 34, 46, 62, 82, 106, 136};
constexpr uint8_t kEdgesHQ[] = {0, 3, 6, 9, 12, 16, 20, 25, 31, 38, 47, 58, 72, 90, 112, 136, 160};

// Second version: the same bands, with the rest of the spectrum added.
constexpr uint8_t kEdgesSP2[] = {0, 5, 10, 16, 24, 34, 48, 66, 90, 120, 160};
constexpr uint8_t kEdgesFQ2[] = {0, 5, 10, 16, 24, 34, 46, 62, 82, 106, 136, 160};

struct Layout {
  int bytes;
  int bands;
  const uint8_t* edges;
};

constexpr Layout kLayouts[3] = {
    {11, int(std::size(kEdgesSP)) - 1, kEdgesSP},
    {18, int(std::size(kEdgesFQ)) - 1, kEdgesFQ},
    {24, int(std::size(kEdgesHQ)) - 1, kEdgesHQ},
};
constexpr Layout kLayouts2[3] = {
    {11, int(std::size(kEdgesSP2)) - 1, kEdgesSP2},
    {18, int(std::size(kEdgesFQ2)) - 1, kEdgesFQ2},
    {24, int(std::size(kEdgesHQ)) - 1, kEdgesHQ},
};

// Uniform quantiser steps per bit count, in units of the band's RMS.
constexpr float kQuantStep[kMaxBits + 1] = {0.0f, 1.596f, 0.9957f, 0.5860f, 0.3352f, 0.1881f, 0.1041f};
// Level of the noise put into bands without bits, against their RMS, in
// frames of the first and of the second version.
constexpr float kNoiseLevel = 0.25f;
constexpr float kNoiseLevel2 = 0.5f;
// In the second version a band without bits whose scale is within this many
// steps (9 dB) of the frame's loudest band gets noise at its full level: it
// holds much of the frame's energy (a tone between two bands).
constexpr int kLoudBandSteps = 3;

// The windowed MDCT basis over the window's support, row by sample for the
// analysis and row by bin for the synthesis (both walk contiguous rows).
struct Basis {
  std::array<std::array<float, N>, S> analysis;
  std::array<std::array<float, S>, N> synthesis;
  Basis() {
    std::array<double, 2 * N> window{};
    for (int i = 0; i < L; ++i) {
      double s = std::sin(std::numbers::pi * (i + 0.5) / (2 * L));
      window[Z + i] = std::sin(std::numbers::pi / 2 * s * s);
      window[2 * N - 1 - Z - i] = window[Z + i];
    }
    for (int n = Z + L; n < Z + N; ++n) window[n] = 1.0;
    for (int s = 0; s < S; ++s) {
      int n = Z + s;
      for (int k = 0; k < N; ++k) {
        double c = window[n] * std::cos(std::numbers::pi / N * (n + 0.5 + N / 2.0) * (k + 0.5));
        analysis[s][k] = static_cast<float>(c);
        synthesis[k][s] = static_cast<float>(c * 2.0 / N);
      }
    }
  }
};

const Basis& TheBasis() {
  static const Basis basis;
  return basis;
}

// Bits per coefficient of each band, from the scale factors alone: each bit
// buys 6 dB (two scale steps) in the band that needs it most and fits.
void Allocate(const Layout& layout, const int* scale, int budget, int* bits) {
  std::fill(bits, bits + layout.bands, 0);
  for (;;) {
    int best = -1, bestPriority = 0;
    for (int j = 0; j < layout.bands; ++j) {
      int width = layout.edges[j + 1] - layout.edges[j];
      if (scale[j] == 0 || bits[j] >= kMaxBits || width > budget) continue;
      int priority = scale[j] - 2 * bits[j];
      if (best < 0 || priority > bestPriority) best = j, bestPriority = priority;
    }
    if (best < 0) return;
    budget -= layout.edges[best + 1] - layout.edges[best];
    ++bits[best];
  }
}

int Budget(const Layout& layout) {
  return layout.bytes * 8 - 2 - kFirstScaleBits - kDeltaBits * (layout.bands - 1);
}

class BitWriter {
 public:
  BitWriter(uint8_t* out, int bytes) : out_(out) { std::fill(out, out + bytes, 0); }
  void Put(unsigned value, int bits) {
    for (int b = bits - 1; b >= 0; --b, ++pos_) {
      if ((value >> b) & 1) out_[pos_ >> 3] |= static_cast<uint8_t>(0x80 >> (pos_ & 7));
    }
  }
  int Position() const { return pos_; }

 private:
  uint8_t* out_;
  int pos_ = 0;
};

class BitReader {
 public:
  BitReader(const uint8_t* in, int bytes) : in_(in), bits_(bytes * 8) {}
  unsigned Get(int bits) {
    unsigned value = 0;
    for (int b = 0; b < bits; ++b, ++pos_) {
      unsigned bit = pos_ < bits_ ? (in_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1 : 0;
      value = (value << 1) | bit;
    }
    return value;
  }
  int Position() const { return pos_; }

 private:
  const uint8_t* in_;
  int bits_;
  int pos_ = 0;
};

inline float Sigma(int scale) { return std::exp2(scale * 0.5f); }

// A band of one bit per bin in the second version starts with a bit that
// says how the rest is read: clear, the signs of all bins but the last
// (whose sign comes from the noise); set, pulses, each a position in
// PulsePositionBits and a sign, as many as fit, the bits left over clear.
// Pulses give a tone its peak where signs alone would spread it as noise.
int PulsePositionBits(int width) {
  int bits = 0;
  while ((1 << bits) < width) ++bits;
  return bits;
}
int PulseCount(int width) { return (width - 1) / (PulsePositionBits(width) + 1); }

}  // namespace

struct TrcInstance {
  // Encoder: the last L input samples.
  std::array<float, L> history{};
  // Encoder: per band, the energy per bin its scales gave beyond what the
  // audio had, so the next frame's rounding of the scale makes up for it.
  std::array<double, kMaxBands> carried{};
  // Decoder: the tail of the last synthesis, added to the next frame.
  std::array<float, L> overlap{};
  uint32_t noiseSeed = 1;
  int volume = 1024;
};

void TrcInstanceDeleter::operator()(TrcInstance* instance) const { delete instance; }

int TrcFrameBytes(int rateCode) { return rateCode >= 0 && rateCode < 3 ? kLayouts[rateCode].bytes : 0; }

TrcHandle trcOpen(std::string_view libraryName) {
  if (libraryName != kTrcLeftLibrary && libraryName != kTrcRightLibrary) return nullptr;
  if (!IsCodecLibraryPresent(libraryName)) return nullptr;
  TheBasis();
  return TrcHandle(new TrcInstance);
}

void vInitDecoder(TrcInstance* s) {
  if (!s) return;
  s->overlap.fill(0.0f);
  s->noiseSeed = 1;
}

void vInitEncoder(TrcInstance* s) {
  if (!s) return;
  s->history.fill(0.0f);
  s->carried.fill(0.0);
}

void vSet_volume(TrcInstance* s, int volume, int /*step*/) {
  if (s) s->volume = std::clamp(volume, 0, 4096);
}

namespace {

// The scales of the second version for bands whose energies per bin are
// `target`: the path through the scales that best trades the gain error of
// each band (in amplitude, so loud bands weigh most) against the bits its
// steps and escapes cost.
void ChooseScales(const Layout& layout, const double* target, double lambda, int* scale) {
  constexpr int V = kMaxScale + 1;
  double cost[V], next[V];
  int from[kMaxBands][V];
  auto distortion = [&](int j, int v) {
    const double width = layout.edges[j + 1] - layout.edges[j];
    if (v == 0) return width * target[j];
    const double d = std::exp2(v * 0.5) - std::sqrt(target[j]);
    return width * d * d;
  };
  for (int v = 0; v < V; ++v) cost[v] = distortion(0, v) + lambda * kFirstScaleBits;
  for (int j = 1; j < layout.bands; ++j) {
    const int cheapest = int(std::min_element(cost, cost + V) - cost);
    for (int v = 0; v < V; ++v) {
      double best = cost[cheapest] + lambda * (kDeltaBits + kFirstScaleBits);
      int arg = cheapest;
      for (int p = std::max(0, v - kStepHigh); p <= std::min(kMaxScale, v - kStepLow); ++p) {
        if (cost[p] + lambda * kDeltaBits <= best) best = cost[p] + lambda * kDeltaBits, arg = p;
      }
      next[v] = best + distortion(j, v);
      from[j][v] = arg;
    }
    std::copy(next, next + V, cost);
  }
  int v = int(std::min_element(cost, cost + V) - cost);
  for (int j = layout.bands - 1; j >= 0; --j) {
    scale[j] = v;
    if (j) v = from[j][v];
  }
}

// Codes a band of one bit per bin as signs or as pulses, whichever the
// decoder will give back nearer to `x` at the energy of `sigma`.
void WriteOneBitBand(float sigma, const float* x, int width, BitWriter& writer) {
  const float kept = sigma * sigma * float(width);
  const int pulses = PulseCount(width), positionBits = PulsePositionBits(width);
  // Signs: every bin at the same magnitude, the last one's sign unknown.
  const float signLevel = std::sqrt(kept / float(width));
  float signError = signLevel * signLevel + x[width - 1] * x[width - 1];
  for (int k = 0; k + 1 < width; ++k) signError += (std::abs(x[k]) - signLevel) * (std::abs(x[k]) - signLevel);
  // Pulses on the largest bins.
  std::array<int, N> order;
  std::iota(order.begin(), order.begin() + width, 0);
  std::partial_sort(order.begin(), order.begin() + pulses, order.begin() + width,
                    [&](int a, int b) { return std::abs(x[a]) > std::abs(x[b]); });
  float pulseError = std::numeric_limits<float>::infinity();
  if (pulses > 0) {
    const float pulseLevel = std::sqrt(kept / float(pulses));
    pulseError = 0;
    for (int k = 0; k < width; ++k) pulseError += x[k] * x[k];
    for (int i = 0; i < pulses; ++i) {
      const float a = std::abs(x[order[i]]);
      pulseError += (a - pulseLevel) * (a - pulseLevel) - a * a;
    }
  }
  if (pulseError < signError) {
    writer.Put(1, 1);
    for (int i = 0; i < pulses; ++i) {
      writer.Put(static_cast<unsigned>(order[i]), positionBits);
      writer.Put(x[order[i]] >= 0 ? 1u : 0u, 1);
    }
    writer.Put(0, width - 1 - pulses * (positionBits + 1));
  } else {
    writer.Put(0, 1);
    for (int k = 0; k + 1 < width; ++k) writer.Put(x[k] >= 0 ? 1u : 0u, 1);
  }
}

}  // namespace

uint16_t vEncode(TrcInstance* s, const int16_t* pcm, uint8_t* out, int rateCode, int /*flags*/) {
  if (!s || !pcm || !out || rateCode < 0 || rateCode > 2) return 0;
  const Layout& layout = kLayouts2[rateCode];
  const Basis& basis = TheBasis();

  std::array<float, S> x;
  std::copy(s->history.begin(), s->history.end(), x.begin());
  for (int i = 0; i < N; ++i) x[L + i] = pcm[i];
  std::copy(x.end() - L, x.end(), s->history.begin());

  std::array<float, N> spectrum{};
  for (int n = 0; n < S; ++n) {
    const float xn = x[n];
    const float* row = basis.analysis[n].data();
    for (int k = 0; k < N; ++k) spectrum[k] += row[k] * xn;
  }

  // Energy per bin of each band, and the target its scale aims at: that
  // energy less a share of what the band's scales gave too much so far, so
  // a steady tone keeps its level on average, not only to the nearest 3 dB.
  double energy[kMaxBands], target[kMaxBands], total = 0;
  for (int j = 0; j < layout.bands; ++j) {
    double sum = 0;
    for (int k = layout.edges[j]; k < layout.edges[j + 1]; ++k) sum += double(spectrum[k]) * spectrum[k];
    total += sum;
    energy[j] = sum / (layout.edges[j + 1] - layout.edges[j]);
    target[j] = std::clamp(energy[j] - kCarryShare * s->carried[j], energy[j] / kCarryReach, energy[j] * kCarryReach);
  }
  int scale[kMaxBands];
  ChooseScales(layout, target, kBitPrice * total / (layout.bytes * 8), scale);

  BitWriter writer(out, layout.bytes);
  writer.Put(static_cast<unsigned>(rateCode), 2);
  writer.Put(kSecondVersionMark, kMarkBits);
  for (int j = 0; j < layout.bands; ++j) {
    double& carried = s->carried[j];
    carried = scale[j] ? std::clamp(carried + std::exp2(scale[j]) - energy[j], -energy[j], energy[j]) : 0.0;
    const int step = j ? scale[j] - scale[j - 1] : 0;
    if (j == 0) {
      writer.Put(static_cast<unsigned>(scale[0]), kFirstScaleBits);
    } else if (step >= kStepLow && step <= kStepHigh) {
      writer.Put(static_cast<unsigned>(step - kStepLow), kDeltaBits);
    } else {
      writer.Put(kEscape, kDeltaBits);
      writer.Put(static_cast<unsigned>(scale[j]), kFirstScaleBits);
    }
  }
  int bits[kMaxBands];
  Allocate(layout, scale, layout.bytes * 8 - writer.Position(), bits);
  for (int j = 0; j < layout.bands; ++j) {
    if (!bits[j]) continue;
    const int b = bits[j], from = layout.edges[j], to = layout.edges[j + 1];
    if (b == 1) {
      WriteOneBitBand(Sigma(scale[j]), spectrum.data() + from, to - from, writer);
      continue;
    }
    const float step = Sigma(scale[j]) * kQuantStep[b];
    const int low = -(1 << (b - 1)), high = (1 << (b - 1)) - 1;
    double levels = 0;
    for (int k = from; k < to; ++k) {
      int index = std::clamp(int(std::nearbyint(spectrum[k] / step)), low, high);
      writer.Put(static_cast<unsigned>(index - low), b);
      levels += double(index) * index;
    }
    // What the decoder gives this band may differ from its scale (within
    // kEnergyWindow): the next frame's target makes up for that instead.
    const double wanted = std::exp2(scale[j]) * (to - from);
    const double given =
        levels > 0 ? std::clamp(levels * step * step, wanted / kEnergyWindow, wanted * kEnergyWindow) : 0.0;
    s->carried[j] = std::clamp(s->carried[j] + (given - wanted) / (to - from), -energy[j], energy[j]);
  }
  return static_cast<uint16_t>(layout.bytes);
}

namespace {

// The spectrum of a frame of the first version (bit for bit as its decoder
// always read it).
void ReadFirstVersion(TrcInstance* s, const Layout& layout, BitReader& reader, std::array<float, N>& spectrum) {
  int scale[kMaxBands];
  scale[0] = static_cast<int>(reader.Get(kFirstScaleBits));
  for (int j = 1; j < layout.bands; ++j) {
    int delta = static_cast<int>(reader.Get(kDeltaBits)) + kDeltaLow;
    scale[j] = std::clamp(scale[j - 1] + delta, 0, kMaxScale);
  }
  int bits[kMaxBands];
  Allocate(layout, scale, Budget(layout), bits);
  for (int j = 0; j < layout.bands; ++j) {
    if (!scale[j]) continue;
    const float sigma = Sigma(scale[j]);
    const int b = bits[j];
    if (b) {
      const float step = sigma * kQuantStep[b];
      const int low = -(1 << (b - 1));
      for (int k = layout.edges[j]; k < layout.edges[j + 1]; ++k)
        spectrum[k] = (static_cast<int>(reader.Get(b)) + low + 0.5f) * step;
    } else {
      const float level = sigma * kNoiseLevel;
      for (int k = layout.edges[j]; k < layout.edges[j + 1]; ++k) {
        s->noiseSeed = s->noiseSeed * 1664525u + 1013904223u;
        spectrum[k] = (s->noiseSeed & 0x80000000u) ? -level : level;
      }
    }
  }
}

// The spectrum of a frame of the second version, the mark already read.
void ReadSecondVersion(TrcInstance* s, const Layout& layout, BitReader& reader, std::array<float, N>& spectrum) {
  int scale[kMaxBands];
  scale[0] = static_cast<int>(reader.Get(kFirstScaleBits));
  for (int j = 1; j < layout.bands; ++j) {
    unsigned code = reader.Get(kDeltaBits);
    scale[j] = code == kEscape ? static_cast<int>(reader.Get(kFirstScaleBits))
                               : std::clamp(scale[j - 1] + static_cast<int>(code) + kStepLow, 0, kMaxScale);
  }
  int bits[kMaxBands];
  Allocate(layout, scale, layout.bytes * 8 - reader.Position(), bits);
  const int loudest = *std::max_element(scale, scale + layout.bands);
  for (int j = 0; j < layout.bands; ++j) {
    if (!scale[j]) continue;
    const float sigma = Sigma(scale[j]);
    const int b = bits[j], from = layout.edges[j], to = layout.edges[j + 1];
    const float wanted = sigma * sigma * float(to - from);
    if (b == 1) {
      // Signs or pulses; either way at the energy the encoder reckoned with.
      const int width = to - from;
      if (reader.Get(1)) {
        const int positionBits = PulsePositionBits(width), pulses = PulseCount(width);
        for (int i = 0; i < pulses; ++i) {
          const int at = static_cast<int>(reader.Get(positionBits));
          const float sign = reader.Get(1) ? 1.0f : -1.0f;
          if (at < width) spectrum[from + at] += sign;
        }
        reader.Get(width - 1 - pulses * (positionBits + 1));
      } else {
        for (int k = from; k + 1 < to; ++k) spectrum[k] = reader.Get(1) ? 1.0f : -1.0f;
        s->noiseSeed = s->noiseSeed * 1664525u + 1013904223u;
        spectrum[to - 1] = (s->noiseSeed & 0x80000000u) ? -1.0f : 1.0f;
      }
      float energy = 0;
      for (int k = from; k < to; ++k) energy += spectrum[k] * spectrum[k];
      if (energy == 0) continue;
      const float gain = std::sqrt(wanted / energy);
      for (int k = from; k < to; ++k) spectrum[k] *= gain;
    } else if (b) {
      // Levels about zero.
      const int low = -(1 << (b - 1));
      float energy = 0;
      for (int k = from; k < to; ++k) {
        spectrum[k] = static_cast<float>(static_cast<int>(reader.Get(b)) + low);
        energy += spectrum[k] * spectrum[k];
      }
      if (energy == 0) continue;
      const float step = sigma * kQuantStep[b];
      const float kept = std::clamp(step * step * energy, wanted / kEnergyWindow, wanted * kEnergyWindow);
      const float gain = std::sqrt(kept / energy);
      for (int k = from; k < to; ++k) spectrum[k] *= gain;
    } else {
      const float level = sigma * (scale[j] >= loudest - kLoudBandSteps ? 1.0f : kNoiseLevel2);
      for (int k = from; k < to; ++k) {
        s->noiseSeed = s->noiseSeed * 1664525u + 1013904223u;
        spectrum[k] = (s->noiseSeed & 0x80000000u) ? -level : level;
      }
    }
  }
}

}  // namespace

int vDecode(TrcInstance* s, int16_t* pcm, const uint8_t* frame, int bytes) {
  if (!s || !pcm) return 0;
  std::array<float, N> spectrum{};
  int size = 0;
  int rateCode = frame && bytes > 0 ? frame[0] >> 6 : 3;
  if (rateCode < 3 && kLayouts[rateCode].bytes <= bytes) {
    size = kLayouts[rateCode].bytes;
    BitReader reader(frame, size);
    reader.Get(2);
    if (((frame[0] >> 4) & 3) == kSecondVersionMark) {
      reader.Get(kMarkBits);
      ReadSecondVersion(s, kLayouts2[rateCode], reader, spectrum);
    } else {
      ReadFirstVersion(s, kLayouts[rateCode], reader, spectrum);
    }
  }

  const Basis& basis = TheBasis();
  std::array<float, S> y{};
  for (int k = 0; k < N; ++k) {
    const float xk = spectrum[k];
    if (xk == 0.0f) continue;
    const float* row = basis.synthesis[k].data();
    for (int n = 0; n < S; ++n) y[n] += row[n] * xk;
  }
  for (int i = 0; i < L; ++i) y[i] += s->overlap[i];
  std::copy(y.begin() + N, y.end(), s->overlap.begin());
  const float gain = s->volume / 1024.0f;
  for (int i = 0; i < N; ++i) {
    float v = std::clamp(y[i] * gain, -32768.0f, 32767.0f);
    pcm[i] = static_cast<int16_t>(std::lrint(v));
  }
  return size;
}

}  // namespace orv
