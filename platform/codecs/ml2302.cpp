/*
 * Codes and decodes two families behind one pair of entry points: OKI-style ADPCM, done here, and
 * G.726, passed to G726Coder. The command selects reset, header intake or coding, and the
 * parameter then selects the family and its code width or rate. An instance holds separate decoder
 * and encoder state for both families, and that state runs on between calls until a reset clears
 * both directions. For an ADPCM block the decoder expects header byte 1, header byte 2 and then
 * the codes, in that order.
 */
#include "platform/codecs/ml2302.h"

#include <algorithm>
#include <cstdint>

#include "platform/codecs/codec_library.h"
#include "platform/codecs/g726.h"

namespace orv {
namespace {

// OKI ADPCM: 12-bit samples, 49 steps.
constexpr int16_t kOkiStep[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,   37,   41,   45,   50,
                                  55,  60,  66,  73,  80,  88,  97,  107, 118,  130,  143,  157,  173,
                                  190, 209, 230, 253, 279, 307, 337, 371, 408,  449,  494,  544,  598,
                                  658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr int kOkiMaxIndex = 48;
constexpr int8_t kOkiAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kOkiAdjust2[2] = {-1, 3};

struct OkiState {
  int predictor = 0;  // 12-bit
  int index = 0;
};

// Rebuilds the size of the change a code stands for, without its sign. With step 16, the 4-bit
// code 5 gives 2 + 16 + 4 = 22, and the 2-bit code 1 gives 8 + 16 = 24. The fixed part, an eighth
// or a half of the step, puts the result inside the code's interval instead of at its lower edge.
inline int OkiDifference(int bits, int step, int code) {
  if (bits == 2) return (step >> 1) + ((code & 1) ? step : 0);
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  return diff;
}

// Moves the state by one code and returns the new 12-bit sample.
inline int OkiStep(OkiState& s, int bits, int code) {
  int signBit = bits == 4 ? 8 : 2;
  int diff = OkiDifference(bits, kOkiStep[s.index], code);
  s.predictor = std::clamp((code & signBit) ? s.predictor - diff : s.predictor + diff, -2048, 2047);
  int adjust = bits == 4 ? kOkiAdjust4[code & 7] : kOkiAdjust2[code & 1];
  // The clamp keeps the index inside kOkiStep for the next code.
  s.index = std::clamp(s.index + adjust, 0, kOkiMaxIndex);
  return s.predictor;
}

// Finds the code by successive comparison with the step, its half and its quarter. With step 16
// and a difference of 22, 22 >= 16 sets bit 4 and leaves 6, 6 < 8 skips bit 2, and 6 >= 4 sets bit
// 1: code 5.
inline int OkiEncode(OkiState& s, int bits, int16_t pcm) {
  // Rounds 16 bits to 12. Only the top needs a limit: 32767 rounds to 2048, while -32768 gives
  // -2048.
  int sample = std::min((pcm + 8) >> 4, 2047);
  int diff = sample - s.predictor;
  int step = kOkiStep[s.index];
  int code = 0;
  if (bits == 4) {
    if (diff < 0) code = 8, diff = -diff;
    if (diff >= step) code |= 4, diff -= step;
    if (diff >= step >> 1) code |= 2, diff -= step >> 1;
    if (diff >= step >> 2) code |= 1;
  } else {
    if (diff < 0) code = 2, diff = -diff;
    if (diff >= step) code |= 1;
  }
  // Running the decoder's own step keeps the predictor equal to what the decoder will have, so
  // quantizing errors do not build up between the two.
  OkiStep(s, bits, code);
  return code;
}

// The block header: the predictor's top 10 bits and the step index, as one
// big-endian word. The encoder rounds its predictor to what the header
// holds, so the decoder starts the block exactly where the encoder does.
inline uint16_t OkiHeader(OkiState& s) {
  // The shift rounds down for negative values as well: -5 gives -2, so the predictor becomes -8
  // and the header holds 0x3FE, which OkiFromHeader turns back into -8.
  int high = s.predictor >> 2;
  s.predictor = high * 4;
  return static_cast<uint16_t>(((high & 0x3FF) << 6) | s.index);
}

inline void OkiFromHeader(OkiState& s, uint16_t word) {
  int high = (word >> 6) & 0x3FF;
  if (high & 0x200) high -= 0x400;
  s.predictor = high * 4;
  // Six bits can hold up to 63 but the step table ends at 48, so a damaged header must be limited
  // here.
  s.index = std::min<int>(word & 0x3F, kOkiMaxIndex);
}

int CodeBitsOf(uint8_t parameter) {
  switch (parameter) {
    case kMl2302Adpcm4Bit: return 4;
    case kMl2302Adpcm2Bit: return 2;
    default: return 0;
  }
}

int G726RateOf(uint8_t parameter) {
  switch (parameter) {
    case kMl2302G726At32k: return 32000;
    case kMl2302G726At16k: return 16000;
    default: return 0;
  }
}

// A G.726 coder made on first use; a change of rate starts it over.
struct G726Slot {
  std::unique_ptr<G726Coder> coder;
  void Release() { coder.reset(); }
  G726Coder* At(int rate) {
    if (!coder || coder->BitRate() != rate) coder = std::make_unique<G726Coder>(rate);
    return coder.get();
  }
};

}  // namespace

struct Ml2302Instance {
  OkiState decoder, encoder;
  uint8_t header[2] = {0, 0};
  uint32_t blockBytes = 0;  // code bytes the encoder wrote into its current block
  G726Slot g726Decoder, g726Encoder;

