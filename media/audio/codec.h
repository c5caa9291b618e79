// Codec adapters: one small interface over the recorder's codec libraries.
// A codec is made for one recording and one direction: initialise its
// decoder or encoder for a RecMode, then decode one block of a voice
// stream into 16-bit PCM, or encode PCM into one block. PCM is mono, or
// interleaved left/right for STRC.
//
// Block framing the codecs keep:
//  - ADPCM1 (CAdpcmCodec): 4-bit codes two to a byte, high nibble first
//    (HQ, SP), or 2-bit codes four to a byte, lowest bits first (LP);
//    the coder runs on across the whole file.
//  - ADPCM2 (CMl2302Codec): every block starts with a 2-byte header the
//    decoder is handed before the codes.
//  - G.726 (CMl2302G726Codec): every block starts with the stream's 4-byte
//    sync word, which the decoder skips.
//  - TRC and STRC: frames of 160 samples per channel (a stereo pair is the
//    left frame, then the right one); a byte with both top bits set where a
//    frame should start is padding and is stepped over.
#pragma once
#include <cstdint>

#include "platform/codecs/adpcm_dll.h"
#include "platform/codecs/ml2302.h"
#include "platform/codecs/trc.h"

class CCodec {
 public:
  virtual ~CCodec() = default;
  virtual int InitDecoder(int /*mode*/) { return 1; }
  virtual int InitEncoder(int /*mode*/) { return 1; }
  // Decodes `bytes` of one block; returns the 16-bit values written.
  virtual int Decode(const uint8_t* /*data*/, int16_t* /*pcm*/, int /*bytes*/) { return 0; }
  // Encodes `count` 16-bit values; returns the bytes written.
  virtual int Encode(const int16_t* /*pcm*/, uint8_t* /*data*/, int /*count*/) { return 0; }
};

// ADPCM1 of the attached recorder (ADPCM_DLL).
class CAdpcmCodec : public CCodec {
 public:
  int InitDecoder(int mode) override;
  int InitEncoder(int mode) override;
  int Decode(const uint8_t* data, int16_t* pcm, int bytes) override;
  int Encode(const int16_t* pcm, uint8_t* data, int samples) override;

 private:
  int m_nMode = 0;
  orv::AdpcmHandle m_library;
};

// ADPCM2 of card files (ML2302).
class CMl2302Codec : public CCodec {
 public:
  int InitDecoder(int mode) override;
  int InitEncoder(int mode) override;
  int Decode(const uint8_t* block, int16_t* pcm, int bytes) override;
  int Encode(const int16_t* pcm, uint8_t* data, int count) override;

 protected:
  // Stores the mode and the library's parameter for it and resets the coder.
  int Init(int mode, uint8_t parameter, bool decoder);

  int m_nMode = 0;
  uint8_t m_nParameter = orv::kMl2302Adpcm4Bit;
  orv::Ml2302Handle m_library;
};

// G.726 of card chains (ML2302).
class CMl2302G726Codec : public CMl2302Codec {
 public:
  int InitDecoder(int mode) override;
  int InitEncoder(int mode) override;
  int Decode(const uint8_t* block, int16_t* pcm, int bytes) override;
  int Encode(const int16_t* pcm, uint8_t* data, int count) override;
};

// TRC frame size and rate code of a mode: SP 11 bytes (code 0), FQ 18
// bytes (code 1), any other mode 24 bytes (code 2).
struct TrcModeFormat {
  int frameSize;
  int rateCode;
};
TrcModeFormat TrcFormatOf(int mode);

// TRC mono (trcL).
class CTrcCodec : public CCodec {
 public:
  int InitDecoder(int mode) override;
  int InitEncoder(int mode) override;
  int Decode(const uint8_t* data, int16_t* pcm, int bytes) override;
  int Encode(const int16_t* pcm, uint8_t* data, int samples) override;
  // Samples of one block: SP 7680, FQ 4480, HQ 3360.
  int SamplesPerBlock() const;

 private:
  int Init(int mode, bool decoder);

  int m_nMode = 0;
  orv::TrcHandle m_left;
  int m_nFrameSize = 24;
  int m_nRateCode = orv::kTrcRateHQ;
};

// TRC stereo (trcL for the left channel, trcR for the right).
class CTrcStereoCodec : public CCodec {
 public:
  int InitDecoder(int mode) override;
  int InitEncoder(int mode) override;
  int Decode(const uint8_t* data, int16_t* pcm, int bytes) override;
  int Encode(const int16_t* pcm, uint8_t* data, int values) override;
  // 16-bit values (both channels) of one block: SP 7680, FQ 4480, HQ 3520.
  int SamplesPerBlock() const;

 private:
  int Init(int mode, bool decoder);

  int m_nMode = 0;
  orv::TrcHandle m_left, m_right;
  int m_nFrameSize = 24;
  int m_nRateCode = orv::kTrcRateHQ;
};
