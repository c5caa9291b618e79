// The speech dialog off screen: control states, the close path, speaking
// from the text pad and the study pairs with the word highlighted, speaking
// into WAV files for the main program, the speaker controls, the face and
// the send-to-pad choice. Speech plays on the null device with the clock
// driven by the test.
#include "speech/talvex_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "foundation/controls/picture.h"
#include "foundation/controls/tests/save_dialog_driver.h"
#include "foundation/controls/progressdlg.h"
#include "foundation/controls/skinmsgbox.h"
#include "foundation/file_names.h"
#include "foundation/filetree.h"
#include "media/playback/volume_mixer.h"
#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/settings/settings.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "foundation/rtf.h"
#include "speech/develop_dlg.h"
#include "speech/document_import.h"
#include "speech/document_list.h"
#include "tools/converter.h"
#include "tools/tests/document_fixture.h"
#include <QHeaderView>
#include "speech/popups.h"
#include "speech/rich_edit.h"
#include "speech/rich_text.h"
#include "speech/study_file.h"
#include "speech/tests/loopback_server.h"
#include "speech/web_import_dlg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "speech/speaking_face.h"
#include "speech/talvex_app.h"
#include "speech/talvex_resources.h"

using namespace talvex;

namespace {

TEST(ControlStates, EnableTable) {
  ControlInputs pad;
  pad.mode = 1;
  auto on = EnableStates(pad);
  EXPECT_TRUE(on[IDC_NEW]);
  EXPECT_FALSE(on[IDC_SPEAK]);  // an empty pad has nothing to speak
  EXPECT_FALSE(on[IDC_SPEAK_WAVE]);
  EXPECT_FALSE(on[IDC_STOP]);
  EXPECT_FALSE(on[IDC_NEXT]);
  EXPECT_TRUE(on[IDC_WEB_TEXT]);
  pad.padHasText = pad.padSelection = true;
  pad.engineStopped = false;
  on = EnableStates(pad);
  EXPECT_TRUE(on[IDC_SPEAK] && on[IDC_SPEAK_WAVE] && on[IDC_SAVE] && on[IDC_CUT] && on[IDC_STOP] && on[IDC_PAUSE]);
  ControlInputs study;
  study.mode = 2;
  on = EnableStates(study);
  EXPECT_TRUE(on[IDC_SPEAK] && on[IDC_NEXT] && on[IDC_PREVIOUS] && on[IDC_OPEN]);
  EXPECT_FALSE(on[IDC_SAVE] || on[IDC_SPEAK_WAVE] || on[IDC_CUT] || on[IDC_WEB_TEXT]);
  study.anyPairText = true;
  study.studySelection = true;  // without a current study edit the selection does not count
  on = EnableStates(study);
  EXPECT_TRUE(on[IDC_SAVE] && on[IDC_SPEAK_WAVE]);
  EXPECT_FALSE(on[IDC_CUT]);
  ControlInputs list;
  list.mode = 3;
  list.documentsSelected = 1;
  on = EnableStates(list);
  EXPECT_TRUE(on[IDC_SPEAK] && on[IDC_SPEAK_WAVE]);
  EXPECT_FALSE(on[IDC_OPEN] || on[IDC_NEXT] || on[IDC_SAVE]);
  list.documentsSelected = 2;
  EXPECT_TRUE(EnableStates(list)[IDC_NEXT]);

  EXPECT_EQ(ModeButtonBitmaps(12045, true), (std::array<int, 4>{12049, 12049, 12049, 12049}));
  EXPECT_EQ(ModeButtonBitmaps(12045, false), (std::array<int, 4>{12048, 12049, 12046, 12047}));
  EXPECT_EQ(SpeakLook(false).bitmaps, (std::array<int, 4>{3043, 1009, 3043, 1007}));
  EXPECT_STREQ(PauseLook(true).text, "[Pause]");
  EXPECT_EQ(MuteLook(false).bitmaps, (std::array<int, 4>{1038, 1039, 1036, 1037}));
}

TEST(SpeakRanges, SelectionCaretAndPauses) {
  struct {
    int selStart, selEnd, length, wordStart;
    SpeakRange range;
  } cases[] = {
      {3, 9, 20, 0, {3, 9}},    // a selection stays
      {9, 3, 20, 0, {3, 9}},    // in either direction
      {8, 8, 20, 6, {6, 20}},   // caret in a word: from the word's start
      {20, 20, 20, 16, {0, 20}},  // caret at the end: everything
      {0, 0, 0, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    const SpeakRange r = PrepareSpeakRange(c.selStart, c.selEnd, c.length, c.wordStart);
    EXPECT_EQ(r.start, c.range.start) << c.selStart;
    EXPECT_EQ(r.end, c.range.end) << c.selStart;
  }
  EXPECT_TRUE(OnlyPauses(u" ,.? "));
  EXPECT_TRUE(OnlyPauses(u""));
  EXPECT_FALSE(OnlyPauses(u". a"));
  EXPECT_EQ(BatchFileName("/t/speech.wav", 2), "/t/speech.wav2.wav");
  const StudyColumns base = StudyLayout(680), wide = StudyLayout(780);
  EXPECT_EQ(wide.rightX - base.rightX, 50);
  EXPECT_EQ(wide.width - base.width, 50);
  EXPECT_EQ(wide.leftX, base.leftX);
}

TEST(Face, LayersOfEveryViseme) {
  struct {
    int viseme;
    std::vector<int> layers;
  } cases[] = {{0, {0}},      {1, {0, 1}},   {2, {0, 2, 14}}, {8, {0, 8, 14}}, {13, {0, 13}}, {14, {0, 14, 14}},
               {15, {0}},     {16, {0}},     {17, {0, 1}},    {20, {0, 4, 14}}, {21, {0, 5}}};
  for (const auto& c : cases) EXPECT_EQ(FaceLayers(c.viseme), c.layers) << c.viseme;
  EXPECT_EQ(FaceBitmapId(0), 12160);
  EXPECT_EQ(FaceBitmapId(1), 12163);
  EXPECT_EQ(FaceBitmapId(12), 12174);
  EXPECT_EQ(FaceBitmapId(13), 12162);
  EXPECT_EQ(FaceBitmapId(14), 12161);
}

struct Imported {
  int kind;
  std::vector<std::string> paths, first, second;
  std::vector<uintmax_t> sizes;
};

struct DialogTest : testing::Test {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  std::shared_ptr<orv::MemoryMixer> mixer = std::make_shared<orv::MemoryMixer>(0, 100, 50);
  orv::ScopedMasterMixer scopedMixer{mixer};
  orv::MessageBoxScript boxes;
  orv::ResourceModule* previous = nullptr;
  CTalvexApp app;
  std::vector<Imported> imports;
  TalvexHost host{this, &DialogTest::Import};
  std::unique_ptr<TalvexDlg> dlg;
  // The real file dialogs, answered as a user does: each takes the next
  // scripted name (with its filter number, 0 keeps the one shown); none
  // left means Cancel.
  ctl::test::FileDialogAnswerer fileDialogs;
  std::deque<ctl::test::FileDialogAnswerer::Answer>& chosen = fileDialogs.answers;
  std::vector<ctl::test::FileDialogAnswerer::Shown>& chooserCalls = fileDialogs.shown;

  void SetUp() override {
    previous = orv::SetCurrentResources(&LibraryResources("English"));
    CVolumeMixer::GetInstance().ResetForTest();
  }
  void TearDown() override {
    dlg.reset();
    TalvexDlg::SetVoicesForTest({});
    orv::SetCurrentResources(previous);
  }
  static int Import(void* context, int kind, const void* data) {
    auto* self = static_cast<DialogTest*>(context);
    Imported in{kind, {}, {}, {}, {}};
    if (kind == 0) {
      in.paths.push_back(static_cast<const char*>(data));
    } else {
      const auto* batch = static_cast<const TalvexWaveBatch*>(data);
      for (int i = 0; i < batch->count; ++i) {
        in.paths.push_back(batch->paths[i]);
        in.first.push_back(batch->firstTitles[i]);
        in.second.push_back(batch->secondTitles[i]);
      }
    }
    for (const auto& p : in.paths) {
      std::error_code ec;
      in.sizes.push_back(std::filesystem::file_size(p, ec));
      std::filesystem::remove(p, ec);  // as the main program does after importing
    }
    self->imports.push_back(in);
    return 0;
  }
  void Open(int mode, int loadAtStart = 0, const std::string& fileToOpen = "") {
    dlg = std::make_unique<TalvexDlg>(mode, &app, &host, fileToOpen, loadAtStart);
    dlg->show();
    QApplication::processEvents();
  }
  void Type(const QString& text, int caret) {
    dlg->TextPad()->setPlainText(text);
    dlg->TextPad()->document()->setModified(true);  // as typing leaves it
    QTextCursor c = dlg->TextPad()->textCursor();
    c.setPosition(caret);
    dlg->TextPad()->setTextCursor(c);
  }
  // Plays until the dialog's engine has stopped and nothing more is queued;
  // `seen` gets every selected text the highlighting showed.
  bool PlayDialog(QTextEdit* edit = nullptr, std::vector<QString>* seen = nullptr) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int idle = 0; idle < 5;) {
      if (std::chrono::steady_clock::now() > bound) return false;
      clock.Advance(20);
      device->Pump();
      std::this_thread::yield();
      QApplication::processEvents();
      if (seen && edit) {
        const QString s = edit->textCursor().selectedText();
        if (!s.isEmpty() && (seen->empty() || seen->back() != s)) seen->push_back(s);
      }
      const bool quiet = dlg->Engine()->IsStopped() && dlg->Engine()->Speaker()->IsIdle();
      idle = quiet ? idle + 1 : 0;
    }
    return true;
  }
};

TEST_F(DialogTest, SpeakingFromACaretInsideAWordHighlightsEachWordAndPutsTheCaretBack) {
  Open(1);
  Type("Alpha beta gamma", 8);
  dlg->OnCommand(IDC_SPEAK);
  EXPECT_FALSE(dlg->Engine()->IsStopped());
  EXPECT_TRUE(dlg->Control(IDC_STOP)->isEnabled());
  std::vector<QString> seen;
  ASSERT_TRUE(PlayDialog(dlg->TextPad(), &seen));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "beta gamma");  // the range being spoken
  EXPECT_EQ(seen[1], "beta");
  EXPECT_EQ(seen.back(), "gamma");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Alpha"), 0);
  const QTextCursor after = dlg->TextPad()->textCursor();
  EXPECT_FALSE(after.hasSelection());
  EXPECT_EQ(after.position(), 8);
  EXPECT_FALSE(dlg->Control(IDC_STOP)->isEnabled());
  EXPECT_EQ(dlg->Face()->GetViseme(), 0);
}

TEST_F(DialogTest, CaretAtTheEndOrOnlyPausesSelectedSpeaksEverything) {
  Open(1);
  Type("One two.", 8);
  dlg->OnCommand(IDC_SPEAK);
  std::vector<QString> seen;
  ASSERT_TRUE(PlayDialog(dlg->TextPad(), &seen));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], "One");
  // A selection of a period only: the whole text is spoken and stays selected.
  Type("One two.", 0);
  QTextCursor c = dlg->TextPad()->textCursor();
  c.setPosition(7);
  c.setPosition(8, QTextCursor::KeepAnchor);
  dlg->TextPad()->setTextCursor(c);
  seen.clear();
  dlg->OnCommand(IDC_SPEAK);
  ASSERT_TRUE(PlayDialog(dlg->TextPad(), &seen));
  EXPECT_EQ(seen[1], "One");
  EXPECT_EQ(dlg->TextPad()->textCursor().selectedText(), "One two.");
}

TEST_F(DialogTest, StopPutsTheSelectionBackAndPauseHoldsTheSpeech) {
  Open(1);
  Type("A sentence long enough to be paused and stopped while it is being spoken aloud.", 0);
  dlg->OnCommand(IDC_SPEAK);
  ASSERT_TRUE(device->WaitPlaying());
  dlg->OnCommand(IDC_PAUSE);
  EXPECT_TRUE(dlg->Engine()->IsPaused());
  EXPECT_TRUE(dlg->Control(IDC_PAUSE)->isEnabled());
  dlg->OnCommand(IDC_STOP);
  EXPECT_TRUE(dlg->Engine()->IsStopped());
  EXPECT_FALSE(dlg->Engine()->IsPaused());
  EXPECT_FALSE(dlg->TextPad()->textCursor().hasSelection());
  EXPECT_EQ(dlg->TextPad()->textCursor().position(), 0);
  EXPECT_FALSE(dlg->IsContinuing());
}

TEST_F(DialogTest, StudyReadThroughSpeaksTheFilledItemsWithThePauseAndStopsAfterTheLast) {
  Open(1);
  dlg->OnCommand(IDC_MODE_STUDY);
  ASSERT_EQ(dlg->GetMode(), 2);
  dlg->SetPair(0, "First.", "");
  dlg->SetPair(1, "Second.", "");
  dlg->SetPair(3, "Fourth.", "");
  dlg->SelectStudyItem(0);
  const int sleeps = clock.SleepCount();
  dlg->OnCommand(IDC_SPEAK);
  ASSERT_TRUE(PlayDialog());
  EXPECT_EQ(dlg->GetCurrentStudyItem(), 3);
  EXPECT_FALSE(dlg->IsContinuing());
  EXPECT_EQ(clock.SleepCount() - sleeps, 2);  // between 1 and 2, and 2 and 4
  // Pausing during a read-through and then stopping: nothing goes on.
  dlg->SelectStudyItem(0);
  dlg->OnCommand(IDC_SPEAK);
  ASSERT_TRUE(device->WaitPlaying());
  dlg->OnCommand(IDC_PAUSE);
  dlg->OnCommand(IDC_STOP);
  ASSERT_TRUE(PlayDialog());
  EXPECT_EQ(dlg->GetCurrentStudyItem(), 0);
}

