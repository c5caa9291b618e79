// The services reached from the running main window off screen: each menu
// command opens its dialog, the test answers it as a user would, and the
// result is checked on disk and in the profile.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "foundation/filetree.h"
#include "foundation/system.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/pane_util.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "platform/tts/tts.h"
#include "services/dialogs/card_folder_list_dlg.h"
#include "services/dialogs/mail_dialogs.h"
#include "services/dialogs/option_dlg.h"
#include "services/update_check.h"
#include "services/web_link.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

// Acts on the next modal dialog as soon as it is shown.
template <typename Dialog>
void OnNextDialog(std::function<void(Dialog*)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      act(d);
    } else if (++*tries < 200) {
      QTimer::singleShot(5, *poll);
    } else {
      ADD_FAILURE() << "no dialog came up";
    }
  };
  QTimer::singleShot(0, *poll);
}

class ServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    SetWorkFolder(dir.Folder("work") + "/");
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 65000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 12000, 2024, 3, 2, 18, 5}},
                     2);
    drives = UseCardAsSoundDrive(dir.Path("card"));
    app = std::make_unique<CQuillcastApp>(&dialogs);
    ASSERT_TRUE(app->InitInstance({}));
    frame = app->MainFrame();
    e = frame->View()->Explorer();
  }
  void TearDown() override {
    if (frame) frame->close();
    app.reset();
    g_hSingleInstanceMutex.Release();
    ResetLanguageManagerForTest();
    ResetShellGlobalsForTest();
    SetWorkFolder(GetWorkFolder(1));
  }
  // The menu item as the user reaches it: enabled or not, and triggered.
  bool Enabled(int command) { return MenuItemEnabled(*frame, command); }
  void Trigger(int command) {
    ASSERT_TRUE(Enabled(command)) << command;
    frame->MenuAction(command)->trigger();
  }
  // The selected recordings saved from the menu as the package folder/name.hvc
  // (no player program beside it: there is none here).
  void ExportAs(const std::string& folder, const char* name) {
    OnNextDialog<CHvcSaveDlg>([folder, name](CHvcSaveDlg* d) {
      d->FolderEdit()->setText(QString::fromStdString(folder));
      d->NameEdit()->setText(name);
      d->AttachBox()->setChecked(false);
      d->OnSave();
    });
    Trigger(10261);
  }

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
  orv::MessageBoxScript boxes;
  std::unique_ptr<CQuillcastApp> app;
  CMainFrame* frame = nullptr;
  CVoiceExplorer* e = nullptr;
};

}  // namespace

TEST_F(ServiceCommands, MailPackageOutAndBackIn) {
  std::vector<std::string> opened;
  SetFolderOpener([&](const std::string& folder) {
    opened.push_back(folder);
    return true;
  });
  const std::string out = dir.Folder("out");
  e->GetFileList(0)->DeselectAll();
  EXPECT_FALSE(Enabled(10261));  // nothing selected
  e->GetFileList(0)->SetSelected(1, true);
  ExportAs(out, "Shopping");
  EXPECT_TRUE(fs::exists(out + "/Shopping.hvc"));
  EXPECT_EQ(opened, std::vector<std::string>{out});

  // Into the second card folder, selected in the folder list.
  CFolderListCtrl* folders = e->GetFolderList(0);
  folders->DeselectAll();
  folders->SetSelected(1, true);
  OnNextDialog<CHvcNameDlg>([&](CHvcNameDlg* d) {
    d->PathEdit()->setText(QString::fromStdString(out + "/Shopping.hvc"));
    d->OnOkButton();
  });
  Trigger(10262);
  CVoiceDrive drive;
  drive.Load(dir.Path("card") + "/");
  ASSERT_NE(drive.FolderWithNumber(2), nullptr);
  EXPECT_EQ(drive.FolderWithNumber(2)->GetCount(), 1);
  SetFolderOpener(nullptr);
  // The remembered values are written when the window goes.
  frame->close();
  frame = nullptr;
  EXPECT_EQ(orv::GetProfileString("Profile", "HVC SaveFolder", ""), out);
  EXPECT_EQ(orv::GetProfileString("Profile", "HVC Filename", ""), "Shopping");
  EXPECT_EQ(orv::GetProfileString("Profile", "Import HVC Filename", ""), out + "/Shopping.hvc");
}

