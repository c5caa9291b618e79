/*
 * Runs every espeak-ng call on one thread, as the library keeps its state in globals. Jobs are
 * queued from anywhere and run one by one in the order they came. A synthesis job converts its
 * text to UTF-8, points the current record at its sink and calls the library, which calls back on
 * the same thread with pieces of audio and their events. The callback turns times into sample
 * positions and code points into UTF-16 units before it hands them on. Since one thread alone uses
 * the record and the start state, neither has a lock.
 */
#include "platform/tts/synth_thread.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace orv::tts::detail {
namespace {

// The work queue and its thread. The thread lives for the process; it is
// detached at exit (a job that still runs then only touches its own state).
class Worker {
 public:
  static Worker& Get() {
    static Worker* worker = new Worker;  // never destroyed: the thread may outlive static destructors
    return *worker;
  }
  void Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    changed_.notify_one();
  }

 private:
  Worker() { std::thread([this] { Run(); }).detach(); }
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a job queued earlier isn't missed and a
        // false wake-up does no harm.
        changed_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so others can queue work meanwhile, and so can the job itself. An
      // exception that left a job would end the process.
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
};

// The synthesis under way (only the synthesis thread touches these).
struct Current {
  SynthSink* sink = nullptr;
  const std::vector<int>* units = nullptr;
  const std::atomic<int>* rate = nullptr;
  // The rate the library was last given, so the callback sets it only on a change.
  int appliedRate = 0;
  bool failed = false;
};
Current g_current;
int g_started = 0;  // 0 not tried, 1 running, -1 failed

// Turns a code point index into a UTF-16 offset. For an emoji followed by " one" the table is 0,
// 2, 3, 4, 5, 6, so code point 2 (the "o") gives 3. An index past the end gives the last entry,
// the length of the text.
int UnitAt(int codePoint) {
  const auto& units = *g_current.units;
  if (codePoint < 0) return 0;
  if (codePoint >= static_cast<int>(units.size())) return units.back();
  return units[codePoint];
}

// Called by the library for each piece; 1 ends the synthesis and 0 goes on. Events go out before
// the samples they belong to.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
  Current& c = g_current;
  if (!c.sink) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    // Milliseconds to samples. At 22050 samples a second a 32-bit product would overflow after
    // about 97 seconds.
    const int64_t sample = static_cast<int64_t>(e->audio_position) * kSampleRate / 1000;
    SpeechEvent ev;
    if (e->type == espeakEVENT_WORD) {
      // Positions count code points from 1.
      const int first = e->text_position - 1;
      ev.kind = SpeechEvent::kWord;
      ev.position = UnitAt(first);
      ev.length = UnitAt(first + e->length) - ev.position;
      if (ev.length > 0) c.sink->Event(sample, ev);  // the end of a clause comes as an empty word
    } else if (e->type == espeakEVENT_PHONEME) {
      // A name may fill the whole field with no zero after it; the extra byte ends it.
      char name[sizeof(e->id.string) + 1] = {};
      std::memcpy(name, e->id.string, sizeof(e->id.string));
      ev.kind = SpeechEvent::kViseme;
      ev.viseme = VisemeForPhoneme(name);
      c.sink->Event(sample, ev);
    } else if (e->type == espeakEVENT_END || e->type == espeakEVENT_MSG_TERMINATED) {
      ev.kind = SpeechEvent::kViseme;  // the mouth closes between clauses
      ev.viseme = 0;
      c.sink->Event(sample, ev);
    }
  }
  if (c.sink->Cancelled()) return 1;
  if (wav && count > 0 && !c.sink->Audio(reinterpret_cast<const int16_t*>(wav), count)) return 1;
  // A rate changed while a text is spoken applies to what the library makes next.
  if (c.rate) {
    const int rate = c.rate->load();
    if (rate != c.appliedRate) {
      espeak_SetParameter(espeakRATE, WordsPerMinute(rate), 0);
      c.appliedRate = rate;
    }
  }
  return 0;
}

}  // namespace

void Post(std::function<void()> job) { Worker::Get().Post(std::move(job)); }

// Tries once and remembers a failure. Another sample rate counts as one, because positions and
// formats are worked out from kSampleRate.
bool StartSynthesizer() {
  if (g_started == 0) {
    // Synchronous output makes the callback run inside espeak_Synth. Without the last flag the
    // library may end the process when its data is missing.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr,
                                       espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    g_started = rate == kSampleRate ? 1 : -1;
    if (g_started == 1) espeak_SetSynthCallback(OnSynth);
  }
  return g_started == 1;
}

std::vector<Voice> ListVoicesNow() {
  std::vector<Voice> voices;
  if (!StartSynthesizer()) return voices;
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    Voice voice;
    voice.id = (*v)->identifier ? (*v)->identifier : "";
    voice.name = (*v)->name ? (*v)->name : voice.id;
    // Languages: a priority byte, a zero-terminated name, ... up to a zero byte.
    for (const char* p = (*v)->languages; p && *p;) {
      // For the bytes 5 "en" 0 5 "en-gb" 0 0 this gives "en", then "en-gb", then stops at the last
      // zero.
      const char* name = p + 1;
      if (*name) voice.languages.emplace_back(name);
      p = name + std::strlen(name) + 1;
    }
    if (!voice.id.empty()) voices.push_back(std::move(voice));
  }
  return voices;
}

void ToUtf8(const std::u16string& text, std::string& utf8, std::vector<int>& unitOfCodePoint) {
  utf8.clear();
  unitOfCodePoint.clear();
  utf8.reserve(text.size() * 3 / 2 + 1);
  for (size_t i = 0; i < text.size();) {
    // Noted before the index moves, so a surrogate pair is listed by its first unit.
    unitOfCodePoint.push_back(static_cast<int>(i));
    uint32_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
      // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hexadecimal).
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c == 0) c = ' ';  // the synthesiser reads up to a zero
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  unitOfCodePoint.push_back(static_cast<int>(text.size()));
}

bool Synthesize(const SynthRequest& request, SynthSink& sink) {
  if (!StartSynthesizer()) return false;
  // An empty id leaves the voice that the library used last.
  if (!request.voiceId.empty() && espeak_SetVoiceByName(request.voiceId.c_str()) != EE_OK) return false;
  std::string utf8;
  std::vector<int> units;
  ToUtf8(request.text, utf8, units);
  const int rate = request.rate ? request.rate->load() : 0;
  espeak_SetParameter(espeakRATE, WordsPerMinute(rate), 0);
  espeak_SetParameter(espeakVOLUME, std::clamp(request.volume, 0, 100), 0);
  // Points at locals of this call, so it must be cleared before they go.
  g_current = Current{&sink, &units, request.rate, rate, false};
  // Returns after the last callback. The size counts the closing zero.
  const espeak_ERROR result = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
  g_current = Current{};
  return result == EE_OK;
}

}  // namespace orv::tts::detail
