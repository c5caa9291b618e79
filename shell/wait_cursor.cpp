/*
 * Pushes an override cursor on Qt's stack and pops it only if pushed, so scopes can nest.
 */
#include "shell/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    shown_ = true;
  }
}

CWaitCursor::~CWaitCursor() {
  if (shown_) QGuiApplication::restoreOverrideCursor();
}
