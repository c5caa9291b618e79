#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMouseEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "dictation/notavox_app.h"
#include "platform/instance/channel.h"
#include "dictation/notavox_dlg.h"
#include "foundation/controls/tests/save_dialog_driver.h"
#include "foundation/file_types.h"
#include "foundation/system.h"
#include "platform/asr/asr.h"
#include "platform/asr/tests/profile_fixture.h"
#include "platform/asr/tests/speech_fixture.h"
#include "platform/clock/clock.h"
#include "platform/instance/instance.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_dialogs.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/sound/capture/capture.h"
#include "platform/testsupport/popup_menu.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/window_title.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "services/dictation/dialogs/mic_setup_dlg.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dialogs/word_list_dlg.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& name) {
  const std::string folder = orv::test::TestRoot() + "/notavox/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int ProfileInt(const char* section, const char* value) {
  auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, CNotavoxApp::kKey);
  return key ? key->GetInt(section, value).value_or(-1) : -1;
}

// A few spoken words, made once per run ("" without espeak-ng).
std::string SpokenWav(int which) {
  static std::map<int, std::string> made;
  if (!made.count(which)) {
    const char* texts[] = {"the weather is fine today", "please call me at home tomorrow",
                           "we will meet in the morning", speechfix::kShortPassage};
    const std::string path = orv::test::TestRoot() + "/spoken" + std::to_string(which) + ".wav";
    made[which] = speechfix::SpeakToWav(texts[which % 4], path) ? path : "";
  }
  return made[which];
}

bool CanRecognise() { return speechfix::CanSpeak() && !SpokenWav(0).empty() && !orv::asr::DefaultRecognizerId().empty(); }

// The window's resources as the program loads them, and its folders.
class NotavoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = &orv::CurrentResources();
    ASSERT_TRUE(app_.LoadResources("English"));
    orv::SetApplicationKey(CNotavoxApp::kKey);
    app_.m_strHdcFolder = Folder("hdc");
  }
  void TearDown() override {
    CDictator::DeleteInstance();
    CFileDictation::DeleteInstance();
    orv::SetCurrentResources(previous_);
  }
  // A window set up and shown off screen.
  std::unique_ptr<NotavoxiaDlg> Window(const std::string& startFile = {}) {
    auto dlg = std::make_unique<NotavoxiaDlg>();
    dlg->SetApplication(&app_);
    dlg->SetStartFile(startFile);
    dlg->show();
    QCoreApplication::processEvents();  // the posted (empty) list
    return dlg;
  }
  // The next file dialog, the real one, is answered with the path and the
  // filter given (an empty path cancels it).
  void Choose(const QString& path, int filter = 0) {
    dialogs_.answers.clear();
    if (!path.isEmpty()) dialogs_.answers.push_back({path, filter});
  }
  // The file the last file dialog proposed.
  QString Proposed() const { return dialogs_.shown.empty() ? QString() : dialogs_.shown.back().proposed; }
  ctl::test::FileDialogAnswerer dialogs_;
  CNotavoxApp app_;
  orv::ResourceModule* previous_ = nullptr;
};

// The colour of the character at index i.
QString Grey(NotavoxiaDlg& dlg, int i) {
  QTextCursor c(dlg.TextBox()->document());
  c.setPosition(i + 1);
  return c.charFormat().foreground().color() == NotavoxiaDlg::kHypothesisColour ? "grey" : "black";
}

}  // namespace

TEST(NotavoxCommandLine, SwitchesAndLists) {
  struct Case {
    QStringList args;
    std::string list;
    bool hasList, tmp;
    std::string text, lang;
  } cases[] = {
      {{"-wave", "/a.wav;/b.wav;"}, "/a.wav;/b.wav;", true, false, "", ""},
      {{"-WAVETMP", "dummy", "-Text", "/n.hdc"}, "dummy", true, true, "/n.hdc", ""},
      {{"-wavetmp", "x", "-wave", "y"}, "y", true, true, "", ""},  // "-wave" keeps the temporary flag
      {{"-wave"}, "", true, false, "", ""},                        // last: an empty list, still a list
      {{"-text", "-wave", "-lang", "Japanese"}, "", false, false, "-wave", "Japanese"},
      {{"-runQuillcast", "stray", "-hdcdir", "/d", "-text", "/1", "-text", "/2"}, "", false, false, "/2", ""},
  };
  for (const Case& c : cases) {
    const NotavoxCommandLine line = ParseNotavoxCommandLine(c.args);
    const std::string what = c.args.join(' ').toStdString();
    EXPECT_EQ(line.waveList, c.list) << what;
    EXPECT_EQ(line.hasWaveList, c.hasList) << what;
    EXPECT_EQ(line.tmpWave, c.tmp) << what;
    EXPECT_EQ(line.textPath, c.text) << what;
    EXPECT_EQ(line.language, c.lang) << what;
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitWaveList(";;/w/a.wav;"), V{"/w/a.wav"});
  EXPECT_EQ(SplitWaveList("/a b.wav;/c.wav\n"), (V{"/a b.wav", "/c.wav\n"}));  // kept as it stands
  EXPECT_EQ(SplitWaveList(""), V{});
  // Only a language folder name reaches the library path.
  EXPECT_EQ(ResourceLanguage("japanese"), "Japanese");
  EXPECT_NE(ResourceLanguage("../../tmp/x"), "../../tmp/x");
}

// A list handed to the running window is cut into words the channel takes
// and joined again there; one that cannot be sent is never sent in part.
TEST(NotavoxCommandLine, AHandedOverListCrossesTheChannelWhole) {
  const int word = orv::InstanceChannel::kMaxWordUnits;
  std::string longList;  // 39 paths of 301 characters: three words
  for (int i = 0; i < 39; ++i) longList += "/w/" + std::string(290, char('a' + i % 26)) + std::to_string(1000 + i) + ".wav;";
  const struct {
    std::string list;
    bool temporary;
    int words;  // 0: it cannot be sent
  } cases[] = {
      {"/w/a.wav;/w/b.wav;", true, 1},
      {"", false, 1},
      {longList, true, 3},
      {";;" + std::string(size_t(word), 'x') + ";;", false, 3},  // an entry at the limit stands alone
      {"/w/a.wav;" + std::string(size_t(word) + 1, 'x'), false, 0},
      // Names that are no UTF-8 (CP1252, CP932): a text would change their bytes.
      {"/w/caf\xe9.wav;/w/\x83\x65\x83\x58\x83\x67.wav;", true, 0},
      {[] { std::string big; for (int i = 0; i < 200; ++i) big += std::string(1000, 'p') + ";"; return big; }(), false, 0},
  };
  for (const auto& c : cases) {
    const QStringList request = WaveListRequest(c.list, c.temporary);
    if (c.words == 0) {
      EXPECT_TRUE(request.isEmpty()) << c.list.size();
      continue;
    }
    ASSERT_EQ(request.size(), c.words + 2) << c.list.size();
    EXPECT_TRUE(orv::InstanceChannel::FitsRequest(request));
    const std::optional<HandedWaveList> handed = ParseWaveListRequest(request);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->list, c.list);
    EXPECT_EQ(handed->temporary, c.temporary);
  }
  EXPECT_FALSE(ParseWaveListRequest({"wavelist", "0"}));
  EXPECT_FALSE(ParseWaveListRequest({"text", "/a", "1"}));
}

