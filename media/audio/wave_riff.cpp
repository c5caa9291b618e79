/*
 * Parses the chunk structure of WAV files and builds and completes their headers. OpenWaveFile
 * hands its descriptor to ReadWaveHeader, which walks the chunks into a Layout; StartDataRead and
 * ReadWaveData then step a cursor through the data. For writing, BuildHeader gives a header with
 * sizes of 0, and FinishSizes fills them in once the data length is known. Failures travel as a
 * Status, while the system error stays with the orv error functions until MessageFor looks it up.
 */
#include "media/audio/wave_riff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "foundation/filetree.h"
#include "media/card/card_files.h"
#include "platform/errors/errors.h"

namespace wave {

namespace {

// More chunks than any real file has before its data: a file of nothing but
// tiny chunks is no WAV file.
constexpr int kMaxChunks = 100000;

// Values are put together byte by byte, low byte first, so neither the host's byte order nor the
// alignment of the buffer matters. The bytes 44 AC (hex) give 0xAC44, which is 44100.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLe16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Exactly `size` bytes at `offset`: 1, fewer (the file ends): 0, error: -1.
int ReadAt(int fd, int64_t offset, void* data, size_t size) {
  long got = media::ReadFileAt(fd, offset, data, size);
  return got < 0 ? -1 : got == static_cast<long>(size) ? 1 : 0;
}

// An extensible record whose samples are plain PCM.
bool IsExtensiblePcm(const WaveFormat& f) {
  return f.wFormatTag == kFormatExtensible &&
         IsExtensiblePcmExtension(f.wBitsPerSample, f.extra.data(), f.extra.size());
}

// Reads the format record of a "fmt " chunk. An extensible record of PCM
// samples reads as the plain PCM record; every other keeps its tag.
Status ReadFormat(int fd, const ChunkInfo& chunk, WaveFormat& format) {
  if (chunk.cksize < 16) return Status::NoFormat;
  uint8_t record[18] = {};
  // The two bytes after the 16-byte record count the extra bytes. A chunk of 16 or 17 bytes has no
  // room for that count and is read without it.
  size_t size = chunk.cksize >= 18 ? 18 : 16;
  int got = ReadAt(fd, chunk.dwDataOffset, record, size);
  if (got < 0) return Status::ReadError;
  if (got == 0) return Status::NoFormat;
  format.wFormatTag = Le16(record);
  format.nChannels = Le16(record + 2);
  format.nSamplesPerSec = Le32(record + 4);
  format.nAvgBytesPerSec = Le32(record + 8);
  format.nBlockAlign = Le16(record + 12);
  format.wBitsPerSample = Le16(record + 14);
  format.cbSize = 0;
  format.extra.clear();
  if (format.wFormatTag != kFormatPcm && size == 18) {
    // Other formats keep the extra bytes the chunk holds.
    uint16_t cb = std::min<uint32_t>(Le16(record + 16), chunk.cksize - 18);
    format.extra.resize(cb);
    // The count was limited to what the chunk holds: a 40-byte chunk leaves 40 - 18 = 22 bytes,
    // even if its record claims 100. The count is stored only after the bytes were read.
    if (cb && ReadAt(fd, chunk.dwDataOffset + 18, format.extra.data(), cb) != 1) return Status::NoFormat;
    format.cbSize = cb;
  }
  // Rewriting the tag here lets IsSupportedPcm and BuildHeader treat such a file as plain PCM
  // without a case of their own.
  if (IsExtensiblePcm(format)) {
    format.wFormatTag = kFormatPcm;
    format.cbSize = 0;
    format.extra.clear();
  }
  return Status::Ok;
}

}  // namespace

Status ReadWaveHeader(int fd, Layout& layout) {
  layout = Layout();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return (orv::SaveErrno(), Status::ReadError);
  layout.fileSize = st.st_size;
  uint8_t head[12];
  int got = ReadAt(fd, 0, head, sizeof head);
  if (got < 0) return Status::ReadError;
  if (got == 0 || Le32(head) != kRiff || Le32(head + 8) != kWave) return Status::NotWave;
  layout.riff = {kRiff, Le32(head + 4), kWave, 8};
  bool haveFormat = false, haveData = false;
  // The first chunk follows "RIFF", its size and "WAVE". The offset has 64 bits, so a declared
  // size near 4 GB moves the walk past the end of the file instead of wrapping back to its start.
  int64_t offset = 12;
  // The walk stops once both chunks are found or fewer than 8 bytes are left for a chunk header.
  // The format and data chunks may come in either order.
  for (int chunks = 0; chunks < kMaxChunks && offset + 8 <= layout.fileSize && !(haveFormat && haveData); ++chunks) {
    uint8_t header[8];
    got = ReadAt(fd, offset, header, sizeof header);
    if (got < 0) return Status::ReadError;
    if (got == 0) break;
    ChunkInfo chunk{Le32(header), Le32(header + 4), 0, offset + 8};
    // The first chunk of each kind counts; later ones are stepped over like unknown chunks.
    if (chunk.ckid == kFmt && !haveFormat) {
      Status status = ReadFormat(fd, chunk, layout.format);
      if (status != Status::Ok) return status;
      layout.fmt = chunk;
      haveFormat = true;
    } else if (chunk.ckid == kData && !haveData) {
      layout.data = chunk;
      haveData = true;
    }
    // Every chunk is followed by a pad byte when its size is odd.
    offset = chunk.dwDataOffset + chunk.cksize + (chunk.cksize & 1);
  }
  if (!haveFormat) return Status::NoFormat;
  if (!haveData) return Status::NoData;
  // Nothing follows the data when its chunk (as declared) reaches the end.
  const int64_t declared = layout.data.cksize;
  // This needs the declared size, so it must come before the size is cut down below.
  layout.dataIsLast = layout.data.dwDataOffset + declared + (declared & 1) >= layout.fileSize;
  // Only the bytes the file holds are data, in whole sample frames.
  int64_t size = std::min<int64_t>(declared, std::max<int64_t>(layout.fileSize - layout.data.dwDataOffset, 0));
  // With 4-byte frames, 1003 bytes become 1000. The test also keeps a block size of 0 out of the
  // division.
  if (layout.format.nBlockAlign > 1) size -= size % layout.format.nBlockAlign;
  layout.data.cksize = static_cast<uint32_t>(size);
  return Status::Ok;
}

bool IsSupportedPcm(const WaveFormat& f) {
  // The block size has to agree with the other fields, as 2 channels of 16 bits make 4 bytes,
  // because data sizes are cut to whole blocks.
  return f.wFormatTag == kFormatPcm && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         (f.nChannels == 1 || f.nChannels == 2) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= kMinRate && f.nSamplesPerSec <= kMaxRate && f.nAvgBytesPerSec > 0;
}

Status OpenWaveFile(const std::string& path, bool writable, bool requirePcm, int& fd, Layout& layout) {
  fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    orv::SaveErrno();
    return Status::CannotOpen;
  }
  Status status = ReadWaveHeader(fd, layout);
  if (status == Status::Ok && requirePcm && !IsSupportedPcm(layout.format)) status = Status::Unsupported;
  if (status != Status::Ok) {
    // Closing may change the system error, so the one that explains the failure is kept across it
    // for MessageFor.
    int error = orv::LastError();
    ::close(fd);
    fd = -1;
    orv::SetLastError(error);
  }
  return status;
}

