// The main window's commands keep the user's work: a rename in progress
// holds its text and its folder whatever else the user does meanwhile, a
// click or a refused delete leaves the pending undo in place, a paste never
// finds recordings that were not copied, and recordings the program cannot
// handle are refused with their notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "foundation/controls/skinbutton.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/delete_voice.h"
#include "operations/delete_wave.h"
#include "operations/dialogs/notice_dialogs.h"
#include "operations/divide.h"
#include "operations/notices.h"
#include "operations/undo_manager.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/position_bar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/mainframe.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

using Titles = std::vector<std::string>;

const std::vector<FixtureRecording> kRows = {{"First", 4000, 2024, 3, 1, 9, 30},
                                             {"Second", 3000, 2024, 3, 2, 18, 5},
                                             {"Third", 2000, 2024, 3, 4, 7, 45}};

class KeptWork : public MainWindowTest {
 protected:
  // The window on a card of three recordings in folder 1 and an empty
  // folder 2; `prepare` runs on the written card before the start.
  void Start(const char* viewMode = "CLOSETRANS") {
    card = dir.Path("card") + "/";
    SetUpCard(kRows, 2, prepare);
    MainWindowTest::Start(viewMode);
  }
  void TearDown() override {
    app.reset();
    SetNoticePresenter(nullptr);
    CDeleteVoice::DeleteInstance();
    CDeleteWave::DeleteInstance();
    CDivide::DeleteInstance();
    CUndoManager::DeleteInstance();
    MainWindowTest::TearDown();
  }
  // A menu command or key, as the framework routes it: only when enabled.
  void Command(int id) {
    ASSERT_TRUE(view->IsCommandEnabled(id)) << "command " << id;
    view->OnCommand(id);
  }
  Titles OnDisk(int folderIndex = 0) {
    CVoiceDrive fresh;
    fresh.Load(card);
    Titles titles;
    CVoiceFolder* folder = fresh.GetFolder(folderIndex);
    for (int i = 0; folder && i < folder->GetCount(); ++i) {
      CVoiceInfo info;
      folder->GetInfo(folder->NumberAt(i), info);
      titles.push_back(info.m_strTitle);
    }
    return titles;
  }
  // The main window shown and active, as a user has it (the start-up
  // picture gone: it takes the first key).
  void ShowWindow() {
    CSplashWnd::HideSplashScreen();
    CMainFrame* frame = app->MainFrame();
    frame->show();
    QApplication::setActiveWindow(frame);
  }
  // The PC pane on dir/pc/rec holding two WAV files.
  std::string ShowPcFolder() {
    const std::string folder = dir.Path("pc/rec");
    fs::create_directories(folder);
    WritePcmWave(folder + "/one.wav", 8000, 800);
    WritePcmWave(folder + "/two.wav", 8000, 800);
    EXPECT_EQ(e->SetViewMode(4, 0), 1);
    MainWindowTest::ShowPcFolder(folder);
    e->SetActiveListWnd(e->GetWaveList());
    return folder;
  }
  // Recording 2 of folder 1 made one of a kind the program cannot handle.
  static void MakeSecondUnsupported(const std::string& card) {
    const std::string tkm = card + "SD_VOICE/SD_VC001/SD_VOICE.TKM";
    std::fstream index(tkm, std::ios::in | std::ios::out | std::ios::binary);
    index.seekp(1024 + 19);  // record 2, its coding byte
    index.put(static_cast<char>(0x60));
  }

  std::function<void()> prepare;
  std::string card;
};

