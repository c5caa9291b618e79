// The controller's initialisation, the first start's Sound Drive, the codec
// choice and the cleaning of the work folder.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "panes/position_bar.h"
#include "foundation/controls/skinslider.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "operations/dialogs/codec_choice_dlg.h"
#include "operations/dialogs/folder_dialogs.h"
#include "panes/column_setup_dlg.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/rec_calendar.h"
#include "panes/wave_list.h"
#include "panes/info_bar.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/dictation/dictator.h"
#include "services/mail_package.h"
#include "shell/explorer.h"
#include <QTimer>
#include "shell/globals.h"

namespace fs = std::filesystem;

// --- The dialogs as the program runs them ----------------------------------

namespace {

// Before the main window is on the screen (the first start), a dialog over
// it would open where the hidden window lies, in a corner of the screen: it
// opens in the middle of the screen instead.
void CentreWhileParentHidden(MyDialog& dialog, QWidget* parent) {
  QWidget* window = parent ? parent->window() : nullptr;
  if (window && window->isVisible()) return;
  QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  dialog.InitDialog();  // the dialog takes its size
  QRect frame(QPoint(), dialog.size());
  frame.moveCenter(screen->availableGeometry().center());
  dialog.move(frame.topLeft());
}

}  // namespace

int IExplorerDialogs::RunDriveSelect(std::string& root) {
  CDriveSelectDlg dlg(parent);
  CentreWhileParentHidden(dlg, parent);
  int result = dlg.DoModal();
  root = dlg.m_resultPath;
  return result;
}

int IExplorerDialogs::RunFolderNames(std::array<std::string, 4>& names, std::array<std::string, 4>& readings) {
  CFolderNamesDlg dlg(parent);
  CentreWhileParentHidden(dlg, parent);
  int result = dlg.DoModal();
  if (result != IDOK) return result;
  for (int i = 0; i < 4; ++i) {
    names[static_cast<size_t>(i)] = dlg.GetTitle(i);
    readings[static_cast<size_t>(i)] = dlg.GetReading(i);
  }
  return IDOK;
}

int IExplorerDialogs::RunNewCardFolder(const std::string&, std::string& name, std::string& reading) {
  CNewCardFolderDlg dlg(parent);
  dlg.SetFolderNumber(1);
  CentreWhileParentHidden(dlg, parent);
  int result = dlg.DoModal();
  if (result == IDOK) {
    name = dlg.GetTitle();
    reading = dlg.GetReading();
  }
  return result;
}

int IExplorerDialogs::RunCodecChoice(int& useCodec, int& defaultKind, bool firstStart) {
  CCodecChoiceDlg dlg(parent);
  dlg.Prepare(useCodec, defaultKind, firstStart);
  CentreWhileParentHidden(dlg, parent);
  int result = dlg.DoModal();
  if (result == IDOK) {
    useCodec = dlg.GetUseCodec();
    defaultKind = dlg.GetDefaultKind();
  }
  return result;
}

int IExplorerDialogs::RunColumnSetup(int kind, IColumnOwner& list) {
  CColumnSetupDlg dlg(kind, list, parent);
  return dlg.DoModal();
}

// --- Panes --------------------------------------------------------------------

