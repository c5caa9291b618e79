// CRecorderApp: the library's own application object. Its profile is the
// key "Software\Halvorine\Halvorine_Tapewell" (sections "App" and "Stop");
// the section "Recorder" lives in the main program's key, which the
// library reaches through the ordinary profile functions.
#pragma once
#include <memory>
#include <string>

namespace orv {
class SettingsKey;
}

class CRecorderApp {
 public:
  static constexpr const char* kKey = "Software\\Halvorine\\Halvorine_Tapewell";
  // The library's application (made on first use).
  static CRecorderApp& GetInstance();

  CRecorderApp();
  ~CRecorderApp();

  int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
  std::string GetProfileString(const std::string& section, const std::string& entry) const;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value);

 private:
  std::shared_ptr<orv::SettingsKey> m_key;
};

// The number a string of the current resources holds (0 when none).
int StringNumber(int id);