TEST_F(DialogTest, ModesShowTheirAreaAndStudyModeNeedsAStudyVoice) {
  Open(1);
  EXPECT_TRUE(dlg->TextPad()->isVisible());
  EXPECT_FALSE(dlg->StudyEdit(0, false)->isVisible());
  dlg->OnCommand(IDC_MODE_STUDY);
  EXPECT_EQ(dlg->GetMode(), 2);
  EXPECT_FALSE(dlg->TextPad()->isVisible());
  EXPECT_TRUE(dlg->StudyEdit(4, true)->isVisible());
  EXPECT_TRUE(dlg->Control(IDC_SPEAK)->isEnabled());
  EXPECT_TRUE(boxes.ids().empty());
  dlg->OnCommand(IDC_MODE_TEXT);
  EXPECT_EQ(dlg->GetMode(), 1);

  // Only German voices: study mode refuses and the dialog stays in mode 1.
  dlg.reset();
  std::vector<CVoiceToken> german;
  for (const auto& v : CSpeechEngine::EnumerateVoices())
    if (v.language == "407") german.push_back(v);
  ASSERT_FALSE(german.empty());
  TalvexDlg::SetVoicesForTest(german);
  Open(1);
  dlg->OnCommand(IDC_MODE_STUDY);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgNoStudyVoice});
  EXPECT_EQ(dlg->GetMode(), 1);
  EXPECT_TRUE(dlg->TextPad()->isVisible());
  EXPECT_EQ(dlg->VoiceCombo()->count(), static_cast<int>(german.size()));
}

TEST_F(DialogTest, VoiceChoicesPerModeAreKeptAndHandedBack) {
  app.m_strVoiceName[0] = "";
  Open(1);
  const std::string first = dlg->m_strVoiceName[0];
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(dlg->m_strLanguageName, "English");
  EXPECT_EQ(dlg->Engine()->Speaker()->VoiceId(), "gmw/en-US");  // the first region's voice leads
  // Choosing another language picks its first voice for this mode.
  const int german = dlg->LanguageCombo()->findText("German");
  ASSERT_GE(german, 0);
  dlg->LanguageCombo()->setCurrentIndex(german);
  dlg->OnLanguageChanged();
  EXPECT_EQ(dlg->m_strLanguageName, "German");
  EXPECT_EQ(dlg->m_wVoiceLanguage[0], 0x07);
  EXPECT_EQ(dlg->Engine()->Speaker()->VoiceId(), "gmw/de");
}

TEST_F(DialogTest, ClosePathAsksAboutUnsavedWorkAndEscapeTakesTheSamePath) {
  orv::test::TempDir work;
  orv::WriteProfileString("Profile", "TempPath", work.path());
  // The work copies live in the program's own folder inside the chosen one.
  const std::string own = GetWorkFolder().substr(work.path().size() + 1);
  const std::string copy = work.File(own + "Orvatell/Speech1.rtf", std::string("{\\rtf1 x}"));
  const std::string other = work.File(own + "Orvatell/Other.txt", std::string("x"));
  Open(1);
  Type("Unsaved text", 0);
  dlg->SetPair(2, "left", "right");
  // Escape: the question comes, Cancel keeps the dialog.
  boxes.Answer(IDCANCEL);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dlg->TextPad(), &escape);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgQuerySave});
  EXPECT_TRUE(dlg->isVisible());
  // Yes with the save dialog cancelled keeps the text and the dialog.
  boxes.clear();
  boxes.Answer(IDYES);
  dlg->OnCommand(IDC_CLOSE);
  EXPECT_TRUE(dlg->isVisible());
  // No, then the study pairs: Cancel keeps the dialog open.
  boxes.clear();
  boxes.Answer(IDNO);
  boxes.Answer(IDCANCEL);
  dlg->OnCommand(IDC_CLOSE);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{kMsgQuerySave, kMsgDiscardStudy}));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(std::filesystem::exists(copy));
  // No and OK: the dialog ends and the documents' work copies go.
  boxes.clear();
  boxes.Answer(IDNO);
  boxes.Answer(IDOK);
  dlg->OnCommand(IDC_CLOSE);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(other));

  // In study mode with an unsaved pad: the study question first, then 12434.
  Open(1);
  Type("Pad text", 0);
  dlg->OnCommand(IDC_MODE_STUDY);
  dlg->SetPair(0, "l", "r");
  boxes.clear();
  boxes.Answer(IDNO);
  boxes.Answer(IDOK);
  dlg->OnCommand(IDC_CLOSE);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{kMsgQuerySave, kMsgDiscardPad}));
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(DialogTest, SpeaksThePadIntoOneWaveFileForTheMainProgram) {
  Open(1);
  Type("The text pad spoken into a recording.", 0);
  ASSERT_TRUE(dlg->Control(IDC_SPEAK_WAVE)->isEnabled());
  dlg->OnCommand(IDC_SPEAK_WAVE);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].kind, 0);
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  EXPECT_EQ(imports[0].paths[0], folder + "/speech.wav");
  EXPECT_GT(imports[0].sizes[0], 44u + 22050u * 2);  // more than a second of 22 kHz 16-bit mono
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(boxes.ids().empty());
}

// The dialog's Alt keys run the commands of their buttons, and not while the
// button is disabled.
TEST_F(DialogTest, AltKeysRunTheButtonsCommands) {
  Open(1);
  QApplication::setActiveWindow(dlg.get());
  QTextEdit* pad = dlg->TextPad();
  pad->setFocus();
  Type("Hello world", 0);
  pad->selectAll();
  QApplication::clipboard()->clear();
  QTest::keyClick(pad, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Hello world");
  QTest::keyClick(pad, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(pad->toPlainText(), "");
  QTest::keyClick(pad, Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(pad->toPlainText(), "Hello world");
  orv::test::TempDir folder;
  const std::string file = folder.path() + "/hello.txt";
  chosen.push_back({QString::fromStdString(file), 2});  // plain text
  QTest::keyClick(pad, Qt::Key_S, Qt::AltModifier);
  ASSERT_EQ(chooserCalls.size(), 1u);
  EXPECT_TRUE(chooserCalls[0].save) << "a save dialog";
  EXPECT_TRUE(std::filesystem::exists(file));
  // A window manager gives the dialog back its activation when the file
  // dialog closes; the offscreen platform leaves that to the test.
  QApplication::setActiveWindow(dlg.get());
  QTest::keyClick(pad, Qt::Key_O, Qt::AltModifier);  // no file chosen: nothing opens
  ASSERT_EQ(chooserCalls.size(), 2u);
  EXPECT_FALSE(chooserCalls[1].save);
  QApplication::setActiveWindow(dlg.get());
  QTest::keyClick(pad, Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(pad->toPlainText(), "");
  // The document list has no Open: Alt+O does nothing there.
  dlg->OnCommand(IDC_MODE_DOCUMENTS);
  ASSERT_FALSE(dlg->Control(IDC_OPEN)->isEnabled());
  QTest::keyClick(dlg.get(), Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(chooserCalls.size(), 2u);
  EXPECT_TRUE(boxes.ids().empty());
}

// Ctrl+A and Ctrl+V are the dialog's keys: with the focus on a tool button
// (after a click on it) or on the voice box, Ctrl+A selects the whole text
// pad in mode 1 and every document in mode 3, and Ctrl+V pastes into the pad.
TEST_F(DialogTest, SelectAllAndPasteKeysWorkWhereverTheFocusIs) {
  Open(1);
  QApplication::setActiveWindow(dlg.get());
  QTextEdit* pad = dlg->TextPad();
  for (int focusId : {IDC_MUTE, IDC_VOICE}) {
    SCOPED_TRACE(focusId);
    QWidget* focus = dlg->Control(focusId);
    ASSERT_NE(focus, nullptr);
    Type("Hello world", 5);
    focus->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pad->textCursor().selectedText(), "Hello world");
    QTextCursor caret = pad->textCursor();
    caret.setPosition(5);
    pad->setTextCursor(caret);
    QApplication::clipboard()->setText(", dear");
    dlg->UpdateControls();  // the pad can paste now
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pad->toPlainText(), "Hello, dear world");
  }
  orv::test::TempDir docs;
  dlg->OnCommand(IDC_MODE_DOCUMENTS);
  dlg->DropDocuments({docs.File("letter.txt", std::string("Dear friend.")), docs.File("note.txt", std::string("A note."))});
  CSpeechListCtrl* list = dlg->DocumentList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  QApplication::setActiveWindow(dlg.get());  // after the reading's progress window
  for (int focusId : {IDC_MUTE, IDC_VOICE}) {
    SCOPED_TRACE(focusId);
    list->clearSelection();
    QWidget* focus = dlg->Control(focusId);
    focus->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedItems().size(), 2);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(DialogTest, SpeaksTheLeftStudyTextsIntoABatchWithTheirTitles) {
  Open(2);
  EXPECT_FALSE(dlg->Control(IDC_SPEAK_WAVE)->isEnabled());
  dlg->StudyEdit(0, false)->setPlainText("Apple");  // typing enables it
  EXPECT_TRUE(dlg->Control(IDC_SPEAK_WAVE)->isEnabled());
  dlg->SetPair(0, "Apple", "Apfel");
  dlg->SetPair(1, "", "nur rechts");
  dlg->SetPair(2, "Pear", "Birne");
  dlg->OnCommand(5037);  // Alt+V
  ASSERT_EQ(imports.size(), 1u);
  const Imported& in = imports[0];
  EXPECT_EQ(in.kind, 1);
  ASSERT_EQ(in.paths.size(), 2u);
  EXPECT_EQ(std::filesystem::path(in.paths[0]).filename(), "speech.wav1.wav");
  EXPECT_EQ(std::filesystem::path(in.paths[1]).filename(), "speech.wav2.wav");
  EXPECT_EQ(in.first, (std::vector<std::string>{"Apple", "Pear"}));
  EXPECT_EQ(in.second, (std::vector<std::string>{"Apfel", "Birne"}));
  for (auto size : in.sizes) EXPECT_GT(size, 44u + 4000u);
}

TEST_F(DialogTest, AStudyTextThatCannotBeSpokenIsLeftOutWithAMessage) {
  Open(2);
  dlg->SetPair(0, "Spoken", "");
  dlg->SetPair(1, "Also spoken", "");
  // The speech folder cannot be made: a file stands in its place.
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  std::filesystem::create_directories(GetWorkFolder(1) + "OrvatellV1");
  std::ofstream(folder) << "in the way";
  dlg->OnCommand(IDC_SPEAK_WAVE);
  EXPECT_TRUE(imports.empty());
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgWaveFailed});
  std::filesystem::remove(folder);
}

// One file of a batch that cannot be written is left out: the others go
// to the main program with their own titles, and the user is told once.
TEST_F(DialogTest, ABatchFileThatCannotBeWrittenIsLeftOutAndTheRestImported) {
  Open(2);
  dlg->SetPair(0, "One", "Eins");
  dlg->SetPair(1, "Two", "Zwei");
  dlg->SetPair(2, "Three", "Drei");
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  std::filesystem::create_directories(folder + "/speech.wav2.wav");  // a folder where the second file goes
  dlg->OnCommand(IDC_SPEAK_WAVE);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].first, (std::vector<std::string>{"One", "Three"}));
  EXPECT_EQ(imports[0].second, (std::vector<std::string>{"Eins", "Drei"}));
  EXPECT_EQ(std::filesystem::path(imports[0].paths[1]).filename(), "speech.wav3.wav");
  for (auto size : imports[0].sizes) EXPECT_GT(size, 44u);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgWaveFailed});
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The text pad that cannot be spoken into its file: nothing goes to the
// main program, the user is told, and the text stays.
TEST_F(DialogTest, ThePadThatCannotBeSpokenIntoAFileSendsNothing) {
  Open(1);
  Type("Nothing will be written.", 0);
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  std::filesystem::create_directories(folder + "/speech.wav");
  dlg->OnCommand(IDC_SPEAK_WAVE);
  EXPECT_TRUE(imports.empty());
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgWaveFailed});
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "Nothing will be written.");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DialogTest, SpeakerVolumeMuteAndThePoll) {
  Open(1);
  mixer->SetMute(1);
  dlg->OnVolumeScroll(11);
  EXPECT_EQ(mixer->Muted(), 0);  // moving the slider unmutes
  EXPECT_EQ(mixer->Volume(), 100);
  dlg->OnVolumeScroll(0);
  EXPECT_EQ(mixer->Volume(), 0);
  dlg->OnVolumeScroll(5);
  EXPECT_EQ(mixer->Volume(), 46);
  // A change made outside shows at the next poll.
  mixer->SetVolume(91);
  dlg->OnTimer();
  EXPECT_EQ(dlg->VolumeSlider()->GetPos(), 10);
  dlg->OnCommand(IDC_MUTE);
  EXPECT_EQ(mixer->Muted(), 1);
  EXPECT_STREQ(MuteLook(true).text, "[Mute]");
  EXPECT_EQ(static_cast<CSkinButton*>(dlg->Control(IDC_MUTE))->text(), "[Mute]");
  // The rate slider sets the voice's rate.
  dlg->OnRateScroll(-4);
  EXPECT_EQ(dlg->Engine()->Speaker()->Rate(), -4);
}

// The volume and rate thumbs stand at the ends of their bars for the ends
// of their ranges.
TEST_F(DialogTest, TheSlidersThumbsFollowTheirPositions) {
  Open(1);
  for (CSkinSlider* slider : {dlg->VolumeSlider(), dlg->RateSlider()}) {
    slider->SetPos(slider->GetRangeMin());
    EXPECT_EQ(slider->ThumbRect().left, slider->BarRect().left);
    slider->SetPos(slider->GetRangeMax());
    EXPECT_EQ(slider->ThumbRect().right, slider->BarRect().right);
    EXPECT_GT(slider->BarRect().width(), slider->ThumbRect().width());
  }
}

