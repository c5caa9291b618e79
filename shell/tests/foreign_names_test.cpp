// File and folder names that are no UTF-8 (CP1252 or CP932 bytes, as a zip
// made on another system leaves them), driven through the main window's
// commands on PC folders: each command reaches the file the list shows,
// by its bytes, and what it writes lands where the tree shows it.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/file_names.h"
#include "foundation/filetree.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/playback/sound_player.h"
#include "operations/delete_wave.h"
#include "operations/undo_manager.h"
#include "operations/voice_clipboard.h"
#include "operations/waveedit/wave_edit.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/settings/settings.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 2000, 2024, 3, 1, 9, 30}, {"Second", 1500, 2024, 3, 2, 18, 5}};

// The names of the cases: "café" in CP1252 and "テスト" in CP932.
struct ForeignName {
  const char* what;
  std::string stem;
};
const ForeignName kNames[] = {{"CP1252", "caf\xe9"}, {"CP932", "\x83\x65\x83\x58\x83\x67"}};

bool Exists(const std::string& path) { return fs::exists(fs::path(path)); }

// The rename box answers with one text while this lives.
struct RenameAnswer {
  explicit RenameAnswer(std::string text)
      : previous(CRenameEdit::SetEditScript([text](const std::string&, int, std::string& out) {
          out = text;
          return 1;
        })) {}
  ~RenameAnswer() { CRenameEdit::SetEditScript(previous); }
  CRenameEdit::EditScript previous;
};

class ForeignNames : public MainWindowTest {
 protected:
  void SetUp() override {
    card = dir.Path("card");
    SetUpCard(kRows, 2);
    orv::WriteProfileInt("Profile", "Use Codec", 1);
  }
  void TearDown() override {
    app.reset();
    CVoiceClipboard::GetInstance()->Clear();
    CDeleteWave::DeleteInstance();
    CUndoManager::DeleteInstance();
    MainWindowTest::TearDown();
  }
  // A PC folder below dir holding one WAV file named stem + ".wav"; its path.
  std::string PcFolderWith(const std::string& folder, const std::string& stem) {
    const std::string path = dir.Path(folder);
    fs::create_directories(path);
    WritePcmWave(path + "/" + stem + ".wav", 8000, 800);
    return path;
  }
  // The PC pane on a folder, its row of that name selected.
  int SelectPcFile(const std::string& folder, const std::string& name) {
    ShowPcFolder(folder);
    const int row = e->GetWaveList()->FindRow(name);
    if (row >= 0) Select(2, {row});
    return row;
  }
  // A command as the frame runs it: only when enabled.
  void Run(int id) {
    ASSERT_TRUE(view->IsCommandEnabled(id)) << "command " << id;
    view->OnCommand(id);
  }
  // The recordings of a card folder, read afresh.
  int Recordings(int folderIndex) {
    CVoiceDrive fresh;
    fresh.Load(card + "/");
    CVoiceFolder* folder = fresh.GetFolder(folderIndex);
    return folder ? folder->GetCount() : -1;
  }

  std::string card;
};

// The list shows the name with a replacement character and keeps its bytes:
// the row's path is the file, which plays.
TEST_F(ForeignNames, TheListKeepsTheBytesAndPlaysTheFile) {
  Start("CONVERT");
  for (const ForeignName& n : kNames) {
    SCOPED_TRACE(n.what);
    const std::string folder = PcFolderWith(std::string("pc/list-") + n.what, n.stem);
    const int row = SelectPcFile(folder, n.stem + ".wav");
    ASSERT_GE(row, 0);
    CWaveListCtrl* list = e->GetWaveList();
    EXPECT_EQ(list->GetItemName(row), n.stem + ".wav");
    EXPECT_TRUE(Exists(list->GetItemPath(row))) << list->GetItemPath(row);
    EXPECT_TRUE(list->GetColumnText(row, kWaveColName).contains(QChar(0xFFFD)));
    boxes.clear();
    e->Play(1);
    EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
    EXPECT_TRUE(boxes.ids().empty());
    e->Stop(1, 0);
  }
}

// The wave editor opens such a file and saves beside it under a name of
// the same kind; the list selects the saved file.
TEST_F(ForeignNames, TheWaveEditorSavesBesideTheFileAndTheListSelectsIt) {
  Start("CONVERT");
  for (const ForeignName& n : kNames) {
    SCOPED_TRACE(n.what);
    const std::string folder = PcFolderWith(std::string("pc/editor-") + n.what, n.stem);
    ASSERT_GE(SelectPcFile(folder, n.stem + ".wav"), 0);
    QPointer<waveedit::CWaveEditDlg> editor = e->OpenWaveEditor();
    ASSERT_NE(editor, nullptr);
    const std::string saved = n.stem + " edited.wav";
    editor->SetSaveNamePrompt([&](std::string& name) {
      name = saved;
      return true;
    });
    ASSERT_EQ(editor->Engine().Save(), 1);
    EXPECT_TRUE(Exists(folder + "/" + saved));
    CWaveListCtrl* list = e->GetWaveList();
    const int row = list->FindRow(saved);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{row});
    editor->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
  }
}

