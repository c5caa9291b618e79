// The wave editor command: the selected card recording is decoded into the
// editor's work copy, or the selected PC WAV file is copied there, and the
// copy is opened in the editor window, which keeps the main window from
// input while it is open.
#include <QAbstractButton>
#include <QPointer>
#include <cerrno>
#include <filesystem>

#include "foundation/controls/skinslider.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_links.h"
#include "media/card/voice_drive.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"
#include "panes/rec_calendar.h"
#include "panes/wave_list.h"
#include "shell/explorer_view.h"
#include "shell/globals.h"

namespace {

// The converter works on "the current recording": the one selected here.
class CurrentItemHost : public IConverterHost {
 public:
  explicit CurrentItemHost(CVoiceItem& item) : item_(item), previous_(SetConverterHost(this)) {}
  ~CurrentItemHost() override { SetConverterHost(previous_); }
  CVoiceItem& CurrentItem() override { return item_; }
  int IsWaveEditorOpen() override { return 1; }

 private:
  CVoiceItem& item_;
  IConverterHost* previous_;
};

QPointer<waveedit::CWaveEditDlg> g_editor;

constexpr int kMsgEditReadOnly = 10708, kMsgDiskFull = 10040;

}  // namespace

bool CVoiceExplorer::CanOpenWaveEditor() const {
  if (!m_pView) return false;
  if (m_nActiveKind == 2) return m_wavList && m_wavList->GetSelectedItems().size() == 1;
  return GetSelectedCount() == 1 && !IsActiveDriveRecorder() && !(m_nViewMode == 5 && m_current.m_info.m_bStaged);
}

