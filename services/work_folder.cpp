#include "services/work_folder.h"

#include <cerrno>
#include <map>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "foundation/private_work_folder.h"
#include "platform/settings/settings.h"
#include "services/drive_paths.h"

namespace svc {
namespace {

constexpr int kMsgOthersCanChange = 13745;

std::map<int, WorkFolderListener>& Listeners() {
  static std::map<int, WorkFolderListener> listeners;
  return listeners;
}
}  // namespace

int AddWorkFolderListener(WorkFolderListener listener) {
  static int next = 0;
  Listeners()[++next] = std::move(listener);
  return next;
}

void RemoveWorkFolderListener(int id) { Listeners().erase(id); }

bool QueryWorkFolderChange(const std::string& oldFolder, const std::string& newFolder) {
  for (auto& [id, l] : Listeners())
    if (l.query && !l.query(oldFolder, newFolder)) return false;
  return true;
}

void NotifyWorkFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  // A copy: a listener may remove itself.
  auto listeners = Listeners();
  for (auto& [id, l] : listeners)
    if (l.changed) l.changed(oldFolder, newFolder, oldFolder != newFolder);
}

int ApplyWorkFolder(const std::string& text, int speechDefaultText, const std::function<void()>& cleanOld,
                    int* messageId) {
  *messageId = 0;
  if (text.size() < 1 || text.front() != '/') {
    *messageId = 10104;
    return 0;
  }
  std::string folder = text;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!IsDriveRootPath(folder) && !IsFolder(folder) && !CreateFolderTree(folder)) {
    *messageId = 10104;
    return 0;
  }
  if (folder.back() != '/') folder += '/';
  if (IsDriveWriteProtected(folder)) {
    *messageId = 10045;
    return 0;
  }
  // The program's own folder inside it must be ours: a link or another
  // user's folder planted there refuses the choice.
  const std::string own = PrivateWorkFolder(folder);
  if (own.empty()) {
    // Others may change a folder on the way there: said in words of its own.
    errno = 0;
    const bool guarded = static_cast<bool>(orv::files::OpenGuardedFolder(folder));
    *messageId = !guarded && errno == EPERM ? kMsgOthersCanChange : 10104;
    return 0;
  }
  // Listeners and the clean-up work on the folders the files really went to.
  const std::string old = GetWorkFolder();
  if (old != own) {
    if (!QueryWorkFolderChange(old, own)) return -1;
    if (cleanOld) cleanOld();
    DeleteFolderTree(old + "OrvatellV1");
  }
  SetWorkFolder(folder);
  orv::WriteProfileInt("Profile", "SPEECH_DEFAULT_TEXT", speechDefaultText ? 1 : 0);
  NotifyWorkFolderChanged(old, own);
  return 1;
}

}  // namespace svc
