// The 512-byte header of a card's audio files (MOBnnn.VM1) with the
// recording's index marks, and the stream interface through which a
// recording's coded audio is read and written block by block, whatever its
// kind.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "media/card/voice_info.h"

namespace media {
class CardFileWriter;
}

// Header layout (numbers big-endian; every byte not listed is 0).
namespace voice_header {
constexpr int kSize = 512;
constexpr int kMakerOffset = 2, kMakerSize = 24;  // "Halvorine SD Voice"
constexpr int kCodecOffset = 26, kCodecSize = 8;  // "ADPCM2" or "TRC"
constexpr int kModeOffset = 36;
constexpr int kMarksOffset = 48, kMarkCount = 16;
constexpr int kLengthOffset = 112;
}  // namespace voice_header

using IndexMarks = std::array<uint32_t, voice_header::kMarkCount>;

// The header of a new file of that kind and mode: marks and length 0.
// Kind 3 gives "TRC" with the TRC mode code, kind 7 "TRC" with the STRC
// mode code, any other kind "ADPCM2" with its mode code.
void BuildVoiceHeader(int kind, int mode, uint8_t* header);
// Writes that header at the writer's position; false on a write error.
bool WriteVoiceHeader(media::CardFileWriter& file, int kind, int mode);

// Reads the 16 marks of the recording's first file into item.m_marks and
// remembers them as the marks loaded (item.m_loadedMarks). They are taken
// only when the header's length lies within a second of the recording's
// length; otherwise, and for a file without a header, they are all 0.
// 1 on success. A read error shows 10045; a file that cannot be opened
// shows 10002 with its path (not while the CD staging pane is active);
// both clear the marks and give 0.
int ReadVoiceHeaderMarks(const std::string& path, CVoiceItem& item);

// Writes the item's marks and length into the file's header. Without
// force nothing is written while the marks equal those loaded. A file with
// a header shorter than 512 bytes (a G.726 file) is first rewritten with a
// 512-byte header (a new file that replaces the old one when complete) and
// the folder records the new header size. Afterwards the file is archive,
// hidden and read-only (a G.726 file of an unprotected recording archive
// and hidden only). 1 on success, 0 when nothing could be written (on a
// write-protected card after showing 10044).
int WriteVoiceHeaderMarks(const std::string& path, CVoiceItem& item, int force);

// What a division at a position needs to know (filled by GetRange).
struct SplitPoint {
  int32_t fileNumber = 0;   // the file the position falls in
  int32_t headerSize = 0;   // that file's header size H
  int32_t splitOffset = 0;  // S: the tail starts at file offset H + S
  int32_t msBefore = 0;
  int32_t newNumber = 0;    // a free number, or the next file at a G.726 file end
  int32_t reserved = 0;
  int32_t bytesAfter = 0;
  int32_t msAfter = 0;
  int32_t cutFile = 0;      // 1 when a file has to be cut, 0 at a file boundary
};

// Base of every stream. Errors of the file functions while reading or
// writing throw orv::MessageIdError.
class CVoiceStream {
 public:
  CVoiceStream() = default;
  virtual ~CVoiceStream() = default;
  CVoiceStream(const CVoiceStream&) = delete;
  CVoiceStream& operator=(const CVoiceStream&) = delete;

  // Binds the item (not owned; it must outlive the stream) and sets rates,
  // block size, path and end from its kind and mode; the sample rate.
  virtual int Init(CVoiceItem& /*item*/) { return 0; }
  virtual int RateToMode(int /*rate*/) { return 1; }
  virtual int ModeToRate(int /*mode*/) { return 0; }
  virtual int StartRead(int /*ms*/) { return 1; }
  virtual int Seek(int /*ms*/) { return 1; }
  // The next block into buffer (at least GetBlockSize() bytes); its byte
  // count, 0 at the end.
  virtual int Read(uint8_t* /*buffer*/, int /*fillTrailer*/) { return 0; }
  virtual void Close() {}
  virtual int StartWrite() { return 1; }
  virtual int Write(const uint8_t* /*data*/, int /*bytes*/) { return 1; }
  // Completes a written recording; 0 when it could not be put in place
  // (the caller then calls Delete).
  virtual int Finish() { return 1; }
  virtual int Delete() { return 1; }
  // Fills the split for a division at ms; 0 when ms lies at or past the end.
  virtual int GetRange(int /*ms*/, SplitPoint& /*split*/) { return 1; }
  // Bytes a recording of that length needs on the target.
  virtual int64_t SizeForMs(int /*ms*/) { return 0; }

  int GetSampleRate() const { return m_nSampleRate; }
  int GetBlockSize() const { return m_nBlockSize; }
  double GetByteRate() const { return m_dByteRate; }
  const std::string& GetPath() const { return m_strPath; }

 protected:
  // Position arithmetic of the block streams.
  int64_t ReadPosition(int ms) const;   // floor, rounded down to whole blocks
  int64_t SplitPosition(int ms) const;  // truncated, rounded up to whole blocks
  int MsForBytes(int64_t bytes) const;  // truncated
  // "folder/MOBnnn.VM1" of a file of the bound item's folder (the name as
  // it exists on the card, else in upper case); empty without a folder.
  std::string VoicePathOf(int number) const;

  std::string m_strPath;
  double m_dByteRate = 0;
  int m_nBlockSize = 0;
  int m_nSampleRate = 0;
  CVoiceItem* m_pItem = nullptr;
  int64_t m_nPosition = 0;  // bytes of coded audio
  int64_t m_nEnd = 0;       // bytes the stream may deliver
};
