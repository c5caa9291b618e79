// The main program's WAV file: writes exported and resampled PCM files,
// reads WAV files for import, lengths and formats, and measures and scales
// the levels of a file in place.
#pragma once
#include <cstdint>
#include <string>

#include "media/card/card_files.h"
#include "media/audio/wave_riff.h"

class CWaveFile {
 public:
  CWaveFile() = default;
  // Closes a file still open; a new file never finished is removed.
  virtual ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // A PCM file of that rate, bits per sample frame over all channels (16-bit
  // stereo: 32) and channels. A new file is written beside an existing one
  // and replaces it at FinishWrite. With `append` an existing PCM file whose
  // data chunk is its last chunk is continued: the new file beside it gets
  // its samples first, under the new format, and the new samples follow.
  // 1, or 0 when the file cannot be made or appended to.
  int Create(const std::string& path, int samplesPerSec, int bitsPerFrame, int channels, int append);
  // Appends sample bytes; the count, or -1.
  int Write(const void* bytes, int count);
  // Writes the data and RIFF sizes and puts the file in place; 1 on success.
  int FinishWrite();

  // Opens a PCM file (8 or 16 bits, mono or stereo) for reading at its
  // first sample byte: its format and its length in ms (rounded up). 0 for
  // anything else (GetFailureMessage tells why).
  int Open(const std::string& path, int& samplesPerSec, int& bitsPerSample, int& channels, int& ms);
  // The same for reading and writing in place.
  int OpenForUpdate(const std::string& path, int& samplesPerSec, int& bitsPerSample, int& channels, int& ms);
  // Up to `count` sample bytes; never reads past the data chunk. 0 at the
  // end, -1 on error.
  int Read(void* buffer, int count);
  int Close();

  // Whole-file operations: each opens the file, does one thing and closes it.
  int GetDataInfo(const std::string& path, int64_t& dataOffset, int64_t& dataSize);
  int GetInfo(const std::string& path, int& ms);
  int GetFormat(const std::string& path, int& channels);
  // Origin 0 the start of the file, 1 the first sample byte, 2 the end; the
  // resulting offset from the start, -1 when the file cannot be opened.
  int64_t SeekFile(const std::string& path, int64_t offset, int origin);
  int64_t GetDataOffset(const std::string& path);
  // Largest absolute 16-bit sample of the data bytes [start, end) (start
  // below 1 is 0, end below 1 the data size, swapped when reversed, end
  // limited to the data size); -1 when the file cannot be opened.
  int GetPeak(const std::string& path, int64_t start, int64_t end);
  // Multiplies the 16-bit samples of that range in place by
  // multiplier / divisor; 1, or 0 when the file cannot be opened for update.
  int ScaleRange(const std::string& path, int64_t start, int64_t end, int divisor, int multiplier);
  // Each sample times multiplier / divisor (a single-precision factor),
  // truncated toward zero and clipped to 16 bits.
  static void ScaleSamples(int16_t* samples, int count, int divisor, int multiplier);

  // The message id for the last failed Open or Create (0 after success).
  int GetFailureMessage() const { return m_nFailure; }
  const ChunkInfo& RiffChunk() const { return m_riff; }
  const ChunkInfo& DataChunk() const { return m_data; }

 private:
  int OpenFile(const std::string& path, bool writable, int& samplesPerSec, int& bitsPerSample, int& channels,
               int& ms);
  // Normalises a byte range of the data as GetPeak and ScaleRange take it.
  void ClampRange(int64_t& start, int64_t& end) const;

  int m_fd = -1;                  // reading or update
  media::CardFileWriter m_writer;  // writing
  ChunkInfo m_riff;
  ChunkInfo m_data;
  wave::DataCursor m_cursor;  // reading
  int64_t m_nWritten = 0;  // writing: data bytes
  int m_nFailure = 0;
};