// Without a mixer the volume buttons, the mute button and the poll change
// nothing shown and show no message; the mixer is looked for again, and
// once it is there the poll follows it.
TEST_F(DialogTest, WithoutAMixerTheSpeakerControlsStayAsTheyWere) {
  Open(1);
  orv::ScopedMasterMixer machine{nullptr};
  std::shared_ptr<orv::MemoryMixer> found;
  orv::ScopedMixerOpener opener([&]() -> std::shared_ptr<orv::MasterMixer> { return found; });
  dlg->VolumeSlider()->SetPos(5);
  auto* mute = static_cast<CSkinButton*>(dlg->Control(IDC_MUTE));
  const QString muteText = mute->text();
  dlg->OnRepeatButton(*static_cast<CRepeatButton*>(dlg->Control(IDC_VOLUME_UP)), 1);
  EXPECT_EQ(dlg->VolumeSlider()->GetPos(), 5);
  dlg->OnRepeatButton(*static_cast<CRepeatButton*>(dlg->Control(IDC_VOLUME_DOWN)), 1);
  EXPECT_EQ(dlg->VolumeSlider()->GetPos(), 5);
  dlg->OnCommand(IDC_MUTE);
  dlg->OnTimer();
  EXPECT_EQ(dlg->VolumeSlider()->GetPos(), 5);
  EXPECT_EQ(mute->text(), muteText);
  EXPECT_TRUE(boxes.ids().empty());
  found = std::make_shared<orv::MemoryMixer>(0, 100, 28);
  dlg->OnTimer();
  EXPECT_EQ(dlg->VolumeSlider()->GetPos(), 3);
}

TEST_F(DialogTest, TheFaceRedrawsOnlyWhenTheMouthChanges) {
  Open(1);
  CSpeakingFaceWnd* face = dlg->Face();
  ASSERT_TRUE(face->isVisible());
  const int before = face->PaintCount();
  face->SetViseme(11);
  face->SetViseme(11);
  EXPECT_EQ(face->PaintCount(), before + 1);
  const QImage open = face->Compose();
  face->SetViseme(0);
  EXPECT_NE(open, face->Compose());
}

TEST_F(DialogTest, AfterAButtonClickTheMouseOverTheDialogGivesTheKeysAControlAgain) {
  struct {
    int mode;
    std::function<QWidget*(TalvexDlg&)> target;  // none: no control takes the focus
  } cases[] = {
      {1, [](TalvexDlg& d) -> QWidget* { return d.TextPad(); }},
      {2, nullptr},
      {3, [](TalvexDlg& d) -> QWidget* { return d.VolumeSlider(); }},
  };
  for (const auto& c : cases) {
    Open(c.mode);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QWidget* mute = dlg->Control(IDC_MUTE);
    QTest::mouseClick(mute, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), mute) << c.mode;
    // Over a free place of the dialog's own face.
    const QPoint face(12, 420);
    ASSERT_EQ(dlg->childAt(face), nullptr);
    QTest::mouseMove(mute);  // from the button...
    QTest::mouseMove(dlg.get(), face);  // ...out over the dialog
    QApplication::processEvents();
    QWidget* expected = c.target ? c.target(*dlg) : nullptr;
    EXPECT_EQ(QApplication::focusWidget(), expected) << c.mode;
    if (c.mode == 1) {
      // Typing goes into the pad.
      for (char ch : std::string("Hi")) QTest::keyClick(dlg->windowHandle(), ch);
      EXPECT_EQ(dlg->TextPad()->toPlainText(), "Hi");
    }
    dlg.reset();
  }
}

TEST_F(DialogTest, ThePadTakesAtMostAMegaCharacterFromTheUser) {
  Open(1);
  QTextEdit* pad = dlg->TextPad();
  // A text put in by the program is taken whole: one character short of the limit.
  QString text;
  for (int i = 0; i < kTextPadLimit / 100; ++i) text += QString(99, 'a') + '\n';
  text += QString(kTextPadLimit % 100 - 1, 'b');
  pad->setPlainText(text);
  ASSERT_EQ(pad->document()->characterCount() - 1, kTextPadLimit - 1);
  pad->moveCursor(QTextCursor::End);
  pad->setFocus();
  QTest::keyClicks(pad, "xyz");
  EXPECT_EQ(pad->document()->characterCount() - 1, kTextPadLimit);
  EXPECT_TRUE(pad->toPlainText().endsWith("bx"));
  QApplication::clipboard()->setText("pasted");
  dlg->OnCommand(IDC_PASTE);
  EXPECT_EQ(pad->document()->characterCount() - 1, kTextPadLimit);
  // Room again after a deletion.
  QTest::keyClick(pad, Qt::Key_Backspace);
  QTest::keyClicks(pad, "yz");
  EXPECT_TRUE(pad->toPlainText().endsWith("by"));
}

TEST_F(DialogTest, WideningMovesTheRightColumnAndTheCorner) {
  Open(2);
  const QPoint right = dlg->StudyEdit(0, true)->pos();
  const QPoint close = dlg->Control(IDC_CLOSE)->pos();
  const int width = dlg->StudyEdit(0, false)->width();
  dlg->resize(dlg->width() + 100, dlg->height() + 20);
  QApplication::processEvents();
  EXPECT_EQ(dlg->StudyEdit(0, true)->pos(), right + QPoint(50, 0));
  EXPECT_EQ(dlg->StudyEdit(0, false)->width(), width + 50);
  EXPECT_EQ(dlg->Control(IDC_CLOSE)->pos(), close + QPoint(100, 20));
}

TEST_F(DialogTest, EnterMovesDownTheStudyRowsAndStopsOnTheLastPage) {
  Open(2);
  dlg->StudyEdit(4, false)->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dlg->StudyEdit(4, false), &enter);
  EXPECT_EQ(dlg->GetCurrentPage(), 1);
  dlg->SetPair(5, "kept", "behalten");
  for (int page : {0, 1, 19, 1}) dlg->ShowStudyPage(page);
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "kept");  // paging loses nothing
  EXPECT_EQ(dlg->StudyEdit(0, true)->toPlainText(), "behalten");
  dlg->ShowStudyPage(19);
  dlg->StudyEdit(4, false)->setFocus();
  QApplication::sendEvent(dlg->StudyEdit(4, false), &enter);
  EXPECT_EQ(dlg->GetCurrentPage(), 19);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  dlg->StudyEdit(2, false)->setFocus();
  QApplication::sendEvent(dlg->StudyEdit(2, false), &tab);
  EXPECT_EQ(QApplication::focusWidget(), dlg->StudyEdit(2, true));
}

TEST_F(DialogTest, Pictures) {
  const QString folder = QStringLiteral(ORV_PICTURE_DIR);
  QDir().mkpath(folder);
  for (const char* language : {"English", "Japanese"}) {
    orv::SetCurrentResources(&LibraryResources(language));
    Open(1);
    Type("Speech dialog with the face.", 0);
    dlg->Face()->SetViseme(2);
    ASSERT_TRUE(SaveWidgetPicture(*dlg, folder, QString("talvex_text_%1").arg(language), "speech_tests"));
    dlg->show();
    dlg->OnCommand(IDC_MODE_STUDY);
    dlg->SetPair(0, "apple", "リンゴ");
    ASSERT_TRUE(SaveWidgetPicture(*dlg, folder, QString("talvex_study_%1").arg(language), "speech_tests"));
    CTalvexDevelopDlg choice;
    choice.InitDialog();
    ASSERT_TRUE(SaveWidgetPicture(choice, folder, QString("talvex_send_to_pad_%1").arg(language), "speech_tests"));
    orv::test::TempDir docs;
    dlg->OnCommand(IDC_MODE_DOCUMENTS);
    dlg->DropDocuments({docs.File("letter.txt", std::string("Dear friend.")),
                        docs.File("news.eml", std::string("Subject: News\n\nBody.\n"))});
    dlg->DocumentList()->topLevelItem(0)->setSelected(true);
    dlg->DocumentList()->SetCurrentItem(0);
    ASSERT_TRUE(SaveWidgetPicture(*dlg, folder, QString("talvex_documents_%1").arg(language), "speech_tests"));
    HpDlg web([](const QString&) {});
    ASSERT_TRUE(SaveWidgetPicture(web, folder, QString("talvex_web_text_%1").arg(language), "speech_tests"));
    QStringList history{"https://www.example.org/", "https://news.example.com/today"};
    UrlDlg edit(history);
    edit.List()->setCurrentRow(1);
    ASSERT_TRUE(SaveWidgetPicture(edit, folder, QString("talvex_history_%1").arg(language), "speech_tests"));
    QDir().mkpath(FavoritesFolder() + "/News");
    std::ofstream(QString(FavoritesFolder() + "/News/daily.url").toStdString()) << "[InternetShortcut]\nURL=https://a/";
    FavoritesDlg favorites(web);
    favorites.Tree()->expandAll();
    ASSERT_TRUE(SaveWidgetPicture(favorites, folder, QString("talvex_favourites_%1").arg(language), "speech_tests"));
    dlg.reset();
  }
}

TEST(DevelopDialog, OkWithoutTouchingReplacesCancelChangesNothing) {
  CTalvexDevelopDlg dlg;
  dlg.InitDialog();
  EXPECT_TRUE(dlg.Radio(CTalvexDevelopDlg::kReplace)->isChecked());
  dlg.OnOkButton();
  EXPECT_EQ(dlg.result(), IDOK);
  EXPECT_EQ(dlg.GetChoice(), CTalvexDevelopDlg::kReplace);
  CTalvexDevelopDlg other;
  other.InitDialog();
  other.Radio(CTalvexDevelopDlg::kAppend)->click();
  EXPECT_EQ(other.GetChoice(), CTalvexDevelopDlg::kAppend);
  other.OnCancelButton();
  EXPECT_EQ(other.result(), IDCANCEL);
}


// ---------------------------------------------------------------------------
// The text pad's files and edit commands, study files and pages

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text file beyond the size limit is not read into the pad: the user is
// told which, and the pad keeps what it held.
TEST_F(DialogTest, APadFileOverTheSizeLimitIsNotOpened) {
  orv::test::TempDir dir;
  Open(1);
  dlg->TextPad()->setPlainText("kept");
  dlg->TextPad()->document()->setModified(false);
  const std::string path = dir.File("huge.txt", std::string(1024, 'a'));
  std::filesystem::resize_file(path, static_cast<uintmax_t>(kDocumentLimit + 1));
  chosen = {{QString::fromStdString(path), 2}};
  dlg->OnCommand(IDC_OPEN);
  ASSERT_EQ(boxes.ids(), std::vector<int>{kMsgPadFileTooLarge});
  EXPECT_NE(boxes.shown().front().text.find("huge.txt"), std::string::npos);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "kept");
  EXPECT_TRUE(dlg->CurrentTextFile().isEmpty());
}

TEST_F(DialogTest, PadSavesAndOpensRtfAndTextByTheChosenFilter) {
  orv::test::TempDir dir;
  Open(1);
  for (int id : {IDC_NEW, IDC_OPEN}) EXPECT_TRUE(dlg->Control(id)->isEnabled()) << id;
  RtfDocument doc;
  RtfFormat bold;
  bold.bold = true;
  doc.Append("Hello ", RtfFormat{});
  doc.Append("\xE6\x97\xA5\xE6\x9C\xAC", bold);
  doc.Append("\nsecond line", RtfFormat{});
  SetTextDocumentFromRtf(*dlg->TextPad()->document(), doc);
  dlg->TextPad()->document()->setModified(true);
  dlg->UpdateControls();
  EXPECT_TRUE(dlg->Control(IDC_SAVE)->isEnabled());

  // The RTF filter with a name ending in .txt: RTF into "a.txt.rtf".
  chosen = {{QString::fromStdString(dir.Path("a.txt")), 1}};
  dlg->OnCommand(IDC_SAVE);
  const std::string rtfPath = dir.Path("a.txt.rtf");
  ASSERT_TRUE(std::filesystem::exists(rtfPath));
  EXPECT_EQ(dlg->CurrentTextFile(), QString::fromStdString(rtfPath));
  EXPECT_FALSE(dlg->TextPad()->document()->isModified());
  const RtfReadResult saved = ReadRtf(ReadFile(rtfPath));
  ASSERT_TRUE(saved.document);
  EXPECT_EQ(*saved.document, doc);

  // The text filter without extension: plain text into "b.txt".
  chosen = {{QString::fromStdString(dir.Path("b")), 2}};
  dlg->OnCommand(IDC_SAVE);
  EXPECT_EQ(ReadFile(dir.Path("b.txt")), "Hello \xE6\x97\xA5\xE6\x9C\xAC\nsecond line");
  // Saving over it asks; No leaves the file as it was and the save fails.
  dlg->TextPad()->setPlainText("changed");
  boxes.Answer(IDNO);
  chosen = {{QString::fromStdString(dir.Path("b.txt")), 2}};
  EXPECT_FALSE(dlg->SaveTextFile());
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgReplaceFile});
  EXPECT_EQ(ReadFile(dir.Path("b.txt")), "Hello \xE6\x97\xA5\xE6\x9C\xAC\nsecond line");
  // The save dialog proposes the current file.
  EXPECT_EQ(chooserCalls.back().proposed, QString::fromStdString(dir.Path("b.txt")));

  // Opening "X.RTF" loads RTF with its formats; an empty undo.
  std::filesystem::copy_file(rtfPath, dir.Path("X.RTF"));
  dlg->TextPad()->document()->setModified(false);
  chosen = {{QString::fromStdString(dir.Path("X.RTF")), 0}};
  dlg->OnCommand(IDC_OPEN);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), QString::fromUtf8("Hello \xE6\x97\xA5\xE6\x9C\xAC\nsecond line"));
  EXPECT_EQ(RtfFromTextDocument(*dlg->TextPad()->document()), doc);
  EXPECT_FALSE(dlg->TextPad()->document()->isUndoAvailable());

  // Damaged RTF: a message, the pad and the current file unchanged.
  const std::string damaged = dir.File("damaged.rtf", std::string("{\\rtf1 {\\b never closed"));
  boxes.clear();
  chosen = {{QString::fromStdString(damaged), 0}};
  dlg->OnCommand(IDC_OPEN);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgFileUnreadable});
  EXPECT_EQ(RtfFromTextDocument(*dlg->TextPad()->document()), doc);
  EXPECT_EQ(dlg->CurrentTextFile(), QString::fromStdString(dir.Path("X.RTF")));

  // Close with unsaved text: Yes saves through the save dialog.
  dlg->TextPad()->setPlainText("last words");
  dlg->TextPad()->document()->setModified(true);
  boxes.clear();
  boxes.Answer(IDYES);
  chosen = {{QString::fromStdString(dir.Path("last.txt")), 2}};
  dlg->OnCommand(IDC_CLOSE);
  EXPECT_EQ(ReadFile(dir.Path("last.txt")), "last words");
  EXPECT_FALSE(dlg->isVisible());
}

