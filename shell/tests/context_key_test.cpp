// The context-menu key opens the focused pane's menu where a right click on
// its first selected row would; on a list without a selection it does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include "foundation/system.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace {

class ContextKey : public ::testing::Test {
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
    g_hSingleInstanceMutex.Release();
    ResetLanguageManagerForTest();
    ResetShellGlobalsForTest();
    orv::LoadTestResources();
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

TEST_F(ContextKey, OpensTheFocusedListsMenuAtItsFirstSelectedRow) {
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

}  // namespace
