/*
 * Draws the face of the main window and turns what the user does there into calls on the
 * controller, CVoiceExplorer. The constructor restores the saved sizes, effect level and speaker
 * settings and builds the controls; OnInitialUpdate then attaches the controller, the
 * application-wide key filter and three timers; OnDestroy undoes these and saves the settings.
 * Clicks arrive at OnCommand by control id, and keys at eventFilter. Pane and window sizes live in
 * the g_n globals, which painting, splitter tests and saving read. Control looks up a widget by id
 * and gives null for an unknown one, so the small helpers built on it ignore ids they don't find.
 */
#include "shell/view.h"
#include "shell/explorer_incoming.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "foundation/busy.h"
#include "foundation/controls/resizedialog.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/controls/smallctrls.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/playback/volume_mixer.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/position_bar.h"
#include "panes/rec_calendar.h"
#include "panes/wave_list.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/dialogs/card_folder_list_dlg.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/dialogs.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/services.h"

namespace view {

// Maps a control id to the string id of its tooltip. The table is built on the first call, and 0
// means that the control has no tooltip, which callers test before they load a string. Id 378, the
// volume slider, is listed here although the controller owns that widget.
int TooltipStringId(int id) {
  static const std::map<int, int> kTips = {
      {331, 10133},  {378, 10134},  {1000, 10060}, {1005, 10061}, {1010, 10062}, {1015, 10065}, {1020, 10066},
      {1025, 10063}, {1030, 10064}, {1035, 10069}, {1040, 10070}, {1045, 10071}, {1050, 10068}, {1055, 10067},
      {1060, 10072}, {1065, 10073}, {1070, 10093}, {1075, 10094}, {1080, 10095}, {1085, 10074}, {1090, 10129},
      {1095, 10385}, {1100, 10131}, {1105, 10085}, {1110, 10088}, {1115, 10480}, {1125, 10092}, {1130, 10130},
      {1140, 10390}, {1145, 10505}, {1150, 10506}, {2000, 10389}, {2005, 10388}, {2530, 10387}, {2535, 10386},
      {2540, 10391}, {2545, 10384}, {2550, 10381}, {2555, 10383}, {2560, 10382}, {2680, 10477}, {2685, 13600},
      {2690, 10600}, {2790, 10380}};
  auto it = kTips.find(id);
  return it == kTips.end() ? 0 : it->second;
}

// Gives the language number behind a language menu command, or 0 for any other command.
// IsCommandEnabled compares the number with the current language, and OnCommand passes it to
// ChangeLanguage.
int LanguageOfCommand(int id) {
  switch (id) {
    case 3099: return 1;
    case 3098: return 2;
    case 3103: return 3;
    case 3100: return 4;
    case 3101: return 5;
    case 3102: return 6;
    default: return 0;
  }
}

// Gives the pane kind for a combo id, or -1 if the id isn't one of the four. Kinds don't follow
// the order of the ids: 254 is kind 2 and 610 is kind 3.
int ComboKind(int id) { return id == 249 ? 0 : id == 250 ? 1 : id == 610 ? 3 : id == 254 ? 2 : -1; }

// A level outside 1 to 10 falls back to 1 and not to the nearest end, so a stored 12 gives 1.
int ClampEffectLevel(int level) { return level >= 1 && level <= 10 ? level : 1; }

// A step of -1 means that none was saved. The step is then worked out from the current volume, so
// 50 gives (50 - 1) / 9 = 5, and it is 6 if the volume couldn't be read either (current below 0).
// A saved step is held to 0 to 11.
int ClampVolumeStep(int step, int current) {
  if (step == -1) return current >= 0 ? std::max(0, (std::min(current, 100) - 1) / 9) : 6;
  return std::clamp(step, 0, 11);
}

// Step 0 is silence, and each further step adds 9: step 1 is 10, step 5 is 46 and step 11 is 100.
int VolumeForStep(int step) { return step <= 0 ? 0 : std::min(step * 9 + 1, 100); }

// Inverse of VolumeForStep for the values it produces: 46 gives 45 / 9 = 5. Volumes in between
// round down, so 54 is still step 5, and anything below 10 is step 0.
int StepForVolume(int volume) { return std::max(0, (std::clamp(volume, 0, 100) - 1) / 9); }

}  // namespace view

namespace {

// The skinned buttons of the view; the held ones repeat.
const int kButtons[] = {1000, 1005, 1010, 1025, 1030, 1035, 1050, 1055, 1060, 1065, 1070, 1075, 1080,
                        1085, 1090, 1130, 1100, 1115, 1110, 1105, 1125, 2550, 2790, 2535, 2530, 2560,
                        2555, 2545, 1095, 1145, 2000, 2005, 1150, 2540, 1140, 2685, 2680, 2690};
const int kRepeatButtons[] = {1015, 1020, 1040, 1045};
// The splitter grips are kept apart from the buttons because they send no command: CreateControls
// doesn't connect their clicks, and ButtonIds leaves them out.
const int kGrips[] = {2565, 2570, 2580, 2575};
// Bitmaps that paintEvent looks up by id. One that is drawn there has to be listed here to be
// loaded at start and again by ReloadLanguage.
const int kSkinBitmaps[] = {3026, 3027, 3028, 3029, 3030, 3031, 3032, 3033, 3034,
                            3035, 3036, 3037, 3038, 3039, 3040, 2421, 2422};

}  // namespace

std::vector<int> view::ButtonIds() {
  std::vector<int> ids(std::begin(kButtons), std::end(kButtons));
  ids.insert(ids.end(), std::begin(kRepeatButtons), std::end(kRepeatButtons));
  return ids;
}