// A name typed with a folder part gets its filter's extension as a plain
// name does, and the file holds what the extension says.
TEST_F(DialogTest, PadNamesWithAFolderPartFollowTheFilter) {
  orv::test::TempDir dir;
  std::filesystem::create_directory(dir.Path("sub"));
  app.m_strLastTextFolder = dir.path();
  Open(1);
  Type("one\ntwo", 0);
  const struct {
    std::string typed;  // relative to the folder the dialog starts in
    int filter;
    const char* written;
    bool rtf;
  } cases[] = {{"sub/a.txt", 1, "sub/a.txt.rtf", true},
               {dir.Path("sub/b"), 2, "sub/b.txt", false},
               {dir.Path("sub/c.rtf"), 2, "sub/c.rtf.txt", false},
               {dir.Path("sub/d.TXT"), 2, "sub/d.TXT", false},
               {dir.Path("sub/e.RTF"), 1, "sub/e.RTF", true}};
  for (const auto& c : cases) {
    chosen = {{QString::fromStdString(c.typed), c.filter}};
    ASSERT_TRUE(dlg->SaveTextFile()) << c.typed;
    EXPECT_EQ(dlg->CurrentTextFile(), QString::fromStdString(dir.Path(c.written))) << c.typed;
    const std::string bytes = ReadFile(dir.Path(c.written));
    EXPECT_EQ(bytes.rfind("{\\rtf", 0) == 0, c.rtf) << c.typed << ": " << bytes;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("sub/a.txt")));
  EXPECT_TRUE(boxes.ids().empty());
}

// What the user saves comes back as it was: no-break spaces, tabs,
// characters beyond the basic plane, and the file's own line ends.
TEST_F(DialogTest, PadFilesKeepEveryCharacter) {
  orv::test::TempDir dir;
  Open(1);
  const std::string text = "no\u00a0break\ttab \U00020BB7\u91ce\u5bb6 \U0001F600 \u2605\u2460";
  for (const std::string& lines : {text + "\r\nsecond\r\n", text + "\nsecond\n", text}) {
    const std::string opened = dir.File("in.txt", lines);
    chosen = {{QString::fromStdString(opened), 2}};
    dlg->OnCommand(IDC_OPEN);
    ASSERT_EQ(dlg->CurrentTextFile(), QString::fromStdString(opened));
    std::filesystem::remove(dir.Path("out.txt"));
    chosen = {{QString::fromStdString(dir.Path("out.txt")), 2}};
    ASSERT_TRUE(dlg->SaveTextFile());
    EXPECT_EQ(ReadFile(dir.Path("out.txt")), lines);
    // As RTF and back.
    std::filesystem::remove(dir.Path("out.rtf"));
    const QString shown = PlainTextOf(*dlg->TextPad()->document());
    chosen = {{QString::fromStdString(dir.Path("out.rtf")), 1}};
    ASSERT_TRUE(dlg->SaveTextFile());
    dlg->OnCommand(IDC_NEW);
    chosen = {{QString::fromStdString(dir.Path("out.rtf")), 1}};
    dlg->OnCommand(IDC_OPEN);
    EXPECT_EQ(PlainTextOf(*dlg->TextPad()->document()), shown);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

// A study file gives back every character of its pairs.
TEST_F(DialogTest, StudyFilesKeepEveryCharacter) {
  orv::test::TempDir dir;
  app.m_nUiLanguage = 1;
  Open(2);
  const QString left = QString::fromUtf8("no\u00a0break\ttab \U00020BB7\u91ce\u5bb6 \U0001F600");
  const QString right = QString::fromUtf8("\u2605\u2460\u03b1\u0416 \uff71\uff72\u00a0");
  dlg->SetPair(0, left, right);
  dlg->SetPair(6, right, left);
  dlg->OnCommand(IDC_NEXT_PAGE);  // the page the user filled in
  chosen = {{QString::fromStdString(dir.Path("chars.hlf")), 0}};
  dlg->OnCommand(IDC_SAVE);
  ASSERT_TRUE(std::filesystem::exists(dir.Path("chars.hlf")));
  dlg->OnCommand(IDC_NEW);
  ASSERT_FALSE(dlg->AnyPairTextForTest());
  chosen = {{QString::fromStdString(dir.Path("chars.hlf")), 0}};
  dlg->OnCommand(IDC_OPEN);
  EXPECT_EQ(dlg->StudyEdit(0, false)->document()->toRawText(), left);
  EXPECT_EQ(dlg->StudyEdit(0, true)->document()->toRawText(), right);
  dlg->OnCommand(IDC_NEXT_PAGE);
  EXPECT_EQ(dlg->StudyEdit(1, false)->document()->toRawText(), right);
  EXPECT_EQ(dlg->StudyEdit(1, true)->document()->toRawText(), left);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(DialogTest, EditButtonsPastePlainTextOnly) {
  Open(1);
  dlg->TextPad()->setPlainText("abc");
  dlg->TextPad()->selectAll();
  dlg->UpdateControls();
  ASSERT_TRUE(dlg->Control(IDC_COPY)->isEnabled());
  dlg->OnCommand(IDC_CUT);
  EXPECT_TRUE(dlg->TextPad()->toPlainText().isEmpty());
  auto* mime = new QMimeData;
  mime->setHtml("<b>bold</b> words");
  mime->setText("bold words");
  QApplication::clipboard()->setMimeData(mime);
  dlg->OnCommand(IDC_PASTE);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "bold words");
  EXPECT_FALSE(RtfFromTextDocument(*dlg->TextPad()->document()).runs.at(0).format.bold);
  // Undo takes back what was typed last.
  dlg->TextPad()->textCursor().insertText(" typed");
  dlg->OnCommand(5039);
  EXPECT_FALSE(dlg->TextPad()->toPlainText().contains("typed"));
  // New on an unmodified pad empties it without asking.
  dlg->TextPad()->setPlainText("x");
  dlg->TextPad()->document()->setModified(false);
  dlg->OnCommand(IDC_NEW);
  EXPECT_TRUE(dlg->TextPad()->toPlainText().isEmpty());
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(DialogTest, StudyFilesSaveOpenAndRefuseHostileFiles) {
  orv::test::TempDir dir;
  app.m_nUiLanguage = 1;
  Open(1);
  dlg->OnCommand(IDC_MODE_STUDY);
  ASSERT_EQ(dlg->GetMode(), 2);
  dlg->SetPair(0, "Good morning", "Guten Morgen");
  dlg->SetPair(57, "Last", "");
  // Item 57 is on page 12 of 12.
  dlg->OnCommand(IDC_LAST_PAGE);
  EXPECT_EQ(dlg->GetCurrentPage(), 11);
  EXPECT_FALSE(dlg->Control(IDC_LAST_PAGE)->isEnabled());
  EXPECT_TRUE(dlg->Control(IDC_FIRST_PAGE)->isEnabled());
  const std::string path = dir.Path("sheet.hlf");
  chosen = {{QString::fromStdString(dir.Path("sheet")), 0}};
  dlg->OnCommand(IDC_SAVE);
  const std::string bytes = ReadFile(path);
  StudyReadResult r = ReadStudyBytes(bytes, 1);
  ASSERT_EQ(r.status, StudyReadStatus::Ok);
  EXPECT_EQ(r.pairs.size(), 58u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("English\r\n\0", 10));

  // A folder that is not there: the user is told, nothing else changes.
  boxes.clear();
  dlg->SetPair(1, "Changed", "");
  chosen = {{QString::fromStdString(dir.Path("missing/sheet.hlf")), 0}};
  dlg->OnCommand(IDC_SAVE);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgWriteFailed});
  EXPECT_EQ(dlg->CurrentStudyFile(), QString::fromStdString(path));
  EXPECT_TRUE(dlg->IsModified());
  EXPECT_EQ(ReadFile(path), bytes);
  dlg->SetPair(1, "", "");
  boxes.Answer(IDYES);  // replace the file saved before
  chosen = {{QString::fromStdString(path), 0}};
  dlg->OnCommand(IDC_SAVE);
  EXPECT_FALSE(dlg->IsModified());
  EXPECT_EQ(ReadFile(path), bytes);

  // A new sheet, then the file again: the pairs come back with the pages.
  dlg->OnCommand(IDC_NEW);
  EXPECT_FALSE(dlg->AnyPairTextForTest());
  chosen = {{QString::fromStdString(path), 0}};
  dlg->OnCommand(IDC_OPEN);
  EXPECT_EQ(dlg->CurrentStudyFile(), QString::fromStdString(path));
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "Good morning");
  EXPECT_EQ(dlg->StudyEdit(0, true)->toPlainText(), "Guten Morgen");
  EXPECT_EQ(dlg->GetLastUsedPageMember(), 11);
  EXPECT_EQ(dlg->GetCurrentPage(), 0);
  EXPECT_FALSE(dlg->IsModified());

  // Refused files leave the sheet as it was: another UI language, a cut
  // file and a length past the limit.
  const std::string japanese = dir.File("ja.hlf", WriteStudyBytes(2, {}));
  std::string cut = bytes.substr(0, bytes.size() - 3);
  const std::string truncated = dir.File("cut.hlf", cut);
  std::string huge = std::string("English\r\n\0", 10) + std::string("\x01\x00\x10\x00", 4);
  const std::string overLimit = dir.File("huge.hlf", huge);
  for (const std::string& bad : {japanese, truncated, overLimit}) {
    boxes.clear();
    EXPECT_FALSE(dlg->ReadStudyFile(QString::fromStdString(bad), true)) << bad;
    EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgStudyRefused}) << bad;
    EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "Good morning");
    EXPECT_EQ(dlg->CurrentStudyFile(), QString::fromStdString(path));
  }
  // Not a study file at all: no message, nothing changes.
  boxes.clear();
  EXPECT_FALSE(dlg->ReadStudyFile(QString::fromStdString(dir.File("x.hlf", std::string(200, 'x'))), true));
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "Good morning");
}

