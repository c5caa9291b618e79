#include "media/audio/pcm_converter.h"

#include <algorithm>
#include <cstring>

#include "foundation/strings.h"

namespace {

struct ReadStep {
  int inRate, outRate, inChannels;  // 0: any channel count
  double step;
};
constexpr ReadStep kReadSteps[] = {
    {16000, 12000, 2, 1.35}, {11025, 12000, 1, 0.92}, {11025, 8000, 0, 1.3788},
    {11025, 16000, 0, 0.6894}, {22050, 16000, 0, 1.3788},
};

void Store(void* base, int index, int16_t value) { std::memcpy(static_cast<uint8_t*>(base) + 2 * index, &value, 2); }

}  // namespace

double CPcmConverter::Setup(int inRate, int inChannels, int inBits, int outRate, int outChannels, int outBits) {
  m_nInRate = inRate;
  m_nInChannels = inChannels;
  m_nInBits = inBits;
  m_nOutRate = outRate;
  m_nOutChannels = outChannels;
  m_nOutBits = outBits;
  std::fill(m_left, m_left + 3, 0);
  std::fill(m_right, m_right + 3, 0);
  m_dStep = outRate > 0 ? static_cast<double>(inRate) / outRate : 1;
  for (const ReadStep& entry : kReadSteps) {
    if (entry.inRate == inRate && entry.outRate == outRate && (!entry.inChannels || entry.inChannels == inChannels))
      return entry.step;
  }
  return m_dStep;
}

int CPcmConverter::Halve(const int16_t* channel, int frames, int count, int16_t* out, int stride) {
  // At x = 2k the cubic weighs only sample 2k + 1 (the fraction is 0).
  int written = 0;
  for (int x = 0; written < count; x += 2) {
    out[written * stride] = channel[x + 1];
    ++written;
    if (x + 2 >= frames) break;
  }
  return written;
}

int CPcmConverter::Double(const int16_t* channel, int frames, int count, int16_t* out, int stride) {
  // x = h / 2: whole positions give a sample; halfway the weights are
  // -1/8, 5/8, 5/8, -1/8, exact in integers (division truncates toward 0
  // as the general path's conversion does).
  int written = 0;
  for (int h = 0; written < count; ++h) {
    const int16_t* s = channel + (h >> 1);
    int value = (h & 1) ? (5 * (s[1] + s[2]) - s[0] - s[3]) / 8 : s[1];
    out[written * stride] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    ++written;
    if ((h + 1) >> 1 >= frames) break;
  }
  return written;
}

int CPcmConverter::Interpolate(const int16_t* channel, int frames, int count, int16_t* out, int stride) const {
  if (!m_bGeneralOnly && m_dStep == 2.0) return Halve(channel, frames, count, out, stride);
  if (!m_bGeneralOnly && m_dStep == 0.5) return Double(channel, frames, count, out, stride);
  int written = 0;
  double x = 0;
  while (written < count) {
    int value = CubicInterpolate(channel, x, nullptr);
    out[written * stride] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    ++written;
    if (static_cast<int>(x + m_dStep) >= frames) break;
    x += m_dStep;
  }
  return written;
}

void CPcmConverter::KeepHistory(int16_t* area, const int16_t* samples, int frames, int stride) {
  for (int i = 0; i < 3; ++i) area[i] = frames > 2 ? samples[(frames - 3 + i) * stride] : 0;
}

int CPcmConverter::Convert(void* input, void* output, int count) {
  if (count <= 0 || !input || !output || !(m_dStep > 0)) return 0;
  int c = count;
  // Everything is worked on as 16-bit samples: 8-bit input is widened in
  // place, from the end backwards.
  if (m_nInBits == 8) {
    const uint8_t* bytes = static_cast<const uint8_t*>(input);
    c = 2 * count;
    for (int i = c - 1; i >= 0; --i) Store(input, i, static_cast<int16_t>((bytes[i] - 128) * 256));
  }
  int16_t* in = static_cast<int16_t*>(input);  // 2-byte aligned, as every caller's buffer is
  int16_t* out = static_cast<int16_t*>(output);
  if (m_nInChannels == 2 && m_nOutChannels == 1) {
    for (int i = 0; i < c / 2; ++i) in[i] = in[2 * i];
    c /= 2;
  }
  int result = 0;
  const bool sameRate = m_nInRate == m_nOutRate;
  if (m_nOutChannels == 1 || m_nInChannels == 1) {
    // Mono, or mono that becomes stereo below.
    if (sameRate) {
      std::memcpy(out, in, static_cast<size_t>(c) * 2);
      result = c;
    } else {
      int frames = std::min(c, kMaxSamples);
      std::memcpy(m_left + 3, in, static_cast<size_t>(frames) * 2);
      result = Interpolate(m_left, frames, static_cast<int>(frames / m_dStep), out, 1);
    }
    KeepHistory(m_left, in, std::min(c, kMaxSamples), 1);
    if (m_nOutChannels == 2) {
      for (int i = result - 1; i >= 0; --i) out[2 * i] = out[2 * i + 1] = out[i];
      result *= 2;
    }
  } else {
    int frames = c / 2;
    if (sameRate) {
      std::memcpy(out, in, static_cast<size_t>(c) * 2);
      result = c;
    } else {
      frames = std::min(frames, kMaxSamples);
      int d = static_cast<int>(frames / m_dStep);
      if (d <= 1) return 0;  // the histories stay as they were
      d -= d % 2;
      m_dStep = static_cast<double>(frames) / d;
      for (int i = 0; i < frames; ++i) {
        m_left[3 + i] = in[2 * i];
        m_right[3 + i] = in[2 * i + 1];
      }
      int left = Interpolate(m_left, frames, d, out, 2);
      int right = Interpolate(m_right, frames, d, out + 1, 2);
      result = 2 * std::min(left, right);
    }
    KeepHistory(m_left, in, frames, 2);
    KeepHistory(m_right, in + 1, frames, 2);
  }
  if (m_nOutBits == 8) {
    uint8_t* bytes = static_cast<uint8_t*>(output);
    for (int i = 0; i < result; ++i) bytes[i] = static_cast<uint8_t>(((out[i] >> 8) + 128) & 0xFF);
  }
  return result;
}
