// Widget tests: answers the next pop-up menu with the item of that text, the
// way a user picks it with the keyboard (Escape when there is no such
// enabled item, which fails the test).
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QGuiApplication>
#include <QWindow>

#include <memory>

namespace orv::test {

inline void ChooseFromNextMenu(const QString& text) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  auto looks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, text, looks] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // A user answers a menu once it is up and has the keys: the window
    // system's word that the menu has them comes in its own time, and a
    // menu closed before it would leave the keys with a window gone.
    if (QGuiApplication::focusWindow() != menu->windowHandle() && ++*looks < 300) return;
    timer->stop();
    timer->deleteLater();
    bool found = false;
    for (QAction* action : menu->actions())
      if (action->text() == text && action->isEnabled()) {
        menu->setActiveAction(action);
        found = true;
      }
    EXPECT_TRUE(found) << text.toStdString();
    QKeyEvent key(QEvent::KeyPress, found ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(menu, &key);
  });
  timer->start();
}

}  // namespace orv::test