// A list too large for one request, or one holding names that are no
// UTF-8, goes through a file of its own, which the running window reads
// whole and deletes; a request naming any other file is refused and leaves
// that file alone.
TEST(NotavoxCommandLine, AListTooLargeForARequestGoesThroughAFile) {
  const std::string folder = Folder("handover");
  std::string big;
  for (int i = 0; i < 300; ++i) big += "/w/" + std::string(900, char('a' + i % 26)) + std::to_string(i) + ".wav;";
  const std::string foreign = "/w/caf\xe9.wav;/w/\x83\x65\x83\x58\x83\x67.wav;";
  for (const std::string& list : {big, foreign}) {
    ASSERT_TRUE(WaveListRequest(list, true).isEmpty());
    for (const bool temporary : {true, false}) {
      const QStringList request = WaveListFileRequest(folder, list, temporary);
      ASSERT_EQ(request.size(), 3);
      EXPECT_TRUE(orv::InstanceChannel::FitsRequest(request));
      EXPECT_FALSE(ParseWaveListRequest(request));
      const std::optional<HandedWaveList> handed = TakeWaveListFileRequest(request, folder);
      ASSERT_TRUE(handed);
      EXPECT_EQ(handed->list, list);
      EXPECT_EQ(handed->temporary, temporary);
      EXPECT_TRUE(fs::is_empty(folder));
      EXPECT_FALSE(TakeWaveListFileRequest(request, folder));  // taken once
    }
  }
  // Not taken: the sender removes its file.
  const QStringList dropped = WaveListFileRequest(folder, big, true);
  DropWaveListFileRequest(dropped, folder);
  EXPECT_TRUE(fs::is_empty(folder));
  const std::string other = Folder("other") + "/dictationlist-x";
  WriteFile(other, "/w/a.wav;");
  WriteFile(folder + "/notes.txt", "/w/a.wav;");
  for (const QStringList& request : {QStringList{"wavelistfile", QString::fromStdString(other), "1"},
                                     QStringList{"wavelistfile", "../other/dictationlist-x", "1"},
                                     QStringList{"wavelistfile", "notes.txt", "1"},
                                     QStringList{"wavelistfile", "dictationlist-none", "1"},
                                     QStringList{"wavelist", "/w/a.wav;", "1"}}) {
    EXPECT_FALSE(TakeWaveListFileRequest(request, folder)) << request.join(' ').toStdString();
    DropWaveListFileRequest(request, folder);
  }
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
  EXPECT_TRUE(WaveListFileRequest(Folder("handover") + "/gone", big, true).isEmpty());
}

TEST(NotavoxCommandLine, TheListFileIsReadToItsFirstZeroAndDeleted) {
  const std::string path = Folder("list") + "/dictationfiles.txt";
  WriteFile(path, std::string("/w/a.wav;/w/b.wav;") + '\0' + "junk");
  EXPECT_EQ(TakeListFile(path), "/w/a.wav;/w/b.wav;");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(TakeListFile(path), std::nullopt);
}

TEST_F(NotavoxTest, StartWithoutTheMainProgramOrItsListFile) {
  orv::MessageBoxScript boxes;
  app_.listFilePath = Folder("start") + "/dictationfiles.txt";
  bool ran = false;
  app_.runWindow = [&ran](NotavoxiaDlg&) { ran = true; };
  // A list-file word without the file ends silently.
  EXPECT_EQ(app_.InitInstance({"-wave", "dummy"}), CNotavoxApp::StartResult::NoListFile);
  EXPECT_TRUE(boxes.ids().empty());
  // The main program does not run: a profile import cut short is settled,
  // the file types are registered, the message is shown, and the lock goes
  // with the program.
  const std::string profile = asrfix::LeaveHalfSwappedProfile("Hana");
  ASSERT_FALSE(orv::asr::ProfileStore::Exists(profile));
  EXPECT_EQ(app_.InitInstance({}), CNotavoxApp::StartResult::NoMainProgram);
  EXPECT_EQ(orv::asr::ProfileStore::Description(profile), "Hana");
  orv::asr::ProfileStore::Remove(profile);
  EXPECT_EQ(boxes.ids(), std::vector<int>{CNotavoxApp::kMsgMainNotRunning});
  EXPECT_FALSE(ran);
  const std::string data = orv::test::TestRoot();
  bool mime = false;
  for (auto& e : fs::recursive_directory_iterator(data))
    mime |= e.path().filename() == "halvorine-hdcfile.xml";
  EXPECT_TRUE(mime);
  g_hSingleInstanceMutex.Release();
}

