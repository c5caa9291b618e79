// Parts the conversion engine's operations share: the encoder side that
// cuts PCM into the target's blocks and writes them, the free space of a
// target folder, and the message for a failed write.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class CCodec;
class CVoiceItem;
class CVoiceStream;

namespace conv {

// Message ids of the engine.
enum Message : int {
  kMsgOverwrite = 10017,
  kMsgNoNumberEditor = 10030,
  kMsgNoSpace = 10040,
  kMsgWriteProtected = 10044,
  kMsgUntitled = 10100,
  kMsgExportingCurrent = 10112,
  kMsgConvertError = 10113,
  kMsgExporting = 10127,
  kMsgTrcWarnCard = 10325,
  kMsgTrcWarnRemovable = 10326,
  kMsgProgressTrc = 10330,
  kMsgProgressAdpcm = 10331,
  kMsgProgressG726 = 10332,
  kMsgNoNumber = 10333,
  kMsgRecorderRefuses = 10341,
  kMsgTitle = 10396,
  kMsgSaving = 10397,
  kMsgWaveUnusable = 10425,
  kMsgTransferTitle = 10428,
  kMsgNoCodecInUse = 10447,
  kMsgSkippedByDate = 10472,
  kMsgNoNumberLater = 12416,
  kMsgTitlesReplaced = 13727,
};

bool IsTrcKind(int kind);
bool IsStereoKind(int kind);
// Channels of a kind's audio: 2 for STRC, else 1.
inline int ChannelsOf(int kind) { return IsStereoKind(kind) ? 2 : 1; }
// Kinds whose recordings have no 512-byte header (the recorder's, G.726).
bool IsHeaderless(int kind);
// The kind a stream for this item needs: the recorder's kinds on "@".
int StreamKind(int kind, const CVoiceItem& item);

// Free bytes of the file system that holds the path (its nearest existing
// folder); 0 when unknown.
uint64_t FreeBytesAt(const std::string& path);

// The message for the thread's last system error when the program has one
// (disk full, write-protected, not ready, access denied), else `fallback`.
int MessageForLastError(int fallback);
// The message a failure thrown while converting reaches the user with:
// the file-system messages as they are, a recorder's message id, else 10113.
int MessageForFailure(const std::exception_ptr& failure);

// Blocks of a target kind: each encoder call gets `blockValues` 16-bit
// values (both channels for STRC), except the TRC rule's short blocks
// (counter modulo 32 is 0 or 31 in TRC SP and STRC SP and HQ), which get
// 7360 values (3200 in STRC HQ) and are padded with 0xFF to 528 bytes.
int ShortBlockValues(int kind, int mode);  // 0 when the kind has none

// The encoder side of a conversion: PCM goes in in any amounts, whole
// blocks come out through the codec into the stream. The last block is
// shortened as the target needs (ADPCM1 to a multiple of 32 bytes in all,
// the recorder's TRC to whole frames); a G.726 target gets no partial last
// block. Every write is checked.
class BlockWriter {
 public:
  BlockWriter(CCodec& codec, CVoiceStream& stream, int kind, int mode, int blockValues);
  // False when the stream refused a block.
  bool Push(const int16_t* values, int count);
  // Writes what is left as the last block.
  bool Flush();
  // Bytes written, counting the stream's 4-byte sync word of every G.726 block.
  int64_t Total() const { return m_nTotal; }
  int64_t Blocks() const { return m_nCounter; }
  // 16-bit values (both channels for stereo) coded into the blocks written.
  int64_t Values() const { return m_nValues; }

 private:
  bool WriteBlock(const int16_t* values, int count, bool last);
  int CurrentBlockValues() const;

  CCodec& m_codec;
  CVoiceStream& m_stream;
  const int m_nKind, m_nMode, m_nBlockValues, m_nShortValues;
  std::vector<int16_t> m_pending;  // values of a block begun, not yet coded
  std::vector<uint8_t> m_out;
  int64_t m_nTotal = 0;
  int64_t m_nCounter = 0;
  int64_t m_nValues = 0;
};

}  // namespace conv
