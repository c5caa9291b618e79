// The companion libraries from the main window: the speech and recorder
// libraries loaded through their launchers from the menu and the buttons,
// and the audio they hand back going through the save sheet into a card
// folder, a PC folder that holds a card tree, or the recorder "@".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <QElapsedTimer>
#include <QFile>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/system.h"
#include "media/conversion/converter.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/undo_manager.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/instance/channel.h"
#include "platform/instance/instance.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "platform/tts/tts.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/usb_driver.h"
#include "recorder/recorder_api.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/launchers.h"
#include "shell/mainframe.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 2000, 2024, 3, 1, 9, 30}, {"Second", 1500, 2024, 3, 2, 18, 5}};

// A 16-bit PCM WAV file of a second (22050 Hz, as the libraries write them).
void WriteWave(const std::string& path, int channels = 1, int frames = 22050) {
  WritePcmWave(path, 22050, frames, channels);
}

int PressOk(MyDialog& dlg) {
  dlg.setResult(0);
  dlg.OnOkButton();
  return dlg.result();
}

// What the user picks in the save sheet.
struct SheetAnswer {
  std::string root;   // the device
  int folder = 0;     // the folder's row
  QString type;       // the type list's entry
  QString title;      // typed over the proposal (empty: kept)
  bool ok = true;
};

struct Stored {
  int count = 0;
  int kind = -1;
  std::string title;
};

// The last recording of a folder of a drive, read afresh.
Stored LastOf(const std::string& root, int folderIndex) {
  Stored s;
  CVoiceDrive fresh;
  fresh.Load(root);
  if (CVoiceFolder* folder = fresh.GetFolder(folderIndex)) {
    s.count = folder->GetCount();
    if (s.count > 0) {
      CVoiceInfo info;
      folder->GetInfo(folder->NumberAt(s.count - 1), info);
      s.kind = info.m_nCodecKind;
      s.title = info.m_strTitle;
    }
  }
  return s;
}

class LibraryAudio : public MainWindowTest {
 protected:
  void SetUp() override {
    orv::LoadTestResources();
    SetUpCard(kRows, 2);
    card = dir.Path("card");
    pc = dir.Folder("pc");
    pcCard = dir.Path("pc/medium");
    WriteFixtureCard(pcCard, {}, 1);
    orv::WriteProfileInt("Profile", "Use Codec", 7);
  }
  void TearDown() override {
    app.reset();
    SetCompanionLibraryFolder("");
    CRecorderLauncher::SetWarningRunner({});
    CRecorderLauncher::SetFreeBytes({});
    CUndoManager::GetInstance()->Discard();
    MainWindowTest::TearDown();
  }

  // The save sheet is answered as `answer` says; what it proposed is kept.
  void AnswerSheet(const SheetAnswer& answer) {
    e->SetSaveSheetRunner([this, answer](CSaveSheetDlg& sheet) {
      sheet.InitDialog();
      ++sheets;
      CDriveComboBox* combo = sheet.DeviceCombo();
      for (int i = 0; i < combo->count(); ++i)
        if (combo->GetItemRoot(i) == answer.root && combo->currentIndex() != i) {
          combo->setCurrentIndex(i);
          sheet.OnDeviceChanged();
        }
      EXPECT_EQ(sheet.Device() ? sheet.Device()->GetRootPath() : std::string(), answer.root);
      sheet.FolderList()->DeselectAll();
      sheet.FolderList()->SetSelected(answer.folder, true);
      sheet.OnFolderChanged(false);
      if (!answer.type.isEmpty()) {
        const int at = sheet.TypeCombo()->findText(answer.type);
        EXPECT_GE(at, 0) << answer.type.toStdString();
        sheet.TypeCombo()->setCurrentIndex(at);
        sheet.OnTypeChanged();
      }
      if (!answer.title.isEmpty()) sheet.TitleEdit()->setText(answer.title);
      return answer.ok ? PressOk(sheet) : IDCANCEL;
    });
  }
  // The PC pane shows the folder and is the active pane.
  void ShowPcFolder(const std::string& folder) {
    MainWindowTest::ShowPcFolder(folder);
    e->SetActiveList(2, 0, 1);
  }
  // The library's hand-over, as the recorder library sends it.
  int Send(int wParam, const std::string& path) {
    ImportWaveEvent event(wParam, path);
    QApplication::sendEvent(view, &event);
    return event.result;
  }

