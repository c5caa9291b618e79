// The G.726 coder built for processors with AVX2 (this file is compiled
// with -mavx2 and runs only where the processor has it): the predictor's
// eight products, six zeros and two poles, side by side in one register.
#include <immintrin.h>

#include <cstdint>

#include "platform/codecs/g726.h"

namespace orv {
namespace {

// The eight products of FMult at once: lanes 0 and 1 the poles (a[i], sr[i]),
// lanes 2 to 7 the zeros (b[i], dq[i]).
inline void Predict(const G726Coder::State& s, int& zeros, int& poles) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i an = _mm256_srai_epi32(
      _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.a[0]))), 2);
  __m256i srn = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.sr[0])));
  // The coefficient's magnitude, and its exponent + 6 from the float form
  // (exact below 2^24): 0 for 0.
  __m256i positive = _mm256_cmpgt_epi32(an, zero);
  __m256i anmag = _mm256_blendv_epi8(_mm256_and_si256(_mm256_sub_epi32(zero, an), _mm256_set1_epi32(0x1FFF)), an,
                                     positive);
  __m256i nonzero = _mm256_cmpgt_epi32(anmag, zero);
  __m256i exponent = _mm256_and_si256(
      _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(anmag)), 23), _mm256_set1_epi32(126)),
      nonzero);
  __m256i anmant = _mm256_blendv_epi8(_mm256_set1_epi32(32),
                                      _mm256_srlv_epi32(_mm256_slli_epi32(anmag, 6), exponent), nonzero);
  // wanexp = exponent + srnexp - 19; the product's mantissa.
  __m256i wanexp = _mm256_sub_epi32(
      _mm256_add_epi32(exponent, _mm256_and_si256(_mm256_srli_epi32(srn, 6), _mm256_set1_epi32(0xF))),
      _mm256_set1_epi32(19));
  __m256i wanmant = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(anmant, _mm256_and_si256(srn, _mm256_set1_epi32(0x3F))),
                       _mm256_set1_epi32(0x30)),
      4);
  // (wanmant << 16) >> (16 - wanexp): a count of 32 or more gives 0, as
  // the portable build's 64-bit shift does for these small mantissas.
  __m256i magnitude = _mm256_and_si256(
      _mm256_srlv_epi32(_mm256_slli_epi32(wanmant, 16), _mm256_sub_epi32(_mm256_set1_epi32(16), wanexp)),
      _mm256_set1_epi32(0x7FFF));
  __m256i negative = _mm256_cmpgt_epi32(zero, _mm256_xor_si256(an, srn));
  __m256i product = _mm256_blendv_epi8(magnitude, _mm256_sub_epi32(zero, magnitude), negative);
  // Sums: the two poles, and all eight (the zeros are the difference).
  __m128i halves = _mm_add_epi32(_mm256_castsi256_si128(product), _mm256_extracti128_si256(product, 1));
  __m128i pairs = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(1, 0, 3, 2)));
  int all = _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
  __m128i low = _mm256_castsi256_si128(product);
  poles = _mm_cvtsi128_si32(low) + _mm_extract_epi32(low, 1);
  zeros = all - poles;
}

#include "platform/codecs/g726_core.inc"

}  // namespace

namespace g726_avx2 {

int Encode(int bits, G726Coder::State& state, uint32_t& buffer, int& buffered, uint8_t* data, const int16_t* pcm,
           int count) {
  return bits == 2 ? EncodeAll<2>(state, buffer, buffered, data, pcm, count)
                   : EncodeAll<4>(state, buffer, buffered, data, pcm, count);
}

int Decode(int bits, G726Coder::State& state, uint32_t& buffer, int& buffered, int16_t* pcm, const uint8_t* data,
           int count) {
  return bits == 2 ? DecodeAll<2>(state, buffer, buffered, pcm, data, count)
                   : DecodeAll<4>(state, buffer, buffered, pcm, data, count);
}

}  // namespace g726_avx2
}  // namespace orv