  void Reset() {
    decoder = encoder = {};
    header[0] = header[1] = 0;
    blockBytes = 0;
    g726Decoder.Release();
    g726Encoder.Release();
  }
};

void Ml2302InstanceDeleter::operator()(Ml2302Instance* instance) const { delete instance; }

Ml2302Handle ml2302Open() {
  if (!IsCodecLibraryPresent(kMl2302Library)) return nullptr;
  return Ml2302Handle(new Ml2302Instance);
}

namespace {

uint32_t OkiDecode(OkiState& state, int bits, const uint8_t* data, uint32_t count, int16_t* pcm) {
  OkiState coder = state;
  int16_t* out = pcm;
  for (uint32_t i = 0; i < count; ++i) {
    // The first code sits in the high bits. Multiplying by 16 brings 12-bit samples back to 16
    // bits, at most 2047 * 16 = 32752.
    unsigned byte = data[i];
    for (int shift = 8 - bits; shift >= 0; shift -= bits) {
      *out++ = static_cast<int16_t>(OkiStep(coder, bits, (byte >> shift) & ((1 << bits) - 1)) * 16);
    }
  }
  state = coder;
  return static_cast<uint32_t>(out - pcm);
}

uint32_t OkiEncodeBlocks(Ml2302Instance& m, int bits, const int16_t* pcm, uint32_t count, uint8_t* data) {
  const int perByte = 8 / bits;
  // The coder runs on a local copy: the bytes written could alias it, which
  // would keep it out of registers.
  OkiState coder = m.encoder;
  uint32_t blockBytes = m.blockBytes;
  uint8_t* out = data;
  uint32_t i = 0;
  while (i < count) {
    // blockBytes survives between calls, so a header is written only where a block really begins,
    // not at the start of each call. The output needs room for these two extra bytes per block.
    if (blockBytes == 0) {
      uint16_t word = OkiHeader(coder);
      *out++ = static_cast<uint8_t>(word >> 8);
      *out++ = static_cast<uint8_t>(word);
    }
    unsigned byte = 0;
    // With 4-bit codes and three samples, the second byte codes the third sample twice; i then
    // ends at 4, past count, which stops the outer loop.
    for (int k = 0; k < perByte; ++k) {
      // A part of a byte left at the end is filled out with the last sample.
      int16_t sample = pcm[std::min(i, count - 1)];
      byte = (byte << bits) | static_cast<unsigned>(OkiEncode(coder, bits, sample));
      ++i;
    }
    *out++ = static_cast<uint8_t>(byte);
    if (++blockBytes == kMl2302BlockCodeBytes) blockBytes = 0;
  }
  m.encoder = coder;
  m.blockBytes = blockBytes;
  return static_cast<uint32_t>(out - data);
}

// Keeps both the count and the result within int: 2^24 bytes of 2-bit codes make 2^26 samples.
int ClampCount(uint32_t count) { return static_cast<int>(std::min<uint32_t>(count, 1u << 24)); }

}  // namespace

uint32_t ml2302_dec(Ml2302Instance* m, uint8_t command, uint8_t channels, uint8_t parameter, const uint8_t* data,
                    uint32_t count, int16_t* pcm) {
  if (!m) return 0;
  switch (command) {
    case kMl2302Reset:
      m->Reset();
      return 0;
    case kMl2302HeaderByte1:
      if (data) m->header[0] = data[0];
      return 0;
    case kMl2302HeaderByte2:
      // The second byte completes the word and loads the decoder's state, so the first byte must
      // have been given before it. Channels, parameter, count and pcm are not looked at for header
      // commands.
      if (data) {
        m->header[1] = data[0];
        OkiFromHeader(m->decoder, static_cast<uint16_t>(m->header[0] << 8 | m->header[1]));
      }
      return 0;
    case kMl2302Code:
      break;
    default:
      return 0;
  }
  if (channels != 1 || !data || !pcm || count == 0) return 0;
  // A width of 0 means the parameter is not an ADPCM one, and the G.726 rates are tried next.
  if (int bits = CodeBitsOf(parameter)) return OkiDecode(m->decoder, bits, data, count, pcm);
  int rate = G726RateOf(parameter);
  if (!rate) return 0;
  int samples = m->g726Decoder.At(rate)->Decode(pcm, data, ClampCount(count));
  return samples > 0 ? static_cast<uint32_t>(samples) : 0;
}

uint32_t ml2302_enc(Ml2302Instance* m, uint8_t command, uint8_t channels, uint8_t parameter, const int16_t* pcm,
                    uint32_t count, uint8_t* data) {
  if (!m) return 0;
  if (command == kMl2302Reset) {
    m->Reset();
    return 0;
  }
  if (command != kMl2302Code || channels != 1 || !data || !pcm || count == 0) return 0;
  if (int bits = CodeBitsOf(parameter)) return OkiEncodeBlocks(*m, bits, pcm, count, data);
  int rate = G726RateOf(parameter);
  if (!rate) return 0;
  int bytes = m->g726Encoder.At(rate)->Encode(data, pcm, ClampCount(count));
  return bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
}

}  // namespace orv
