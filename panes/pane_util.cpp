#include "panes/pane_util.h"

#include <QWidget>

#include "foundation/controls/skin.h"
#include "media/card/voice_drive.h"
#include "panes/pane_host.h"

namespace panes {

QPixmap Icon(int id) { return ctl::NamedBitmap("ICON_" + std::to_string(id)); }

QString MenuText(int menu, int command) { return ctl::String(MenuTextId(menu, command)); }

bool IsPaneReadOnly(int listKind) {
  CVoiceDrive* drive = PaneHost().GetDrive(listKind);
  return drive && drive->IsWriteProtected();
}

int TwinPaneShowingSameFolder(int listKind) {
  if (listKind != kListMain && listKind != kListSecond) return -1;
  IPaneHost& host = PaneHost();
  CVoiceDrive* a = host.GetDrive(kListMain);
  CVoiceDrive* b = host.GetDrive(kListSecond);
  CVoiceFolder* fa = host.GetCurrentFolder(kListMain);
  CVoiceFolder* fb = host.GetCurrentFolder(kListSecond);
  if (!a || !b || !fa || !fb) return -1;
  if (a->GetRootPath() != b->GetRootPath() || fa->GetNumber() != fb->GetNumber()) return -1;
  return listKind == kListSecond ? kListMain : kListSecond;
}

void TakeFocusOnMouseMove(QWidget* list) {
  if (!PaneHost().IsModalRunning()) list->setFocus(Qt::MouseFocusReason);
  list->setCursor(Qt::ArrowCursor);
}

}  // namespace panes
