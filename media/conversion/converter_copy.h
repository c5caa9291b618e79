// What the copy and paste of recordings between lists need beside the
// conversion engine: the controller's panes as the copy sees them, the
// recording clipboard's content as the paste reads it, and the check for
// recordings the program cannot handle.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "media/conversion/converter_links.h"

class CVoiceDrive;
class CVoiceFolder;

// List kinds of the main window.
enum ListKind : int { kListMain = 0, kListSecond = 1, kListPc = 2, kListCd = 3 };

// One pane of the main window as the copy sees it.
struct CopyPane {
  CVoiceDrive* drive = nullptr;
  CVoiceFolder* currentFolder = nullptr;   // the folder its recordings list shows
  VoiceRows selectedRows;                  // its recordings list's selection, in selection order
  CVoiceFolder* selectedFolder = nullptr;  // the folder at the selected row of its folder list
};

class ICopyHost {
 public:
  virtual ~ICopyHost() = default;
  // The pane of a list kind (0, 1 or 3); false when there is none.
  virtual bool GetPane(int /*listKind*/, CopyPane& /*pane*/) { return false; }
  // The list kind of the active voice pane (0, 1 or 3).
  virtual int ActiveVoicePane() { return kListMain; }
  virtual int GetViewMode() { return 0; }
  // Shows the notice for rows holding a recording the program cannot
  // handle; true stops the operation. By default the installed check.
  virtual bool StopForUnsupported(const VoiceRows& rows);
};

ICopyHost& CopyHost();
// Installs the controller's side (null: the default, which has no panes).
ICopyHost* SetCopyHost(ICopyHost* host);

// The check the default host runs (the recording operations install it):
// true when the rows must not be used (the notice was shown).
using UnsupportedCheck = std::function<bool(const VoiceRows& rows)>;
void SetUnsupportedCheck(UnsupportedCheck check);

// What the recording clipboard holds, as the paste reads it.
struct ClipboardContent {
  int mode = 0;                      // 0 recordings, 1 PC WAV files
  std::vector<int> rows;             // list positions in the source folder
  CVoiceDrive* sourceDrive = nullptr;
  int folderNumber = 0;              // the source folder's number
  KindCounts counts;
  std::vector<std::string> paths;    // mode 1: full paths of the WAV files
};
