/*
 * Reads and writes one card voice file as a header followed by audio blocks. Init ties the stream
 * to an item and takes path, block size and end position from it, so it comes before everything
 * else, and the item must outlive the stream's use of it. Reading then goes StartRead, Read until
 * 0, Close; writing goes StartWrite, Write, then Finish to commit or Delete to abandon. The
 * functions at the end map sample rates to recording modes and back.
 */
#include "media/audio/card_streams.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/codec_modes.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"

namespace {
constexpr int kMsgCannotOpen = 10058;

bool IsReadOnly(const std::string& path) {
  auto attributes = orv::GetFileAttributesOf(path);
  return attributes && (*attributes & orv::kAttrReadOnly);
}
}  // namespace

int CCardFileStream::Init(CVoiceItem& item) {
  m_pItem = &item;
  CodecModeFormat format = GetCodecModeFormat(m_nKind, item.m_info.m_nMode);
  m_nSampleRate = format.sampleRate;
  m_nBlockSize = format.blockSize;
  m_dByteRate = format.byteRate;
  m_strPath = VoicePathOf(item.m_nNumber);
  m_nEnd = m_nKind == kCodecAdpcm2 ? item.m_info.m_nDataSize : item.m_info.m_nChainBytes;
  m_nPosition = 0;
  return m_nSampleRate;
}

int64_t CCardFileStream::AudioBytes() const {
  if (!m_pItem) return 0;
  const CVoiceInfo& info = m_pItem->m_info;
  return m_nKind == kCodecAdpcm2 ? int64_t{info.m_nDataSize} - info.m_nHeaderSize : info.m_nDataSize;
}

int CCardFileStream::StartRead(int ms) {
  if (m_strPath.empty() || !m_reader.Open(m_strPath)) {
    ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  return Seek(ms);
}

int CCardFileStream::Seek(int ms) {
  if (!m_reader.IsOpen()) return 0;
  int64_t p = ReadPosition(ms);
  // A position equal to the end is allowed; Read then returns 0.
  if (p > m_nEnd) return 0;
  if (!m_reader.SeekTo(p + m_pItem->m_info.m_nHeaderSize)) return 0;
  m_nPosition = p;
  return 1;
}

int CCardFileStream::Read(uint8_t* buffer, int /*fillTrailer*/) {
  if (!m_reader.IsOpen() || m_nPosition >= m_nEnd) return 0;
  int64_t count = static_cast<int64_t>(m_reader.Read(buffer, static_cast<size_t>(m_nBlockSize)));
  // A full block is requested even near the end, so buffer must hold m_nBlockSize bytes although
  // fewer are reported: with 200 bytes left, the result is at most 200.
  count = std::min(count, m_nEnd - m_nPosition);
  m_nPosition += count;
  return static_cast<int>(count);
}

void CCardFileStream::Close() { m_reader.Close(); }

int CCardFileStream::StartWrite() {
  m_bCommitted = false;
  if (m_strPath.empty() || IsReadOnly(m_strPath) || !m_writer.Create(m_strPath)) {
    ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  if (!WriteVoiceHeader(m_writer, m_nKind, m_pItem->m_info.m_nMode)) {
    m_writer.Abandon();
    ShowErrorMessage(0);
    return 0;
  }
  return 1;
}

int CCardFileStream::Write(const uint8_t* data, int bytes) {
  if (bytes < 0 || !m_writer.Write(data, static_cast<size_t>(bytes))) media::ThrowFileError();
  return 1;
}

int CCardFileStream::Finish() {
  // With the writer closed, m_bCommitted lets a repeated call report the earlier result.
  if (!m_writer.IsOpen()) return m_bCommitted ? 1 : 0;
  if (!m_writer.Commit()) return 0;
  m_bCommitted = true;
  SetFileProtected(m_strPath, 1);
  return 1;
}

int CCardFileStream::Delete() {
  m_reader.Close();
  if (m_writer.IsOpen()) {
    m_writer.Abandon();  // the file it was to replace stays as it was
  } else if (m_bCommitted) {
    // Only a file this stream has itself committed is removed; a recording that was merely read
    // stays.
    media::RemoveCardAudio(m_strPath);
  }
  m_bCommitted = false;
  return 1;
}

int CCardFileStream::GetRange(int ms, SplitPoint& split) {
  if (!m_pItem) return 0;
  // The split offset counts from the end of the header; a split that
  // leaves no audio behind it is no division.
  const int64_t d = SplitPosition(ms), audio = AudioBytes();
  if (d >= audio) return 0;
  m_nPosition = d;
  split.fileNumber = m_pItem->m_nNumber;
  split.headerSize = m_pItem->m_info.m_nHeaderSize;
  split.splitOffset = static_cast<int32_t>(d);
  split.msBefore = MsForBytes(d);
  // A number is allocated only once the split is known to leave audio behind it, so a refused
  // split uses none up. With 10240 audio bytes and a split at 4096, 6144 bytes go to the new part.
  split.newNumber = m_pItem->m_pFolder ? m_pItem->m_pFolder->AllocateNumber() : 0;
  split.bytesAfter = static_cast<int32_t>(audio - d);
  split.msAfter = MsForBytes(audio - d);
  split.cutFile = 1;
  return 1;
}

int64_t CCardFileStream::SizeForMs(int ms) { return SplitPosition(ms) + 1024; }

int AdpcmRateToMode(int rate) {
  if (rate > 6400) return rate < 8001 ? kModeSP : kModeHQ;
  return kModeLP;
}

int AdpcmModeToRate(int mode) { return mode == kModeLP ? 6400 : mode == kModeSP ? 8000 : 16000; }

int TrcRateToMode(int rate) {
  if (rate < 8000) return kModeSP;
  return rate == 8000 ? kModeFQ : kModeHQ;
}

// SP and FQ share 8000, so the way back through TrcRateToMode is not exact for SP: SP gives 8000,
// which gives FQ.
int TrcModeToRate(int mode) { return mode == kModeSP || mode == kModeFQ ? 8000 : 12000; }

int CVm1Stream::RateToMode(int rate) { return AdpcmRateToMode(rate); }
int CVm1Stream::ModeToRate(int mode) { return AdpcmModeToRate(mode); }
int CTrcFileStream::RateToMode(int rate) { return TrcRateToMode(rate); }
int CTrcFileStream::ModeToRate(int mode) { return TrcModeToRate(mode); }
