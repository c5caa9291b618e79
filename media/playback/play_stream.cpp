/*
 * Turns an opened recording into 16-bit samples for playback, at normal speed or time-scaled. Open
 * picks a stream and codec for the recording's kind, Reset starts reading at a position, and Fill
 * is then called repeatedly for samples. At speed 1.0 decoded blocks go straight out; at another
 * speed they pass through a sliding window into one resampler per channel. What a block yields
 * beyond a request is carried to the next Fill. The stream, window and carry are shared state
 * worked on under m_lock, while speed, effect and channels come from the host's snapshot.
 */
#include "media/playback/play_stream.h"

#include <algorithm>
#include <cstring>

#include "foundation/messages.h"
#include "media/audio/card_streams.h"
#include "media/audio/device_streams.h"
#include "media/audio/g726_stream.h"
#include "media/playback/player_host.h"
#include "media/playback/time_scaler.h"
#include "media/playback/voice_effect.h"
#include "platform/errors/errors.h"

namespace {

constexpr double kWindowRatio = 0.1;
constexpr double kHopRatio = 0.03;
constexpr double kGain = 1.5;
// The processors start their grain timeline again every so many blocks.
constexpr int kBlocksPerTimeline = 400;

}  // namespace

std::unique_ptr<CVoiceStream> CreatePlayStreamFor(int codecKind) {
  switch (codecKind) {
    case kCodecAdpcm2: return std::make_unique<CVm1Stream>();
    case kCodecG726: return std::make_unique<CG726Stream>();
    case kCodecTrc: return std::make_unique<CTrcFileStream>();
    case kCodecStrc: return std::make_unique<CTrcStereoFileStream>();
    // The attached recorder's files, read over its connection.
    case kCodecAdpcm1: return std::make_unique<CDeviceAdpcmStream>();
    case kCodecTrcRecorder: return std::make_unique<CTrcDeviceStream>();
    case kCodecStrcRecorder: return std::make_unique<CTrcStereoDeviceStream>();
    default: return nullptr;
  }
}

// Must cover the same kinds as CreatePlayStreamFor, since Open needs both. Card and recorder files
// of one TRC kind share a codec; only the way their bytes are read differs.
std::unique_ptr<CCodec> CreatePlayCodecFor(int codecKind) {
  switch (codecKind) {
    case kCodecAdpcm2: return std::make_unique<CMl2302Codec>();
    case kCodecAdpcm1: return std::make_unique<CAdpcmCodec>();
    case kCodecG726: return std::make_unique<CMl2302G726Codec>();
    case kCodecTrc:
    case kCodecTrcRecorder: return std::make_unique<CTrcCodec>();
    case kCodecStrc:
    case kCodecStrcRecorder: return std::make_unique<CTrcStereoCodec>();
    default: return nullptr;
  }
}

CPlayStream& CPlayStream::GetInstance() {
  static CPlayStream stream;
  return stream;
}

// The trailing parentheses zero the buffers, so the window starts as silence. Left and right need
// half the room because each takes one channel of an interleaved block.
CPlayStream::CPlayStream()
    : m_window(new int16_t[kWindowValues]()),
      m_carry(new int16_t[kMaxProduced]()),
      m_produced(new int16_t[kMaxProduced]()),
      m_left(new int16_t[kMaxProduced / 2]()),
      m_right(new int16_t[kMaxProduced / 2]()) {}

CPlayStream::~CPlayStream() = default;

// The host is not owned: it must stay alive until another one or null is set here.
void CPlayStream::SetHost(const CPlayerHost* host) {
  std::lock_guard lock(m_lock);
  m_pHost = host;
}

// Callers hold m_lock, so the host cannot be exchanged in between. Without a host playback is
// plain mono at normal speed, and a channel count other than 2 is taken as 1.
void CPlayStream::Settings(double& speed, int& effectLevel, int& channels) const {
  if (!m_pHost) {
    speed = 1.0, effectLevel = 0, channels = 1;
    return;
  }
  PlayerSnapshot snapshot = m_pHost->Snapshot();
  speed = snapshot.speed;
  effectLevel = snapshot.effectLevel;
  channels = snapshot.channels == 2 ? 2 : 1;
}

// Both channels are started together with the same figures, because WindowStep pairs their results
// value by value.
void CPlayStream::InitScalers() {
  int rate = m_pStream ? m_pStream->GetSampleRate() : 0;
  GetLeftResampler().Init(rate, kWindowRatio, kHopRatio, kGain);
  GetRightResampler().Init(rate, kWindowRatio, kHopRatio, kGain);
}