  std::string card, pc, pcCard;
  int sheets = 0;
};

// A speech WAV and a recorder WAV land as recordings of the chosen kind
// and title on the card and in a PC folder holding a card tree; the speech
// library's file goes once taken, the recorder's stays; the main pane's
// current recording is the same afterwards.
TEST_F(LibraryAudio, AudioLandsOnACardAndInAPcFolder) {
  Start();
  const CVoiceFolder* currentFolder = e->GetCurrentPath().m_pFolder;
  const int currentNumber = e->GetCurrentPath().m_nNumber;
  struct Case {
    int wParam, channels;
    SheetAnswer answer;
    int folderIndex, kind;
    bool kept;
  } cases[] = {
      {0, 1, {card + "/", 1, "ADPCM2", "Spoken"}, 1, kCodecAdpcm2, false},
      {0, 1, {card + "/", 0, "G.726", "Spoken again"}, 0, kCodecG726, false},
      {2, 2, {card + "/", 0, "STRC", "From the microphone"}, 0, kCodecStrc, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.title.toStdString());
    const std::string wave = dir.Path("audio" + std::to_string(++n) + ".wav");
    WriteWave(wave, c.channels);
    const int before = LastOf(c.answer.root, c.folderIndex).count;
    AnswerSheet(c.answer);
    EXPECT_EQ(Send(c.wParam, wave), 0) << ::testing::PrintToString(boxes.ids());
    const Stored after = LastOf(c.answer.root, c.folderIndex);
    EXPECT_EQ(after.count, before + 1);
    EXPECT_EQ(after.kind, c.kind);
    EXPECT_EQ(after.title, c.answer.title.toStdString());
    EXPECT_EQ(fs::exists(wave), c.kept);
    EXPECT_EQ(e->GetCurrentPath().m_pFolder, currentFolder);
    EXPECT_EQ(e->GetCurrentPath().m_nNumber, currentNumber);
  }
}

// From the PC pane the sheet starts on the PC folder: the audio lands in
// the card tree it holds.
TEST_F(LibraryAudio, AudioLandsInThePcFolderShown) {
  Start("CONVERT");
  ShowPcFolder(pcCard);
  const std::string wave = dir.Path("speech.wav");
  WriteWave(wave);
  AnswerSheet({pcCard + "/", 0, "TRC", "Into the PC folder"});
  EXPECT_EQ(Send(0, wave), 0) << ::testing::PrintToString(boxes.ids());
  const Stored after = LastOf(pcCard + "/", 0);
  EXPECT_EQ(after.count, 1);
  EXPECT_EQ(after.kind, kCodecTrc);
  EXPECT_EQ(after.title, "Into the PC folder");
  EXPECT_FALSE(fs::exists(wave));
}

// The sheet starts on the device of the active pane: a card pane's drive,
// the PC pane's folder. The CD pane lists the staging copy of a disc,
// which goes when the program ends: from there the sheet starts on the
// card drive, and the audio stays on the card.
TEST_F(LibraryAudio, TheSheetStartsOnTheActivePanesDevice) {
  cdWriterDisc = dir.Path("disc.iso");
  Start();
  ASSERT_EQ(g_bCdWriterReady, 1);
  const struct {
    const char* pane;
    std::function<void()> show;
    std::string root;
  } cases[] = {
      {"main pane", [&] { Select(0, {0}); }, card + "/"},
      {"CD pane", [&] { EnterCdView(); StageForCd({1}); }, card + "/"},
      {"PC pane", [&] { ASSERT_EQ(e->SetViewMode(4, 0), 1); ShowPcFolder(pcCard); }, pcCard + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pane);
    c.show();
    const int staged = e->GetFileList(3)->GetItemCount();
    const int before = LastOf(c.root, 0).count;
    std::string started;
    e->SetSaveSheetRunner([&](CSaveSheetDlg& sheet) {
      sheet.InitDialog();
      started = sheet.Device() ? sheet.Device()->GetRootPath() : std::string();
      sheet.FolderList()->DeselectAll();
      sheet.FolderList()->SetSelected(0, true);
      sheet.OnFolderChanged(false);
      sheet.TitleEdit()->setText(c.pane);
      return PressOk(sheet);
    });
    const std::string wave = dir.Path("speech.wav");
    WriteWave(wave);
    EXPECT_EQ(Send(0, wave), 0) << ::testing::PrintToString(boxes.ids());
    EXPECT_EQ(started, c.root);
    const Stored after = LastOf(c.root, 0);
    EXPECT_EQ(after.count, before + 1);
    EXPECT_EQ(after.title, c.pane);
    EXPECT_EQ(e->GetFileList(3)->GetItemCount(), staged);
  }
}

