/*
 * Recognises the main window's service commands by id and runs them on the explorer.
 * RunServiceCommand starts with IsServiceCommand, so what the view shows as enabled and what can
 * run follow one rule. Mail commands stop the explorer, then hand a pane's drive and folder to the
 * mail object together with a dialogs object. Card folder commands go through the alias list,
 * whose editor OnViewCreated registers, so that call has to come first.
 */
#include "shell/services.h"

#include <QPointer>

#include "foundation/busy.h"
#include "shell/wait_cursor.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "media/conversion/voice_copier.h"
#include "operations/combiner.h"
#include "operations/date_change.h"
#include "operations/delete_voice.h"
#include "operations/delete_wave.h"
#include "operations/divide.h"
#include "operations/undo_manager.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"
#include "services/dialogs/card_folder_list_dlg.h"
#include "services/dialogs/mail_dialogs.h"
#include "services/dialogs/option_dlg.h"
#include "services/dictation/auto_title.h"
#include "services/mail_package.h"
#include "services/update_check.h"
#include "services/web_link.h"
#include "services/work_folder.h"
#include "shell/explorer.h"
#include "shell/globals.h"

namespace shellsvc {
namespace {

enum Command : int {
  kMailExport = 10261,
  kMailImport = 10262,
  kOptions = 10279,
  kCardFolders = 1100,
  // A second id for the action of kCardFolders; both switches list the two side by side.
  kCardFoldersMenu = 10281,
  kWebPage = 10251,
  kUpdate = 10252,
};

constexpr int kMsgUndoGoesWithWorkFolder = 10611;

// The operations keep their work and backup folders below the work folder
// (the old one is cleaned when it changes): while the options are open, a
// change of the work folder discards them, so that each is made again below
// the new one at its next use. A pending undo goes with them: the user is
// asked first, and No keeps the old folder.
class OperationsFollowWorkFolder {
 public:
  OperationsFollowWorkFolder() : id_(svc::AddWorkFolderListener({&MayChange, &Changed})) {}
  ~OperationsFollowWorkFolder() { svc::RemoveWorkFolderListener(id_); }
  // A copy would hold the same listener id and remove it a second time.
  OperationsFollowWorkFolder(const OperationsFollowWorkFolder&) = delete;
  OperationsFollowWorkFolder& operator=(const OperationsFollowWorkFolder&) = delete;