// A rename in progress (F2 on a recording): the mouse moving over the list
// outside the box keeps the edit, and F5, the refresh command by any road
// and a drive change do nothing until the rename is written. Enter then
// writes the typed title into the folder as it was; afterwards F5 works.
TEST_F(KeptWork, ARenameKeepsItsTextAndItsFolderWhateverElseHappens) {
  Start();
  ShowWindow();
  Select(0, {1});
  CVoiceListCtrl* list = e->GetFileList(0);
  list->setFocus();
  CVoiceFolder* folder = e->GetCurrentFolder(0);
  // A reload would show the card as it is now: one folder.
  fs::remove_all(card + "SD_VOICE/SD_VC002");
  bool edited = false;
  QTimer::singleShot(0, [&] {
    QLineEdit* box = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QLineEdit* shown = list->viewport()->findChild<QLineEdit*>();
      return shown == box && box->hasFocus();
    }));
    QTest::keyClicks(box, "Typed");
    QTest::keyClick(box, Qt::Key_F5);
    EXPECT_FALSE(view->IsCommandEnabled(10297));
    view->OnCommand(10297);  // the menu item and the toolbar take this road
    e->OnComboSelChange(0);
    EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 2) << "nothing reloaded";
    EXPECT_EQ(e->GetCurrentFolder(0), folder);
    const QPoint outside(box->geometry().center().x(), box->geometry().bottom() + 30);
    QMouseEvent move(QEvent::MouseMove, outside, list->viewport()->mapToGlobal(outside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->hasFocus()) << "the move took the focus from the box";
    EXPECT_EQ(box->text(), "Typed");
    edited = true;
    QTest::keyClick(box, Qt::Key_Return);
  });
  Command(10278);
  EXPECT_TRUE(edited);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Typed", "Third"}));
  EXPECT_EQ(ListTitles(0), (Titles{"First", "Typed", "Third"}));
  EXPECT_EQ(e->GetPendingUndoKind(), kUndoTitle);
  EXPECT_FALSE(CRenameEdit::IsRunning());
  // The rename written, the refresh runs again.
  Command(10297);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
}

// A click on the folder the pane already shows keeps a pending delete for
// undo; a click on another folder lets it go.
TEST_F(KeptWork, ClickingTheShownFolderKeepsThePendingUndo) {
  Start();
  struct Case {
    const char* name;
    int folder;  // clicked after the delete
    bool kept;
  };
  for (const Case& c : {Case{"the folder shown", 0, true}, Case{"another folder", 1, false}}) {
    SCOPED_TRACE(c.name);
    ShowFolder(0, 0);
    Select(0, {0});
    boxes.Answer(IDYES);
    Command(10264);
    ASSERT_EQ(OnDisk(), (Titles{"Second", "Third"}));
    ASSERT_TRUE(view->IsCommandEnabled(57643));
    ShowFolder(0, c.folder);
    EXPECT_EQ(view->IsCommandEnabled(57643), c.kept);
    EXPECT_EQ(view->Button(1115)->isEnabled(), c.kept);
    if (c.kept) {
      Command(57643);
      EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
      EXPECT_EQ(ListTitles(0), (Titles{"First", "Second", "Third"}));
    }
  }
}

// Deleting a PC folder right after deleting files in it: No to the question
// or the refusal of a folder holding other files keeps the files' undo,
// which still puts them back.
TEST_F(KeptWork, APcFolderDeleteNotMadeKeepsThePendingUndo) {
  struct Case {
    const char* name;
    const char* otherFile;  // a file the delete refuses
    int answer;             // to the question
    std::vector<int> messages;
  };
  const Case cases[] = {{"No to the question", nullptr, IDNO, {10022}},
                        {"a file that is no PCM WAV file", "notes.txt", IDYES, {10192}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    const std::string folder = ShowPcFolder();
    if (c.otherFile) std::ofstream(folder + "/" + c.otherFile) << "text";
    CWaveListCtrl* wav = e->GetWaveList();
    wav->DeselectAll();
    wav->SetSelected(wav->FindRow("one.wav"), true);
    boxes.Answer(IDYES);
    Command(10264);
    ASSERT_FALSE(fs::exists(folder + "/one.wav"));
    ASSERT_EQ(e->GetPendingUndoKind(), kUndoDeletePcFiles);
    wav->DeselectAll();
    e->UpdateButtons();
    boxes.clear();
    boxes.Answer(c.answer);
    Command(10266);
    EXPECT_EQ(boxes.ids(), c.messages);
    EXPECT_TRUE(fs::exists(folder + "/two.wav"));
    EXPECT_EQ(e->GetPendingUndoKind(), kUndoDeletePcFiles);
    Command(57643);
    EXPECT_TRUE(fs::exists(folder + "/one.wav"));
    TearDown();
    fs::remove_all(dir.Path("card"));
    fs::remove_all(dir.Path("pc"));
  }
}

// Recordings copied, then their card folder deleted: the clipboard is
// empty, so Paste is off and nothing is pasted into the folder that is
// shown now.
TEST_F(KeptWork, DeletingACardFolderEmptiesTheRecordingClipboard) {
  Start();
  Select(0, {0, 1});
  Command(57634);
  ASSERT_TRUE(view->IsCommandEnabled(57637));
  Select(0, {});
  boxes.Answer(IDYES);
  Command(10264);  // no row selected: the folder
  ASSERT_FALSE(fs::exists(card + "SD_VOICE/SD_VC001"));
  ASSERT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
  EXPECT_FALSE(view->IsCommandEnabled(57637));
  EXPECT_FALSE(view->Button(1130)->isEnabled());
  view->OnCommand(1130);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0) << "the folder left keeps its recordings";
}

