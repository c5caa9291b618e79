// Spoken fixtures: passages of known words spoken by espeak-ng at test
// time, and the word accuracy of a recognised text against them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace speechfix {

// A short passage (about five seconds spoken) of everyday words.
extern const char* const kShortPassage;
// Sentences for longer passages, used in turn.
const std::vector<std::string>& Sentences();

// True when espeak-ng is installed.
bool CanSpeak();
// Speaks the text into a WAV file (22050 Hz mono 16-bit); false on failure.
bool SpeakToWav(const std::string& text, const std::string& wavPath);
// The samples of a plain 16-bit PCM WAV file as espeak-ng writes it.
bool ReadPcm16(const std::string& wavPath, std::vector<int16_t>& samples, int& rate, int& channels);
// The text spoken by espeak-ng in the recogniser's own format (16 kHz mono);
// empty when it cannot be spoken.
std::vector<int16_t> SpokenForRecognizer(const std::string& text);
// 1 - (substitutions + deletions + insertions) / reference words, after
// lower-casing and dropping punctuation; never below 0.
double WordAccuracy(const std::string& reference, const std::string& recognised);

}  // namespace speechfix