// After an import the pane lists the folder the package went into, with its
// new rows, and so does the other card pane when it shows that folder: no
// list is left with fewer rows than its folder holds.
TEST_F(ServiceCommands, AnImportShowsItsFolderWithTheNewRowsInBothPanes) {
  const std::string out = dir.Folder("out");
  e->GetFileList(0)->DeselectAll();
  e->GetFileList(0)->SetSelected(1, true);
  ExportAs(out, "Shopping");
  ASSERT_TRUE(fs::exists(out + "/Shopping.hvc"));
  ASSERT_EQ(e->SetViewMode(3, 0), 1);  // the second card pane, on the same card
  auto showFolder = [&](int kind, int row) {
    CFolderListCtrl* folders = e->GetFolderList(kind);
    folders->DeselectAll();
    folders->SetSelected(row, true);
    e->OnFolderSelected(kind);
  };
  auto onDisk = [&](int row) {
    CVoiceDrive drive;
    drive.Load(dir.Path("card") + "/");
    return drive.GetFolder(row) ? drive.GetFolder(row)->GetCount() : -1;
  };
  const struct {
    const char* what;
    int kind, row;
  } cases[] = {{"the second folder, from the main pane", 0, 1},
               {"the first folder, from the second pane while the main pane shows it", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    showFolder(c.kind == 0 ? 1 : 0, 0);
    showFolder(c.kind, c.row);
    OnNextDialog<CHvcNameDlg>([&](CHvcNameDlg* d) {
      d->PathEdit()->setText(QString::fromStdString(out + "/Shopping.hvc"));
      d->OnOkButton();
    });
    Trigger(10262);
    EXPECT_EQ(e->GetFolderList(c.kind)->GetSelectedIndex(), c.row);
    EXPECT_EQ(e->GetFileList(c.kind)->GetItemCount(), onDisk(c.row));
    EXPECT_EQ(e->GetInfoBar()->GetRowCount(), e->GetInfoBar()->GetFileCount());
    for (int kind : {0, 1})
      if (e->GetFolderList(kind)->GetSelectedIndex() == c.row)
        EXPECT_EQ(e->GetFileList(kind)->GetItemCount(), onDisk(c.row)) << "pane " << kind;
    // The other pane made active counts the same.
    e->SetActiveList(c.kind == 0 ? 1 : 0, 1, 0);
    EXPECT_EQ(e->GetInfoBar()->GetRowCount(), e->GetInfoBar()->GetFileCount());
  }
  EXPECT_EQ(onDisk(0), 3);
  EXPECT_EQ(onDisk(1), 1);
}

TEST_F(ServiceCommands, OptionsCardFoldersAndWebPage) {
  // The start registered the program's path for the companion programs.
  EXPECT_FALSE(orv::AppProfile().GetString("", "exec").value_or("").empty());
  const std::string work = dir.Path("new work");
  OnNextDialog<COptionDlg>([&](COptionDlg* d) {
    d->FolderEdit()->setText(QString::fromStdString(work));
    d->OnOkButton();
  });
  Trigger(10279);
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), work + "/");
  EXPECT_TRUE(fs::is_directory(work));

  // The card-folder list from the menu and from the view's button.
  for (int command : {10281, 1100}) {
    fs::remove(dir.Path("alias.dat"));
    OnNextDialog<CCardFolderListDlg>([](CCardFolderListDlg* d) { d->OnOkButton(); });
    if (command == 1100) frame->View()->OnCommand(command);
    else Trigger(command);
    EXPECT_TRUE(fs::exists(dir.Path("alias.dat"))) << command;
  }

  std::vector<std::string> pages;
  bool opens = true;
  CWebLink::SetOpener([&](const std::string& url) {
    pages.push_back(url);
    return opens;
  });
  Trigger(10251);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(boxes.shown().empty());
  opens = false;
  Trigger(10251);
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().text, "Can't run Web browser.");
  CWebLink::SetOpener(nullptr);
}

