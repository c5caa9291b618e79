// Copy and paste, the transfers through the PC pane, the recorder "@" and
// the drops, driven through the main window's command table and synthetic
// drag data on a fixture card and PC folders: what changed on disk, which
// lists were refilled, and when the commands are enabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "media/audio/wave_file.h"
#include "foundation/codepage.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"
#include "foundation/system.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/notices.h"
#include "operations/register.h"
#include "operations/undo_manager.h"
#include "operations/voice_clipboard.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/archive/archive.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/usb_driver.h"
#include "services/mail_package.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 2000, 2024, 3, 1, 9, 30},
                                             {"Second", 1500, 2024, 3, 2, 18, 5},
                                             {"Third", 1000, 2024, 3, 4, 7, 45}};

class TransferCommands : public MainWindowTest {
 protected:
  void SetUp() override {
    SetUpCard(kRows, 2);
    CVoiceClipboard::GetInstance()->Clear();
    card = dir.Path("card");
    orv::WriteProfileInt("Profile", "Use Codec", 1);
    pcA = dir.Folder("pc/a");
    pcB = dir.Folder("pc/b");
  }
  void TearDown() override {
    app.reset();
    SetCopyLimitFactory(nullptr);
    CVoiceClipboard::GetInstance()->Clear();
    CUndoManager::GetInstance()->Discard();
    MainWindowTest::TearDown();
  }

  // Runs a menu or key command the way the frame does: only when enabled.
  bool Command(int id) {
    if (!view->IsCommandEnabled(id)) return false;
    view->OnCommand(id);
    return true;
  }
  std::vector<std::string> Titles(int folderIndex) {
    CVoiceDrive fresh;
    fresh.Load(card + "/");
    std::vector<std::string> titles;
    if (CVoiceFolder* folder = fresh.GetFolder(folderIndex))
      for (int i = 0; i < folder->GetCount(); ++i) {
        CVoiceInfo info;
        folder->GetInfo(folder->NumberAt(i), info);
        titles.push_back(info.m_strTitle);
      }
    return titles;
  }
  // Drops data onto a widget's viewport as the desktop's drag does.
  bool Drop(QAbstractItemView* target, QMimeData& data, QPoint at, Qt::DropAction action = Qt::CopyAction) {
    QWidget* port = target->viewport();
    QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QDragMoveEvent move(at, action, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), action, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &drop);
    return drop.isAccepted();
  }
  static void SetUrls(QMimeData& data, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
  }

  std::string card, pcA, pcB;
};

// Ctrl+C and Ctrl+V between two folders of a card: the copies land in the
// folder selected when pasting, its list is refilled, the clipboard is
// empty afterwards, and the source stays.
TEST_F(TransferCommands, CopyAndPasteRecordingsBetweenCardFolders) {
  Start();
  ShowFolder(0, 0);
  Select(0, {0, 2});
  EXPECT_FALSE(view->IsCommandEnabled(57637));  // nothing copied yet
  ASSERT_TRUE(Command(57634));
  ShowFolder(0, 1);
  e->UpdateButtons();
  ASSERT_TRUE(Command(57637));
  EXPECT_EQ(Titles(1), (std::vector<std::string>{"First", "Third"}));
  EXPECT_EQ(Titles(0).size(), 3u);
  EXPECT_EQ(ListTitles(0), (std::vector<std::string>{"First", "Third"}));
  EXPECT_FALSE(view->IsCommandEnabled(57637));  // a paste empties the clipboard
  EXPECT_TRUE(boxes.shown().empty());
}

// The copy limits of the program hold for a paste: ADPCM2 recordings go
// into card folders 1 to 9 only, so a paste into folder 10 is refused with
// the notice and writes nothing.
TEST_F(TransferCommands, PasteKeepsTheCardCopyLimits) {
  fs::remove_all(card);
  WriteFixtureCard(card, kRows, 10);
  RegisterOperationRules();
  NoticeScript notices;
  Start();
  ShowFolder(0, 0);
  Select(0, {0});
  ASSERT_TRUE(Command(57634));
  ShowFolder(0, 9);
  ASSERT_EQ(e->GetCurrentFolder(0)->GetNumber(), 10);
  e->UpdateButtons();
  ASSERT_TRUE(Command(57637));
  EXPECT_EQ(notices.shown(), std::vector<int>{kNoticeCopyLimit});
  EXPECT_TRUE(Titles(9).empty());
}

