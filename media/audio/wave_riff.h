// RIFF WAVE files: the one reader of their chunk structure and the one
// writer of their headers, shared by every WAV class of the program and
// its libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace media {
class CardFileWriter;
}

// The format record of a WAV file. The program reads and writes PCM only;
// other tags keep their extra bytes.
struct WaveFormat {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
  std::vector<uint8_t> extra;  // cbSize bytes behind the record
};

// A chunk as the file holds it: id, size, form type (RIFF only) and the
// file offset of its first data byte.
struct ChunkInfo {
  uint32_t ckid = 0;
  uint32_t cksize = 0;
  uint32_t fccType = 0;
  int64_t dwDataOffset = 0;
};

namespace wave {

constexpr uint32_t FourCC(const char (&id)[5]) {
  return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
         uint32_t(uint8_t(id[3])) << 24;
}
constexpr uint32_t kRiff = FourCC("RIFF"), kWave = FourCC("WAVE"), kFmt = FourCC("fmt "), kData = FourCC("data");
constexpr uint16_t kFormatPcm = 1;
// The extensible record: a sub-format names the encoding.
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Header of a PCM file as written: RIFF, WAVE, a 16-byte "fmt ", "data".
constexpr int kPcmHeaderSize = 44;
// The message shown for a file the program cannot read as PCM audio.
constexpr int kMsgUnsupported = 10425;
// The sample rates the program reads and converts; a file outside them is
// refused (a rate of 1 Hz would make every buffer sized from it enormous).
constexpr uint32_t kMinRate = 1000, kMaxRate = 192000;

enum class Status { Ok, CannotOpen, ReadError, NotWave, NoFormat, NoData, Unsupported };

// What a WAV file holds, as far as the program reads it. The data size
// never reaches past the end of the file (a size of 0xFFFFFFFF written by
// a recorder that never finished, or any other lie, is cut to the bytes
// that are there) and is a whole number of sample frames.
struct Layout {
  WaveFormat format;
  ChunkInfo riff;
  ChunkInfo fmt;
  ChunkInfo data;       // cksize: the usable data bytes
  bool dataIsLast = false;  // no chunk follows the data
  int64_t fileSize = 0;
};

// Reads the chunk structure of an open file: "RIFF" of form "WAVE", its
// "fmt " chunk (at least 16 bytes; an extensible record whose sub-format is
// PCM reads as plain PCM) and its "data" chunk. Chunks in between
// are skipped, each with its pad byte when its size is odd.
Status ReadWaveHeader(int fd, Layout& layout);
// Opens a file and reads its layout; `fd` is the open file (or -1) and
// stays open only on Ok. With `requirePcm`, anything but PCM at 8 or 16
// bits in one or two channels at a rate of kMinRate..kMaxRate is Unsupported.
Status OpenWaveFile(const std::string& path, bool writable, bool requirePcm, int& fd, Layout& layout);

// Reading the data chunk: the file position of the next byte and the data
// bytes left behind it.
struct DataCursor {
  int64_t position = 0;
  int64_t left = 0;
};
// Places the cursor at data byte `offset` (at most the data size).
void StartDataRead(const ChunkInfo& data, int64_t offset, DataCursor& cursor);
// Up to `count` bytes, never past the data; the bytes read (0 at the end),
// -1 on a read error.
long ReadWaveData(int fd, DataCursor& cursor, void* buffer, size_t count);
bool IsSupportedPcm(const WaveFormat& format);
// The message id for a failed open: the system's message for the error
// behind CannotOpen and ReadError, 10425 for a file that is no PCM WAV.
int MessageFor(Status status);

// A PCM format from the sample rate, bits per sample frame over all
// channels, and channels.
WaveFormat PcmFormat(uint32_t samplesPerSec, unsigned bitsPerFrame, unsigned channels);
// The header bytes of a new file: "RIFF", "WAVE", "fmt " (16 bytes for PCM,
// 18 + cbSize otherwise), "data" with both sizes 0.
std::vector<uint8_t> BuildHeader(const WaveFormat& format);
// Writes the data size at `dataOffset` - 4 and the RIFF size to match, adds
// the pad byte behind odd data and cuts the file there.
bool FinishSizes(media::CardFileWriter& file, int64_t dataOffset, int64_t dataBytes);

}  // namespace wave