CQuillcastView::CQuillcastView(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background before painting, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
  // find the splitter under the mouse before a press.
  setMouseTracking(true);
  // The sizes of the window and its panes, each at least its minimum.
  layout::Sizes s{orv::GetProfileInt("Profile", "WIDTH", 792),         orv::GetProfileInt("Profile", "HEIGHT", 386),
                  orv::GetProfileInt("Profile", "FOLDER_WIDTH1", 141), orv::GetProfileInt("Profile", "FOLDER_WIDTH2", 141),
                  orv::GetProfileInt("Profile", "FOLDER_HEIGHT1", 142),
                  orv::GetProfileInt("Profile", "FOLDER_HEIGHT2", 130)};
  // Clamped before the globals are set, because the layout, the painting and the next save all
  // work from the globals.
  s = layout::ClampSizes(s);
  g_nViewWidth = s.W, g_nViewHeight = s.H, g_nFolderWidth1 = s.W1, g_nFolderWidth2 = s.W2;
  g_nFolderHeight1 = s.H1, g_nFolderHeight2 = s.H2;
  g_bSpeechDefaultText = orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", 1);
  // Must be read before CreateControls, which fills the level box and the spin box from it.
  m_nEffectLevel = view::ClampEffectLevel(orv::GetProfileInt("Profile", "Effect Level", 1));
  m_drives = new orv::DriveMonitor(this);
  // The signal only raises a flag. The panes are reloaded later by the drive poll in OnTimer,
  // which waits until playback has stopped.
  connect(m_drives, &orv::DriveMonitor::drivesChanged, this, [this] { m_bDrivesChanged = true; });
  m_drives->Start();
  // The speakers: the saved volume step and mute, the values found kept
  // for the exit.
  unsigned volume = 0;
  // Read before the program sets its own volume, since OnDestroy gives this value back to the
  // speakers. -1 records that it couldn't be read; then the volume is neither changed here nor
  // restored at the end.
  m_nInitialVolume = GetMasterVolume(volume) ? static_cast<int>(volume) : -1;
  int step = view::ClampVolumeStep(orv::GetProfileInt("Profile", "Master Volume", -1), m_nInitialVolume);
  if (m_nInitialVolume >= 0) SetMasterVolume(static_cast<unsigned>(view::VolumeForStep(step)));
  int muted = 0;
  m_bInitialMute = GetMasterMute(muted) ? muted : 0;
  // The saved mute is applied only if the speakers weren't muted already, so a mute found at start
  // stays in force.
  if (m_bInitialMute == 0) SetMasterMute(orv::GetProfileInt("Profile", "Master Mute", 0));
  CAliasList::GetInstance().Load();
  for (int id : kSkinBitmaps) m_skin[id] = ctl::Bitmap(id);
  CreateControls();
}

// OnDestroy works through the controller, so it has to run before this destructor deletes it.
CQuillcastView::~CQuillcastView() { CVoiceExplorer::DeleteInstance(); }