// Nothing is lost when the audio is not taken: a cancelled sheet and an
// import the engine refuses (a damaged WAV) both answer -1 and keep the
// speech library's file, so the user can try again.
TEST_F(LibraryAudio, AudioNotTakenIsKept) {
  Start();
  const std::string wave = dir.Path("speech.wav");
  WriteWave(wave);
  AnswerSheet({card + "/", 0, "ADPCM2", "", /*ok=*/false});
  EXPECT_EQ(Send(0, wave), -1);
  EXPECT_TRUE(fs::exists(wave));
  EXPECT_EQ(LastOf(card + "/", 0).count, 2);

  const std::string broken = dir.Path("broken.wav");
  std::ofstream(broken, std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk";
  AnswerSheet({card + "/", 0, "ADPCM2", "Broken"});
  EXPECT_EQ(Send(0, broken), -1);
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_FALSE(boxes.ids().empty());  // the engine said why
  EXPECT_EQ(LastOf(card + "/", 0).count, 2);
  EXPECT_EQ(sheets, 2);
}

// The sample recorder attached as "@": the audio goes onto it in its own kind.
TEST_F(LibraryAudio, AudioLandsOnTheRecorder) {
  std::string error;
  auto sim = orv::LoadSimulatedRecorder(ORV_SAMPLE_RECORDER, &error);
  ASSERT_TRUE(sim) << error;
  orv::ScopedUsbDriver driver(sim.get());
  CUsbRecorder::ResetForTest();
  Start();
  ASSERT_EQ(e->GetRecorderState(), 1);
  CVoiceDrive* recorder = CDriveTable::GetInstance().FindOrAdd("@");
  ASSERT_NE(recorder, nullptr);
  const int before = recorder->GetFolder(0)->GetCount();
  const std::string wave = dir.Path("speech.wav");
  WriteWave(wave);
  AnswerSheet({"@", 0, "", "On the recorder"});
  EXPECT_EQ(Send(0, wave), 0) << ::testing::PrintToString(boxes.ids());
  recorder->Reload();
  CVoiceFolder* folder = recorder->GetFolder(0);
  ASSERT_EQ(folder->GetCount(), before + 1);
  CVoiceInfo info;
  folder->GetInfo(folder->NumberAt(folder->GetCount() - 1), info);
  EXPECT_EQ(info.m_strTitle, "On the recorder");
  EXPECT_EQ(info.m_nCodecKind, recorder->GetRecorderType() == kRecorderAdpcm ? kCodecAdpcm1 : kCodecTrcRecorder);
  EXPECT_FALSE(fs::exists(wave));
  app.reset();
  CUsbRecorder::ResetForTest();
}

// A batch of the speech library carries its own titles.
TEST_F(LibraryAudio, SpeechBatchKeepsItsTitles) {
  Start();
  const std::string a = dir.Path("a.wav"), b = dir.Path("b.wav");
  WriteWave(a), WriteWave(b);
  AnswerSheet({card + "/", 1, "ADPCM2", ""});
  CVoiceExplorer::IncomingAudio audio;
  audio.source = 1;
  audio.paths = {a, b};
  audio.firstTitles = {"One", "Two"};
  audio.secondTitles = {"Part one", "Part two"};
  EXPECT_EQ(e->OnImportAudio(audio), 0) << ::testing::PrintToString(boxes.ids());
  CVoiceDrive fresh;
  fresh.Load(card + "/");
  CVoiceFolder* folder = fresh.GetFolder(1);
  ASSERT_EQ(folder->GetCount(), 2);
  CVoiceInfo one, two;
  folder->GetInfo(folder->NumberAt(0), one);
  folder->GetInfo(folder->NumberAt(1), two);
  // The first text is the title the list shows, the second its second part.
  EXPECT_EQ(one.m_strTitle, "One");
  EXPECT_EQ(one.m_strTitle2, "Part one");
  EXPECT_EQ(two.m_strTitle, "Two");
  EXPECT_EQ(two.m_strTitle2, "Part two");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
}

// The save sheet's two name boxes go into the fields they name, and
// nothing of the recording selected in the window comes along: outside
// Japanese the title and its second part (the box offered with the folder's
// name), in Japanese the single-byte title (the text the list shows with
// Kana Mode) and the reading (shown without it).
TEST_F(LibraryAudio, TheSheetsNamesGoIntoTheirOwnFields) {
  struct Case {
    int language, kanaMode;
    const char *title, *second;  // typed; second null: left as offered
    const char *storedTitle, *storedTitle2, *storedReading;  // storedTitle2 null: as offered
    const char* shown;
  } cases[] = {
      {1, 1, "Pad speech", nullptr, "Pad speech", nullptr, "", "Pad speech"},
      {kUiJapanese, 0, "TitleX", "YomiX", "TitleX", "", "YomiX", "YomiX"},
      {kUiJapanese, 1, "TitleX", "YomiX", "TitleX", "", "YomiX", "TitleX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + c.shown);
    if (c.language != 1) {
      TearDown();
      fs::remove_all(card);
      SetUp();
      orv::WriteProfileInt("Profile", "Language", c.language);
      orv::WriteProfileInt("Profile", "Kana Mode", c.kanaMode);
    }
    Start();
    ASSERT_EQ(g_nUiLanguage, c.language);
    Select(0, {0});  // "First", whose reading is "First"
    const std::string wave = dir.Path("speech.wav");
    WriteWave(wave);
    std::string offered;
    e->SetSaveSheetRunner([&](CSaveSheetDlg& sheet) {
      sheet.InitDialog();
      sheet.FolderList()->DeselectAll();
      sheet.FolderList()->SetSelected(1, true);
      sheet.OnFolderChanged(false);
      offered = sheet.ReadingEdit()->text().toStdString();
      sheet.TitleEdit()->setText(QString::fromUtf8(c.title));
      if (c.second) sheet.ReadingEdit()->setText(QString::fromUtf8(c.second));
      return PressOk(sheet);
    });
    ASSERT_EQ(Send(0, wave), 0) << ::testing::PrintToString(boxes.ids());
    CVoiceDrive fresh;
    fresh.Load(card + "/");
    CVoiceFolder* folder = fresh.GetFolder(1);
    ASSERT_EQ(folder->GetCount(), 1);
    CVoiceInfo info;
    folder->GetInfo(folder->NumberAt(0), info);
    EXPECT_EQ(info.m_strTitle, c.storedTitle);
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(info.m_strTitle2, c.storedTitle2 ? c.storedTitle2 : offered);
    EXPECT_EQ(info.m_strReading, c.storedReading);
    // What the window lists for it with the name display it starts with.
    ShowFolder(0, 1);
    EXPECT_EQ(ListTitles(0), std::vector<std::string>{c.shown});
  }
}

// A folder made in the sheet that fills a gap in the numbers: the main
// window lists its folders again with their own titles, each pane stays on
// the folder it showed and the current recording's folder is the live one.
// Outside Japanese the name display radios change the title the sheet's
// recordings list shows.
TEST_F(LibraryAudio, ANewFolderFromTheSheetIsListedInTheWindow) {
  std::error_code ec;
  fs::remove_all(card + "/SD_VOICE/SD_VC002", ec);
  WriteFixtureCard(dir.Path("other"), kRows, 3);
  fs::rename(dir.Path("other/SD_VOICE/SD_VC003"), card + "/SD_VOICE/SD_VC003");
  Start("TRANS");
  ShowFolder(1, 1);  // folder 3 below
  ShowFolder(0, 0);  // folder 1 above, its second recording current
  Select(0, {1});
  CFolderListCtrl* upper = e->GetFolderList(0);
  CFolderListCtrl* lower = e->GetFolderList(1);
  ASSERT_EQ(upper->GetItemCount(), 2);
  const QString firstTitle = upper->GetItemText(0, 0);
  const std::string wave = dir.Path("speech.wav");
  WriteWave(wave);
  std::vector<std::string> shownTitles[2];
  e->SetSaveSheetRunner([&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    shownTitles[0] = {sheet.FileList()->GetColumnText(0, kColTitle).toStdString()};
    sheet.NameRadio(true)->click();
    shownTitles[1] = {sheet.FileList()->GetColumnText(0, kColTitle).toStdString()};
    sheet.SetNestedRun([](MyDialog& dlg) {
      dlg.InitDialog();
      static_cast<CNewCardFolderDlg&>(dlg).TitleEdit()->setText("Inbox");
      return PressOk(dlg);
    });
    sheet.NewFolderButton()->click();
    EXPECT_EQ(sheet.Folder() ? sheet.Folder()->GetNumber() : 0, 2);
    return IDCANCEL;
  });
  EXPECT_EQ(Send(0, wave), -1);
  EXPECT_EQ(shownTitles[0], std::vector<std::string>{"First"});
  EXPECT_EQ(shownTitles[1], std::vector<std::string>{orv::LoadStr(10100)}) << "no second part";
  for (CFolderListCtrl* folders : {upper, lower}) {
    ASSERT_EQ(folders->GetItemCount(), 3);
    EXPECT_EQ(folders->GetItemText(0, 0), firstTitle);
    EXPECT_EQ(folders->GetItemText(1, 0), "Inbox");
    EXPECT_EQ(folders->GetItemText(2, 0), "Folder 3");
  }
  EXPECT_EQ(upper->GetSelectedIndex(), 0);
  EXPECT_EQ(e->GetCurrentFolder(0)->GetNumber(), 1);
  EXPECT_EQ(ListTitles(0), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(lower->GetSelectedIndex(), 2);
  EXPECT_EQ(e->GetCurrentFolder(1)->GetNumber(), 3);
  EXPECT_EQ(e->GetCurrentPath().m_pFolder, e->GetDrive(0)->FolderWithNumber(1));
  EXPECT_EQ(e->GetCurrentPath().m_nNumber, e->GetDrive(0)->FolderWithNumber(1)->NumberAt(1));
  // The new folder's row opens the new folder.
  ShowFolder(1, 1);
  EXPECT_EQ(e->GetCurrentFolder(1)->GetNumber(), 2);
  EXPECT_TRUE(ListTitles(1).empty());
}

// The launchers from the main window. A missing library is reported and
// the window comes back as it was.
TEST_F(LibraryAudio, MissingLibrariesAreReported) {
  Start();
  SetCompanionLibraryFolder(dir.Folder("empty") + "/");
  CRecorderLauncher::SetWarningRunner([](const std::string&, int&) { return IDYES; });
  if (view->IsCommandEnabled(3294)) {
    view->OnCommand(3294);
    EXPECT_EQ(boxes.ids().back(), 11451);
  }
  ASSERT_TRUE(view->IsCommandEnabled(3293));
  view->OnCommand(3293);
  EXPECT_EQ(boxes.ids().back(), 11452);
  EXPECT_FALSE(app->MainFrame()->isMinimized());
  EXPECT_EQ(e->m_bModalRunning, 0);
  // The entry point must be there too: a library without it is not kept.
  CLibraryBinding binding;
  EXPECT_FALSE(binding.Bind(orv::ProgramFileFolder() + "libHalvorine_Tapewell.so", "RunTalvex"));
  EXPECT_FALSE(binding.IsBound());
  EXPECT_TRUE(binding.Bind(orv::ProgramFileFolder() + "libHalvorine_Tapewell.so", "RunRecorder"));
}

QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

template <typename T>
T* Child(QWidget* dialog, int id) {
  for (T* w : dialog->findChildren<T*>())
    if (w->property("orvCtrlId").toInt() == id) return w;
  return nullptr;
}

// Runs `drive` once the named window is up (it must close it).
void WhenShown(const char* name, std::function<void(QWidget*)> drive) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, name, drive] {
    QWidget* window = TopLevel(name);
    if (!window) return;
    timer->stop();
    timer->deleteLater();
    drive(window);
  });
  timer->start();
}