// The pad's and the study sheet's saves with each write step failing or
// killed: the old file stays as it was with nothing beside it, what was
// typed stays in the window still marked as changed, and the user is told
// once.
TEST_F(DialogTest, AFailedOrKilledSaveKeepsTheOldFileAndWhatWasTyped) {
  const QString typed = QString("typed words ").repeated(15000);  // several blocks
  struct Case {
    const char* name;
    int mode;
    std::string file;
    std::function<void()> type;
    std::function<bool()> keptAndChanged;
  } cases[] = {
      {"pad", 1, "letter.rtf",
       [&] {
         dlg->TextPad()->setPlainText(typed);
         dlg->TextPad()->document()->setModified(true);
       },
       [&] { return dlg->TextPad()->toPlainText() == typed && dlg->TextPad()->document()->isModified(); }},
      {"study sheet", 2, "sheet.hlf", [&] { dlg->SetPair(0, "typed", typed.left(20000)); },
       [&] { return dlg->StudyEdit(0, false)->toPlainText() == "typed" && dlg->IsModified(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::test::TempDir dir;
    Open(1);
    if (c.mode == 2) dlg->OnCommand(IDC_MODE_STUDY);
    ASSERT_EQ(dlg->GetMode(), c.mode);
    const std::string path = dir.Path(c.file);
    const int steps = orv::test::ForEachWriteFault(
        [&] {
          dir.File(c.file, "the old file");
          c.type();
          boxes.clear();
          boxes.Answer(IDYES);  // replace the old file
          chosen = {{QString::fromStdString(path), 1}};
          return std::make_unique<int>(0);
        },
        [&](int&) { dlg->OnCommand(IDC_SAVE); },
        [&](int&, const orv::test::WriteFault&) {
          EXPECT_EQ(ReadFile(path), "the old file");
          EXPECT_EQ(orv::test::NamesIn(dir.path()), std::set<std::string>{c.file});
          EXPECT_TRUE(c.keptAndChanged());
          EXPECT_EQ(boxes.ids(), (std::vector<int>{kMsgReplaceFile, kMsgWriteFailed}));
        });
    EXPECT_GE(steps, 3);
  }
}

// Sides that are not RTF: plain text up to the first zero byte; a side
// starting with one is empty and the item is not spoken or counted.
TEST_F(DialogTest, StudySidesThatAreNotRtfAreTakenUpToAZeroByte) {
  orv::test::TempDir dir;
  app.m_nUiLanguage = 1;
  Open(2);
  std::vector<StudyPairBlobs> pairs(7);
  pairs[0].left = std::string("\0junk", 5);
  pairs[1].left = std::string("plain words\0tail", 16);
  pairs[6].right = std::string("\0\0", 2);
  const std::string path = dir.File("odd.hlf", WriteStudyBytes(1, pairs));
  ASSERT_TRUE(dlg->ReadStudyFile(QString::fromStdString(path), true));
  EXPECT_TRUE(dlg->StudyEdit(0, false)->toPlainText().isEmpty());
  EXPECT_EQ(dlg->StudyEdit(1, false)->toPlainText(), "plain words");
  dlg->SelectStudyItem(1);
  EXPECT_FALSE(dlg->NextStudyItem() && dlg->GetCurrentStudyItem() != 1);  // item 0 is empty: 1 is the only one
  dlg->OnCommand(IDC_SPEAK_WAVE);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].first, std::vector<std::string>{"plain words"});
}

TEST_F(DialogTest, PageButtonsFollowTheLastUsedPage) {
  Open(1);
  dlg->OnCommand(IDC_MODE_STUDY);
  EXPECT_FALSE(dlg->Control(IDC_FIRST_PAGE)->isEnabled());
  EXPECT_FALSE(dlg->Control(IDC_LAST_PAGE)->isEnabled());
  EXPECT_TRUE(dlg->Control(IDC_NEXT_PAGE)->isEnabled());
  for (int i = 0; i < 25; ++i) dlg->OnCommand(IDC_NEXT_PAGE);
  EXPECT_EQ(dlg->GetCurrentPage(), 19);
  EXPECT_FALSE(dlg->Control(IDC_NEXT_PAGE)->isEnabled());
  dlg->OnCommand(IDC_FIRST_PAGE);  // empty pages: the last used page falls back to 0
  EXPECT_EQ(dlg->GetCurrentPage(), 0);
  EXPECT_FALSE(dlg->Control(IDC_LAST_PAGE)->isEnabled());
  dlg->SetPair(12, "  ", "   ");  // only spaces on page three: still empty
  dlg->OnCommand(IDC_FIRST_PAGE);
  EXPECT_FALSE(dlg->Control(IDC_LAST_PAGE)->isEnabled());
  EXPECT_EQ(dlg->Control(IDC_PAGE_LABEL)->property("text").toString(), "1/1");
  dlg->SetPair(12, "", "");
  dlg->SetPair(7, "on page two", "");
  dlg->OnCommand(IDC_FIRST_PAGE);
  EXPECT_TRUE(dlg->Control(IDC_LAST_PAGE)->isEnabled());
  EXPECT_EQ(dlg->Control(IDC_PAGE_LABEL)->property("text").toString(), "1/2");
  dlg->OnCommand(IDC_LAST_PAGE);
  EXPECT_EQ(dlg->GetCurrentPage(), 1);
  // Next and previous go round the used pages past empty and blank items.
  dlg->SetPair(2, "first", "");
  dlg->SetPair(4, "   ", "only spaces");
  dlg->SetPair(9, "", "right only");
  dlg->SelectStudyItem(7);
  EXPECT_TRUE(dlg->NextStudyItem());
  EXPECT_EQ(dlg->GetCurrentStudyItem(), 2);
  EXPECT_EQ(dlg->GetCurrentPage(), 0);
  EXPECT_TRUE(dlg->PreviousStudyItem());
  EXPECT_EQ(dlg->GetCurrentStudyItem(), 7);
  boxes.Answer(IDNO);  // not saved
  dlg->OnCommand(IDC_NEW);  // nothing left: no item to go to
  EXPECT_FALSE(dlg->NextStudyItem());
}

TEST_F(DialogTest, DroppedDocumentsBecomeRowsAndAreSpokenInOrder) {
  orv::test::TempDir work;
  orv::WriteProfileString("Profile", "TempPath", work.path());
  orv::test::TempDir dir;
  Open(1);
  ASSERT_TRUE(dlg->Control(IDC_MODE_DOCUMENTS)->isEnabled());
  dlg->OnCommand(IDC_MODE_DOCUMENTS);
  ASSERT_EQ(dlg->GetMode(), 3);
  const std::string text = dir.File("first.txt", std::string("One two."));
  const std::string mail = dir.File("second.eml", std::string("Subject: Hi\n\nThree four.\n"));
  const std::string other = dir.File("picture.png", std::string("\x89PNG"));
  // The progress window names the file being added while it is added.
  QStringList progressShown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<CProgressDlg*>(w); progress && !progress->MessageShown().isEmpty())
        if (progressShown.isEmpty() || progressShown.back() != progress->MessageShown())
          progressShown << progress->MessageShown();
  });
  watch.start(0);
  dlg->DropDocuments({text, other, mail});
  watch.stop();
  ASSERT_FALSE(progressShown.isEmpty());
  EXPECT_EQ(progressShown.front(), "Adding first.txt");
  EXPECT_EQ(progressShown.back(), "Adding second.eml");
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgDocumentsRefused});
  QTreeWidget* list = dlg->DocumentList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "first.txt");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "  1 KB");
  EXPECT_EQ(list->topLevelItem(1)->text(2), "Mail");
  EXPECT_EQ(ReadFile(dlg->DocumentWorkFile(1).toStdString()), "Subject.\nHi.\nBody.\nThree four.\n");

  // Reads until the reading ends by itself or `stopAfter` documents were
  // started (then the user stops it); the rows in the order they were read.
  const auto readAloud = [&](size_t stopAfter) {
    dlg->OnCommand(IDC_SPEAK);
    std::vector<int> spoken;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int idle = 0; idle < 5 && std::chrono::steady_clock::now() < bound;) {
      clock.Advance(20);
      device->Pump();
      std::this_thread::yield();
      QApplication::processEvents();
      if (dlg->CurrentDocument() >= 0 && (spoken.empty() || spoken.back() != dlg->CurrentDocument()))
        spoken.push_back(dlg->CurrentDocument());
      if (spoken.size() == stopAfter) dlg->OnCommand(IDC_STOP);
      const bool quiet = dlg->Engine()->IsStopped() && dlg->Engine()->Speaker()->IsIdle();
      idle = quiet && dlg->CurrentDocument() < 0 ? idle + 1 : 0;
    }
    return spoken;
  };
  // Nothing selected: speaking selects every row and reads them in order,
  // round and round until stopped.
  EXPECT_EQ(readAloud(4), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_FALSE(dlg->IsContinuing());
  // One selected document is read once.
  list->clearSelection();
  list->topLevelItem(1)->setSelected(true);
  EXPECT_EQ(readAloud(0), std::vector<int>{1});

  // New asks before emptying the list; No keeps it.
  boxes.clear();
  boxes.Answer(IDNO);
  dlg->OnCommand(IDC_NEW);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgClearDocuments});
  EXPECT_EQ(list->topLevelItemCount(), 2);
  // Deleting rows keeps the numbers: the next document takes number 2.
  list->clearSelection();
  list->topLevelItem(0)->setSelected(true);
  boxes.Answer(IDYES);
  dlg->DeleteSelectedDocuments();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  dlg->DropDocuments({text});
  EXPECT_TRUE(dlg->DocumentWorkFile(1).endsWith("Speech2.txt"));
}

// Opens an editor's context menu the way the user does and hands back what
// it offered: (command, enabled) and where it opened.
struct ShownMenu {
  std::vector<std::pair<int, bool>> items;
  std::vector<QString> texts;
  QPoint at;
};
ShownMenu OpenMenu(QWidget* receiver, bool keyboard, int chooseCommand = 0) {
  ShownMenu shown;
  SetMenuRunnerForTest([&](QMenu& menu, const QPoint& at) -> QAction* {
    shown.at = at;
    QAction* chosen = nullptr;
    for (QAction* a : menu.actions()) {
      if (a->isSeparator()) continue;
      shown.items.push_back({a->data().toInt(), a->isEnabled()});
      shown.texts.push_back(a->text());
      if (a->data().toInt() == chooseCommand) chosen = a;
    }
    return chosen;
  });
  QContextMenuEvent event(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, QPoint(5, 5),
                          receiver->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(receiver, &event);
  SetMenuRunnerForTest({});
  return shown;
}
ShownMenu OpenEditMenu(QTextEdit* edit, bool keyboard, int chooseCommand = 0) {
  return OpenMenu(keyboard ? static_cast<QWidget*>(edit) : edit->viewport(), keyboard, chooseCommand);
}

bool Enabled(const ShownMenu& m, int id) {
  for (const auto& [command, on] : m.items)
    if (command == id) return on;
  ADD_FAILURE() << "no item " << id;
  return false;
}

TEST_F(DialogTest, EditMenusOfThePadAndTheStudyTexts) {
  Open(1);
  QTextEdit* pad = dlg->TextPad();
  // An empty pad: nothing to select, cut or undo; the texts are ours.
  ShownMenu m = OpenEditMenu(pad, false);
  ASSERT_EQ(m.items.size(), 6u);
  EXPECT_EQ(m.texts.back(), "Select all");
  EXPECT_FALSE(Enabled(m, ID_EDIT_SELECT_ALL) || Enabled(m, ID_EDIT_CUT) || Enabled(m, ID_EDIT_UNDO));
  Type("One two three", 4);
  const QPoint caret = pad->cursorRect().bottomLeft();
  m = OpenEditMenu(pad, true, ID_EDIT_SELECT_ALL);
  // By keyboard the menu opens at the caret.
  EXPECT_EQ(m.at, caret);
  EXPECT_TRUE(Enabled(m, ID_EDIT_SELECT_ALL));
  EXPECT_TRUE(static_cast<MyRichEditCtrl*>(pad)->IsAllSelected());
  m = OpenEditMenu(pad, false, ID_EDIT_CLEAR);  // everything selected: select all is off, delete on
  EXPECT_FALSE(Enabled(m, ID_EDIT_SELECT_ALL));
  EXPECT_TRUE(Enabled(m, ID_EDIT_CLEAR) && Enabled(m, ID_EDIT_COPY));
  EXPECT_EQ(pad->toPlainText(), "");
  EXPECT_TRUE(Enabled(OpenEditMenu(pad, false), ID_EDIT_UNDO));

  // A rich clipboard goes in as its text only, through the menu and the button.
  auto* rich = new QMimeData;
  rich->setHtml("<b>Bold</b> words");
  rich->setText("Bold words");
  QApplication::clipboard()->setMimeData(rich);
  OpenEditMenu(pad, false, ID_EDIT_PASTE);
  EXPECT_EQ(pad->toPlainText(), "Bold words");
  EXPECT_FALSE(pad->document()->toHtml().contains("font-weight:700"));

  // A study text's menu has no select all; its paste is plain too.
  dlg->OnCommand(IDC_MODE_STUDY);
  QTextEdit* left = dlg->StudyEdit(0, false);
  m = OpenEditMenu(left, false, ID_EDIT_PASTE);
  EXPECT_EQ(m.items.size(), 5u);
  EXPECT_EQ(m.texts.front(), "Undo");
  EXPECT_EQ(left->toPlainText(), "Bold words");
  EXPECT_FALSE(left->document()->toHtml().contains("font-weight:700"));
}

TEST_F(DialogTest, StudyTextsKeepTheirLimitsColoursAndRefuseABackslash) {
  EXPECT_EQ(StudyTextLimit(120), 130);
  EXPECT_EQ(StudyTextLimit(30), 200);
  Open(2);
  QTextEdit* left = dlg->StudyEdit(1, false);
  QTextEdit* right = dlg->StudyEdit(1, true);
  left->setFocus();
  left->setPlainText(QString(120, 'a'));
  right->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(static_cast<SpeechStudyEditCtrl*>(right)->GetLimitText(), 130);
  // Pasting beyond the limit keeps what fits.
  QApplication::clipboard()->setText(QString(200, 'b'));
  dlg->OnEditCommand(5036);
  EXPECT_EQ(right->toPlainText(), QString(130, 'b'));
  // The current item's left text stands out.
  left->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(dlg->GetCurrentStudyItem(), 1);
  EXPECT_EQ(left->palette().color(QPalette::Base), QColor(255, 194, 76));
  EXPECT_EQ(dlg->StudyEdit(0, false)->palette().color(QPalette::Base), QColor(Qt::white));
  // Only the column with the focus shows its selections (a hidden one is
  // drawn in the edit's own colours); a right text taking the focus starts
  // every right text with an empty selection at 0.
  const auto shownColumn = [&](bool rightColumn) {
    int shown = 0;
    for (int row = 0; row < kStudyRows; ++row)
      shown += static_cast<SpeechStudyEditCtrl*>(dlg->StudyEdit(row, rightColumn))->IsSelectionShown();
    return shown;
  };
  const auto highlightHidden = [](QTextEdit* e) {
    const QPalette p = e->palette();
    return p.color(QPalette::Inactive, QPalette::Highlight) == p.color(QPalette::Inactive, QPalette::Base);
  };
  EXPECT_EQ(shownColumn(false), kStudyRows);
  EXPECT_EQ(shownColumn(true), 0);
  EXPECT_TRUE(highlightHidden(right));
  right->selectAll();
  left->selectAll();
  dlg->StudyEdit(3, true)->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(shownColumn(false), 0);
  EXPECT_EQ(shownColumn(true), kStudyRows);
  EXPECT_FALSE(right->textCursor().hasSelection());
  EXPECT_EQ(right->textCursor().position(), 0);
  EXPECT_TRUE(left->textCursor().hasSelection());  // kept, only not drawn
  EXPECT_TRUE(highlightHidden(left));
  EXPECT_FALSE(highlightHidden(right));
  left->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(shownColumn(false), kStudyRows);
  EXPECT_EQ(shownColumn(true), 0);
  EXPECT_FALSE(highlightHidden(left));
  EXPECT_EQ(left->palette().color(QPalette::Base), QColor(255, 194, 76));

  // A full pair takes nothing more.
  QTest::keyClick(left, Qt::Key_End);
  QTest::keyClicks(left, "xyz");
  EXPECT_EQ(left->toPlainText(), QString(120, 'a'));
  // A longer text from a study file is shown whole, never cut.
  dlg->SetPair(10, QString(240, 'c'), "d");
  dlg->SelectStudyItem(10);
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), QString(240, 'c'));
  dlg->SelectStudyItem(1);
  // A backslash puts the text back under an English interface...
  QTextEdit* other = dlg->StudyEdit(3, false);
  other->setFocus();
  QTest::keyClicks(other, "a\\b");
  QApplication::processEvents();
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgNoBackslash});
  EXPECT_EQ(other->toPlainText(), "ab");
  // ...and is the yen sign under the Japanese one.
  boxes.clear();
  app.m_nUiLanguage = 2;
  QTest::keyClicks(dlg->StudyEdit(2, false), "C:\\");
  QApplication::processEvents();
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(dlg->StudyEdit(2, false)->toPlainText(), "C:\\");
}

TEST(Samples, NamesByLanguage) {
  orv::ResourceModule* previous = orv::SetCurrentResources(&LibraryResources("English"));
  struct {
    const char* language;
    const char* text;
  } texts[] = {{"Japanese", "Speech_jpn.rtf"}, {"Korean", "Speech_kor.rtf"}, {"Russian", "Speech_rus.rtf"},
               {"Dutch", "Speech_eng.rtf"}, {"", "Speech_eng.rtf"}};
  for (const auto& t : texts) EXPECT_EQ(SampleTextName(t.language), t.text) << t.language;
  struct {
    const char *ui, *voice, *file;
  } studies[] = {{"Japanese", "English", "Study_Speech_jpn_eng.hlf"},
                 {"German", "Russian", "Study_Speech_ger_rus.hlf"},
                 {"Japanese", "Japanese", "Study_Speech_eng_eng.hlf"},  // no voice code for Japanese
                 {"Chinese", "French", "Study_Speech_eng_eng.hlf"}};
  for (const auto& t : studies) EXPECT_EQ(SampleStudyName(t.ui, t.voice), t.file) << t.ui << t.voice;
  orv::SetCurrentResources(previous);
}