void CVoiceExplorer::CreatePanes() {
  QWidget* parent = m_pView->PaneParent();
  auto own = [this](auto* widget) {
    m_owned.push_back(widget);
    return widget;
  };
  m_timeDisplay = own(new CTimeDisplay(parent));
  m_timeDisplay->Create(parent, 1);
  m_infoBar = own(new CInfoBar(parent));
  m_mainList = own(new CVoiceListCtrl(parent));
  m_mainFolders = own(new CFolderListCtrl(parent));
  m_secondList = own(new CVoiceListCtrl(parent));
  m_cdList = own(new CVoiceListCtrl(parent));
  m_secondFolders = own(new CFolderListCtrl(parent));
  m_cdFolders = own(new CFolderListCtrl(parent));
  const int comboIds[4] = {249, 250, 254, 610};
  for (int kind = 0; kind < 4; ++kind) {
    m_combos[kind] = own(new CDriveComboBox(parent));
    ctl::SetCtrlId(m_combos[kind], comboIds[kind]);
    QObject::connect(m_combos[kind], qOverload<int>(&QComboBox::activated), m_combos[kind],
                     [this, kind](int) { OnComboSelChange(kind); });
  }
  const layout::Geometry& g = m_geometry;
  auto create = [&g](auto* pane, int item, int kind) {
    const layout::Box& b = g.at(item);
    pane->Create(pane->parentWidget(), b.x, b.y, b.w, b.h, kind);
  };
  create(m_mainList, layout::kMainList, 0);
  create(m_mainFolders, layout::kMainFolders, 0);
  create(m_secondList, layout::kSecondList, 1);
  create(m_cdList, layout::kCdList, 3);
  create(m_secondFolders, layout::kSecondFolders, 1);
  create(m_cdFolders, layout::kCdFolders, 3);
  m_mainFolders->SetDeviceMode(0);
  for (QWidget* lower : {static_cast<QWidget*>(m_secondList), static_cast<QWidget*>(m_cdList),
                         static_cast<QWidget*>(m_secondFolders), static_cast<QWidget*>(m_cdFolders)})
    lower->hide();
  m_mainList->show();
  m_mainFolders->show();
  m_combos[0]->Init(kComboVoicePane, m_strSoundDrive);
  m_combos[1]->Init(kComboVoicePane, m_strSoundDrive);
  m_combos[3]->Init(kComboCdWriter, {});
  m_combos[2]->Init(kComboPcDrives, m_strSoundDrive);
  for (CDriveComboBox* combo : m_combos) combo->SetListFont(g_nUiLanguage);
  m_combos[0]->show();
  for (int kind : {1, 2, 3}) m_combos[kind]->hide();
  m_infoBar->show();
  m_timeDisplay->show();
  CreatePcPaneAndCalendar();
  InstallFileDropTargets();
  ApplyGeometry();
}

void CVoiceExplorer::ApplyGeometry() {
  auto pane = [this](int item) -> QWidget* {
    switch (item) {
      case layout::kMainList: return m_mainList;
      case layout::kSecondList: return m_secondList;
      case layout::kCdList: return m_cdList;
      case layout::kMainFolders: return m_mainFolders;
      case layout::kSecondFolders: return m_secondFolders;
      case layout::kCdFolders: return m_cdFolders;
      case layout::kInfoBar: return m_infoBar;
      case layout::kTimeDisplay: return m_timeDisplay;
      case layout::kWavList: return m_wavList;
      case layout::kPcTree: return m_pcTree;
      case 512: return m_calendar;
      case 249: return m_combos[0];
      case 250: return m_combos[1];
      case 254: return m_combos[2];
      case 610: return m_combos[3];
      default: return nullptr;
    }
  };
  for (const auto& [id, box] : m_geometry) {
    if (QWidget* widget = pane(id)) {
      if (box.w >= 0 && box.h >= 0) widget->setGeometry(box.x, box.y, box.w, box.h);
      else widget->move(box.x, box.y);
    } else if (id != 512) {
      m_pView->PlaceControl(id, box);
    }
  }
}

void CVoiceExplorer::PlaceView(int id) {
  if (auto it = m_geometry.find(id); it != m_geometry.end()) m_pView->PlaceControl(id, it->second);
}

// --- Init -----------------------------------------------------------------------

