// The player's source of sound for a recording: the voice stream and codec
// of its kind decode it block by block into 16-bit PCM; at a speed other
// than 1.0 two time-scale processors (one per channel) change its pace
// without changing its pitch; what does not fit a request is kept for the
// next; the voice effect runs over everything handed out.
//
// The worker thread fills while the user-interface thread seeks and
// closes: one lock keeps them apart. Open replaces the stream and codec
// under that lock too, but the player makes sure no fill runs while it
// opens.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/audio/codec.h"
#include "media/card/voice_info.h"
#include "media/audio/voice_stream.h"

class CPlayerHost;

// The stream and codec a recording of that kind is read with; null for a
// kind that cannot be played here.
std::unique_ptr<CVoiceStream> CreatePlayStreamFor(int codecKind);
std::unique_ptr<CCodec> CreatePlayCodecFor(int codecKind);

class CPlayStream {
 public:
  static constexpr int kWindowValues = 41000;
  static constexpr int kBlockBytes = 2048;
  // Most values one block decodes to (TRC SP: 7680).
  static constexpr int kMaxBlockValues = 8192;
  // Most values one produced block holds: two channels of 32800.
  static constexpr int kMaxProduced = 2 * 32800;

  static CPlayStream& GetInstance();

  CPlayStream();
  virtual ~CPlayStream();
  CPlayStream(const CPlayStream&) = delete;
  CPlayStream& operator=(const CPlayStream&) = delete;

  // Where the speed, the effect level and the channel count are read from
  // (not owned); without a host: speed 1.0, no effect, one channel.
  void SetHost(const CPlayerHost* host);

  // Prepares the recording (a copy of the item is kept): 1 when it can be
  // played, 0 for a kind without a stream, a decoder that refuses the mode
  // or a rate of 0 (nothing is kept then).
  int Open(const CVoiceItem& item);
  // Starts reading at that time and opens the stream for fills; what the
  // stream answers (0 on failure).
  int Reset(int ms);
  // 0 when not open; else the stream's answer. The next block is made
  // from the new place.
  int Seek(int ms);
  // Up to `bytes` of PCM into dest: the bytes placed, or 0 when not open
  // or when the recording ended during this call (bytes placed before the
  // end stay in dest).
  int Fill(uint8_t* dest, int bytes);
  void Close();
  int GetSampleRate() const;
  bool IsOpen() const { return m_bOpen; }

  // The next block of output values; 0 at the end.
  int ProduceBlock(int16_t* output);
  // Values kept from the last fill for the next one.
  int GetCarryCount() const { return m_nCarry; }

 private:
  // The next block of the stream decoded at `at`; 0 at the end.
  int DecodeBlock(int16_t* at);
  int WindowStep(int16_t* output, double speed, int channels);
  void InitScalers();
  void Settings(double& speed, int& effectLevel, int& channels) const;

  std::unique_ptr<CVoiceStream> m_pStream;
  std::unique_ptr<CCodec> m_pCodec;
  CVoiceItem m_item;
  std::unique_ptr<int16_t[]> m_window;
  std::unique_ptr<int16_t[]> m_carry;
  std::unique_ptr<int16_t[]> m_produced;
  std::unique_ptr<int16_t[]> m_left, m_right;
  uint8_t m_block[kBlockBytes] = {};
  int m_nHalf = 0;       // H: values of a quarter second (half the rate)
  int m_nBlock = 0;      // N
  int m_nLookAhead = 0;  // L
  int m_nCarry = 0;
  int m_nBlocksAtSpeed = 0;
  std::atomic<bool> m_bOpen{false};
  bool m_bRebuild = true;
  double m_dLastSpeed = 1.0;
  mutable std::mutex m_lock;
  const CPlayerHost* m_pHost = nullptr;
};
