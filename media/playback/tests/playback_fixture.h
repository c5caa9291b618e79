// Fixtures of the playback tests: a card recording written through media's
// own stream and codec together with what it decodes to, small WAV files,
// and a host that keeps what the player told it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/playback/player_host.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"

namespace playtest {

// One recording MOBnnn.VM1 in a card folder, coded from `pcm` block by
// block as the recorder codes it.
class CardRecording {
 public:
  // 16-bit values per block: ADPCM2 SP 1020, STRC HQ 3520.
  CardRecording(int kind, int mode, int valuesPerBlock, const std::vector<int16_t>& pcm);

  CVoiceItem item;
  // The recording decoded block by block with a codec of its own.
  std::vector<int16_t> decoded;
  // The same as little-endian bytes.
  std::vector<uint8_t> DecodedBytes() const;
  // An item of the same folder whose file is missing.
  CVoiceItem MissingItem() const;

 private:
  orv::EmulatedFatAttributes fat_;
  orv::ScopedAttributeBackend scoped_{&fat_};
  cardtest::Card card_;
  CSdVoiceFolder folder_;
};

// A speech-like mono signal; for two channels two such signals interleaved.
std::vector<int16_t> Speech(int rate, int channels, double seconds);

// A PCM WAV file written with CWaveFile; the data bytes are `data`.
std::string WriteWave(const std::string& path, int rate, int bits, int channels, const std::vector<uint8_t>& data);

// Keeps every report; can hold the worker inside a snapshot read.
class RecordingHost : public CPlayerHost {
 public:
  std::vector<int> states, seconds, syncs, viewStates;
  std::vector<std::pair<int, int>> peaks;
  int stopped = 0;

  void SetPlayState(int state) override { states.push_back(state); }
  void SetPlayPosition(int second, int left, int right) override {
    seconds.push_back(second);
    peaks.emplace_back(left, right);
  }
  void PlayerStopped() override { ++stopped; }
  void SyncPlayClock(int ms) override { syncs.push_back(ms); }
  void SetViewPlayState(int state) override { viewStates.push_back(state); }

  // The next snapshot read blocks until Release.
  void HoldNextSnapshot();
  // Waits (bounded) until the worker is held.
  bool WaitHeld();
  void Release();
  PlayerSnapshot Snapshot() const override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool hold_ = false, held_ = false;
};

}  // namespace playtest