// A recording the program cannot handle: the wave editor command shows
// notice 127 and opens no editor; a folder rename shows the notice for
// any such recording of the folder (128 among ADPCM2 recordings), even one
// not selected, and the name stays.
TEST_F(KeptWork, UnsupportedRecordingsAreRefusedWithTheirNotice) {
  prepare = [this] { MakeSecondUnsupported(card); };
  Start();
  const std::string name = e->GetDrive(0)->GetFolder(0)->GetTitle(1);
  RegisterNoticeDialogs();
  std::vector<int> notices;
  auto answerNotice = [&] {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&notices, tries, poll] {
      if (auto* d = qobject_cast<CUnsupportedNoticeDlg*>(QApplication::activeModalWidget())) {
        notices.push_back(d->TemplateId());
        d->EndDialog(IDOK);
      } else if (++*tries < 400) {
        QTimer::singleShot(5, *poll);
      }
    };
    QTimer::singleShot(0, *poll);
  };
  int edits = 0;
  CRenameEdit::EditScript previous = CRenameEdit::SetEditScript([&](const std::string&, int, std::string& text) {
    ++edits;
    text = "Renamed";
    return 1;
  });
  struct Case {
    const char* name;
    std::vector<int> rows;
    int command;
    int notice;
  };
  const Case cases[] = {{"wave editor button", {1}, 1140, kNoticeUnsupported},
                        {"wave editor menu item", {1}, 3257, kNoticeUnsupported},
                        {"folder rename, a supported row selected", {0}, 10268, kNoticeUnsupportedMixed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(0, c.rows);
    notices.clear();
    answerNotice();
    if (c.command == 1140) {
      ASSERT_TRUE(view->Button(1140)->isEnabled());
      view->Button(1140)->click();
    } else {
      Command(c.command);
    }
    EXPECT_EQ(notices, std::vector<int>{c.notice});
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<waveedit::CWaveEditDlg*>(w) && w->isVisible()) << "an editor opened";
  }
  EXPECT_EQ(edits, 0);
  CVoiceDrive fresh;
  fresh.Load(card);
  EXPECT_EQ(fresh.GetFolder(0)->GetTitle(1), name);
  CRenameEdit::SetEditScript(previous);
}

// Smaller rules of the command table and the undo.
TEST_F(KeptWork, CommandTableDetails) {
  // The wave editor's menu item is off on a removable drive that is no SD
  // card; its button is not.
  card = dir.Path("card") + "/";
  SetUpCard(kRows, 2);
  orv::DriveInfo stick = orv::ListDrives().front();
  stick.sdCard = false;
  drives.reset();
  drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{stick});
  MainWindowTest::Start();
  ASSERT_TRUE(e->GetDrive(0)->IsRemovable());
  Select(0, {1});
  EXPECT_FALSE(view->IsCommandEnabled(3257));
  EXPECT_TRUE(view->Button(1140)->isEnabled());
  TearDown();
  fs::remove_all(dir.Path("card"));
  Start();
  Select(0, {1});
  EXPECT_TRUE(view->IsCommandEnabled(3257));

  // F2 with the folder list focused renames the folder.
  ShowFolder(0, 1);
  e->SetActiveListWnd(e->GetFolderList(0));
  CRenameEdit::EditScript previous = CRenameEdit::SetEditScript([](const std::string&, int, std::string& text) {
    text = "Work";
    return 1;
  });
  Command(10272);
  CRenameEdit::SetEditScript(previous);
  CVoiceDrive fresh;
  fresh.Load(card);
  EXPECT_EQ(fresh.GetFolder(1)->GetTitle(1), "Work");
  ShowFolder(0, 0);
  Select(0, {1});

  // Undo of a divide selects the divided recording again.
  CPositionBar* bar = e->GetPositionBar();
  bar->SetPos(1);
  e->UpdateButtons();
  boxes.Answer(IDYES);
  Command(3260);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 4);
  ASSERT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{2});
  Command(57643);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{1});
}

}  // namespace