// Runs `start` and waits until the speech library's dialog shows, which is
// then closed; false when it did not show within ten seconds.
bool SpeechDialogOpensAfter(const std::function<void()>& start) {
  auto opened = std::make_shared<bool>(false);
  WhenShown("TalvexDlg", [opened](QWidget* dialog) {
    *opened = true;
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  });
  start();
  QElapsedTimer timer;
  timer.start();
  while (!*opened && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QApplication::processEvents();
  return *opened;
}

// Button 2690 loads the speech library; the text pad spoken into a WAV
// file comes back through the save sheet as a recording on the card, and
// a second run neither loads the library again nor forgets its mode.
TEST_F(LibraryAudio, SpeechLibraryFromTheMainWindow) {
  if (!orv::tts::Available() || orv::tts::Voices().empty()) GTEST_SKIP() << "no speech voice";
  Start();
  ASSERT_TRUE(view->Button(2690)->isEnabled());
  ASSERT_TRUE(MenuItemEnabled(*app->MainFrame(), 3294));
  AnswerSheet({card + "/", 1, "ADPCM2", "Read aloud"});
  bool minimized = false;
  WhenShown("TalvexDlg", [&](QWidget* dialog) {
    minimized = app->MainFrame()->isMinimized();
    auto* pad = Child<QTextEdit>(dialog, 12107);
    ASSERT_NE(pad, nullptr);
    pad->setPlainText("Spoken for the main window.");
    pad->document()->setModified(false);
    Child<QAbstractButton>(dialog, 12035)->click();  // speak into a WAV file, sent to the view
    Child<QAbstractButton>(dialog, 12045)->click();  // study mode
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  });
  view->Button(2690)->click();
  EXPECT_TRUE(minimized);
  EXPECT_FALSE(app->MainFrame()->isMinimized());
  EXPECT_EQ(sheets, 1);
  const Stored stored = LastOf(card + "/", 1);
  EXPECT_EQ(stored.count, 1) << ::testing::PrintToString(boxes.ids());
  EXPECT_EQ(stored.kind, kCodecAdpcm2);
  EXPECT_EQ(stored.title, "Read aloud");
  EXPECT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_STUDY);

  WhenShown("TalvexDlg", [&](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection); });
  view->OnCommand(3294);
  EXPECT_EQ(CTalvexRunner::GetInstance()->Binding().LoadCount(), 1);
  EXPECT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_STUDY);
}

