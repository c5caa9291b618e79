/*
 * Writes, reads, measures and scales wave files. Output goes through m_writer: Create stores a
 * header before the data size is known, Write counts its bytes in m_nWritten, and FinishWrite
 * fills in the sizes and commits. Reading uses m_fd with m_cursor, which OpenFile sets to the
 * start of the data. The methods that take a path open it on this same object, so calling one ends
 * any read or write in progress.
 */
#include "media/audio/wave_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/errors/errors.h"

namespace {
constexpr size_t kRangeBuffer = 65536;

}  // namespace

CWaveFile::~CWaveFile() { Close(); }

int CWaveFile::Create(const std::string& path, int samplesPerSec, int bitsPerFrame, int channels, int append) {
  Close();
  m_nFailure = 0;
  // bitsPerFrame covers all channels together: 16-bit stereo is 32, and stereo needs at least 16.
  if (samplesPerSec <= 0 || channels < 1 || bitsPerFrame < 8 * channels) {
    m_nFailure = wave::kMsgUnsupported;
    return 0;
  }
  WaveFormat format = wave::PcmFormat(static_cast<uint32_t>(samplesPerSec), static_cast<unsigned>(bitsPerFrame),
                                      static_cast<unsigned>(channels));
  if (!append) {
    std::vector<uint8_t> header = wave::BuildHeader(format);
    if (!m_writer.Create(path) || !m_writer.Write(header.data(), header.size())) {
      m_nFailure = wave::MessageFor(wave::Status::CannotOpen);
      m_writer.Abandon();
      return 0;
    }
    m_riff = {wave::kRiff, 0, wave::kWave, 8};
    m_data = {wave::kData, 0, 0, static_cast<int64_t>(header.size())};
    m_nWritten = 0;
    return 1;
  }
  // Appending writes a new file beside the old one, the old samples first;
  // FinishWrite puts it in the old one's place. A failure, or the end of
  // the program, before then leaves the old file as it was. Only a file
  // whose data comes last is taken (nothing behind the data would be kept).
  int fd = -1;
  wave::Layout layout;
  wave::Status status = wave::OpenWaveFile(path, false, true, fd, layout);
  if (status != wave::Status::Ok || !layout.dataIsLast) {
    // Here the file did open but its data is not last, so fd must be closed before the refusal.
    if (status == wave::Status::Ok) ::close(fd);
    m_nFailure = wave::MessageFor(status == wave::Status::Ok ? wave::Status::Unsupported : status);
    return 0;
  }
  std::vector<uint8_t> header = wave::BuildHeader(format);
  bool ok = m_writer.Create(path) && m_writer.Write(header.data(), header.size());
  std::vector<uint8_t> block(1 << 16);
  wave::DataCursor cursor;
  wave::StartDataRead(layout.data, 0, cursor);
  // A read that stops before cursor.left reaches 0 counts as a failure, so an append never
  // continues from a shortened copy.
  for (long got = 0; ok && cursor.left > 0;) {
    got = wave::ReadWaveData(fd, cursor, block.data(), block.size());
    ok = got > 0 && m_writer.Write(block.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  if (!ok) {
    m_nFailure = wave::MessageFor(wave::Status::CannotOpen);
    m_writer.Abandon();
    return 0;
  }
  m_riff = {wave::kRiff, 0, wave::kWave, 8};
  m_data = {wave::kData, 0, 0, static_cast<int64_t>(header.size())};
  // Starts at the old data size, so FinishWrite sizes the file for old and new samples together.
  m_nWritten = layout.data.cksize;
  return 1;
}

int CWaveFile::Write(const void* bytes, int count) {
  if (count < 0 || !m_writer.IsOpen() || !m_writer.Write(bytes, static_cast<size_t>(count))) return -1;
  m_nWritten += count;
  return count;
}

int CWaveFile::FinishWrite() {
  if (!m_writer.IsOpen()) return 0;
  // The sizes go in before Commit, and a failure to store them prevents the commit.
  bool ok = wave::FinishSizes(m_writer, m_data.dwDataOffset, m_nWritten) && m_writer.Commit();
  m_writer.Abandon();
  // The field has 32 bits: a count of 5000000000 is held as 4294967294 instead of wrapping.
  m_data.cksize = static_cast<uint32_t>(std::min<int64_t>(m_nWritten, 0xFFFFFFFEll));
  return ok ? 1 : 0;
}

int CWaveFile::OpenFile(const std::string& path, bool writable, int& samplesPerSec, int& bitsPerSample, int& channels,
                        int& ms) {
  Close();
  wave::Layout layout;
  wave::Status status = wave::OpenWaveFile(path, writable, true, m_fd, layout);
  m_nFailure = wave::MessageFor(status);
  if (status != wave::Status::Ok) return 0;
  m_riff = layout.riff;
  m_data = layout.data;
  wave::StartDataRead(m_data, 0, m_cursor);
  const WaveFormat& f = layout.format;
  samplesPerSec = static_cast<int>(f.nSamplesPerSec);
  bitsPerSample = f.wBitsPerSample;
  channels = f.nChannels;
  // Rounded up, and computed in 64 bits because the size times 1000 can outgrow 32. At 88200 bytes
  // per second, 88201 bytes give 1001 ms.
  uint64_t duration = (uint64_t{m_data.cksize} * 1000 + f.nAvgBytesPerSec - 1) / f.nAvgBytesPerSec;
  ms = static_cast<int>(std::min<uint64_t>(duration, 0x7FFFFFFF));
  return 1;
}

int CWaveFile::Open(const std::string& path, int& samplesPerSec, int& bitsPerSample, int& channels, int& ms) {
  return OpenFile(path, false, samplesPerSec, bitsPerSample, channels, ms);
}

int CWaveFile::OpenForUpdate(const std::string& path, int& samplesPerSec, int& bitsPerSample, int& channels,
                             int& ms) {
  return OpenFile(path, true, samplesPerSec, bitsPerSample, channels, ms);
}

int CWaveFile::Read(void* buffer, int count) {
  if (m_fd < 0 || count < 0) return -1;
  return static_cast<int>(wave::ReadWaveData(m_fd, m_cursor, buffer, static_cast<size_t>(count)));
}

// Drops an unfinished write, so FinishWrite must come first. A result of 0 means that no file was
// open for reading or that closing it failed.
int CWaveFile::Close() {
  m_writer.Abandon();
  if (m_fd < 0) return 0;
  int result = ::close(m_fd) == 0 ? 1 : 0;
  m_fd = -1;
  return result;
}

int CWaveFile::GetDataInfo(const std::string& path, int64_t& dataOffset, int64_t& dataSize) {
  int rate, bits, channels, ms;
  if (!Open(path, rate, bits, channels, ms)) return 0;
  dataOffset = m_data.dwDataOffset;
  dataSize = m_data.cksize;
  Close();
  return 1;
}

int CWaveFile::GetInfo(const std::string& path, int& ms) {
  int rate, bits, channels;
  int ok = Open(path, rate, bits, channels, ms);
  Close();
  return ok;
}

int CWaveFile::GetFormat(const std::string& path, int& channels) {
  int rate, bits, ms;
  int ok = Open(path, rate, bits, channels, ms);
  Close();
  return ok;
}

// Only calculates a file position; nothing stays open. With origin 1 and data at 44, offset 100
// gives 144 and offset -50 gives -1. A position past the end is not refused.
int64_t CWaveFile::SeekFile(const std::string& path, int64_t offset, int origin) {
  int rate, bits, channels, ms;
  if (!Open(path, rate, bits, channels, ms)) return -1;
  int64_t base = origin == 0 ? 0 : origin == 1 ? m_data.dwDataOffset : ::lseek(m_fd, 0, SEEK_END);
  Close();
  int64_t result = base + offset;
  return base < 0 || result < 0 ? -1 : result;
}

int64_t CWaveFile::GetDataOffset(const std::string& path) {
  int64_t offset = 0, size = 0;
  return GetDataInfo(path, offset, size) ? offset : -1;
}

// Positions count bytes from the start of the data. With 1000 bytes, 800 and 200 become 200 and
// 800, while 300 and 0 become 300 and 1000. A start past the data leaves an empty range, so the
// callers' loops do nothing.
void CWaveFile::ClampRange(int64_t& start, int64_t& end) const {
  const int64_t size = m_data.cksize;
  if (start < 1) start = 0;
  if (end < 1) end = size;
  if (end < start) std::swap(start, end);
  end = std::min(end, size);
}

// Samples are taken as 16-bit whatever Open reports, all channels together, so start should be
// even. Gives -1 when the file cannot be opened and 0 for an empty range.
int CWaveFile::GetPeak(const std::string& path, int64_t start, int64_t end) {
  int rate, bits, channels, ms;
  if (!Open(path, rate, bits, channels, ms)) return -1;
  ClampRange(start, end);
  std::vector<uint8_t> buffer(kRangeBuffer);
  int peak = 0;
  for (int64_t at = start; at < end;) {
    long got = media::ReadFileAt(m_fd, m_data.dwDataOffset + at, buffer.data(), buffer.size());
    if (got <= 0) break;
    int64_t counted = std::min<int64_t>(got, end - at);
    for (int64_t i = 0; i + 1 < counted; i += 2) {
      int16_t sample;
      std::memcpy(&sample, buffer.data() + i, 2);
      // Widened to int first, because the magnitude of -32768 is 32768, which int16_t cannot hold.
      peak = std::max(peak, std::abs(int{sample}));
    }
    at += counted;
  }
  Close();
  return peak;
}

// Rewrites the samples in place, block by block, so blocks scaled before a failed write stay
// scaled.
int CWaveFile::ScaleRange(const std::string& path, int64_t start, int64_t end, int divisor, int multiplier) {
  int rate, bits, channels, ms;
  if (!OpenForUpdate(path, rate, bits, channels, ms)) return 0;
  ClampRange(start, end);
  std::vector<uint8_t> buffer(kRangeBuffer);
  std::vector<int16_t> samples(kRangeBuffer / 2);
  bool ok = true;
  for (int64_t at = start; at < end;) {
    const int64_t offset = m_data.dwDataOffset + at;
    long got = media::ReadFileAt(m_fd, offset, buffer.data(), buffer.size());
    if (got <= 0) break;
    int64_t counted = std::min<int64_t>(got, end - at);
    // An odd last byte is left out of the scaling but stays in buffer and is written back
    // unchanged.
    int count = static_cast<int>(counted / 2);
    std::memcpy(samples.data(), buffer.data(), static_cast<size_t>(count) * 2);
    ScaleSamples(samples.data(), count, divisor, multiplier);
    std::memcpy(buffer.data(), samples.data(), static_cast<size_t>(count) * 2);
    if (!media::WriteFileAt(m_fd, offset, buffer.data(), static_cast<size_t>(counted))) {
      ok = false;
      break;
    }
    at += counted;
  }
  if (::fsync(m_fd) != 0) ok = false;
  Close();
  return ok ? 1 : 0;
}

// With divisor 2 and multiplier 3, 20000 becomes 30000 and 30000 is held at 32767. Fractions are
// cut toward zero.
void CWaveFile::ScaleSamples(int16_t* samples, int count, int divisor, int multiplier) {
  const float factor = static_cast<float>(multiplier) / static_cast<float>(divisor);
  for (int i = 0; i < count; ++i) {
    float product = samples[i] * factor;
    // A zero divisor makes the factor infinite or NaN, and a zero sample times infinity is NaN
    // too. NaN fails both comparisons below and would reach the integer cast, which is undefined
    // for it.
    if (std::isnan(product)) product = 0;
    if (product >= 32767.0f) samples[i] = 32767;
    else if (product <= -32768.0f) samples[i] = -32768;
    else samples[i] = static_cast<int16_t>(product);
  }
}