// Stream and codec become members only after all checks pass, so a failed Open leaves none and
// later calls answer 0. Success does not start playback yet: m_bOpen stays false until Reset.
int CPlayStream::Open(const CVoiceItem& item) {
  std::lock_guard lock(m_lock);
  m_pStream.reset();
  m_pCodec.reset();
  m_bOpen = false;
  auto stream = CreatePlayStreamFor(item.m_info.m_nCodecKind);
  auto codec = CreatePlayCodecFor(item.m_info.m_nCodecKind);
  if (!stream || !codec) return 0;
  m_item = item;
  stream->Init(m_item);
  if (!codec->InitDecoder(m_item.m_info.m_nMode)) return 0;
  int rate = stream->GetSampleRate();
  if (rate <= 0) return 0;
  m_pStream = std::move(stream);
  m_pCodec = std::move(codec);
  CVoiceEffect::GetInstance().Reset(m_item.m_info.m_nCodecKind, m_item.m_info.m_nMode);
  // Counted in values, not frames: at a rate of 8000 this is 4000 values, which in interleaved
  // stereo are 2000 frames.
  m_nHalf = rate / 2;
  m_nBlock = 0;
  m_nCarry = 0;
  InitScalers();
  int effect = 0, channels = 1;
  // Remembering the speed now keeps the first block from restarting scalers that were just set up.
  Settings(m_dLastSpeed, effect, channels);
  m_bRebuild = true;
  return 1;
}

int CPlayStream::Reset(int ms) {
  std::lock_guard lock(m_lock);
  if (!m_pStream) return 0;
  m_bOpen = true;
  m_nLookAhead = 0;
  m_nCarry = 0;
  m_bRebuild = true;
  std::fill_n(m_window.get(), kWindowValues, int16_t(0));
  try {
    return m_pStream->StartRead(ms);
  } catch (const orv::MessageIdError& error) {
    ShowErrorMessage(error.id());
    return 0;
  }
}

int CPlayStream::Seek(int ms) {
  if (!m_bOpen) return 0;
  std::lock_guard lock(m_lock);
  if (!m_pStream) return 0;
  // The window still holds sound from the old place, so the next scaled block fills it afresh.
  m_bRebuild = true;
  // What was kept belongs to the old place.
  m_nCarry = 0;
  try {
    return m_pStream->Seek(ms);
  } catch (const orv::MessageIdError& error) {
    ShowErrorMessage(error.id());
    return 0;
  }
}

// The stream object is kept, so the sample rate can still be asked and Reset can start reading
// again without another Open.
void CPlayStream::Close() {
  std::lock_guard lock(m_lock);
  if (m_pStream) m_pStream->Close();
  m_bOpen = false;
}

int CPlayStream::GetSampleRate() const {
  std::lock_guard lock(m_lock);
  return m_pStream ? m_pStream->GetSampleRate() : 0;
}

// The caller must leave room for kMaxBlockValues at the destination. The answer is the number of
// values, 0 at the end; a MessageIdError from reading passes up to Fill.
int CPlayStream::DecodeBlock(int16_t* at) {
  int bytes = m_pStream->Read(m_block, 0);
  if (bytes < 1) return 0;
  return m_pCodec->Decode(m_block, at, std::min(bytes, kBlockBytes));
}

int CPlayStream::ProduceBlock(int16_t* output) {
  if (!m_pStream || !m_pCodec) return 0;
  double speed = 1.0;
  int effect = 0, channels = 1;
  Settings(speed, effect, channels);
  if (speed == 1.0) {
    // Noting 1.0 here makes a later change to another speed restart the scalers.
    m_dLastSpeed = speed;
    return DecodeBlock(output);
  }
  bool restart = speed != m_dLastSpeed;
  // Only scaled blocks are counted, and a change of speed does not clear the count.
  if (++m_nBlocksAtSpeed >= kBlocksPerTimeline) {
    m_nBlocksAtSpeed = 0;
    restart = true;
  }
  if (restart) {
    InitScalers();
    m_dLastSpeed = speed;
  }
  return WindowStep(output, speed, channels);
}

