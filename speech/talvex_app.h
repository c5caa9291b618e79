// CTalvexApp: the text-to-speech library's application object. It lives
// while the library is loaded and keeps the speech dialog's choices from
// one call of RunTalvex to the next (nothing of it is written anywhere).
#pragma once
#include <array>
#include <cstdint>
#include <string>

class CTalvexApp {
 public:
  // The library's one object, made and initialised on first use.
  static CTalvexApp& GetInstance();
  // Forgets it (tests: the next GetInstance starts afresh).
  static void ResetForTest();

  // Folders and the study-file type; runs once per load.
  bool InitInstance();
  // Registers the study files (".hlf") with the desktop so that opening one
  // starts the main program on it: 1 on success, 0 at the first step that fails.
  int RegisterStudyFileType();

  std::string m_strLastTextFolder;
  std::string m_strLastStudyFolder;
  int m_nUiLanguage = 1;
  std::string m_strLanguageName;
  std::array<uint16_t, 3> m_wVoiceLanguage{};
  std::array<std::string, 3> m_strVoiceName;
};
