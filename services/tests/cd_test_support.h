// What the tests of CD writing share: a written image read back with
// libisofs, and the CD warning answered by script.
#pragma once
#include <ctime>
#include <string>

#include "media/conversion/converter_links.h"

namespace svctest {

// One file of an ISO image; empty and *found false when it is not there.
// `modified` gets the file's modification time as the image keeps it.
std::string ReadFromImage(const std::string& image, const std::string& path, bool* found, time_t* modified = nullptr);

// Answers the warning while it lives: counts it, sets the reminder choice.
struct ScriptedWarning : IConversionChooser {
  ScriptedWarning() : previous(SetConversionChooser(this)) {}
  ~ScriptedWarning() override { SetConversionChooser(previous); }
  bool ConfirmTrcWarning(const std::string&, int& mode) override {
    ++shown;
    mode = nextMode;
    return answer;
  }
  IConversionChooser* previous;
  int shown = 0, nextMode = 1;
  bool answer = true;
};

}  // namespace svctest
