// Speech synthesis: the voices, speaking text aloud with word and mouth
// (viseme) events, and speaking text into WAV files.
//
// Built on espeak-ng in synchronous retrieval mode: the synthesiser hands
// its audio (22050 Hz, 16-bit mono) and events back to us, and we play the
// audio through platform/sound. espeak-ng keeps global state and is not
// thread-safe, so every call into it runs on one thread of ours, the
// synthesis thread; the rest of the program only queues work for it.
//
// Text is UTF-16 (what the text widgets hold); word positions and lengths
// are UTF-16 units within the text given to Speak.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace orv::tts {

// The rate and format the synthesiser produces.
constexpr int kSampleRate = 22050;
PcmFormat NativeFormat();

struct Voice {
  std::string id;                      // what SelectVoice takes
  std::string name;                    // shown to the user
  std::vector<std::string> languages;  // language tags, most preferred first ("en-us")
};

// Every voice installed, in the synthesiser's order (read once, then kept).
const std::vector<Voice>& Voices();
// Whether the synthesiser could be started at all.
bool Available();

// The mouth shapes 0..21 (0 silence) for a phoneme name of the synthesiser.
int VisemeForPhoneme(const std::string& phoneme);

// Rate steps -10..10 (0 normal, each step about 1.116 times faster) as
// words per minute.
int WordsPerMinute(int rate);

struct SpeechEvent {
  enum Kind : int { kStreamStart = 1, kStreamEnd = 2, kWord = 5, kViseme = 8 };
  Kind kind = kStreamStart;
  int position = 0;  // word: first UTF-16 unit in the text
  int length = 0;    // word: UTF-16 units
  int viseme = 0;    // viseme: the mouth shape
};

// One voice that speaks aloud: a queue of texts, played one after the other
// through the sound device in use (orv::OpenSoundDevice). Events are
// released when the audio they belong to has been played and can be taken
// with NextEvent; the notify callback is called (on a worker thread) when
// new events are waiting. Every operation belongs to one thread (the
// user-interface thread).
class Speaker {
 public:
  Speaker();
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // false for an id the synthesiser does not know (the voice stays).
  bool SelectVoice(const std::string& id);
  const std::string& VoiceId() const;
  // -10..10, clamped; takes effect from the next piece of speech.
  void SetRate(int rate);
  int Rate() const;
  // 0..100, clamped.
  void SetVolume(int volume);
  int Volume() const;

  void SetNotify(std::function<void()> notify);

  // Queues the text after what is being spoken. An empty text is a stream
  // of its own (start and end event) that holds no audio.
  void Speak(std::u16string text);
  // Ends everything queued at once; no further events of it arrive.
  void Stop();
  // Holds the audio where it is / plays on.
  void Pause();
  void Resume();
  bool IsPaused() const;
  // Nothing queued, synthesised or playing.
  bool IsIdle() const;
  // Waits until idle (paused speech never becomes idle); false when `boundMs`
  // of real time passed first.
  bool WaitUntilIdle(int boundMs);

  bool NextEvent(SpeechEvent& event);

  // Clock time (orv::Clock) from the last Speak that started a stream out
  // of silence to the first audio written to the sound buffer; -1 before.
  int64_t FirstAudioDelayMs() const;

  // Speaks the text into a new WAV file of the given format (the audio is
  // converted when it is not the native one), synchronously. The file
  // appears only when complete. false when the format is not 8/16-bit
  // mono/stereo PCM, the synthesis failed or took longer than `boundMs`, or
  // the file could not be written; no file is left then.
  bool SpeakToWave(const std::u16string& text, const std::string& path, int sampleRate, int bits, int channels,
                   int boundMs = -1);

  struct State;  // shared with the synthesis and playback threads

 private:
  std::shared_ptr<State> state_;
};

// A bound for speaking a text of `units` UTF-16 units into a file: generous
// for the slowest voice on a loaded machine, never unbounded.
int WaveBoundMs(size_t units);

}  // namespace orv::tts