 private:
  // True lets the change go ahead. No is the default button, so a stray Enter keeps the pending
  // undo, and any answer but IDYES refuses.
  static bool MayChange(const std::string&, const std::string&) {
    if (!CUndoManager::GetInstance()->HasPending()) return true;
    return orv::ShowMessageBoxId(kMsgUndoGoesWithWorkFolder, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
  }
  static void Changed(const std::string&, const std::string&, bool changed) {
    if (!changed) return;
    CAutoTitle::DeleteInstance();
    CCombiner::DeleteInstance();
    CDateChange::DeleteInstance();
    CDeleteVoice::DeleteInstance();
    CDeleteWave::DeleteInstance();
    CDivide::DeleteInstance();
    CVoiceCopier::DeleteInstance();
    CUndoManager::DeleteInstance();  // last: the others leave it as they go
  }

  int id_;
};

// The active voice pane (0, 1 or 3); -1 for the PC pane.
int VoicePane(CVoiceExplorer& e) {
  const int kind = e.GetActiveKind();
  return kind == 0 || kind == 1 || kind == 3 ? kind : -1;
}

// Each row brings its own folder and number, so it does not depend on source.folder. Without a
// list, the drive and folder are still filled in and rows stays empty.
MailSource SelectedRecordings(CVoiceExplorer& e, int kind) {
  MailSource source;
  CVoiceListCtrl* list = e.GetFileList(kind);
  source.drive = e.GetDrive(kind);
  source.folder = e.GetCurrentFolder(kind);
  if (!list) return source;
  for (int row : list->GetSelectedItems()) source.rows.push_back({list->GetRowFolder(row), list->GetRowNumber(row), row});
  return source;
}

// The folder selected in a pane's folder list (the import's target).
CVoiceFolder* SelectedFolder(CVoiceExplorer& e, int kind) {
  CFolderListCtrl* folders = e.GetFolderList(kind);
  if (!folders) return nullptr;
  const int row = folders->GetSelectedIndex();
  return row >= 0 ? folders->GetFolder(row) : nullptr;
}

// A missing drive or folder is passed on as an empty path, and CanImport decides what that means;
// only the lack of a voice pane is settled here.
bool CanImportNow(CVoiceExplorer& e) {
  const int kind = VoicePane(e);
  if (kind < 0) return false;
  CVoiceDrive* drive = e.GetDrive(kind);
  CVoiceFolder* folder = SelectedFolder(e, kind);
  return CMailImport::CanImport(kind, e.IsCalendarMode(), drive ? drive->GetRootPath() : std::string(),
                                folder ? folder->GetPath(0) : std::string()) != 0;
}

void EditAliases(CVoiceExplorer& e, QWidget* parent) {
  e.Stop(1, 0);
  CCardFolderListDlg dialog(parent);
  dialog.m_strSoundDrive = e.GetSoundDrive();
  // Both callbacks hold the explorer by reference, which suffices because the dialog is modal and
  // ends with this function.
  dialog.forgetDrive = [&e](const std::string& root) { e.ForgetDrive(root); };
  dialog.aliasesSaved = [&e] { e.RefreshDrives(0); };
  // The flag must be up for exactly the time DoModal runs; an early return between these lines
  // would leave it set.
  e.m_bModalRunning = 1;
  dialog.DoModal();
  e.m_bModalRunning = 0;
}

}  // namespace

// *enabled is written only for a recognised id, so a caller should initialise it.
bool IsServiceCommand(int id, CVoiceExplorer& e, bool* enabled) {
  switch (id) {
    case kMailExport: {
      const int kind = VoicePane(e);
      *enabled = kind >= 0 && e.GetSelectedCount() > 0;
      return true;
    }
    case kMailImport: *enabled = CanImportNow(e); return true;
    case kOptions:
    case kCardFolders:
    case kCardFoldersMenu:
    case kWebPage:
    case kUpdate: *enabled = true; return true;
    default: return false;
  }
}

bool RunServiceCommand(int id, CVoiceExplorer& e, QWidget* parent) {
  bool enabled = false;
  if (!IsServiceCommand(id, e, &enabled)) return false;
  // True means the command was one of ours, not that it ran. With the PC pane active, 10262 gets
  // -1 from VoicePane, is disabled, and ends here with nothing done.
  if (!enabled) return true;
  switch (id) {
    case kMailExport: {
      // The check above has just found a voice pane, so kind is not -1 here.
      const int kind = VoicePane(e);
      e.Stop(1, 0);
      MailExportDialogs ui(parent, e.GetSoundDrive());
      CMailExport::GetInstance().Run(SelectedRecordings(e, kind), ui);
      break;
    }
    case kMailImport: {
      const int kind = VoicePane(e);
      e.Stop(1, 0);
      // Read before the import, so that the pane can show the target folder again even if the
      // selection changes meanwhile.
      const int target = e.GetFolderList(kind)->GetSelectedIndex();
      MailImportDialogs ui(parent, e.GetSoundDrive());
      // A cancelled or stopped import has written some recordings already:
      // the pane lists what is on the card whatever the result.
      CMailImport::GetInstance().Run(e.GetDrive(kind), SelectedFolder(e, kind), ui);
      e.ShowFolderAfterImport(kind, target);
      e.UpdateInfoBar();
      e.UpdateButtons();
      break;
    }
    case kOptions: {
      // Declared before the dialog and so destroyed after it: the listener covers the dialog's
      // whole life.
      OperationsFollowWorkFolder follow;
      COptionDlg dialog(parent);
      dialog.m_bSpeechDefaultText = g_bSpeechDefaultText;
      dialog.cleanOldWorkFolder = [&e] { e.CleanWorkFolder(1); };
      // Any result but IDOK leaves the global setting as it was.
      if (dialog.DoModal() == IDOK) g_bSpeechDefaultText = dialog.m_bSpeechDefaultText;
      e.UpdateButtons();
      break;
    }
    case kCardFolders:
    case kCardFoldersMenu: CAliasList::GetInstance().EditAliases(); break;
    case kUpdate: {
      CBusyGuard busy;
      // Clears what an earlier run left. After this run the folder is kept only for result 1.
      CUpdateCheck::DeleteWorkFolder();
      const std::string version = CUpdateCheck::ReadInstalledVersion();
      const std::string program = GetProgramFolder();
      if (version.empty() || program.empty()) {
        orv::ShowMessageBoxId(10238, MB_OK | MB_ICONEXCLAMATION);
        break;
      }
      const auto addresses = CUpdateCheck::ServerAddresses(g_bNonIcVariant);
      CUpdateCheck check;
      CWaitCursor wait;  // the downloads take a while
      // The program name is appended without a separator, so the folder string has to end in one:
      // "/opt/app/" gives "/opt/app/OrvAutoUpdate".
      if (check.Run(addresses[0], addresses[1], addresses[2], version, program, program + "OrvAutoUpdate") == 1) {
        // Queued, so the window closes from the event loop once this command has returned; a
        // direct close would run while the explorer and the guards here are still in use.
        if (parent) QMetaObject::invokeMethod(parent->window(), "close", Qt::QueuedConnection);
      } else {
        CUpdateCheck::DeleteWorkFolder();
      }
      break;
    }
    case kWebPage:
      if (!CWebLink().Open()) orv::ShowMessageBox("Can't run Web browser.", MB_OK | MB_ICONEXCLAMATION);
      break;
  }
  return true;
}

void OnViewCreated(QWidget* view) {
  LoadMailProfile();
  // The editor can be called after the view is gone. The pointer then reads null and the dialog
  // gets no parent; the explorer is likewise looked up at each call, and without one nothing
  // opens.
  QPointer<QWidget> owner(view);
  CAliasList::SetAliasEditor([owner] {
    if (CVoiceExplorer* e = CVoiceExplorer::GetInstance()) EditAliases(*e, owner ? owner->window() : nullptr);
  });
}

// Pairs with LoadMailProfile in OnViewCreated. The alias editor stays registered, which its null
// checks allow for.
void OnViewDestroyed() { SaveMailProfile(); }

}  // namespace shellsvc