// Builds every widget that the view itself owns and files it in m_controls under its id. The loop
// at the end gives them tooltips, bitmaps and clicks, so a control must be in the map before that
// loop runs. The volume slider is not among them, as the controller supplies it.
void CQuillcastView::CreateControls() {
  for (int id : kButtons) m_controls[id] = new CSkinButton(id, this);
  for (int id : kRepeatButtons) m_controls[id] = new CRepeatButton(id, this);
  for (int id : kGrips) m_controls[id] = new DragButton(id, this);
  auto* speed = new CSkinSlider(this);
  speed->LoadDefaultSkin(1);
  speed->SetRange(0, 4, true);
  speed->SetBarRect({0, 0, 0, 0}, true);
  speed->SetPos(1);
  ctl::SetCtrlId(speed, 331);
  m_controls[331] = speed;
  connect(speed, &CSkinSlider::scrolled, this, [this](int code, int) {
    // The controller is attached only in OnInitialUpdate, so the slider can exist, and could
    // scroll, before there is anyone to tell.
    if (m_pExplorer) m_pExplorer->OnSpeedScrolled(code);
  });
  // A read-only box that mirrors the spin box; the valueChanged handler below keeps its text in
  // step.
  auto* level = new CNoMenuEdit(this);
  level->setReadOnly(true);
  level->setText(QString::number(m_nEffectLevel));
  ctl::SetCtrlId(level, 3086);
  m_controls[3086] = level;
  m_effectSpin = new QSpinBox(this);
  m_effectSpin->setRange(1, 10);
  m_effectSpin->setValue(m_nEffectLevel);
  m_effectSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  connect(m_effectSpin, qOverload<int>(&QSpinBox::valueChanged), level, [this, level](int value) {
    level->setText(QString::number(value));
    if (m_pExplorer) m_pExplorer->UpdateButtons();  // the player reads the new level
  });
  ctl::SetCtrlId(m_effectSpin, 332);
  m_controls[332] = m_effectSpin;
  for (auto& [id, widget] : m_controls) {
    if (int tip = view::TooltipStringId(id)) widget->setToolTip(QString::fromStdString(orv::LoadStr(tip)));
    if (auto* button = qobject_cast<CSkinButton*>(widget)) {
      button->LoadBitmapsForId();
      bool grip = std::find(std::begin(kGrips), std::end(kGrips), id) != std::end(kGrips);
      // Each click passes on the id captured here, so a new button needs only an entry in the id
      // arrays and a case in OnCommand.
      if (!grip) connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
  }
  level->hide();
  m_effectSpin->hide();
}

// Loads bitmaps and tooltips again for widgets that already exist; nothing is created or connected
// anew, so it can run any number of times.
void CQuillcastView::ReloadLanguage() {
  for (int id : kSkinBitmaps) m_skin[id] = ctl::Bitmap(id);
  for (auto& [id, widget] : m_controls) {
    if (int tip = view::TooltipStringId(id)) widget->setToolTip(QString::fromStdString(orv::LoadStr(tip)));
    if (auto* button = qobject_cast<CSkinButton*>(widget)) button->LoadBitmapsForId();
  }
  // The volume slider is the controller's.
  if (QWidget* volume = Control(378)) volume->setToolTip(QString::fromStdString(orv::LoadStr(view::TooltipStringId(378))));
  update();
}

// The view's own controls are looked up first. Only 378 falls through to the controller, and that
// works only once the controller is attached.
QWidget* CQuillcastView::Control(int id) const {
  auto it = m_controls.find(id);
  if (it != m_controls.end()) return it->second;
  if (m_pExplorer && id == 378) return m_pExplorer->GetVolumeSlider();
  return nullptr;
}

CSkinButton* CQuillcastView::Button(int id) const { return qobject_cast<CSkinButton*>(Control(id)); }

// Second stage of the start, after the constructor. The window is sized before the controller is
// attached, so resizeEvent doesn't call it yet. If Init fails, the method returns false before the
// key filter and the timers exist.
bool CQuillcastView::OnInitialUpdate(IExplorerDialogs* dialogs) {
  // 2. and 3. The window's size and the buttons where they start.
  ResizeWindow(g_nViewWidth, g_nViewHeight);
  layout::Sizes s{g_nViewWidth, g_nViewHeight, g_nFolderWidth1, g_nFolderWidth2, g_nFolderHeight1, g_nFolderHeight2};
  for (const auto& [id, box] : layout::InitialButtons(s)) PlaceControl(id, box);
  // 5. The controller.
  m_pExplorer = CVoiceExplorer::GetInstance();
  if (!m_pExplorer->Init(this, dialogs)) return false;
  if (CSkinSlider* volume = m_pExplorer->GetVolumeSlider()) {
    connect(volume, &CSkinSlider::scrolled, this, [this](int code, int) {
      if (code != 8) m_pExplorer->OnVolumeScrolled();
    });
    // CreateControls couldn't set this tooltip, since the slider comes from the controller and
    // wasn't there yet.
    volume->setToolTip(QString::fromStdString(orv::LoadStr(view::TooltipStringId(378))));
  }
  // Installed on the application, so eventFilter sees the events of every widget and has to pick
  // out those of this window. OnDestroy removes it.
  qApp->installEventFilter(this);
  shellsvc::OnViewCreated(this);
  // 6. Without a CD writer there is no CD pane.
  ShowControl(1145, g_bCdWriterReady);
  ShowControl(1150, false);
  // 7. The timers.
  const int ids[3] = {2, 3, 4};
  const int periods[3] = {5000, 1000, 1000};
  for (int i = 0; i < 3; ++i) {
    m_timers[i] = new QTimer(this);
    m_timers[i]->setInterval(periods[i]);
    connect(m_timers[i], &QTimer::timeout, this, [this, id = ids[i]] { OnTimer(id); });
    m_timers[i]->start();
  }
  // 8.
  EnableControl(2575, layout::HorizontalGripEnabled(s));
  return true;
}

// Nothing runs until the controller reports itself ready. While the program is busy, timer 2 is
// noted for later, timer 4 is dropped and timer 3 still works.
void CQuillcastView::OnTimer(int id) {
  if (!g_bExplorerReady || !m_pExplorer) return;
  auto drivePoll = [this] {
    // Cleared first, because this run is the one that was owed.
    g_bTimer2Pending = 0;
    if (m_pExplorer->GetPlayState() == kPlayStopped) {
      // Poll() compares the drives with the ones of its last look (the
      // change it finds lands in m_bDrivesChanged).
      m_drives->Poll();
      if (m_bDrivesChanged || m_pExplorer->m_bRescanRequested) {
        // Both requests are cleared before the reload, so that one raised while it runs isn't lost
        // and is met by a later poll.
        m_bDrivesChanged = false;
        m_pExplorer->m_bRescanRequested = 0;
        m_pExplorer->Stop(1, 0);
        m_pExplorer->RefreshDrives(0);
        m_pExplorer->UpdateInfoBar();
        m_pExplorer->OnSelectionChanged(1);
        m_pExplorer->UpdateButtons();
      } else {
        m_pExplorer->PollCdMedia();
      }
    }
    // This and the pending rescan below are handled during playback too; only the drive comparison
    // above waits for a stop.
    if (m_pExplorer->m_bButtonsDirty) {
      m_pExplorer->m_bButtonsDirty = 0;
      m_pExplorer->UpdateButtonStates();
    }
    if (IsRescanPending()) {
      SetRescanPending(0);
      m_pExplorer->OnDeviceChange();
    }
  };
  if (IsBusy()) {
    // The missed poll is made up by the last line of this method: the next tick of timer 3 or 4
    // that finds the program idle runs it, so it needn't wait another 5 seconds.
    if (id == 2) g_bTimer2Pending = 1;
    if (id != 3) return;
  }
  if (id == 2) drivePoll();
  if (id == 3) {
    // Timer 3 follows changes made to the speakers outside the program:
    // the mute against what the buttons show (the program's own changes
    // set them as they happen). A control that is missing changes nothing.
    static int lastStep = 0;
    CVolumeMixer& mixer = CVolumeMixer::GetInstance();
    // GetMute may give any non-zero value for muted, so it is reduced to 0 or 1 before it is
    // compared with what the buttons show.
    if ((mixer.GetMute() != 0 ? 1 : 0) != m_pExplorer->ShownMute() && FindMuteControl())
      m_pExplorer->UpdateMuteButtons();
    int step = mixer.GetVolumeStep();
    if (step != lastStep && FindVolumeControl()) {
      // Remembered only when the volume control was found. If it is missing, the difference stays
      // and is tried again at the next tick.
      lastStep = step;
      m_pExplorer->UpdateVolumeSlider();
      m_pExplorer->UpdateMuteButtons();
    }
  }
  if (id == 4) m_pExplorer->OnTick();
  // The busy state is asked again because timer 3 gets here while the program is busy. Timer 2 is
  // left out, as it has just polled.
  if (!IsBusy() && g_bTimer2Pending && id != 2) drivePoll();
}

// Tells whether a command can be used now. Everything is off without a controller and during a
// rename, the same condition under which OnCommand does nothing.
bool CQuillcastView::IsCommandEnabled(int id) const {
  if (!m_pExplorer || CRenameEdit::IsRunning()) return false;
  const int mode = m_pExplorer->GetViewMode();
  MyListCtrl* list = m_pExplorer->RowList(m_pExplorer->GetActiveKind());
  const int rows = list ? list->GetItemCount() : 0, sel = m_pExplorer->GetSelectedCount();
  switch (id) {
    case 3278: return mode != 3;
    case 2530: case 2535: return true;
    case 10259: return mode != 4;
    case 10500: return g_bCdWriterReady && mode != 5;
    case 3254: case 10283: case 10280: return true;
    case 3255: return mode == 3;
    case 3256: return mode == 4;
    case 10501: return g_bCdWriterReady && mode == 5;
    // Select all is of use only while some row is unselected: with 5 rows and 5 selected it is
    // off.
    case 5025: return rows > 0 && sel < rows;
    case 5026: return rows > 0;
    case 10285: case 10286: case 10287: case 10288: case 10289: case 10290: case 10291: case 10292:
      return !m_pExplorer->IsActiveDriveRecorder();
    case 10293: return m_pExplorer->GetCalendar() != nullptr;
    case 10294: case 10297: case 57664: case 57665: return true;
    case 3099: case 3098: case 3103: case 3100: case 3101: case 3102:
      // The language already in use can't be chosen again, so its item is off.
      return view::LanguageOfCommand(id) != GetLanguageManager()->GetLanguage();
    case 10299: case 10300: case 10301: return true;  // the compact player in its three skins
    // The two title-mode items and the two kana-mode items exclude each other: the first pair
    // works in every language but Japanese, the second only in Japanese.
    case 13630: case 13631: return g_nUiLanguage != kUiJapanese;
    case 10295: case 10296: return g_nUiLanguage == kUiJapanese;
    case 3258: return m_pExplorer->CanSendToDictation();
    case 3295: return m_pExplorer->CanLaunchDictation();
    case 3294: return m_pExplorer->CanSendToTalvex();
    case 3293: return m_pExplorer->CanSendToTapewell();
    case 10250: return true;  // the manual
    case 3073: return m_pExplorer->CanAutoTitle();
    case 3257: {
      // The menu item, unlike the button, also leaves removable drives alone.
      const CVoiceDrive* drive = m_pExplorer->GetDrive(m_pExplorer->GetActiveKind());
      return m_pExplorer->CanOpenWaveEditor() &&
             (m_pExplorer->GetActiveKind() == 2 || (drive && !drive->IsRemovable()));
    }
    case 57634: return m_pExplorer->CanCopy();
    case 57637: return m_pExplorer->CanPaste();
    default: {
      // A negative state means that this isn't an edit command and the question goes on to the
      // services; 0 or more is the answer itself. A command that nobody knows is off.
      if (const int edit = m_pExplorer->EditCommandState(id); edit >= 0) return edit != 0;
      bool enabled = false;
      if (shellsvc::IsServiceCommand(id, *m_pExplorer, &enabled)) return enabled;
      return false;
    }
  }
}

// Single entry for commands. Buttons and menu items have different ids for the same action, so
// many cases list both, as with 1140 and 3257 for the wave editor.
void CQuillcastView::OnCommand(int id) {
  // A rename writes to the folder it holds once its edit ends: nothing may
  // reload or change the panes under it.
  if (!m_pExplorer || CRenameEdit::IsRunning()) return;
  CVoiceExplorer& e = *m_pExplorer;
  const int mode = e.GetViewMode();
  switch (id) {
    case 1000: e.Stop(1, 0); break;
    case 1140: case 3257: e.OpenWaveEditor(); break;
    case 1005: e.Play(1); break;
    case 1010: e.TogglePause(); break;
    case 1025: e.PlayPrevious(); break;
    case 1030: e.PlayNext(); break;
    case 1035: e.ToggleMute(); break;
    case 1050: e.ToggleEffect(); break;
    case 1055: e.ToggleSectionRepeat(); break;
    case 1060: e.SetSectionStart(); break;
    case 1065: e.SetSectionEnd(); break;
    case 1070: e.AddIndexMark(); break;
    case 1075: e.RemoveIndexMark(); break;
    case 1080: e.NextIndexMark(); break;
    case 10299: e.ChangeSkin(1); break;
    case 10300: e.ChangeSkin(2); break;
    case 10301: e.ChangeSkin(3); break;
    case 2545: case 3278: e.SetViewMode(3, 0); break;
    case 2535: e.ExportDown(); break;
    case 2530: e.ImportUp(); break;
    case 2000: e.SetViewMode(layout::ModeOnClose(mode), 0); break;
    case 2005: e.SetViewMode(layout::ModeOnOpen(mode), 0); break;
    case 2550: case 10294: e.SetCalendarMode(0); break;
    case 2790: case 10293: if (HasCalendar()) e.SetCalendarMode(1); break;
    case 2555: e.SelectMonth(); break;
    case 2560: e.ClearDateSelection(); break;
    case 5025: e.SelectAll(); break;
    case 5026: e.InvertSelection(); break;
    // The ids don't run in the order of the columns, so each one is mapped by hand: 10286 sorts by
    // column 2, but 10285 by column 6.
    case 10286: e.SortByColumn(2); break;
    case 10292: e.SortByColumn(3); break;
    case 10291: e.SortByColumn(4); break;
    case 10287: e.SortByColumn(5); break;
    case 10285: e.SortByColumn(6); break;
    case 10290: e.SortByColumn(7); break;
    case 10289: e.SortByColumn(8); break;
    case 10288: e.SortByColumn(9); break;
    case 3254: e.RunColumnSetup(0); break;
    case 3256: e.RunColumnSetup(2); break;
    case 1095: case 10259: e.SetViewMode(4, 0); break;
    case 3255: e.RunColumnSetup(1); break;
    case 1145: case 10500: e.SetViewMode(5, 0); break;
    case 10501: e.RunColumnSetup(3); break;
    case 1150: e.BurnCd(); break;
    case 10283: e.ChooseCodecs(); break;
    case 10297:
      // Raised only around this one call, so that RefreshDrives can tell a refresh asked for by
      // the user from one made by the drive poll.
      e.m_bManualRefresh = 1;
      e.RefreshDrives(0);
      e.m_bManualRefresh = 0;
      break;
    case 13630: case 13631: e.SetTitleMode(id == 13631 ? 1 : 0); break;
    case 3099: case 3098: case 3103: case 3100: case 3101: case 3102: {
      // The dialog is handed over as a callback, so ChangeLanguage decides whether and when to
      // show it; true means that the user chose OK.
      e.ChangeLanguage(view::LanguageOfCommand(id), [this] { return ViewLangDlg(window()).DoModal() == IDOK; });
      break;
    }
    case 10295: case 10296: e.SetKanaMode(id == 10295 ? 1 : 0); break;
    case 1125: case 3258: e.SendToNotavox(); break;
    case 2680: case 3295: e.LaunchNotavox(); break;
    // Checked here as well as in IsCommandEnabled, because the button 2690 shares this case and
    // its click doesn't pass through that method. The next case does the same.
    case 2690: case 3294: if (e.CanSendToTalvex()) e.SendToTalvex(0); break;
    case 2685: case 3293: if (e.CanSendToTapewell()) e.SendToTapewell(); break;
    case 10250: e.OpenManual(); break;
    case 3073: e.AutoTitle(); break;
    case 1090: case 57634: e.Copy(); break;
    case 1130: case 57637: e.Paste(); break;
    default:
      // True means that the edit commands took it. Only what they decline is offered to the
      // services.
      if (e.RunEditCommand(id)) break;
      shellsvc::RunServiceCommand(id, e, window());
      break;
  }
}

// Ends the session and saves its settings. It does its work once; m_bDestroyed turns further calls
// away. Playback and timers stop first, so that no tick works on the panes while they are being
// closed down.
void CQuillcastView::OnDestroy() {
  if (!m_pExplorer) return;
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  CVoiceExplorer& e = *m_pExplorer;
  e.Stop(1, 0);
  e.DiscardUndo();
  shellsvc::OnViewDestroyed();
  for (QTimer* timer : m_timers)
    if (timer) timer->stop();
  orv::WriteProfileInt("Profile", "Effect Level", m_effectSpin->value());
  unsigned volume = 0;
  // The program's step is saved before the speakers get their old volume back. If 30 was found at
  // start and the user leaves it at 46, step 5 is stored and the speakers return to 30; the next
  // start sets 46 again. If the volume can't be read, the stored step stays as it was.
  if (GetMasterVolume(volume)) {
    orv::WriteProfileInt("Profile", "Master Volume", view::StepForVolume(static_cast<int>(volume)));
    if (m_nInitialVolume != -1) SetMasterVolume(static_cast<unsigned>(m_nInitialVolume));
  }
  int muted = 0;
  orv::WriteProfileInt("Profile", "Master Mute", GetMasterMute(muted) ? muted : 0);
  // Must follow the write above, or the mute found at start would be saved in place of the user's.
  SetMasterMute(m_bInitialMute);
  qApp->removeEventFilter(this);
  orv::WriteProfileInt("Profile", "Use Codec", g_nUseCodec);
  if (e.GetRecorderState() == 1) CUsbRecorder::GetInstance().Close();
  QWidget* frame = window();
  // Sizes, columns and view mode are saved only from a window in its normal state. Closed
  // minimized or maximized, the program keeps the values stored earlier.
  if (!frame->isMinimized() && !frame->isMaximized()) {
    orv::WriteProfileInt("Profile", "WIDTH", g_nViewWidth);
    orv::WriteProfileInt("Profile", "HEIGHT", g_nViewHeight);
    orv::WriteProfileInt("Profile", "FOLDER_WIDTH1", g_nFolderWidth1);
    orv::WriteProfileInt("Profile", "FOLDER_HEIGHT1", g_nFolderHeight1);
    orv::WriteProfileInt("Profile", "FOLDER_WIDTH2", g_nFolderWidth2);
    orv::WriteProfileInt("Profile", "FOLDER_HEIGHT2", g_nFolderHeight2);
    // Kinds 0, 1 and 3 each have a file list; kind 2 has the wave list, which is saved separately
    // below.
    for (int kind : {0, 1, 3})
      if (CVoiceListCtrl* list = e.GetFileList(kind)) list->SaveColumns();
    if (CWaveListCtrl* wav = e.GetWaveList()) wav->SaveColumns();
    orv::WriteProfileString("Profile", "VIEW_MODE", layout::ViewModeToProfile(e.GetViewMode()));
  }
  GetLanguageManager()->WriteLanguage(g_nUiLanguage);
  // Only the title mode of the language family in force: the other family's
  // setting stays as the user left it.
  if (g_nUiLanguage == kUiJapanese) orv::WriteProfileInt("Profile", "Kana Mode", g_bKanaMode);
  else orv::WriteProfileInt("Profile", "Title Mode", g_nTitleMode);
  SaveAliases();  // a failure is said; the program still closes
  e.CleanWorkFolder(0);
  g_bClosing = 1;
}

// A negative width or height in the box means position only: the control is moved and keeps its
// size.
void CQuillcastView::PlaceControl(int id, const layout::Box& box) {
  QWidget* w = Control(id);
  if (!w) return;
  if (box.w >= 0 && box.h >= 0) w->setGeometry(box.x, box.y, box.w, box.h);
  else w->move(box.x, box.y);
}

void CQuillcastView::ShowControl(int id, bool show) {
  if (QWidget* w = Control(id)) w->setVisible(show);
}

void CQuillcastView::EnableControl(int id, bool enable) {
  if (QWidget* w = Control(id)) {
    // Sliders have their own way of being enabled, so they are told apart from plain widgets here.
    if (auto* slider = qobject_cast<CSkinSlider*>(w)) slider->EnableWindow(enable);
    else w->setEnabled(enable);
  }
}

// The spin box 332 is no slider and is read directly. Any other id that isn't a slider gives 0.
int CQuillcastView::GetControlPos(int id) {
  if (id == 332) return m_effectSpin->value();
  if (auto* slider = qobject_cast<CSkinSlider*>(Control(id))) return slider->GetPos();
  return 0;
}

void CQuillcastView::SetControlPos(int id, int pos) {
  // Qt holds the value to the range 1 to 10. If it changes, the handler from CreateControls runs
  // and updates the level box and the controller.
  if (id == 332) m_effectSpin->setValue(pos);
  else if (auto* slider = qobject_cast<CSkinSlider*>(Control(id))) slider->SetPos(pos);
}

bool CQuillcastView::event(QEvent* event) {
  if (event->type() != kImportWaveEvent) return QWidget::event(event);
  auto* audio = static_cast<ImportWaveEvent*>(event);
  // The answer travels back inside the event, so the sender must use sendEvent: Qt deletes a
  // posted event after delivery and nobody could read the result. Without a controller the result
  // is -1.
  audio->result = m_pExplorer ? m_pExplorer->OnImportAudio(IncomingAudioOf(*audio)) : -1;
  return true;
}

// True swallows the event, and passing it to the base class lets it take its normal way. The tests
// run from general to special: first the kind of event, then the window, then open menus, and only
// then the key itself.
bool CQuillcastView::eventFilter(QObject* watched, QEvent* event) {
  // Keys of the main window: Left and Right step the position bar, Tab is
  // not used, Enter presses the focused button as Space does.
  const bool keyMenu = event->type() == QEvent::ContextMenu &&
                       static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
  // Keys typed into a rename box are the box's alone.
  if ((event->type() != QEvent::KeyPress && !keyMenu) || !m_pExplorer || CRenameEdit::IsRunning())
    return QWidget::eventFilter(watched, event);
  auto* w = qobject_cast<QWidget*>(watched);
  // Keys of other windows, and any key while a modal dialog is open, go on untouched. The filter
  // also sees objects that aren't widgets, such as the native window object, which the cast sorts
  // out.
  if (!w || w->window() != window() || QApplication::activeModalWidget()) return QWidget::eventFilter(watched, event);
  // An open menu and the menu bar keep their keys: a menu hands Left and
  // Right on to the menu bar, which opens the menu beside it.
  if (QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w))
    return QWidget::eventFilter(watched, event);
  // The context-menu key is taken from its key press; the window system's
  // own menu request for it on a pane is dropped.
  if (keyMenu) return ContextMenuTarget(w) != nullptr;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Menu:
      if (OpenContextMenuByKey(w)) return true;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Spin boxes and line edits need these keys to move their cursor.
      if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)) break;
      if (CPositionBar* bar = m_pExplorer->GetPositionBar()) bar->OnKeyStep(key->key() == Qt::Key_Left ? -1 : 1);
      return true;
    case Qt::Key_Tab:
      return true;
    case Qt::Key_F9:
      m_pExplorer->AddIndexMark();
      return true;
    case Qt::Key_F11:
      m_pExplorer->NextIndexMark();
      return true;
    case Qt::Key_F10:
      // Only Shift+F10 removes a mark; F10 alone goes on to its usual use.
      if (key->modifiers() & Qt::ShiftModifier) {
        m_pExplorer->RemoveIndexMark();
        return true;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // A disabled button isn't clicked, but the key is still used up, so nothing behind it
        // reacts to Enter.
        if (button->isEnabled()) button->click();
        return true;
      }
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// Finds the pane with a context menu that holds the given widget, or null. For scrolling panes
// either the pane or its viewport counts, since both can receive the events; for the calendar, any
// widget inside it does.
QWidget* CQuillcastView::ContextMenuTarget(QWidget* focus) const {
  auto is = [focus](QAbstractScrollArea* pane) { return pane && (focus == pane || focus == pane->viewport()); };
  for (int kind : {0, 1, 3}) {
    if (CVoiceListCtrl* list = m_pExplorer->GetFileList(kind); is(list)) return list;
    if (CFolderListCtrl* list = m_pExplorer->GetFolderList(kind); is(list)) return list;
  }
  if (CWaveListCtrl* list = m_pExplorer->GetWaveList(); is(list)) return list;
  if (CFolderTreeCtrl* tree = m_pExplorer->GetPcTree(); is(tree)) return tree;
  if (CRecCalendar* calendar = m_pExplorer->GetCalendar(); calendar && (focus == calendar || calendar->isAncestorOf(focus)))
    return calendar;
  return nullptr;
}

