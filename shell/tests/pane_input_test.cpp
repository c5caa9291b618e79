// Input that reaches the panes: the context-menu key opens the focused
// pane's menu where a right click on its first selected row would; a folder
// chosen in a folder dialog's tree goes to that dialog, not to the PC pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "foundation/system.h"
#include "foundation/paths.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/wave_list.h"
#include "services/dialogs/folder_dialogs.h"
#include "panes/voice_list.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace {

class PaneInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 5000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 5000, 2024, 3, 2, 18, 5},
                                        {"Idea for the garden", 3500, 2024, 3, 4, 7, 45}},
                     1);
    drives = UseCardAsSoundDrive(dir.Path("card"));
  }
  void TearDown() override {
    ResetAfterMainWindow();
  }
  // Presses the context-menu key on `focus`; the place of the menu that
  // opened (closed again at once), or nothing.
  static std::optional<QPoint> PressMenuKey(QWidget* focus) {
    std::optional<QPoint> shown;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shown = menu->pos();
        menu->close();
      }
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    QApplication::processEvents();
    return shown;
  }

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
};

TEST_F(PaneInput, OpensTheFocusedListsMenuAtItsFirstSelectedRow) {
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CVoiceExplorer* e = app.MainFrame()->View()->Explorer();
  CVoiceListCtrl* list = e->GetFileList(0);
  ASSERT_EQ(list->GetItemCount(), 3);
  for (int row = 0; row < 3; ++row) list->SetSelected(row, false);
  EXPECT_FALSE(PressMenuKey(list)) << "no selected row: no menu";

  list->SetSelected(2, true);
  list->SetSelected(1, true);
  auto shown = PressMenuKey(list);
  ASSERT_TRUE(shown);
  const QRect row = list->visualRect(list->model()->index(1, 0));
  EXPECT_EQ(*shown, list->viewport()->mapToGlobal(QPoint(8, row.top() + 4)));

  // The folder list of the same pane has a selected folder.
  ASSERT_GT(e->GetFolderList(0)->GetSelectedCount(), 0);
  EXPECT_TRUE(PressMenuKey(e->GetFolderList(0)));
  // Other widgets keep the key.
  EXPECT_FALSE(PressMenuKey(app.MainFrame()->View()));
  app.MainFrame()->close();
}

TEST_F(PaneInput, FolderDialogsKeepTheirTreeChoiceApartFromThePcPane) {
  for (const char* folder : {"pc/a", "pc/b", "pc/c"}) ASSERT_TRUE(CreateFolderTree(dir.Path(folder)));
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CVoiceExplorer* e = app.MainFrame()->View()->Explorer();
  ASSERT_EQ(e->SetViewMode(4, 0), 1);
  CFolderTreeCtrl* paneTree = e->GetPcTree();
  paneTree->SetRoots({dir.path()});
  ASSERT_TRUE(paneTree->SelectPath(dir.Path("pc/a")));
  EXPECT_EQ(e->GetWaveList()->GetFolder(), dir.Path("pc/a"));

  CFolderSelectDlg2 dialog(app.MainFrame());
  dialog.m_nMode = 1;
  dialog.m_strPath = dir.Path("pc");
  dialog.InitDialog();
  ASSERT_TRUE(dialog.Tree()->SelectPath(dir.Path("pc/b")));
  EXPECT_EQ(dialog.m_strPath, dir.Path("pc/b"));
  EXPECT_EQ(dialog.PathEdit()->text().toStdString(), dir.Path("pc/b"));
  EXPECT_EQ(e->GetWaveList()->GetFolder(), dir.Path("pc/a")) << "the PC pane keeps its folder";

  ASSERT_TRUE(paneTree->SelectPath(dir.Path("pc/c")));
  EXPECT_EQ(e->GetWaveList()->GetFolder(), dir.Path("pc/c"));
  EXPECT_EQ(dialog.m_strPath, dir.Path("pc/b")) << "the dialog keeps its choice";
  app.MainFrame()->close();
}

}  // namespace