TEST_F(DialogTest, SamplesLoadAtStartOnceAndAMissingOneIsNoError) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString speech = documents + "/Orvatell/Speech/Speech", study = documents + "/Orvatell/Speech/Study";
  QDir().mkpath(speech);
  QDir().mkpath(study);
  {
    std::ofstream(QString(speech + "/Speech_eng.rtf").toStdString()) << "{\\rtf1\\ansi Sample {\\b text}.}";
    std::vector<StudyPairBlobs> pairs(1);
    pairs[0].left = "{\\rtf1 apple}";
    pairs[0].right = "{\\rtf1 Apfel}";
    std::ofstream(QString(study + "/Study_Speech_eng_eng.hlf").toStdString(), std::ios::binary)
        << WriteStudyBytes(1, pairs);
  }
  Open(1, 1);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "Sample text.");
  EXPECT_FALSE(dlg->TextPad()->document()->isModified());
  dlg->TextPad()->setPlainText("Mine");
  dlg->OnCommand(IDC_MODE_STUDY);
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "apple");
  EXPECT_TRUE(dlg->CurrentStudyFile().isEmpty());  // a sample is never saved over
  dlg->SetPair(0, "pear", "Birne");
  // Each sample once per run: going back changes nothing.
  dlg->OnCommand(IDC_MODE_TEXT);
  dlg->OnCommand(IDC_MODE_STUDY);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "Mine");
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "pear");
  dlg.reset();
  // Without the flag nothing is loaded; without the files nothing and no message.
  Open(1, 0);
  EXPECT_TRUE(dlg->TextPad()->toPlainText().isEmpty());
  dlg.reset();
  QDir(documents + "/Orvatell/Speech").removeRecursively();
  Open(2, 1);
  EXPECT_TRUE(dlg->StudyEdit(0, false)->toPlainText().isEmpty());
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(DialogTest, AStudyFileOpenedAtStartIsNeverReplacedByTheSample) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString study = documents + "/Orvatell/Speech/Study";
  QDir().mkpath(study);
  orv::test::TempDir mine;
  std::vector<StudyPairBlobs> sample(1), own(1);
  sample[0].left = "{\\rtf1 apple}";
  own[0].left = "{\\rtf1 cherry}";
  own[0].right = "{\\rtf1 Kirsche}";
  std::ofstream(QString(study + "/Study_Speech_eng_eng.hlf").toStdString(), std::ios::binary) << WriteStudyBytes(1, sample);
  const std::string path = mine.File("mine.hlf", WriteStudyBytes(1, own));
  // As the main program opens it for a study file given to it: mode 2, load at start.
  Open(2, 1, path);
  ASSERT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "cherry");
  // Over to the text pad and back, by the mode buttons.
  QTest::mouseClick(dlg->Control(IDC_MODE_TEXT), Qt::LeftButton);
  ASSERT_EQ(dlg->GetMode(), 1);
  QTest::mouseClick(dlg->Control(IDC_MODE_STUDY), Qt::LeftButton);
  ASSERT_EQ(dlg->GetMode(), 2);
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "cherry");
  EXPECT_EQ(dlg->StudyEdit(0, true)->toPlainText(), "Kirsche");
  EXPECT_FALSE(dlg->IsModified());
  // Saving writes what the user sees into the user's file.
  chosen.push_back({QString::fromStdString(path), 0});
  boxes.Answer(IDYES);  // replace the file
  QTest::mouseClick(dlg->Control(IDC_SAVE), Qt::LeftButton);
  ASSERT_EQ(chooserCalls.back().proposed, QString::fromStdString(path));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("cherry"), std::string::npos);
  EXPECT_EQ(bytes.find("apple"), std::string::npos);
  // A file the dialog refuses (made for the Japanese interface): what the
  // user then types on the study page stays too.
  dlg.reset();
  boxes.clear();
  Open(2, 1, mine.File("japanese.hlf", WriteStudyBytes(2, own)));
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgStudyRefused});
  dlg->StudyEdit(0, false)->setFocus();
  QTest::keyClicks(dlg->StudyEdit(0, false), "plum");
  QTest::mouseClick(dlg->Control(IDC_MODE_TEXT), Qt::LeftButton);
  QTest::mouseClick(dlg->Control(IDC_MODE_STUDY), Qt::LeftButton);
  EXPECT_EQ(dlg->StudyEdit(0, false)->toPlainText(), "plum");
  QDir(documents + "/Orvatell/Speech").removeRecursively();
}

TEST(DocumentColumns, SortOrderAndProfileLayout) {
  struct {
    int column;
    const char *a, *b;
    bool japanese;
    int order;
  } cases[] = {
      {kColSize, "1,024 KB", "999 KB", false, 1},  // by number, not by text
      {kColSize, "  1 KB", "  1 KB", false, 0},
      {kColDate, "03/04/2005 10:00", "28/02/2005 23:59", false, 1},  // April after February
      {kColDate, "2005/02/28 23:59", "2005/04/03 10:00", true, -1},
      {kColDate, "03/04/2005 10:00", "28/02/2005 23:59", true, -1},  // as they stand
      {kColName, "b.txt", "a.txt", false, 1},
  };
  for (const auto& c : cases) {
    const int order = CompareDocumentTexts(c.column, c.a, c.b, c.japanese);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " " << c.b;
  }
  DocumentColumns layout = ParseDocumentColumns("120,-1,80,150", "0,1,2,3");
  EXPECT_EQ(layout.widths, (std::array<int, 4>{120, -1, 80, 150}));
  layout = ParseDocumentColumns("200,90", "3,2,1,0");
  EXPECT_EQ(layout.widths, (std::array<int, 4>{200, 90, 90, 90}));  // the last one serves for the rest
  EXPECT_EQ(layout.positions, (std::array<int, 4>{3, 2, 1, 0}));
  for (const char* broken : {"0,1", "0,0,1,2", "9,1,2,3", ""})
    EXPECT_EQ(ParseDocumentColumns("1,2,3,4", broken).positions, (std::array<int, 4>{0, 1, 2, 3})) << broken;
  EXPECT_EQ(FormatDocumentColumns(layout), (std::pair<QString, QString>{"200,90,90,90", "3,2,1,0"}));
}

struct DocumentListTest : DialogTest {
  orv::test::TempDir work, dir;
  QStringList files;
  void SetUp() override {
    DialogTest::SetUp();
    orv::WriteProfileString("Profile", "TempPath", work.path());
    orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", "");
    orv::WriteProfileString("Profile", "COL_POS_SPEECH", "");
    CSpeechListCtrl::ForgetLastSortForTest();
  }
  // Text documents of the given sizes, each a day older than the one before.
  void Drop(const std::vector<std::pair<std::string, size_t>>& docs) {
    std::vector<std::string> paths;
    int age = 0;
    for (const auto& [name, size] : docs) {
      const std::string path = dir.File(name, std::string(size, 'a') + "\n");
      std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(24 * ++age));
      paths.push_back(path);
    }
    dlg->DropDocuments(paths);
  }
  QStringList Names() {
    QStringList names;
    for (int row = 0; row < dlg->DocumentList()->topLevelItemCount(); ++row)
      names << dlg->DocumentList()->topLevelItem(row)->text(0);
    return names;
  }
  void ClickHeader(int column) {
    QApplication::processEvents();  // the header's new geometry
    QHeaderView* header = dlg->DocumentList()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  }
  ShownMenu ListMenu(int choose = 0) { return OpenMenu(dlg->DocumentList()->viewport(), false, choose); }
};

// Damaged and hostile documents: each is refused with its message or taken
// with the text it holds.
TEST_F(DocumentListTest, DamagedDocumentsAreRefusedOrTakenWithTheTextTheyHold) {
  Open(3);
  std::string control32(32, '\x01'), control33(33, '\x01');
  control32 += std::string(1024 - 32, 'a');  // 32 x 32 = 1024: still text
  control33 += std::string(1024 - 33, 'a');  // 33 x 32 > 1024: binary
  const struct {
    const char* name;
    std::string bytes;
    int message;                     // 0: none
    std::optional<std::string> work;  // the work copy; none: no row
  } cases[] = {
      {"control32.txt", control32, 0, control32},
      {"control33.txt", control33, kMsgDocumentsRefused, std::nullopt},
      {"empty.txt", "", 0, ""},
      {"html.eml", "Content-Type: text/html\n\n<p>Hi</p>\n", kMsgDocumentsRefused, std::nullopt},
      {"noheader.eml", "just words\nwithout any header\n", kMsgDocumentNotConverted, std::nullopt},
      {"empty.eml", "", kMsgDocumentNotConverted, std::nullopt},
      {"cut.eml",
       "Subject: Cut\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nHello",
       0, "Subject.\nCut.\nBody.\nHello\n"},
      {"badbase64.eml", "Subject: B\nContent-Transfer-Encoding: base64\n\n!!@@##\n", 0, "Subject.\nB.\nBody.\n"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    const int before = dlg->DocumentList()->topLevelItemCount();
    dlg->DropDocuments({dir.File(c.name, c.bytes)});
    const int rows = dlg->DocumentList()->topLevelItemCount();
    EXPECT_EQ(boxes.ids(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.name;
    ASSERT_EQ(rows - before, c.work ? 1 : 0) << c.name;
    if (c.work) EXPECT_EQ(ReadFile(dlg->DocumentWorkFile(rows - 1).toStdString()), *c.work) << c.name;
  }
}

// Documents dropped from the desktop whose names are no UTF-8 (CP1252 and
// CP932 bytes, sent as percent escapes): each becomes a row showing its
// name with a replacement character, spoken from a work copy of its text.
TEST_F(DocumentListTest, DroppedDocumentsWithNamesInOtherEncodingsAreTaken) {
  Open(3);
  const struct {
    const char* what;
    std::string stem;
  } names[] = {{"CP1252", "caf\xe9"}, {"CP932", "\x83\x65\x83\x58\x83\x67"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.what);
    boxes.clear();
    const std::string path = dir.File(n.stem + ".txt", std::string("Hello ") + n.what + "\n");
    QMimeData data;
    data.setUrls({QUrl::fromEncoded(orv::FileUrl(path).toEncoded())});
    QWidget* port = dlg->DocumentList()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &drop);
    EXPECT_TRUE(boxes.ids().empty());
    const int rows = dlg->DocumentList()->topLevelItemCount();
    ASSERT_GE(rows, 1);
    EXPECT_EQ(dlg->DocumentList()->topLevelItem(rows - 1)->text(0), orv::ShownName(n.stem + ".txt"));
    EXPECT_EQ(ReadFile(dlg->DocumentWorkFile(rows - 1).toStdString()), std::string("Hello ") + n.what + "\n");
  }
}

// A text file or mail over the size limit is not taken (it would be read
// whole into memory): the user is told which; one at the limit is taken.
TEST_F(DocumentListTest, DocumentsOverTheSizeLimitAreRefusedByName) {
  Open(3);
  // Text at the head (the binary test reads it), the rest a hole on disk.
  const auto sized = [&](const char* name, const std::string& head, int64_t size) {
    const std::string path = dir.File(name, head);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  };
  const std::string text(1024, 'a'), mail = "Subject: Big\n\n" + std::string(1024, 'b');
  dlg->DropDocuments({sized("huge.txt", text, kDocumentLimit + 1), sized("huge.eml", mail, kDocumentLimit + 1),
                      dir.File("small.txt", "Small.\n")});
  ASSERT_EQ(boxes.ids(), std::vector<int>{kMsgDocumentsTooLarge});
  EXPECT_NE(boxes.shown().front().text.find("\nhuge.txt\nhuge.eml"), std::string::npos) << boxes.shown().front().text;
  CSpeechListCtrl* list = dlg->DocumentList();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(kColName), "small.txt");

  boxes.clear();
  dlg->DropDocuments({sized("limit.txt", text, kDocumentLimit)});
  EXPECT_TRUE(boxes.ids().empty());
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(QFileInfo(dlg->DocumentWorkFile(1)).size(), kDocumentLimit);
}

TEST_F(DocumentListTest, HeaderClicksSortAndTheLayoutIsKept) {
  orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", "120,-1,80,150");
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  EXPECT_TRUE(list->isColumnHidden(kColSize));
  ClickHeader(kColName);  // an empty list: nothing to sort
  EXPECT_EQ(list->SortColumn(), -1);
  list->setColumnHidden(kColSize, false);
  list->setColumnWidth(kColSize, 70);
  Drop({{"b.txt", 2000}, {"c.txt", 10}, {"a.txt", 1500000}});
  ClickHeader(kColName);
  EXPECT_EQ(Names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  ClickHeader(kColName);
  EXPECT_EQ(Names(), (QStringList{"c.txt", "b.txt", "a.txt"}));
  ClickHeader(kColSize);  // another column starts ascending, by number
  EXPECT_EQ(Names(), (QStringList{"c.txt", "b.txt", "a.txt"}));
  EXPECT_EQ(list->topLevelItem(2)->text(kColSize), "  1,465 KB");
  ClickHeader(kColDate);  // the oldest first
  EXPECT_EQ(Names(), (QStringList{"a.txt", "c.txt", "b.txt"}));
  // The document being spoken stays the same document after a sort.
  list->topLevelItem(0)->setSelected(true);
  dlg->OnCommand(IDC_SPEAK);
  ClickHeader(kColDate);
  EXPECT_EQ(list->topLevelItem(dlg->CurrentDocument())->text(0), "a.txt");
  // A click into the list stops the reading and forgets the current document.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
  EXPECT_TRUE(dlg->Engine()->IsStopped());
  EXPECT_EQ(dlg->CurrentDocument(), -1);
  // Moved and hidden columns go into the profile when the dialog closes.
  list->header()->moveSection(list->header()->visualIndex(kColDate), 0);
  list->setColumnHidden(kColType, true);
  dlg.reset();
  EXPECT_EQ(orv::GetProfileString("Profile", "COL_WIDTH_SPEECH", ""), "120,70,-1,150");
  EXPECT_EQ(orv::GetProfileString("Profile", "COL_POS_SPEECH", ""), "1,2,3,0");
  Open(3);
  EXPECT_EQ(dlg->DocumentList()->header()->visualIndex(kColDate), 0);
  EXPECT_TRUE(dlg->DocumentList()->isColumnHidden(kColType));
}

// A double click on a divider fits the column to its longest text, so that
// no row is cut short with "..." (the name column has the icon beside it);
// away from a divider it does nothing.
TEST_F(DocumentListTest, ADoubleClickOnADividerFitsTheColumnToItsTexts) {
  orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", "30,20,80,150");
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  Drop({{"a document with a rather long name.txt", 20}, {"b.txt", 2000000}});
  QApplication::processEvents();
  QHeaderView* header = list->header();
  const QFontMetrics metrics(list->font());
  const auto divider = [&](int column) {
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
  };
  const auto widest = [&](int column) {
    int width = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      width = std::max(width, metrics.horizontalAdvance(list->topLevelItem(row)->text(column)));
    return width;
  };
  const int before = list->columnWidth(kColSize);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider(kColSize).x() - 12, divider(kColSize).y()));
  EXPECT_EQ(list->columnWidth(kColSize), before) << "not on a divider";
  const struct {
    int column, beside;  // beside: room the row's icon takes
  } cases[] = {{kColName, 16}, {kColSize, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider(c.column));
    QApplication::processEvents();
    // 6 pixels each side of the text.
    EXPECT_GE(list->columnWidth(c.column), widest(c.column) + c.beside + 12);
    EXPECT_LE(list->columnWidth(c.column), std::max(widest(c.column) + 40, header->sectionSizeHint(c.column)));
  }
}