// A start registers the dictation files and the profile packages so that
// the desktop knows them: the compiled MIME database names their types,
// their icons are in the user's icon theme, and a dictation file opens
// with this program.
TEST_F(NotavoxTest, AStartMakesTheDesktopKnowTheFileTypes) {
  orv::MessageBoxScript boxes;
  EXPECT_EQ(app_.InitInstance({}), CNotavoxApp::StartResult::NoMainProgram);
  g_hSingleInstanceMutex.Release();
  const std::string data = orv::UserDataFolder();
  ASSERT_FALSE(data.empty());
  const std::string globs = ReadFile(data + "/mime/globs2");
  EXPECT_NE(globs.find("application/x-hdcfile:*.hdc"), std::string::npos) << globs;
  EXPECT_NE(globs.find("application/x-hudfile:*.hud"), std::string::npos) << globs;
  EXPECT_NE(ReadFile(data + "/mime/icons").find("application/x-hdcfile:dictationfile_32"), std::string::npos);
  for (const char* icon : {"dictationfile_32", "userfile_32"}) {
    const QImage image(QString::fromStdString(data + "/icons/hicolor/32x32/mimetypes/" + icon + ".png"));
    EXPECT_EQ(image.size(), QSize(32, 32)) << icon;
  }
  const std::string launcher = ReadFile(data + "/applications/halvorine-hdcfile.desktop");
  EXPECT_NE(launcher.find("Icon=dictationfile_32\n"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("-runQuillcast -text %f"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("MimeType=application/x-hdcfile;"), std::string::npos) << launcher;
  // A later start finds everything in place and compiles nothing again.
  ASSERT_TRUE(fs::exists(data + "/mime/mime.cache"));
  const auto compiled = fs::last_write_time(data + "/mime/mime.cache");
  EXPECT_EQ(app_.InitInstance({}), CNotavoxApp::StartResult::NoMainProgram);
  g_hSingleInstanceMutex.Release();
  EXPECT_EQ(fs::last_write_time(data + "/mime/mime.cache"), compiled);
}

TEST_F(NotavoxTest, FirstStartRunsTheWindowWithItsListAndKeepsTheFolders) {
  orv::NamedLock mainProgram;
  ASSERT_EQ(mainProgram.TryAcquire("Global\\Orvatell is running"), orv::LockResult::Acquired);
  orv::AppProfile().DeleteValue("Dir", "hdc");
  orv::AppProfile().DeleteValue("Dir", "hud");
  app_.listFilePath = Folder("first") + "/dictationfiles.txt";
  WriteFile(app_.listFilePath, "/w/a.wav;");
  std::string list;
  bool temporary = false;
  int runningWhileOpen = -1;
  bool lockHeld = false;
  app_.runWindow = [&](NotavoxiaDlg& dlg) {
    list = dlg.WaveList();
    temporary = dlg.IsTemporaryList();
    runningWhileOpen = ProfileInt("Profile", "running");
    lockHeld = CDictationLink::IsPadRunning();
  };
  EXPECT_EQ(app_.InitInstance({"-wavetmp", "dummy"}), CNotavoxApp::StartResult::Ran);
  EXPECT_EQ(list, "/w/a.wav;");
  EXPECT_TRUE(temporary);
  g_hSingleInstanceMutex.Release();  // as the program's end would
  EXPECT_FALSE(fs::exists(app_.listFilePath));
  EXPECT_EQ(runningWhileOpen, 1);
  EXPECT_TRUE(lockHeld);
  EXPECT_EQ(ProfileInt("Profile", "running"), 0);
  // The default folders were made and are remembered.
  EXPECT_TRUE(fs::is_directory(app_.m_strHdcFolder));
  EXPECT_TRUE(fs::is_directory(app_.m_strHudFolder));
  EXPECT_EQ(orv::AppProfile().GetString("Dir", "hdc").value_or(""), app_.m_strHdcFolder);
  // "Dummy" is not the list-file word: it is a one-file list.
  EXPECT_EQ(app_.InitInstance({"-wave", "Dummy"}), CNotavoxApp::StartResult::Ran);
  EXPECT_EQ(list, "Dummy");
  g_hSingleInstanceMutex.Release();
}

TEST_F(NotavoxTest, FolderSwitchesStartThisRunsDialogsWithoutChangingTheRememberedOnes) {
  orv::NamedLock mainProgram;
  ASSERT_EQ(mainProgram.TryAcquire("Global\\Orvatell is running"), orv::LockResult::Acquired);
  const std::string remembered = Folder("remembered"), given = Folder("given"), picked = Folder("picked");
  const std::string missing = orv::test::TestRoot() + "/notavox/missing";
  struct Case {
    std::vector<QString> args;
    std::string hdcInRun, hudInRun;
    bool pickAnother;  // the user opens a file from another folder
    std::string hdcAfter;
  } cases[] = {
      {{"-hdcdir", QString::fromStdString(given), "-HUDDIR", QString::fromStdString(given)}, given, given, false, remembered},
      {{"-hdcdir", QString::fromStdString(given)}, given, remembered, true, picked},
      {{"-hdcdir", QString::fromStdString(missing), "-huddir", ""}, remembered, remembered, false, remembered},
  };
  for (const Case& c : cases) {
    orv::AppProfile().SetString("Dir", "hdc", remembered);
    orv::AppProfile().SetString("Dir", "hud", remembered);
    std::string hdcInRun, hudInRun;
    app_.runWindow = [&](NotavoxiaDlg& dlg) {
      hdcInRun = app_.m_strHdcFolder;
      hudInRun = dictdlg::PackageFolder();
      if (!c.pickAnother) return;
      WriteFile(picked + "/note.txt", "picked");
      Choose(QString::fromStdString(picked + "/note.txt"));
      dlg.OnCommand(NotavoxiaDlg::IDC_OPEN);
      ASSERT_FALSE(dialogs_.shown.empty());
      EXPECT_EQ(dialogs_.shown.back().folder.toStdString(), given) << "the open dialog starts in the given folder";
      dlg.TextBox()->document()->setModified(false);
    };
    EXPECT_EQ(app_.InitInstance(QStringList(c.args.begin(), c.args.end())), CNotavoxApp::StartResult::Ran);
    g_hSingleInstanceMutex.Release();
    EXPECT_EQ(hdcInRun, c.hdcInRun) << c.args[1].toStdString();
    EXPECT_EQ(hudInRun, c.hudInRun) << c.args[1].toStdString();
    EXPECT_EQ(orv::AppProfile().GetString("Dir", "hdc").value_or(""), c.hdcAfter) << c.args[1].toStdString();
    EXPECT_EQ(orv::AppProfile().GetString("Dir", "hud").value_or(""), remembered);
  }
  EXPECT_FALSE(fs::exists(missing)) << "a folder that is not there is not made";
}

TEST_F(NotavoxTest, WhetherTheProgramRunsComesFromItsLockNotFromALeftOverValue) {
  // A program that crashed left "running" and "dictating" at 1.
  orv::AppProfile().SetInt("Profile", "running", 1);
  orv::AppProfile().SetInt("Profile", "dictating", 1);
  EXPECT_FALSE(CDictationLink::IsPadRunning());
  EXPECT_FALSE(CDictationLink::IsPadDictating());
  orv::NamedLock pad;
  ASSERT_EQ(pad.TryAcquire(std::string("Global\\") + CDictationLink::kRunningLock), orv::LockResult::Acquired);
  EXPECT_TRUE(CDictationLink::IsPadRunning());
  EXPECT_TRUE(CDictationLink::IsPadDictating());
  orv::AppProfile().SetInt("Profile", "dictating", 0);
  EXPECT_FALSE(CDictationLink::IsPadDictating());
}

TEST_F(NotavoxTest, HypothesesAreReplacedInPlaceAndTheFinalTextStays) {
  auto dlg = Window();
  MyRichEditCtrl* text = dlg->TextBox();
  text->setPlainText("Dear Sir, ");
  QTextCursor end = text->textCursor();
  end.movePosition(QTextCursor::End);
  text->setTextCursor(end);
  text->document()->setModified(false);
  text->insertPlainText("x");  // one edit of the user's own
  dlg->InsertDictatedText("hello", false);
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello");
  EXPECT_EQ(Grey(*dlg, 11), "grey");
  dlg->InsertDictatedText("hello wor", false);
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello wor");
  dlg->InsertDictatedText("hello world ", true);
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello world ");
  EXPECT_EQ(Grey(*dlg, 11), "black");
  EXPECT_EQ(dlg->PendingStart(), -1);
  dlg->InsertDictatedText("again", false);  // starts at the caret after the phrase
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello world again");
  dlg->InsertDictatedText("again ", true);
  // Dictated text is never taken back by undo: only edits of the user's
  // own after it are.
  dlg->OnCommand(NotavoxiaDlg::ID_UNDO);
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello world again ");
  text->insertPlainText("y");
  dlg->OnCommand(NotavoxiaDlg::ID_UNDO);
  EXPECT_EQ(text->toPlainText(), "Dear Sir, xhello world again ");
  // A hypothesis replaces a selection.
  QTextCursor sel(text->document());
  sel.setPosition(0);
  sel.setPosition(4, QTextCursor::KeepAnchor);
  text->setTextCursor(sel);
  dlg->InsertDictatedText("Madam", true);
  EXPECT_EQ(text->toPlainText(), "Madam Sir, xhello world again ");
  dlg->hide();
}

TEST_F(NotavoxTest, SaveNamesTheFileByTheChosenFilter) {
  auto dlg = Window();
  const std::string folder = Folder("save");
  dlg->TextBox()->setPlainText("line one\nline two");
  struct Case {
    std::string name;
    int filter;
    std::string written;
  } cases[] = {{"notes", 1, "notes.hdc"}, {"notes.txt", 1, "notes.txt.hdc"}, {"a.TXT", 2, "a.TXT"}, {"b", 2, "b.txt"}};
  for (const Case& c : cases) {
    Choose(QString::fromStdString(folder + "/" + c.name), c.filter);
    EXPECT_TRUE(dlg->SaveAs()) << c.name;
    EXPECT_EQ(ReadFile(folder + "/" + c.written), "line one\r\nline two") << c.name;
    EXPECT_EQ(app_.m_strHdcFolder, folder);
  }
  // An existing file is replaced only when the user says so; No cancels
  // the save prompt too, so nothing is discarded.
  orv::MessageBoxScript boxes;
  dlg->TextBox()->document()->setModified(true);
  Choose(QString::fromStdString(folder + "/notes.hdc"), 1);
  boxes.Answer(IDYES);  // save changes?
  boxes.Answer(IDNO);   // replace notes.hdc?
  EXPECT_EQ(dlg->QuerySaveChanges(), IDCANCEL);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{NotavoxiaDlg::kMsgSaveChanges, NotavoxiaDlg::kMsgReplace}));
  EXPECT_NE(boxes.shown()[1].text.find("notes.hdc"), std::string::npos);
  EXPECT_TRUE(dlg->TextBox()->IsModified());
  // An empty text makes an empty file and reports failure.
  dlg->TextBox()->clear();
  dlg->TextBox()->document()->setModified(true);
  Choose(QString::fromStdString(folder + "/empty"), 1);
  EXPECT_FALSE(dlg->SaveAs());
  EXPECT_TRUE(fs::exists(folder + "/empty.hdc"));
  EXPECT_EQ(fs::file_size(folder + "/empty.hdc"), 0u);
  EXPECT_TRUE(dlg->TextBox()->IsModified());
  // Closing with an empty text never asks.
  boxes.clear();
  dlg->close();
  EXPECT_TRUE(boxes.ids().empty());
}

