// The transfers between the panes through the conversion engine: button
// 2535 copies or converts the main pane's selection into the lower pane's
// folder, 2530 the lower pane's selection into the main pane's folder. The
// engine reads the panes, their selections and the current recording
// through the hosts installed here.
#include <memory>

#include "media/converter.h"
#include "media/converter_copy.h"
#include "media/converter_links.h"
#include "media/voice_drive.h"
#include "media/voice_folder.h"
#include "operations/unsupported.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "services/cd_burner.h"
#include "shell/explorer.h"
#include "shell/wait_cursor.h"

namespace {

VoiceRows SelectedRowsOf(const CVoiceExplorer& e, int kind) { return e.SelectedRows(kind); }

// The folder at the selected row of a pane's folder list (null when none).
CVoiceFolder* SelectedFolderOf(const CVoiceExplorer& e, int kind) {
  CFolderListCtrl* folders = e.GetFolderList(kind);
  CVoiceDrive* drive = e.GetDrive(kind);
  if (!folders || !drive) return nullptr;
  const int row = folders->GetSelectedIndex();
  return row >= 0 && row < drive->GetFolderCount() ? drive->GetFolder(row) : nullptr;
}

class ExplorerCopyHost : public ICopyHost {
 public:
  explicit ExplorerCopyHost(CVoiceExplorer& e) : e_(e) {}
  bool GetPane(int kind, CopyPane& pane) override {
    if (kind != 0 && kind != 1 && kind != 3) return false;
    pane.drive = e_.GetDrive(kind);
    pane.currentFolder = e_.GetCurrentFolder(kind);
    pane.selectedRows = SelectedRowsOf(e_, kind);
    pane.selectedFolder = SelectedFolderOf(e_, kind);
    return true;
  }
  int ActiveVoicePane() override { return e_.GetActiveKind() == 2 ? 0 : e_.GetActiveKind(); }
  int GetViewMode() override { return e_.GetViewMode(); }
  bool StopForUnsupported(const VoiceRows& rows) override { return CheckUnsupportedFiles(rows) != 0; }

 private:
  CVoiceExplorer& e_;
};

class ExplorerConverterHost : public IConverterHost {
 public:
  explicit ExplorerConverterHost(CVoiceExplorer& e) : e_(e) {}
  VoiceRows SelectedMainRows() override { return SelectedRowsOf(e_, 0); }
  CVoiceDrive* MainDrive() override { return e_.GetDrive(0); }
  CVoiceFolder* MainFolder() override { return e_.GetCurrentFolder(0); }
  CVoiceItem& CurrentItem() override { return e_.GetCurrentPath(); }
  CVoiceDrive* CurrentDrive() override {
    return e_.GetActiveKind() == 2 ? nullptr : e_.GetDrive(e_.GetActiveKind());
  }
  int64_t CdFreeBytes() override {
    const int mb = CCdBurner::GetFreeMB();
    return mb < 0 ? -1 : static_cast<int64_t>(mb) << 20;
  }
  int CheckUnsupportedSelected() override { return CheckUnsupportedFiles(SelectedRowsOf(e_, 0)); }
  void SetWaitCursor(bool on) override {
    if (on && !wait_) wait_ = std::make_unique<CWaitCursor>();
    if (!on) wait_.reset();
  }

 private:
  CVoiceExplorer& e_;
  std::unique_ptr<CWaitCursor> wait_;
};

struct InstalledHosts {
  std::unique_ptr<ExplorerCopyHost> copy;
  std::unique_ptr<ExplorerConverterHost> converter;
  ICopyHost* previousCopy = nullptr;
  IConverterHost* previousConverter = nullptr;
};
InstalledHosts g_hosts;

// The recorder's folder 4 of a TRC recorder takes no recordings from here.
bool IsClosedRecorderFolder(CVoiceDrive* drive, CVoiceFolder* folder) {
  if (!drive || !folder || !drive->IsRecorder()) return false;
  const int type = drive->GetRecorderType();
  return (type == kCodecTrcRecorder || type == kCodecStrcRecorder) && folder->GetNumber() == 4;
}

}  // namespace

VoiceRows CVoiceExplorer::SelectedRows(int kind) const {
  VoiceRows rows;
  CVoiceListCtrl* list = GetFileList(kind);
  if (!list) return rows;
  const bool cal = kind == 0 && m_bCalendarMode;
  for (int row : list->GetSelectedItems()) {
    CVoiceFolder* folder = list->GetRowFolder(row);
    const int number = cal ? GetCalendarRowNumber(row) : folder ? folder->NumberAt(row) : -1;
    if (folder && number >= 0) rows.push_back({folder, number, row});
  }
  return rows;
}

void CVoiceExplorer::InstallConverterHosts() {
  if (g_hosts.copy) return;
  g_hosts.copy = std::make_unique<ExplorerCopyHost>(*this);
  g_hosts.converter = std::make_unique<ExplorerConverterHost>(*this);
  g_hosts.previousCopy = SetCopyHost(g_hosts.copy.get());
  g_hosts.previousConverter = SetConverterHost(g_hosts.converter.get());
}

void CVoiceExplorer::RemoveConverterHosts() {
  if (!g_hosts.copy) return;
  SetCopyHost(g_hosts.previousCopy);
  SetConverterHost(g_hosts.previousConverter);
  g_hosts = InstalledHosts{};
}

bool CVoiceExplorer::IsTransferEnabled(int down) const {
  if (m_nViewMode != 3 && m_nViewMode != 5) return false;  // the PC pane's transfers come with the PC pane
  const int lower = m_nViewMode == 5 ? 3 : 1;
  const int from = down ? 0 : lower, to = down ? lower : 0;
  if (!down && m_bCalendarMode) return false;
  CVoiceListCtrl* list = GetFileList(from);
  if (!list || list->GetSelectedCount() == 0) return false;
  CVoiceFolder* folder = SelectedFolderOf(*this, to);
  return folder && !IsClosedRecorderFolder(GetDrive(to), folder);
}

void CVoiceExplorer::ExportDown() {
  Stop(1, 0);
  CConverter& engine = *CConverter::GetInstance();
  if (m_nViewMode == 3 || m_nViewMode == 5) {
    const int target = m_nViewMode == 5 ? 3 : 1;
    engine.TransferSelected(0);
    if (engine.GetProcessedCount() > 0) {
      FillFileList(target, 1);
      DiscardUndo();
      SetActiveList(target, 0, 1);
      UpdateButtons();
    }
  } else if (m_nViewMode == 4) {
    engine.ExportSelectedToWav();
  }
  UpdateFreeSpace();
}

void CVoiceExplorer::ImportUp() {
  Stop(1, 0);
  CConverter& engine = *CConverter::GetInstance();
  if (m_nViewMode == 3 || m_nViewMode == 5) {
    engine.TransferSelected(1);
    if (engine.GetProcessedCount() > 0) {
      FillFileList(0, 1);
      DiscardUndo();
      SetActiveList(0, 0, 1);
      UpdateButtons();
    }
  } else if (m_nViewMode == 4) {
    engine.ImportWavFiles();
    FillFileList(0, 1);
    SetActiveList(0, 0, 1);
    UpdateButtons();
  }
  UpdateFreeSpace();
}