bool CQuillcastView::OpenContextMenuByKey(QWidget* focus) {
  // The menu opens where a right click would have opened it: on a list at
  // its first selected row, on the calendar half-way down its left edge,
  // on the PC folder tree at its top left.
  QWidget* target = ContextMenuTarget(focus);
  if (!target) return false;
  // The lists take the focus when the mouse moves over them, so the focus
  // may be on a pane other than the active one. Its menu's commands act on
  // the active pane: that pane becomes the active one first, as with a click.
  int kind = target == m_pExplorer->GetWaveList() || target == m_pExplorer->GetPcTree() ? 2 : -1;
  for (int k : {0, 1, 3})
    if (target == m_pExplorer->GetFileList(k) || target == m_pExplorer->GetFolderList(k)) kind = k;
  if (target == m_pExplorer->GetCalendar()) kind = 0;
  if (kind >= 0 && kind != m_pExplorer->GetActiveKind()) {
    m_pExplorer->SetActiveList(kind, 1, 0);
    if (qobject_cast<MyListCtrl*>(target)) m_pExplorer->SetActiveListWnd(target);
  }
  QWidget* receiver = target;
  QPoint at;
  if (auto* list = qobject_cast<MyListCtrl*>(target)) {
    const std::vector<int> selected = list->GetSelectedItems();
    // With no row selected there is nothing to place the menu at. False lets eventFilter pass the
    // key on.
    if (selected.empty()) return false;
    // visualRect gives positions within the viewport, so the request has to go to the viewport and
    // not to the list itself.
    receiver = list->viewport();
    at = QPoint(8, list->visualRect(list->model()->index(selected.front(), 0)).top() + 4);
  } else if (auto* tree = qobject_cast<CFolderTreeCtrl*>(target)) {
    receiver = tree->viewport();
    at = QPoint(8, 8);
  } else {
    at = QPoint(8, target->height() / 2);
  }
  // The reason must be Mouse: this event also passes through eventFilter, which drops requests
  // marked Keyboard on these very panes.
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, receiver->mapToGlobal(at));
  QApplication::sendEvent(receiver, &request);
  return true;
}