// The PC pane: button 2535 exports the main pane's selection as WAV files
// into the PC folder (the WAV list shows them), 2530 imports the selected
// WAV files into the main pane's folder.
TEST_F(TransferCommands, ExportAndImportThroughThePcPane) {
  Start("CONVERT");
  ASSERT_EQ(e->GetViewMode(), 4);
  ShowPcFolder(pcA);
  ShowFolder(0, 0);
  Select(0, {0, 1});
  EXPECT_TRUE(view->Button(2535)->isEnabled());
  EXPECT_FALSE(view->Button(2530)->isEnabled());  // no WAV file selected
  view->OnCommand(2535);
  const std::vector<std::string> exported = FilesIn(pcA);
  ASSERT_EQ(exported.size(), 2u);
  for (const std::string& name : exported) EXPECT_TRUE(IsPcmWaveFile(pcA + "/" + name)) << name;
  EXPECT_EQ(e->GetWaveList()->GetItemCount(), 2);

  ShowFolder(0, 1);
  Select(2, {0, 1});
  EXPECT_TRUE(view->Button(2530)->isEnabled());
  view->OnCommand(2530);
  EXPECT_EQ(Titles(1).size(), 2u);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  EXPECT_EQ(e->GetActiveKind(), 0);
  EXPECT_TRUE(boxes.shown().empty());
}

// Three WAV files imported at once onto a Western card, one of them with a
// Japanese name: all three come in, the Japanese name's characters become
// "_" in its title, and one message names that file.
TEST_F(TransferCommands, ImportKeepsEveryFileAndSaysWhichTitlesGotUnderscores) {
  const ScopedLegacyCodePage western(LegacyCodePage::Cp1252);
  for (const char* name : {"agenda.wav", "日本語メモ.wav", "visit.wav"}) WritePcmWave(pcA + "/" + name, 8000, 800);
  Start("CONVERT");
  ShowPcFolder(pcA);
  ShowFolder(0, 1);
  Select(2, {0, 1, 2});
  ASSERT_TRUE(view->Button(2530)->isEnabled());
  view->Button(2530)->click();
  std::vector<std::string> titles = Titles(1);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"_____", "agenda", "visit"}));
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  ASSERT_EQ(boxes.ids(), std::vector<int>{13727});
  const std::string text = boxes.shown().front().text;
  EXPECT_NE(text.find("\n日本語メモ.wav"), std::string::npos) << text;
  EXPECT_EQ(text.find("agenda"), std::string::npos) << text;
  EXPECT_EQ(text.find("visit"), std::string::npos) << text;
}

// WAV files copied in one PC folder and pasted into another; a name that
// exists there gets "(1)".
TEST_F(TransferCommands, CopyAndPasteWaveFilesBetweenPcFolders) {
  WritePcmWave(pcA + "/talk.wav", 8000, 800);
  WritePcmWave(pcA + "/song.wav", 8000, 400);
  WritePcmWave(pcB + "/talk.wav", 8000, 100);
  Start("CONVERT");
  ShowPcFolder(pcA);
  Select(2, {0, 1});
  ASSERT_TRUE(Command(57634));
  ShowPcFolder(pcB);
  EXPECT_EQ(e->GetActiveKind(), 2);
  ASSERT_TRUE(Command(57637));
  EXPECT_EQ(FilesIn(pcB), (std::vector<std::string>{"song.wav", "talk(1).wav", "talk.wav"}));
  EXPECT_EQ(fs::file_size(pcB + "/talk(1).wav"), fs::file_size(pcA + "/talk.wav"));
  EXPECT_EQ(e->GetWaveList()->GetItemCount(), 3);
}