waveedit::CWaveEditDlg* CVoiceExplorer::OpenWaveEditor() {
  if (g_editor && g_editor->isVisible()) return g_editor;
  delete g_editor;  // closed but not yet deleted
  if (!CanOpenWaveEditor()) return nullptr;
  const bool pc = m_nActiveKind == 2;
  if (!pc && !m_current.m_pFolder) return nullptr;
  const std::string itemPath = pc ? m_wavList->GetItemPath(m_wavList->GetSelectedItems().front()) : std::string();
  // What cannot be saved back may still be looked at and edited, once the
  // user agrees.
  CVoiceDrive* drive = pc ? nullptr : GetDrive(m_nActiveKind);
  auto saveTargetProtected = [pc, itemPath, drive] {
    if (pc) return IsDriveWriteProtected(std::filesystem::path(itemPath).parent_path().string()) != 0;
    return drive && drive->IsWriteProtected();
  };
  if (saveTargetProtected() && orv::ShowMessageBoxId(kMsgEditReadOnly, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return nullptr;
  Stop(1, 0);
  DeleteWaveEditWorkFolder();
  std::string folder = GetWorkFolder(0) + "Orvatell/WaveEdit";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    ShowErrorMessage(kMsgDiskFull);
    return nullptr;
  }
  std::string work = folder + "/waveedit.wav";
  std::string title;
  if (pc) {
    // The editor works on a copy; the file itself changes only when saved.
    title = std::filesystem::path(itemPath).filename().string();
    // A file the editor cannot read is refused before it is copied.
    int channels = 1;
    if (const int refusal = waveedit::MappedWave::Check(itemPath, &channels)) {
      std::string text = orv::LoadStr(refusal);
      if (text.empty()) text = "Can't support file";
      orv::ShowMessageBoxText(refusal, text, MB_OK | MB_ICONHAND);
      DeleteWaveEditWorkFolder();
      return nullptr;
    }
    g_nPlayChannels = channels;
    if (!CopyOneFileWithProgress(itemPath, work, m_pView->PaneParent()->window())) {
      // A cancelled copy says nothing; a failed one says why (a full work
      // disk as 10040, an unreadable file as 10045).
      if (orv::LastError() != ECANCELED) {
        const int id = orv::MessageIdForSystemError(orv::LastError());
        ShowErrorMessage(id ? id : kMsgDiskFull);
      }
      DeleteWaveEditWorkFolder();
      return nullptr;
    }
  } else {
    // A recording this program cannot decode is not opened: the notice says so.
    if (SelectionUnsupported()) {
      DeleteWaveEditWorkFolder();
      return nullptr;
    }
    CurrentItemHost host(m_current);
    if (!CConverter::GetInstance()->ExportCurrentToWav(work)) {
      DeleteWaveEditWorkFolder();
      return nullptr;
    }
    title = ShownTitle(m_current.m_info);
    g_nPlayChannels = m_current.m_info.m_nCodecKind == 7 || m_current.m_info.m_nCodecKind == 8 ? 2 : 1;
  }
  auto* dlg = new waveedit::CWaveEditDlg(m_pView->PaneParent()->window());
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowModality(Qt::ApplicationModal);
  if (pc) {
    QObject::connect(dlg, &waveedit::CWaveEditDlg::Saved, dlg, [this](const QByteArray& path) {
      OnPcFolderSelChanged();
      if (m_wavList) {
        int row = m_wavList->FindRow(std::filesystem::path(path.toStdString()).filename().string());
        if (row >= 0) m_wavList->SetSelected(row, true);
      }
    });
  } else {
    // Every save goes into the edited recording's own folder, whatever the
    // window shows after the first one (a calendar day lists many folders).
    const CVoiceItem edited = m_current;
    dlg->SetCardSave([this, dlg, edited](const std::string& wav) {
      // The new recording takes the titles typed; the edited one keeps its own.
      CSaveDialog titles(dlg);
      titles.SetSource(edited.m_info);
      if (titles.DoModal() != IDOK) return false;
      CVoiceItem target = edited;
      // The Japanese interface asks the title and its reading; the others
      // the title and its second part.
      target.m_info.m_strTitle = titles.GetTitle();
      (g_nUiLanguage == kUiJapanese ? target.m_info.m_strReading : target.m_info.m_strTitle2) = titles.GetReading();
      if (!SaveWaveEditToCard(target, wav)) return false;
      // The editor goes on with the new recording: its title is shown.
      dlg->Engine().SetTitle(ShownTitle(target.m_info));
      return true;
    });
  }
  if (m_pVolumeSlider) {
    dlg->VolumeSlider()->SetPos(m_pVolumeSlider->GetPos());
    dlg->VolumeSlider()->SetMarkers(0, m_pVolumeSlider->GetPos(), true);
    dlg->SetVolumeFollower([this](int pos) {
      if (!m_pVolumeSlider) return;
      m_pVolumeSlider->SetPos(pos);
      m_pVolumeSlider->SetMarkers(0, pos, true);
    });
  }
  dlg->SetMuteFollower([this] { UpdateMuteButtons(); });
  dlg->SetWriteProtectedCheck(saveTargetProtected);
  if (!dlg->OpenFile(work, itemPath, title)) {
    delete dlg;
    DeleteWaveEditWorkFolder();
    return nullptr;
  }
  m_bWaveEditorOpen = 1;
  QObject::connect(dlg, &QObject::destroyed, m_pView->PaneParent(), [this] {
    m_bWaveEditorOpen = 0;
    // The button that opened the editor would get the focus back and stay
    // lit as if the mouse were on it: the rows have it instead.
    QWidget* focus = m_pView->PaneParent()->window()->focusWidget();
    MyListCtrl* rows = RowList(m_nActiveKind);
    if (rows && (!focus || qobject_cast<QAbstractButton*>(focus))) rows->setFocus();
    UpdateMuteButtons();
    UpdateButtons();
  });
  g_editor = dlg;
  dlg->show();
  return dlg;
}

bool CVoiceExplorer::SaveWaveEditToCard(CVoiceItem& target, const std::string& wav) {
  CurrentItemHost host(target);
  if (!CConverter::GetInstance()->SaveWavToCurrent(wav)) return false;
  if (m_nActiveKind == 0 && m_bCalendarMode) {
    // The new recording is dated today: the days are marked again and
    // today's recordings listed.
    RefreshCalendar();
    if (m_calendar) {
      m_calendar->SelectToday();
      m_calendar->GoToToday();
      FillCalendarList();
      m_pView->EnableControl(2555, m_calendar->HasRecordingDayInShownMonth());
    }
  } else {
    SelectFolder(m_nActiveKind, 1, 1);
    if (m_bCalendarMode) RefreshCalendar();
  }
  return true;
}