void CQuillcastView::FocusControl(int id) {
  if (QWidget* w = Control(id)) w->setFocus();
}

void CQuillcastView::SetButtonBitmaps(int id, int normal, int pressed, int focus, int disabled) {
  if (CSkinButton* b = Button(id)) {
    b->LoadBitmaps(normal, pressed, focus, disabled);
    // Loading alone may leave the old face on the screen, so a repaint is asked for.
    b->update();
  }
}

void CQuillcastView::ResizeWindow(int width, int height) {
  // The hook, if one is set, takes over the sizing; otherwise only the view itself is resized.
  if (resizeWindow) resizeWindow(width, height);
  else resize(width, height);
}

// Adjusts the height and vertical position only. A frame as tall as the work area or taller loses
// the excess and goes to the top: 1100 in a work area of 1040 shrinks by 60. A shorter one that
// hangs over the bottom edge is moved up by the overhang. A maximized window is left alone.
void CQuillcastView::FitIntoWorkArea() {
  QWidget* frame = window();
  QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
  if (!screen || frame->isMaximized()) return;
  QRect work = screen->availableGeometry(), r = frame->frameGeometry();
  if (r.height() >= work.height()) {
    frame->resize(frame->width(), frame->height() - (r.height() - work.height()));
    frame->move(r.x(), work.top());
  } else if (r.bottom() > work.bottom()) {
    frame->move(r.x(), r.y() - (r.bottom() - work.bottom()));
  }
}