// The row that has the keyboard's focus is framed while the list has the
// focus, so the keys' place can be seen; without the focus nothing frames it.
TEST_F(DocumentListTest, TheFocusedRowIsFramedWhileTheListHasTheFocus) {
  orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", "120,70,80,150");
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  Drop({{"a.txt", 20}, {"b.txt", 20}, {"c.txt", 20}});
  list->setCurrentItem(list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
  list->clearSelection();
  dlg->activateWindow();
  list->setFocus();
  QTRY_VERIFY(list->hasFocus());
  QRect row = list->visualItemRect(list->topLevelItem(1));
  row.setRight(list->header()->length() - 1);
  const QImage focused = list->viewport()->grab().toImage();
  list->clearFocus();
  QTRY_VERIFY(!list->hasFocus());
  const QImage unfocused = list->viewport()->grab().toImage();
  int differing = 0;
  for (int x = row.left(); x <= row.right(); ++x)
    for (int y : {row.top(), row.bottom()}) differing += focused.pixel(x, y) != unfocused.pixel(x, y);
  EXPECT_GT(differing, row.width() / 2) << "the row's edges are drawn";
  // Other rows look the same either way.
  const QRect other = list->visualItemRect(list->topLevelItem(0));
  EXPECT_EQ(focused.copy(other.adjusted(0, 0, 0, -1)), unfocused.copy(other.adjusted(0, 0, 0, -1)));
  // The frame moves with the keys and leaves nothing behind.
  list->setFocus();
  QTRY_VERIFY(list->hasFocus());
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex().row(), 2);
  const QImage moved = list->viewport()->grab().toImage();
  EXPECT_EQ(moved.copy(row), unfocused.copy(row));
}

TEST_F(DocumentListTest, TheLastSortedColumnIsRememberedAcrossTheRun) {
  orv::WriteProfileString("Profile", "COL_WIDTH_SPEECH", "120,70,80,150");
  Open(3);
  Drop({{"b.txt", 1}, {"a.txt", 1}, {"c.txt", 1}});
  ClickHeader(kColName);
  EXPECT_EQ(Names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  // The next list of the run: the same column again reverses the order...
  dlg.reset();
  Open(3);
  Drop({{"b.txt", 1}, {"a.txt", 1}, {"c.txt", 1}});
  ClickHeader(kColName);
  EXPECT_EQ(Names(), (QStringList{"c.txt", "b.txt", "a.txt"}));
  EXPECT_TRUE(dlg->DocumentList()->SortDescending());
  // ...and another column starts ascending.
  ClickHeader(kColDate);
  EXPECT_EQ(Names(), (QStringList{"c.txt", "a.txt", "b.txt"}));
  EXPECT_FALSE(dlg->DocumentList()->SortDescending());
}

TEST_F(DocumentListTest, PreviousAndNextStepThroughTheSelectedDocuments) {
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  Drop({{"1.txt", 300}, {"2.txt", 300}, {"3.txt", 300}});
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  dlg->UpdateControls();
  ASSERT_TRUE(dlg->Control(IDC_NEXT)->isEnabled());
  // Nothing read: the document to read next moves within the selection, wrapping.
  std::vector<int> rows;
  for (int id : {IDC_NEXT, IDC_NEXT, IDC_NEXT, IDC_PREVIOUS}) {
    dlg->OnCommand(id);
    rows.push_back(dlg->CurrentDocument());
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 0, 2}));
  EXPECT_EQ(list->selectedItems().size(), 2);
  // While a document is read, the reading goes over to the neighbour at once.
  const auto speaking = [&] {
    for (int i = 0; i < 500 && dlg->Engine()->IsStopped(); ++i) {
      clock.Advance(20);
      device->Pump();
      std::this_thread::yield();
      QApplication::processEvents();
    }
    return !dlg->Engine()->IsStopped();
  };
  dlg->OnCommand(IDC_SPEAK);
  ASSERT_TRUE(speaking());
  EXPECT_EQ(dlg->CurrentDocument(), 2);
  dlg->OnCommand(IDC_NEXT);
  EXPECT_EQ(dlg->CurrentDocument(), 0);
  EXPECT_TRUE(speaking());
  EXPECT_EQ(dlg->CurrentDocument(), 0);
  dlg->OnCommand(IDC_PREVIOUS);
  EXPECT_EQ(dlg->CurrentDocument(), 2);
  EXPECT_TRUE(speaking());
  dlg->OnCommand(IDC_STOP);
  EXPECT_EQ(dlg->CurrentDocument(), -1);
  // With one row selected the selection itself moves.
  list->clearSelection();
  list->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(list->SelectStep(1), 0);
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_EQ(list->selectedItems().size(), 1);
}

TEST_F(DocumentListTest, TheDocumentBeingReadIsForgottenOnAVoiceOrLanguageChangeAndAKeyRelease) {
  struct {
    const char* what;
    std::function<void(TalvexDlg&)> act;
  } cases[] = {
      {"voice", [](TalvexDlg& d) { QTest::keyClick(d.VoiceCombo(), Qt::Key_Down); }},
      {"language", [](TalvexDlg& d) { QTest::keyClick(d.LanguageCombo(), Qt::Key_Down); }},
      {"key release", [](TalvexDlg& d) { QTest::keyRelease(d.DocumentList(), Qt::Key_Shift); }},
  };
  for (const auto& c : cases) {
    Open(3);
    Drop({{"1.txt", 300}, {"2.txt", 300}});
    CSpeechListCtrl* list = dlg->DocumentList();
    list->topLevelItem(1)->setSelected(true);
    dlg->OnCommand(IDC_SPEAK);
    ASSERT_EQ(dlg->CurrentDocument(), 1) << c.what;
    c.act(*dlg);
    EXPECT_EQ(dlg->CurrentDocument(), -1) << c.what;
    dlg.reset();
  }
  // In the other modes nothing of the list changes.
  Open(1);
  QTest::keyClick(dlg->VoiceCombo(), Qt::Key_Down);
  EXPECT_EQ(dlg->CurrentDocument(), -1);
}

TEST_F(DocumentListTest, DeleteRemovesTheSelectedDocumentsWhereverTheFocusIsAndTheMenuKeyOpensAtTheFirst) {
  Open(3);
  Drop({{"1.txt", 10}, {"2.txt", 10}, {"3.txt", 10}});
  CSpeechListCtrl* list = dlg->DocumentList();
  list->topLevelItem(2)->setSelected(true);
  list->topLevelItem(1)->setSelected(true);
  const ShownMenu m = OpenMenu(list, true);
  EXPECT_EQ(m.at, QPoint(8, list->visualItemRect(list->topLevelItem(1)).top() + 4));
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  dlg->VolumeSlider()->setFocus();
  boxes.Answer(IDYES);
  QTest::keyClick(dlg->VolumeSlider(), Qt::Key_Delete);
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgRemoveDocuments});
  EXPECT_EQ(Names(), QStringList{"1.txt"});
}

TEST_F(DocumentListTest, AJisMailWithoutACharsetIsReadAsJapanese) {
  Open(3);
  // "Subject: <hiragana a>", a body line "<hiragana a> one" in JIS, no charset named.
  const std::string mail =
      "From: Taro <taro@example.jp>\r\nSubject: \x1B$B$\"\x1B(B\r\n\r\n\x1B$B$\"\x1B(B one\r\n";
  dlg->DropDocuments({dir.File("jis.eml", mail)});
  ASSERT_EQ(dlg->DocumentList()->topLevelItemCount(), 1);
  const std::string spoken = orv::test::ReadFile(dlg->DocumentWorkFile(0).toStdString());
  EXPECT_EQ(spoken.find('\x1B'), std::string::npos);
  EXPECT_EQ(spoken, "From.\ntaro@example.jp.\nSubject.\n\xE3\x81\x82.\nBody.\n\xE3\x81\x82 one\n");
}

TEST_F(DocumentListTest, ContextMenuSelectsInvertsAndDeletesWithTheirWorkCopies) {
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  ShownMenu m = ListMenu();
  ASSERT_EQ(m.items.size(), 5u);
  for (const auto& [id, on] : m.items) EXPECT_FALSE(on) << id;  // an empty list offers nothing
  Drop({{"1.txt", 1}, {"2.txt", 1}, {"3.txt", 1}, {"4.txt", 1}, {"5.txt", 1}});
  m = ListMenu(ID_DOC_SELECT_ALL);
  EXPECT_EQ(m.texts.front(), "Speak into sound files for Orvatell");
  EXPECT_EQ(list->selectedItems().size(), 5);
  EXPECT_FALSE(Enabled(ListMenu(), ID_DOC_SELECT_ALL));  // all selected already
  list->topLevelItem(1)->setSelected(false);
  list->topLevelItem(3)->setSelected(false);
  ListMenu(ID_DOC_INVERT);
  EXPECT_EQ(list->selectedItems().size(), 2);
  const QString work1 = dlg->DocumentWorkFile(1), work3 = dlg->DocumentWorkFile(3);
  ASSERT_TRUE(QFileInfo::exists(work1));
  // No keeps them; Yes removes both rows and their work copies.
  boxes.Answer(IDNO);
  ListMenu(ID_DOC_DELETE);
  EXPECT_EQ(list->topLevelItemCount(), 5);
  boxes.Answer(IDYES);
  ListMenu(ID_DOC_DELETE);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{kMsgRemoveDocuments, kMsgRemoveDocuments}));
  EXPECT_EQ(boxes.shown().back().text, "Remove the 2 selected documents from the list?");
  EXPECT_EQ(Names(), (QStringList{"1.txt", "3.txt", "5.txt"}));
  EXPECT_FALSE(QFileInfo::exists(work1) || QFileInfo::exists(work3));
  // A new document takes the next number, never a freed one.
  Drop({{"6.txt", 1}});
  EXPECT_TRUE(dlg->DocumentWorkFile(3).endsWith("Speech5.txt"));
  // One selected: the question names it.
  list->clearSelection();
  list->topLevelItem(0)->setSelected(true);
  ListMenu(ID_DOC_DELETE);  // the default button is No
  EXPECT_EQ(boxes.shown().back().text, "Remove \"1.txt\" from the list?");
  EXPECT_EQ(list->topLevelItemCount(), 4);
}

TEST_F(DocumentListTest, SendToPadReplacesInsertsAtTheTopOrAppends) {
  Open(3);
  CSpeechListCtrl* list = dlg->DocumentList();
  dlg->DropDocuments({dir.File("one.txt", std::string("One\r\nline two\r\n")),
                      dir.File("two.txt", std::string("Two"))});
  list->selectAll();
  int choice = -1;
  std::vector<int> asked;
  SetDialogRunnerForTest([&](QDialog& d) {
    auto& develop = dynamic_cast<CTalvexDevelopDlg&>(d);
    develop.InitDialog();
    asked.push_back(choice);
    if (choice < 0) return int(IDCANCEL);
    develop.Radio(choice)->click();
    return int(IDOK);
  });
  // An empty pad takes the documents without asking.
  ListMenu(ID_DOC_TO_PAD);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(dlg->GetMode(), 1);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "One\nline two\n\nTwo\n\n");
  struct {
    int choice;
    QString expected;
  } cases[] = {
      {-1, "X"},  // Cancel changes nothing
      {CTalvexDevelopDlg::kInsertAtTop, "One\nline two\n\nTwo\n\nX"},
      {CTalvexDevelopDlg::kAppend, "X\n\nOne\nline two\n\nTwo\n\n"},
      {CTalvexDevelopDlg::kReplace, "One\nline two\n\nTwo\n\n"},
  };
  for (const auto& c : cases) {
    dlg->OnCommand(IDC_MODE_DOCUMENTS);
    dlg->TextPad()->setPlainText("X");
    choice = c.choice;
    ListMenu(ID_DOC_TO_PAD);
    EXPECT_EQ(dlg->TextPad()->toPlainText(), c.expected) << c.choice;
    // One undo takes back everything the documents brought (and gives back what they replaced).
    dlg->OnCommand(5039);
    EXPECT_EQ(dlg->TextPad()->toPlainText(), "X") << c.choice;
  }
  EXPECT_EQ(asked.size(), 4u);
  SetDialogRunnerForTest({});
}

