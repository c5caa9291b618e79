/*
 * Speaks texts aloud or into a WAV file, with all synthesis done as jobs on the shared synthesis
 * thread. For speech aloud, a job appends samples to a queue and files events by sample position;
 * a player thread per Speaker copies the samples into a two-part sound buffer and releases each
 * event once the sound before it has been played. Both sides and the caller meet in one shared
 * state under a mutex. A stop raises a generation number, by which a running job finds that it is
 * out of date. For a file, the job writes to a temporary neighbour that is renamed over the target
 * at the end.
 */
#include "platform/tts/tts.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/clock/clock.h"
#include "platform/tts/synth_thread.h"

namespace orv::tts {

using detail::SynthSink;

PcmFormat NativeFormat() { return PcmFormat{kSampleRate, 1, 16}; }

namespace {

// Runs `job` on the synthesis thread and waits for it; false when it did
// not end within `boundMs` (then `cancel` is set and the job is waited for
// another bound, as a cancelled synthesis ends at its next piece of audio).
bool RunOnSynthThread(std::function<void()> job, int boundMs, std::atomic<bool>* cancel = nullptr) {
  // Shared with the job, because the caller may give up and leave before the job has run. Never
  // call this from the synthesis thread: it would wait for itself.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  detail::Post([job = std::move(job), done]() mutable {
    job();
    job = nullptr;  // what it holds goes before the waiter hears
    done->set_value();
  });
  if (boundMs < 0) boundMs = 60000;
  if (finished.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready) return true;
  if (cancel) *cancel = true;
  // A cancelled synthesis ends at its next piece of audio.
  finished.wait_for(std::chrono::milliseconds(std::max(boundMs, 5000)));
  // False even if the job ended during the second wait. It may also still be running, so whatever
  // it writes must be owned jointly with it.
  return false;
}

}  // namespace

// Asked once per process and then kept, even when the answer is an empty list after a failure or a
// timeout. The job fills a shared list, so one that ends late writes to memory that still exists.
const std::vector<Voice>& Voices() {
  static const std::vector<Voice> voices = [] {
    auto list = std::make_shared<std::vector<Voice>>();
    if (!RunOnSynthThread([list] { *list = detail::ListVoicesNow(); }, 30000)) return std::vector<Voice>{};
    return *list;
  }();
  return voices;
}

bool Available() {
  static const bool available = [] {
    auto ok = std::make_shared<std::atomic<bool>>(false);
    return RunOnSynthThread([ok] { *ok = detail::StartSynthesizer(); }, 30000) && ok->load();
  }();
  return available;
}

// Looks for the whole name first, then goes by the first letter. The order matters: "tS" is 16 in
// the table, but its first letter alone would give the default, 19.
int VisemeForPhoneme(const std::string& phoneme) {
  static const std::map<std::string, int> exact = {
      {"_", 0},   {"_:", 0},  {"_!", 0},  {"a", 1},   {"a#", 1},  {"@", 1},   {"@2", 1},  {"@5", 1},  {"V", 1},
      {"a2", 1},  {"A:", 2},  {"A@", 2},  {"aa", 2},  {"A", 2},   {"O", 3},   {"O:", 3},  {"O@", 3},  {"0", 3},
      {"e", 4},   {"E", 4},   {"eI", 4},  {"e@", 4},  {"U", 4},   {"E2", 4},  {"3", 5},   {"3:", 5},  {"@r", 5},
      {"i", 6},   {"i:", 6},  {"I", 6},   {"I2", 6},  {"I#", 6},  {"i@", 6},  {"j", 6},   {"i@3", 6}, {"w", 7},
      {"u:", 7},  {"u", 7},   {"U@", 7},  {"oU", 8},  {"o", 8},   {"o@", 8},  {"aU", 9},  {"OI", 10}, {"aI", 11},
      {"aI@", 11}, {"h", 12}, {"r", 13},  {"r-", 13}, {"l", 14},  {"s", 15},  {"z", 15},  {"S", 16},  {"Z", 16},
      {"tS", 16}, {"dZ", 16}, {"T", 17},  {"D", 17},  {"f", 18},  {"v", 18},  {"d", 19},  {"t", 19},  {"n", 19},
      {"t#", 19}, {"d#", 19}, {"k", 20},  {"g", 20},  {"N", 20},  {"x", 20},  {"p", 21},  {"b", 21},  {"m", 21},
  };
  if (phoneme.empty()) return 0;
  if (auto it = exact.find(phoneme); it != exact.end()) return it->second;
  // Other languages' phonemes: by their first letter.
  switch (phoneme[0]) {
    case 'a': case 'A': case '@': case 'V': case '&': return 1;
    case 'e': case 'E': return 4;
    case 'i': case 'I': case 'y': case 'Y': case 'j': return 6;
    case 'o': case 'O': case '0': return 3;
    case 'u': case 'U': case 'w': return 7;
    case 'h': return 12;
    case 'r': case 'R': return 13;
    case 'l': case 'L': return 14;
    case 's': case 'z': case 'c': return 15;
    case 'S': case 'Z': case 'C': return 16;
    case 'T': case 'D': return 17;
    case 'f': case 'v': return 18;
    case 'k': case 'g': case 'N': case 'x': case 'q': case 'G': case 'X': return 20;
    case 'p': case 'b': case 'm': case 'B': case 'F': return 21;
    case '_': case ' ': case ';': case ':': case '\'': case ',': return 0;
    default: return 19;
  }
}

