// Conversion of a recording into another codec kind: decode, resample and
// re-encode, or between two TRC kinds move the coded frames as they are.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "foundation/messages.h"
#include "media/audio/codec.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_blocks.h"
#include "media/card/media_host.h"
#include "media/audio/pcm_converter.h"
#include "media/card/voice_folder.h"
#include "platform/errors/errors.h"

using namespace conv;

namespace {

constexpr int kStreamBuffer = 8192;   // the largest block a stream hands out, with room
constexpr int kSampleBuffer = 44000;  // decoded values of one block
constexpr int kTrcBlock = 528;

}  // namespace

int CConverter::ConvertRecording(CVoiceItem& source, CVoiceItem& target) {
  const int sourceKind = source.m_info.m_nCodecKind;
  int targetKind = target.m_info.m_nCodecKind;
  if (targetKind == kCodecSameAsSource) targetKind = sourceKind;
  targetKind = StreamKind(targetKind, target);
  target.m_info.m_nCodecKind = targetKind;
  CreateCodecPair(StreamKind(sourceKind, source), m_pSourceCodec, m_pSourceStream);
  CreateCodecPair(targetKind, m_pTargetCodec, m_pTargetStream);
  auto fail = [this] {
    ReleaseCodecs();
    return 0;
  };
  if (!m_pSourceCodec || !m_pSourceStream || !m_pTargetCodec || !m_pTargetStream) return fail();
  bool started = false;
  try {
    if (!m_pSourceCodec->InitDecoder(source.m_info.m_nMode)) return fail();
    const int sourceRate = m_pSourceStream->Init(source);
    target.m_info.m_nMode = TargetMode(sourceKind, source.m_info.m_nMode, targetKind);
    if (!m_pTargetCodec->InitEncoder(target.m_info.m_nMode)) return fail();
    const int targetRate = m_pTargetStream->Init(target);
    if (!HasSpaceForConversion(source, target)) {
      ShowErrorMessage(kMsgNoSpace);
      return fail();
    }
    // Frames move unchanged between TRC kinds of the same or fewer
    // channels; mono audio becomes stereo only by coding it again.
    const bool repack = IsTrcKind(sourceKind) && IsTrcKind(targetKind) &&
                        !(IsStereoKind(targetKind) && !IsStereoKind(sourceKind));
    const int sourceChannels = ChannelsOf(sourceKind), targetChannels = ChannelsOf(targetKind);
    std::unique_ptr<CPcmConverter> converter;
    if (!repack && (sourceRate != targetRate || sourceChannels != targetChannels)) {
      converter = std::make_unique<CPcmConverter>();
      converter->Setup(sourceRate, sourceChannels, 16, targetRate, targetChannels, 16);
    }
    if (!m_pSourceStream->StartRead(0)) return fail();
    if (!m_pTargetStream->StartWrite()) {
      m_pSourceStream->Close();
      return fail();
    }
    started = true;
    int64_t values = 0;
    const int64_t result =
        repack ? RepackTrcFrames(source, target, values) : Transcode(source, target, converter.get(), values);
    if (result < 0) return fail();  // the target is gone already
    m_pSourceStream->Close();
    CVoiceInfo& info = target.m_info;
    // The length is that of the audio written: the source's own may be
    // rounded (the recorder keeps whole seconds) or cover frames not taken.
    if (targetRate > 0 && values > 0)
      info.m_nLength = static_cast<int>(values * 1000 / (static_cast<int64_t>(targetRate) * targetChannels));
    const int header = IsHeaderless(targetKind) ? 0 : 512;
    info.m_nHeaderSize = header;
    info.m_nDataSize = static_cast<int>(targetKind == kCodecAdpcm2 ? result + header : result);
    info.m_nChainBytes = result + header;
    info.m_nNextFile = 0;
    // A recording that cannot be put in place or listed is taken away again.
    if (!m_pTargetStream->Finish()) {
      m_pTargetStream->Delete();
      ShowErrorMessage(MessageForLastError(kMsgConvertError));
      return fail();
    }
    if (targetKind != kCodecG726 && target.m_pFolder && !target.m_pFolder->AddEntry(target.m_nNumber, info, 0)) {
      m_pTargetStream->Delete();  // the folder said why
      return fail();
    }
    ReleaseCodecs();
    return 1;
  } catch (...) {
    const int message = MessageForFailure(std::current_exception());
    if (source.m_strPath == "@" || target.m_strPath == "@") RecorderTransfer().Abort();
    CloseProgress();
    if (m_pSourceStream) m_pSourceStream->Close();
    if (started) m_pTargetStream->Delete();
    ShowErrorMessage(message);
    return fail();
  }
}