// A save with each write step failing or killed: the old file stays as it
// was with nothing beside it, the dictated text stays in the window still
// marked as changed, and the user is told once.
TEST_F(NotavoxTest, AFailedOrKilledSaveKeepsTheOldFileAndTheText) {
  auto dlg = Window();
  const std::string folder = Folder("faults");
  const std::string path = folder + "/notes.hdc";
  const QString text = QString("dictated words\n").repeated(10000);  // several blocks
  orv::MessageBoxScript boxes;
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        WriteFile(path, "the old file");
        dlg->TextBox()->setPlainText(text);
        dlg->TextBox()->document()->setModified(true);
        boxes.clear();
        boxes.Answer(IDYES);  // replace notes.hdc
        Choose(QString::fromStdString(path), 1);
        return std::make_unique<bool>(true);
      },
      [&](bool& saved) { saved = dlg->SaveAs(); },
      [&](bool& saved, const orv::test::WriteFault&) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(path), "the old file");
        EXPECT_EQ(orv::test::NamesIn(folder), std::set<std::string>{"notes.hdc"});
        EXPECT_EQ(dlg->TextBox()->toPlainText(), text);
        EXPECT_TRUE(dlg->TextBox()->IsModified());
        EXPECT_EQ(boxes.ids(), (std::vector<int>{NotavoxiaDlg::kMsgReplace, 10040}));
      });
  EXPECT_GE(steps, 4);
  dlg->TextBox()->document()->setModified(false);
}

TEST_F(NotavoxTest, OpenReplacesTheTextEvenWhenTheOldOneIsNotSaved) {
  const std::string folder = Folder("open");
  WriteFile(folder + "/letter.hdc", "Opened text\r\nsecond line");
  auto dlg = Window();
  dlg->TextBox()->setPlainText("old unsaved words");
  dlg->TextBox()->document()->setModified(true);
  orv::MessageBoxScript boxes;
  boxes.Answer(IDNO);
  Choose(QString::fromStdString(folder + "/letter.hdc"));
  dlg->OnFileOpen();
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Opened text\nsecond line");  // never the two merged
  EXPECT_FALSE(dlg->TextBox()->IsModified());
  EXPECT_EQ(dlg->CurrentFile(), QString::fromStdString(folder + "/letter.hdc"));
  // Save proposes the file last opened, also after saving under another name.
  Choose(QString::fromStdString(folder + "/copy"), 1);
  ASSERT_TRUE(dlg->SaveAs());
  Choose(QString());
  dlg->SaveAs();
  EXPECT_EQ(Proposed(), QString::fromStdString(folder + "/letter.hdc"));
  // Cancel keeps the text; a binary file is refused and the text stays.
  dlg->TextBox()->document()->setModified(true);
  boxes.clear();
  boxes.Answer(IDCANCEL);
  dlg->OnFileOpen();
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Opened text\nsecond line");
  WriteFile(folder + "/image.txt", std::string("\x89PNG\0\0\0\x01\x02\x03", 10));
  dlg->TextBox()->document()->setModified(false);
  Choose(QString::fromStdString(folder + "/image.txt"));
  boxes.clear();
  dlg->OnFileOpen();
  EXPECT_EQ(boxes.ids(), std::vector<int>{NotavoxiaDlg::kMsgNotText});
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Opened text\nsecond line");
  dlg->TextBox()->document()->setModified(false);
}

// The window system shows the program's name after every title and as the
// caption of the message boxes: it is the name in the interface language,
// the window's own title, so the title shows it once.
TEST_F(NotavoxTest, TheProgramIsNamedInTheInterfaceLanguage) {
  const QString before = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Orvatell Dictation");  // as the program starts
  const struct {
    const char* language;
    QString name;
  } cases[] = {{"Japanese", QString::fromUtf8("Orvatell ディクテーション")}, {"English", "Orvatell Dictation"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(app_.LoadResources(c.language));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), c.name);
    auto dlg = Window();
    EXPECT_EQ(orv::test::TitleAsShown(dlg->windowTitle()), c.name);
  }
  QGuiApplication::setApplicationDisplayName(before);
}

// The Open dialog is Qt's own: its labels, buttons and the type of a folder
// come in the interface language, and its size column holds the sizes in it.
TEST_F(NotavoxTest, QtsOwnFileDialogSpeaksTheInterfaceLanguage) {
  dialogs_.answering = false;  // this test looks into the dialog itself
  const struct {
    const char* language;
    QString fileName, cancel, folderType;
  } cases[] = {
      {"English", "File &name:", "Cancel", "Folder"},
      {"Japanese", QString::fromUtf8("ファイル名(&N):"), QString::fromUtf8("キャンセル"), QString::fromUtf8("フォルダー")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(app_.LoadResources(c.language));
    app_.m_strHdcFolder = Folder(std::string("dialog_") + c.language);
    WriteFile(app_.m_strHdcFolder + "/nine.hdc", "nine byte");
    std::filesystem::create_directories(app_.m_strHdcFolder + "/letters");
    auto dlg = Window();
    QString fileName, cancel, sizeText, folderType;
    int sizeColumn = 0, sizeNeeded = 0, typeColumn = 0, typeNeeded = 0;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      poll.stop();
      dialog->setViewMode(QFileDialog::Detail);
      auto* tree = dialog->findChild<QTreeView*>("treeView");
      auto* label = dialog->findChild<QLabel*>("fileNameLabel");
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      if (tree && label && buttons && buttons->button(QDialogButtonBox::Cancel)) {
        fileName = label->text();
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        // The file's row once the folder is read.
        QModelIndex row, folder;
        QTest::qWaitFor([&] {
          const QModelIndex root = tree->rootIndex();
          for (int i = 0; i < tree->model()->rowCount(root); ++i) {
            const QString name = tree->model()->index(i, 0, root).data().toString();
            if (name == "nine.hdc") row = tree->model()->index(i, 1, root);
            if (name == "letters") folder = tree->model()->index(i, 2, root);
          }
          return row.isValid() && folder.isValid();
        });
        sizeText = row.data().toString();
        folderType = folder.data().toString();
        typeColumn = tree->header()->sectionSize(2);
        typeNeeded = tree->fontMetrics().horizontalAdvance(folderType);
        sizeColumn = tree->header()->sectionSize(1);
        sizeNeeded = tree->fontMetrics().horizontalAdvance(sizeText);
        seen = true;
      }
      dialog->reject();
    });
    poll.start();
    dlg->OnFileOpen();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(fileName, c.fileName);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(folderType, c.folderType);
    EXPECT_GT(typeColumn, typeNeeded) << "the folder's type shows whole";
    EXPECT_GT(sizeColumn, sizeNeeded) << sizeText.toStdString();
    EXPECT_TRUE(dlg->TextBox()->toPlainText().isEmpty());
  }
  ASSERT_TRUE(app_.LoadResources("English"));
}

