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

namespace orv::test {

inline void ChooseFromNextMenu(const QString& text) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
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
