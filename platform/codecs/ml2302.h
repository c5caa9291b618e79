// ML2302: the codec library of the card formats ADPCM2 and G.726.
//
// ADPCM2 is an OKI-style ADPCM on 12-bit samples (4-bit codes, or 2-bit
// codes in the long-play parameter). Its encoder starts every block of 510
// code bytes with a 2-byte header that carries the coder's state, so each
// 512-byte block of a file decodes on its own: the decoder takes the header
// through commands 2 and 3 before it decodes the block with command 4.
// G.726 is ITU-T G.726 at 32 or 16 kbit/s (our G726Coder), codes packed
// with the first code in the high bits; its state runs on from call to call.
//
// The entry points keep the outside library's call shapes; the state that
// library kept in its globals lives in an instance the caller opens, one
// per codec object.
#pragma once
#include <cstdint>
#include <memory>

namespace orv {

// Commands.
inline constexpr uint8_t kMl2302Reset = 0;
inline constexpr uint8_t kMl2302HeaderByte1 = 2;
inline constexpr uint8_t kMl2302HeaderByte2 = 3;
inline constexpr uint8_t kMl2302Code = 4;

// Codec parameters.
inline constexpr uint8_t kMl2302Adpcm4Bit = 0;
inline constexpr uint8_t kMl2302Adpcm2Bit = 13;
inline constexpr uint8_t kMl2302G726At16k = 9;
inline constexpr uint8_t kMl2302G726At32k = 11;

// Code bytes of one ADPCM2 block behind its 2-byte header.
inline constexpr uint32_t kMl2302BlockCodeBytes = 510;

struct Ml2302Instance;
struct Ml2302InstanceDeleter {
  void operator()(Ml2302Instance* instance) const;
};
using Ml2302Handle = std::unique_ptr<Ml2302Instance, Ml2302InstanceDeleter>;

// A fresh coder of the library; null when the library is missing.
Ml2302Handle ml2302Open();

// Decoder. Command 0 resets; 2 and 3 take the first and the second header
// byte of an ADPCM2 block (data[0]); 4 decodes `count` bytes into pcm and
// returns the samples written. Channels must be 1. Anything the library
// does not know returns 0 and writes nothing.
uint32_t ml2302_dec(Ml2302Instance* instance, uint8_t command, uint8_t channels, uint8_t parameter,
                    const uint8_t* data, uint32_t count, int16_t* pcm);
// Encoder. Command 0 resets; 4 encodes `count` samples into data and returns
// the bytes written (ADPCM2 with its block headers; a trailing part of a
// byte is filled out, so every call ends on a whole byte).
uint32_t ml2302_enc(Ml2302Instance* instance, uint8_t command, uint8_t channels, uint8_t parameter,
                    const int16_t* pcm, uint32_t count, uint8_t* data);

}  // namespace orv
