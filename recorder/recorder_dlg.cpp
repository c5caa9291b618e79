/*
 * Runs the recorder window: button clicks, held buttons and slider moves become calls on the
 * recording control, which reports captured bytes and levels back through the window's callbacks.
 * Byte counts are the base of the shown length and of both recording limits, while the presence of
 * the record file decides which buttons can be used. Stopping comes first in discarding, handing
 * over, opening the properties and closing, so that these work on a finished file. A flag marks a
 * recording the main program has not taken yet, and discarding or closing asks about it. The file
 * lives no longer than the window: it is removed at initialisation and again on destruction.
 */
#include "recorder/recorder_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWindow>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/controls/host.h"
#include "foundation/controls/skin.h"
#include "foundation/system.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/playback/sound_player.h"
#include "media/playback/volume_mixer.h"
#include "panes/pane_util.h"
#include "panes/time_pos_dlg.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "recorder/recorder_api.h"
#include "recorder/recorder_app.h"
#include "recorder/recorder_control.h"
#include "recorder/recorder_dialogs.h"

namespace rec {

// A given folder loses its trailing slashes, so "/a/b//" gives "/a/b/record.wav". The folder is
// not created here; only the fallback folder is.
std::string RecordFilePath(const std::string& recordFolder) {
  if (!recordFolder.empty()) {
    // The size test stops at one character, so a folder of "/" is not stripped down to nothing.
    std::string folder = recordFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/record.wav";
  }
  // Never a file in whatever the current folder is: the private work folder.
  const std::string folder = GetWorkFolder() + "OrvatellV1/recorder";
  // The folder has to exist before its mode can be set; 0700 leaves it to the owner alone.
  CreateFolderTree(folder);
  ::chmod(folder.c_str(), 0700);
  return folder + "/record.wav";
}

// Converts before multiplying, so the product is unsigned: 60 seconds give 5292000 bytes. It fits
// 32 bits up to 48695 seconds and wraps beyond that. A cleared check or a count of zero or less
// gives 0, which switches the automatic stop off.
uint32_t AutoStopBytes(int seconds, int check) {
  if (!check || seconds <= 0) return 0;
  return static_cast<uint32_t>(seconds) * kBytesPerSecond;
}

}  // namespace rec

namespace {

// Tool tips by control.
const std::pair<int, int> kTips[] = {{1000, 10060}, {1005, 10061},   {1010, 10062},  {1015, 10065},
                                     {1020, 10066}, {1035, 10069},   {1040, 10070},  {1045, 10071},
                                     {1195, 13606}, {13000, 10481},  {13005, 10483}, {13010, 13613},
                                     {13020, 13607}, {13303, 10134}, {13305, 13618}};

// The window's press routine for its held buttons.
class RecorderControlsHost : public IControlsHost {
 public:
  explicit RecorderControlsHost(RecorderDlg& dlg) : m_dlg(dlg) {}
  Deliverable GetDeliverable() const override { return Deliverable::RecorderLibrary; }
  // The host is installed for all controls, so presses are filtered by window: only buttons of the
  // recorder or of its open time-position dialog reach OnRepeatButton.
  void DoRepeatAction(CRepeatButton& button, int pressed, int repeat) override {
    CTimePosDlg* timePos = m_dlg.TimePosDlg();
    if (button.window() == &m_dlg || (timePos && button.window() == timePos))
      m_dlg.OnRepeatButton(button.GetDlgCtrlID(), pressed, repeat);
  }
  // Offers the time entry on the enabled position slider only. A menu closed without a choice
  // returns null, which differs from the action, so nothing happens.
  void ShowSliderMenu(CSkinSlider& slider, QPoint screenPos) override {
    if (&slider != &m_dlg.PositionSlider() || !slider.isEnabled()) return;
    QMenu menu(&m_dlg);
    QAction* edit = menu.addAction(ctl::String(panes::MenuTextId(51, 10284)));
    if (menu.exec(screenPos) == edit) m_dlg.OnEditTime();
  }

 private:
  RecorderDlg& m_dlg;
};

std::unique_ptr<RecorderControlsHost> g_host;
// The host that was installed before this window's own; the destructor puts it back.
IControlsHost* g_previousHost = nullptr;

}  // namespace

