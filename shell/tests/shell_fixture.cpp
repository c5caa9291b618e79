#include "shell/tests/shell_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include "foundation/controls/listctrl.h"
#include "media/playback/sound_player.h"
#include "platform/clock/clock.h"
#include "platform/sound/sound.h"
#include "shell/explorer.h"
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <unistd.h>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "foundation/controls/mydialog.h"

#include "foundation/paths.h"
#include "foundation/system.h"
#include "media/card/card_files.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "media/audio/wave_riff.h"
#include "operations/dialogs/combine_dlg.h"
#include "operations/dialogs/date_change_dlg.h"
#include "operations/folder_names.h"
#include "panes/column_setup_dlg.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/asr/asr.h"
#include "platform/settings/settings.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/language_manager.h"

FakeView::FakeView() : widget(new QWidget) { widget->resize(792, 386); }
FakeView::~FakeView() { delete widget; }

// Each call uses up one entry from the front of drives. An empty entry still overwrites root
// before IDCANCEL is returned, whereas an exhausted list leaves root alone.
int ScriptedDialogs::RunDriveSelect(std::string& root) {
  asked.push_back("drive");
  if (drives.empty()) return -1;  // closed without the user's answer
  root = drives.front();
  drives.pop_front();
  return root.empty() ? IDCANCEL : IDOK;
}

// Both arrays are filled whatever folderNames says, so a caller that is told of a cancel still
// receives the names.
int ScriptedDialogs::RunFolderNames(std::array<std::string, 4>& names, std::array<std::string, 4>& readings) {
  asked.push_back("names");
  for (int i = 0; i < 4; ++i) names[i] = "Folder " + std::to_string(i + 1), readings[i] = names[i];
  return folderNames;
}

int ScriptedDialogs::RunNewCardFolder(const std::string&, std::string& name, std::string& reading) {
  asked.push_back("folder");
  name = reading = "New";
  return IDOK;
}

// useCodec is left as it came; only its bit 4 picks the default kind. A useCodec of 4 or 6 gives
// 3, one of 2 gives 0.
int ScriptedDialogs::RunCodecChoice(int& useCodec, int& defaultKind, bool firstStart) {
  asked.push_back(firstStart ? "codec first" : "codec");
  defaultKind = useCodec & 4 ? 3 : 0;
  return IDOK;
}

// The real dialog is driven without a modal loop: InitDialog, the OK handler, then the result that
// handler left behind.
int ScriptedDialogs::RunColumnSetup(int kind, IColumnOwner& list) {
  asked.push_back("columns");
  if (!columnSetupOk) return IDCANCEL;
  CColumnSetupDlg dialog(kind, list);
  dialog.InitDialog();
  dialog.OnOkButton();
  return dialog.result();
}

int ScriptedDialogs::RunNewCardFolderNumber(int number, std::string& name, std::string& reading) {
  asked.push_back("folder");
  newFolderNumber = number;
  name = reading = "New";
  return commandDialogs;
}

// created is set before the folder is made, so it holds the path even when making it fails and
// IDCANCEL is returned.
int ScriptedDialogs::RunNewPcFolder(const std::string& parentFolder, std::string& created) {
  asked.push_back("pcfolder");
  if (commandDialogs != IDOK) return IDCANCEL;
  created = folder_names::JoinPath(parentFolder, newPcFolderName);
  return CreateFolderTree(created) ? IDOK : IDCANCEL;
}

int ScriptedDialogs::RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive) {
  asked.push_back("combine");
  // The leading :: reaches the free function; without it the name would resolve to this member.
  // The callback stands in for the modal run, and its return value is the dialog's answer.
  return ::RunCombine(rows, folder, drive, nullptr, [this](CCombineDlg& dlg) {
    dlg.InitDialog();
    if (commandDialogs != IDOK) return IDCANCEL;
    dlg.OnOkButton();
    return dlg.result();
  });
}

int ScriptedDialogs::RunDateChange(const std::string& root, CVoiceFolder* folder, int number) {
  asked.push_back("date");
  return ::RunDateChange(root, folder, number, nullptr, [this](CDateChangeDlg& dlg) {
    dlg.InitDialog();
    if (commandDialogs != IDOK) return IDCANCEL;
    // With the default dateYear this enters 6 May 2001, 07:08:00. It has to come before
    // OnOkButton, which acts on what the picker holds.
    dlg.Picker()->setDateTime(QDateTime(QDate(dateYear, 5, 6), QTime(7, 8, 0)));
    dlg.OnOkButton();
    return IDOK;
  });
}

