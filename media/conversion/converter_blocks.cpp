/*
 * Sorts codec kinds for the conversion operations, turns failures into message ids, and cuts PCM
 * values into encoder blocks on their way to a stream. Push codes each complete block and keeps
 * the rest in m_pending; Flush sends that rest as the last block. Both go through WriteBlock,
 * which encodes, pads or trims, and writes. m_nCounter ties them together: it picks the size of
 * the next block and moves on only after a successful encode. Flush has to follow the last Push,
 * or the pending values are lost.
 */
#include "media/conversion/converter_blocks.h"

#include <algorithm>
#include <cstring>

#include "foundation/filetree.h"
#include "media/audio/codec.h"
#include "media/card/card_files.h"
#include "media/card/codec_modes.h"
#include "media/card/voice_info.h"
#include "media/audio/voice_stream.h"
#include "platform/errors/errors.h"

namespace conv {

namespace {
constexpr int kPaddedBlock = 528;
constexpr int kOutBytes = 8192;

bool IsMonoTrc(int kind) { return kind == kCodecTrc || kind == kCodecTrcRecorder; }
}  // namespace

bool IsTrcKind(int kind) { return IsMonoTrc(kind) || IsStereoKind(kind); }
bool IsStereoKind(int kind) { return kind == kCodecStrc || kind == kCodecStrcRecorder; }
bool IsHeaderless(int kind) {
  return kind == kCodecAdpcm1 || kind == kCodecG726 || kind == kCodecTrcRecorder || kind == kCodecStrcRecorder;
}
int StreamKind(int kind, const CVoiceItem& item) { return item.m_strPath == "@" ? RecorderKindOf(kind) : kind; }

uint64_t FreeBytesAt(const std::string& path) { return GetDiskFreeBytes(media::NearestExistingFolder(path)); }

int MessageForLastError(int fallback) {
  int id = orv::MessageIdForSystemError(orv::LastError());
  return id ? id : fallback;
}

int MessageForFailure(const std::exception_ptr& failure) {
  // The exception is thrown again only to sort it by type, so failure must hold one: rethrowing a
  // null pointer is undefined.
  try {
    std::rethrow_exception(failure);
  } catch (const orv::MessageIdError& error) {
    return error.id() > 0 ? error.id() : kMsgConvertError;
  } catch (int id) {
    return id > 0 ? id : kMsgConvertError;
  } catch (...) {
    return kMsgConvertError;
  }
}

int ShortBlockValues(int kind, int mode) {
  if (IsMonoTrc(kind) && mode == kModeSP) return 7360;
  if (IsStereoKind(kind) && mode == kModeSP) return 7360;
  if (IsStereoKind(kind) && mode == kModeHQ) return 3200;
  return 0;
}

// A block size below 1 is raised to 1, since a need of 0 would keep the loop in Push running
// forever.
BlockWriter::BlockWriter(CCodec& codec, CVoiceStream& stream, int kind, int mode, int blockValues)
    : m_codec(codec),
      m_stream(stream),
      m_nKind(kind),
      m_nMode(mode),
      m_nBlockValues(std::max(blockValues, 1)),
      m_nShortValues(ShortBlockValues(kind, mode)),
      m_out(kOutBytes) {
  m_pending.reserve(static_cast<size_t>(4 * m_nBlockValues));
}

int BlockWriter::CurrentBlockValues() const {
  const int phase = static_cast<int>(m_nCounter % 32);
  return m_nShortValues && (phase == 0 || phase == 31) ? m_nShortValues : m_nBlockValues;
}

bool BlockWriter::Push(const int16_t* values, int count) {
  if (count <= 0) return true;
  // Whole blocks are coded straight from the input; only a block's worth
  // split between two calls goes through the buffer.
  if (!m_pending.empty()) {
    // With blocks of 2048, 500 values pending and 5000 coming in, 1548 complete the pending block,
    // one block of 2048 is coded straight from the input, and 1404 wait in m_pending.
    const size_t need = static_cast<size_t>(CurrentBlockValues()) - m_pending.size();
    const size_t take = std::min(need, static_cast<size_t>(count));
    m_pending.insert(m_pending.end(), values, values + take);
    values += take;
    count -= static_cast<int>(take);
    if (take < need) return true;
    if (!WriteBlock(m_pending.data(), static_cast<int>(m_pending.size()), false)) return false;
    m_pending.clear();
  }
  for (int need = CurrentBlockValues(); count >= need; need = CurrentBlockValues()) {
    if (!WriteBlock(values, need, false)) return false;
    values += need;
    count -= need;
  }
  m_pending.assign(values, values + count);
  return true;
}

bool BlockWriter::Flush() {
  bool ok = m_pending.empty() || WriteBlock(m_pending.data(), static_cast<int>(m_pending.size()), true);
  m_pending.clear();
  return ok;
}

bool BlockWriter::WriteBlock(const int16_t* values, int count, bool last) {
  // A G.726 chain holds whole blocks only.
  if (m_nKind == kCodecG726 && last && count < m_nBlockValues) return true;
  const bool shortBlock = m_nShortValues && CurrentBlockValues() == m_nShortValues;
  int bytes = m_codec.Encode(values, m_out.data(), count);
  if (bytes < 0) return false;
  const int coded = bytes;
  // The total written decides the cut, not this block alone: after 1000 bytes a last block of 100
  // loses 1100 % 32 = 12, which leaves 88 and a total of 1088.
  if (m_nKind == kCodecAdpcm1 && last) bytes -= static_cast<int>((m_nTotal + bytes) % 32);
  if (shortBlock) {
    if (bytes < kPaddedBlock) std::memset(m_out.data() + bytes, 0xFF, static_cast<size_t>(kPaddedBlock - bytes));
    // Only a full short block grows to 528 bytes; a shorter last block keeps its own length.
    if (bytes == 506 || bytes == 480) bytes = kPaddedBlock;
  }
  if (m_nKind == kCodecTrcRecorder && m_nMode == kModeSP) bytes -= bytes % 22;
  if (m_nKind == kCodecStrcRecorder && m_nMode == kModeSP) bytes -= bytes % 22;
  if (m_nKind == kCodecStrcRecorder && m_nMode == kModeHQ) bytes -= bytes % 48;
  ++m_nCounter;
  if (bytes <= 0) return true;
  if (!m_stream.Write(m_out.data(), bytes)) return false;
  m_nTotal += bytes + (m_nKind == kCodecG726 ? 4 : 0);
  // A last block cut to whole units keeps the values of the bytes it kept.
  m_nValues += bytes < coded && coded > 0 ? static_cast<int64_t>(count) * bytes / coded : count;
  return true;
}

}  // namespace conv
