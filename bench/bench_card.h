// Card folders for the benchmarks, written byte by byte as a recorder
// leaves them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CVoiceItem;

namespace benchcard {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A card folder of `count` ADPCM2 recordings with titles, readings and
// dates (May 2024, the day following the number).
void MakeFolder(const std::string& folder, int count);

// A recording kind the playback benchmarks code speech into.
struct SpeechKind {
  const char* name;
  int kind, mode, rate, channels, valuesPerBlock;
};
extern const SpeechKind kAdpcm2SpMono8k;   // ADPCM2 SP, 8 kHz mono
extern const SpeechKind kStrcHqStereo12k;  // STRC HQ, 12 kHz stereo

// Codes `speechSeconds` of speech as `item` (its folder, number, kind and
// mode set by the caller: the stream is opened from it) and writes the
// blocks, repeated, until `totalMs` of audio; 0 writes them once. Returns
// the audio bytes written; `lengthMs` gets the audio's length.
int64_t WriteSpeechAudio(CVoiceItem& item, const SpeechKind& k, double speechSeconds, double totalMs, double& lengthMs);

}  // namespace benchcard
