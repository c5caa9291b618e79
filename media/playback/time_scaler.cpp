#include "media/playback/time_scaler.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kLengthFactor = 1.533018867924528;
constexpr int kPresetRates[3] = {6400, 8000, 16000};
constexpr double kPresetRatio = 0.1;

// Output steps one pass of Process works on at most (stack arrays). A pass
// never crosses a grain start, so it is also at most one hop long.
constexpr int kPass = 512;

// The 16-bit value of a normalised sum: clipped, else truncated toward zero.
inline int16_t Clip(double v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

int CTimeScaler::WindowLength(int sampleRate, double windowRatio) {
  double n = sampleRate * windowRatio * kLengthFactor;
  if (!(n > 0)) return 0;
  return n >= 1 << 30 ? 1 << 30 : static_cast<int>(n);
}

std::unique_ptr<double[]> CTimeScaler::BuildWindow(int sampleRate, double windowRatio) {
  int n = WindowLength(sampleRate, windowRatio);
  if (n <= 0) return nullptr;
  std::unique_ptr<double[]> window(new (std::nothrow) double[static_cast<size_t>(n)]);
  if (!window) return nullptr;
  for (int i = 0; i < n; ++i) {
    double t = 13.0 * i / n - 6.5;
    window[static_cast<size_t>(i)] = std::exp(-(t * t) / 4);
  }
  return window;
}

CTimeScaler::CTimeScaler() {
  for (int k = 0; k < 3; ++k) m_windows[k] = BuildWindow(kPresetRates[k], kPresetRatio);
}

CTimeScaler::~CTimeScaler() = default;

int CTimeScaler::Init(int sampleRate, double windowRatio, double hopRatio, double gain) {
  m_bFirstCall = true;
  m_nOutput = 0;
  m_nInputTotal = 0;
  m_nHopCounter = 0;
  m_dGain = gain;

  int n = WindowLength(sampleRate, windowRatio);
  if (n <= 0) return 0;
  double hopValue = sampleRate * hopRatio;
  if (!(hopValue >= 1) || hopValue >= n) return 0;
  int hop = static_cast<int>(hopValue);
  int count = n / hop;

  const double* window = nullptr;
  for (int k = 0; k < 3; ++k)
    if (sampleRate == kPresetRates[k] && windowRatio == kPresetRatio) window = m_windows[k].get();
  std::unique_ptr<double[]> own;
  if (!window) {
    own = BuildWindow(sampleRate, windowRatio);
    if (!own) return 0;
    window = own.get();
  }
  std::unique_ptr<Grain[]> slots(new (std::nothrow) Grain[static_cast<size_t>(count)]);
  if (!slots) return 0;

  // Only now may the window in use be replaced.
  if (own) m_ownWindow = std::move(own);
  m_window = window;
  m_slots = std::move(slots);
  m_nLength = n;
  m_nHop = hop;
  m_nCount = count;
  return 1;
}

// Each output step adds, for every active grain in slot order, its window
// entry to the weight sum and the input value times that entry to the
// weighted sum. The steps are taken in passes that end before the next
// grain start; within a pass every grain's contribution is added slot by
// slot over the whole pass, which adds the same terms in the same order for
// each step as step by step would, so the results are bit for bit the same.
int CTimeScaler::Process(const int16_t* input, int16_t* output, int count, double speed, int channel) {
  if (count <= 0 || !(speed > 0) || !m_window || m_nCount <= 0) return 0;
  double outValue = count / speed;
  if (!(outValue < 1 << 30)) return 0;
  const int out = static_cast<int>(outValue);
  const int n = m_nLength;
  const int half = n / 2;
  const double e = std::trunc(-half * speed - (1 - speed) * n * 0.5);
  const int stride = channel < 0 ? 1 : 2;
  const int16_t* values = input + (channel < 0 ? 0 : channel);
  // Input positions with a value: not negative and within the block before,
  // the block itself and the one after it.
  const int64_t firstValid = std::max<int64_t>(0, m_nInputTotal - count);
  const int64_t endValid = m_nInputTotal + 2 * static_cast<int64_t>(count);

  int i = 0;
  if (m_bFirstCall) {
    m_bFirstCall = false;
    i = -half;
  }
  double weights[kPass];
  double sums[kPass];
  while (i < out) {
    if (m_nHopCounter == 0) {
      for (int k = 0; k < m_nCount; ++k) {
        Grain& g = m_slots[static_cast<size_t>(k)];
        if (!g.active) {
          g.active = 1;
          g.start = static_cast<int64_t>(std::trunc(speed * static_cast<double>(m_nOutput) + e));
          g.index = 0;
          break;
        }
      }
    }
    const int steps = std::min({m_nHop - m_nHopCounter, out - i, kPass});
    // Priming steps (i < 0) store nothing: only the grains move on.
    const int firstStored = i < 0 ? std::min(-i, steps) : 0;
    std::fill(weights + firstStored, weights + steps, 0.0);
    std::fill(sums + firstStored, sums + steps, 0.0);
    for (int k = 0; k < m_nCount; ++k) {
      Grain& g = m_slots[static_cast<size_t>(k)];
      if (!g.active) continue;
      const int len = std::min(steps, n - g.index);
      const int from = std::min(firstStored, len);
      const double* w = m_window + g.index;
      for (int j = from; j < len; ++j) weights[j] += w[j];
      // The steps whose input position start + index + j has a value.
      const int64_t pos0 = g.start + g.index;
      const int lo = static_cast<int>(std::clamp<int64_t>(firstValid - pos0, from, len));
      const int hi = static_cast<int>(std::clamp<int64_t>(endValid - pos0, lo, len));
      if (lo < hi) {
        const int16_t* x = values + (pos0 + lo - m_nInputTotal) * stride;
        double* sum = sums + lo;
        const double* wl = w + lo;
        if (stride == 1) {
          for (int j = 0; j < hi - lo; ++j) sum[j] += x[j] * wl[j];
        } else {
          for (int j = 0; j < hi - lo; ++j) sum[j] += x[2 * j] * wl[j];
        }
      }
      g.index += len;
      if (g.index >= n) g.active = 0;
    }
    for (int j = firstStored; j < steps; ++j)
      output[i + j] = weights[j] > 0 ? Clip(sums[j] * m_dGain / weights[j]) : 0;
    m_nOutput += steps;
    m_nHopCounter = (m_nHopCounter + steps) % m_nHop;
    i += steps;
  }
  m_nInputTotal += count;
  return out;
}

CTimeScaler& GetLeftResampler() {
  static CTimeScaler instance;
  return instance;
}

CTimeScaler& GetRightResampler() {
  static CTimeScaler instance;
  return instance;
}