RecorderDlg::RecorderDlg(QWidget* parent) : MyDialog(kTemplate, parent) {
  setObjectName("RecorderDlg");
  // The numeric ids given here are the keys for everything later: placement, pictures, tool tips
  // and the click switch. Rewind, forward and the two volume buttons are created as held buttons.
  for (int id : {rec::kDiscard, rec::kTransfer, rec::kStop, rec::kPlay, rec::kPause}) AddButton(id, false);
  for (int id : {rec::kRewind, rec::kForward}) AddButton(id, true);
  for (int id : {rec::kRecord, rec::kMute}) AddButton(id, false);
  for (int id : {rec::kVolumeDown, rec::kVolumeUp}) AddButton(id, true);
  for (int id : {rec::kProperties, rec::kRecordingControl, rec::kRunProgram, rec::kClose}) AddButton(id, false);
  // The sliders and the list are members as well as child widgets. They are destroyed before the
  // QWidget base, and so leave the parent's child list before it deletes its children.
  m_position.setParent(this);
  ctl::SetCtrlId(&m_position, rec::kPositionSlider);
  m_volume.setParent(this);
  ctl::SetCtrlId(&m_volume, rec::kVolumeSlider);
  m_programs.setParent(this);
  ctl::SetCtrlId(&m_programs, rec::kProgramList);
  m_counter.Create(this);
  connect(&m_position, &CSkinSlider::scrolled, this, [this] { OnPositionScroll(); });
  connect(&m_volume, &CSkinSlider::scrolled, this, [this] { OnVolumeScroll(); });
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  // The main program's accelerators that mean something here.
  for (const char* key : {"Ctrl+N", "Alt+N"})
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] { OnDiscard(); });
  for (const char* key : {"Ctrl+S", "Alt+S"})
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] { OnTransfer(); });
  // The host keeps a reference to this window, so it must not outlive it; the destructor
  // uninstalls it before freeing it.
  g_host = std::make_unique<RecorderControlsHost>(*this);
  g_previousHost = SetControlsHost(g_host.get());
}

// Stops the control and detaches it from the window before anything is taken down, so it no longer
// has this window to report to. The file is unlinked only after the stop.
RecorderDlg::~RecorderDlg() {
  if (m_pControl) {
    m_pControl->Stop();
    m_pControl->SetWindow(nullptr);
  }
  // The guide is a child of this window. Deleting it here closes it while the recorder's members
  // still exist, and its removal from the child list prevents a second deletion.
  if (m_guide) delete m_guide.data();
  if (FileExists(m_strRecordFile)) ::unlink(m_strRecordFile.c_str());
  if (m_pControl) CRecorderControl::DeleteInstance();
  // Restores the earlier host only if this one is still installed; a host set by someone else
  // since then stays.
  if (ControlsHost() == g_host.get()) SetControlsHost(g_previousHost);
  g_host.reset();
}

CSkinButton* RecorderDlg::AddButton(int id, bool repeat) {
  CSkinButton* button = repeat ? new CRepeatButton(id, this) : new CSkinButton(id, this);
  m_buttons.push_back(button);
  // Held buttons get no click connection. They act through DoRepeatAction and OnRepeatButton,
  // which also learn of the release.
  if (!repeat) {
    connect(button, &QAbstractButton::clicked, this, [this, id] {
      switch (id) {
        case rec::kDiscard: OnDiscard(); break;
        case rec::kTransfer: OnTransfer(); break;
        case rec::kStop: OnStop(); break;
        case rec::kPlay: OnPlay(); break;
        case rec::kPause: OnPause(); break;
        case rec::kRecord: OnRecord(); break;
        case rec::kMute: OnMute(); break;
        case rec::kProperties: OnProperties(); break;
        case rec::kRecordingControl: OnRecordingControl(); break;
        case rec::kRunProgram: OnRunProgram(); break;
        case rec::kClose: close(); break;
      }
    });
  }
  return button;
}

// Linear search by id; an unknown id gives null, which SetButtonBitmaps tolerates but direct
// callers do not.
CSkinButton* RecorderDlg::Button(int id) const {
  for (CSkinButton* button : m_buttons)
    if (button->GetDlgCtrlID() == id) return button;
  return nullptr;
}

