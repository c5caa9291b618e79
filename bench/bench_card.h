// Card folders for the benchmarks, written byte by byte as a recorder
// leaves them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CSdVoiceFolder;
class CVoiceInfo;
class CVoiceItem;

namespace benchcard {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Recording `n` of a benchmark folder: ADPCM2 HQ, a 512-byte header and
// body, 64·n ms long, titled "Recording n", dated in May 2024.
CVoiceInfo BenchRecordingInfo(int n);
// A card folder of `count` ADPCM2 recordings with titles, readings and
// dates (May 2024, the day following the number).
void MakeFolder(const std::string& folder, int count);
// A card at `root`: `folders` card folders of `recordings` each.
void MakeDrive(const std::string& root, int folders, int recordings);

// A new folder under the temporary folder, removed with the object.
class TempRoot {
 public:
  explicit TempRoot(const std::string& prefix);
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A recording kind the playback benchmarks code speech into.
struct SpeechKind {
  const char* name;
  int kind, mode, rate, channels, valuesPerBlock;
};
extern const SpeechKind kAdpcm2SpMono8k;   // ADPCM2 SP, 8 kHz mono
extern const SpeechKind kStrcHqStereo12k;  // STRC HQ, 12 kHz stereo

// Makes and opens a card folder at `path` and points `item` at its
// recording 1, of kind k with a 512-byte header.
void StartSpeechRecording(CSdVoiceFolder& folder, CVoiceItem& item, const std::string& path, const SpeechKind& k);

// Codes `speechSeconds` of speech as `item` (its folder, number, kind and
// mode set by the caller: the stream is opened from it) and writes the
// blocks, repeated, until `totalMs` of audio; 0 writes them once. Returns
// the audio bytes written; `lengthMs` gets the audio's length.
int64_t WriteSpeechAudio(CVoiceItem& item, const SpeechKind& k, double speechSeconds, double totalMs, double& lengthMs);

}  // namespace benchcard
