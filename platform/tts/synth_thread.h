// The one thread that calls espeak-ng (internal to platform/tts).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tts/tts.h"

namespace orv::tts::detail {

// What one synthesis delivers, in order. Called on the synthesis thread.
class SynthSink {
 public:
  virtual ~SynthSink() = default;
  // Samples of the native format; false ends the synthesis.
  virtual bool Audio(const int16_t* samples, int count) = 0;
  // An event at `sample` samples from the start of this synthesis.
  virtual void Event(int64_t sample, const SpeechEvent& event) = 0;
  // Checked between pieces of audio: true ends the synthesis.
  virtual bool Cancelled() { return false; }
};

struct SynthRequest {
  std::u16string text;
  std::string voiceId;
  const std::atomic<int>* rate = nullptr;  // read between pieces, so a change applies soon
  int volume = 100;
};

// Queues work for the synthesis thread (started on first use).
void Post(std::function<void()> job);
// On the synthesis thread: speaks the request into the sink; false when the
// synthesiser is not there or refused the text.
bool Synthesize(const SynthRequest& request, SynthSink& sink);
// On the synthesis thread: whether espeak-ng started, and its voices.
bool StartSynthesizer();
std::vector<Voice> ListVoicesNow();

// UTF-16 text to UTF-8, and for every code point its first UTF-16 unit (one
// entry more at the end: the length).
void ToUtf8(const std::u16string& text, std::string& utf8, std::vector<int>& unitOfCodePoint);

}  // namespace orv::tts::detail
