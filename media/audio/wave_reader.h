// The WAV reader the players use, and the WAV file the microphone
// recorder writes. Every operation answers an HRESULT; none shows a
// message (the callers do, GetFailureMessage tells which).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media/card/card_files.h"
#include "media/audio/wave_riff.h"

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// Reads the format and the sample bytes of a PCM WAV file (8 or 16 bits,
// mono or stereo); anything else is refused.
class CWaveReader {
 public:
  CWaveReader() = default;
  ~CWaveReader();
  CWaveReader(const CWaveReader&) = delete;
  CWaveReader& operator=(const CWaveReader&) = delete;

  // Opens the file at the start of its data.
  HRESULT Open(const std::string& path);
  // Back to the start of the data, with the whole data left to read.
  HRESULT ResetToData();
  // Up to `count` bytes, never past the data chunk; `read` gets the count
  // (0 at the end). E_FAIL when the file ends before its data does.
  HRESULT Read(uint32_t count, uint8_t* buffer, uint32_t* read);
  // To the data byte `offset` (at most the data size); what is left to
  // read is counted from there.
  HRESULT SeekData(uint32_t offset);
  HRESULT Close();

  // The format record; null while no file was opened.
  const WaveFormat* GetFormat() const { return m_pFormat.get(); }
  uint32_t GetDataSize() const { return m_data.cksize; }
  uint32_t GetBytesLeft() const { return static_cast<uint32_t>(m_cursor.left); }
  int GetFailureMessage() const { return m_nFailure; }

 private:
  std::unique_ptr<WaveFormat> m_pFormat;
  int m_fd = -1;
  ChunkInfo m_data;  // the whole data chunk
  ChunkInfo m_riff;
  wave::DataCursor m_cursor;
  int m_nFailure = 0;
};

// The file the capture engine writes: created new, or an existing one
// reopened to record on from a second (cutting off the rest) or from its
// end. A new file takes the place of an old one of that name only when it
// is closed complete.
class CWaveRecordFile {
 public:
  enum Mode { kRead = 1, kCreate = 2, kUpdate = 3 };

  CWaveRecordFile() = default;
  ~CWaveRecordFile();
  CWaveRecordFile(const CWaveRecordFile&) = delete;
  CWaveRecordFile& operator=(const CWaveRecordFile&) = delete;

  // kRead reads the format and the data size of a file (the program's
  // resources hold no sounds to fall back on); kCreate writes a new file of
  // `format` (the header and an empty data chunk); kUpdate opens an existing
  // file, to be placed with SetWritePosition.
  HRESULT Open(const std::string& name, const WaveFormat* format, int mode);
  // Writing goes on at the given second of the data (the data after it is
  // cut off), or with `append` at the end of the data.
  HRESULT SetWritePosition(int second, int append);
  HRESULT Write(uint32_t count, const uint8_t* bytes, uint32_t* written);
  // Writes the chunk sizes and closes.
  HRESULT Close();

  const WaveFormat* GetFormat() const { return m_pFormat.get(); }
  uint32_t GetDataSize() const { return m_nDataSize; }
  const std::string& GetName() const { return m_strName; }
  int GetFailureMessage() const { return m_nFailure; }

 private:
  std::unique_ptr<WaveFormat> m_pFormat;
  media::CardFileWriter m_writer;
  ChunkInfo m_data;
  ChunkInfo m_riff;
  uint32_t m_nDataSize = 0;
  int m_nMode = 0;
  std::string m_strName;
  int m_nFailure = 0;
};
