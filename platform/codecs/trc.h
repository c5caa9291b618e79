// trcL / trcR: the recorder's TRC codec. A frame codes 160 samples of one
// channel in 11 bytes (rate code 0, the SP mode at 8 kHz), 18 bytes (rate
// code 1, FQ at 8 kHz) or 24 bytes (rate code 2, HQ at 12 kHz). The top
// two bits of a frame's first byte are its rate code; they are never both
// set, which is what marks padding in a block.
//
// The coder is a transform coder: a low-overlap MDCT of 160 bins, band
// scale factors in 3 dB steps, bits given to the bands from the scale
// factors alone (so the decoder knows them without side information),
// uniform quantisers, and noise in the bands that got no bits. The overlap
// delays the decoded signal by kTrcDelaySamples. Frames come in two
// versions, told apart by the two bits after the rate code: the decoder
// reads both (older recordings hold the first), the encoder writes the
// second, which keeps the level of tones.
//
// The entry points keep the outside library's call shapes; the state that
// library kept in its globals lives in an instance the caller opens, one
// per channel and direction.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {

inline constexpr int kTrcFrameSamples = 160;
inline constexpr int kTrcDelaySamples = 48;
inline constexpr int kTrcRateSP = 0;
inline constexpr int kTrcRateFQ = 1;
inline constexpr int kTrcRateHQ = 2;
inline constexpr int kTrcMaxFrameBytes = 24;

// Bytes of a frame of that rate code; 0 for any other code.
int TrcFrameBytes(int rateCode);

struct TrcInstance;
struct TrcInstanceDeleter {
  void operator()(TrcInstance* instance) const;
};
using TrcHandle = std::unique_ptr<TrcInstance, TrcInstanceDeleter>;

// A fresh coder of the named library (kTrcLeftLibrary or kTrcRightLibrary);
// null when that library is missing.
TrcHandle trcOpen(std::string_view libraryName);

void vInitDecoder(TrcInstance* instance);
// Decodes the frame at `frame` into 160 samples. `bytes` is how much may
// be read there. Returns the frame's size; a padding mark, a frame longer
// than `bytes` or a missing argument gives 0, and the 160 samples then
// only let the previous frame die away.
int vDecode(TrcInstance* instance, int16_t* pcm, const uint8_t* frame, int bytes);
void vInitEncoder(TrcInstance* instance);
// Encodes 160 samples into one frame of the rate code; returns its size,
// 0 for an unknown rate code. `flags` is kept for the call shape (0).
uint16_t vEncode(TrcInstance* instance, const int16_t* pcm, uint8_t* out, int rateCode, int flags);
// Output gain of the decoder in 1/1024 (1024 is unity, at most 4096);
// `step` is kept for the call shape.
void vSet_volume(TrcInstance* instance, int volume, int step);

}  // namespace orv
