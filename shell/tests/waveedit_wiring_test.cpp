// The wave editor reached from the main window's button on a fixture card:
// the selected recording opens decoded in the editor, and an edit saved on
// closing becomes a new recording of the folder.
#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/system.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace {

TEST(WaveEditorCommand, OpensTheSelectedRecordingAndSavesTheEditAsANewOne) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 3000, 2024, 3, 1, 9, 30}, {"Shopping list", 2000, 2024, 3, 2, 18, 5}});
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    CVoiceExplorer* e = frame->View()->Explorer();
    CVoiceListCtrl* list = e->GetFileList(0);
    ASSERT_EQ(list->GetItemCount(), 2);
    list->SetSelected(0, true);
    e->OnSelectionChanged(1);
    frame->View()->OnCommand(1140);
    waveedit::CWaveEditDlg* editor = e->OpenWaveEditor();  // the one already open
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isModal());
    auto& engine = editor->Engine();
    EXPECT_GT(engine.DurationMs(), 1000);
    engine.SetSelection(0, engine.MsToFrames(1000));
    ASSERT_EQ(engine.Trim(), 1);
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    editor->reject();
    QApplication::processEvents();
    EXPECT_EQ(boxes.ids().front(), waveedit::kMsgSaveChanges);
    EXPECT_EQ(list->GetItemCount(), 3);
    // Closed, the editor opens anew on the next selection.
    list->SetSelected(1, true);
    e->OnSelectionChanged(1);
    waveedit::CWaveEditDlg* second = e->OpenWaveEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    second->reject();
    QApplication::processEvents();
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

}  // namespace
