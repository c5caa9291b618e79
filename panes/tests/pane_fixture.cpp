#include "panes/tests/pane_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QWidget>

#include "media/card/voice_folder.h"

namespace panetest {

TinyCard::TinyCard() : root_(dir_.path() + "/") {}

std::string TinyCard::FolderPath(int number) const { return CardFolderPath(root_, number); }

std::string TinyCard::AddFolder(int number, const std::string& name, const std::vector<Take>& takes) {
  return WriteCardFolder(root_, number, name, takes);
}

std::vector<int> TinyCard::Order(int number) const {
  CSdVoiceFolder folder;
  folder.Open(number, FolderPath(number), 999);
  std::vector<int> order;
  for (int p = 0; p < folder.GetCount(); ++p) order.push_back(folder.NumberAt(p));
  return order;
}

bool SendDragEvent(QWidget* viewport, QEvent::Type type, QPoint pos, const QMimeData* data) {
  QDragEnterEvent enter(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  if (type == QEvent::Drop) {
    QDropEvent drop(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
  }
  QDragMoveEvent move(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  return move.isAccepted();
}

orv::DriveInfo DriveAt(const std::string& root, orv::DriveType type, bool sd, const std::string& label) {
  orv::DriveInfo info;
  info.root = root;
  info.type = type;
  info.sdCard = sd;
  info.label = label;
  info.fsType = "vfat";
  return info;
}

}  // namespace panetest
