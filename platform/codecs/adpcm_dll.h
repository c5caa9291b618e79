// ADPCM_DLL: the recorder's ADPCM1 codec, an IMA-style ADPCM with one code
// per byte (4 significant bits, or 2 in the long-play mode). The decoder
// and the encoder keep their predictor and step across calls, so a file is
// one continuous stream.
//
// The entry points keep the outside library's call shapes; the state that
// library kept in its globals lives in an instance the caller opens, one
// per codec object.
#pragma once
#include <cstdint>
#include <memory>

namespace orv {

// The wave-format record adpcmReset takes by value.
struct AdpcmWaveFormat {
  uint16_t formatTag = 1;  // PCM
  uint16_t channels = 1;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
};

// Code widths adpcmReset takes.
inline constexpr uint8_t kAdpcmCode2Bit = 1;
inline constexpr uint8_t kAdpcmCode4Bit = 2;

struct AdpcmInstance;
struct AdpcmInstanceDeleter {
  void operator()(AdpcmInstance* instance) const;
};
using AdpcmHandle = std::unique_ptr<AdpcmInstance, AdpcmInstanceDeleter>;

// A fresh coder of the library; null when the library is missing.
AdpcmHandle adpcmOpen();

// Starts over with a format (mono 16-bit PCM) and a code width
// (kAdpcmCode2Bit or kAdpcmCode4Bit). Returns 1, or 0 for a format or
// width the library does not take (then nothing codes until a good reset).
int adpcmReset(AdpcmInstance* instance, AdpcmWaveFormat format, uint8_t code);
// Direction 0: the samples adpcmDec makes of `count` codes; direction 1:
// the codes adpcmEnc makes of `count` PCM bytes. 0 for anything else.
int adpcmReturnBytes(AdpcmInstance* instance, int direction, int count);
// Codes pcmBytes / 2 samples, one code per byte; returns the codes written.
int adpcmEnc(AdpcmInstance* instance, const int16_t* pcm, uint8_t* codes, int pcmBytes);
// Decodes codeCount codes (only their low 2 or 4 bits count); returns the
// samples written.
int adpcmDec(AdpcmInstance* instance, const uint8_t* codes, int16_t* pcm, int codeCount);

}  // namespace orv
