#include "media/audio/pcm_converter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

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
  m_nStepNum = m_nStepDen = 1;
  if (inRate > 0 && outRate > 0) {
    const int common = std::gcd(inRate, outRate);
    m_nStepNum = inRate / common;
    m_nStepDen = outRate / common;
  }
  m_nPlace = 0;
  for (const ReadStep& entry : kReadSteps) {
    if (entry.inRate == inRate && entry.outRate == outRate && (!entry.inChannels || entry.inChannels == inChannels))
      return entry.step;
  }
  return m_dStep;
}

int CPcmConverter::OutputCount(int frames) const {
  // Every place before the last new sample has its four samples (the last
  // one's are it and the three before): places p = m_nPlace + k x step with
  // p < frames.
  const int64_t room = int64_t{frames} * m_nStepDen - m_nPlace;
  return room > 0 ? static_cast<int>((room + m_nStepNum - 1) / m_nStepNum) : 0;
}

void CPcmConverter::Advance(int frames, int count) {
  m_nPlace += int64_t{count} * m_nStepNum - int64_t{frames} * m_nStepDen;
}

void CPcmConverter::Halve(const int16_t* channel, int count, int16_t* out, int stride) const {
  // Whole places two apart: the cubic weighs only the sample after each.
  for (int k = 0; k < count; ++k) out[k * stride] = channel[m_nPlace + 2 * k + 1];
}

void CPcmConverter::Double(const int16_t* channel, int count, int16_t* out, int stride) const {
  // Half places: whole ones give a sample; halfway the weights are -1/8,
  // 5/8, 5/8, -1/8, exact in integers (division truncates toward 0 as the
  // general path's conversion does).
  for (int k = 0; k < count; ++k) {
    const int64_t h = m_nPlace + k;
    const int16_t* s = channel + (h >> 1);
    const int value = (h & 1) ? (5 * (s[1] + s[2]) - s[0] - s[3]) / 8 : s[1];
    out[k * stride] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
  }
}

void CPcmConverter::Interpolate(const int16_t* channel, int count, int16_t* out, int stride) const {
  if (!m_bGeneralOnly && m_nStepNum == 2 && m_nStepDen == 1) return Halve(channel, count, out, stride);
  if (!m_bGeneralOnly && m_nStepNum == 1 && m_nStepDen == 2) return Double(channel, count, out, stride);
  for (int k = 0; k < count; ++k) {
    // The whole and the fraction of the place, each exact: a sample's
    // weights do not depend on how the audio was cut into blocks.
    const int64_t place = m_nPlace + k * m_nStepNum;
    const double fraction = static_cast<double>(place % m_nStepDen) / static_cast<double>(m_nStepDen);
    const int value = CubicInterpolate(channel + place / m_nStepDen, fraction, nullptr);
    out[k * stride] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
  }
}

void CPcmConverter::KeepHistory(int16_t* area, const int16_t* samples, int frames, int stride) {
  // Fewer than three new samples keep the newest of the old history.
  const int kept = std::max(3 - frames, 0);
  std::memmove(area, area + 3 - kept, static_cast<size_t>(kept) * 2);
  for (int i = kept; i < 3; ++i) area[i] = samples[(frames - 3 + i) * stride];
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
    const int frames = std::min(c, kMaxSamples);
    if (sameRate) {
      std::memcpy(out, in, static_cast<size_t>(c) * 2);
      result = c;
    } else {
      std::memcpy(m_left + 3, in, static_cast<size_t>(frames) * 2);
      result = OutputCount(frames);
      Interpolate(m_left, result, out, 1);
      Advance(frames, result);
    }
    KeepHistory(m_left, in, frames, 1);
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
      for (int i = 0; i < frames; ++i) {
        m_left[3 + i] = in[2 * i];
        m_right[3 + i] = in[2 * i + 1];
      }
      const int d = OutputCount(frames);
      Interpolate(m_left, d, out, 2);
      Interpolate(m_right, d, out + 1, 2);
      Advance(frames, d);
      result = 2 * d;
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