// Ten steps up triple the speed and ten down divide it by three: 5 gives 303 and 8 gives 421. The
// limits flatten both ends, so 9 and 10 are both 450, and -8 to -10 are all 80.
int WordsPerMinute(int rate) {
  rate = std::clamp(rate, -10, 10);
  const double wpm = 175.0 * std::pow(3.0, rate / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

// 1000 units get 30000 + 50000 = 80000 ms. The cap of one hour is reached at 71400 units.
int WaveBoundMs(size_t units) {
  // The slowest voice at the slowest rate speaks about 2 units a second of
  // audio; the synthesiser makes audio at least ten times faster than
  // real time even on a busy machine.
  return static_cast<int>(std::min<size_t>(30000 + units * 50, 3600000));
}

// ---------------------------------------------------------------------------
// Speaking aloud

namespace {
constexpr uint32_t kHalfBytes = 4096;  // about 93 ms a half
constexpr size_t kHalfSamples = kHalfBytes / 2;
// Samples in the queue keep the rate they were made with, so this also limits how late a change of
// rate is heard.
constexpr size_t kAheadSamples = kSampleRate * 10;  // synthesis runs at most this far ahead
// Differs from 0 and 1, the numbers of the two halves, so the player can tell a wake from playback
// progress.
constexpr int kEventWake = 3;
}  // namespace

// Held by shared pointer, because jobs on the synthesis thread may still use it after their
// Speaker is gone.
struct Speaker::State : std::enable_shared_from_this<Speaker::State> {
  std::mutex mutex;
  std::condition_variable changed;
  std::string voiceId;
  // Atomic, as the synthesis callback reads it without the mutex.
  std::atomic<int> rate{0};
  int volume = 100;
  std::function<void()> notify;

  // Each job keeps the value it was posted with and compares it under the mutex.
  uint64_t generation = 0;  // a stop starts a new one; work of an old one is dropped
  int outstanding = 0;      // texts queued or being synthesised
  std::deque<int16_t> pcm;  // synthesised, not yet in the sound buffer
  // Runs on across stops; Stop moves the played count up to it instead of setting both to zero.
  int64_t written = 0;      // samples ever synthesised (of this generation)
  int64_t played = 0;       // samples that have been played
  // Events at the same sample keep the order they were added in, so a stream's start stays before
  // its end even when the text is empty.
  std::multimap<int64_t, SpeechEvent> pending;  // by sample
  std::deque<SpeechEvent> ready;
  bool paused = false;
  bool playing = false;
  bool exit = false;
  bool resetBuffer = false;
  // When the current stretch of speech was asked for; -1 in silence.
  int64_t speakTime = -1;
  int64_t firstAudioDelay = -1;

  std::shared_ptr<SoundDevice> device;
  std::unique_ptr<SoundBuffer> buffer;
  std::thread player;

  // Moves the events up to `sample` to the ready queue; call with the lock.
  bool ReleaseLocked(int64_t sample) {
    bool any = false;
    // The limit is included: the start event at sample 0 goes out while nothing has been played
    // yet.
    while (!pending.empty() && pending.begin()->first <= sample) {
      ready.push_back(pending.begin()->second);
      pending.erase(pending.begin());
      any = true;
    }
    return any;
  }
  // Events waiting in the ready queue don't count, so a caller should read once more after it sees
  // idle. Paused speech isn't idle, since its buffer still counts as playing.
  bool IdleLocked() const { return outstanding == 0 && pcm.empty() && !playing && pending.empty(); }
  // Call without the lock. The callback is copied under the lock but run outside it, because it
  // may well call NextEvent, which takes the same mutex.
  void Notify(bool any) {
    if (!any) return;
    std::function<void()> n;
    {
      std::lock_guard lock(mutex);
      n = notify;
    }
    if (n) n();
    changed.notify_all();
  }
  // The player sleeps either on the condition or on the sound buffer, so both have to be
  // signalled.
  void Wake() {
    changed.notify_all();
    if (buffer) buffer->SignalEvent(kEventWake);
  }
  void PlayerLoop();
};

namespace {

// Feeds one text of a Speaker to its queue.
class SpeakerSink : public SynthSink {
 public:
  // The base is the sample count at which this text starts; it turns positions within the text
  // into positions in the whole stream.
  SpeakerSink(std::shared_ptr<Speaker::State> s, uint64_t generation, int64_t base)
      : s_(std::move(s)), generation_(generation), base_(base) {}
  bool Audio(const int16_t* samples, int count) override {
    std::unique_lock lock(s_->mutex);
    // Holds the synthesis thread while ten seconds are waiting. The player signals after each half
    // it fills, and a stop or the destructor ends the wait as well. A piece goes in whole, so the
    // queue can pass the limit by less than one piece.
    s_->changed.wait(lock, [&] { return Stale() || s_->exit || s_->pcm.size() < kAheadSamples; });
    if (Stale() || s_->exit) return false;
    s_->pcm.insert(s_->pcm.end(), samples, samples + count);
    s_->written += count;
    lock.unlock();
    s_->Wake();
    return true;
  }
  void Event(int64_t sample, const SpeechEvent& event) override {
    std::lock_guard lock(s_->mutex);
    if (!Stale()) s_->pending.emplace(base_ + sample, event);
  }
  bool Cancelled() override {
    std::lock_guard lock(s_->mutex);
    return Stale() || s_->exit;
  }
  int64_t Written() {
    std::lock_guard lock(s_->mutex);
    return s_->written;
  }

 private:
  // Call with the lock.
  bool Stale() const { return s_->generation != generation_; }
  std::shared_ptr<Speaker::State> s_;
  uint64_t generation_;
  int64_t base_;
};

}  // namespace

// Treats the sound buffer as two halves: while one plays, the other is refilled. The sound device
// signals when playback enters a half, which means that the other one has been heard; its end
// position is then the new played count. The lock is held except while waiting or notifying, so
// after each of these the state is looked at afresh.
void Speaker::State::PlayerLoop() {
  int current = -1;           // half being played
  int64_t halfEnd[2] = {0, 0};  // sample after the last one in each half
  bool halfAudio[2] = {false, false};
  auto fill = [&](int half) {
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    if (!buffer->Lock(half * kHalfBytes, kHalfBytes, &p1, &n1, &p2, &n2)) return;
    auto* out = reinterpret_cast<int16_t*>(p1);
    size_t n = std::min(pcm.size(), kHalfSamples);
    std::copy(pcm.begin(), pcm.begin() + n, out);
    // Silence fills the rest, or the half would play old samples again.
    std::fill(out + n, out + kHalfSamples, int16_t(0));
    pcm.erase(pcm.begin(), pcm.begin() + n);
    halfAudio[half] = n > 0;
    // Counts on from the other half, without the padding. With 5000 samples from 0, the halves end
    // at 2048 and 4096, and the next fill of the first half ends at 5000.
    halfEnd[half] = (half == 0 ? std::max(halfEnd[1], played) : std::max(halfEnd[0], played)) + n;
    buffer->Unlock();
  };
  std::unique_lock lock(mutex);
  for (;;) {
    if (exit) break;
    if (resetBuffer) {
      resetBuffer = false;
      if (buffer) buffer->Stop();
      playing = false;
      current = -1;
      // Stop waits for this.
      changed.notify_all();
    }
    if (!playing) {
      // Idle: release what needs no audio (empty texts), then wait for audio.
      bool any = ReleaseLocked(played);
      if (any) {
        // Notify takes the mutex itself. The state may have changed by the time the lock is back,
        // so the loop starts over.
        lock.unlock();
        Notify(true);
        lock.lock();
        continue;
      }
      // Waits for enough to fill both halves, so playback doesn't start with a gap; once no text
      // is outstanding, whatever is left will do.
      const bool startable = !paused && !pcm.empty() && (pcm.size() >= kHalfSamples * 2 || outstanding == 0);
      if (!startable) {
        changed.wait(lock);
        continue;
      }
      if (!buffer) {  // no sound output: the speech is dropped as if played
        // The next pass then releases the events up to here.
        played += static_cast<int64_t>(pcm.size());
        pcm.clear();
        continue;
      }
      // Clears the ends of an earlier run, from which the first fill would otherwise count on.
      halfEnd[0] = halfEnd[1] = played;
      fill(0);
      fill(1);
      buffer->SetCurrentPosition(0);
      // Marks that the first signal for half 0 is only the start of playback.
      current = -1;
      playing = true;
      if (firstAudioDelay < 0 && speakTime >= 0) firstAudioDelay = Clock().NowMs() - speakTime;
      buffer->Play();
      continue;
    }
    if (paused) {
      buffer->Stop();
      // A wake while still paused keeps waiting here. Going on plays the same buffer further, with
      // its position left as it was.
      changed.wait(lock, [&] { return !paused || exit || resetBuffer; });
      if (!paused && !exit && !resetBuffer) buffer->Play();
      continue;
    }
    SoundBuffer* b = buffer.get();
    lock.unlock();
    const int event = b->WaitForEvent(-1);
    lock.lock();
    if (event != 0 && event != 1) continue;  // a wake: look at the state again
    // The state may have changed during the wait, and a signal from before a stop must not count
    // as played audio.
    if (resetBuffer || paused || exit) continue;
    const int done = event == 0 ? 1 : 0;  // entering half k means the other one was played
    // No half has been heard yet, so nothing is refilled or released.
    if (current == -1 && event == 0) {
      current = 0;
      continue;
    }
    current = event;
    // Never goes back, even if the half held only silence.
    played = std::max(played, halfEnd[done]);
    bool any = ReleaseLocked(played);
    // Asked before the refill, which may take the last samples out of the queue.
    const bool more = !pcm.empty() || outstanding > 0;
    fill(done);
    changed.notify_all();
    // Ends only when both halves hold nothing but silence, so the last real samples have been
    // heard in full.
    if (!more && !halfAudio[0] && !halfAudio[1]) {
      buffer->Stop();
      playing = false;
      speakTime = -1;
      // Brings the count level with what was made, so events filed at the very end, such as the
      // stream end, come out too.
      any = ReleaseLocked(played = std::max(played, written)) || any;
    }
    if (any) {
      lock.unlock();
      Notify(true);
      lock.lock();
    }
  }
  if (buffer) buffer->Stop();
}

// Passing offset 0 signals event 0 and passing 4096 signals event 1. The thread starts last
// because it uses the buffer at once. Without a device the buffer stays null and speech is dropped
// silently, though its events still come.
Speaker::Speaker() : state_(std::make_shared<State>()) {
  state_->device = OpenSoundDevice();
  if (state_->device) state_->buffer = state_->device->CreateBuffer(NativeFormat(), 2 * kHalfBytes);
  if (state_->buffer) state_->buffer->SetNotifications({{0, 0}, {kHalfBytes, 1}});
  state_->player = std::thread([s = state_.get()] { s->PlayerLoop(); });
}

// Raising the generation makes jobs still queued or running end early. The join waits for a
// callback in progress, so a Speaker must not be destroyed from its own callback.
Speaker::~Speaker() {
  {
    std::lock_guard lock(state_->mutex);
    state_->exit = true;
    state_->generation++;
    state_->notify = nullptr;
  }
  state_->Wake();
  state_->player.join();
  // Goes only after the player has ended. A late job may still hold the state and finds no buffer
  // to signal.
  state_->buffer.reset();
}

// An unknown id leaves the voice as it was. A text takes the voice set when Speak is called.
bool Speaker::SelectVoice(const std::string& id) {
  const auto& voices = Voices();
  if (std::none_of(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == id; })) return false;
  std::lock_guard lock(state_->mutex);
  state_->voiceId = id;
  return true;
}
const std::string& Speaker::VoiceId() const { return state_->voiceId; }
// Heard even in a text under way, as jobs hold a pointer to this value.
void Speaker::SetRate(int rate) { state_->rate = std::clamp(rate, -10, 10); }
int Speaker::Rate() const { return state_->rate; }
// Copied by Speak, so it applies to later texts only.
void Speaker::SetVolume(int volume) {
  std::lock_guard lock(state_->mutex);
  state_->volume = std::clamp(volume, 0, 100);
}
int Speaker::Volume() const {
  std::lock_guard lock(state_->mutex);
  return state_->volume;
}
// The callback runs on the player thread. It shouldn't call Stop, which would then wait for its
// own thread until the five seconds are up.
void Speaker::SetNotify(std::function<void()> notify) {
  std::lock_guard lock(state_->mutex);
  state_->notify = std::move(notify);
}

void Speaker::Speak(std::u16string text) {
  detail::SynthRequest request;
  uint64_t generation;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->speakTime < 0) {  // a stream out of silence
      state_->speakTime = Clock().NowMs();
      state_->firstAudioDelay = -1;
    }
    // Counted before the job is posted, so the speaker isn't idle in between.
    state_->outstanding++;
    generation = state_->generation;
    request.voiceId = state_->voiceId;
    request.volume = state_->volume;
  }
  request.text = std::move(text);
  request.rate = &state_->rate;
  detail::Post([s = state_, request = std::move(request), generation] {
    int64_t base;
    {
      std::lock_guard lock(s->mutex);
      // Read when the job runs, not when it is posted: texts queued ahead still add samples until
      // then.
      base = s->written;
      if (s->generation == generation) s->pending.emplace(base, SpeechEvent{SpeechEvent::kStreamStart});
    }
    SpeakerSink sink(s, generation, base);
    if (!request.text.empty()) detail::Synthesize(request, sink);
    {
      std::lock_guard lock(s->mutex);
      if (s->generation == generation) {
        s->pending.emplace(s->written, SpeechEvent{SpeechEvent::kViseme});
        s->pending.emplace(s->written, SpeechEvent{SpeechEvent::kStreamEnd});
      }
      // Done for a stopped text too, because Speak counted it; otherwise the speaker would never
      // be idle again.
      s->outstanding--;
    }
    // Needed even without new audio: a speech shorter than the buffer starts only once nothing is
    // outstanding.
    s->Wake();
  });
}