int CVoiceExplorer::Init(IExplorerView* view, IExplorerDialogs* dialogs) {
  // 1. The view; drags of recordings carry their own data format.
  m_pView = view;
  m_pDialogs = dialogs;
  // 2. A profile import cut short is settled too.
  CleanWorkFolder(1);
  CDictator::RecoverImports();
  // 3. The playback controls.
  m_pView->PlaceControl(331, {635, 134, 142, 20});
  m_pPositionBar = new CPositionBar(m_pView->PaneParent());
  m_owned.push_back(m_pPositionBar);
  m_pPositionBar->setGeometry(8, 76, 776, 36);
  m_pPositionBar->show();
  QObject::connect(m_pPositionBar, &CPositionBar::scrolled, m_pPositionBar,
                   [this](int code, int) { OnPositionScrolled(code); });
  m_pView->PlaceControl(3086, {562, 127, 26, 20});
  m_pView->PlaceControl(332, {588, 127, 15, 20});
  // 4. The attached recorder: connected when one answers. A device change
  // tests it again (a presence test while connected, else a connect).
  if (!m_recorderProbe)
    m_recorderProbe = [](int state) { return CUsbRecorder::GetInstance().Open(state) ? 1 : 0; };
  m_nRecorderState = m_recorderProbe(0);
  // 5. The Sound Drive; chosen on the first start, and chosen again when the
  // saved one is not among the drives (its card taken out, another demo
  // card): no pane lists a folder its drive combo cannot show.
  m_strSoundDrive = orv::GetProfileString("Profile", "Sound Drive");
  orv::DriveInfo saved;
  const bool firstStart = m_strSoundDrive.empty() || !orv::FindDriveAt(m_strSoundDrive, saved);
  if (firstStart) {
    m_strSoundDrive = ChooseSoundDrive();
    if (m_strSoundDrive.empty()) return 0;
  }
  m_current.m_strPath = m_strSoundDrive;
  // 6.
  InitCodecChoice();
  // 7. The title display items of the display menu.
  if (g_nUiLanguage == kUiJapanese) {
    m_pView->DeleteMenuItem(13630);
    m_pView->DeleteMenuItem(13631);
    m_pView->CheckMenuItem(g_bKanaMode ? 10295 : 10296, true);
  } else {
    m_pView->DeleteMenuItem(10295);
    m_pView->DeleteMenuItem(10296);
    m_pView->CheckMenuItem(g_nTitleMode == 1 ? 13631 : 13630, true);
  }
  // 8. The view mode is applied at step 16.
  int mode = layout::ViewModeFromProfile(orv::GetProfileString("Profile", "VIEW_MODE", "CLOSETRANS"));
  // 9. Volume slider (the speed slider and the position bar come with the player).
  QWidget* parent = m_pView->PaneParent();
  m_pVolumeSlider = new CSkinSlider(parent);
  m_owned.push_back(m_pVolumeSlider);
  ctl::SetCtrlId(m_pVolumeSlider, 378);
  m_pVolumeSlider->LoadDefaultSkin(0);
  m_pVolumeSlider->setGeometry(426, 128, 60, 20);
  m_pVolumeSlider->SetRange(0, 11, true);
  m_pVolumeSlider->SetBarRect({0, 0, 0, 0}, true);
  m_pVolumeSlider->show();
  // 10. and 11. The displays and panes where the profile's sizes put them.
  layout::Sizes sizes{g_nViewWidth, g_nViewHeight, g_nFolderWidth1, g_nFolderWidth2, g_nFolderHeight1,
                      g_nFolderHeight2};
  m_geometry = layout::InitialButtons(sizes);
  for (auto& [id, box] : layout::InitialPanes(sizes)) m_geometry[id] = box;
  CreatePanes();
  // 12. The drives.
  m_pDriveTable = &CDriveTable::GetInstance();
  m_pMainDrive = m_pSecondDrive = m_pDriveTable->FindOrAdd(m_strSoundDrive);
  m_pCdDrive = nullptr;  // the CD pane gets its drive when the CD view opens
  // 13.
  for (int kind : {0, 1}) SelectFolder(kind, 0, 0);
  // 14. The full switch to folder mode.
  m_bCalendarMode = 1;
  SetCalendarMode(0);
  // 15.
  SetPlayPosition(0, 0, 0);
  SetPlayState(kPlayStopped);
  // 25, taken before the view mode: a saved CD view ("CDR") can only open
  // with CD writing set up.
  InitCdWriting();
  // 16. From the closed look the panes were made in.
  m_pView->ShowControl(2005, true);
  for (int id : {2000, 2535, 2530, 2575}) m_pView->ShowControl(id, false);
  SetModeButtons(-1);
  SetViewMode(mode, 1);
  // 17.
  SetActiveList(0, 0, 1);
  // 18.
  PlaceView(2565);
  UpdateMuteButtons();
  UpdateVolumeSlider();
  // 20.
  g_bExplorerReady = 1;
  // 21. On the first start the SD_VOICE question was settled by the choice.
  RescanDrive(0, 1, firstStart ? 1 : 0);
  // 22.
  if (m_mainList->GetItemCount() > 0) {
    m_mainList->SetSelected(0, true);
    m_mainList->SetCurrentItem(0);
  }
  SetActiveList(0, 1, 0);
  SetActiveListWnd(m_mainList);
  // 23. The pause between rows of continuous play.
  m_nRowGapMs = RowGapMsFrom(orv::LoadStr(13702));
  // 24. A study file opens the text-to-speech library once the window is up.
  if (!g_strStudyFile.empty() && m_pView)
    QTimer::singleShot(0, m_pView->PaneParent(), [this] { OpenStudyFile(); });
  return 1;
}

