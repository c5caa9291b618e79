/*
 * Converts between 16-bit PCM and several coded voice formats by way of codec libraries, one class
 * per format. InitDecoder or InitEncoder loads the library and sets the mode, and until one
 * succeeds Decode and Encode return 0. The ADPCM and ML2302 classes keep a loaded library and
 * reset it, while the TRC classes load fresh coders on each Init. TRC frames are packed into
 * fixed-size blocks whose unused end is padding, which the decoders recognise and step over.
 */
#include "media/audio/codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/card/voice_info.h"
#include "platform/codecs/codec_library.h"
#include "platform/msgbox/msgbox.h"

namespace {

// Bytes in front of the codes of one block.
constexpr int kAdpcm2HeaderBytes = 2;
constexpr int kG726SyncBytes = 4;

// ADPCM1 codes are unpacked and packed through a buffer of this many codes.
constexpr int kAdpcmChunkCodes = 4096;

// Any byte from 0xC0 to 0xFF counts as padding, which covers the 0xFF written by FillPadding. The
// decoders test only the byte where a frame would start.
constexpr uint8_t kPaddingMark = 0xC0;
inline bool IsPadding(uint8_t byte) { return (byte & kPaddingMark) == kPaddingMark; }

// TRC blocks: 528 bytes in SP, 512 otherwise (mono); STRC keeps 528 in
// every mode but FQ.
int TrcBlockSize(int mode) { return mode == kModeSP ? 528 : 512; }
int StrcBlockSize(int mode) { return mode == kModeFQ ? 512 : 528; }

void FillPadding(uint8_t* data, int from, int to) {
  if (to > from) std::memset(data + from, 0xFF, static_cast<size_t>(to - from));
}

}  // namespace

// ---- ADPCM1 ----

int CAdpcmCodec::InitDecoder(int mode) {
  m_nMode = mode;
  if (!m_library) m_library = orv::adpcmOpen();
  if (!m_library) return 0;
  orv::AdpcmWaveFormat format;
  format.samplesPerSec = mode == kModeLP ? 5000 : mode == kModeSP ? 8000 : 16000;
  format.avgBytesPerSec = 2 * format.samplesPerSec;
  orv::adpcmReset(m_library.get(), format, mode == kModeLP ? orv::kAdpcmCode2Bit : orv::kAdpcmCode4Bit);
  return 1;
}

int CAdpcmCodec::InitEncoder(int mode) { return InitDecoder(mode); }

int CAdpcmCodec::Decode(const uint8_t* data, int16_t* pcm, int bytes) {
  if (!m_library || !data || !pcm || bytes <= 0) return 0;
  const bool twoBit = m_nMode == kModeLP;
  const int perByte = twoBit ? 4 : 2;
  std::array<uint8_t, kAdpcmChunkCodes> codes;
  int written = 0;
  for (int at = 0; at < bytes;) {
    int chunk = std::min(bytes - at, kAdpcmChunkCodes / perByte);
    uint8_t* code = codes.data();
    for (int i = 0; i < chunk; ++i) {
      uint8_t byte = data[at + i];
      // 2-bit codes are taken from the low end, 4-bit codes from the high end: 0xE4 gives 0, 1, 2,
      // 3 in LP mode, and 0xA5 gives 10, 5 in the others. Encode packs in the same order.
      if (twoBit) {
        *code++ = byte & 3, *code++ = (byte >> 2) & 3, *code++ = (byte >> 4) & 3, *code++ = byte >> 6;
      } else {
        *code++ = byte >> 4, *code++ = byte & 15;
      }
    }
    int count = orv::adpcmReturnBytes(m_library.get(), 0, chunk * perByte);
    written += orv::adpcmDec(m_library.get(), codes.data(), pcm + written, count);
    at += chunk;
  }
  return written;
}

