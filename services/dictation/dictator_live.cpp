// Live dictation: the sound input at the recogniser's own format (16 kHz
// mono 16-bit) runs through a capture ring into the recogniser. The
// device's thread only fills the ring and counts an event; the user-
// interface thread takes the captured blocks, feeds them and keeps the
// results until the owner takes them with ProcessEvents.
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <deque>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/asr/asr.h"
#include "platform/sound/capture/capture.h"
#include "services/dictation/dictator.h"

// Whether m_pBuffer is set decides if the input is listening. Start builds the chain from
// recogniser to device to ring, and Stop takes the ring and the recogniser down again but leaves
// m_events, so results of a stopped session can still be taken.
class CDictator::LiveInput : public QObject {
 public:
  // An eighth of a second per block, two seconds of ring.
  static constexpr uint32_t kBlockBytes = orv::asr::Recognizer::kSampleRate / 8 * 2;
  // At 16 kHz a block is 4000 bytes and the ring 64000, so the user-interface thread can be busy
  // for nearly two seconds before unread sound fills it.
  static constexpr int kBlocks = 16;

  LiveInput(QObject* owner, const std::string& recognizer, const std::string& profile)
      : m_pOwner(owner), m_strRecognizer(recognizer), m_strProfile(profile) {
    // Non-blocking, so a read with no count waiting returns at once instead of stalling the user
    // interface. If the descriptor cannot be made there is no notifier, and Start refuses.
    m_nEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nEventFd >= 0) {
      m_pNotifier = new QSocketNotifier(m_nEventFd, QSocketNotifier::Read, this);
      connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnDeviceEvent(); });
    }
  }
  ~LiveInput() override {
    m_pBuffer.reset();  // the device's thread ends here
    // The order matters: the buffer's sink writes to the descriptor and the notifier watches it,
    // so both must be gone before it is closed.
    delete m_pNotifier;
    if (m_nEventFd >= 0) ::close(m_nEventFd);
  }

  bool Start() {
    if (m_pBuffer) return true;
    if (m_nEventFd < 0) return false;
    // A recogniser kept from a start that failed later, at the device for instance, is used again
    // unless Use has dropped it for another pair.
    if (!m_pRecognizer) m_pRecognizer = orv::asr::Recognizer::Open(m_strRecognizer, m_strProfile, true);
    if (!m_pRecognizer) return false;
    m_pDevice = orv::OpenCaptureDevice(orv::asr::AudioInputName());
    if (!m_pDevice) return false;
    const orv::PcmFormat format{orv::asr::Recognizer::kSampleRate, 1, 16};
    m_pBuffer = m_pDevice->CreateBuffer(format, kBlockBytes * kBlocks);
    if (!m_pBuffer) return false;
    std::vector<uint32_t> offsets;
    // Marks the last byte of each block: 3999, 7999 and so on up to 63999.
    for (int i = 0; i < kBlocks; ++i) offsets.push_back(kBlockBytes * (i + 1) - 1);
    m_pBuffer->SetNotifications(offsets);
    // The sink captures a copy of the descriptor, not this object, so the device's thread touches
    // none of the members.
    const int fd = m_nEventFd;
    m_pBuffer->SetEventSink([fd](orv::CaptureEvent) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    });
    if (!m_pBuffer->Start()) {
      m_pBuffer.reset();
      return false;
    }
    return true;
  }

  // Stops listening; what was said up to now still comes out as a phrase.
  void Stop() {
    if (!m_pBuffer) return;
    m_pBuffer->Stop();
    // Needs both the ring and the recogniser, so it comes after the device stops adding sound and
    // before either is released. Finish then closes the last phrase over everything that was fed.
    Drain();
    m_pBuffer.reset();
    if (m_pRecognizer) {
      std::vector<orv::asr::Event> events;
      m_pRecognizer->Finish(events);
      Queue(events);
      m_pRecognizer.reset();  // the next start begins a new stream
    }
  }

  bool IsListening() const { return m_pBuffer != nullptr; }
  // Takes effect from the next start (a stopped input has no recogniser open).
  void Use(const std::string& recognizer, const std::string& profile) {
    // A running session keeps its recogniser and profile; the new pair is ignored, not remembered,
    // so it has to be given again before the next start.
    if (IsListening()) return;
    if (recognizer != m_strRecognizer || profile != m_strProfile) m_pRecognizer.reset();
    m_strRecognizer = recognizer;
    m_strProfile = profile;
  }

  bool TakeEvent(orv::asr::Event& event) {
    if (m_events.empty()) return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
  }

 private:
  void OnDeviceEvent() {
    uint64_t count = 0;
    // Reading sets the counter back to zero, so several block notices may arrive as one call.
    // Nothing is lost by that, because Drain takes all that is waiting and not just one block.
    [[maybe_unused]] ssize_t n = ::read(m_nEventFd, &count, sizeof count);
    Drain();
  }

  // Feeds every whole sample waiting in the ring.
  void Drain() {
    if (!m_pBuffer || !m_pRecognizer) return;
    // Clears the lowest bit to keep to whole 16-bit samples: with 4001 bytes waiting, 4000 are
    // taken and the odd one stays for the next round.
    uint32_t available = m_pBuffer->Available() & ~1u;
    while (available > 0) {
      const uint8_t* part[2] = {nullptr, nullptr};
      uint32_t size[2] = {0, 0};
      // A stretch that runs over the end of the ring comes in two parts: 8000 bytes from position
      // 60000 are 4000 at the end and 4000 at the start. They are fed in that order to keep the
      // sound continuous.
      if (!m_pBuffer->Lock(m_pBuffer->ReadCursor(), available, &part[0], &size[0], &part[1], &size[1])) break;
      std::vector<orv::asr::Event> events;
      for (int i = 0; i < 2; ++i) {
        if (!part[i] || size[i] < 2) continue;
        std::vector<int16_t> samples(size[i] / 2);
        std::memcpy(samples.data(), part[i], samples.size() * 2);
        m_pRecognizer->Feed(samples.data(), samples.size(), events);
      }
      // Released only after both parts were copied and fed, since the space may then be filled
      // with new sound.
      m_pBuffer->Release(available);
      Queue(events);
      // Sound keeps arriving while the recogniser works, so the amount is read afresh until
      // nothing is left.
      available = m_pBuffer->Available() & ~1u;
    }
  }

  void Queue(std::vector<orv::asr::Event>& events) {
    bool any = false;
    for (orv::asr::Event& e : events) {
      if (e.kind != orv::asr::EventKind::Recognition && e.kind != orv::asr::EventKind::Hypothesis) continue;
      m_events.push_back(std::move(e));
      any = true;
    }
    // One event is posted for the whole batch, not one per result. Qt deletes a posted event, so
    // it must come from new. Without an owner the results just stay queued.
    if (any && m_pOwner) QCoreApplication::postEvent(m_pOwner, new QEvent(kDictatorEventType));
  }

  QObject* m_pOwner;
  std::string m_strRecognizer, m_strProfile;
  int m_nEventFd = -1;
  QSocketNotifier* m_pNotifier = nullptr;
  std::shared_ptr<orv::CaptureDevice> m_pDevice;
  std::unique_ptr<orv::CaptureBuffer> m_pBuffer;
  std::unique_ptr<orv::asr::Recognizer> m_pRecognizer;
  std::deque<orv::asr::Event> m_events;
};

