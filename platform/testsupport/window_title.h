// Widget tests: the title the window system shows for a window. Qt adds the
// program's display name after a window's own title (an em dash between),
// unless the title already ends with it; an empty title shows the name
// alone. Tests check with it that a window names the program once.
#pragma once
#include <QGuiApplication>
#include <QString>

namespace orv::test {

inline QString TitleAsShown(const QString& title) {
  const QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty() || title.endsWith(name)) return title;
  return title.isEmpty() ? name : title + QString::fromUtf8(" \u2014 ") + name;
}

}  // namespace orv::test