int CAdpcmCodec::Encode(const int16_t* pcm, uint8_t* data, int samples) {
  if (!m_library || !pcm || !data || samples <= 0) return 0;
  const bool twoBit = m_nMode == kModeLP;
  std::array<uint8_t, kAdpcmChunkCodes> codes;
  int packed = 0;
  for (int at = 0; at < samples;) {
    int chunk = std::min(samples - at, kAdpcmChunkCodes);
    int n = orv::adpcmReturnBytes(m_library.get(), 1, 2 * chunk);
    orv::adpcmEnc(m_library.get(), pcm + at, codes.data(), 2 * chunk);
    const uint8_t* c = codes.data();
    if (twoBit) {
      // Codes that do not fill a whole byte are dropped: 10 codes give two bytes and lose two.
      for (int i = 0; i < n / 4; ++i, c += 4)
        data[packed++] = static_cast<uint8_t>(c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6);
    } else {
      for (int i = 0; i < n / 2; ++i, c += 2) data[packed++] = static_cast<uint8_t>(c[0] << 4 | c[1]);
    }
    at += chunk;
  }
  return packed;
}

// ---- ADPCM2 and G.726 ----

int CMl2302Codec::Init(int mode, uint8_t parameter, bool decoder) {
  m_nMode = mode;
  m_nParameter = parameter;
  if (!m_library) m_library = orv::ml2302Open();
  if (!m_library) return 0;
  if (decoder) orv::ml2302_dec(m_library.get(), orv::kMl2302Reset, 0, 0, nullptr, 0, nullptr);
  else orv::ml2302_enc(m_library.get(), orv::kMl2302Reset, 0, 0, nullptr, 0, nullptr);
  return 1;
}

int CMl2302Codec::InitDecoder(int mode) {
  return Init(mode, mode == kModeLP ? orv::kMl2302Adpcm2Bit : orv::kMl2302Adpcm4Bit, true);
}

int CMl2302Codec::InitEncoder(int mode) {
  return Init(mode, mode == kModeLP ? orv::kMl2302Adpcm2Bit : orv::kMl2302Adpcm4Bit, false);
}

int CMl2302Codec::Decode(const uint8_t* block, int16_t* pcm, int bytes) {
  // A short last read holds no codes (and maybe not even the header).
  if (!m_library || !block || bytes <= kAdpcm2HeaderBytes) return 0;
  auto* lib = m_library.get();
  // The two header bytes go in first, one by one, before the codes of the same block: a 512-byte
  // block leaves 510 bytes of codes.
  orv::ml2302_dec(lib, orv::kMl2302HeaderByte1, 1, m_nParameter, block, 0, nullptr);
  orv::ml2302_dec(lib, orv::kMl2302HeaderByte2, 1, m_nParameter, block + 1, 0, nullptr);
  return static_cast<int>(orv::ml2302_dec(lib, orv::kMl2302Code, 1, m_nParameter, block + kAdpcm2HeaderBytes,
                                          static_cast<uint32_t>(bytes - kAdpcm2HeaderBytes), pcm));
}

int CMl2302Codec::Encode(const int16_t* pcm, uint8_t* data, int count) {
  if (!m_library || count < 2) return 0;
  // An odd last sample is left out: 5 samples are encoded as 4.
  const uint32_t even = static_cast<uint32_t>(count & ~1);
  return static_cast<int>(orv::ml2302_enc(m_library.get(), orv::kMl2302Code, 1, m_nParameter, pcm, even, data));
}

int CMl2302G726Codec::InitDecoder(int mode) {
  return Init(mode, mode == kModeLP ? orv::kMl2302G726At16k : orv::kMl2302G726At32k, true);
}

int CMl2302G726Codec::InitEncoder(int mode) {
  return Init(mode, mode == kModeLP ? orv::kMl2302G726At16k : orv::kMl2302G726At32k, false);
}

int CMl2302G726Codec::Decode(const uint8_t* block, int16_t* pcm, int bytes) {
  // The first four bytes are skipped and do not reach the library, unlike the ADPCM2 header; a
  // block of four bytes or fewer gives no samples.
  if (!m_library || !block || bytes <= kG726SyncBytes) return 0;
  return static_cast<int>(orv::ml2302_dec(m_library.get(), orv::kMl2302Code, 1, m_nParameter, block + kG726SyncBytes,
                                          static_cast<uint32_t>(bytes - kG726SyncBytes), pcm));
}