// Button 2685 asks the warning, loads the recorder library and records;
// "Send" hands the recording to the save sheet, which puts it into the PC
// folder's card tree; the recorder's file stays with the recorder.
TEST_F(LibraryAudio, RecorderLibraryFromTheMainWindow) {
  const std::string input = dir.Path("input.wav");
  WriteWave(input, 2, 22050 * 3);
  setenv("ORV_CAPTURE_WAV", input.c_str(), 1);
  orv::WriteProfileInt("Recorder", "Operation Message Type", 3);
  orv::WriteProfileInt("Recorder", "Message Type", 2);
  Start("CONVERT");
  ShowPcFolder(pcCard);
  int warnings = 0;
  CRecorderLauncher::SetWarningRunner([&](const std::string& text, int& reminder) {
    ++warnings;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(reminder, 2);
    return IDYES;
  });
  CRecorderLauncher::SetFreeBytes([](const std::string&) { return uint64_t(1) << 40; });
  AnswerSheet({pcCard + "/", 0, "STRC", "Memo"});
  auto click = [](int id) {
    auto* button = qobject_cast<QAbstractButton*>(ctl::FindCtrl(TopLevel("RecorderDlg"), id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  };
  WhenShown("RecorderDlg", [&](QWidget*) {
    QTimer::singleShot(500, [&] {
      click(1000);  // Stop
      click(13005); // Send: the save sheet
      click(2015);  // Close
    });
    click(13010);  // Record: stays in the capture loop until Stop
  });
  ASSERT_TRUE(view->Button(2685)->isEnabled());
  view->Button(2685)->click();
  unsetenv("ORV_CAPTURE_WAV");
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(sheets, 1);
  const Stored stored = LastOf(pcCard + "/", 0);
  EXPECT_EQ(stored.count, 1) << ::testing::PrintToString(boxes.ids());
  EXPECT_EQ(stored.kind, kCodecStrc);
  EXPECT_EQ(stored.title, "Memo");

  // The warning chosen "first time only" is not asked again in this run.
  // Too little room for the longest recording is told (in whole minutes,
  // here none) and the recorder runs anyway.
  CRecorderLauncher::SetFreeBytes([](const std::string&) { return uint64_t(5000000); });
  boxes.clear();
  bool shown = false;
  WhenShown("RecorderDlg", [&](QWidget*) { shown = true, click(2015); });
  view->OnCommand(3293);
  EXPECT_TRUE(shown);
  ASSERT_EQ(boxes.ids(), std::vector<int>{13620});
  EXPECT_NE(boxes.shown()[0].text.find(" 0 "), std::string::npos) << boxes.shown()[0].text;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(CRecorderLauncher::GetInstance()->Binding().LoadCount(), 1);
}


// The warning before recording: No keeps the recorder closed but keeps the
// reminder chosen in it; "never" then opens the recorder without asking.
TEST_F(LibraryAudio, RecorderWarningDeclinedOrSwitchedOff) {
  orv::WriteProfileInt("Recorder", "Operation Message Type", 3);
  orv::WriteProfileInt("Recorder", "Message Type", 1);
  Start("CONVERT");
  CRecorderLauncher::DeleteInstance();  // takes the reminder afresh
  CRecorderLauncher::SetFreeBytes([](const std::string&) { return uint64_t(1) << 40; });
  int warnings = 0;
  CRecorderLauncher::SetWarningRunner([&](const std::string&, int& reminder) {
    ++warnings;
    reminder = 3;
    return IDNO;
  });
  bool shown = false;
  WhenShown("RecorderDlg", [&](QWidget*) {
    shown = true;
    auto* close = qobject_cast<QAbstractButton*>(ctl::FindCtrl(TopLevel("RecorderDlg"), 2015));
    ASSERT_NE(close, nullptr);
    close->click();
  });
  view->OnCommand(3293);
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(orv::GetProfileInt("Recorder", "Message Type", 0), 3);
  EXPECT_FALSE(app->MainFrame()->isMinimized());
  view->OnCommand(3293);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(shown);
}
}  // namespace
namespace {

// Every menu command runs by its rule: on a card with one recording
// selected and the lower area closed, exactly these are off, each for a
// reason of the moment (nothing to undo or paste, no lower pane, one row
// for combine, the position for divide, no recorder or CD writer, the
// Japanese title modes, English, which is in force).
TEST_F(LibraryAudio, MenuCommandsFollowTheirRules) {
  Start();
  e->GetFileList(0)->SetSelected(0, true);
  e->OnSelectionChanged(1);
  e->UpdateButtons();
  std::set<int> off;
  std::function<void(const frame::MenuItem&)> walk = [&](const frame::MenuItem& m) {
    if (m.command && !MenuItemEnabled(*app->MainFrame(), m.command)) off.insert(m.command);
    for (const frame::MenuItem& item : m.items) walk(item);
  };
  for (const frame::MenuItem& top : frame::MainMenu()) walk(top);
  EXPECT_EQ(off, (std::set<int>{57643, 57637, 10276, 3255, 3256, 10501, 3259, 3260, 10260, 10500, 10295, 10296, 3099}));
}

// The speech library's file name proposal for a PC folder.
TEST(SpeechWaveName, NumberedAfterTheFolderAndFree) {
  orv::test::TempDir dir;
  const std::string memo = dir.Folder("Voice/Memo");
  EXPECT_EQ(CVoiceExplorer::ProposedWavName(memo, 0), "Memo001.wav");
  EXPECT_EQ(CVoiceExplorer::ProposedWavName(memo + "/", 4), "Memo005.wav");
  std::ofstream(memo + "/Memo005.wav") << "x";
  std::ofstream(memo + "/Memo005(1).wav") << "x";
  EXPECT_EQ(CVoiceExplorer::ProposedWavName(memo, 4), "Memo005(2).wav");
}

// A second start with "-hlf" hands its study file to the running program,
// which opens the speech library in study mode with it.
TEST_F(LibraryAudio, StudyFileFromASecondStartOpensTheSpeechLibrary) {
  if (!orv::tts::Available() || orv::tts::Voices().empty()) GTEST_SKIP() << "no speech voice";
  Start();
  const std::string study = dir.Path("lesson.hlf");
  std::ofstream(study) << "";
  ASSERT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_TEXT);
  EXPECT_TRUE(SpeechDialogOpensAfter(
      [&] { ASSERT_TRUE(orv::InstanceChannel::Send("Orvatell", {"-hlf", QString::fromStdString(study)})); }));
  EXPECT_TRUE(g_strStudyFile.empty());
  EXPECT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_STUDY);
}