// Events not yet read are dropped too. A job under way may take a little longer to notice, so the
// speaker can be busy for a moment after this returns.
void Speaker::Stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->generation++;
    state_->pcm.clear();
    state_->pending.clear();
    state_->ready.clear();
    // Skips what was made but not heard, so the next text's events, which count from the written
    // total, come at the right time.
    state_->played = state_->written;
    state_->paused = false;
    state_->resetBuffer = true;
    state_->speakTime = -1;
    state_->firstAudioDelay = -1;
  }
  state_->Wake();
  // The player drops the buffer's audio before anything new is spoken.
  std::unique_lock lock(state_->mutex);
  // Bounded, so a stuck sound device can't block the caller for good.
  state_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !state_->resetBuffer; });
}

// Also works before the sound starts: the player doesn't begin while this is set.
void Speaker::Pause() {
  {
    std::lock_guard lock(state_->mutex);
    state_->paused = true;
  }
  state_->Wake();
}
void Speaker::Resume() {
  {
    std::lock_guard lock(state_->mutex);
    state_->paused = false;
  }
  state_->Wake();
}
bool Speaker::IsPaused() const {
  std::lock_guard lock(state_->mutex);
  return state_->paused;
}
bool Speaker::IsIdle() const {
  std::lock_guard lock(state_->mutex);
  return state_->IdleLocked();
}
// Speech that is paused keeps this waiting for the full bound, then gives false.
bool Speaker::WaitUntilIdle(int boundMs) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state_->IdleLocked(); });
}
// Leaves the argument untouched when nothing is ready.
bool Speaker::NextEvent(SpeechEvent& event) {
  std::lock_guard lock(state_->mutex);
  if (state_->ready.empty()) return false;
  event = state_->ready.front();
  state_->ready.pop_front();
  return true;
}
int64_t Speaker::FirstAudioDelayMs() const {
  std::lock_guard lock(state_->mutex);
  return state_->firstAudioDelay;
}