void StartDataRead(const ChunkInfo& data, int64_t offset, DataCursor& cursor) {
  // Clamping keeps the bytes left from going negative, which ReadWaveData relies on when it
  // converts them to an unsigned size.
  offset = std::clamp<int64_t>(offset, 0, data.cksize);
  cursor.position = data.dwDataOffset + offset;
  cursor.left = data.cksize - offset;
}

long ReadWaveData(int fd, DataCursor& cursor, void* buffer, size_t count) {
  long got = media::ReadFileAt(fd, cursor.position, buffer, std::min<size_t>(count, static_cast<size_t>(cursor.left)));
  // The cursor moves by what arrived, not by what was asked for, and stays put on an error or at
  // the end.
  if (got > 0) {
    cursor.position += got;
    cursor.left -= got;
  }
  return got;
}

int MessageFor(Status status) {
  switch (status) {
    case Status::Ok: return 0;
    case Status::CannotOpen:
    case Status::ReadError: {
      int id = orv::MessageIdForSystemError(orv::LastError());
      // A system error without a message of its own falls back to the general one, so a failure
      // never answers 0.
      return id ? id : kMsgUnsupported;
    }
    default: return kMsgUnsupported;
  }
}

// For 44100 Hz, 32 bits per frame and 2 channels this gives 4-byte blocks, 16 bits per sample and
// 176400 bytes per second. With 0 channels the sample size is 0 rather than a division by zero.
WaveFormat PcmFormat(uint32_t samplesPerSec, unsigned bitsPerFrame, unsigned channels) {
  WaveFormat f;
  f.wFormatTag = kFormatPcm;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = samplesPerSec;
  f.nBlockAlign = static_cast<uint16_t>(bitsPerFrame / 8);
  f.wBitsPerSample = static_cast<uint16_t>(channels ? bitsPerFrame / channels : 0);
  f.nAvgBytesPerSec = f.nBlockAlign * samplesPerSec;
  return f;
}