// Under a Japanese system locale the dialog writes "999 バイト", wider than
// the column Qt sizes for "128.88 GB": the column is widened to hold the
// widest size text of the locale. (The system locale of a running test
// cannot change, so the locale is given.)
TEST(QtFileDialog, TheSizeColumnHoldsTheLocalesSizeTexts) {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  // Qt's widths, not the ones an earlier dialog of this run left in Qt's settings.
  QSettings(QSettings::UserScope, "QtProject").remove("FileDialog");
  QFileDialog dialog(nullptr, QString(), QString::fromStdString(Folder("sizes")));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(tree, nullptr);
  const int before = tree->header()->sectionSize(1);
  int widest = 0;
  for (qint64 bytes : {qint64(999), qint64(1023), qint64(1023) * 1024 + 1023})
    widest = std::max(widest, tree->fontMetrics().horizontalAdvance(japanese.formattedDataSize(bytes)));
  EXPECT_LT(before, widest + 8) << "Qt's own width already holds the texts";
  orv::FitFileDialogColumns(dialog, japanese);
  EXPECT_GE(tree->header()->sectionSize(1), widest + 8);
  dialog.reject();
}

// The text holds at most 0x100000 characters of what is typed, pasted or
// dictated; a file that is opened is shown whole, so nothing of it is lost.
TEST_F(NotavoxTest, TypedPastedAndDictatedTextStopsAtTheLimit) {
  const std::string folder = Folder("limit");
  const int limit = NotavoxiaDlg::kMaxTextLength;
  std::string line(63, 'w');
  line += '\n';
  std::string big;
  while (static_cast<int>(big.size()) <= limit) big += line;  // past the limit
  WriteFile(folder + "/big.txt", big);
  auto dlg = Window();
  MyRichEditCtrl* text = dlg->TextBox();
  auto length = [&] { return text->document()->characterCount() - 1; };
  dlg->OpenDictationText(folder + "/big.txt");
  ASSERT_EQ(length(), static_cast<int>(big.size()));
  QTextCursor cut(text->document());
  cut.movePosition(QTextCursor::End);
  cut.setPosition(limit - 3, QTextCursor::KeepAnchor);
  cut.removeSelectedText();
  ASSERT_EQ(length(), limit - 3);
  QTextCursor end = text->textCursor();
  end.movePosition(QTextCursor::End);
  text->setTextCursor(end);
  text->setFocus();
  const struct {
    const char* what;
    std::function<void()> add;
    int room;  // characters left before the step
  } steps[] = {
      {"pasted", [&] {
         QApplication::clipboard()->setText("pasted");
         dlg->OnCommand(NotavoxiaDlg::ID_PASTE);
       }, 3},
      {"dictated", [&] {
         for (int i = 0; i < 2; ++i) QTest::keyClick(text, Qt::Key_Backspace);
         dlg->InsertDictatedText("hello", true);
       }, 0},
      {"typed", [&] { QTest::keyClicks(text, "ab"); }, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(length(), limit - step.room);
    step.add();
    EXPECT_EQ(length(), limit);
  }
  EXPECT_TRUE(text->toPlainText().endsWith("wphe")) << text->toPlainText().right(8).toStdString();
  text->document()->setModified(false);
}

TEST_F(NotavoxTest, StartFileAndHandedOverFileByTheirNames) {
  const std::string folder = Folder("start-file");
  WriteFile(folder + "/x.RTF", "{\\rtf1\\ansi {\\b Bold} words}");
  WriteFile(folder + "/y.hdc", "{\\rtf1 raw}");
  auto dlg = Window(folder + "/x.RTF");
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Bold words");  // read as RTF
  EXPECT_FALSE(dlg->TextBox()->IsModified());
  EXPECT_EQ(dlg->CurrentFile(), QString::fromStdString(folder + "/x.RTF"));
  // A handed-over file goes in at the caret, and an .hdc holding RTF shows its source.
  QTextCursor end = dlg->TextBox()->textCursor();
  end.movePosition(QTextCursor::End);
  dlg->TextBox()->setTextCursor(end);
  dlg->OpenDictationText(folder + "/y.hdc");
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Bold words{\\rtf1 raw}");
  // A round trip through RTF keeps the text.
  Choose(QString());
  ASSERT_TRUE(dlg->TextBox()->SaveFile(QString::fromStdString(folder + "/z.rtf")));
  dlg->TextBox()->clear();
  dlg->TextBox()->LoadFile(QString::fromStdString(folder + "/z.rtf"));
  EXPECT_EQ(dlg->TextBox()->toPlainText(), "Bold words{\\rtf1 raw}");
  dlg->TextBox()->document()->setModified(false);
}

// A text file saved from the text box holds every character as it was:
// no-break spaces, tabs and characters beyond the basic plane, in CR LF
// lines; as RTF the same characters come back.
TEST_F(NotavoxTest, TextFilesKeepEveryCharacter) {
  const std::string folder = Folder("characters");
  const std::string text = "no\u00a0break\ttab \U00020BB7\u91ce\u5bb6 \U0001F600 \u2605\u2460\r\nsecond";
  WriteFile(folder + "/in.hdc", text);
  auto dlg = Window(folder + "/in.hdc");
  for (const char* name : {"/out.hdc", "/out.txt"}) {
    ASSERT_TRUE(dlg->TextBox()->SaveFile(QString::fromStdString(folder + name)));
    EXPECT_EQ(ReadFile(folder + name), text) << name;
  }
  const QString shown = dlg->TextBox()->document()->toRawText();
  ASSERT_TRUE(dlg->TextBox()->SaveFile(QString::fromStdString(folder + "/out.rtf")));
  dlg->TextBox()->clear();
  dlg->TextBox()->LoadFile(QString::fromStdString(folder + "/out.rtf"));
  EXPECT_EQ(dlg->TextBox()->document()->toRawText(), shown);
  dlg->TextBox()->document()->setModified(false);
}

TEST_F(NotavoxTest, AWavListIsDictatedFileByFileAndASecondListWaitsForIt) {
  if (!CanRecognise()) GTEST_SKIP() << "espeak-ng or the recogniser is not installed";
  const std::string folder = Folder("list");
  // Temporary copies: the list deletes them once their text is in.
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(folder + "/" + std::to_string(i) + ".wav");
    fs::copy_file(SpokenWav(i), copies.back());
  }
  auto dlg = Window();
  CFileDictation* files = CFileDictation::GetInstance();
  // While the first list runs, a second arrives (as a second start's
  // request would): it waits, and its sender hears back only after it.
  bool secondDone = false, secondQueued = false;
  int dictatingDuring = -1;
  files->onPiece = [&] {
    if (secondQueued) return;
    secondQueued = true;
    dictatingDuring = ProfileInt("Profile", "dictating");
    dlg->DictateWaveList(";;" + copies[2] + ";", true, [&secondDone] { secondDone = true; });
    EXPECT_EQ(dlg->QueuedLists(), 1);
    EXPECT_FALSE(secondDone);
    EXPECT_FALSE(dlg->Button(NotavoxiaDlg::IDC_CLOSE)->isEnabled());
  };
  bool firstDone = false;
  dlg->DictateWaveList(copies[0] + ";" + copies[1] + ";", true, [&firstDone] { firstDone = true; });
  files->onPiece = nullptr;
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(dictatingDuring, 1);
  EXPECT_EQ(ProfileInt("Profile", "dictating"), 0);
  for (const std::string& copy : copies) EXPECT_FALSE(fs::exists(copy)) << copy;
  // Three lines, one per file, in the order the files came; words came out.
  const QStringList lines = dlg->TextBox()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 4) << dlg->TextBox()->toPlainText().toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lines[i].trimmed().isEmpty()) << i;
  EXPECT_TRUE(lines[3].isEmpty());
  EXPECT_GT(speechfix::WordAccuracy("the weather is fine today", lines[0].toStdString()), 0.1) << lines[0].toStdString();
  EXPECT_TRUE(dlg->Button(NotavoxiaDlg::IDC_CLOSE)->isEnabled());
  EXPECT_EQ(dlg->PendingStart(), -1);
  EXPECT_EQ(Grey(*dlg, 0), "black");
}