// Which pane and selection let copy, paste and the transfer buttons run.
TEST_F(TransferCommands, EnablingByPaneAndSelection) {
  WritePcmWave(pcA + "/talk.wav", 8000, 800);
  Start("CONVERT");
  ShowPcFolder(pcA);
  ShowFolder(0, 0);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::map<int, bool> menu;     // command -> IsCommandEnabled
    std::map<int, bool> buttons;  // control -> enabled
  };
  const std::vector<Step> steps = {
      {"main pane, nothing selected", [&] { Select(0, {}); }, {{57634, false}, {57637, false}},
       {{1090, false}, {1130, false}, {2535, false}, {2530, false}}},
      {"main pane, a row", [&] { Select(0, {1}); }, {{57634, true}, {57637, false}},
       {{1090, true}, {1130, false}, {2535, true}, {2530, false}}},
      {"recordings copied", [&] { view->OnCommand(57634); }, {{57637, true}}, {{1130, true}}},
      // Paste there runs to say that recordings go to the PC by export.
      {"PC pane with recordings copied", [&] { Select(2, {0}); }, {{57634, true}, {57637, true}},
       {{1090, true}, {1130, true}, {2530, true}}},
      {"WAV files copied", [&] { view->OnCommand(57634); }, {{57637, true}}, {{1130, true}}},
      {"main pane with WAV files copied", [&] { Select(0, {0}); }, {{57637, false}}, {{1130, false}}},
      {"calendar mode", [&] { e->SetCalendarMode(1); e->UpdateButtons(); }, {{57634, false}, {57637, false}},
       {{1090, false}, {1130, false}, {2530, false}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    for (auto [id, on] : s.menu) EXPECT_EQ(view->IsCommandEnabled(id), on) << "command " << id;
    for (auto [id, on] : s.buttons) EXPECT_EQ(view->Button(id)->isEnabled(), on) << "button " << id;
  }
}

// Card recordings reach the PC pane's file list: dragged there they are
// exported as the down button does; pasted there the user is told how.
TEST_F(TransferCommands, RecordingsDraggedOrPastedOntoTheWaveList) {
  Start("CONVERT");
  ShowPcFolder(pcA);
  ShowFolder(0, 0);
  Select(0, {0, 2});
  CWaveListCtrl* wav = e->GetWaveList();
  wav->resize(400, 200);
  QMimeData data;
  data.setData(kRecordingsMimeType, panes::RecordingDragBlock(2));
  ASSERT_TRUE(Drop(wav, data, QPoint(20, 20)));
  const std::vector<std::string> exported = FilesIn(pcA);
  ASSERT_EQ(exported.size(), 2u);
  for (const std::string& name : exported) EXPECT_TRUE(IsPcmWaveFile(pcA + "/" + name)) << name;
  EXPECT_EQ(wav->GetItemCount(), 2);
  EXPECT_EQ(Titles(0).size(), 3u) << "the recordings stay on the card";
  EXPECT_TRUE(boxes.ids().empty());

  Select(0, {1});
  ASSERT_TRUE(Command(57634));
  Select(2, {});
  boxes.Answer(IDOK);
  ASSERT_TRUE(Command(57637));
  EXPECT_EQ(boxes.ids(), std::vector<int>{13713});
  EXPECT_EQ(FilesIn(pcA).size(), 2u);
}

// WAV files whose header cannot be read are not listed, and the user is told
// of them once; a compressed WAV file is left out without a word.
TEST_F(TransferCommands, UnreadableWaveFilesAreSaidOnce) {
  WritePcmWave(pcA + "/good.wav", 8000, 800);
  WritePcmWave(pcA + "/packed.wav", 8000, 800, 1, 2);
  std::ofstream(pcA + "/broken.wav", std::ios::binary) << "RIFF0000WAVEjunk";
  std::ofstream(pcA + "/empty.wav", std::ios::binary);
  Start("CONVERT");
  boxes.Answer(IDOK);
  ShowPcFolder(pcA);
  EXPECT_EQ(e->GetWaveList()->GetItemCount(), 1);
  ASSERT_EQ(boxes.ids(), std::vector<int>{13714});
  const std::string text = boxes.shown().front().text;
  EXPECT_NE(text.find("broken.wav"), std::string::npos);
  EXPECT_NE(text.find("empty.wav"), std::string::npos);
  EXPECT_EQ(text.find("packed.wav"), std::string::npos);
  EXPECT_EQ(text.find("good.wav"), std::string::npos);
  ShowPcFolder(pcB);
  ShowPcFolder(pcA);
  EXPECT_EQ(boxes.ids().size(), 1u) << "said once";
}

// Recordings dropped onto another folder of their pane's folder list move
// there. A run the engine stops early (the second recording's file is
// gone) moves only what it copied: the others stay where they were.
TEST_F(TransferCommands, DropOnAFolderMovesOnlyWhatWasCopied) {
  Start();
  ShowFolder(0, 0);
  CFolderListCtrl* folders = e->GetFolderList(0);
  QMimeData data;
  data.setData(kRecordingsMimeType, panes::RecordingDragBlock(1));
  const QPoint second = folders->visualRect(folders->model()->index(1, 0)).center();

  Select(0, {2});
  ASSERT_TRUE(Drop(folders, data, second, Qt::MoveAction));
  EXPECT_EQ(Titles(1), std::vector<std::string>{"Third"});
  EXPECT_EQ(Titles(0), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(ListTitles(0), std::vector<std::string>{"Third"});  // the target folder is shown

  ShowFolder(0, 0);
  CVoiceFolder* folder = e->GetCurrentFolder(0);
  ASSERT_TRUE(fs::remove(card + "/SD_VOICE/SD_VC001/" + media::VoiceFileName(folder->NumberAt(1))));
  Select(0, {0, 1});
  boxes.Answer(IDOK);
  Drop(folders, data, second, Qt::MoveAction);
  EXPECT_EQ(Titles(1), (std::vector<std::string>{"Third", "First"}));
  EXPECT_EQ(Titles(0), std::vector<std::string>{"Second"});
}

// Rows dragged inside their list take the new place on the card, and the
// undo puts the old order back.
TEST_F(TransferCommands, ReorderByDropIsUndoable) {
  Start();
  ShowFolder(0, 0);
  CVoiceListCtrl* list = e->GetFileList(0);
  list->resize(600, 300);
  Select(0, {0});
  QMimeData data;
  data.setData(kRecordingsMimeType, panes::RecordingDragBlock(1));
  const QRect last = list->visualRect(list->model()->index(2, 0));
  ASSERT_TRUE(Drop(list, data, QPoint(last.center().x(), last.bottom() - 1), Qt::MoveAction));
  EXPECT_EQ(Titles(0), (std::vector<std::string>{"Second", "Third", "First"}));
  CUndoManager& undo = *CUndoManager::GetInstance();
  ASSERT_EQ(undo.GetType(), kUndoOrder);
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(Titles(0), (std::vector<std::string>{"First", "Second", "Third"}));
}

// Files from the desktop: PCM WAV files onto the WAV list are copied into
// its folder (others left out with 10401); mail packages onto a
// recordings list are imported (others left out with 10320); a list that
// cannot take the files refuses the drag.
TEST_F(TransferCommands, FilesDroppedFromTheDesktop) {
  const std::string outside = dir.Folder("desktop");
  WritePcmWave(outside + "/talk.wav", 8000, 800);
  WritePcmWave(outside + "/packed.wav", 8000, 800, 1, 2);
  std::ofstream(outside + "/notes.txt") << "text";
  WritePcmWave(pcA + "/talk.wav", 8000, 100);
  Start("CONVERT");
  ShowPcFolder(pcA);
  CWaveListCtrl* wav = e->GetWaveList();
  wav->resize(400, 200);
  QMimeData files;
  SetUrls(files, {outside + "/packed.wav", outside + "/talk.wav", outside + "/notes.txt"});
  boxes.Answer(IDOK);
  ASSERT_TRUE(Drop(wav, files, QPoint(20, 20)));
  EXPECT_EQ(FilesIn(pcA), (std::vector<std::string>{"talk(1).wav", "talk.wav"}));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10401});
  EXPECT_EQ(wav->GetItemCount(), 2);

  // A read-only PC folder takes nothing and says why.
  orv::DriveInfo readOnly;
  readOnly.root = pcB + "/";
  readOnly.type = orv::DriveType::Fixed;
  readOnly.writeProtected = true;
  orv::DriveInfo cardDrive = orv::ListDrives().front();
  drives.reset();
  drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{cardDrive, readOnly});
  ShowPcFolder(pcB);
  boxes.clear();
  boxes.Answer(IDOK);
  EXPECT_FALSE(Drop(wav, files, QPoint(20, 20)));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
  EXPECT_TRUE(FilesIn(pcB).empty());
  ShowPcFolder(pcA);
  boxes.clear();

  // Only text: the WAV list and the recordings list refuse it.
  QMimeData text;
  SetUrls(text, {outside + "/notes.txt"});
  EXPECT_FALSE(Drop(wav, text, QPoint(20, 20)));
  ShowFolder(0, 1);
  CVoiceListCtrl* list = e->GetFileList(0);
  list->resize(400, 200);
  EXPECT_FALSE(Drop(list, text, QPoint(20, 20)));

  // A mail package of two recordings goes into folder 2.
  WriteFixtureCard(dir.Path("pkg/Orv1MAIL"), {kRows[0], kRows[2]});
  ASSERT_TRUE(orv::archive::CreateFromPaths(outside + "/Week.hvc", dir.Path("pkg"), {"Orv1MAIL"}));
  QMimeData package;
  SetUrls(package, {outside + "/Week.hvc", outside + "/notes.txt"});
  boxes.Answer(IDOK);
  ASSERT_TRUE(Drop(list, package, QPoint(20, 20)));
  EXPECT_EQ(Titles(1), (std::vector<std::string>{"First", "Third"}));
  EXPECT_EQ(ListTitles(0), (std::vector<std::string>{"First", "Third"}));
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10320}));
}