void RecorderDlg::SetButtonBitmaps(int id, int normal, int pressed, int focus, int disabled) {
  if (CSkinButton* button = Button(id)) {
    button->LoadBitmaps(normal, pressed, focus, disabled);
    button->update();
  }
}

// ---------------------------------------------------------------------------
// Initialisation

bool RecorderDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  const QImage icon = orv::CurrentResources().Bitmap(2);
  if (!icon.isNull()) setWindowIcon(QPixmap::fromImage(icon));
  // Must come before the program list and the automatic stop are read, since both go through
  // m_pApp.
  if (!m_pApp) m_pApp = &CRecorderApp::GetInstance();
  ReadProgramList();

  setFixedSize(508, 203);
  m_pControl = &CRecorderControl::GetInstance();
  m_pControl->SetRecordFolder(m_strRecordFolder);
  m_pControl->SetWindow(this);

  m_nMaxSeconds = StringNumber(rec::kStrLongestRecording);
  // A limit string that yields zero or less makes this 0, and OnCapturedData then applies no
  // maximum.
  m_nMaxBytes = static_cast<uint32_t>(std::max(m_nMaxSeconds, 0)) * rec::kBytesPerSecond;
  ReadAutoStop();

  const std::pair<int, QPoint> places[] = {
      {rec::kDiscard, {19, 13}},      {rec::kTransfer, {59, 13}},    {rec::kStop, {29, 129}},
      {rec::kPlay, {74, 129}},        {rec::kPause, {149, 129}},     {rec::kRewind, {199, 129}},
      {rec::kForward, {244, 129}},    {rec::kRecord, {294, 129}},    {rec::kMute, {366, 133}},
      {rec::kVolumeDown, {400, 137}}, {rec::kVolumeUp, {482, 137}},  {rec::kProperties, {29, 167}},
      {rec::kRecordingControl, {69, 167}}, {rec::kClose, {416, 169}}, {rec::kRunProgram, {362, 169}}};
  // The result of Button is used unchecked, so each id placed here must have been added in the
  // constructor.
  for (auto [id, at] : places) Button(id)->LoadBitmapsForId(at.x(), at.y());
  m_programs.setGeometry(113, 170, 244, 24);

  m_position.LoadDefaultSkin(4);
  m_position.SetContextMenu(true);
  m_position.SetBarRect({0, 0, 0, 0}, true);
  m_position.setGeometry(21, 96, 468, 20);
  // An empty range, which keeps the slider disabled in UpdateControls until a recording has a
  // length.
  m_position.SetRange(0, 0, true);
  m_position.SetPos(0);
  m_volume.LoadDefaultSkin(0);
  m_volume.setGeometry(418, 134, 60, 20);
  // Twelve positions, 0 to 11, matching the mixer's volume steps; OnVolumeScroll turns them into a
  // master volume.
  m_volume.SetRange(0, 11, true);
  m_volume.SetBarRect({0, 0, 0, 0}, true);
  m_volume.SetPos(CVolumeMixer::GetInstance().GetVolumeStep());
  m_counter.setGeometry(5, 54, 500, 30);
  m_counter.show();
  for (auto [id, tip] : kTips) {
    if (QWidget* control = ctl::FindCtrl(this, id)) {
      std::string text = orv::LoadStr(tip);
      if (text.size() > 79) text.resize(79);
      control->setToolTip(QString::fromStdString(text));
    }
  }
  Button(rec::kRecordingControl)->setEnabled(HasRecordingLevelControl());

  // The path must be known before the first UpdateControls, which tests whether the file exists.
  // Removing an old file makes the window start with nothing to play.
  m_strRecordFile = rec::RecordFilePath(m_strRecordFolder);
  ::unlink(m_strRecordFile.c_str());
  // What a recording cut off by the end of the program left beside its file.
  media::RemoveStaleTemporaries(m_strRecordFile.substr(0, m_strRecordFile.find_last_of('/')));

  setProperty("Halvorine_Tapewell", 1);
  UpdateControls();

  if (m_nShowGuide) OpenGuide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // Raised again after the recorder has been moved to the middle, so that the guide lies above it.
  if (m_nShowGuide && m_guide) m_guide->raise();
  activateWindow();
  m_timer.start();
  return true;
}