int CPlayStream::WindowStep(int16_t* output, double speed, int channels) {
  int16_t* w = m_window.get();
  // Decodes blocks at `at` until `wanted` values came, the stream ends or
  // the window is full; the values decoded.
  auto decodeInto = [&](int at, int wanted) {
    int got = 0;
    // A block's size is known only after decoding, so room for the largest is required beforehand.
    // The result can exceed what was wanted: 4000 wanted in blocks of 768 gives 4608.
    while (got < wanted && at + got + kMaxBlockValues <= kWindowValues) {
      int count = DecodeBlock(w + at + got);
      if (count < 1) break;
      got += count;
    }
    return got;
  };
  if (m_bRebuild) {
    m_bRebuild = false;
    std::fill_n(w, kWindowValues, int16_t(0));
    // The block length is what really came, and it stays fixed until the next rebuild.
    int n = decodeInto(0, m_nHalf);
    // The first block becomes the current one, after a block of silence.
    std::copy_n(w, n, w + 2 * n);
    std::fill_n(w, n, int16_t(0));
    m_nBlock = n;
    m_nLookAhead = decodeInto(3 * n, n);
  }
  const int n = m_nBlock;
  // No look-ahead means the stream has run out, which ends the recording for Fill.
  if (m_nLookAhead == 0 || n == 0) return 0;
  // The current block becomes the previous one, and so on.
  int valid = 2 * n + m_nLookAhead;
  std::memmove(w, w + n, sizeof(int16_t) * valid);
  // Counts the values past 3n and turns negative near the end. With n 4000, a look-ahead of 1000
  // and nothing more to decode it is -3000: silence then runs from 9000 to 16000, and the
  // look-ahead becomes 0, so the next call answers 0.
  int beyond = m_nLookAhead - n + decodeInto(valid, n - (m_nLookAhead - n));
  m_nLookAhead = std::max(beyond, 0);
  // The processors read two blocks past the current one: what the stream
  // did not fill there is silence.
  int end = 3 * n + beyond;
  if (end < 4 * n) std::fill(w + std::max(end, 0), w + std::min(4 * n, kWindowValues), int16_t(0));

  // The input starts at the current block, with the previous one just before it in memory. The
  // last argument selects the channel: -1 for mono, 0 for left, 1 for right.
  if (channels == 1) return GetLeftResampler().Process(w + n, output, n, speed, -1);
  int frames = n / 2;
  int left = GetLeftResampler().Process(w + n, m_left.get(), frames, speed, 0);
  int right = GetRightResampler().Process(w + n, m_right.get(), frames, speed, 1);
  // The lesser count keeps a value of one channel from being paired with a stale one of the other.
  int count = std::min(left, right);
  for (int i = 0; i < count; ++i) {
    output[2 * i] = m_left[i];
    output[2 * i + 1] = m_right[i];
  }
  return 2 * count;
}

// Answers the bytes written: either all the whole values asked for or 0, never a part. An odd byte
// at the end is left untouched.
int CPlayStream::Fill(uint8_t* dest, int bytes) {
  if (!m_bOpen || bytes <= 0) return 0;
  int wanted = bytes / 2;  // values
  int placed = 0;
  int failure = 0;
  auto* out = reinterpret_cast<int16_t*>(dest);
  double speed = 1.0;
  int effect = 0, channels = 1;
  {
    std::lock_guard lock(m_lock);
    Settings(speed, effect, channels);
    if (m_nCarry > 0) {
      int take = std::min(m_nCarry, wanted);
      std::copy_n(m_carry.get(), take, out);
      // Moves the rest to the front; a forward copy is right here because the destination lies
      // before the source.
      std::copy(m_carry.get() + take, m_carry.get() + m_nCarry, m_carry.get());
      m_nCarry -= take;
      placed = take;
    }
    try {
      while (placed < wanted) {
        int count = ProduceBlock(m_produced.get());
        if (count <= 0) {
          placed = 0;  // the recording ended during this fill
          break;
        }
        int take = std::min(count, wanted - placed);
        std::copy_n(m_produced.get(), take, out + placed);
        // Overwriting the carry loses nothing, since this loop is reached only once the old carry
        // is used up. With 1000 values wanted and blocks of 768, the second block gives 232 and
        // 536 wait for the next call.
        if (take < count) {
          std::copy(m_produced.get() + take, m_produced.get() + count, m_carry.get());
          m_nCarry = count - take;
        }
        placed += take;
      }
    } catch (const orv::MessageIdError& error) {
      failure = error.id();
      placed = 0;
    }
  }
  // Shown after the lock is released, so that the message does not hold up other calls.
  if (failure) ShowErrorMessage(failure);
  // The effect works on the finished samples, after scaling, with the level and channels read at
  // the start of this fill.
  CVoiceEffect::GetInstance().Process(out, placed, effect, channels);
  return placed * 2;
}
