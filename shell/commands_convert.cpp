// The transfers between the panes through the conversion engine: button
// 2535 copies or converts the main pane's selection into the lower pane's
// folder, 2530 the lower pane's selection into the main pane's folder. The
// engine reads the panes, their selections and the current recording
// through the hosts installed here.
#include <memory>

#include "media/conversion/converter.h"
#include "media/conversion/converter_copy.h"
#include "media/conversion/converter_links.h"
#include "media/audio/device_streams.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/unsupported.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "services/cd_burner.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

namespace {

VoiceRows SelectedRowsOf(const CVoiceExplorer& e, int kind) { return e.SelectedRows(kind); }

class ExplorerCopyHost : public ICopyHost {
 public:
  explicit ExplorerCopyHost(CVoiceExplorer& e) : e_(e) {}
  bool GetPane(int kind, CopyPane& pane) override {
    // Kind 2, the PC pane, has no card drive or card folder to describe, so the engine gets false
    // and pane stays as it was.
    if (kind != 0 && kind != 1 && kind != 3) return false;
    pane.drive = e_.GetDrive(kind);
    pane.currentFolder = e_.GetCurrentFolder(kind);
    pane.selectedRows = SelectedRowsOf(e_, kind);
    pane.selectedFolder = e_.SelectedFolder(kind);
    return true;
  }
  // With the PC pane active the main pane (0) stands in, since the copy engine works on card
  // panes.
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
  // The import drive comes before the active pane's drive. With the PC pane active and no import
  // drive the result is null.
  CVoiceDrive* CurrentDrive() override {
    if (CVoiceDrive* target = e_.GetImportDrive()) return target;  // audio from a library
    return e_.GetActiveKind() == 2 ? nullptr : e_.GetDrive(e_.GetActiveKind());
  }
  std::string PcTreeFolder() override { return e_.GetPcTree() ? e_.GetPcTree()->GetSelectedPath() : std::string(); }
  std::string WaveListFolder() override { return e_.GetWaveList() ? e_.GetWaveList()->GetFolder() : std::string(); }
  std::vector<std::string> SelectedWaveFiles() override {
    std::vector<std::string> paths;
    if (CWaveListCtrl* list = e_.GetWaveList())
      for (int row : list->GetSelectedItems()) paths.push_back(list->GetItemPath(row));
    return paths;
  }
  int IsDragMove() override { return e_.IsDragMove(); }
  int64_t CdFreeBytes() override {
    const int mb = CCdBurner::GetFreeMB();
    // A negative count is passed on as -1. The cast comes before the shift because 2048 MB shifted
    // by 20 no longer fits a 32-bit int; 700 MB becomes 734003200 bytes.
    return mb < 0 ? -1 : static_cast<int64_t>(mb) << 20;
  }
  int CheckUnsupportedSelected() override { return CheckUnsupportedFiles(SelectedRowsOf(e_, 0)); }
  // The codecs in force this session: the first-start choice and Tools >
  // Codecs reach the profile only when the program closes.
  int UseCodec() override { return g_nUseCodec; }
  // Calls do not nest: a second "on" keeps the cursor already held, and one "off" ends it however
  // often it was switched on.
  void SetWaitCursor(bool on) override {
    if (on && !wait_) wait_ = std::make_unique<CWaitCursor>();
    if (!on) wait_.reset();
  }

 private:
  CVoiceExplorer& e_;
  std::unique_ptr<CWaitCursor> wait_;
};

// The attached recorder as the engine reaches it: its streams for the
// recorder kinds, its free space and the abort after a failed transfer.
class UsbRecorderTransfer : public IRecorderTransfer {
 public:
  // Makes a new stream for the caller to own; null for a codec kind that is not one of the three
  // recorder kinds.
  std::unique_ptr<CVoiceStream> CreateStream(int kind) override {
    switch (kind) {
      case kCodecAdpcm1: return std::make_unique<CDeviceAdpcmStream>();
      case kCodecTrcRecorder: return std::make_unique<CTrcDeviceStream>();
      case kCodecStrcRecorder: return std::make_unique<CTrcStereoDeviceStream>();
      default: return nullptr;
    }
  }
  int64_t GetFreeKBytes() override { return CUsbRecorder::GetInstance().GetFreeKBytes(); }
  void Abort() override { CUsbRecorder::GetInstance().Abort(); }
};

// Owns the three hosts and remembers, without owning them, the ones that were set before, so that
// RemoveConverterHosts can put them back. A non-null copy marks the whole set as installed.
struct InstalledHosts {
  std::unique_ptr<ExplorerCopyHost> copy;
  std::unique_ptr<ExplorerConverterHost> converter;
  std::unique_ptr<UsbRecorderTransfer> recorder;
  ICopyHost* previousCopy = nullptr;
  IConverterHost* previousConverter = nullptr;
  IRecorderTransfer* previousRecorder = nullptr;
};
InstalledHosts g_hosts;

}  // namespace

CVoiceFolder* CVoiceExplorer::SelectedFolder(int kind) const {
  CFolderListCtrl* folders = GetFolderList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!folders || !drive) return nullptr;
  const int row = folders->GetSelectedIndex();
  // The row serves as the drive's folder index. It is checked against the drive because drive and
  // list are reloaded in separate steps, so the list may for a moment hold more rows.
  return row >= 0 && row < drive->GetFolderCount() ? drive->GetFolder(row) : nullptr;
}