int64_t CConverter::Transcode(CVoiceItem& source, CVoiceItem& target, CPcmConverter* converter, int64_t& values) {
  const int targetKind = target.m_info.m_nCodecKind, targetMode = target.m_info.m_nMode;
  const int channels = ChannelsOf(targetKind);
  BlockWriter writer(*m_pTargetCodec, *m_pTargetStream, targetKind, targetMode,
                     SamplesPerBlock(targetKind, targetMode) * channels);
  std::vector<uint8_t> block(kStreamBuffer);
  std::vector<int16_t> decoded(kSampleBuffer);
  std::vector<int16_t> converted(converter ? 3 * kSampleBuffer : 0);
  const int64_t chainBytes = std::max<int64_t>(source.m_info.m_nChainBytes, 1);
  int64_t readBytes = 0;
  enum { kGoing, kEnded, kReadError, kWriteError, kCancelled } state = kGoing;
  try {
    for (int reads = 1; state == kGoing; ++reads) {
      const int got = m_pSourceStream->Read(block.data(), 0);
      if (got < 0) {
        state = kReadError;
        break;
      }
      readBytes += got;
      if (reads % 10 == 0) GetProgress().SetPos(static_cast<int>(readBytes * 100 / chainBytes));
      if (got == 0) {
        state = writer.Flush() ? kEnded : kWriteError;
        break;
      }
      int count = m_pSourceCodec->Decode(block.data(), decoded.data(), got);
      const int16_t* pcm = decoded.data();
      if (converter && count > 0) {
        count = converter->Convert(decoded.data(), converted.data(), count);
        pcm = converted.data();
      }
      if (!writer.Push(pcm, count)) state = kWriteError;
      else if (GetProgress().CheckCancel()) state = kCancelled;
    }
  } catch (...) {
    return AbandonTransfer(source, target, std::current_exception());
  }
  if (state == kEnded) {
    values = writer.Values();
    return writer.Total();
  }
  CloseProgress();
  m_pTargetStream->Delete();
  m_pSourceStream->Close();
  if (state == kReadError) ShowErrorMessage(kMsgConvertError);
  if (state == kWriteError) ShowErrorMessage(MessageForLastError(kMsgConvertError));
  return -1;
}

namespace {

// Takes the left channel out of STRC blocks into mono TRC blocks.
class LeftChannelReader {
 public:
  LeftChannelReader(CVoiceStream& stream, int mode) : m_stream(stream), m_nMode(mode) {}

  // Fills one 528-byte output block (counter: output blocks so far); its
  // byte count, 0 at the end, -1 on a read error.
  int Next(uint8_t* out, int64_t counter) {
    std::memset(out, 0xFF, kTrcBlock);
    if (m_bEnded) return 0;
    return m_nMode == kModeFQ ? NextFq(out) : NextFrames(out, counter);
  }
  bool Ended() const { return m_bEnded; }

 private:
  // FQ: each source block holds 14 stereo frames of 36 bytes; two source
  // blocks make one output block of 28 left frames. A source with an odd
  // number of blocks ends on a half-filled block, padded.
  int NextFq(uint8_t* out) {
    int frames = 0;
    for (int half = 0; half < 2; ++half) {
      int got = m_stream.Read(m_source.data(), 1);
      if (got < 0) return -1;
      if (got == 0) {
        m_bEnded = true;
        break;
      }
      for (int i = 0; i < 14 && (i + 1) * 36 <= got; ++i, ++frames)
        std::memcpy(out + 18 * frames, m_source.data() + 36 * i, 18);
    }
    return frames ? 512 : 0;
  }

  // SP (11-byte frames, pairs of 22) and HQ (24-byte frames, pairs of 48):
  // frames are taken one by one until the output block is full, reading a
  // source block whenever the last one is used up.
  int NextFrames(uint8_t* out, int64_t counter) {
    const bool sp = m_nMode == kModeSP;
    const int frame = sp ? 11 : 24, pair = 2 * frame, perSource = sp ? 24 : 11;
    const int phase = static_cast<int>(counter % 32);
    const int wanted = sp ? (phase == 0 || phase == 31 ? 46 : 48) : 21;
    int bytes = 0;
    for (int n = 0; n < wanted; ++n) {
      if (m_nPosition == 0) {
        m_nGot = m_stream.Read(m_source.data(), 1);
        if (m_nGot < 0) return -1;
        if (m_nGot < pair) {  // the end, or a remainder too short for a frame
          m_bEnded = true;
          break;
        }
      }
      std::memcpy(out + bytes, m_source.data() + m_nPosition * pair, static_cast<size_t>(frame));
      bytes += frame;
      ++m_nPosition;
      // The next stereo frame must lie in what was read and begin with
      // its mode's rate code; padding and the end of a block start anew.
      const int next = m_nPosition * pair;
      const uint8_t lead = next + pair <= m_nGot ? m_source[static_cast<size_t>(next)] : 0xFF;
      const bool frameFollows = sp ? (lead & 0xC0) == 0 : (lead & 0xC0) == 0x80;
      if (m_nPosition >= perSource || !frameFollows) m_nPosition = 0;
    }
    if (bytes == 0) return 0;
    if (sp && wanted == 46) bytes += 22;
    if (!sp) bytes += 8;
    return bytes;
  }

