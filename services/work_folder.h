// The work folder's change as one event. Everything that keeps paths below
// the work folder (the CD staging area, the dictation hand-over, the
// operations' backup folders) listens here: before a change each listener
// may refuse it (after asking the user, for instance about recordings staged
// for a CD), and after it each one drops or moves what it kept.
#pragma once
#include <functional>
#include <string>

namespace svc {

struct WorkFolderListener {
  // May the work folder move from oldFolder to newFolder? Ask the user here
  // when something would be lost; false keeps the old folder.
  std::function<bool(const std::string& oldFolder, const std::string& newFolder)> query;
  // The options were confirmed (changed is false when the folder stayed).
  std::function<void(const std::string& oldFolder, const std::string& newFolder, bool changed)> changed;
};

// Returns an id for RemoveWorkFolderListener.
int AddWorkFolderListener(WorkFolderListener listener);
void RemoveWorkFolderListener(int id);
// True when every listener agrees.
bool QueryWorkFolderChange(const std::string& oldFolder, const std::string& newFolder);
void NotifyWorkFolderChanged(const std::string& oldFolder, const std::string& newFolder);

// Stores a new work folder as the options dialog's OK does. `text` is what
// the user typed. Returns 0 and the message to show (10104: too short, not
// absolute or cannot be made; 10045: write-protected) when refused; -1 when
// a listener refused the change (nothing stored); 1 when stored. The
// program's private folder is made inside the folder (10104 when the entry
// there is a link or not the user's). Listeners get the private folders.
// cleanOld empties the old work folder's own files (the controller's clean-up).
int ApplyWorkFolder(const std::string& text, int speechDefaultText, const std::function<void()>& cleanOld,
                    int* messageId);

}  // namespace svc
