// Files dropped from the desktop's file manager (text/uri-list): mail
// packages (".hvc") onto a recordings list are imported into the pane's
// folder, PCM WAV files onto the WAV list are copied into its folder.
// Recordings of the main pane dragged onto the WAV list are exported into
// its folder as WAV files. The other drags of recordings inside the program
// are the panes' own; the controller keeps the undo of a reorder (saved
// first, kept on success).
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <algorithm>
#include <cctype>

#include "foundation/file_names.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "operations/undo_manager.h"
#include "services/mail_package.h"
#include "shell/explorer.h"
#include "shell/wait_cursor.h"

namespace {

constexpr int kMsgWriteProtected = 10044, kMsgNotPackages = 10320, kMsgNotWaveFiles = 10401;
constexpr int kCopyTitle = 10454, kCopyMessage = 10455;

std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(orv::LocalFilePath(url));
  return files;
}

bool HasExtension(const std::string& path, const char* extension) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension;
}

bool IsMailPackage(const std::string& path) {
  return HasExtension(path, ".hvc") && CMailImport::ValidatePackage(path);
}
bool IsWaveFile(const std::string& path) { return HasExtension(path, ".wav") && IsPcmWaveFile(path); }

// Hands the desktop's file drags on a list's viewport, and recordings
// dragged onto the WAV list, to the controller; the other drags of
// recordings go on to the list itself.
class FileDropFilter : public QObject {
 public:
  FileDropFilter(CVoiceExplorer& e, int kind, QObject* parent) : QObject(parent), e_(e), kind_(kind) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    // QDragMoveEvent derives from QDropEvent: one answer serves all three.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    const bool dropping = type == QEvent::Drop;
    int taken = 0;
    if (kind_ == 2 && data->hasFormat(kRecordingsMimeType))
      taken = dropping ? e_.DropRecordingsOnWaveList() : e_.RecordingDropOnWaveListEffect();
    else if (data->hasUrls())
      taken = dropping ? e_.DropFiles(kind_, data) : e_.FileDropEffect(kind_, data);
    else
      return false;  // the drags of recordings: the list's own
    if (taken) {
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
    } else {
      drop->ignore();
    }
    return true;
  }

 private:
  CVoiceExplorer& e_;
  int kind_;
};

}  // namespace

int CVoiceExplorer::FileDropEffect(int kind, const QMimeData* data) const {
  const std::vector<std::string> files = DroppedFiles(data);
  if (files.empty()) return 0;
  if (kind == 2) {
    // A WAV list without a folder takes nothing; a read-only folder takes
    // the drag and says at the drop why nothing is copied.
    if (!m_wavList || m_wavList->GetFolder().empty()) return 0;
    return std::any_of(files.begin(), files.end(), IsWaveFile) ? 1 : 0;
  }
  CVoiceDrive* drive = GetDrive(kind);
  CVoiceFolder* folder = SelectedFolder(kind);
  if (!drive || drive->IsRecorder() || drive->IsWriteProtected() || !folder) return 0;
  if (!CMailImport::CanImport(kind, m_bCalendarMode, drive->GetRootPath(), folder->GetPath(0))) return 0;
  return std::any_of(files.begin(), files.end(), IsMailPackage) ? 1 : 0;
}

int CVoiceExplorer::DropFiles(int kind, const QMimeData* data) {
  const std::vector<std::string> files = DroppedFiles(data);
  if (files.empty()) return 0;
  Stop(1, 0);
  if (kind == 2) {
    const std::string folder = m_wavList ? m_wavList->GetFolder() : std::string();
    if (folder.empty()) return 0;
    if (IsDriveWriteProtected(folder)) {
      ShowErrorMessage(kMsgWriteProtected);
      return 0;
    }
    CConverter& engine = *CConverter::GetInstance();
    const int count = static_cast<int>(files.size());
    engine.SetupProgress(kCodecSameAsSource, count, 1, 0);
    IProgress& progress = engine.GetProgress();
    progress.SetTitle(orv::LoadStr(kCopyTitle));
    progress.SetMessage(orv::LoadStr(kCopyMessage));
    bool skipped = false;
    int i = 0;
    for (; i < count; ++i) {
      progress.SetPos(0);
      progress.SetCountPos(i);
      if (!IsWaveFile(files[i])) {
        skipped = true;
        continue;
      }
      if (progress.CheckCancel() || !engine.CopyWavIntoFolder(files[i], folder) || progress.CheckCancel()) break;
      progress.SetPos(100);
    }
    progress.SetCountPos(count);
    engine.CloseProgress();
    OnPcFolderSelChanged();
    if (skipped) orv::ShowMessageBoxId(kMsgNotWaveFiles, MB_OK);
    return 1;
  }
  CVoiceDrive* drive = GetDrive(kind);
  CVoiceFolder* folder = SelectedFolder(kind);
  if (!drive || drive->IsRecorder()) return 0;
  if (drive->IsWriteProtected()) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  if (!folder) return 0;
  bool skipped = false;
  {
    CWaitCursor wait;
    for (const std::string& file : files) {
      if (!IsMailPackage(file)) {
        skipped = true;
        continue;
      }
      // A failed import ends the drop; what came in before stays.
      if (!CMailImport::GetInstance().ImportPackage(file, drive, folder)) break;
    }
  }
  DiscardUndo();
  FillFileList(kind, 1);
  UpdateInfoBar();
  OnSelectionChanged(1);
  UpdateButtons();
  if (skipped) orv::ShowMessageBoxId(kMsgNotPackages, MB_OK);
  return 1;
}

int CVoiceExplorer::RecordingDropOnWaveListEffect() const {
  return m_nViewMode == 4 && m_nActiveKind == 0 && IsTransferEnabled(1) ? 1 : 0;
}

int CVoiceExplorer::DropRecordingsOnWaveList() {
  if (!RecordingDropOnWaveListEffect()) return 0;
  ExportDown();
  return 1;
}

void CVoiceExplorer::InstallFileDropTargets() {
  for (int kind : {0, 1, 3})
    if (CVoiceListCtrl* list = GetFileList(kind))
      list->viewport()->installEventFilter(new FileDropFilter(*this, kind, list));
  if (m_wavList) {
    m_wavList->setAcceptDrops(true);
    m_wavList->viewport()->setAcceptDrops(true);
    m_wavList->viewport()->installEventFilter(new FileDropFilter(*this, 2, m_wavList));
  }
}

void CVoiceExplorer::BeginReorderUndo(CVoiceFolder* folder) {
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.Discard();
  DiscardUndo();
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  undo.SetCardRoot(drive ? drive->GetRootPath() : m_current.m_strPath);
  m_bReorderSaved = folder && undo.BackupFolderIndex(folder) ? 1 : 0;
}

void CVoiceExplorer::EndReorderUndo(CVoiceFolder* folder, int succeeded) {
  CUndoManager& undo = *CUndoManager::GetInstance();
  if (succeeded && m_bReorderSaved) {
    undo.SetFolder(folder);
    undo.SetType(kUndoOrder);
  } else {
    undo.Discard();
  }
  m_bReorderSaved = 0;
}