  CVoiceStream& m_stream;
  const int m_nMode;
  std::array<uint8_t, kStreamBuffer> m_source{};
  int m_nPosition = 0;
  int m_nGot = 0;
  bool m_bEnded = false;
};

}  // namespace

int64_t CConverter::RepackTrcFrames(CVoiceItem& source, CVoiceItem& target, int64_t& values) {
  const int sourceKind = StreamKind(source.m_info.m_nCodecKind, source);
  const int targetKind = target.m_info.m_nCodecKind;
  const bool leftOnly = IsStereoKind(sourceKind) && !IsStereoKind(targetKind);
  LeftChannelReader left(*m_pSourceStream, source.m_info.m_nMode);
  std::array<uint8_t, kStreamBuffer> out{};
  // The frames written are decoded as the card will play them, to learn
  // how long the recording is.
  std::unique_ptr<CCodec> meter;
  std::unique_ptr<CVoiceStream> unused;
  CreateCodecPair(targetKind, meter, unused);
  if (meter && !meter->InitDecoder(target.m_info.m_nMode)) meter.reset();
  std::vector<int16_t> decoded(kSampleBuffer);
  const int64_t chainBytes = std::max<int64_t>(source.m_info.m_nChainBytes, 1);
  int64_t total = 0, progress = 0, counter = 0;
  values = 0;
  enum { kGoing, kEnded, kReadError, kWriteError, kCancelled } state = kGoing;
  try {
    while (state == kGoing) {
      int count;
      if (leftOnly) {
        count = left.Next(out.data(), counter);
      } else {
        std::memset(out.data(), 0xFF, kTrcBlock);
        count = m_pSourceStream->Read(out.data(), 1);
      }
      ++counter;
      if (count < 0) {
        state = kReadError;
        break;
      }
      if (count == 0) {
        state = kEnded;
        break;
      }
      progress += count;
      if (counter % 10 == 0) GetProgress().SetPos(static_cast<int>(progress * 100 / chainBytes));
      if (!m_pTargetStream->Write(out.data(), count)) {
        state = kWriteError;
        break;
      }
      total += count;
      if (meter) values += std::max(0, meter->Decode(out.data(), decoded.data(), count));
      if (leftOnly && left.Ended()) state = kEnded;
      else if (GetProgress().CheckCancel()) state = kCancelled;
    }
  } catch (...) {
    return AbandonTransfer(source, target, std::current_exception());
  }
  if (state == kEnded) return total;
  CloseProgress();
  m_pTargetStream->Delete();
  m_pSourceStream->Close();
  if (state == kReadError) ShowErrorMessage(kMsgConvertError);
  if (state == kWriteError) ShowErrorMessage(MessageForLastError(kMsgConvertError));
  return -1;
}

int64_t CConverter::AbandonTransfer(const CVoiceItem& source, const CVoiceItem& target,
                                    std::exception_ptr failure) {
  if (source.m_strPath == "@" || target.m_strPath == "@") RecorderTransfer().Abort();
  CloseProgress();
  m_pTargetStream->Delete();
  m_pSourceStream->Close();
  ShowErrorMessage(MessageForFailure(failure));
  return -1;
}

int CConverter::HasSpaceForConversion(const CVoiceItem& source, CVoiceItem& target) {
  const int sourceKind = source.m_info.m_nCodecKind, targetKind = target.m_info.m_nCodecKind;
  const int mode = target.m_info.m_nMode, ms = source.m_info.m_nLength;
  if (target.m_strPath == "@") {
    const bool sameFrames = (sourceKind == kCodecTrc && targetKind == kCodecTrcRecorder) ||
                            (sourceKind == kCodecStrc && targetKind == kCodecStrcRecorder);
    const int64_t needed = sameFrames ? source.m_info.m_nChainBytes - 512 : m_pTargetStream->SizeForMs(ms);
    const bool longSectors = (targetKind == kCodecTrcRecorder && mode == kModeSP) ||
                             (targetKind == kCodecStrcRecorder && (mode == kModeSP || mode == kModeHQ));
    const int64_t free = RecorderTransfer().GetFreeKBytes() * 2 * (longSectors ? 528 : 512);
    return free >= needed ? 1 : 0;
  }
  const int64_t pieces = targetKind == kCodecG726 ? (int64_t{std::max(ms, 0)} + 503999) / 504000 : 1;
  const int64_t needed = m_pTargetStream->SizeForMs(ms) + pieces * 1024;
  const std::string folder = target.m_pFolder ? target.m_pFolder->GetPath(0) : target.m_strPath;
  int64_t free = static_cast<int64_t>(FreeBytesAt(folder));
  if (int64_t cd = ConverterHost().CdFreeBytes(); cd >= 0 && media::PathIsInside(folder, MediaHost().CdStagingFolder()))
    free = std::min(free, cd);
  return free > needed ? 1 : 0;
}
