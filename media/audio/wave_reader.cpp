/*
 * Reads WAV files for playback and writes recorded ones, with the chunk work left to the wave
 * functions. The reader holds a descriptor and a data cursor: Open, SeekData and ResetToData place
 * the cursor and Read moves it on. The recorder holds a card file writer: Open comes first, then
 * SetWritePosition in update mode, then Write for the blocks. Close derives the final sizes from
 * the writer's position and commits the file. Both classes keep the message id of a failed open
 * beside the HRESULT they answer.
 */
#include "media/audio/wave_reader.h"

#include <unistd.h>

#include <algorithm>

#include "platform/errors/errors.h"

CWaveReader::~CWaveReader() { Close(); }

// The old format is dropped before the new file is tried, so GetFormat answers null after a failed
// open.
HRESULT CWaveReader::Open(const std::string& path) {
  Close();
  m_pFormat.reset();
  wave::Layout layout;
  wave::Status status = wave::OpenWaveFile(path, false, true, m_fd, layout);
  m_nFailure = wave::MessageFor(status);
  if (status != wave::Status::Ok) return E_FAIL;
  m_pFormat = std::make_unique<WaveFormat>(layout.format);
  m_riff = layout.riff;
  m_data = layout.data;
  wave::StartDataRead(m_data, 0, m_cursor);
  return S_OK;
}

HRESULT CWaveReader::ResetToData() { return SeekData(0); }

HRESULT CWaveReader::SeekData(uint32_t offset) {
  if (m_fd < 0) return E_FAIL;
  wave::StartDataRead(m_data, offset, m_cursor);
  return S_OK;
}

HRESULT CWaveReader::Read(uint32_t count, uint8_t* buffer, uint32_t* read) {
  if (read) *read = 0;
  if (m_fd < 0 || !buffer || !read) return E_FAIL;
  // Taken before the read, because ReadWaveData lowers the cursor's count. With 100 bytes left and
  // a count of 4096, 100 bytes are a full success; the next call wants 0, gets 0 and is S_OK too.
  const int64_t want = std::min<int64_t>(count, m_cursor.left);
  const long got = wave::ReadWaveData(m_fd, m_cursor, buffer, count);
  *read = got > 0 ? static_cast<uint32_t>(got) : 0;
  return got == want ? S_OK : E_FAIL;
}

HRESULT CWaveReader::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  return S_OK;
}

CWaveRecordFile::~CWaveRecordFile() { Close(); }

HRESULT CWaveRecordFile::Open(const std::string& name, const WaveFormat* format, int mode) {
  Close();
  m_nMode = mode;
  m_strName = name;
  // A data offset of 0 tells Close that no write position was set, so the offset of an earlier
  // file must not survive here.
  m_data = m_riff = ChunkInfo();
  m_nFailure = 0;
  if (mode == kRead) {
    m_pFormat.reset();
    int fd = -1;
    wave::Layout layout;
    wave::Status status = wave::OpenWaveFile(name, false, true, fd, layout);
    m_nFailure = wave::MessageFor(status);
    if (status != wave::Status::Ok) return E_FAIL;
    ::close(fd);
    m_pFormat = std::make_unique<WaveFormat>(layout.format);
    m_riff = layout.riff;
    m_data = layout.data;
    m_nDataSize = layout.data.cksize;
    return S_OK;
  }
  if (mode == kUpdate) {
    if (m_writer.OpenInPlace(name)) return S_OK;
  } else if (mode == kCreate && format) {
    std::vector<uint8_t> header = wave::BuildHeader(*format);
    // The header goes out at once, so that the file is a WAV file whatever
    // write fails later.
    if (m_writer.Create(name) && m_writer.Write(header.data(), header.size()) &&
        m_writer.SeekTo(m_writer.Position())) {
      m_pFormat = std::make_unique<WaveFormat>(*format);
      m_riff = {wave::kRiff, 0, wave::kWave, 8};
      // The header ends with the data chunk's size field, so its length is the offset of the first
      // sample byte: 44 for PCM.
      m_data = {wave::kData, 0, 0, static_cast<int64_t>(header.size())};
      return S_OK;
    }
    m_writer.Abandon();
  }
  m_nFailure = wave::MessageFor(wave::Status::CannotOpen);
  return E_FAIL;
}

HRESULT CWaveRecordFile::SetWritePosition(int second, int append) {
  if (!m_writer.IsOpen()) return CO_E_NOTINITIALIZED;
  if (m_nMode != kUpdate) return E_FAIL;
  int fd = -1;
  wave::Layout layout;
  wave::Status status = wave::OpenWaveFile(m_strName, false, true, fd, layout);
  m_nFailure = wave::MessageFor(status);
  if (status != wave::Status::Ok) return E_FAIL;
  ::close(fd);
  m_pFormat = std::make_unique<WaveFormat>(layout.format);
  m_riff = layout.riff;
  m_data = layout.data;
  int64_t keep = layout.data.cksize;
  // The product is taken in 64 bits so that a late second cannot wrap. Second 3 at 16000 bytes per
  // second keeps 48000 bytes, or 40000 if the file holds no more; a negative second keeps none.
  if (!append) keep = std::min<int64_t>(keep, int64_t{std::max(second, 0)} * layout.format.nAvgBytesPerSec);
  // With an odd count FinishSizes leaves the writer behind the pad byte. Seeking back to this
  // position lets the next block overwrite the pad.
  const int64_t p = m_data.dwDataOffset + keep;
  // The file ends where recording goes on, its sizes saying so.
  if (!wave::FinishSizes(m_writer, m_data.dwDataOffset, keep) || !m_writer.SeekTo(p)) return E_FAIL;
  return S_OK;
}

HRESULT CWaveRecordFile::Write(uint32_t count, const uint8_t* bytes, uint32_t* written) {
  if (!bytes || !written) return E_INVALIDARG;
  *written = 0;
  if (!m_writer.IsOpen()) return CO_E_NOTINITIALIZED;
  // Each block goes out whole before the next is taken (SeekTo writes out
  // what is held), so that a failing write loses no block written before
  // it: the file then ends with the last block that went out.
  if (!m_writer.Write(bytes, count) || !m_writer.SeekTo(m_writer.Position())) return E_FAIL;
  *written = count;
  return S_OK;
}

HRESULT CWaveRecordFile::Close() {
  if (m_nMode == kRead) {
    m_nMode = 0;
    return S_OK;
  }
  if (!m_writer.IsOpen()) return CO_E_NOTINITIALIZED;
  // A file opened for update and never placed keeps the sizes it had.
  const int64_t bytes = m_writer.Position() - m_data.dwDataOffset;
  bool ok = m_data.dwDataOffset == 0 || wave::FinishSizes(m_writer, m_data.dwDataOffset, bytes);
  // The same limit as in FinishSizes, so the size reported is the size written to the header.
  if (ok && m_data.dwDataOffset) m_nDataSize = static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFEll));
  ok = ok && m_writer.Commit();
  m_writer.Abandon();
  return ok ? S_OK : E_FAIL;
}