// A study file named on the command line opens in the speech library as
// the program starts, in study mode.
TEST_F(LibraryAudio, StudyFileOnTheCommandLineOpensAtStart) {
  if (!orv::tts::Available() || orv::tts::Voices().empty()) GTEST_SKIP() << "no speech voice";
  const std::string study = dir.Path("lesson.hlf");
  std::ofstream(study) << "";
  arguments = {"-hlf", QString::fromStdString(study)};
  EXPECT_TRUE(SpeechDialogOpensAfter([&] { Start(); }));
  EXPECT_TRUE(g_strStudyFile.empty());
  EXPECT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_STUDY);
}

// While the dictation program holds the speech engine, a study file named
// on the command line is not opened: a message names it and says why, and
// the file is not kept for a later run of the speech library.
TEST_F(LibraryAudio, StudyFileThatCannotOpenAtStartIsToldAndDropped) {
  const std::string study = dir.Path("lesson.hlf");
  std::ofstream(study) << "";
  arguments = {"-hlf", QString::fromStdString(study)};
  orv::NamedLock running;
  ASSERT_EQ(running.TryAcquire(std::string("Global\\") + CDictationLink::kRunningLock), orv::LockResult::Acquired);
  Start();
  QElapsedTimer timer;
  timer.start();
  while (boxes.ids().empty() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(boxes.ids(), std::vector<int>{11453});
  EXPECT_NE(boxes.shown()[0].text.find("lesson.hlf"), std::string::npos) << boxes.shown()[0].text;
  EXPECT_TRUE(g_strStudyFile.empty());
  EXPECT_EQ(CTalvexRunner::GetInstance()->GetMode(), TALVEX_MODE_TEXT);
  EXPECT_EQ(CTalvexRunner::GetInstance()->Binding().LoadCount(), 0);
}

struct DictationPromptsSeen : IDictationPrompts {
  int noProfile = 0;
  void ShowNoProfile(QWidget*) override { ++noProfile; }
  int ChooseProfile(QWidget*, int&) override { return IDOK; }
};

// The WAV files selected in the PC pane go to the dictation program as
// they are: an argument list naming the list file, which holds their paths.
TEST_F(LibraryAudio, PcSelectionGoesToTheDictationProgram) {
  Start("CONVERT");
  const std::string wavs = dir.Folder("pc/wavs");
  WriteWave(wavs + "/a.wav"), WriteWave(wavs + "/b;c.wav"), WriteWave(wavs + "/d.wav");
  ShowPcFolder(wavs);
  DictationPromptsSeen prompts;
  IDictationPrompts* oldPrompts = SetDictationPrompts(&prompts);
  CDictationLink* link = CDictationLink::GetInstance();
  if (!link->HasRecognizers()) GTEST_SKIP() << "no recogniser";
  link->programPath = dir.Path("Halvorine_Notavox");
  std::ofstream(link->programPath) << "";
  fs::permissions(link->programPath, fs::perms::owner_all);
  std::vector<QStringList> started;
  link->startProgram = [&](const std::string&, const QStringList& args) { return started.push_back(args), true; };
  CDictator::GetInstance()->Initialize(nullptr);
  if (!link->HasRecoProfiles()) ASSERT_TRUE(CDictator::GetInstance()->AddRecoProfile(nullptr, "Tester"));
  CWaveListCtrl* list = e->GetWaveList();
  ASSERT_EQ(list->GetItemCount(), 3);
  list->DeselectAll();
  EXPECT_FALSE(view->IsCommandEnabled(3258));
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  e->OnSelectionChanged(1);
  e->UpdateButtons();
  ASSERT_TRUE(view->IsCommandEnabled(3258));
  view->OnCommand(3258);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].mid(0, 2), (QStringList{"-wave", "dummy"}));
  QFile listFile(QString::fromStdString(CDictationLink::ListFilePath()));
  ASSERT_TRUE(listFile.open(QIODevice::ReadOnly));
  std::vector<std::string> sent = DecodeWaveList(listFile.readAll().toStdString());
  std::vector<std::string> selected = {list->GetItemPath(0), list->GetItemPath(2)};
  EXPECT_EQ(sent, selected);
  SetDictationPrompts(oldPrompts);
}

}  // namespace