void CQuillcastView::CheckMenuItem(int command, bool checked) {
  if (checkMenu) checkMenu(command, checked);
}

void CQuillcastView::DeleteMenuItem(int command) {
  if (deleteMenu) deleteMenu(command);
}

void CQuillcastView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before the controller is attached there are no panes to lay out; the buttons then stand where
  // OnInitialUpdate puts them.
  if (m_pExplorer) m_pExplorer->OnViewResized(width(), height());
}

// Paints from the back to the front: base colour, pane area, border, shadow, control panel. The
// order matters, because tiled strips can overlap and the end pieces are drawn over them.
void CQuillcastView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int W = g_nViewWidth, H = g_nViewHeight;
  p.fillRect(rect(), QColor(168, 179, 230));
  p.fillRect(QRect(QPoint(5, 157), QPoint(W - 6, H - 20)), QColor(103, 122, 211));
  p.setPen(QColor(233, 236, 249));
  p.drawRect(QRect(QPoint(5, 157), QPoint(W - 6, H - 20)));
  auto bmp = [this](int id) -> const QPixmap& { return m_skin[id]; };
  // Tiles a bitmap from `from` to `to` (exclusive), the last one moved back
  // so that it ends at `to`.
  auto tileX = [&p](const QPixmap& pm, int from, int to, int y) {
    // An empty bitmap has a width of 0, so the loop below would never advance.
    if (pm.isNull() || pm.width() <= 0) return;
    // Example: from 5 to 787 with a bitmap 100 wide, the last x is 705, which would end at 805; it
    // is pulled back to 687 and ends exactly at 787.
    for (int x = from; x < to; x += pm.width()) p.drawPixmap(std::min(x, to - pm.width()), y, pm);
  };
  auto tileY = [&p](const QPixmap& pm, int from, int to, int x) {
    if (pm.isNull() || pm.height() <= 0) return;
    for (int y = from; y < to; y += pm.height()) p.drawPixmap(x, std::min(y, to - pm.height()), pm);
  };
  // The border.
  tileY(bmp(3031), 5, H - 5, 0);
  tileY(bmp(3033), 5, H - 5, W - 5);
  tileX(bmp(3035), 5, W - 5, 0);
  tileX(bmp(3029), 5, W - 5, H - 5);
  p.drawPixmap(0, 0, bmp(3032));
  p.drawPixmap(W - 5, 0, bmp(3034));
  p.drawPixmap(0, H - 5, bmp(3030));
  // The shadow of the pane area.
  tileX(bmp(3037), 8, W - 5, H - 19);
  p.drawPixmap(5, H - 19, bmp(3036));
  p.drawPixmap(W - 5, H - 19, bmp(3038));
  tileY(bmp(3039), 160, H - 19, W - 5);
  p.drawPixmap(W - 5, 157, bmp(3040));
  // The control panel.
  p.drawPixmap(5, 41, bmp(3027));
  tileX(bmp(3028), 21, W - 21, 41);  // up to the right end, without a seam
  p.drawPixmap(W - 21, 41, bmp(3026));
  p.drawPixmap(617, 122, bmp(2422));
}