std::vector<uint8_t> BuildHeader(const WaveFormat& f) {
  const bool pcm = f.wFormatTag == kFormatPcm;
  const uint32_t fmtSize = pcm ? 16 : 18 + static_cast<uint32_t>(f.extra.size());
  std::vector<uint8_t> out;
  PutLe32(out, kRiff);
  PutLe32(out, 0);
  PutLe32(out, kWave);
  PutLe32(out, kFmt);
  PutLe32(out, fmtSize);
  PutLe16(out, f.wFormatTag);
  PutLe16(out, f.nChannels);
  PutLe32(out, f.nSamplesPerSec);
  PutLe32(out, f.nAvgBytesPerSec);
  PutLe16(out, f.nBlockAlign);
  PutLe16(out, f.wBitsPerSample);
  if (!pcm) {
    PutLe16(out, static_cast<unsigned>(f.extra.size()));
    out.insert(out.end(), f.extra.begin(), f.extra.end());
    // The pad byte keeps the data chunk at an even offset and is not counted in the chunk's size.
    if (fmtSize & 1) out.push_back(0);
  }
  // The data size must stay the last field, since FinishSizes looks for it in the 4 bytes before
  // the first sample.
  PutLe32(out, kData);
  PutLe32(out, 0);
  return out;
}

// With data at 44 and 1001 bytes, the pad goes to 1045 and the end is 1046. The data size 1001 is
// written at 40 and the RIFF size 1046 - 8 = 1038 at 4.
bool FinishSizes(media::CardFileWriter& file, int64_t dataOffset, int64_t dataBytes) {
  // The limit is even, so data cut to it gets no pad byte.
  const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(dataBytes, 0xFFFFFFFEll));
  int64_t end = dataOffset + size;
  uint8_t pad = 0, bytes[4];
  if ((size & 1) && !file.WriteAt(end++, &pad, 1)) return false;
  auto put = [&](int64_t at, int64_t value) {
    uint32_t v = static_cast<uint32_t>(std::min<int64_t>(value, 0xFFFFFFFFll));
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
    return file.WriteAt(at, bytes, 4);
  };
  // The seek comes before the cut because the file is cut at the writer's position, which is left
  // at the new end.
  return put(dataOffset - 4, size) && put(4, end - 8) && file.SeekTo(end) && file.TruncateHere();
}

}  // namespace wave
