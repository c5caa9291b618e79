// Streams over one card file MOBnnn.VM1: ADPCM2 (kind 0), TRC (kind 3) and
// STRC (kind 7). The 512-byte header is followed by fixed-size blocks. They
// read and write nothing of the card index: the caller records a new file
// in its folder.
#pragma once
#include "media/card/card_files.h"
#include "media/audio/voice_stream.h"

// Recording modes and sample rates of the ADPCM (kinds 0 and 1) and TRC
// (kinds 3, 4, 7 and 8) streams, on the card and on the recorder alike.
int AdpcmRateToMode(int rate);
int AdpcmModeToRate(int mode);
int TrcRateToMode(int rate);
int TrcModeToRate(int mode);

// What the three share: reading block by block from a block-aligned
// position, and writing a new file beside the old one that takes its place
// when Finish finds it complete.
class CCardFileStream : public CVoiceStream {
 public:
  int Init(CVoiceItem& item) override;
  int StartRead(int ms) override;
  int Seek(int ms) override;
  int Read(uint8_t* buffer, int fillTrailer) override;
  void Close() override;
  int StartWrite() override;
  int Write(const uint8_t* data, int bytes) override;
  int Finish() override;
  int Delete() override;
  int GetRange(int ms, SplitPoint& split) override;
  int64_t SizeForMs(int ms) override;

 protected:
  explicit CCardFileStream(int kind) : m_nKind(kind) {}
  // Audio bytes of the recording (the data size counts the header for
  // ADPCM2 only).
  int64_t AudioBytes() const;

  const int m_nKind;
  media::CardFileReader m_reader;
  media::CardFileWriter m_writer;
  bool m_bCommitted = false;
};

class CVm1Stream : public CCardFileStream {
 public:
  CVm1Stream() : CCardFileStream(kCodecAdpcm2) {}
  int RateToMode(int rate) override;
  int ModeToRate(int mode) override;
};

class CTrcFileStream : public CCardFileStream {
 public:
  CTrcFileStream() : CCardFileStream(kCodecTrc) {}
  int RateToMode(int rate) override;
  int ModeToRate(int mode) override;

 protected:
  explicit CTrcFileStream(int kind) : CCardFileStream(kind) {}
};

class CTrcStereoFileStream : public CTrcFileStream {
 public:
  CTrcStereoFileStream() : CTrcFileStream(kCodecStrc) {}
};
