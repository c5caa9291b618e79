// Writes what a widget shows into a PNG file, for the galleries and the
// tests that leave pictures for a person to look at.
#pragma once
#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdio>

// Shows the widget, writes folder/name.png, hides it again; false (with a
// line on standard error naming the program) when the file cannot be written.
inline bool SaveWidgetPicture(QWidget& widget, const QString& folder, const QString& name, const char* program) {
  widget.show();
  QApplication::processEvents();
  QString path = folder + "/" + name + ".png";
  bool ok = widget.grab().save(path, "PNG");
  if (ok) std::printf("  %s\n", qPrintable(path));
  else std::fprintf(stderr, "%s: cannot write %s\n", program, qPrintable(path));
  widget.hide();
  return ok;
}
