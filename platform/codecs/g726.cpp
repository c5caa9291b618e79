/*
 * Runs the portable build of the G.726 loops and picks between it and the AVX2 build at run time.
 * Encode and Decode hand the coder's own state, bit buffer and bit count to the chosen loop, which
 * advances them in place, so a stream carries on from call to call. The choice is one process-wide
 * flag, set at start-up from what the processor offers and changed through SetG726Path.
 */
#include "platform/codecs/g726.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace orv {
namespace {

// Declared ahead of the include because the definition below needs FMult, which the included core
// supplies.
inline void Predict(const G726Coder::State& s, int& zeros, int& poles);

#include "platform/codecs/g726_core.inc"

// The predictor's eight products, one by one.
inline void Predict(const G726Coder::State& s, int& zeros, int& poles) {
  zeros = FMult(s.b[0] >> 2, s.dq[0]);
  for (int i = 1; i < 6; ++i) zeros += FMult(s.b[i] >> 2, s.dq[i]);
  poles = FMult(s.a[1] >> 2, s.sr[1]) + FMult(s.a[0] >> 2, s.sr[0]);
}

bool ProcessorHasAvx2() {
#if defined(ORV_G726_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<int> g_path{ProcessorHasAvx2() ? 1 : 0};

}  // namespace

#if defined(ORV_G726_AVX2)
// g726_avx2.cpp, built for processors with AVX2.
namespace g726_avx2 {
int Encode(int bits, G726Coder::State& state, uint32_t& buffer, int& buffered, uint8_t* data, const int16_t* pcm,
           int count);
int Decode(int bits, G726Coder::State& state, uint32_t& buffer, int& buffered, int16_t* pcm, const uint8_t* data,
           int count);
}  // namespace g726_avx2
#endif

// The AVX2 Predict loads eight 16-bit words starting at a[0] and at sr[0], so b and dq must follow
// their two-entry neighbours (4 bytes) without a gap.
static_assert(offsetof(G726Coder::State, b) == offsetof(G726Coder::State, a) + 4 &&
                  offsetof(G726Coder::State, dq) == offsetof(G726Coder::State, sr) + 4,
              "coefficients and signals lie in rows of eight");

bool G726PathAvailable(G726Path path) { return path == G726Path::Portable || ProcessorHasAvx2(); }

bool SetG726Path(G726Path path) {
  if (!G726PathAvailable(path)) return false;
  g_path = path == G726Path::Avx2 ? 1 : 0;
  return true;
}

G726Path CurrentG726Path() { return g_path.load(std::memory_order_relaxed) ? G726Path::Avx2 : G726Path::Portable; }

G726Coder::G726Coder(int bitRate) : m_nBits(bitRate == 16000 ? 2 : 4) { Reset(); }

void G726Coder::Reset() {
  m_state = State{};
  // The two scale factors start equal: yl carries six more fraction bits than yu, and 544 * 64 =
  // 34816.
  m_state.yl = 34816;
  m_state.yu = 544;
  // 32 is zero in the signals' float form: exponent 0 above a six-bit mantissa of 32.
  for (int i = 0; i < 2; ++i) m_state.sr[i] = 32;
  for (int i = 0; i < 6; ++i) m_state.dq[i] = 32;
  m_bitBuffer = 0;
  m_nBufferedBits = 0;
}

int G726Coder::Encode(uint8_t* data, const int16_t* pcm, int count) {
  if (count <= 0) return 0;
#if defined(ORV_G726_AVX2)
  // Both paths work on the same members, so the path may change between two calls on one stream.
  if (g_path.load(std::memory_order_relaxed))
    return g726_avx2::Encode(m_nBits, m_state, m_bitBuffer, m_nBufferedBits, data, pcm, count);
#endif
  return m_nBits == 2 ? EncodeAll<2>(m_state, m_bitBuffer, m_nBufferedBits, data, pcm, count)
                      : EncodeAll<4>(m_state, m_bitBuffer, m_nBufferedBits, data, pcm, count);
}

int G726Coder::Decode(int16_t* pcm, const uint8_t* data, int count) {
  if (count <= 0) return 0;
#if defined(ORV_G726_AVX2)
  if (g_path.load(std::memory_order_relaxed))
    return g726_avx2::Decode(m_nBits, m_state, m_bitBuffer, m_nBufferedBits, pcm, data, count);
#endif
  return m_nBits == 2 ? DecodeAll<2>(m_state, m_bitBuffer, m_nBufferedBits, pcm, data, count)
                      : DecodeAll<4>(m_state, m_bitBuffer, m_nBufferedBits, pcm, data, count);
}

}  // namespace orv