// Entries are added in profile order, so a list index d belongs to "Name #d" and also to the "Path
// #d" that OnRunProgram looks up.
void RecorderDlg::ReadProgramList() {
  m_programs.clear();
  const int count = m_pApp->GetProfileInt("App", "Count", 0);
  for (int d = 0; d < count; ++d)
    m_programs.addItem(QString::fromStdString(m_pApp->GetProfileString("App", "Name #" + std::to_string(d))));
}

// The stored seconds count only when the check value is set; otherwise they become 0, and so does
// the byte limit. With no stored value the shortest stop is used.
void RecorderDlg::ReadAutoStop() {
  const int shortest = StringNumber(rec::kStrShortestStop);
  int seconds = m_pApp->GetProfileInt("Stop", "Sec", shortest);
  if (m_pApp->GetProfileInt("Stop", "Check", 0) == 0) seconds = 0;
  m_nAutoStopSeconds = seconds;
  m_nAutoStopBytes = rec::AutoStopBytes(seconds, seconds != 0);
}

// ---------------------------------------------------------------------------
// Painting

void RecorderDlg::paintEvent(QPaintEvent* event) {
  MyDialog::paintEvent(event);
  QPainter p(this);
  // A QRect built from two points includes both corners, so this band is 500 by 39 pixels.
  p.fillRect(QRect(QPoint(5, 7), QPoint(504, 45)), QColor(103, 122, 211));
  DrawShadowFrame(p, 5, 7, 510, 53);
  p.setPen(QColor(233, 236, 249));
  p.drawRect(QRect(QPoint(5, 7), QPoint(504, 45)));
  // The end pieces flank the position slider, which covers x 21 to 488; the middle piece is
  // repeated behind it.
  const QPixmap left = ctl::Bitmap(13027), middle = ctl::Bitmap(13026), right = ctl::Bitmap(13025);
  p.drawPixmap(5, 88, left);
  for (int x : {21, 149, 277, 366}) p.drawPixmap(x, 88, middle);
  p.drawPixmap(489, 88, right);
}

void RecorderDlg::OnMouseMove(QMouseEvent* event) {
  // Moving the mouse takes the keyboard focus away from a button and gives it to the position
  // slider. Focus on another kind of control, such as the program list, stays.
  if (qobject_cast<QAbstractButton*>(QApplication::focusWidget())) m_position.setFocus();
  MyDialog::OnMouseMove(event);
}

// ---------------------------------------------------------------------------
// Controls

void RecorderDlg::UpdateControls() {
  // Derives the button states from four facts: recording (R), recording paused (P), the play state
  // (S, 0 when idle) and whether the file exists (F). It keeps no state of its own, so it can be
  // called after any change. Before initialisation there is no control to ask and it does nothing.
  if (!m_pControl) return;
  const bool R = m_pControl->IsRecording();
  const bool P = m_pControl->IsRecordPaused();
  const int S = m_pControl->GetPlayState();
  const bool F = FileExists(m_strRecordFile);
  Button(rec::kDiscard)->setEnabled(R || F);
  Button(rec::kTransfer)->setEnabled(R || F);
  Button(rec::kStop)->setEnabled(R || S != 0);

  CSkinButton* play = Button(rec::kPlay);
  if (R || !F) {
    play->setEnabled(false);
  } else {
    // While something is being played, playing or paused, the button shows its other picture set.
    if (S != 0)
      SetButtonBitmaps(rec::kPlay, 3043, 1009, 3043, 1007);
    else
      SetButtonBitmaps(rec::kPlay, 1008, 1009, 1006, 1007);
    play->setEnabled(true);
  }

  CSkinButton* pause = Button(rec::kPause);
  if (R) {
    if (P)
      SetButtonBitmaps(rec::kPause, 3044, 1014, 3044, 1012);
    else
      SetButtonBitmaps(rec::kPause, 1013, 1014, 1011, 1012);
    pause->setEnabled(true);
  } else if (F) {
    // State 4 gets the same pictures as a paused recording. In any other state the button works
    // only if S is not 0.
    if (S == 4) {
      SetButtonBitmaps(rec::kPause, 3044, 1014, 3044, 1012);
      pause->setEnabled(true);
    } else {
      SetButtonBitmaps(rec::kPause, 1013, 1014, 1011, 1012);
      pause->setEnabled(S != 0);
    }
  } else {
    pause->setEnabled(false);
  }

  CSkinButton* record = Button(rec::kRecord);
  CSkinButton* rewind = Button(rec::kRewind);
  CSkinButton* forward = Button(rec::kForward);
  if (R) {
    SetButtonBitmaps(rec::kRecord, 13028, 13014, 13028, 13012);
    record->setEnabled(true);
    rewind->setEnabled(false);
    forward->setEnabled(false);
  } else {
    SetButtonBitmaps(rec::kRecord, 13013, 13014, 13011, 13012);
    // Seeking with the held buttons needs a file and play state 1. Recording is barred in that
    // same state but possible from state 4, so a paused playback can be recorded over.
    const bool seekable = F && S == 1;
    rewind->setEnabled(seekable);
    forward->setEnabled(seekable);
    record->setEnabled(!seekable && S != 1);
  }
  UpdateMuteButton();
  Button(rec::kProperties)->setEnabled(!R);
  // The slider is locked while recording, because its range then does not follow the growing file,
  // and also when the range is empty.
  m_position.EnableWindow(!R && m_position.GetRangeMin() != m_position.GetRangeMax());
  for (int id : {rec::kPlay, rec::kPause, rec::kRecord, rec::kMute}) Button(id)->repaint();
}