// Switching off cannot fail. Switching on while already listening changes nothing and answers
// true, because Use and Start both leave a running session alone. The owner is handed over only
// when the LiveInput is made.
bool CDictator::SetDictation(bool on) {
  if (!m_bRecognizer) return true;  // nothing to switch
  if (!on) {
    if (m_pLive) m_pLive->Stop();
    return true;
  }
  // The profile chosen now (its adaptation and words) is what the next start opens.
  if (m_pLive) m_pLive->Use(m_strRecognizer, m_strProfile);
  if (!m_pLive) m_pLive = std::make_shared<LiveInput>(m_pOwner, m_strRecognizer, m_strProfile);
  return m_pLive->Start();
}

// Without a recogniser SetDictation answers true, so the flag flips then as well.
bool CDictator::ToggleMic() {
  const bool on = !m_bMicOn;
  if (!SetDictation(on)) return false;
  m_bMicOn = on;
  return true;
}

bool CDictator::IsListening() const { return m_pLive && m_pLive->IsListening(); }

// Each call replaces both texts, so read them before calling again. If two events were posted and
// the first call took all results, the second call leaves both texts empty.
bool CDictator::ProcessEvents() {
  m_strText.clear();
  m_strHypothesis.clear();
  orv::asr::Event event;
  while (m_pLive && m_pLive->TakeEvent(event)) {
    if (event.kind == orv::asr::EventKind::Recognition) {
      if (!event.phrase.text.empty()) m_strText += event.phrase.text + " ";
    } else {
      m_strHypothesis = event.phrase.text;
    }
  }
  return true;
}

std::vector<orv::asr::UserWord> CDictator::UserWords() const { return orv::asr::UserWords(m_strProfile); }

bool CDictator::AddUserWord(const std::string& word, const std::string& phones, int* why) {
  auto fail = [why](int id) {
    if (why) *why = id;
    return false;
  };
  // The checks run in this order and the first that fails sets the reason; on success `why` is
  // left untouched.
  if (!orv::asr::ProfileStore::Exists(m_strProfile)) return fail(kMsgNoProfileForWords);
  const std::string w = orv::asr::NormalizeWord(word), p = orv::asr::NormalizePhones(phones);
  if (w.empty()) return fail(kMsgBadWord);
  if (p.empty()) return fail(kMsgBadPhones);
  // The whole list is read, changed and written back. Words are compared in normalised form, so
  // another spelling that normalises the same replaces the entry instead of adding a second one.
  std::vector<orv::asr::UserWord> words = UserWords();
  auto it = std::find_if(words.begin(), words.end(), [&](const auto& u) { return u.word == w; });
  if (it != words.end()) it->phones = p;
  else words.push_back({w, p});
  return orv::asr::SetUserWords(m_strProfile, words) || fail(kMsgWordsNotSaved);
}

bool CDictator::RemoveUserWord(const std::string& word) {
  const std::string w = orv::asr::NormalizeWord(word);
  std::vector<orv::asr::UserWord> words = UserWords();
  auto it = std::find_if(words.begin(), words.end(), [&](const auto& u) { return u.word == w; });
  // An unknown word answers false without writing the list.
  if (it == words.end()) return false;
  words.erase(it);
  return orv::asr::SetUserWords(m_strProfile, words);
}

std::string CDictator::ProposePronunciation(const std::string& word) const {
  std::string phones = orv::asr::DictionaryPronunciation(m_strRecognizer, word);
  return phones.empty() ? orv::asr::GuessPronunciation(word) : phones;
}