int CVoiceExplorer::RowGapMsFrom(const std::string& text) {
  // The program's own number, written with a point whatever the user's
  // locale: read in the C locale.
  double seconds = 0;
  const char* first = text.data();
  while (first < text.data() + text.size() && *first == ' ') ++first;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), seconds);
  (void)end;
  if (error != std::errc() || !(seconds > 0) || seconds >= 2147483) return 0;
  return static_cast<int>(seconds * 1000);
}

std::string CVoiceExplorer::ChooseSoundDrive() {
  for (;;) {
    std::string root;
    // The program does not run without a Sound Drive: Cancel shows the
    // choice again. A dialog ended by anything but the user (the program
    // closing) ends the start.
    const int result = m_pDialogs->RunDriveSelect(root);
    if (result == IDCANCEL || (result == IDOK && root.empty())) continue;
    if (result != IDOK) return {};
    if (root.back() != '/') root += '/';
    if (FileExists(media::CardEntryPath(root.substr(0, root.size() - 1), media::kSdVoiceName))) {
      orv::WriteProfileString("Profile", "Sound Drive", root);
      return root;
    }
    if (IsDriveWriteProtected(root)) {
      ShowErrorMessage(10044);
      continue;
    }
    std::string text;
    FormatMessageWithPath(text, 10014, root);
    if (orv::ShowMessageBoxText(10014, text, MB_YESNO | MB_ICONQUESTION) == IDYES && CreateSoundDriveTree(root)) {
      orv::WriteProfileString("Profile", "Sound Drive", root);
      return root;
    }
  }
}

void CVoiceExplorer::InitCodecChoice() {
  int use = orv::GetProfileInt("Profile", "Use Codec", 0);
  if (use < 0 || use > 7) use = 0;  // not a set of the three codecs
  if (use != 0) {
    m_bCodecChosen = 1;
    g_nUseCodec = use;
    m_nDefaultCodecKind = use & 4 ? kCodecTrc : use & 2 ? kCodecG726 : kCodecAdpcm2;
    return;
  }
  m_bCodecChosen = 0;
  g_nUseCodec = g_bNonIcVariant ? 2 : 4;
  int kind = m_nDefaultCodecKind;
  if (m_pDialogs->RunCodecChoice(g_nUseCodec, kind, true) == IDOK) m_nDefaultCodecKind = kind;
  m_bCodecChosen = 1;
}

void CVoiceExplorer::ChooseCodecs() {
  int kind = m_nDefaultCodecKind;
  if (m_pDialogs && m_pDialogs->RunCodecChoice(g_nUseCodec, kind, false) == IDOK) m_nDefaultCodecKind = kind;
}

void CVoiceExplorer::CleanWorkFolder(int atStart) {
  std::string work = GetWorkFolder();
  if (work.empty()) return;
  std::string root = work + "Orvatell";
  if (atStart) {
    DeleteFolderTree(work + "QuillcastV2_Update");
    // What an import cut short left behind: the next import starts clean.
    CMailImport::CleanExtractionFolder();
    CDictator::CleanImportFolders();
  }
  // After a complete pass the WAV files made for the dictation program go
  // too; a pass cut short leaves them with the rest.
  auto passDone = [] { CDictationLink::GetInstance()->DeleteWorkFolder(); };
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    passDone();
    return;
  }
  bool keepRoot = false;
  fs::directory_iterator entries(root, ec);
  if (ec) return;  // not listed: not a complete pass
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    bool isFolder = entry.is_directory(ec) && !entry.is_symlink(ec);
    if (isFolder && !atStart && QString::fromStdString(name).compare("Update", Qt::CaseInsensitive) == 0) {
      keepRoot = true;
      continue;
    }
    bool removed = isFolder ? DeleteFolderTree(entry.path().string()) != 0 : fs::remove(entry.path(), ec);
    if (!removed) return;  // a file in use: the next start tries again
  }
  if (!keepRoot) fs::remove(root, ec);
  passDone();
}