TEST_F(NotavoxTest, AStoppedListKeepsItsTextAndDeletesEveryTemporaryFile) {
  if (!CanRecognise()) GTEST_SKIP() << "espeak-ng or the recogniser is not installed";
  const std::string folder = Folder("stop");
  std::vector<std::string> copies;
  std::string list;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(folder + "/" + std::to_string(i) + ".wav");
    fs::copy_file(SpokenWav(i), copies.back());
    list += copies.back() + ";";
  }
  list += folder + "/missing.wav;";
  auto dlg = Window();
  CFileDictation* files = CFileDictation::GetInstance();
  int pieces = 0;
  files->onPiece = [&] {
    // Stop in the second file, once its first words are in.
    if (!fs::exists(copies[0]) && ++pieces == 3) dlg->OnCommand(NotavoxiaDlg::ID_STOP_WAVE);
  };
  dlg->DictateWaveList(list, true);
  files->onPiece = nullptr;
  for (const std::string& copy : copies) EXPECT_FALSE(fs::exists(copy)) << copy;
  const QString text = dlg->TextBox()->toPlainText();
  EXPECT_EQ(text.count('\n'), 1) << text.toStdString();  // the first file's line end only
  EXPECT_EQ(dlg->PendingStart(), -1);
  for (int i = 0; i < text.size(); ++i)
    if (text[i] != '\n') EXPECT_EQ(Grey(*dlg, i), "black") << i;
  EXPECT_EQ(ProfileInt("Profile", "dictating"), 0);
}

TEST_F(NotavoxTest, LiveDictationFromTheSoundInputReachesTheText) {
  if (!CanRecognise()) GTEST_SKIP() << "espeak-ng or the recogniser is not installed";
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  ASSERT_TRUE(speechfix::ReadPcm16(SpokenWav(3), samples, rate, channels));
  std::vector<int16_t> pcm = orv::asr::ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
  std::vector<uint8_t> source(pcm.size() * 2 + 16000 * 2);  // and a second of silence after it
  std::memcpy(source.data(), pcm.data(), pcm.size() * 2);
  auto device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, source);
  orv::ScopedCaptureDevice input(device);
  orv::ManualClock clock;
  orv::ScopedClock useClock(&clock);

  auto dlg = Window();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  CDictator* dictator = CDictator::GetInstance();
  ASSERT_TRUE(dictator->HasRecognizer());
  EXPECT_FALSE(dictator->IsMicOn());
  EXPECT_EQ(dlg->Button(NotavoxiaDlg::IDC_MIC)->text(), QString::fromUtf8("マイク ON/[OFF]"));
  dlg->OnCommand(NotavoxiaDlg::IDC_MIC);
  EXPECT_TRUE(dictator->IsMicOn());
  EXPECT_TRUE(dictator->IsListening());
  EXPECT_EQ(dlg->Button(NotavoxiaDlg::IDC_MIC)->text(), QString::fromUtf8("マイク [ON]/OFF"));
  const int64_t total = static_cast<int64_t>(source.size()) * 1000 / (16000 * 2);
  for (int64_t t = 0; t <= total; t += 125) {
    clock.Advance(125);
    device->Pump();
    QCoreApplication::processEvents();
  }
  // A button that takes the focus stops dictation; the pointer moving over
  // the window gives the focus back and dictation goes on.
  ASSERT_EQ(QApplication::focusWidget(), dlg->TextBox());
  {
    dlg->Button(NotavoxiaDlg::IDC_HELP)->setFocus();
    EXPECT_FALSE(dictator->IsListening());
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 460), QPointF(300, 460), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &move);
    EXPECT_EQ(QApplication::focusWidget(), dlg->TextBox());
    EXPECT_TRUE(dictator->IsListening());
    EXPECT_TRUE(dictator->IsMicOn());
  }
  // Switching off lets the last phrase out.
  dlg->OnCommand(NotavoxiaDlg::IDC_MIC);
  EXPECT_FALSE(dictator->IsMicOn());
  EXPECT_FALSE(dictator->IsListening());
  QCoreApplication::processEvents();
  const QString text = dlg->TextBox()->toPlainText();
  // Some of the words came out (how many depends on the model).
  EXPECT_GT(speechfix::WordAccuracy(speechfix::kShortPassage, text.toStdString()), 0.1) << text.toStdString();
  EXPECT_TRUE(text.endsWith(' ')) << text.toStdString();
  EXPECT_EQ(dlg->PendingStart(), -1);
  for (int i = 0; i < text.size(); ++i) EXPECT_EQ(Grey(*dlg, i), "black") << i;
  dlg->TextBox()->document()->setModified(false);
}

// A sound input that cannot be opened, as on a machine with no microphone.
struct DeadInput : orv::CaptureDevice {
  std::unique_ptr<orv::CaptureBuffer> CreateBuffer(const orv::PcmFormat&, uint32_t) override { return nullptr; }
};

TEST_F(NotavoxTest, TheMicrophoneWithoutASoundInputSaysSoAndGoesOff) {
  if (orv::asr::DefaultRecognizerId().empty()) GTEST_SKIP() << "the recogniser is not installed";
  const QString off = QString::fromUtf8("マイク ON/[OFF]");
  orv::MessageBoxScript boxes;
  auto dlg = Window();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  CDictator* dictator = CDictator::GetInstance();
  ASSERT_TRUE(dictator->HasRecognizer());
  CSkinButton* mic = dlg->Button(NotavoxiaDlg::IDC_MIC);
  {
    orv::ScopedCaptureDevice input(std::make_shared<DeadInput>());
    QTest::mouseClick(mic, Qt::LeftButton);
    EXPECT_EQ(boxes.ids(), std::vector<int>{NotavoxiaDlg::kMsgNoInput});
    EXPECT_FALSE(dictator->IsMicOn());
    EXPECT_FALSE(dictator->IsListening());
    EXPECT_EQ(mic->text(), off);
  }
  // The input goes away while the microphone is on: when the text box takes
  // the focus again and listening cannot start, the same.
  boxes.clear();
  auto device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven);
  orv::ScopedCaptureDevice working(device);
  dlg->OnCommand(NotavoxiaDlg::ID_MIC);
  ASSERT_TRUE(dictator->IsMicOn());
  ASSERT_EQ(QApplication::focusWidget(), dlg->TextBox());
  ASSERT_TRUE(dictator->IsListening());
  dlg->Button(NotavoxiaDlg::IDC_HELP)->setFocus();
  EXPECT_FALSE(dictator->IsListening());
  orv::ScopedCaptureDevice unplugged(std::make_shared<DeadInput>());
  dlg->TextBox()->setFocus();
  EXPECT_EQ(boxes.ids(), std::vector<int>{NotavoxiaDlg::kMsgNoInput});
  EXPECT_FALSE(dictator->IsMicOn());
  EXPECT_EQ(mic->text(), off);
}

