// File types the programs register with the desktop: the counterparts of
// the file-type keys (extension, description, icon, open command) are a
// MIME package, an icon in the user's icon theme and a launcher, all in the
// user's data folder, and the compiled MIME database that the desktop reads.
#pragma once
#include <string>

namespace orv {

struct DesktopFileType {
  std::string name;         // names the files: halvorine-<name>.xml and .desktop
  std::string mimeType;     // "application/x-hdcfile"
  std::string description;  // "Halvorine Dictation File"
  std::string extension;    // without its dot: "hdc"
  std::string icon;         // the icon's name in the theme: "dictationfile_32"
  // The launcher that opens the type: its name, the program and the
  // arguments that go before the file. No program: no launcher.
  std::string launcherName;
  std::string program;
  std::string arguments;
};

// Writes the type's MIME package, its icon (the current resources' named
// bitmap of that name, 32 x 32; none when they have none) and its launcher
// into the user's data folder, and compiles the user's MIME database when
// it is missing or older than the package. False at the first step that fails.
bool RegisterDesktopFileType(const DesktopFileType& type);

// The user's folder of data files ("~/.local/share" by default).
std::string UserDataFolder();

}  // namespace orv
