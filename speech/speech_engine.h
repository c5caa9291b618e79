// CSpeechEngine: the text-to-speech library's one door to the synthesiser
// (platform/tts). It owns one voice that speaks through the sound output,
// speaks text or text files aloud or into WAV files, pauses, resumes and
// stops, and hands the synthesiser's events to the speech dialog: it posts
// a speech event (kSpeechEventType) to the notification object, which then
// takes the events with NextEvent. No user interface of its own.
#pragma once
#include <QEvent>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/tts/tts.h"

class QObject;

// WM_SPEECH_EVENT.
constexpr QEvent::Type kSpeechEventType = static_cast<QEvent::Type>(QEvent::User + 0x1E);

// A voice of the voice category: what the voice list keeps per entry.
struct CVoiceToken {
  std::string id;         // the synthesiser's voice
  std::string name;       // the description shown in the list
  std::string language;   // the "Language" attribute: hexadecimal ids separated by ";"
  std::string frequency;  // the "Frequency" value ("" when the voice has none)
};

class CSpeechEngine {
 public:
  // Event ids of the speech event record.
  enum : int { kStartInputStream = 1, kEndInputStream = 2, kWordBoundary = 5, kViseme = 8 };
  struct VoiceStatus {
    int inputWordPos = 0;
    int inputWordLen = 0;
  };

  static CSpeechEngine* GetInstance();
  static void DeleteInstance();
  virtual ~CSpeechEngine();

  // Every voice installed (the voice category), with languages we can name.
  static std::vector<CVoiceToken> EnumerateVoices();

  // Stores the window, then Init and SelectVoice; true when both succeed.
  bool Create(QObject* notify, const CVoiceToken* token);
  bool Init();
  // Makes the token the speaking voice (nothing changes when it already is,
  // or for no token); false when the output cannot take the voice's format.
  bool SelectVoice(const CVoiceToken* token);
  static int GetVoiceRate(const CVoiceToken* token);
  static std::string GetVoiceLanguage(const CVoiceToken* token);
  // The stream format the output was last set to.
  int GetStreamFormat() const { return m_nStreamFormat; }

  // Speaks asynchronously. While paused only resumes. An empty text while
  // speaking ends the speech in progress (its end event still comes).
  bool Speak(const std::string& text, bool isFile, const std::u16string* wide = nullptr);
  bool SpeakFile(const std::string& path) { return Speak(path, true, nullptr); }
  // Speaks synchronously into a new WAV file; false when no complete file
  // was written (the file is then not there).
  bool SpeakToWaveFile(const std::string& text, const std::string& wavePath, int samplesPerSec, int bitsPerSample,
                       int channels, bool isFile, const std::u16string* wide = nullptr);
  bool SpeakFileToWaveFile(const std::string& textPath, const std::string& wavePath, int samplesPerSec,
                           int bitsPerSample, int channels) {
    return SpeakToWaveFile(textPath, wavePath, samplesPerSec, bitsPerSample, channels, true, nullptr);
  }
  bool TogglePause();
  void Stop();
  bool SetRate(int rate);
  const VoiceStatus* GetStatus() const;
  bool NextEvent(orv::tts::SpeechEvent& event);

  bool IsStopped() const { return m_bStopped; }
  bool IsPaused() const { return m_bPaused; }
  void SetStopped(bool stopped) { m_bStopped = stopped; }
  void SetPaused(bool paused) { m_bPaused = paused; }
  bool Term();

  // The voice in use (tests).
  orv::tts::Speaker* Speaker() const { return m_pSpeaker.get(); }

 private:
  CSpeechEngine() = default;
  // The file's text for speaking: UTF-8 as it is, other bytes from the
  // legacy code page; false when it cannot be read.
  static bool ReadTextFile(const std::string& path, std::u16string& text);

  QPointer<QObject> m_pNotify;
  std::unique_ptr<orv::tts::Speaker> m_pSpeaker;
  std::string m_strVoice;
  int m_nStreamFormat = 22;
  bool m_bPaused = false;
  bool m_bStopped = true;
  VoiceStatus m_status;
};
