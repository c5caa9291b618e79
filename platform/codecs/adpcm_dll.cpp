#include "platform/codecs/adpcm_dll.h"

#include <algorithm>

#include "platform/codecs/codec_library.h"

namespace orv {

struct AdpcmInstance {
  int bits = 0;  // 2 or 4; 0 until a good reset
  int predictor = 0;
  int index = 0;
};

void AdpcmInstanceDeleter::operator()(AdpcmInstance* instance) const { delete instance; }

namespace {

constexpr int16_t kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndexAdjust2[2] = {-1, 2};

// All arithmetic below is branch-free: codes of real audio are
// unpredictable, and a mispredicted branch costs more than the work.
inline int Mask(bool bit) { return -static_cast<int>(bit); }

// Moves the state by a code: the difference it stands for at the current
// step, then the step. The decoder and the encoder both go through here,
// so they never drift apart.
inline int Apply(AdpcmInstance& s, int diff, bool negative, int adjust) {
  int sign = Mask(negative);
  s.predictor = std::clamp(s.predictor + ((diff ^ sign) - sign), -32768, 32767);
  s.index = std::clamp(s.index + adjust, 0, 88);
  return s.predictor;
}

inline int Decode4(AdpcmInstance& s, int code) {
  int step = kStep[s.index];
  int diff = (step >> 3) + (step & Mask(code & 4)) + ((step >> 1) & Mask(code & 2)) + ((step >> 2) & Mask(code & 1));
  return Apply(s, diff, code & 8, kIndexAdjust4[code & 7]);
}

inline int Decode2(AdpcmInstance& s, int code) {
  int step = kStep[s.index];
  return Apply(s, (step >> 1) + (step & Mask(code & 1)), code & 2, kIndexAdjust2[code & 1]);
}

// Quantises the difference to the predictor bit by bit, summing the
// difference the code stands for on the way (as Decode4 would).
inline int Encode4(AdpcmInstance& s, int sample) {
  int diff = sample - s.predictor;
  bool negative = diff < 0;
  diff = negative ? -diff : diff;
  int step = kStep[s.index];
  int code = 0, moved = step >> 3;
  for (int bit = 4; bit; bit >>= 1, step >>= 1) {
    int take = Mask(diff >= step);
    code |= bit & take;
    diff -= step & take;
    moved += step & take;
  }
  Apply(s, moved, negative, kIndexAdjust4[code]);
  return code | (negative ? 8 : 0);
}

inline int Encode2(AdpcmInstance& s, int sample) {
  int diff = sample - s.predictor;
  bool negative = diff < 0;
  int step = kStep[s.index];
  int big = (negative ? -diff : diff) >= step;
  Apply(s, (step >> 1) + (step & Mask(big)), negative, kIndexAdjust2[big]);
  return big | (negative ? 2 : 0);
}

}  // namespace

AdpcmHandle adpcmOpen() {
  if (!IsCodecLibraryPresent(kAdpcmLibrary)) return nullptr;
  return AdpcmHandle(new AdpcmInstance);
}

int adpcmReset(AdpcmInstance* s, AdpcmWaveFormat format, uint8_t code) {
  if (!s) return 0;
  *s = AdpcmInstance{};
  bool pcm16Mono = format.formatTag == 1 && format.channels == 1 && format.bitsPerSample == 16 &&
                   format.samplesPerSec > 0;
  if (!pcm16Mono) return 0;
  if (code == kAdpcmCode2Bit) s->bits = 2;
  else if (code == kAdpcmCode4Bit) s->bits = 4;
  else return 0;
  return 1;
}

int adpcmReturnBytes(AdpcmInstance* s, int direction, int count) {
  if (!s || !s->bits || count < 0) return 0;
  if (direction == 0) return count;
  if (direction == 1) return count / 2;
  return 0;
}

int adpcmEnc(AdpcmInstance* s, const int16_t* pcm, uint8_t* codes, int pcmBytes) {
  if (!s || !s->bits || !pcm || !codes || pcmBytes < 2) return 0;
  int count = pcmBytes / 2;
  // The state is worked on in a local copy: the code bytes written could
  // alias it, which would keep it out of registers.
  AdpcmInstance state = *s;
  if (state.bits == 4) {
    for (int i = 0; i < count; ++i) codes[i] = static_cast<uint8_t>(Encode4(state, pcm[i]));
  } else {
    for (int i = 0; i < count; ++i) codes[i] = static_cast<uint8_t>(Encode2(state, pcm[i]));
  }
  *s = state;
  return count;
}

int adpcmDec(AdpcmInstance* s, const uint8_t* codes, int16_t* pcm, int codeCount) {
  if (!s || !s->bits || !pcm || !codes || codeCount < 1) return 0;
  AdpcmInstance state = *s;
  if (state.bits == 4) {
    for (int i = 0; i < codeCount; ++i) pcm[i] = static_cast<int16_t>(Decode4(state, codes[i] & 15));
  } else {
    for (int i = 0; i < codeCount; ++i) pcm[i] = static_cast<int16_t>(Decode2(state, codes[i] & 3));
  }
  *s = state;
  return codeCount;
}

}  // namespace orv
