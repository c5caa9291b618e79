// Pastelle: an RTF file onto the clipboard. On X11 and Wayland the
// clipboard is served by its owner, so the program stays until another
// program takes the clipboard (or an hour has passed).
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

#include "tools/clipboard_rtf.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString path = converter::RtfPathOfCommandLine(app.arguments().mid(1));
  if (path.isEmpty()) {
    fprintf(stderr, "Usage: <file.rtf>\n");
    return 2;
  }
  QString why;
  if (!converter::PutRtfOnClipboard(path, &why)) {
    fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
  }
  if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") return 0;
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &app, [] {
    if (!QGuiApplication::clipboard()->ownsClipboard()) QGuiApplication::quit();
  });
  QTimer::singleShot(3600 * 1000, &app, &QGuiApplication::quit);
  return app.exec();
}
