// CFileDictation: turns the speech in a WAV file into text. The file's PCM
// (8 or 16 bits, mono or stereo, any rate) is brought to the recogniser's
// format and recognised phrase by phrase; between pieces the pending events
// are let through, so a working window's Pause and Cancel respond. Nothing
// here waits without a bound, and the recogniser is given back on every way
// out of a run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CFileDictation {
 public:
  // Told after each recognised phrase (false) and, when asked for, each
  // hypothesis (true); read LastPhrase or LastHypothesis then.
  using Listener = std::function<void(bool hypothesis)>;
  // A pause longer than this ends the run as a stop.
  static constexpr int64_t kMaxPauseMs = 60LL * 60 * 1000;

  static CFileDictation* GetInstance();
  static void DeleteInstance();
  virtual ~CFileDictation();

  // Recognises the whole file; true when it was read to its end or the run
  // was stopped. False for a file that is no PCM WAV file, or without a
  // recogniser.
  bool RunRecognition(const Listener& listener, const std::string& path, bool finalOnly);
  // The text of the file ("" when the run failed).
  std::string RecognizeFile(const std::string& path);

  bool Stop();
  void Pause() { m_bPause = true; }
  bool Resume();
  bool Abort();
  bool Release();
  bool IsRunning() const { return m_bRunning; }
  bool IsPaused() const { return m_bPause; }

  const std::string& GetText() const { return m_strText; }
  const std::string& GetLastPhrase() const { return m_strLastPhrase; }
  const std::string& GetLastHypothesis() const { return m_strLastHypothesis; }
  // Lets the pending events through; the stop flag.
  bool PumpMessages();
  // Called between the pieces of a run, after the events were let through
  // (tests drive pause and stop from it).
  std::function<void()> onPiece;

 private:
  CFileDictation() = default;
  static CFileDictation* s_instance;
  std::string m_strText, m_strLastPhrase, m_strLastHypothesis;
  bool m_bEndOfStream = false, m_bStop = false, m_bPause = false, m_bRunning = false;
};
