#include "media/playback/voice_effect.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "media/card/voice_info.h"

namespace {

using Complex = std::complex<double>;

enum class Band { kLowPass, kHighPass, kBandPass, kBandStop };

struct PresetDesign {
  Band band;
  double low, high;  // edges in Hz (high unused for the low- and high-pass)
};

constexpr PresetDesign kDesigns[CVoiceEffect::kLevels] = {
    {Band::kLowPass, 3100, 0},     {Band::kLowPass, 2400, 0},     {Band::kLowPass, 1400, 0},
    {Band::kHighPass, 400, 0},     {Band::kHighPass, 600, 0},     {Band::kBandPass, 400, 3100},
    {Band::kBandPass, 400, 1400},  {Band::kBandPass, 600, 2400},  {Band::kBandStop, 800, 2000},
    {Band::kBandStop, 1000, 2000},
};

// The analog frequency an edge is pre-warped to for the bilinear transform
// s = (1 - z^-1) / (1 + z^-1).
double Prewarp(double hz, double rate) { return std::tan(std::numbers::pi * hz / rate); }

// Pole k (0-based) of the normalised Butterworth low-pass of order n.
Complex PrototypePole(int k, int order) {
  return std::polar(1.0, std::numbers::pi * (2.0 * k + order + 1) / (2.0 * order));
}

// The coefficients of prod (1 - r z^-1) over the four roots, real parts.
void Expand(const Complex (&roots)[4], double (&out)[5]) {
  Complex poly[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
  for (int r = 0; r < 4; ++r)
    for (int k = r + 1; k > 0; --k) poly[k] -= roots[r] * poly[k - 1];
  for (int k = 0; k < 5; ++k) out[k] = poly[k].real();
}

// The response of b / a at z = e^(j w).
Complex Response(const double (&b)[5], const double (&a)[5], double w) {
  Complex num = 0, den = 0;
  for (int k = 0; k < 5; ++k) {
    Complex zk = std::polar(1.0, -w * k);
    num += b[k] * zk;
    den += a[k] * zk;
  }
  return num / den;
}

CVoiceEffect::Preset Design(const PresetDesign& d, double rate) {
  Complex poles[4], zeros[4];
  double gainAt = 0;  // the frequency (radians per sample) of gain 1
  if (d.band == Band::kLowPass || d.band == Band::kHighPass) {
    double wc = Prewarp(d.low, rate);
    for (int k = 0; k < 4; ++k) {
      Complex p = PrototypePole(k, 4);
      Complex s = d.band == Band::kLowPass ? wc * p : wc / p;
      poles[k] = (1.0 + s) / (1.0 - s);
      zeros[k] = d.band == Band::kLowPass ? -1.0 : 1.0;
    }
    gainAt = d.band == Band::kLowPass ? 0 : std::numbers::pi;
  } else {
    double w1 = Prewarp(d.low, rate), w2 = Prewarp(d.high, rate);
    double bw = w2 - w1, w0sq = w1 * w2;
    for (int k = 0; k < 2; ++k) {
      Complex p = PrototypePole(k, 2);
      // Each prototype pole gives the two roots of s^2 - c s + w0^2, with
      // c = p bw (band-pass) or bw / p (band-stop).
      Complex c = d.band == Band::kBandPass ? p * bw : bw / p;
      Complex root = std::sqrt(c * c - 4.0 * w0sq);
      Complex s1 = (c + root) / 2.0, s2 = (c - root) / 2.0;
      poles[2 * k] = (1.0 + s1) / (1.0 - s1);
      poles[2 * k + 1] = (1.0 + s2) / (1.0 - s2);
    }
    if (d.band == Band::kBandPass) {
      zeros[0] = zeros[1] = 1.0;
      zeros[2] = zeros[3] = -1.0;
      gainAt = 2 * std::atan(std::sqrt(w0sq));
    } else {
      Complex notch = (1.0 + Complex(0, std::sqrt(w0sq))) / (1.0 - Complex(0, std::sqrt(w0sq)));
      zeros[0] = zeros[1] = notch;
      zeros[2] = zeros[3] = std::conj(notch);
      gainAt = 0;
    }
  }
  double a[5], b[5];
  Expand(poles, a);
  Expand(zeros, b);
  double scale = 1 / std::abs(Response(b, a, gainAt));
  CVoiceEffect::Preset preset{};
  for (int k = 0; k < 4; ++k) preset.f[k] = -a[k + 1];
  for (int k = 0; k < 5; ++k) preset.b[k] = b[k] * scale;
  return preset;
}

// 16-bit output of one filtered value: truncated toward zero, bit 0
// cleared, limited.
int16_t ToSample(double y) {
  double t = std::trunc(y);
  if (t >= 32768) return 32767;
  if (t < -32768) return -32768;
  if (std::isnan(t)) return 0;
  return static_cast<int16_t>(static_cast<int>(t) & ~1);
}

}  // namespace

CVoiceEffect& CVoiceEffect::GetInstance() {
  static CVoiceEffect instance;
  return instance;
}

CVoiceEffect::CVoiceEffect() {
  for (int set = 0; set < 3; ++set)
    for (int level = 0; level < kLevels; ++level) m_presets[set][level] = Design(kDesigns[level], kDesignRates[set]);
}

void CVoiceEffect::Reset(int codecKind, int recMode) {
  m_nCodecKind = codecKind;
  m_nMode = recMode;
  for (auto& channel : m_state)
    for (double& s : channel) s = 0;
}

int CVoiceEffect::GetDesignSet() const {
  int c = m_nMode;
  if ((m_nCodecKind == kCodecG726 && m_nMode == kModeLP) || (m_nCodecKind == kCodecTrc && m_nMode == kModeFQ)) c = 1;
  if (c == 2) return 0;
  if (c == 1) return 1;
  return 2;
}

void CVoiceEffect::Process(int16_t* samples, int count, int level, int channels) {
  if (level < 1 || level > kLevels || count <= 0 || !samples) return;
  const Preset& p = m_presets[GetDesignSet()][level - 1];
  int stride = channels == 2 ? 2 : 1;
  int frames = count / stride;
  for (int c = 0; c < stride; ++c) {
    double* s = m_state[c];
    double s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
    int16_t* x = samples + c;
    for (int i = 0; i < frames; ++i, x += stride) {
      double in = *x;
      double y = p.b[0] * in + s1;
      s1 = p.f[0] * y + p.b[1] * in + s2;
      s2 = p.f[1] * y + p.b[2] * in + s3;
      s3 = p.f[2] * y + p.b[3] * in + s4;
      s4 = p.f[3] * y + p.b[4] * in;
      *x = ToSample(y);
    }
    s[0] = s1, s[1] = s2, s[2] = s3, s[3] = s4;
  }
}