// Does two jobs. During a drag it moves the splitter; otherwise it finds the splitter under the
// mouse and stores it in m_nSplitterKind, which mousePressEvent relies on. The kind therefore
// can't change in the middle of a drag.
void CQuillcastView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pExplorer || m_pExplorer->m_bModalRunning) return;
  QPoint pos = event->position().toPoint();
  if (m_bDragging) {
    int accepted = 0;
    switch (m_nSplitterKind) {
      // The start point advances only by the distance the splitter really moved. If the mouse goes
      // from 200 to 250 and 30 is accepted, the point becomes 230, so going back to 240 still asks
      // for +10. The splitter turns back only once the mouse has passed it again.
      case 1: accepted = m_pExplorer->MoveUpperSplitter(pos.x() - m_nLastX), m_nLastX += accepted; break;
      case 2: accepted = m_pExplorer->MoveLowerSplitter(pos.x() - m_nLastX), m_nLastX += accepted; break;
      case 3: accepted = m_pExplorer->MoveHorizontalSplitter(pos.y() - m_nLastY), m_nLastY += accepted; break;
    }
    return;
  }
  layout::Sizes s{g_nViewWidth, g_nViewHeight, g_nFolderWidth1, g_nFolderWidth2, g_nFolderHeight1, g_nFolderHeight2};
  m_nSplitterKind = layout::SplitterAt(m_pExplorer->Geometry(), s, m_pExplorer->GetViewMode(),
                                       m_pExplorer->IsCalendarMode(), pos.x(), pos.y());
  // The grip of the splitter under the mouse takes the focus; elsewhere on
  // the view's face no button keeps it (and its lit face).
  if (QWidget* grip = SplitterGrip(m_nSplitterKind)) grip->setFocus(Qt::MouseFocusReason);
  else if (qobject_cast<CSkinButton*>(focusWidget()) && isAncestorOf(focusWidget())) setFocus(Qt::MouseFocusReason);
  setCursor(m_nSplitterKind == 1 || m_nSplitterKind == 2 ? Qt::SizeHorCursor
            : m_nSplitterKind == 3                      ? Qt::SizeVerCursor
                                                         : Qt::ArrowCursor);
}

// A drag starts only with the left button and only on a splitter that the last mouse move found;
// other presses go to the base class.
void CQuillcastView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_nSplitterKind == 0) return QWidget::mousePressEvent(event);
  m_bDragging = true;
  m_nLastX = event->position().toPoint().x();
  m_nLastY = event->position().toPoint().y();
  if (auto* grip = qobject_cast<DragButton*>(SplitterGrip(m_nSplitterKind))) grip->ShowDragging(true);
}

// The grip button that belongs to a splitter kind, or null for kind 0, where the mouse is on no
// splitter.
QWidget* CQuillcastView::SplitterGrip(int kind) const {
  return kind == 1 ? Control(2570) : kind == 2 ? Control(2580) : kind == 3 ? Control(2575) : nullptr;
}

void CQuillcastView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bDragging) return QWidget::mouseReleaseEvent(event);
  m_bDragging = false;
  if (auto* grip = qobject_cast<DragButton*>(SplitterGrip(m_nSplitterKind))) grip->ShowDragging(false);
  // Repaints the face, since the panes may have uncovered parts of it during the drag.
  update();
}