// The sample recorder attached as "@": recordings pasted from the card go
// onto it through the recorder's own streams, and come back onto the card.
class RecorderTransfer : public TransferCommands {
 protected:
  void SetUp() override {
    TransferCommands::SetUp();
    AttachRecorder();
  }
  void ShowDrive(int kind, const std::string& root) {
    CDriveComboBox* combo = e->GetCombo(kind);
    for (int i = 0; i < combo->count(); ++i)
      if (combo->GetItemRoot(i) == root) {
        combo->setCurrentIndex(i);
        e->OnComboSelChange(kind);
        return;
      }
    FAIL() << "no drive " << root;
  }
};

// In the two-pane mode with "@" below: a card recording pasted onto the
// recorder as it is is refused (the recorder holds its own kinds only),
// button 2535 converts it onto the recorder, and recordings of the
// recorder pasted into a card folder arrive there as card recordings, each
// the one that was copied.
TEST_F(RecorderTransfer, CardAndRecorderBothWays) {
  Start("TRANS");
  ASSERT_EQ(e->GetRecorderState(), 1);
  ASSERT_EQ(e->GetViewMode(), 3);
  ShowFolder(0, 0);
  ShowDrive(1, "@");
  ShowFolder(1, 0);
  const int before = e->GetFileList(1)->GetItemCount();
  ASSERT_GT(before, 0);

  Select(0, {1});
  ASSERT_TRUE(Command(57634));
  Select(1, {});
  boxes.Answer(IDOK);
  ASSERT_TRUE(Command(57637));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10341});
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), before);

  boxes.clear();
  Select(0, {1});
  ASSERT_TRUE(view->Button(2535)->isEnabled());
  view->OnCommand(2535);
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), before + 1) << ::testing::PrintToString(boxes.ids());
  EXPECT_EQ(e->GetActiveKind(), 1);

  // The recorder's first and third recordings, each pasted as itself.
  Select(1, {0, 2});
  ASSERT_TRUE(Command(57634));
  ShowFolder(0, 1);
  Select(0, {});
  ASSERT_TRUE(Command(57637));
  const std::vector<std::string> pasted = Titles(1);
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_NE(pasted[0], "Ideas");
  EXPECT_EQ(pasted[1], "Ideas");
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  EXPECT_TRUE(boxes.shown().empty()) << ::testing::PrintToString(boxes.ids());
}