void RecorderDlg::UpdateMuteButton() {
  if (CVolumeMixer::GetInstance().GetMute())
    SetButtonBitmaps(rec::kMute, 3042, 1039, 3042, 1037);
  else
    SetButtonBitmaps(rec::kMute, 1038, 1039, 1036, 1037);
  Button(rec::kMute)->setEnabled(true);
}

// Slider range and counter length are set together, so the end of the slider is the end of the
// recording in whole seconds. OnRecord relies on this to recognise an append.
void RecorderDlg::SetLength(int seconds) {
  m_position.SetRange(0, seconds, true);
  m_counter.SetLength(seconds);
}

int RecorderDlg::GetSliderPos() const { return m_position.GetPos(); }
int RecorderDlg::GetSliderMin() const { return m_position.GetRangeMin(); }
int RecorderDlg::GetSliderMax() const { return m_position.GetRangeMax(); }
void RecorderDlg::SetSliderPos(int second) { m_position.SetPos(second); }
void RecorderDlg::SetCounterPosition(int second) { m_counter.SetPosition(second); }

void RecorderDlg::SetMeter(int left, int right) {
  m_nLeft = left;
  m_nRight = right;
  m_counter.SetLevels(left, right);
}

// ---------------------------------------------------------------------------
// Commands

void RecorderDlg::OnStop() {
  // Guards against re-entry: the control can call back into the window while it stops.
  if (m_bStopping) return;
  m_bStopping = true;
  m_pControl->Stop();
  // Read after Stop, so that data delivered during the stop is counted. Whole seconds only: 220500
  // bytes show as 2 seconds.
  const int length = static_cast<int>(m_nRecordedBytes / rec::kBytesPerSecond);
  SetLength(length);
  m_position.SetPos(0);
  m_counter.SetPosition(0);
  SetMeter(0, 0);
  UpdateControls();
  m_bStopping = false;
}

void RecorderDlg::OnPlay() { m_pControl->Play(); }

void RecorderDlg::OnPause() {
  m_pControl->TogglePause();
  SetMeter(0, 0);
}