TEST_F(DocumentListTest, SpeakIntoWaveMakesOneFilePerSelectedDocumentTitledByItsName) {
  converter::SetSearchPathForTest({ORV_FAKE_CONVERTERS "/office"});
  const std::string longName = std::string(246, 'n') + ".txt";  // 250 characters
  const std::vector<std::string> docs{dir.File("one.txt", std::string("The first document.\n")),
                                     dir.File("report.doc", doctest_fixture::CompoundFile()),
                                     dir.File("skipped.txt", std::string("Not selected.\n")),
                                     dir.File(longName, std::string("A long name.\n"))};
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  const std::string title = std::string(200, 'n');
  // The name goes into the first title, under the Japanese interface into the second.
  const struct {
    int ui;
    std::vector<std::string> first, second;
  } cases[] = {
      {1, {"one", "report", title}, {"", "", ""}},
      {2, {"", "", ""}, {"one", "report", title}},
  };
  for (const auto& c : cases) {
    app.m_nUiLanguage = c.ui;
    imports.clear();
    Open(3);
    dlg->DropDocuments(docs);
    CSpeechListCtrl* list = dlg->DocumentList();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    auto* button = qobject_cast<QAbstractButton*>(dlg->Control(IDC_SPEAK_WAVE));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    for (int row : {0, 1, 3}) list->topLevelItem(row)->setSelected(true);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_EQ(imports.size(), 1u) << c.ui;
    const Imported& in = imports[0];
    EXPECT_EQ(in.kind, 1);
    ASSERT_EQ(in.paths.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(in.paths[i], folder + "/speech.wav" + std::to_string(i + 1) + ".wav");
      EXPECT_GT(in.sizes[i], 44u + 22050u) << i;  // more than half a second of 22 kHz 16-bit mono
    }
    EXPECT_EQ(in.first, c.first);
    EXPECT_EQ(in.second, c.second);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(boxes.ids().empty());
    // The converted document is spoken as its text, not its markup.
    orv::test::TempDir out;
    const std::u16string words = u"converted report";
    ASSERT_TRUE(dlg->Engine()->SpeakToWaveFile("", out.Path("ref.wav"), 22050, 16, 1, false, &words));
    EXPECT_NEAR(double(in.sizes[1]), double(std::filesystem::file_size(out.Path("ref.wav"))), in.sizes[1] * 0.05);

    // Nothing selected: nothing is spoken or sent (Alt+V).
    list->clearSelection();
    dlg->OnCommand(5037);
    EXPECT_EQ(imports.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/speech.wav1.wav"));
  }
  converter::SetSearchPathForTest({});
}

TEST_F(DocumentListTest, WordDocumentsWithoutAConverterAreRefusedUpFront) {
  orv::test::TempDir nothing;
  converter::SetSearchPathForTest({QString::fromStdString(nothing.path())});
  Open(3);
  converter::SetSearchPathForTest({});
  dlg->DropDocuments({dir.File("report.doc", doctest_fixture::CompoundFile()),
                      dir.File("note.txt", std::string("Note."))});
  EXPECT_EQ(Names(), QStringList{"note.txt"});
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgDocumentNotConverted});
}

TEST_F(DialogTest, WebTextGoesIntoThePadAndOnlyWebAddressesOpen) {
  // A one-answer server on the loopback address.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(server, 1);
  std::thread serve([server] {
    const int c = accept(server, nullptr, nullptr);
    if (c < 0) return;
    char buf[2048];
    ssize_t got = read(c, buf, sizeof buf);
    (void)got;
    const std::string body = "<html><body><p>Page text.</p></body></html>";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ssize_t sent = write(c, answer.data(), answer.size());
    (void)sent;
    close(c);
  });
  std::vector<QUrl> opened;
  SetUrlOpenerForTest([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  const QString address = QString("http://127.0.0.1:%1/page").arg(ntohs(addr.sin_port));
  SetWebDialogRunnerForTest([&](HpDlg& web) {
    EXPECT_TRUE(dlg->isMinimized());  // the speech dialog steps aside while the web dialog runs
    web.Address()->setCurrentText("javascript:alert(1)");
    EXPECT_FALSE(web.OnGo());
    web.Address()->setCurrentText("file:///etc/passwd");
    EXPECT_FALSE(web.OnTakeText());
    web.Address()->setCurrentText(address);
    EXPECT_TRUE(web.OnGo());
    EXPECT_TRUE(web.OnTakeText());
  });
  Open(1);
  Type("Before ", 7);
  dlg->OnCommand(IDC_WEB_TEXT);
  serve.join();
  close(server);
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "Before Page text.");
  dlg->OnCommand(5039);  // one undo takes the page text back
  EXPECT_EQ(dlg->TextPad()->toPlainText(), "Before ");
  EXPECT_EQ(boxes.ids(), (std::vector<int>{kMsgBadAddress, kMsgBadAddress}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), address);
  // The history keeps the address gone to, once.
  EXPECT_EQ(orv::GetProfileInt("URL", "count", 0), 1);
  EXPECT_EQ(orv::GetProfileString("URL", "1", ""), address.toStdString());
  EXPECT_FALSE(dlg->isMinimized());
  dlg->OnCommand(IDC_WEB_ADDRESS);
  EXPECT_EQ(opened.size(), 2u);
  SetUrlOpenerForTest({});
  SetWebDialogRunnerForTest({});
}

// A damaged history count (the largest number) gives the addresses that are
// there and the dialog opens and closes at once.
TEST_F(DialogTest, AWebHistoryWithADamagedCountKeepsItsAddresses) {
  orv::WriteProfileInt("URL", "count", 2147483647);
  orv::WriteProfileString("URL", "1", "https://a.example/");
  orv::WriteProfileString("URL", "3", "https://c.example/");
  orv::WriteProfileString("URL", "03", "https://not-a-number.example/");
  {
    HpDlg web([](const QString&) {});
    EXPECT_EQ(web.History(), (QStringList{"https://a.example/", "https://c.example/"}));
  }
  EXPECT_EQ(orv::GetProfileInt("URL", "count", 0), 2);
  EXPECT_EQ(orv::GetProfileString("URL", "2", ""), "https://c.example/");
  EXPECT_EQ(orv::GetProfileString("URL", "3", "gone"), "gone");
}

TEST_F(DialogTest, WebHistoryIsEditedAndFavouritesOpenOnlyWebAddresses) {
  const QStringList five = {"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/",
                            "https://e.example/"};
  orv::WriteProfileInt("URL", "count", 5);
  for (int i = 0; i < 5; ++i) orv::WriteProfileString("URL", std::to_string(i + 1), five[i].toStdString());
  std::vector<QUrl> opened;
  SetUrlOpenerForTest([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // Favourites: links in folders; only names ending in "url" in small letters.
  // (Names whose order is the same whether the machine sorts by character code or by its language.)
  const QString favorites = FavoritesFolder();
  QDir().mkpath(favorites + "/News");
  auto link = [&](const QString& name, const QString& address) {
    std::ofstream(QString(favorites + "/" + name).toStdString()) << "[InternetShortcut]\nURL=" << address.toStdString();
  };
  link("News/daily.url", "https://daily.example/today");
  link("shouting.URL", "https://loud.example/");
  link("trap.url", "javascript:alert(1)");
  link("passwd.url", "file:///etc/passwd");
  std::vector<QStringList> favouriteTrees;
  int step = 0;
  SetDialogRunnerForTest([&](QDialog& d) -> int {
    if (auto* edit = dynamic_cast<UrlDlg*>(&d)) {
      QListWidget* list = edit->List();
      EXPECT_FALSE(edit->Button(UrlDlg::IDC_DELETE)->isEnabled());  // nothing selected
      if (step++ == 0) {
        // Moves, two deletes (one refused), then Cancel: nothing changes.
        list->setCurrentRow(0);
        EXPECT_FALSE(edit->Button(UrlDlg::IDC_UP)->isEnabled());
        edit->OnDown();
        boxes.Answer(IDYES);
        edit->OnDelete();
        return QDialog::Rejected;
      }
      list->setCurrentRow(4);
      EXPECT_FALSE(edit->Button(UrlDlg::IDC_DOWN)->isEnabled());
      edit->OnUp();  // e before d
      for (int answer : {IDNO, IDYES, IDYES}) {
        list->setCurrentRow(1);
        boxes.Answer(answer);
        edit->OnDelete();
      }
      edit->OnOk();
      return QDialog::Accepted;
    }
    auto& fav = dynamic_cast<FavoritesDlg&>(d);
    QStringList tree;
    for (QTreeWidgetItemIterator it(fav.Tree()); *it; ++it) tree << (*it)->text(0);
    favouriteTrees.push_back(tree);
    const QString wanted = step == 2 ? "daily" : "trap";
    for (QTreeWidgetItemIterator it(fav.Tree()); *it; ++it)
      if ((*it)->text(0) == wanted) fav.Tree()->setCurrentItem(*it);
    fav.OnOk();
    return QDialog::Accepted;
  });
  SetWebDialogRunnerForTest([&](HpDlg& web) {
    EXPECT_EQ(web.History(), five);
    web.OnEditList();
    EXPECT_EQ(web.History(), five);
    web.Address()->setCurrentText("https://c.example/");
    web.OnEditList();
    EXPECT_EQ(web.History(), (QStringList{"https://a.example/", "https://e.example/", "https://d.example/"}));
    EXPECT_EQ(web.Address()->count(), 3);
    EXPECT_EQ(web.Address()->currentText(), "https://c.example/");  // a typed text stays
    // Going to an address that differs only in case adds nothing.
    web.Address()->setCurrentText("HTTPS://A.EXAMPLE/");
    EXPECT_TRUE(web.OnGo());
    EXPECT_EQ(web.History().size(), 3);
    step = 2;
    web.OnFavorites();
    EXPECT_EQ(web.History().back(), "https://daily.example/today");
    boxes.clear();
    step = 3;
    web.OnFavorites();
    EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgBadAddress});
  });
  Open(1);
  dlg->OnCommand(IDC_WEB_TEXT);
  ASSERT_EQ(favouriteTrees.size(), 2u);
  EXPECT_EQ(favouriteTrees[0], (QStringList{"News", "daily", "passwd", "trap"}));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].toString(), "https://daily.example/today");
  // Four entries stored: the fifth value is gone from the profile.
  EXPECT_EQ(orv::GetProfileInt("URL", "count", 0), 4);
  EXPECT_EQ(orv::GetProfileString("URL", "2", ""), "https://e.example/");
  EXPECT_EQ(orv::GetProfileString("URL", "5", "gone"), "gone");
  SetUrlOpenerForTest({});
  SetWebDialogRunnerForTest({});
  SetDialogRunnerForTest({});
}

}  // namespace

namespace {

// Progress windows whose Cancel is pressed at their n-th look (0: never).
struct CancelAt {
  explicit CancelAt(int at) {
    SetProgressFactory([this, at](QWidget*, bool) {
      struct P : IProgress {
        CancelAt* owner;
        int at;
        bool CheckCancel() override { return ++owner->checks == at; }
      };
      auto p = std::make_unique<P>();
      p->owner = this;
      p->at = at;
      return p;
    });
  }
  ~CancelAt() { SetProgressFactory(nullptr); }
  int checks = 0;
};

}  // namespace

// The page is fetched and converted off the window's thread: a server that
// drips is left with Cancel (no message), and a page that once froze the
// window (thousands of unclosed scripts) comes back as its text.
TEST(WebDialog, TakeTextRunsOffTheWindowThreadWithCancel) {
  orv::MessageBoxScript boxes;
  QStringList received;
  HpDlg web([&](const QString& text) { received << text; });
  {
    // The head says 4096 bytes; they come one every 200 ms.
    const std::string answer = talvex::test::Answer("200 OK", "text/html", std::string(4096, 'x'));
    talvex::test::LoopbackServer drip({answer}, answer.size() - 4096);
    CancelAt cancel(5);
    web.Address()->setCurrentText(drip.Url("/page"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(web.OnTakeText());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GE(cancel.checks, 5);
  }
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_TRUE(received.isEmpty());

  std::string page;
  for (int i = 0; i < 20000; ++i) page += "<script>";
  page += "<p>Kept text.</p>";
  talvex::test::LoopbackServer quadratic({talvex::test::Answer("200 OK", "text/html", page)});
  web.Address()->setCurrentText(quadratic.Url("/page"));
  EXPECT_TRUE(web.OnTakeText());
  EXPECT_EQ(received, QStringList{"Kept text."});
}

// The library's questions come as the skinned box with the button art of the
// language in force: Yes, No and Cancel visible, drawn and answering.
TEST(LibraryMessageBoxes, QuestionsShowTheirButtonsInEveryLanguage) {
  orv::MessageBoxHook hook = orv::SetMessageBoxHook(nullptr);
  RegisterSkinMessageBox();
  orv::ResourceModule* previous = orv::CurrentResources().empty() ? nullptr : &orv::CurrentResources();
  QImage englishYes;
  const QString folder = QStringLiteral(ORV_PICTURE_DIR);
  QDir().mkpath(folder);
  for (const char* language : {"English", "Japanese"}) {
    orv::SetCurrentResources(&LibraryResources(language));
    bool looked = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<CSkinMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      looked = true;
      for (int result : {IDYES, IDNO, IDCANCEL}) {
        CSkinButton* button = box->Button(result);
        EXPECT_TRUE(button->isVisible()) << language << " " << result;
        EXPECT_FALSE(button->FaceBitmap(ctl::ButtonFace::Normal).isNull()) << language << " " << result;
        EXPECT_GE(button->width(), 40) << language << " " << result;
      }
      QImage yes = box->Button(IDYES)->FaceBitmap(ctl::ButtonFace::Normal).toImage();
      if (englishYes.isNull()) englishYes = yes;
      else EXPECT_NE(yes, englishYes) << "the Japanese box shows its own Yes";
      EXPECT_TRUE(SaveWidgetPicture(*box, folder, QString("talvex_question_%1").arg(language), "speech_tests"));
      QTest::mouseClick(box->Button(IDNO), Qt::LeftButton);
    });
    EXPECT_EQ(orv::ShowMessageBoxId(11400, MB_YESNOCANCEL | MB_ICONQUESTION), IDNO) << language;
    EXPECT_TRUE(looked) << language;
  }
  orv::SetCurrentResources(previous);
  UnregisterSkinMessageBox();
  orv::SetMessageBoxHook(hook);
}