TEST_F(NotavoxTest, ASecondStartHandsItsFileAndListToTheRunningWindowAndWaits) {
  const char* program = getenv("ORV_NOTAVOX");
  if (!program) GTEST_SKIP() << "the program's path is not set";
  orv::NamedLock mainProgram;
  ASSERT_EQ(mainProgram.TryAcquire("Global\\Orvatell is running"), orv::LockResult::Acquired);
  ASSERT_EQ(CreateSingleInstanceMutex(CNotavoxApp::kPadMutex, 1), 0);
  auto dlg = Window();
  const std::string folder = Folder("second");
  WriteFile(folder + "/handed.hdc", "Handed over. ");
  std::string list;
  if (CanRecognise()) {
    fs::copy_file(SpokenWav(0), folder + "/a.wav");
    list = folder + "/a.wav;";
  }
  // The main program's list file, read and deleted by the second start.
  WriteFile(app_.listFilePath, list);
  QProcess second;
  second.start(QString::fromStdString(program),
               {"-runQuillcast", "-text", QString::fromStdString(folder + "/handed.hdc"), "-wavetmp", "dummy",
                "-lang", "English"});
  ASSERT_TRUE(second.waitForStarted(5000));
  for (int i = 0; i < 6000 && second.state() != QProcess::NotRunning; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    second.waitForFinished(5);
  }
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_FALSE(fs::exists(app_.listFilePath));
  const QString text = dlg->TextBox()->toPlainText();
  EXPECT_TRUE(text.startsWith("Handed over. ")) << text.toStdString();
  if (!list.empty()) {
    // The list was dictated before the second start ended.
    EXPECT_FALSE(fs::exists(folder + "/a.wav"));
    EXPECT_GT(text.size(), QString("Handed over. ").size() + 3) << text.toStdString();
    EXPECT_TRUE(text.endsWith('\n'));
  }
  EXPECT_FALSE(dlg->IsDictatingList());
  dlg->TextBox()->document()->setModified(false);
  g_hSingleInstanceMutex.Release();
}

TEST_F(NotavoxTest, ToolCommandsFollowTheTextAndTheSelection) {
  auto dlg = Window();
  MyRichEditCtrl* text = dlg->TextBox();
  auto enabled = [&](int id) { return dlg->Button(id)->isEnabled(); };
  EXPECT_FALSE(enabled(NotavoxiaDlg::IDC_NEW));
  EXPECT_FALSE(enabled(NotavoxiaDlg::IDC_SAVE));
  text->setPlainText("alpha beta");
  EXPECT_TRUE(enabled(NotavoxiaDlg::IDC_NEW));
  EXPECT_TRUE(enabled(NotavoxiaDlg::IDC_SAVE));
  EXPECT_FALSE(enabled(NotavoxiaDlg::IDC_CUT));
  dlg->OnCommand(NotavoxiaDlg::ID_SELECT_ALL);
  EXPECT_TRUE(enabled(NotavoxiaDlg::IDC_CUT));
  EXPECT_TRUE(enabled(NotavoxiaDlg::IDC_COPY));
  dlg->OnCommand(NotavoxiaDlg::IDC_CUT);
  EXPECT_EQ(text->toPlainText(), "");
  EXPECT_TRUE(enabled(NotavoxiaDlg::IDC_PASTE));
  // Paste takes the text without its formatting.
  QApplication::clipboard()->setText("pasted");
  dlg->OnCommand(NotavoxiaDlg::ID_PASTE);
  EXPECT_EQ(text->toPlainText(), "pasted");

  // New asks first; No gives the text up, Cancel keeps it.
  orv::MessageBoxScript boxes;
  boxes.Answer(IDCANCEL);
  dlg->OnCommand(NotavoxiaDlg::IDC_NEW);
  EXPECT_EQ(text->toPlainText(), "pasted");
  boxes.Answer(IDNO);
  dlg->OnCommand(NotavoxiaDlg::ID_FILE_NEW);
  EXPECT_EQ(text->toPlainText(), "");
  EXPECT_EQ(boxes.ids(), (std::vector<int>{NotavoxiaDlg::kMsgSaveChanges, NotavoxiaDlg::kMsgSaveChanges}));

  // The word button opens the word list on the word at the cursor; the
  // words are kept with a profile, so without one Add says so. The
  // properties come and go and the profile box shows what they left.
  boxes.clear();
  text->setPlainText("recognise notavox");
  QTextCursor at = text->textCursor();
  at.setPosition(12);
  text->setTextCursor(at);
  auto onWordList = [&](std::function<void(CWordListDlg&)> act) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      if (auto* words = qobject_cast<CWordListDlg*>(QApplication::activeModalWidget())) {
        opened = true;
        act(*words);
        words->done(1);
      }
    });
    dlg->OnCommand(NotavoxiaDlg::IDC_WORD);
    EXPECT_TRUE(opened);
  };
  if (CDictator::GetInstance()->HasRecognizer()) {
    onWordList([&](CWordListDlg& words) {
      EXPECT_EQ(words.WordEdit().text(), "notavox");
      words.PhonesEdit().setText("N OW T AH V AA K S");
      words.AddButton().click();
    });
    EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgNoProfileForWords});
    QTimer::singleShot(0, [] {
      ASSERT_TRUE(CDictator::GetInstance()->AddRecoProfile(nullptr, "Typist"));
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(2);
    });
    dlg->OnCommand(NotavoxiaDlg::IDC_PROPERTIES);
    ASSERT_GE(dlg->ProfileBox()->count(), 1);
    EXPECT_NE(dlg->ProfileBox()->findText("Typist", Qt::MatchStartsWith), -1);
    boxes.clear();
    onWordList([&](CWordListDlg& words) {
      if (speechfix::CanSpeak()) EXPECT_FALSE(words.PhonesEdit().text().isEmpty()) << "a pronunciation is proposed";
      words.PhonesEdit().setText("N OW T AH V AA K S");
      words.AddButton().click();
      EXPECT_EQ(words.List().count(), 1);
      words.WordEdit().setText("two words");
      words.AddButton().click();
      EXPECT_EQ(words.List().count(), 1);
    });
    EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgBadWord});
    EXPECT_EQ(CDictator::GetInstance()->UserWords(),
              (std::vector<orv::asr::UserWord>{{"notavox", "N OW T AH V AA K S"}}));
    EXPECT_TRUE(text->hasFocus() || !dlg->isActiveWindow()) << "the text box has the focus back";
    // Opened on a listed word, the list shows it chosen; Remove takes it out.
    onWordList([&](CWordListDlg& words) {
      ASSERT_EQ(words.List().currentRow(), 0);
      EXPECT_TRUE(words.RemoveButton().isEnabled());
      words.RemoveButton().click();
      EXPECT_EQ(words.List().count(), 0);
      EXPECT_FALSE(words.RemoveButton().isEnabled());
    });
    EXPECT_TRUE(CDictator::GetInstance()->UserWords().empty());
    for (const std::string& id : orv::asr::ProfileStore::List()) orv::asr::ProfileStore::Remove(id);
  }
  // The microphone set-up is a panel of its own.
  bool micPanel = false;
  QTimer::singleShot(0, [&] {
    if (auto* mic = qobject_cast<CMicSetupDlg*>(QApplication::activeModalWidget())) {
      micPanel = true;
      EXPECT_EQ(mic->ChosenInput(), "") << "the default input";
      mic->done(2);
    }
  });
  dlg->OnCommand(NotavoxiaDlg::ID_MIC_SETUP);
  EXPECT_TRUE(micPanel);
  text->document()->setModified(false);
}