// The ASSERT macros leave only this function, so after a failure the caller carries on with a
// half-written card unless it checks for one.
void WriteFixtureCard(const std::string& root, const std::vector<FixtureRecording>& recordings, int folders) {
  ASSERT_TRUE(CreateFolderTree(root));
  ASSERT_EQ(CreateDefaultCardFolder(root), 1);
  CVoiceDrive drive;
  // Loaded once folder 1 exists, so that it can be found below. Folders 2 and up are created
  // through their own objects, and this drive is not asked for them.
  drive.Load(root);
  for (int n = 2; n <= folders; ++n) {
    std::string path = root + "/SD_VOICE/" + media::CardFolderName(n);
    CSdVoiceFolder folder;
    folder.Open(n, path, 999);
    ASSERT_EQ(folder.CreateFolder(path, "Folder " + std::to_string(n), "", 0), 1);
  }
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  ASSERT_NE(folder, nullptr);
  cardtest::Card writer;
  int number = 1;
  for (const FixtureRecording& r : recordings) {
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    // SP audio (about 4 bytes a millisecond): the files hold what the
    // records say.
    info.m_nMode = kModeSP;
    info.m_nLength = r.lengthMs;
    // A 12000 ms recording gets 48000 bytes of data, and its file is written with 48512 bytes
    // including the 512-byte header.
    info.m_nDataSize = r.lengthMs * 4;
    info.m_nHeaderSize = 512;
    info.m_strTitle = r.title;
    info.m_strReading = r.title;
    info.m_nYear = r.year, info.m_nMonth = r.month, info.m_nDay = r.day;
    info.m_nHour = r.hour, info.m_nMinute = r.minute;
    // The same number goes to the index entry and to the audio file, which keeps the two paired.
    // Numbers start at 1 in the order of the list.
    ASSERT_EQ(folder->AddEntry(number, info, 0), 1) << r.title;
    writer.WriteVoice(folder->GetPath(0), number, "ADPCM2", 512 + info.m_nDataSize);
    ++number;
  }
}

// Subfolders are skipped. The sort matters because directory iteration has no defined order; a
// folder that does not exist makes the iterator throw.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// formatTag changes only the header; the samples stay 16-bit. The RIFF size is 36 plus the data:
// 1000 mono frames give 2000 data bytes and a size field of 2036. The samples are a repeating ramp
// from 0 to 1999 that runs across the channels.
void WritePcmWave(const std::string& path, int rate, int frames, int channels, int formatTag) {
  // Appends the low n bytes of v, lowest first, whatever the host's byte order: 0x1234 with n = 2
  // becomes 34 12.
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
  };
  const int block = 2 * channels;
  std::string f = "RIFF";
  le(f, 36 + frames * block, 4);
  f += "WAVEfmt ";
  le(f, 16, 4), le(f, formatTag, 2), le(f, channels, 2), le(f, rate, 4), le(f, rate * block, 4), le(f, block, 2);
  le(f, 16, 2);
  f += "data";
  le(f, frames * block, 4);
  for (int i = 0; i < frames * channels; ++i) le(f, static_cast<uint32_t>((i * 37) % 2000), 2);
  std::ofstream(path, std::ios::binary) << f;
}

// The order matters: time moves on before the device is pumped, and a stopped device means waiting
// for the player's worker before the queued events are delivered. Those events may start another
// row, so the play state is read only after them. A paused player skips both waits.
void StepPlayback(orv::ManualClock& clock, orv::NullSoundDevice& device, const CVoiceExplorer& e) {
  clock.Advance(250);
  device.Pump();
  CDSoundPlayer& player = CDSoundPlayer::GetInstance();
  if (!device.IsPlaying() && !player.IsPaused()) player.WaitForWorker(5000);
  QCoreApplication::processEvents();
  if (e.GetPlayState() == kPlayPlaying && !player.IsPaused()) device.WaitPlaying(2000);
}

// visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
// itself. The row must be scrolled into view, or the point falls outside.
void ClickRow(MyListCtrl* list, int row, Qt::KeyboardModifiers keys) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->visualRect(list->model()->index(row, 0)).center());
}

void ResetAfterMainWindow() {
  g_hSingleInstanceMutex.Release();
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

void ResetForMainWindow(const std::string& aliasFile) {
  ResetShellGlobalsForTest();
  ResetLanguageManagerForTest();
  CDriveTable::ResetForTest();
  CAliasList::ResetForTest(aliasFile);
  orv::AppProfile().DeleteSubKey("Profile");
}

// root is passed without a trailing slash, as one is added here.
orv::DriveInfo SdCardDrive(const std::string& root, const std::string& label) {
  orv::DriveInfo card;
  card.root = root + "/";
  card.label = label;
  card.type = orv::DriveType::Removable;
  card.sdCard = true;
  return card;
}

// The profile and the drive list get the same root string, slash included, so the stored sound
// drive matches the listed one. Call it after ResetForMainWindow, which would delete these
// entries.
std::unique_ptr<orv::ScopedDriveList> UseCardAsSoundDrive(const std::string& root) {
  const orv::DriveInfo card = SdCardDrive(root);
  orv::WriteProfileString("Profile", "Sound Drive", card.root);
  orv::WriteProfileInt("Profile", "Use Codec", 4);
  return std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{card});
}