void RecorderDlg::OnRecord() {
  // While recording, the button only resumes a paused recording; it never starts a second one.
  if (m_pControl->IsRecording()) {
    if (m_pControl->IsRecordPaused()) m_pControl->TogglePause();
    UpdateControls();
    return;
  }
  // Kept so that a failed start can put the flag back; otherwise an untouched recording would be
  // asked about, or a new one would not.
  const bool wasUnsent = m_bUnsent;
  m_bLostShown = false;
  if (!FileExists(m_strRecordFile)) {
    m_nRecordedBytes = 0;
    m_nBytesSinceStart = 0;
    m_bUnsent = true;
    // 22050 samples of 16 bits on 2 channels make 88200 bytes per second, the value of
    // kBytesPerSecond. Changing the format here means changing that constant, on which lengths and
    // limits depend.
    if (m_pControl->StartRecording(m_strRecordFile, 22050, 16, 2) < 0) m_bUnsent = wasUnsent;
  } else {
    // The slider decides: at its end the recording is extended, anywhere before that it is
    // overwritten from that second after a question. It must be read before the position is reset
    // below.
    const int s = m_position.GetPos();
    const bool append = s == m_position.GetRangeMax();
    if (!append) {
      std::string text = orv::LoadStr(rec::kMsgOverwrite);
      const size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, rec::TimeText(s));
      if (orv::ShowMessageBoxText(rec::kMsgOverwrite, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    m_position.SetPos(0);
    m_counter.SetPosition(0);
    SetLength(s);
    // Overwriting a 10 second recording from second 4 sets the count to 352800. An append keeps
    // the exact count, including a part of a second that the slider cannot show.
    if (!append) m_nRecordedBytes = static_cast<uint32_t>(s) * rec::kBytesPerSecond;
    m_nBytesSinceStart = 0;
    m_bUnsent = true;
    if (m_pControl->ContinueRecording(s, append ? 1 : 0) < 0) m_bUnsent = wasUnsent;
  }
  UpdateControls();
}

// Keeps two counts: the whole recording, checked against the maximum, and the bytes since the last
// start, checked against the automatic stop. With a 60 second stop, an append to 30 seconds
// therefore ends at about 90.
void RecorderDlg::OnCapturedData(uint32_t bytes) {
  m_nRecordedBytes += bytes;
  m_nBytesSinceStart += bytes;
  m_counter.SetLength(static_cast<int>(m_nRecordedBytes / rec::kBytesPerSecond));
  // Data that arrives during a stop is still counted, but must not start another stop or show the
  // message.
  if (m_bStopping) return;
  if ((m_nMaxBytes && m_nRecordedBytes >= m_nMaxBytes) ||
      (m_nAutoStopBytes && m_nBytesSinceStart >= m_nAutoStopBytes)) {
    // Stops before the message, since the modal box keeps events running and the recording would
    // go on behind it.
    OnStop();
    orv::ShowMessageBoxId(rec::kMsgLimitReached, MB_OK | MB_ICONINFORMATION);
  }
}

void RecorderDlg::OnCaptureOverflow(uint64_t lostBytes) {
  // Once per recording: the user learns that the file has a gap.
  if (m_bLostShown) return;
  // Set before the box opens, so a further loss reported while it is showing does not open
  // another. OnRecord clears it for the next recording.
  m_bLostShown = true;
  char seconds[32];
  // 44100 lost bytes are reported as "0.5" seconds.
  std::snprintf(seconds, sizeof seconds, "%.1f", double(lostBytes) / rec::kBytesPerSecond);
  std::string text = orv::LoadStr(rec::kMsgInputLost);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, seconds);
  orv::ShowMessageBoxText(rec::kMsgInputLost, text, MB_OK | MB_ICONWARNING);
}

void RecorderDlg::OnDiscard() {
  OnStop();
  // Asked before anything is deleted. Cancel, or a hand-over that fails after Yes, leaves file and
  // counts as they are; No deletes the recording without handing it over.
  if (QuerySaveRecording() == IDCANCEL) return;
  m_pControl->DeleteRecordFile();
  ::unlink(m_strRecordFile.c_str());
  m_position.SetPos(0);
  m_counter.SetPosition(0);
  SetLength(0);
  m_nRecordedBytes = m_nBytesSinceStart = 0;
  m_bUnsent = false;
  UpdateControls();
}

void RecorderDlg::OnTransfer() {
  OnStop();
  // A refused hand-over leaves the flag set, so closing still asks. The file stays in either case
  // and can be played or extended.
  if (HandOver()) m_bUnsent = false;
}

bool RecorderDlg::HandOver() {
  m_pControl->Stop();
  if (!m_pHostView) return false;
  ImportWaveEvent event(2, m_strRecordFile);
  // sendEvent delivers synchronously, so the event can live on the stack and its result can be
  // read straight after. A result of 0 means the recording was taken.
  QCoreApplication::sendEvent(m_pHostView, &event);
  return event.result == 0;
}

int RecorderDlg::QuerySaveRecording() {
  // With nothing unsent or no file there is no question, and IDYES lets the caller go on.
  if (!m_bUnsent || !FileExists(m_strRecordFile)) return IDYES;
  int answer = orv::ShowMessageBoxId(rec::kMsgSaveFirst, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES) {
    // A failed hand-over turns Yes into Cancel, which makes the callers keep the recording.
    if (HandOver())
      m_bUnsent = false;
    else
      answer = IDCANCEL;
  }
  return answer;
}

void RecorderDlg::OnMute() {
  CVolumeMixer::GetInstance().ToggleMute(0);
  UpdateMuteButton();
}

// Receives press, repeat and release of the held buttons. Ids 201 and 202 are the step buttons of
// the time-position dialog and are passed on only while it is open.
void RecorderDlg::OnRepeatButton(int id, int pressed, int repeat) {
  switch (id) {
    case 201:
      if (m_pTimePosDlg) m_pTimePosDlg->StartStepBack(pressed);
      break;
    case 202:
      if (m_pTimePosDlg) m_pTimePosDlg->StartStepForward(pressed);
      break;
    case rec::kRewind:
      // Repeats are skipped because the control needs just the change: seeking begins with the
      // press and ends with the release.
      if (!repeat) m_pControl->SetRewind(pressed);
      break;
    case rec::kForward:
      if (!repeat) m_pControl->SetFastForward(pressed);
      break;
    case rec::kVolumeDown:
    case rec::kVolumeUp:
      // Volume moves one step for the press and for each repeat; the release does nothing.
      if (!pressed) break;
      if (id == rec::kVolumeDown)
        CVolumeMixer::GetInstance().VolumeDown();
      else
        CVolumeMixer::GetInstance().VolumeUp();
      if (FindVolumeControl()) m_volume.SetPos(CVolumeMixer::GetInstance().GetVolumeStep());
      UpdateMuteButton();
      break;
  }
}

void RecorderDlg::OnProperties() {
  OnStop();
  RecorderPropertyDlg dialog(this);
  dialog.SetApplication(m_pApp);
  dialog.SetOwner(this);
  dialog.SetStartSecond(m_position.GetPos());
  // Initialised before DoModal so that the guide can be attached to the dialog before its modality
  // begins.
  dialog.InitDialog();
  // The guide is a window of its own, usable while the properties are open:
  // it stands over them for as long as they run, so their modality leaves it alone.
  m_pProperties = &dialog;
  KeepGuideOver(&dialog);
  const int result = dialog.DoModal();
  m_pProperties = nullptr;
  // Moves the guide back to the recorder while the dialog still exists, as the dialog is destroyed
  // at the end of this method.
  KeepGuideOver(this);
  if (result == IDOK) {
    ReadProgramList();
    ReadAutoStop();
  }
}

void RecorderDlg::KeepGuideOver(QWidget* window) {
  if (!m_guide || !window) return;
  window->winId();  // the native window, so that the guide can stand over it
  m_guide->winId();
  // A transient parent belongs to QWindow, which exists only once winId has created the native
  // window; hence the two calls above.
  if (QWindow* guide = m_guide->windowHandle()) guide->setTransientParent(window->windowHandle());
}

void RecorderDlg::OnRecordingControl() { OpenRecordingLevelControl(); }

void RecorderDlg::OnRunProgram() {
  const int d = m_programs.currentIndex();
  const std::string path = m_pApp->GetProfileString("App", "Path #" + std::to_string(d));
  if (path.empty()) return;
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  // A program is started with no arguments; anything else opens in its own program.
  if (info.isFile() && info.isExecutable())
    QProcess::startDetached(file, {});
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

namespace {

// The time-position dialog's target: the position slider, moved as
// dragging it moves it.
class SliderTimeTarget : public ITimePosTarget {
 public:
  explicit SliderTimeTarget(CSkinSlider& slider) : m_slider(slider) {}
  void TimeLimits(int, int& initial, int& lower, int& upper) const override {
    initial = m_slider.GetPos(), lower = m_slider.GetRangeMin(), upper = m_slider.GetRangeMax();
  }
  void SetTime(int, int seconds) override {
    m_slider.SetPos(seconds);
    // Emits the signal by hand so that OnPositionScroll runs, updating the counter and seeking as
    // a drag would.
    emit m_slider.scrolled(CSkinSlider::SB_THUMBTRACK, seconds);
  }

 private:
  CSkinSlider& m_slider;
};

}  // namespace

void RecorderDlg::OnEditTime() {
  SliderTimeTarget target(m_position);
  CTimePosDlg dialog(1, target, this);
  // Points to a local dialog, so it is valid only while exec runs and is cleared right after.
  m_pTimePosDlg = &dialog;
  dialog.exec();
  m_pTimePosDlg = nullptr;
}

void RecorderDlg::OnPositionScroll() {
  m_counter.SetPosition(m_position.GetPos());
  m_pControl->SeekToSlider();
}

void RecorderDlg::OnVolumeScroll() {
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  // Moving the slider while muted lifts the mute first, so the chosen volume can be heard.
  if (mixer.GetMute()) mixer.ToggleMute(0);
  const int step = m_volume.GetPos();
  // Steps 1 to 11 become 10 to 100 in nines; step 0 is full silence rather than 1.
  SetMasterVolume(step ? static_cast<unsigned>(step * 9 + 1) : 0u);
  UpdateMuteButton();
}

// Polls the mixer once a second to show volume and mute changes made elsewhere. The remembered
// values start at -1, so the first completed tick counts as a change. While the player's worker
// runs, the tick is skipped and the change is picked up later.
void RecorderDlg::OnTimer() {
  if (CRecorderControl::Player().IsWorkerRunning()) return;
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  const int mute = mixer.GetMute(), step = mixer.GetVolumeStep();
  // A control that is missing changes nothing shown.
  if (mute != m_nLastMute || step != m_nLastStep) {
    if (!mixer.IsTemporarilyMuted() && FindMuteControl()) UpdateMuteButton();
    if (step != m_nLastStep && FindVolumeControl()) m_volume.SetPos(step);
  }
  m_nLastMute = mute;
  m_nLastStep = step;
}

// ---------------------------------------------------------------------------
// The guide

void RecorderDlg::OpenGuide(QWidget* from) {
  if (IsGuideOpen()) return;
  // Read afresh at each opening, so a choice stored when the guide last closed is used.
  m_nGuideType = orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 1);
  auto* guide = new RecorderOperationDlg(this);
  guide->SetMessageType(m_nGuideType);
  guide->SetOwner(this);
  guide->SetNotify(qobject_cast<RecorderPropertyDlg*>(from));
  // Opened with the recorder, the guide stands in the screen's corner, clear
  // of the recorder in the middle; from the properties, in the middle.
  guide->SetPlaceInCorner(from == nullptr);
  m_guide = guide;
  // With the properties open, the guide is initialised early so that its transient parent is set
  // before Create shows it.
  if (m_pProperties) {
    guide->InitDialog();
    KeepGuideOver(m_pProperties);
  }
  guide->Create();  // centred on the screen
  guide->raise();
}

bool RecorderDlg::IsGuideOpen() const { return m_guide && m_guide->isVisible(); }

RecorderOperationDlg* RecorderDlg::Guide() const { return m_guide.data(); }

// ---------------------------------------------------------------------------
// Closing

void RecorderDlg::OnOK() {
  // Stopping here also resets the slider, counter and levels, so the window is in order if the
  // close question is cancelled.
  OnStop();
  close();
}

void RecorderDlg::OnCancel() {
  OnStop();
  close();
}

void RecorderDlg::closeEvent(QCloseEvent* event) {
  // Qt's own closing is refused each time; the dialog ends only through EndDialog, so Cancel
  // simply leaves it open.
  event->ignore();
  if (!m_pControl) {
    EndDialog(IDCANCEL);
    return;
  }
  m_pControl->Stop();
  if (QuerySaveRecording() == IDCANCEL) return;
  // Reached after Yes, No or no question at all; an unsent recording refused with No is deleted by
  // the destructor.
  EndDialog(IDOK);
}
