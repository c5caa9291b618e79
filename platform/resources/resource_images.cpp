// The bundles' bitmaps. Kept apart from the strings so that engine
// processes, which read strings only, link no Qt Gui.
#include <QImage>
#include <QString>

#include "platform/resources/resources.h"

namespace orv {

QImage ResourceBundle::Bitmap(int id) const {
  if (root_.empty()) return {};
  return QImage(QString::fromStdString(":" + root_ + "/bitmaps/" + std::to_string(id) + ".png"));
}

QImage ResourceBundle::NamedBitmap(const std::string& name) const {
  if (root_.empty() || name.find('/') != std::string::npos) return {};
  return QImage(QString::fromStdString(":" + root_ + "/named/" + name + ".png"));
}

QImage ResourceModule::Bitmap(int id) const {
  for (const auto* list : {&bundles_, &fallbacks_})
    for (const auto& b : *list) {
      QImage image = b->Bitmap(id);
      if (!image.isNull()) return image;
    }
  return {};
}

QImage ResourceModule::NamedBitmap(const std::string& name) const {
  for (const auto* list : {&bundles_, &fallbacks_})
    for (const auto& b : *list) {
      QImage image = b->NamedBitmap(name);
      if (!image.isNull()) return image;
    }
  return {};
}

}  // namespace orv