TEST_F(NotavoxTest, AProfileIsRenamedFromTheListOfTheProperties) {
  if (orv::asr::DefaultRecognizerId().empty()) GTEST_SKIP() << "the recogniser is not installed";
  auto dlg = Window();
  CDictator* dictator = CDictator::GetInstance();
  ASSERT_TRUE(dictator->AddRecoProfile(nullptr, "Typist"));
  const std::string old = "Typist(" + dictator->GetRecognizerName() + ")";
  std::string id;
  ASSERT_TRUE(dictator->FindRecoProfileToken(old, id));
  QStringList listed;
  bool edited = false;
  QTimer::singleShot(0, [&] {
    auto* properties = qobject_cast<CNotavoxPropertyDlg*>(QApplication::activeModalWidget());
    if (!properties) return;
    MyListBox& list = properties->Profiles();
    const int row = list.row(list.findItems(QString::fromStdString(old), Qt::MatchExactly).value(0));
    list.setCurrentRow(row);
    // The list's own menu, then the editor over the item: a new name and Enter.
    orv::test::ChooseFromNextMenu(QString::fromStdString(orv::LoadStr(MyListBox::kRenameCommand)));
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(row)).center());
    if (auto* editor = list.viewport()->findChild<QLineEdit*>(); editor && editor->isVisible()) {
      edited = true;
      editor->selectAll();
      QTest::keyClicks(editor, "Secretary");
      QTest::keyClick(editor, Qt::Key_Return);
    }
    for (int i = 0; i < list.count(); ++i) listed << list.item(i)->text();
    properties->done(2);
  });
  dlg->OnCommand(NotavoxiaDlg::IDC_PROPERTIES);
  EXPECT_TRUE(edited) << "the menu's Rename opens the editor";
  EXPECT_TRUE(listed.contains("Secretary")) << listed.join('|').toStdString();
  EXPECT_EQ(orv::asr::ProfileStore::Description(id).value_or(""), "Secretary");
  EXPECT_NE(dlg->ProfileBox()->findText("Secretary"), -1);
  for (const std::string& profile : orv::asr::ProfileStore::List()) orv::asr::ProfileStore::Remove(profile);
}

TEST_F(NotavoxTest, TheTextBoxHasTheSharedEditMenu) {
  for (const char* language : {"English", "Japanese"}) {
    ASSERT_TRUE(app_.LoadResources(language));
    auto dlg = Window();
    MyRichEditCtrl* text = dlg->TextBox();
    text->setPlainText("alpha beta");
    QStringList items;
    std::vector<bool> enabled;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
          items << a->text();
          enabled.push_back(a->isEnabled());
        }
      // Select all, from the menu.
      for (QAction* a : menu->actions())
        if (a->data().toInt() == talvex::ID_EDIT_SELECT_ALL) menu->setActiveAction(a);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(text, &event);
    // Undo, cut, copy, paste, delete, select all, in the program's own words.
    ASSERT_EQ(items.size(), 6) << language;
    for (int id : {talvex::ID_EDIT_UNDO, talvex::ID_EDIT_SELECT_ALL})
      EXPECT_TRUE(items.contains(QString::fromStdString(orv::LoadStr(talvex::MenuCommandTextId(id))))) << language;
    EXPECT_FALSE(items.contains(QString())) << language;
    EXPECT_FALSE(enabled[1]) << "cut without a selection";
    EXPECT_TRUE(enabled[5]) << "select all";
    EXPECT_EQ(text->textCursor().selectedText(), "alpha beta");
    text->document()->setModified(false);
  }
}

TEST_F(NotavoxTest, PicturesOfTheWindow) {
  const char* out = getenv("ORV_PICTURES");
  const std::string folder = out ? std::string(out) : orv::test::TestRoot() + "/pictures";
  fs::create_directories(folder);
  for (const char* language : {"English", "Japanese"}) {
    ASSERT_TRUE(app_.LoadResources(language));
    auto dlg = Window();
    dlg->TextBox()->setPlainText("Dear colleagues, the meeting moves to Thursday at ten. ");
    QTextCursor end = dlg->TextBox()->textCursor();
    end.movePosition(QTextCursor::End);
    dlg->TextBox()->setTextCursor(end);
    dlg->InsertDictatedText("please bring the", false);
    dlg->ProfileBox()->addItem("Default (US English)");
    const QImage picture = dlg->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(NotavoxiaDlg::kMinWidth, NotavoxiaDlg::kMinHeight));
    // The window shows the program's icon.
    ASSERT_FALSE(orv::CurrentResources().Bitmap(NotavoxiaDlg::kIconId).isNull()) << language;
    EXPECT_EQ(dlg->windowIcon().pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32),
              orv::CurrentResources().Bitmap(NotavoxiaDlg::kIconId).convertToFormat(QImage::Format_ARGB32))
        << language;
    // Every button has its art.
    for (int id : {NotavoxiaDlg::IDC_NEW, NotavoxiaDlg::IDC_MIC, NotavoxiaDlg::IDC_WORD, NotavoxiaDlg::IDC_HELP,
                   NotavoxiaDlg::IDC_CLOSE, NotavoxiaDlg::IDC_PROPERTIES})
      EXPECT_FALSE(dlg->Button(id)->FaceBitmap(ctl::ButtonFace::Normal).isNull()) << language << " " << id;
    picture.save(QString::fromStdString(folder + "/notavox_" + language + ".png"));
    // At the smallest size every control stays inside the window.
    for (QWidget* child : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible())
        EXPECT_TRUE(dlg->rect().contains(child->geometry()))
            << language << " " << child->metaObject()->className() << " " << child->x() << "," << child->y() << " "
            << child->width() << "x" << child->height();
    dlg->TextBox()->document()->setModified(false);

    // The word list, as it opens on a word with a listed one beside it.
    CWordListDlg words(CDictator::GetInstance(), "notavox", dlg.get());
    words.show();
    words.List().addItem("orvatell    AO R V AH T EH L");
    words.PhonesEdit().setText("N OW T AH V AA K S");
    words.grab().save(QString::fromStdString(folder + "/word_list_" + language + ".png"));
    for (QWidget* child : words.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible()) EXPECT_TRUE(words.rect().contains(child->geometry())) << language;
    words.close();

    // The properties as the program opens them, with a level showing.
    CNotavoxPropertyDlg properties(dlg.get());
    properties.SetDictator(CDictator::GetInstance());
    properties.InitDialog();
    properties.show();
    properties.Meter().SetLevel(60);
    properties.grab().save(QString::fromStdString(folder + "/properties_" + language + ".png"));
    EXPECT_FALSE(properties.LevelLabel().text().isEmpty()) << language;
    properties.close();

    // The microphone set-up with a level showing.
    CMicSetupDlg mic(dlg.get());
    mic.show();
    mic.Meter().SetLevel(60);
    mic.grab().save(QString::fromStdString(folder + "/mic_setup_" + language + ".png"));
    for (QWidget* child : mic.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible()) EXPECT_TRUE(mic.rect().contains(child->geometry())) << language;
    mic.close();
  }
}
