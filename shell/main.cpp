// Orvatell: the main program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/drives/drives.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  // Without a display the program still runs, off screen.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr, "Orvatell: no display found; the window is off screen.\n");
  }
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Orvatell");
  // A folder offered as a card beside the drives (the run command's demo card).
  if (const char* demo = getenv("ORVATELL_DEMO_CARD"); demo && *demo) {
    orv::DriveInfo card;
    card.root = demo;
    if (card.root.back() != '/') card.root += '/';
    card.label = "DEMO CARD";
    card.type = orv::DriveType::Removable;
    orv::SetExtraDrives({card});
  }
  CQuillcastApp app;
  if (!app.InitInstance(QApplication::arguments().mid(1))) return 0;
  QObject::connect(&application, &QApplication::aboutToQuit, [&app] { app.ExitInstance(); });
  return application.exec();
}