// ---------------------------------------------------------------------------
// Speaking into a file

namespace {

// Lowest byte first: 36 in 4 bytes is 24 00 00 00 (hexadecimal).
void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes the synthesiser's audio as a WAV file of the wanted format,
// converting on the way (linear interpolation between native samples).
class WaveSink : public SynthSink {
 public:
  // The step is how many native samples one output sample covers: with a native rate of 22050, 0.5
  // for 44100 and about 2.76 for 8000.
  WaveSink(std::FILE* file, PcmFormat format, const std::atomic<bool>& cancel)
      : file_(file), format_(format), cancel_(cancel), step_(double(kSampleRate) / format.sampleRate) {}
  bool Audio(const int16_t* samples, int count) override {
    if (format_ == NativeFormat()) {  // as it comes (the samples are little-endian already)
      const size_t bytes = static_cast<size_t>(count) * 2;
      if (std::fwrite(samples, 1, bytes, file_) != bytes) failed_ = true;
      bytes_ += bytes;
      return !failed_;
    }
    out_.clear();
    for (int i = 0; i < count; ++i) {
      // The position runs from 0 at the previous input sample to 1 at this one. With a step of 0.5
      // the first input gives one output (1.0), and each later one gives two (0.5 and 1.0).
      // Position and last sample are kept between calls, so pieces join without a jump.
      const double next = samples[i];
      // Output samples that fall between the previous input sample and this one.
      while (position_ <= 1.0) {
        Put(last_ + (next - last_) * position_);
        position_ += step_;
      }
      position_ -= 1.0;
      last_ = next;
    }
    if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) failed_ = true;
    bytes_ += out_.size();
    // A failed write is remembered, and the false ends the synthesis.
    return !failed_;
  }
  void Event(int64_t, const SpeechEvent&) override {}
  bool Cancelled() override { return cancel_.load(); }
  bool Failed() const { return failed_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  void Put(double value) {
    const int v = std::clamp(static_cast<int>(std::lround(value)), -32768, 32767);
    for (int c = 0; c < format_.channels; ++c) {
      if (format_.bitsPerSample == 8) {
        // 8 bit samples are unsigned in WAV: -32768 becomes 0, 0 becomes 128 and 32767 becomes
        // 255.
        out_ += static_cast<char>((v >> 8) + 128);
      } else {
        out_ += static_cast<char>(v & 0xFF);
        out_ += static_cast<char>((v >> 8) & 0xFF);
      }
    }
  }
  std::FILE* file_;
  PcmFormat format_;
  // Refers to the flag in the record that also owns this sink, so it lives as long.
  const std::atomic<bool>& cancel_;
  double step_;
  double position_ = 1.0;  // the first output sample is the first input sample
  double last_ = 0;
  std::string out_;
  uint64_t bytes_ = 0;
  bool failed_ = false;
};

// 36 is the rest of the 44 byte header after its first 8 bytes. A padding byte counts in the outer
// size only: 5 bytes of data give 42 there and 5 in the data size.
std::string WaveHeader(const PcmFormat& f, uint32_t dataBytes) {
  std::string h = "RIFF";
  PutLE(h, 36 + dataBytes + (dataBytes & 1), 4);
  h += "WAVEfmt ";
  PutLE(h, 16, 4);
  PutLE(h, 1, 2);
  PutLE(h, f.channels, 2);
  PutLE(h, f.sampleRate, 4);
  PutLE(h, f.AvgBytesPerSec(), 4);
  PutLE(h, f.BlockAlign(), 2);
  PutLE(h, f.bitsPerSample, 2);
  h += "data";
  PutLE(h, dataBytes, 4);
  return h;
}

}  // namespace

