// COldVersionRemover: the start-up maintenance. On this system there are no
// older products registered with a system uninstaller and no driver to
// install (the recorder's USB access is a udev rule, see the README), so
// what is left is registering the program's own path: the value "exec" of
// the user's key "Software\Halvorine\Orvatell", where the companion
// programs (the dictation program) find the main program.
#pragma once
#include <string>

class COldVersionRemover {
 public:
  static COldVersionRemover& GetInstance();
  virtual ~COldVersionRemover() = default;
  void SetBaseFolder(const std::string& folder) { m_strBase = folder; }
  // Stores the running program file as "exec"; 1 on success.
  int RegisterExePath();
  // The start-up's steps: 1 lets the start go on (it always does here).
  int RunAtStart();

 private:
  std::string m_strBase;
};
