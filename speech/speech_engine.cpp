/*
 * Wraps one synthesiser speaker behind a shared instance and keeps the stopped and paused flags
 * its user works with. Create stores the receiver, Init makes the speaker and its notification,
 * and SelectVoice sets the voice; after that Speak runs asynchronously and the receiver fetches
 * the results with NextEvent. Term undoes Init, and the destructor calls it.
 */
#include "speech/speech_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <map>

#include "foundation/codepage.h"
#include "speech/voice_languages.h"

namespace {
CSpeechEngine* g_engine = nullptr;
}

CSpeechEngine* CSpeechEngine::GetInstance() {
  if (!g_engine) g_engine = new CSpeechEngine;
  return g_engine;
}

void CSpeechEngine::DeleteInstance() {
  delete g_engine;
  g_engine = nullptr;
}

CSpeechEngine::~CSpeechEngine() { Term(); }

std::vector<CVoiceToken> CSpeechEngine::EnumerateVoices() {
  std::vector<CVoiceToken> tokens;
  for (const auto& voice : orv::tts::Voices()) {
    CVoiceToken token{voice.id, voice.name, talvex::LanguageAttribute(voice.languages), ""};
    // A voice whose languages give no attribute is left out of the list.
    if (!token.language.empty()) tokens.push_back(std::move(token));
  }
  // Within a language, the voice of its first region leads (American before
  // Caribbean English), as a list's first voice is the one chosen by default.
  std::map<int, size_t> firstSeen;
  // emplace keeps the first index it gets, so a language ranks where its first voice stood.
  for (size_t i = 0; i < tokens.size(); ++i)
    firstSeen.emplace(talvex::PrimaryLanguage(talvex::ParseLanguageId(tokens[i].language)), i);
  auto key = [&](const CVoiceToken& t) {
    const uint32_t id = talvex::ParseLanguageId(t.language);
    // The bits from 10 up are the region: 0x0409 >> 10 is 1 and sorts first, 0x2409 >> 10 is 9 and
    // sorts after it.
    return std::make_pair(firstSeen[talvex::PrimaryLanguage(id)], (id >> 10) == 1 ? 0 : 1);
  };
  std::stable_sort(tokens.begin(), tokens.end(),
                   [&](const CVoiceToken& a, const CVoiceToken& b) { return key(a) < key(b); });
  return tokens;
}

bool CSpeechEngine::Create(QObject* notify, const CVoiceToken* token) {
  // Must be stored before Init, which copies it into the callback.
  m_pNotify = notify;
  return Init() && SelectVoice(token);
}

bool CSpeechEngine::Init() {
  if (!orv::tts::Available()) return false;
  // A second Init keeps the speaker with its rate and volume and renews just the notification.
  if (!m_pSpeaker) {
    m_pSpeaker = std::make_unique<orv::tts::Speaker>();
    m_pSpeaker->SetRate(0);
    m_pSpeaker->SetVolume(100);
  }
  // Events are posted from the speaker's thread; the notification object is
  // looked at on the user-interface thread only.
  QPointer<QObject> target = m_pNotify;
  m_pSpeaker->SetNotify([target] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target] {
          if (target) QCoreApplication::postEvent(target, new QEvent(kSpeechEventType));
        },
        Qt::QueuedConnection);
  });
  return true;
}

bool CSpeechEngine::SelectVoice(const CVoiceToken* token) {
  // Choosing the voice already in use leaves a running speech alone; another voice stops it first.
  if (!m_pSpeaker || !token || token->id == m_strVoice) return true;
  m_pSpeaker->Stop();
  m_pSpeaker->SelectVoice(token->id);
  m_strVoice = token->id;
  m_nStreamFormat = talvex::StreamFormatForRate(GetVoiceRate(token));
  // The synthesiser's output is always 22 kHz 16-bit mono; the sound layer
  // plays whatever format the voice has.
  return true;
}

int CSpeechEngine::GetVoiceRate(const CVoiceToken* token) {
  return token ? talvex::VoiceRate(token->frequency, token->name) : 22050;
}

std::string CSpeechEngine::GetVoiceLanguage(const CVoiceToken* token) { return token ? token->language : ""; }

bool CSpeechEngine::ReadTextFile(const std::string& path, std::u16string& text) {
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  auto decoder = QStringDecoder(QStringDecoder::Utf8);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) decoded = QString::fromStdString(FromLegacy(bytes.toStdString()));
  text = decoded.toStdU16String();
  return true;
}

bool CSpeechEngine::Speak(const std::string& text, bool isFile, const std::u16string* wide) {
  m_bStopped = false;
  if (!m_pSpeaker) return true;
  // While paused the given text is not looked at, as the interrupted speech simply goes on.
  if (!m_bPaused) {
    std::u16string words;
    if (isFile) {
      // A file that cannot be read is an empty speech, so that its end
      // event brings the dialog back to the stopped state.
      ReadTextFile(text, words);
    } else {
      words = wide ? *wide : QString::fromStdString(text).toStdU16String();
    }
    // An empty text cuts off a running speech; the empty speech queued next then has nothing to
    // wait for.
    if (words.empty() && !m_pSpeaker->IsIdle()) m_pSpeaker->Stop();
    m_pSpeaker->Speak(std::move(words));
  }
  m_bPaused = false;
  m_pSpeaker->Resume();
  return true;
}

bool CSpeechEngine::SpeakToWaveFile(const std::string& text, const std::string& wavePath, int samplesPerSec,
                                    int bitsPerSample, int channels, bool isFile, const std::u16string* wide) {
  if (!m_pSpeaker) return false;
  std::u16string words;
  if (isFile) {
    // Unlike in Speak, an unreadable file is a failure here, because no WAV file would come of it.
    if (!ReadTextFile(text, words)) return false;
  } else {
    words = wide ? *wide : QString::fromStdString(text).toStdU16String();
  }
  return m_pSpeaker->SpeakToWave(words, wavePath, samplesPerSec, bitsPerSample, channels);
}

bool CSpeechEngine::TogglePause() {
  if (m_bStopped || !m_pSpeaker) return true;
  if (m_bPaused) {
    m_pSpeaker->Resume();
    m_bPaused = false;
  } else {
    m_pSpeaker->Pause();
    m_bPaused = true;
  }
  return true;
}

void CSpeechEngine::Stop() {
  if (m_pSpeaker) m_pSpeaker->Stop();
  // The flags change at once, without waiting for an end event.
  m_bPaused = false;
  m_bStopped = true;
}

bool CSpeechEngine::SetRate(int rate) {
  if (!m_pSpeaker || rate < -10 || rate > 10) return false;
  m_pSpeaker->SetRate(rate);
  return true;
}

const CSpeechEngine::VoiceStatus* CSpeechEngine::GetStatus() const { return m_pSpeaker ? &m_status : nullptr; }

bool CSpeechEngine::NextEvent(orv::tts::SpeechEvent& event) {
  if (!m_pSpeaker || !m_pSpeaker->NextEvent(event)) return false;
  // The word's place is noted before the event is handed out, so GetStatus matches the event just
  // taken.
  if (event.kind == orv::tts::SpeechEvent::kWord) {
    m_status.inputWordPos = event.position;
    m_status.inputWordLen = event.length;
  }
  return true;
}

bool CSpeechEngine::Term() {
  if (m_pSpeaker) {
    // The callback goes first, so that the speaker cannot call it while being destroyed.
    m_pSpeaker->SetNotify(nullptr);
    m_pSpeaker.reset();
  }
  // With the old id kept, SelectVoice would take the voice as already set and skip it on a new
  // speaker.
  m_strVoice.clear();
  return true;
}
