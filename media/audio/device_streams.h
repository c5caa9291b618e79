// Streams of recordings on the attached recorder: ADPCM1 (kind 1), TRC mono
// (kind 4) and TRC stereo (kind 8) over the recorder object instead of a
// file. A file is read from its start, block by block; TRC blocks get their
// padding mended so that the decoder can skip it. Writing opens a file on
// the recorder and passes the coded blocks through.
#pragma once
#include "media/audio/voice_stream.h"

class CUsbRecorder;

class CDeviceStream : public CVoiceStream {
 public:
  int Init(CVoiceItem& item) override;
  // Reading always starts at the file's beginning; 0 when the recorder
  // could not start the file.
  int StartRead(int ms) override;
  int Seek(int /*ms*/) override { return 1; }
  void Close() override;
  // 1, or 0 after aborting and showing the message.
  int StartWrite() override;
  // Throws orv::MessageIdError when the recorder fails.
  int Write(const uint8_t* data, int bytes) override;
  // Marks the folder for reloading from the recorder.
  int Finish() override;
  int Delete() override;
  int GetRange(int /*ms*/, SplitPoint& /*split*/) override { return 1; }
  int64_t SizeForMs(int ms) override;

 protected:
  explicit CDeviceStream(int kind);
  int FolderNumber() const;
  // Reads up to `blocks` recorder blocks and cuts the count at the end.
  int ReadCut(uint8_t* buffer, int blocks);

  const int m_nKind;
  CUsbRecorder& m_recorder;
  int m_nBlockCounter = 0;
};

// Reads up to four 512-byte blocks a call (one in LP): the buffer must hold
// 2048 bytes.
class CDeviceAdpcmStream : public CDeviceStream {
 public:
  CDeviceAdpcmStream();
  int RateToMode(int rate) override;
  int ModeToRate(int mode) override;
  int Read(uint8_t* buffer, int fillTrailer) override;
};

// One recorder block a call (528 or 512 bytes). The first and last block
// of every group of 32 carry no audio past byte 506 (SP) or 480 (stereo
// HQ): with fillTrailer set those bytes become padding (0xFF), else the
// block is cut before them.
class CTrcDeviceStream : public CDeviceStream {
 public:
  CTrcDeviceStream();
  int RateToMode(int rate) override;
  int ModeToRate(int mode) override;
  int Read(uint8_t* buffer, int fillTrailer) override;

 protected:
  explicit CTrcDeviceStream(int kind) : CDeviceStream(kind) {}
};

class CTrcStereoDeviceStream : public CTrcDeviceStream {
 public:
  CTrcStereoDeviceStream() : CTrcDeviceStream(kCodecStrcRecorder) {}
};