// A card recording converted onto the recorder (which keeps whole seconds)
// and pasted back: the card's record is as long as the audio written for it.
TEST_F(RecorderTransfer, ACopyBackFromTheRecorderIsAsLongAsItsAudio) {
  Start("TRANS");
  ShowFolder(0, 0);
  ShowDrive(1, "@");
  ShowFolder(1, 0);
  const int before = e->GetFileList(1)->GetItemCount();
  Select(0, {1});  // "Second", 1.5 s
  view->OnCommand(2535);
  ASSERT_EQ(e->GetFileList(1)->GetItemCount(), before + 1) << ::testing::PrintToString(boxes.ids());
  Select(1, {before});
  ASSERT_TRUE(Command(57634));
  ShowFolder(0, 1);
  Select(0, {});
  ASSERT_TRUE(Command(57637));
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 1) << ::testing::PrintToString(boxes.ids());
  Select(0, {0});
  const int recorded = e->GetCurrentPath().m_info.m_nLength;
  const std::string wav = dir.Path("back.wav");
  ASSERT_TRUE(CConverter::GetInstance()->ExportCurrentToWav(wav));
  CWaveFile wave;
  int rate = 0, bits = 0, channels = 0, ms = 0;
  ASSERT_TRUE(wave.Open(wav, rate, bits, channels, ms));
  wave.Close();
  EXPECT_GT(ms, 1000);
  EXPECT_NEAR(recorded, ms, 20) << "the record says " << recorded << " ms, the audio lasts " << ms << " ms";
  CVoiceDrive fresh;
  fresh.Load(card + "/");
  CVoiceInfo info;
  fresh.GetFolder(1)->GetInfo(fresh.GetFolder(1)->NumberAt(0), info);
  EXPECT_EQ(info.m_nLength, recorded) << "as the card's index keeps it";
}

}  // namespace
