/*
 * Carries coded voice blocks between the attached recorder and the stream interface. Init takes
 * the block format and size from the item; StartRead then replaces that size with the one the
 * recorder reports, and ReadCut stops there. The two Read overrides differ in how many blocks they
 * ask for and, for TRC, in how they treat the tails of some blocks. Transfers go through one
 * shared recorder object, so Close and Delete both come down to its Abort.
 */
#include "media/audio/device_streams.h"

#include <algorithm>
#include <cstring>

#include "foundation/messages.h"
#include "media/audio/card_streams.h"
#include "media/card/codec_modes.h"
#include "media/attached_recorder/usb_catalogue.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/attached_recorder/usb_transport.h"
#include "media/card/voice_folder.h"
#include "platform/errors/errors.h"

CDeviceStream::CDeviceStream(int kind) : m_nKind(kind), m_recorder(CUsbRecorder::GetInstance()) {}

int CDeviceStream::Init(CVoiceItem& item) {
  m_pItem = &item;
  const CodecModeFormat format = GetCodecModeFormat(m_nKind, item.m_info.m_nMode);
  m_nSampleRate = format.sampleRate;
  m_nBlockSize = format.blockSize;
  m_dByteRate = format.byteRate;
  m_nEnd = item.m_info.m_nDataSize;
  m_nPosition = 0;
  m_nBlockCounter = 0;
  return m_nSampleRate;
}

int CDeviceStream::FolderNumber() const {
  return m_pItem && m_pItem->m_pFolder ? m_pItem->m_pFolder->GetNumber() : -1;
}

int CDeviceStream::StartRead(int /*ms*/) {
  if (!m_pItem) return 0;
  const int size = m_recorder.StartRead(FolderNumber(), m_pItem->m_nNumber);
  // A size of zero or less means the start failed; m_nEnd is then 0 and a later ReadCut returns 0
  // at once.
  m_nEnd = std::max(size, 0);
  m_nPosition = 0;
  m_nBlockCounter = 0;
  return size > 0 ? 1 : 0;
}

int CDeviceStream::ReadCut(uint8_t* buffer, int blocks) {
  if (m_nPosition >= m_nEnd) return 0;
  int count = m_recorder.Read(buffer, blocks);
  if (count < 0) return -1;
  // Bytes past the file's size are dropped: with m_nEnd 1300 and 2048 bytes delivered, this call
  // returns 1300 and the next one 0.
  count = static_cast<int>(std::min<int64_t>(count, m_nEnd - m_nPosition));
  m_nPosition += count;
  return count;
}

void CDeviceStream::Close() { m_recorder.Abort(); }

int CDeviceStream::StartWrite() {
  if (!m_pItem) return 0;
  const int code = m_nKind == kCodecAdpcm1 ? 0 : usb::ModeCodeOf(m_nKind, m_pItem->m_info.m_nMode);
  try {
    return m_recorder.StartWrite(FolderNumber(), code);
  } catch (const orv::MessageIdError& error) {
    m_recorder.Abort();
    ShowErrorMessage(error.id());
    return 0;
  }
}

int CDeviceStream::Write(const uint8_t* data, int bytes) {
  if (!m_recorder.Write(data, bytes)) throw orv::MessageIdError(usb::kMsgTransferFailed);
  return 1;
}

int CDeviceStream::Finish() {
  m_recorder.SetFolderLoaded(FolderNumber(), 0);
  return 1;
}

int CDeviceStream::Delete() {
  m_recorder.Abort();
  return 1;
}

int64_t CDeviceStream::SizeForMs(int ms) { return SplitPosition(ms); }

CDeviceAdpcmStream::CDeviceAdpcmStream() : CDeviceStream(kCodecAdpcm1) {}

int CDeviceAdpcmStream::RateToMode(int rate) { return AdpcmRateToMode(rate); }
int CDeviceAdpcmStream::ModeToRate(int mode) { return AdpcmModeToRate(mode); }

int CDeviceAdpcmStream::Read(uint8_t* buffer, int /*fillTrailer*/) {
  return ReadCut(buffer, m_pItem && m_pItem->m_info.m_nMode == kModeLP ? 1 : 4);
}

CTrcDeviceStream::CTrcDeviceStream() : CDeviceStream(kCodecTrcRecorder) {}

int CTrcDeviceStream::RateToMode(int rate) { return TrcRateToMode(rate); }
int CTrcDeviceStream::ModeToRate(int mode) { return TrcModeToRate(mode); }

int CTrcDeviceStream::Read(uint8_t* buffer, int fillTrailer) {
  int count = ReadCut(buffer, 1);
  if (count <= 0 || !m_pItem) return count;
  // Counts the blocks since StartRead, so blocks 0, 31, 32 and 63 go on to the tail handling.
  // Reading from the middle of a file would put the groups of 32 out of step.
  const int c = m_nBlockCounter++ % 32;
  if (c != 0 && c != 31) return count;
  const int mode = m_pItem->m_info.m_nMode;
  const bool hq = mode != kModeSP && mode != kModeFQ;
  const int audioEnd = mode == kModeSP ? 506 : (m_nKind == kCodecStrcRecorder && hq) ? 480 : 0;
  if (audioEnd && count > audioEnd) {
    // Filling keeps the count and cutting lowers it: a full SP block stays 528 bytes with 22 of
    // padding, or becomes 506. The fill runs up to byte 528 whatever the count, so the buffer must
    // hold that many.
    if (fillTrailer)
      std::memset(buffer + audioEnd, 0xFF, static_cast<size_t>(528 - audioEnd));
    else
      count = audioEnd;
  }
  return count;
}