int CMl2302G726Codec::Encode(const int16_t* pcm, uint8_t* data, int count) {
  if (!m_library || count <= 0) return 0;
  return static_cast<int>(
      orv::ml2302_enc(m_library.get(), orv::kMl2302Code, 1, m_nParameter, pcm, static_cast<uint32_t>(count), data));
}

// ---- TRC ----

TrcModeFormat TrcFormatOf(int mode) {
  // The frame sizes fix how mono blocks fill: 528 / 11 is 48 frames with nothing over, while 512 /
  // 18 gives 28 frames and 512 / 24 gives 21, each with 8 bytes over.
  switch (mode) {
    case kModeSP: return {11, orv::kTrcRateSP};
    case kModeFQ: return {18, orv::kTrcRateFQ};
    default: return {24, orv::kTrcRateHQ};
  }
}

namespace {

// A fresh coder of the named TRC library at unity volume; null (after the
// message the user sees) when the library cannot be loaded.
orv::TrcHandle LoadTrc(const char* library) {
  orv::TrcHandle handle = orv::trcOpen(library);
  if (!handle) {
    orv::ShowMessageBox(std::string("Can't load ") + library);
    return nullptr;
  }
  orv::vSet_volume(handle.get(), 1024, 64);
  return handle;
}

void StartCoder(orv::TrcInstance* coder, bool decoder) {
  if (decoder) orv::vInitDecoder(coder);
  else orv::vInitEncoder(coder);
}

}  // namespace

// The old coder goes first, so after a failed load m_left is null and Decode and Encode return 0
// rather than continue in the earlier mode.
int CTrcCodec::Init(int mode, bool decoder) {
  m_left.reset();
  m_nMode = mode;
  m_left = LoadTrc(orv::kTrcLeftLibrary);
  if (!m_left) return 0;
  TrcModeFormat format = TrcFormatOf(mode);
  m_nFrameSize = format.frameSize;
  m_nRateCode = format.rateCode;
  StartCoder(m_left.get(), decoder);
  return 1;
}

int CTrcCodec::InitDecoder(int mode) { return Init(mode, true); }
int CTrcCodec::InitEncoder(int mode) { return Init(mode, false); }

int CTrcCodec::Decode(const uint8_t* data, int16_t* pcm, int bytes) {
  if (!m_left || !data || !pcm) return 0;
  // In FQ and HQ, 8 is the padding left after the whole frames, 504 + 8 = 512, so decoding lands
  // on the next block when data holds several. In SP the step is two frames of 11 bytes.
  const int skip = m_nMode == kModeSP ? 22 : 8;
  int samples = 0;
  for (int at = 0; bytes - at >= m_nFrameSize;) {
    if (IsPadding(data[at])) {
      at += skip;
      continue;
    }
    orv::vDecode(m_left.get(), pcm + samples, data + at, m_nFrameSize);
    samples += orv::kTrcFrameSamples;
    at += m_nFrameSize;
  }
  return samples;
}

// Produces at most one block. It stops when another frame would not fit, so PCM beyond
// SamplesPerBlock is not consumed; in HQ that is after 21 frames, 504 bytes, with 8 bytes of 0xFF
// added. Too few samples return a shorter, unpadded result, and a partial frame is ignored.
int CTrcCodec::Encode(const int16_t* pcm, uint8_t* data, int samples) {
  if (!m_left || !pcm || !data) return 0;
  const int block = TrcBlockSize(m_nMode);
  int bytes = 0;
  for (int at = 0; samples - at >= orv::kTrcFrameSamples; at += orv::kTrcFrameSamples) {
    bytes += orv::vEncode(m_left.get(), pcm + at, data + bytes, m_nRateCode, 0);
    if (bytes + m_nFrameSize > block) {
      FillPadding(data, bytes, block);
      return block;
    }
  }
  return bytes;
}