// True for folder number 4 of a recorder of the two TRC kinds. A missing drive or folder gives
// false, so callers that need a target folder test for null themselves.
bool CVoiceExplorer::TakesNoRecordings(int kind, CVoiceFolder* folder) const {
  CVoiceDrive* drive = GetDrive(kind);
  if (!drive || !folder || !drive->IsRecorder()) return false;
  const int type = drive->GetRecorderType();
  return (type == kCodecTrcRecorder || type == kCodecStrcRecorder) && folder->GetNumber() == 4;
}

VoiceRows CVoiceExplorer::SelectedRows(int kind) const {
  CVoiceListCtrl* list = GetFileList(kind);
  return list ? RowsOf(kind, list->GetSelectedItems()) : VoiceRows();
}

VoiceRows CVoiceExplorer::AllRows(int kind) const {
  CVoiceListCtrl* list = GetFileList(kind);
  // Without a list this is empty, and so is the result; otherwise it becomes 0, 1, 2 and so on, as
  // if each row were selected.
  std::vector<int> all(list ? list->GetItemCount() : 0);
  for (size_t row = 0; row < all.size(); ++row) all[row] = static_cast<int>(row);
  return RowsOf(kind, all);
}

// Turns list rows into folder and recording number. Rows without a folder or number are left out,
// so the result can be shorter than listRows: use each entry's position for the list row, never
// its index in the result.
VoiceRows CVoiceExplorer::RowsOf(int kind, const std::vector<int>& listRows) const {
  VoiceRows rows;
  CVoiceListCtrl* list = GetFileList(kind);
  if (!list) return rows;
  const bool cal = kind == 0 && m_bCalendarMode;
  for (int row : listRows) {
    CVoiceFolder* folder = list->GetRowFolder(row);
    // In calendar mode the row is no index into a single folder, so the number comes from the
    // calendar's own lookup instead of NumberAt.
    const int number = cal ? GetCalendarRowNumber(row) : folder ? folder->NumberAt(row) : -1;
    if (folder && number >= 0) rows.push_back({folder, number, row});
  }
  return rows;
}

void CVoiceExplorer::InstallConverterHosts() {
  // A second installation would destroy hosts the engine still points to and record them as the
  // previous ones.
  if (g_hosts.copy) return;
  g_hosts.copy = std::make_unique<ExplorerCopyHost>(*this);
  g_hosts.converter = std::make_unique<ExplorerConverterHost>(*this);
  g_hosts.previousCopy = SetCopyHost(g_hosts.copy.get());
  g_hosts.previousConverter = SetConverterHost(g_hosts.converter.get());
  g_hosts.recorder = std::make_unique<UsbRecorderTransfer>();
  g_hosts.previousRecorder = SetRecorderTransfer(g_hosts.recorder.get());
}

void CVoiceExplorer::RemoveConverterHosts() {
  if (!g_hosts.copy) return;
  // The earlier hosts go back first; the assignment at the end then destroys ours, when the engine
  // no longer holds them, and clears copy so that a later installation works.
  SetCopyHost(g_hosts.previousCopy);
  SetConverterHost(g_hosts.previousConverter);
  SetRecorderTransfer(g_hosts.previousRecorder);
  g_hosts = InstalledHosts{};
}

// Needs a selection in the source pane and a selected target folder that takes recordings. In mode
// 4 the PC tree and WAV list take the lower pane's part; outside modes 3, 4 and 5 there is no
// transfer.
bool CVoiceExplorer::IsTransferEnabled(int down) const {
  if (m_nViewMode == 4) {
    // Down: the main pane's selection as WAV files into the PC tree's
    // folder; up: the WAV list's selection into the main pane's folder.
    if (down) {
      CVoiceListCtrl* list = GetFileList(0);
      return list && list->GetSelectedCount() > 0 && m_pcTree && !m_pcTree->GetSelectedPath().empty();
    }
    if (m_bCalendarMode || !m_wavList || m_wavList->GetSelectedCount() == 0) return false;
    CVoiceFolder* folder = SelectedFolder(0);
    return folder && !TakesNoRecordings(0, folder);
  }
  if (m_nViewMode != 3 && m_nViewMode != 5) return false;
  const int lower = m_nViewMode == 5 ? 3 : 1;
  // In mode 5, down goes from pane 0 to pane 3 and up from 3 to 0; in mode 3 the lower pane is 1.
  const int from = down ? 0 : lower, to = down ? lower : 0;
  // The calendar replaces the main pane's single folder view, so nothing can be sent up while it
  // shows.
  if (!down && m_bCalendarMode) return false;
  CVoiceListCtrl* list = GetFileList(from);
  if (!list || list->GetSelectedCount() == 0) return false;
  CVoiceFolder* folder = SelectedFolder(to);
  return folder && !TakesNoRecordings(to, folder);
}

// Playback stops before the engine touches files. TransferSelected takes 0 for down and 1 for up.
// When it processed nothing, the target list, the active pane and the pending undo stay as they
// are.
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
    // The new files show in the WAV list when it lists the folder they went to.
    if (engine.ExportSelectedToWav() && m_wavList) m_wavList->Refresh();
  }
  // Done whatever the outcome, since a transfer that broke off may still have used space.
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
    // The result is not consulted: the main list is filled again after each import, so recordings
    // that arrived before a stop show as well.
    engine.ImportWavFiles();
    FillFileList(0, 1);
    SetActiveList(0, 0, 1);
    UpdateButtons();
  }
  UpdateFreeSpace();
}