bool Speaker::SpeakToWave(const std::u16string& text, const std::string& path, int sampleRate, int bits,
                          int channels, int boundMs) {
  const PcmFormat format{sampleRate, channels, bits};
  if (!format.IsValid() || path.empty()) return false;
  namespace fs = std::filesystem;
  const fs::path target(path);
  // Everything the synthesis touches lives in one shared record, so that a
  // synthesis that overran its bound can end on its own after we gave up.
  struct Job {
    std::string part;
    std::FILE* file = nullptr;
    std::atomic<bool> cancel{false};
    std::unique_ptr<WaveSink> sink;
    bool synthesised = false;
    // Set once the file is in its final place.
    bool keep = false;
    // Runs when the last holder lets go, which after a timeout may be the synthesis thread; until
    // then the file stays open for it.
    ~Job() {
      if (file) std::fclose(file);
      if (!keep && !part.empty()) ::unlink(part.c_str());
    }
  };
  auto job = std::make_shared<Job>();
  // In the target's own folder, so the rename stays within one file system. "speech.wav" becomes
  // ".speech.wav.part" and six characters that mkstemp fills in.
  job->part = (target.parent_path() / ("." + target.filename().string() + ".partXXXXXX")).string();
  const int fd = ::mkstemp(job->part.data());
  if (fd < 0) {
    // No file was made, so there is nothing to delete.
    job->part.clear();
    return false;
  }
  job->file = ::fdopen(fd, "wb");
  if (!job->file) {
    ::close(fd);
    return false;
  }
  // Holds the place with a size of 0; the real header has the same length and is written over it
  // later.
  if (std::fwrite(WaveHeader(format, 0).data(), 1, 44, job->file) != 44) return false;
  job->sink = std::make_unique<WaveSink>(job->file, format, job->cancel);
  detail::SynthRequest request;
  {
    std::lock_guard lock(state_->mutex);
    request.voiceId = state_->voiceId;
    request.volume = state_->volume;
  }
  request.text = text;
  request.rate = &state_->rate;
  auto st = state_;  // keeps the rate alive for the synthesis
  const bool inTime = RunOnSynthThread(
      [job, st, request] { job->synthesised = request.text.empty() || detail::Synthesize(request, *job->sink); },
      boundMs < 0 ? WaveBoundMs(text.size()) : boundMs, &job->cancel);
  // The sizes in the header have 32 bits; this limit leaves room for the 36 and the padding byte.
  if (!inTime || !job->synthesised || job->sink->Failed() || job->sink->Bytes() >= 0xFFFFFF00u) return false;
  const uint32_t bytes = static_cast<uint32_t>(job->sink->Bytes());
  std::FILE* file = job->file;
  // An odd number of bytes, possible with 8 bit mono, is padded to an even one.
  bool ok = !(bytes & 1) || std::fputc(0, file) != EOF;
  ok = ok && std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(WaveHeader(format, bytes).data(), 1, 44, file) == 44;
  // On disk before the rename, so a crash can't leave the target's name on an incomplete file.
  ok = ok && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  // Cleared first, so the record doesn't close the file a second time.
  job->file = nullptr;
  // The close comes first in the expression, so it happens even after an earlier failure.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) return false;
  std::error_code ec;
  // Replaces an existing target in one step; up to here the old file is untouched.
  fs::rename(job->part, target, ec);
  if (ec) return false;
  job->keep = true;
  return true;
}

}  // namespace orv::tts