TEST_F(ServiceCommands, UpdateCheckReportsAFailedDownload) {
  // A server that does not answer, and a name no network resolves (as
  // without any network): nothing runs, the user is told, the update
  // folder goes.
  // The check runs under the wait cursor, and the cursor comes back after.
  std::vector<int> cursorAtBox;
  orv::MessageBoxHook answer;
  answer = orv::SetMessageBoxHook([&](const orv::MessageBoxRequest& r) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorAtBox.push_back(cursor ? cursor->shape() : -1);
    return answer(r);
  });
  for (const std::string server : {"https://127.0.0.1:1", "https://updates.invalid"}) {
    SCOPED_TRACE(server);
    boxes.clear();
    cursorAtBox.clear();
    CUpdateCheck::SetAddressesForTest({server + "/v.dat", server + "/i", server + "/u"});
    Trigger(10252);
    CUpdateCheck::SetAddressesForTest({});
    EXPECT_EQ(boxes.ids(), std::vector<int>{10229});
    EXPECT_EQ(cursorAtBox, std::vector<int>{Qt::WaitCursor});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder()));
  }
  orv::SetMessageBoxHook(answer);
}

namespace {
// Opens a recordings list's context menu and acts on it once it shows.
void RunListMenu(CVoiceListCtrl* list, const std::function<void(QMenu*)>& act) {
  QTimer::singleShot(0, [act] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    act(menu);
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), list->viewport()->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(list->viewport(), &event);
}

QAction* MenuItem(QMenu* menu, int command) {
  for (QAction* action : menu->actions())
    if (action->text() == panes::MenuText(53, command)) return action;
  return nullptr;
}
}  // namespace

// The recordings list's own menu reaches the mail package export and import.
TEST_F(ServiceCommands, MailEntriesOfTheListMenu) {
  const std::string out = dir.Folder("out");
  CVoiceListCtrl* list = e->GetFileList(0);
  list->DeselectAll();
  bool exportEnabled = true;
  RunListMenu(list, [&](QMenu* menu) { exportEnabled = MenuItem(menu, 10261)->isEnabled(); });
  EXPECT_FALSE(exportEnabled);  // nothing selected

  list->SetSelected(0, true);
  e->OnSelectionChanged(1);
  OnNextDialog<CHvcSaveDlg>([&](CHvcSaveDlg* d) {
    d->FolderEdit()->setText(QString::fromStdString(out));
    d->NameEdit()->setText("Meeting");
    d->OnSave();
  });
  RunListMenu(list, [&](QMenu* menu) {
    QAction* item = MenuItem(menu, 10261);
    ASSERT_TRUE(item && item->isEnabled());
    menu->hide();
    item->trigger();
  });
  ASSERT_TRUE(fs::exists(out + "/Meeting.hvc"));

  // Into the second card folder, chosen in the folder list.
  CFolderListCtrl* folders = e->GetFolderList(0);
  folders->DeselectAll();
  folders->SetSelected(1, true);
  e->OnFolderSelected(0);
  OnNextDialog<CHvcNameDlg>([&](CHvcNameDlg* d) {
    d->PathEdit()->setText(QString::fromStdString(out + "/Meeting.hvc"));
    d->OnOkButton();
  });
  RunListMenu(e->GetFileList(0), [&](QMenu* menu) {
    QAction* item = MenuItem(menu, 10262);
    ASSERT_TRUE(item && item->isEnabled());
    menu->hide();
    item->trigger();
  });
  CVoiceDrive drive;
  drive.Load(dir.Path("card") + "/");
  ASSERT_NE(drive.FolderWithNumber(2), nullptr);
  EXPECT_EQ(drive.FolderWithNumber(2)->GetCount(), 1);
}

// With a voice of the speech library installed the options offer loading
// its default text at start, and OK keeps the choice.
TEST_F(ServiceCommands, TheOptionsOfferTheSpeechDefaultText) {
  ASSERT_FALSE(orv::tts::Voices().empty());
  InstallDictationOptionHooks();
  g_bSpeechDefaultText = 0;
  bool offered = false;
  OnNextDialog<COptionDlg>([&](COptionDlg* d) {
    offered = d->SpeechBox()->isEnabled();
    d->SpeechBox()->setChecked(true);
    d->OnOkButton();
  });
  Trigger(10279);
  SetOptionSpeechHooks({});
  EXPECT_TRUE(offered);
  EXPECT_EQ(g_bSpeechDefaultText, 1);
  EXPECT_EQ(orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", 0), 1);
}