// Delete takes the file away and undo puts the same name back; a rename
// left as shown keeps the name, one typed renames the file.
TEST_F(ForeignNames, DeleteUndoAndRenameReachTheFile) {
  Start("CONVERT");
  for (const ForeignName& n : kNames) {
    SCOPED_TRACE(n.what);
    const std::string name = n.stem + ".wav";
    const std::string folder = PcFolderWith(std::string("pc/edit-") + n.what, n.stem);
    ASSERT_GE(SelectPcFile(folder, name), 0);
    boxes.Answer(IDYES);
    Run(10264);
    EXPECT_FALSE(Exists(folder + "/" + name));
    EXPECT_EQ(e->GetWaveList()->GetItemCount(), 0);
    Run(57643);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{name});

    const struct {
      const char* what;
      std::string answer;
      std::string after;
    } renames[] = {{"left as shown", orv::ShownName(name).toStdString(), name}, {"typed", "typed", "typed.wav"}};
    for (const auto& r : renames) {
      SCOPED_TRACE(r.what);
      const std::string before = FilesIn(folder).front();
      ASSERT_GE(SelectPcFile(folder, before), 0);
      RenameAnswer answer(r.answer);
      boxes.clear();
      Run(10278);
      EXPECT_TRUE(boxes.ids().empty());
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{r.after});
      const int row = e->GetWaveList()->FindRow(r.after);
      ASSERT_GE(row, 0);
      EXPECT_EQ(e->GetWaveList()->GetSelectedItems(), std::vector<int>{row});
    }
  }
}

// Import to the card, copy and paste between PC folders, a drop from the
// desktop: each reads the file by its bytes.
TEST_F(ForeignNames, ImportCopyAndDropReadTheFile) {
  Start("CONVERT");
  int imported = 0;
  for (const ForeignName& n : kNames) {
    SCOPED_TRACE(n.what);
    const std::string name = n.stem + ".wav";
    const std::string from = PcFolderWith(std::string("pc/from-") + n.what, n.stem);
    const std::string to = dir.Folder(std::string("pc/to-") + n.what);
    const std::string dropped = dir.Folder(std::string("pc/dropped-") + n.what);

    ShowFolder(0, 1);
    ASSERT_GE(SelectPcFile(from, name), 0);
    Run(2530);
    EXPECT_EQ(Recordings(1), ++imported);
    EXPECT_TRUE(boxes.ids().empty() || boxes.ids() == std::vector<int>{13727}) << "at most: the title got \"_\"";
    boxes.clear();

    ASSERT_GE(SelectPcFile(from, name), 0);
    Run(57634);
    ShowPcFolder(to);
    Run(57637);
    EXPECT_EQ(FilesIn(to), std::vector<std::string>{name});
    EXPECT_EQ(fs::file_size(to + "/" + name), fs::file_size(from + "/" + name));

    // The desktop sends the name's bytes as percent escapes.
    ShowPcFolder(dropped);
    QMimeData data;
    data.setUrls({QUrl::fromEncoded(orv::FileUrl(from + "/" + name).toEncoded())});
    ASSERT_EQ(e->FileDropEffect(2, &data), 1);
    ASSERT_EQ(e->DropFiles(2, &data), 1);
    EXPECT_EQ(FilesIn(dropped), std::vector<std::string>{name});
    EXPECT_EQ(e->GetWaveList()->GetItemCount(), 1);
  }
}

// A PC folder with such a name: the tree lists it, selects it by its bytes,
// the list shows its files, an export writes into it, a rename left as
// shown keeps it, and a delete is undone onto the same name.
TEST_F(ForeignNames, TheTreeCarriesFolderNamesAndExportsGoThere) {
  Start("CONVERT");
  for (const ForeignName& n : kNames) {
    SCOPED_TRACE(n.what);
    boxes.clear();
    const std::string folder = PcFolderWith("pc/" + n.stem, "inner");
    CFolderTreeCtrl* tree = e->GetPcTree();
    tree->SetRoots({dir.path()});
    ASSERT_TRUE(tree->SelectPath(dir.Path("pc")));
    QTreeWidgetItem* pc = tree->currentItem();
    bool listed = false;
    for (int i = 0; i < pc->childCount(); ++i) listed |= pc->child(i)->text(0) == orv::ShownName(n.stem);
    EXPECT_TRUE(listed);

    ShowPcFolder(folder);
    EXPECT_EQ(tree->GetSelectedPath(), folder);
    ASSERT_EQ(e->GetWaveList()->GetItemCount(), 1);
    EXPECT_TRUE(Exists(e->GetWaveList()->GetItemPath(0)));

    ShowFolder(0, 0);
    Select(0, {0});
    ASSERT_TRUE(e->IsTransferEnabled(1));
    view->OnCommand(2535);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
    EXPECT_EQ(e->GetWaveList()->GetItemCount(), 2);
    EXPECT_TRUE(boxes.ids().empty());

    // Renamed as shown, the folder keeps its name; deleted, undo brings it back.
    ShowPcFolder(folder);
    e->GetWaveList()->DeselectAll();
    {
      RenameAnswer answer(orv::ShownName(n.stem).toStdString());
      Run(10268);
    }
    EXPECT_EQ(tree->GetSelectedPath(), folder);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
    boxes.Answer(IDYES);
    Run(10266);
    EXPECT_FALSE(Exists(folder));
    Run(57643);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
    EXPECT_EQ(tree->GetSelectedPath(), folder);
  }
}

}  // namespace