int CTrcCodec::SamplesPerBlock() const { return TrcBlockSize(m_nMode) / m_nFrameSize * orv::kTrcFrameSamples; }

// ---- STRC ----

int CTrcStereoCodec::Init(int mode, bool decoder) {
  m_left.reset();
  m_right.reset();
  m_nMode = mode;
  m_left = LoadTrc(orv::kTrcLeftLibrary);
  if (!m_left) return 0;
  m_right = LoadTrc(orv::kTrcRightLibrary);
  // Both coders exist or neither does, so a half-built pair is not left behind.
  if (!m_right) {
    m_left.reset();
    return 0;
  }
  TrcModeFormat format = TrcFormatOf(mode);
  m_nFrameSize = format.frameSize;
  m_nRateCode = format.rateCode;
  StartCoder(m_left.get(), decoder);
  StartCoder(m_right.get(), decoder);
  return 1;
}

int CTrcStereoCodec::InitDecoder(int mode) { return Init(mode, true); }
int CTrcStereoCodec::InitEncoder(int mode) { return Init(mode, false); }

int CTrcStereoCodec::Decode(const uint8_t* data, int16_t* pcm, int bytes) {
  if (!m_left || !m_right || !data || !pcm) return 0;
  // SP and HQ step over one whole pair, 2 * 11 = 22 or 2 * 24 = 48 bytes. FQ holds 14 pairs of 36
  // bytes, 504 in all, and steps over the 8 that remain of 512.
  const int skip = m_nMode == kModeSP ? 22 : m_nMode == kModeHQ ? 48 : 8;
  const int pair = 2 * m_nFrameSize;
  std::array<int16_t, orv::kTrcFrameSamples> left, right;
  int values = 0;
  for (int at = 0; bytes - at >= pair;) {
    if (IsPadding(data[at])) {
      at += skip;
      continue;
    }
    orv::vDecode(m_left.get(), left.data(), data + at, m_nFrameSize);
    orv::vDecode(m_right.get(), right.data(), data + at + m_nFrameSize, m_nFrameSize);
    for (int i = 0; i < orv::kTrcFrameSamples; ++i) {
      pcm[values++] = left[i];
      pcm[values++] = right[i];
    }
    at += pair;
  }
  return values;
}

int CTrcStereoCodec::Encode(const int16_t* pcm, uint8_t* data, int values) {
  if (!m_left || !m_right || !pcm || !data) return 0;
  const int block = StrcBlockSize(m_nMode);
  std::array<int16_t, orv::kTrcFrameSamples> left, right;
  int bytes = 0;
  for (int at = 0; values - at >= 2 * orv::kTrcFrameSamples; at += 2 * orv::kTrcFrameSamples) {
    for (int i = 0; i < orv::kTrcFrameSamples; ++i) {
      left[i] = pcm[at + 2 * i];
      right[i] = pcm[at + 2 * i + 1];
    }
    int leftSize = orv::vEncode(m_left.get(), left.data(), data + bytes, m_nRateCode, 0);
    int rightSize = orv::vEncode(m_right.get(), right.data(), data + bytes + leftSize, m_nRateCode, 0);
    // Both frames are counted by the right one's size, so this depends on the two coders giving
    // equal lengths for the same rate code. In HQ, 11 pairs of 48 bytes fill 528 exactly and no
    // padding is written.
    bytes += 2 * rightSize;
    if (bytes + 2 * m_nFrameSize > block) {
      FillPadding(data, bytes, block);
      return block;
    }
  }
  return bytes;
}

int CTrcStereoCodec::SamplesPerBlock() const {
  // Counts the values of both channels together: HQ has 528 / 24 = 22 frames, which are 11 left
  // and right pairs, so each channel gets half the result.
  return StrcBlockSize(m_nMode) / m_nFrameSize * orv::kTrcFrameSamples;
}