// The menu is updated first because the action's state may be stale. A command without an action
// counts as not enabled.
bool MenuItemEnabled(CMainFrame& frame, int command) {
  frame.UpdateMenu();
  QAction* action = frame.MenuAction(command);
  return action && action->isVisible() && action->isEnabled();
}

DialogAnswers::DialogAnswers() { qApp->installEventFilter(this); }
DialogAnswers::~DialogAnswers() { qApp->removeEventFilter(this); }

// Answers are searched in the order they were added, so an Always entry hides a later Once entry
// for the same class.
void DialogAnswers::Always(const char* className, Answer answer) {
  m_answers.push_back({className, std::move(answer), false});
}
void DialogAnswers::Once(const char* className, Answer answer) {
  m_answers.push_back({className, std::move(answer), true});
}

// Installed on the application, it sees the events of other objects and returns false throughout,
// so none is swallowed. Class names must match exactly: an answer for a base class does not serve
// a derived one.
bool DialogAnswers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return false;
  auto* dlg = qobject_cast<MyDialog*>(watched);
  if (!dlg || !dlg->isWindow() || !dlg->isModal()) return false;
  const std::string name = dlg->metaObject()->className();
  shown.push_back(name);
  Answer answer;
  for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
    if (it->className != name) continue;
    answer = it->answer;
    // The answer has been copied out already, and the loop ends at once because erasing
    // invalidates the iterator.
    if (it->once) m_answers.erase(it);
    break;
  }
  QPointer<MyDialog> open = dlg;
  // The answer is put off until the event loop runs again, since the dialog is still being shown
  // at this point. With dlg as context the timer is dropped if the dialog is destroyed first. The
  // second timer starts after the answer returns, leaving the dialog a turn to close before it is
  // judged left open.
  QTimer::singleShot(0, dlg, [this, open, answer, name] {
    if (open && answer) answer(*open);
    QTimer::singleShot(0, [this, open, name] {
      // Gone, or waiting on a question of its own: nothing to end.
      if (!open || !open->isVisible() || QApplication::activeModalWidget() != open) return;
      leftOpen.push_back(name);
      open->done(-1);
    });
  });
  return false;
}

// Defined ahead of the constructor and destructor because the unique_ptr member needs the complete
// type there. The profile argument is left unchanged.
struct DictationHandOver::Prompts : IDictationPrompts {
  int ChooseProfile(QWidget*, int&) override { return IDOK; }
};

DictationHandOver::DictationHandOver(const std::string& folder) : prompts_(std::make_unique<Prompts>()) {
  oldPrompts_ = SetDictationPrompts(prompts_.get());
  CDictator::GetInstance()->Initialize(nullptr);
  EXPECT_TRUE(CDictator::GetInstance()->AddRecoProfile(nullptr, "Hand-over"));
  programPath_ = folder + "/Halvorine_Notavox";
  std::ofstream(programPath_) << "#!/bin/sh\n";
  std::filesystem::permissions(programPath_, std::filesystem::perms::owner_all);
  Install();
}

// The link is fetched afresh on each call, since an earlier one may have been deleted. The
// callback captures this, so the link must not outlive the object; the destructor deletes it.
void DictationHandOver::Install() {
  CDictationLink* link = CDictationLink::GetInstance();
  link->programPath = programPath_;
  link->startProgram = [this](const std::string&, const QStringList& args) {
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    started.push_back(list);
    return true;
  };
}

// The old prompts go back while prompts_ is still alive, as members are destroyed after this body.
// The loop removes all stored recognition profiles, not just the one added here.
DictationHandOver::~DictationHandOver() {
  SetDictationPrompts(static_cast<IDictationPrompts*>(oldPrompts_));
  CDictationLink::DeleteInstance();
  CDictator::DeleteInstance();
  for (const std::string& id : orv::asr::ProfileStore::List()) orv::asr::ProfileStore::Remove(id);
}

std::vector<std::string> DictationHandOver::WaveList() const { return CDictationLink::GetInstance()->GetWaveList(); }

int64_t DictationHandOver::LengthMs(const std::string& wavPath) {
  int fd = -1;
  wave::Layout layout;
  if (wave::OpenWaveFile(wavPath, false, true, fd, layout) != wave::Status::Ok) return -1;
  ::close(fd);
  // Whole frames are counted first, in 64 bits so the multiplication by 1000 cannot overflow:
  // 32000 bytes at 2 bytes a frame and 16000 Hz are 16000 frames, or 1000 ms. Fractions are cut
  // off.
  return int64_t{layout.data.cksize} / layout.format.nBlockAlign * 1000 / layout.format.nSamplesPerSec;
}
