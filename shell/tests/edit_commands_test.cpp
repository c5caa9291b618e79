// The commands on recordings, card folders and PC files, driven through the
// main window's command table on a fixture card and a PC folder: what each
// changes on disk, which panes show it, and that undo gives the card back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>

#include "foundation/busy.h"
#include "foundation/codepage.h"
#include "foundation/controls/listctrl.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "foundation/system.h"
#include "media/card/card_files.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "media/attached_recorder/usb_recorder.h"
#include "panes/drive_combo.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/usb_driver.h"
#include "operations/combiner.h"
#include "operations/date_change.h"
#include "operations/delete_voice.h"
#include "operations/delete_wave.h"
#include "operations/divide.h"
#include "operations/undo_manager.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/folder_tree.h"
#include "panes/position_bar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "services/cd_burner.h"
#include "services/dialogs/option_dlg.h"
#include "services/dictation/auto_title.h"
#include "services/dictation/dialogs/auto_title_dlg.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 4000, 2024, 3, 1, 9, 30},
                                             {"Second", 3000, 2024, 3, 2, 18, 5},
                                             {"Third", 2000, 2024, 3, 4, 7, 45}};

void WriteWave(const std::string& path) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
  };
  std::string f = "RIFF";
  le(f, 36 + 1600, 4);
  f += "WAVEfmt ";
  le(f, 16, 4), le(f, 1, 2), le(f, 1, 2), le(f, 8000, 4), le(f, 16000, 4), le(f, 2, 2), le(f, 16, 2);
  f += "data";
  le(f, 1600, 4);
  f += std::string(1600, '\0');
  std::ofstream(path, std::ios::binary) << f;
}

// The rename box answers with the texts queued here (a null text cancels).
struct RenameScript {
  RenameScript() {
    previous = CRenameEdit::SetEditScript([this](const std::string& old, int limit, std::string& text) {
      olds.push_back(old);
      limits.push_back(limit);
      busyWhileEditing = busyWhileEditing && IsBusy();
      if (answers.empty()) return 0;
      std::optional<std::string> answer = answers.front();
      answers.erase(answers.begin());
      if (!answer) return 0;
      text = *answer;
      return 1;
    });
  }
  ~RenameScript() { CRenameEdit::SetEditScript(previous); }
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> olds;
  std::vector<int> limits;
  bool busyWhileEditing = true;
  CRenameEdit::EditScript previous;
};

class EditCommands : public MainWindowTest {
 protected:
  // The whole main window on a card of three recordings in folder 1 and an
  // empty folder 2, written afresh, in the given view mode.
  void Start(const char* viewMode = "CLOSETRANS", bool writeProtected = false, bool recorder = false) {
    card = dir.Path("card") + "/";
    SetUpCard(kRows, 2, prepare);
    MainWindowTest::Start(viewMode, writeProtected, recorder);
  }
  void TearDown() override {
    app.reset();
    for (auto del : {+[] { CDeleteVoice::DeleteInstance(); }, +[] { CDeleteWave::DeleteInstance(); },
                     +[] { CCombiner::DeleteInstance(); }, +[] { CDivide::DeleteInstance(); },
                     +[] { CDateChange::DeleteInstance(); }, +[] { CAutoTitle::DeleteInstance(); },
                     +[] { CUndoManager::DeleteInstance(); }})
      del();
    MainWindowTest::TearDown();
  }
  // A menu command or key, as the framework routes it: only when enabled.
  void Command(int id) {
    ASSERT_TRUE(view->IsCommandEnabled(id)) << "command " << id;
    view->OnCommand(id);
  }
  std::vector<std::string> Shown(int kind) { return ListTitles(kind); }
  std::vector<std::string> OnDisk(int folderIndex = 0) {
    CVoiceDrive fresh;
    fresh.Load(card);
    std::vector<std::string> titles;
    CVoiceFolder* folder = fresh.GetFolder(folderIndex);
    for (int i = 0; folder && i < folder->GetCount(); ++i) {
      CVoiceInfo info;
      folder->GetInfo(folder->NumberAt(i), info);
      titles.push_back(info.m_strTitle + (info.m_bProtected ? "*" : ""));
    }
    return titles;
  }
  // Every file of the card, byte for byte.
  std::map<std::string, std::vector<uint8_t>> CardBytes() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& entry : fs::recursive_directory_iterator(card))
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      }
    return files;
  }
  // The PC pane on a folder of two WAV files.
  std::string ShowPcFolder() {
    const std::string folder = dir.Path("pc/rec");
    fs::create_directories(folder + "/sub");
    WriteWave(folder + "/one.wav");
    WriteWave(folder + "/two.wav");
    EXPECT_EQ(e->SetViewMode(4, 0), 1);
    e->GetPcTree()->SetRoots({dir.path()});
    EXPECT_TRUE(e->GetPcTree()->SelectPath(folder));
    e->SetActiveListWnd(e->GetWaveList());
    return folder;
  }

  // Runs after the card is written and the profile reset, before the
  // program starts.
  std::function<void()> prepare;
  std::string card;
};

using Titles = std::vector<std::string>;

// F2 on a recording renames its title in place: the card, both panes that
// show the folder, and one undo step that puts the old title back.
TEST_F(EditCommands, RenameRecordingWritesTheTitleAndUndoPutsItBack) {
  Start("TRANS");
  ShowFolder(1, 0);
  Select(0, {1});
  RenameScript script;
  script.answers = {std::string("Renamed")};
  Command(10278);
  EXPECT_EQ(script.olds, Titles{"Second"});
  EXPECT_EQ(script.limits, std::vector<int>{200});
  EXPECT_TRUE(script.busyWhileEditing) << "a rescan must wait for the edit";
  EXPECT_EQ(OnDisk(), (Titles{"First", "Renamed", "Third"}));
  EXPECT_EQ(Shown(0), (Titles{"First", "Renamed", "Third"}));
  EXPECT_EQ(Shown(1), (Titles{"First", "Renamed", "Third"})) << "the other pane shows the same folder";
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{1});
  ASSERT_TRUE(view->IsCommandEnabled(57643));
  view->Button(1115)->click();
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  EXPECT_EQ(Shown(0), (Titles{"First", "Second", "Third"}));
  EXPECT_FALSE(view->IsCommandEnabled(57643));
}

// A change of the title display (Title Mode in English, Kana Mode in
// Japanese, from the menu) drops a rename of a title or a folder that waits
// for undo: Undo is disabled and takes nothing back. A delete waiting for
// undo stays and is still taken back.
TEST_F(EditCommands, ATitleDisplayChangeDropsAPendingRename) {
  struct Change {
    const char* what;
    std::function<void()> make;
    int display;  // the menu command changing the display
    bool kept;
  };
  const struct {
    int language, on, off;
  } languages[] = {{1, 13631, 13630}, {kUiJapanese, 10296, 10295}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    prepare = [&] { orv::WriteProfileInt("Profile", "Language", l.language); };
    Start();
    ASSERT_EQ(g_nUiLanguage, l.language);
    RenameScript script;
    const std::vector<Change> changes = {
        {"title renamed", [&] { Select(0, {1}); script.answers = {std::string("Renamed")}; Command(10278); }, l.on,
         false},
        {"folder renamed", [&] { ShowFolder(0, 1); script.answers = {std::string("Work")}; Command(10268); }, l.off,
         false},
        {"recording deleted", [&] { ShowFolder(0, 0); Select(0, {0}); boxes.Answer(IDYES); Command(10264); }, l.on,
         true},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      const Titles titles = OnDisk();
      c.make();
      ASSERT_TRUE(view->IsCommandEnabled(57643));
      const auto before = CardBytes();
      Command(c.display);
      EXPECT_EQ(view->IsCommandEnabled(57643), c.kept);
      EXPECT_EQ(view->Button(1115)->isEnabled(), c.kept);
      if (c.kept) {
        Command(57643);
        EXPECT_EQ(OnDisk(), titles) << "the delete is taken back";
      } else {
        e->Undo();
        EXPECT_TRUE(CardBytes() == before) << "nothing taken back";
      }
    }
    TearDown();
    fs::remove_all(dir.Path("card"));  // the next language starts on a fresh card
  }
}

// What the rename does with the text it is given: cancelled, unchanged,
// with a backslash, and a write that fails.
TEST_F(EditCommands, RenameRecordingEdgeCases) {
  Start();
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    int fault;  // the n-th write step fails (0 none)
    Titles disk;
    int undo;
    std::vector<int> messages;
  };
  const std::vector<Case> cases = {
      {"cancelled", std::nullopt, 0, {"First", "Second", "Third"}, kUndoNone, {}},
      {"unchanged still writes and can be undone", std::string("Second"), 0, {"First", "Second", "Third"},
       kUndoTitle, {}},
      {"backslash removed", std::string("Back\\slash"), 0, {"First", "Backslash", "Third"}, kUndoTitle, {13663}},
      {"failed write records no undo", std::string("Lost"), 1, {"First", "Second", "Third"}, kUndoNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(0, {1});
    e->DiscardUndo();
    RenameScript script;
    script.answers = {c.answer};
    boxes.clear();
    media::InjectWriteFault(c.fault);
    Command(10278);
    media::InjectWriteFault(0);
    EXPECT_EQ(OnDisk(), c.disk);
    EXPECT_EQ(e->GetPendingUndoKind(), c.undo);
    std::vector<int> shown;
    for (int id : boxes.ids())
      if (id == 13663) shown.push_back(id);
    EXPECT_EQ(shown, c.messages);
    if (c.undo == kUndoTitle) e->Undo();
  }
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
}

// A title another device wrote in Shift-JIS, with lead bytes a Western code
// page has no character for: renamed and undone from the window, the card's
// index is back byte for byte under every locale and code-page setting.
TEST_F(EditCommands, UndoOfARenamePutsBackTitleBytesNoCodePageCanDecode) {
  const std::string stored = std::string("\x81\x5C\x8D\x5C\x8F\x5C\x90\x5C\x9D\x5C") + "\\" + "\x83\x5C";
  const std::string tkm = "SD_VOICE/SD_VC001/SD_VOICE.TKM";
  std::vector<uint8_t> before;
  for (const cardtest::CardUser& user : cardtest::CardUsers()) {
    if (user.language == kUiJapanese) continue;  // the window keeps its own interface language
    SCOPED_TRACE(user.name);
    std::unique_ptr<cardtest::ScopedCardUser> as;
    prepare = [&] {
      as = std::make_unique<cardtest::ScopedCardUser>(user);
      std::vector<uint8_t> index = cardtest::Read(card + tkm);
      cardtest::Record r;
      cardtest::TitleForm(r, stored, "\x90\x9D");
      std::copy(r.bytes.begin() + 256, r.bytes.begin() + 512, index.begin() + 1024 + 256);  // record 2
      ASSERT_TRUE(media::ReplaceCardFile(card + tkm, index.data(), index.size()));
      before = index;
    };
    Start();
    Select(0, {1});
    RenameScript script;
    script.answers = {std::string("Renamed")};
    boxes.clear();
    Command(10278);
    ASSERT_NE(cardtest::Read(card + tkm), before);
    Command(57643);
    EXPECT_EQ(cardtest::Read(card + tkm), before);
    EXPECT_TRUE(boxes.ids().empty());
    EXPECT_FALSE(view->IsCommandEnabled(57643));
    TearDown();
    as.reset();
    fs::remove_all(dir.Path("card"));  // the next user starts on a fresh card
  }
}

// A WAV file whose name ends in an accented letter, imported onto a card
// kept in code page 1252 under the English interface: "é" (0xE9) followed
// by the separator is two characters there, so the list shows the title
// alone, the second titles show the import's second part, and a rename of
// the title keeps the second part on the card.
TEST_F(EditCommands, ATitleEndingInAnAccentedLetterKeepsItsSecondPart) {
  const cardtest::CardUser western{"English interface, Card Code Page 1252", 1, "en_US.UTF-8", 1252};
  std::unique_ptr<cardtest::ScopedCardUser> as;
  prepare = [&] {
    as = std::make_unique<cardtest::ScopedCardUser>(western);
    orv::WriteProfileInt("Profile", "Use Codec", 1);
  };
  Start("CONVERT");
  ASSERT_EQ(CurrentLegacyCodePage(), LegacyCodePage::Cp1252);
  const std::string pc = dir.Path("pc/import");
  fs::create_directories(pc);
  WriteWave(pc + "/Réunion café.wav");
  MainWindowTest::ShowPcFolder(pc);
  ShowFolder(0, 1);  // the empty folder 2
  Select(2, {0});
  Command(2530);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 1);
  Command(13630);
  EXPECT_EQ(Shown(0), Titles{"Réunion café"});
  Command(13631);
  ASSERT_EQ(Shown(0).size(), 1u);
  EXPECT_EQ(Shown(0)[0].rfind("FromWAV_", 0), 0u) << Shown(0)[0];
  const std::string second = Shown(0)[0];

  Command(13630);
  Select(0, {0});
  RenameScript script;
  script.answers = {std::string("Réunion")};
  Command(10278);
  EXPECT_EQ(script.olds, Titles{"Réunion café"});
  CVoiceDrive fresh;
  fresh.Load(card);
  CVoiceFolder* folder = fresh.GetFolder(1);
  ASSERT_TRUE(folder && folder->GetCount() == 1);
  CVoiceInfo info;
  folder->GetInfo(folder->NumberAt(0), info);
  EXPECT_EQ(info.m_strTitle, "Réunion");
  EXPECT_EQ(info.m_strTitle2, second);
  const std::vector<uint8_t> index = cardtest::Read(card + "SD_VOICE/SD_VC002/SD_VOICE.TKM");
  const std::string stored(index.begin() + 257, index.begin() + 257 + 8 + second.size());
  EXPECT_EQ(stored, "R\xE9union\\" + second);
  Command(13631);
  EXPECT_EQ(Shown(0), Titles{second});
  EXPECT_TRUE(boxes.ids().empty());
  TearDown();
  as.reset();
}

// Rename folder (10268) edits the card folder's title; undo gives it back.
TEST_F(EditCommands, RenameCardFolderAndUndo) {
  Start();
  ShowFolder(0, 1);
  RenameScript script;
  script.answers = {std::string("Work")};
  Command(10268);
  CVoiceDrive fresh;
  fresh.Load(card);
  EXPECT_EQ(fresh.GetFolder(1)->GetTitle(1), "Work");
  EXPECT_EQ(e->GetFolderList(0)->GetItemText(1, 0).toStdString().find("Work") != std::string::npos, true);
  EXPECT_EQ(script.limits, std::vector<int>{32});
  Command(57643);
  fresh.Load(card);
  EXPECT_EQ(fresh.GetFolder(1)->GetTitle(1), "Folder 2");
}

// A rename waiting for undo outlives a language switch, though the new
// language's display shows another of the names (Kana Mode off in
// Japanese shows a folder's second name): Undo puts back what the card
// held, byte for byte, and leaves the other names as they were.
TEST_F(EditCommands, UndoOfARenameAfterALanguageSwitchGivesTheCardBack) {
  const struct {
    int from, to;
  } switches[] = {{1, kUiJapanese}, {kUiJapanese, 1}};
  for (const auto& l : switches) {
    SCOPED_TRACE(l.from);
    prepare = [&] {
      orv::WriteProfileInt("Profile", "Language", l.from);
      orv::WriteProfileInt("Profile", "Kana Mode", 0);
    };
    Start();
    ASSERT_EQ(g_nUiLanguage, l.from);
    RenameScript script;
    const auto switchTo = [&](int language) {
      if (language == kUiJapanese) boxes.Answer(IDYES);  // not the system's language
      e->ChangeLanguage(language, [] { return true; });
      ASSERT_EQ(g_nUiLanguage, language);
    };
    const struct {
      const char* what;
      std::function<void()> rename;
    } renames[] = {
        {"folder", [&] { ShowFolder(0, 1); script.answers = {std::string("Work")}; Command(10268); }},
        {"title", [&] { ShowFolder(0, 0); Select(0, {1}); script.answers = {std::string("Renamed")}; Command(10278); }},
    };
    for (const auto& r : renames) {
      SCOPED_TRACE(r.what);
      const auto before = CardBytes();
      r.rename();
      ASSERT_FALSE(CardBytes() == before);
      switchTo(l.to);
      ASSERT_TRUE(view->IsCommandEnabled(57643));
      Command(57643);
      EXPECT_TRUE(CardBytes() == before);
      EXPECT_FALSE(view->IsCommandEnabled(57643));
      switchTo(l.from);
    }
    TearDown();
    fs::remove_all(dir.Path("card"));
  }
}

// Renaming in the PC pane: a WAV file gets ".wav", a folder keeps its name's
// form; names with separators or "..", empty names and names already taken
// are refused and move nothing; a change of letter case alone works.
TEST_F(EditCommands, RenamePcFilesAndFolders) {
  Start();
  const std::string folder = ShowPcFolder();
  CWaveListCtrl* wav = e->GetWaveList();
  struct Case {
    const char* name;
    int command;  // 10278 the selected file, 10268 the tree's folder
    std::string answer;
    int message;
    const char* expectPresent;
    const char* expectGone;
  };
  const std::vector<Case> cases = {
      {"file gets .wav", 10278, "three", 0, "three.wav", "one.wav"},
      {"file keeps its .WAV", 10278, "Four.WAV", 0, "Four.WAV", "three.wav"},
      {"case only", 10278, "four.wav", 0, "four.wav", "Four.WAV"},
      {"file name taken", 10278, "two", 10028, "four.wav", nullptr},
      {"file with a separator", 10278, "../evil", 10010, "four.wav", nullptr},
      {"blank file name", 10278, "   ", 10181, "four.wav", nullptr},
      {"folder name with ..", 10268, "..", 10010, "sub", nullptr},
      {"folder with a separator", 10268, "a/b", 10010, "sub", nullptr},
      {"folder renamed", 10268, "Sub", 0, "Sub", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    RenameScript script;
    script.answers = {c.answer};
    if (c.command == 10278) {
      e->GetPcTree()->SelectPath(folder);
      wav->DeselectAll();
      int row = -1;
      for (int r = 0; r < wav->GetItemCount(); ++r)
        if (wav->GetItemName(r) != "two.wav") row = r;
      ASSERT_GE(row, 0);
      wav->SetSelected(row, true);
      e->SetActiveListWnd(wav);
    } else {
      std::string sub = fs::exists(folder + "/sub") ? folder + "/sub" : folder + "/Sub";
      ASSERT_TRUE(e->GetPcTree()->SelectPath(sub));
    }
    e->UpdateButtons();
    Command(c.command);
    if (c.message) EXPECT_EQ(boxes.ids(), std::vector<int>{c.message});
    else EXPECT_TRUE(boxes.ids().empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_NE(std::find(names.begin(), names.end(), c.expectPresent), names.end()) << c.expectPresent;
    if (c.expectGone) EXPECT_EQ(std::find(names.begin(), names.end(), c.expectGone), names.end()) << c.expectGone;
    EXPECT_TRUE(fs::exists(folder + "/two.wav"));
  }
  EXPECT_TRUE(fs::exists(folder + "/Sub"));
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), folder + "/Sub") << "the tree shows the renamed folder";
}

// Delete in the PC pane: a WAV file and a folder go after the question, and
// undo puts each back where the pane shows it.
TEST_F(EditCommands, DeletePcFilesAndFoldersAndUndo) {
  Start();
  const std::string folder = ShowPcFolder();
  WriteWave(folder + "/sub/inner.wav");
  CWaveListCtrl* wav = e->GetWaveList();
  ASSERT_EQ(wav->GetItemCount(), 2);
  wav->DeselectAll();
  wav->SetSelected(wav->FindRow("one.wav"), true);
  e->UpdateButtons();
  EXPECT_TRUE(view->Button(1110)->isEnabled());
  boxes.Answer(IDYES);
  Command(10264);
  EXPECT_FALSE(fs::exists(folder + "/one.wav"));
  EXPECT_EQ(wav->GetItemCount(), 1);
  Command(57643);
  EXPECT_TRUE(fs::exists(folder + "/one.wav"));
  EXPECT_EQ(wav->GetItemCount(), 2);

  ASSERT_TRUE(e->GetPcTree()->SelectPath(folder + "/sub"));
  EXPECT_EQ(wav->GetItemCount(), 1);
  wav->DeselectAll();
  boxes.Answer(IDYES);
  Command(10266);
  EXPECT_FALSE(fs::exists(folder + "/sub"));
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), folder);
  Command(57643);
  EXPECT_TRUE(fs::exists(folder + "/sub/inner.wav"));
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), folder + "/sub");
  EXPECT_EQ(wav->GetItemCount(), 1);
}

// Delete (Del): rows first, with the question answered; the folder when no
// row is selected; each undone from the undo button.
TEST_F(EditCommands, DeleteRowsAndFoldersAndUndo) {
  Start();
  Select(0, {0, 2});
  boxes.Answer(IDYES);
  Command(10264);
  EXPECT_EQ(OnDisk(), Titles{"Second"});
  EXPECT_EQ(Shown(0), Titles{"Second"});
  view->Button(1115)->click();
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  EXPECT_EQ(Shown(0), (Titles{"First", "Second", "Third"}));

  // All selected protected: refused with 10509, nothing deleted.
  Select(0, {1});
  Command(10270);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second*", "Third"}));
  EXPECT_FALSE(view->IsCommandEnabled(10277));
  boxes.clear();
  view->OnCommand(1110);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10042});
  Command(10276);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));

  // The empty second folder, with no row selected.
  ShowFolder(0, 1);
  ASSERT_EQ(e->GetFileList(0)->GetSelectedCount(), 0);
  boxes.clear();
  boxes.Answer(IDYES);
  Command(10264);
  EXPECT_FALSE(fs::exists(card + "SD_VOICE/SD_VC002"));
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
  Command(57643);
  EXPECT_TRUE(fs::exists(card + "SD_VOICE/SD_VC002"));
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 2);
}

// The locks: the card's protect flag and the lock column follow; lock is
// disabled once every selected row is locked, unlock once none is.
TEST_F(EditCommands, LocksFollowTheSelection) {
  Start();
  Select(0, {0, 1});
  EXPECT_FALSE(view->IsCommandEnabled(10276));
  Command(10270);
  EXPECT_EQ(OnDisk(), (Titles{"First*", "Second*", "Third"}));
  EXPECT_EQ(e->GetFileList(0)->GetColumnText(0, 6), "LOCK");
  EXPECT_FALSE(view->IsCommandEnabled(10270));
  EXPECT_FALSE(view->IsCommandEnabled(10278)) << "a locked recording keeps its title";
  Command(10276);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  EXPECT_EQ(e->GetFileList(0)->GetColumnText(0, 6), "");
}

// New folder on the card (the next free number, shown and selected) and in
// the PC pane (the tree moves to it).
TEST_F(EditCommands, NewFolderOnTheCardAndThePc) {
  Start();
  Command(10267);
  EXPECT_EQ(dialogs.newFolderNumber, 3);
  EXPECT_TRUE(fs::exists(card + "SD_VOICE/SD_VC003"));
  CFolderListCtrl* folders = e->GetFolderList(0);
  ASSERT_EQ(folders->GetItemCount(), 3);
  EXPECT_EQ(folders->GetSelectedItems(), std::vector<int>{2});
  EXPECT_EQ(e->GetCurrentFolder(0)->GetNumber(), 3);

  const std::string folder = ShowPcFolder();
  e->SetActiveList(2, 0, 1);
  Command(10267);
  EXPECT_TRUE(fs::is_directory(folder + "/Made"));
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), folder + "/Made");
}

// A folder deleted and a new one made under its number: the undo of the
// delete no longer puts the old folder over the new one.
TEST_F(EditCommands, ANewCardFolderIsNotOverwrittenByTheUndoOfADeletedOne) {
  Start();
  ShowFolder(0, 1);
  boxes.Answer(IDYES);
  Command(10264);
  ASSERT_FALSE(fs::exists(card + "SD_VOICE/SD_VC002"));
  ASSERT_TRUE(view->IsCommandEnabled(57643));
  Command(10267);
  ASSERT_EQ(dialogs.newFolderNumber, 2);
  const auto made = CardBytes();
  EXPECT_FALSE(view->IsCommandEnabled(57643));
  e->Undo();
  EXPECT_TRUE(CardBytes() == made) << "the new folder stays as it was made";
}

// A copied card may show its SD_VOICE folder in lower case: the new folder
// goes into that folder, beside the others, and no second SD_VOICE appears.
TEST_F(EditCommands, ANewFolderGoesIntoALowerCaseCardTree) {
  prepare = [&] { fs::rename(card + "SD_VOICE", card + "sd_voice"); };
  Start();
  ASSERT_EQ(e->GetFolderList(0)->GetItemCount(), 2);
  Command(10267);
  EXPECT_EQ(dialogs.newFolderNumber, 3);
  EXPECT_TRUE(fs::is_directory(card + "sd_voice/SD_VC003"));
  EXPECT_FALSE(fs::exists(card + "SD_VOICE"));
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 3);
  EXPECT_EQ(e->GetCurrentFolder(0)->GetNumber(), 3);
  EXPECT_TRUE(boxes.ids().empty());
}

// A new card folder whose every write step fails in turn: the card keeps
// the folders it had, the list too, and the user is told once.
TEST_F(EditCommands, ANewCardFolderThatCannotBeWrittenLeavesNothingAndIsToldOnce) {
  Start();
  auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(card))
      if (entry.is_directory()) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = folders();
  int runs = 0;
  for (int n = 1; n < 50; ++n) {
    SCOPED_TRACE("write step " + std::to_string(n));
    boxes.clear();
    media::InjectWriteFault(n);
    Command(10267);
    const int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    if (steps < n) {
      EXPECT_TRUE(fs::exists(card + "SD_VOICE/SD_VC003"));
      break;
    }
    ++runs;
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 2);
    int messages = 0;
    for (const orv::MessageBoxRequest& box : boxes.shown()) messages += box.text.rfind("TkmFile::Write(", 0) == 0 ? 0 : 1;
    EXPECT_EQ(messages, 1);
  }
  EXPECT_GE(runs, 4);
}

// Combine, divide at the play position and the date change run from the
// table, refresh the list, and undo gives the card back each time.
TEST_F(EditCommands, CombineDivideAndDateAreUndone) {
  Start();
  Select(0, {0, 1});
  ASSERT_TRUE(view->IsCommandEnabled(3259));
  view->Button(2540)->click();
  EXPECT_EQ(OnDisk().size(), 2u);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  Command(57643);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);

  Select(0, {0});
  CPositionBar* bar = e->GetPositionBar();
  EXPECT_FALSE(view->IsCommandEnabled(3260)) << "at the start nothing can be divided";
  bar->SetPos(1);
  e->UpdateButtons();
  ASSERT_TRUE(view->IsCommandEnabled(3260));
  boxes.clear();
  boxes.Answer(IDYES);  // divide here?
  Command(3260);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10033});
  EXPECT_EQ(OnDisk().size(), 4u);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 4);
  EXPECT_EQ(e->GetFileList(0)->GetSelectedItems(), std::vector<int>{1}) << "the second part is selected";
  view->Button(1115)->click();
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));

  Select(0, {2});
  boxes.Answer(IDOK);  // it already has a date
  Command(606);
  CVoiceDrive fresh;
  fresh.Load(card);
  CVoiceInfo info;
  fresh.GetFolder(0)->GetInfo(fresh.GetFolder(0)->NumberAt(2), info);
  EXPECT_EQ(info.m_nYear, 2001);
  Command(57643);
  fresh.Load(card);
  fresh.GetFolder(0)->GetInfo(fresh.GetFolder(0)->NumberAt(2), info);
  EXPECT_EQ(info.m_nYear, 2024);
}

// View > Refresh reloads the card's drive and keeps the pending undo, but
// the reload makes new folder objects: the undo of each operation finds
// the folder again and gives the card back byte for byte.
TEST_F(EditCommands, UndoAfterRefreshGivesTheCardBack) {
  Start();
  struct Case {
    const char* name;
    int undoKind;
    std::function<void()> run;
  } cases[] = {
      {"delete", kUndoDeleteRecordings,
       [&] {
         Select(0, {0, 2});
         boxes.Answer(IDYES);
         Command(10264);
       }},
      {"combine", kUndoCombine,
       [&] {
         Select(0, {0, 1});
         view->Button(2540)->click();
       }},
      {"divide", kUndoDivide,
       [&] {
         Select(0, {0});
         e->GetPositionBar()->SetPos(1);
         e->UpdateButtons();
         boxes.Answer(IDYES);
         Command(3260);
       }},
      {"date", kUndoDateChange,
       [&] {
         Select(0, {2});
         boxes.Answer(IDOK);
         Command(606);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = CardBytes();
    boxes.clear();
    c.run();
    ASSERT_EQ(e->GetPendingUndoKind(), c.undoKind);
    ASSERT_NE(CardBytes(), before);
    Command(10297);
    ASSERT_EQ(e->GetPendingUndoKind(), c.undoKind) << "the refresh keeps the undo";
    Command(57643);
    EXPECT_EQ(e->GetPendingUndoKind(), kUndoNone);
    EXPECT_TRUE(CardBytes() == before);
    EXPECT_EQ(Shown(0), (Titles{"First", "Second", "Third"}));
    EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  }
}

// An undo a failing write stops leaves the card as the delete left it and
// stays pending; ending the program then asks first, as the copies go with
// it; the undo tried again gives the card back.
TEST_F(EditCommands, AFailedUndoStaysAndEndingTheProgramAsksFirst) {
  Start();
  Select(0, {0, 2});
  boxes.Answer(IDYES);
  Command(10264);
  ASSERT_EQ(OnDisk(), Titles{"Second"});
  boxes.clear();
  media::InjectWriteFault(1);
  Command(57643);
  media::InjectWriteFault(0);
  EXPECT_NE(std::find(boxes.ids().begin(), boxes.ids().end(), 10730), boxes.ids().end());
  EXPECT_EQ(e->GetPendingUndoKind(), kUndoDeleteRecordings);
  EXPECT_EQ(OnDisk(), Titles{"Second"});
  EXPECT_EQ(Shown(0), Titles{"Second"});
  boxes.clear();
  boxes.Answer(IDNO);
  EXPECT_FALSE(app->MainFrame()->close());
  EXPECT_EQ(boxes.ids(), std::vector<int>{13672});
  Command(57643);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  EXPECT_EQ(Shown(0), (Titles{"First", "Second", "Third"}));
  boxes.clear();
  EXPECT_TRUE(app->MainFrame()->close());
  EXPECT_TRUE(boxes.ids().empty());
}

// The marks and the A-B section are undone through the undo manager: the
// mark comes off the recording's header again.
TEST_F(EditCommands, UndoTakesBackAMarkAndTheSection) {
  Start();
  Select(0, {0});
  CPositionBar* bar = e->GetPositionBar();
  bar->SetPos(2);
  e->AddIndexMark();
  EXPECT_EQ(e->GetPendingUndoKind(), kUndoMarks);
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 1);
  Command(57643);
  CVoiceItem item;
  const std::string file = card + "SD_VOICE/SD_VC001/" + media::VoiceFileName(1);
  ReadVoiceHeaderMarks(file, item);
  EXPECT_EQ(item.m_marks[0], 0u);
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 0);
  EXPECT_EQ(e->GetPendingUndoKind(), kUndoNone);

  e->ToggleSectionRepeat();
  bar->SetPos(3);
  e->SetSectionEnd();
  const int end = bar->GetSectionEnd();
  EXPECT_EQ(end, 3);
  Command(57643);
  EXPECT_EQ(bar->GetSectionEnd(), 4) << "the end goes back where it was";
}

// Undoing a mark or a section edge starts the displays again at second 0:
// the bar's knob goes back with the counter, so a divide afterwards does not
// cut at a position no longer shown; the section just put back stays.
TEST_F(EditCommands, UndoOfAMarkPutsTheBarBackToTheStart) {
  Start();
  Select(0, {0});
  CPositionBar* bar = e->GetPositionBar();
  bar->SetPos(3);
  e->AddIndexMark();
  ASSERT_EQ(e->GetPendingUndoKind(), kUndoMarks);
  Command(57643);
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 0);
  e->UpdateButtons();
  EXPECT_FALSE(view->IsCommandEnabled(3260)) << "at second 0 nothing can be divided";
  view->OnCommand(3260);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));

  e->ToggleSectionRepeat();
  bar->SetPos(1);
  e->SetSectionStart();
  bar->SetPos(2);
  e->SetSectionStart();
  ASSERT_EQ(bar->GetSectionStart(), 2);
  Command(57643);
  EXPECT_EQ(bar->GetSectionStart(), 1) << "the start goes back where it was";
  EXPECT_EQ(bar->GetPos(), 0);
}

// A write-protected card: the wave editor asks first; opened, its Save says
// the card cannot be written and leaves the card as it was, and closing asks
// before the edit is dropped.
TEST_F(EditCommands, TheWaveEditorOnAWriteProtectedCardAsksAndSaveRefuses) {
  Start("CLOSETRANS", true);
  Select(0, {0});
  ASSERT_TRUE(view->IsCommandEnabled(3257));
  boxes.Answer(IDNO);
  EXPECT_EQ(e->OpenWaveEditor(), nullptr);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10708});
  boxes.clear();
  boxes.Answer(IDYES);
  waveedit::CWaveEditDlg* editor = e->OpenWaveEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10708});
  auto& engine = editor->Engine();
  engine.SetSelection(0, engine.MsToFrames(1000));
  ASSERT_EQ(engine.Trim(), 1);
  QAbstractButton* save = editor->Button(2615);
  ASSERT_NE(save, nullptr);
  save->click();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10708, 10044}));
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
  // Closing asks before the edit that cannot be saved goes: No keeps the
  // editor open with it, Yes closes.
  boxes.clear();
  boxes.Answer(IDNO);
  editor->reject();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10747});
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(engine.Modified());
  boxes.Answer(IDYES);
  editor->reject();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10747, 10747}));
  EXPECT_FALSE(editor->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
}

// On a write-protected card the marks show, but the next-mark button stays off.
TEST_F(EditCommands, NextMarkIsOffOnAWriteProtectedCard) {
  Start("CLOSETRANS", true);
  Select(0, {0});
  const posbar::Marks marks{1000, 3000};
  e->GetPositionBar()->SetIndexMarks(&marks, false);
  QWidget* next = ctl::FindCtrl(view, 1080);
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->isEnabled());
}

// The Divide button follows the position wherever it is moved from: the
// arrow keys, the next-mark key and a click on the bar; at the start of the
// recording it goes off again.
TEST_F(EditCommands, DivideButtonFollowsThePosition) {
  Start();
  CMainFrame* frame = app->MainFrame();
  frame->show();
  QApplication::setActiveWindow(frame);
  CSplashWnd::HideSplashScreen();  // a press would only close it
  Select(0, {0});
  CPositionBar* bar = e->GetPositionBar();
  QWidget* divide = ctl::FindCtrl(view, 1085);
  ASSERT_NE(divide, nullptr);
  ASSERT_EQ(bar->GetPos(), 0);
  EXPECT_FALSE(divide->isEnabled()) << "at second 0 nothing can be divided";
  QWidget* list = e->GetFileList(0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Right);
  ASSERT_EQ(bar->GetPos(), 1);
  EXPECT_TRUE(divide->isEnabled()) << "moved by the arrow key";
  QTest::keyClick(list, Qt::Key_Left);
  ASSERT_EQ(bar->GetPos(), 0);
  EXPECT_FALSE(divide->isEnabled()) << "back at the start";
  const posbar::Marks marks{2000};
  bar->SetIndexMarks(&marks, false);
  QTest::keyClick(list, Qt::Key_F11);
  ASSERT_EQ(bar->GetPos(), 2);
  EXPECT_TRUE(divide->isEnabled()) << "moved to the next mark";
  QTest::keyClick(list, Qt::Key_Left);
  QTest::keyClick(list, Qt::Key_Left);
  ASSERT_FALSE(divide->isEnabled());
  const QPoint track(bar->width() * 3 / 4, 18);  // right of the knob: a page on
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, track, bar->mapToGlobal(track), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &click);
  }
  ASSERT_GT(bar->GetPos(), bar->GetMin());
  ASSERT_LT(bar->GetPos(), bar->GetMax());
  EXPECT_TRUE(divide->isEnabled()) << "moved by a click on the bar";
  EXPECT_TRUE(view->IsCommandEnabled(3260)) << "the menu's Divide agrees";
}

// The mark keys and the second undo key of the main window: F9 adds a mark,
// F11 goes to the next one, Alt+Backspace takes the mark back as Ctrl+Z does.
TEST_F(EditCommands, MarkAndUndoKeys) {
  Start();
  CMainFrame* frame = app->MainFrame();
  frame->show();
  QApplication::setActiveWindow(frame);
  Select(0, {0});
  CPositionBar* bar = e->GetPositionBar();
  QWidget* list = e->GetFileList(0);
  list->setFocus();
  bar->SetPos(2);
  QTest::keyClick(list, Qt::Key_F9);
  ASSERT_EQ(posbar::MarkCount(bar->Marks()), 1);
  bar->SetPos(0);
  QTest::keyClick(list, Qt::Key_F11);
  EXPECT_EQ(bar->GetPos(), 2);
  QTest::keyClick(list, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 0);
  EXPECT_EQ(e->GetPendingUndoKind(), kUndoNone);
}

// A mark's undo belongs to the recording the mark was set on. Another
// recording reached with the next button (a click in the list drops the
// undo at once) keeps its own marks when Undo is pressed.
TEST_F(EditCommands, AMarksUndoStaysWithItsRecording) {
  Start();
  CPositionBar* bar = e->GetPositionBar();
  Select(0, {1});
  bar->SetPos(1);
  e->AddIndexMark();
  Select(0, {0});  // Second's mark reaches its file
  bar->SetPos(2);
  e->AddIndexMark();
  ASSERT_EQ(e->GetPendingUndoKind(), kUndoMarks);
  view->OnCommand(1030);
  ASSERT_EQ(e->GetCurrentPath().m_nNumber, e->GetCurrentFolder(0)->NumberAt(1));
  ASSERT_EQ(posbar::MarkCount(bar->Marks()), 1);
  const auto before = CardBytes();
  e->Undo();
  EXPECT_TRUE(CardBytes() == before);
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 1);
}

// Which commands the table enables, by pane and selection.
TEST_F(EditCommands, EnablingByPaneAndSelection) {
  Start();
  struct Case {
    const char* name;
    int pane;  // 0 main, 2 PC
    std::vector<int> rows;
    std::map<int, bool> expected;
  };
  const std::vector<Case> cases = {
      {"card, nothing selected", 0, {},
       {{10278, false}, {10277, false}, {10270, false}, {606, false}, {3259, false}, {3260, false},
        {10267, true}, {10268, true}, {10266, true}, {1110, true}}},
      {"card, one row", 0, {1},
       {{10278, true}, {10277, true}, {10270, true}, {10276, false}, {606, true}, {3259, false}}},
      {"card, two rows", 0, {0, 2},
       {{10278, false}, {10277, true}, {606, false}, {3259, true}, {3260, false}}},
      {"PC, one file", 2, {0}, {{10278, true}, {10277, true}, {10267, true}, {10268, true}, {606, false}}},
      {"PC, no file", 2, {}, {{10278, false}, {10277, false}, {10270, false}, {3259, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pane == 2) {
      if (e->GetViewMode() != 4) ShowPcFolder();
      e->GetPcTree()->SelectPath(dir.Path("pc/rec"));
      CWaveListCtrl* wav = e->GetWaveList();
      wav->DeselectAll();
      for (int r : c.rows) wav->SetSelected(r, true);
      e->SetActiveList(2, 0, 1);
    } else {
      Select(0, c.rows);
    }
    for (auto [id, on] : c.expected) EXPECT_EQ(view->IsCommandEnabled(id), on) << "command " << id;
  }
}

// The items that need no state are enabled on any pane and selection, and
// the codec choice runs from its menu item.
TEST_F(EditCommands, ItemsWithoutStateAreAlwaysEnabled) {
  Start();
  CMainFrame* frame = app->MainFrame();
  const int always[] = {10279, 10281, 10283, 10297, 3254, 10294, 10251, 10252};
  for (int pane : {0, 2}) {
    SCOPED_TRACE(pane == 0 ? "card" : "PC");
    if (pane == 2) ShowPcFolder();
    else Select(0, {});
    frame->UpdateMenu();
    for (int id : always) {
      EXPECT_TRUE(view->IsCommandEnabled(id)) << "command " << id;
      if (QAction* action = frame->MenuAction(id)) {
        EXPECT_TRUE(action->isEnabled()) << "menu item " << id;
      }
    }
  }
  dialogs.asked.clear();
  ASSERT_NE(frame->MenuAction(10283), nullptr);
  frame->MenuAction(10283)->trigger();
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"codec"});
}

// A write-protected card: nothing that writes is enabled, and a rename
// that is asked for anyway is refused with 10044.
TEST_F(EditCommands, AWriteProtectedCardEnablesNothingThatWrites) {
  Start("CLOSETRANS", true);
  ASSERT_TRUE(e->GetDrive(0)->IsWriteProtected());
  Select(0, {0, 1});
  for (int id : {10278, 10277, 10270, 606, 3259, 10267, 10268, 10266})
    EXPECT_FALSE(view->IsCommandEnabled(id)) << "command " << id;
  EXPECT_FALSE(view->Button(1110)->isEnabled());
  EXPECT_FALSE(view->Button(1105)->isEnabled());
  EXPECT_FALSE(view->Button(2540)->isEnabled());
  RenameScript script;
  script.answers = {std::string("X")};
  e->SetActiveListWnd(e->GetFolderList(0));
  e->RenameFolder();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
  EXPECT_TRUE(script.olds.empty());
}

// Clear recorder (10260) empties the attached recorder after asking; No
// keeps everything.
TEST_F(EditCommands, ClearRecorderEmptiesTheAttachedRecorder) {
  Start("CLOSETRANS", false, true);
  ASSERT_EQ(e->GetRecorderState(), 1);
  EXPECT_FALSE(view->IsCommandEnabled(10260)) << "only while the recorder is shown";
  ChooseDrive("@");
  ASSERT_TRUE(e->IsActiveDriveRecorder());
  const int rows = e->GetFileList(0)->GetItemCount();
  ASSERT_GT(rows, 0);
  ASSERT_TRUE(view->IsCommandEnabled(10260));
  boxes.Answer(IDNO);
  Command(10260);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10083});
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), rows);
  boxes.clear();
  boxes.Answer(IDYES);
  boxes.Answer(IDYES);
  Command(10260);
  EXPECT_EQ(boxes.ids().front(), 10083);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
}

// The attached recorder's free space is its own (a 32 MB recorder with a
// few recordings shows some MB), and the recorder is closed when the main
// window goes.
TEST_F(EditCommands, TheAttachedRecorderShowsItsFreeSpaceAndIsClosedAtExit) {
  Start("CLOSETRANS", false, true);
  ASSERT_EQ(e->GetRecorderState(), 1);
  ChooseDrive("@");
  ASSERT_TRUE(e->IsActiveDriveRecorder());
  e->UpdateFreeSpace();
  const int kb = CUsbRecorder::GetInstance().GetFreeKBytes();
  EXPECT_GT(kb, 1024);
  EXPECT_LE(kb, 32768);
  const QString shown = e->GetInfoBar()->GetFreeSpaceText();
  EXPECT_TRUE(shown.startsWith("IC: ")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(" MB")) << shown.toStdString();
  EXPECT_EQ(shown, QString("IC: %1 MB").arg(kb / 1024));
  ASSERT_TRUE(CUsbRecorder::GetInstance().IsConnected());
  app->MainFrame()->close();
  EXPECT_FALSE(CUsbRecorder::GetInstance().IsConnected());
}

// The keys work without the menu having been opened: a key about to be
// matched brings the items' enabling up to date.
TEST_F(EditCommands, KeysFollowTheStateWithoutOpeningTheMenu) {
  Start();
  CMainFrame* frame = app->MainFrame();
  QAction* rename = frame->MenuAction(10272);
  ASSERT_NE(rename, nullptr);
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_F2, Qt::NoModifier);
  Select(0, {});
  QApplication::sendEvent(e->GetFileList(0), &key);
  EXPECT_FALSE(rename->isEnabled());
  Select(0, {2});
  QApplication::sendEvent(e->GetFileList(0), &key);
  ASSERT_TRUE(rename->isEnabled());
  RenameScript script;
  script.answers = {std::string("By key")};
  rename->trigger();
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "By key"}));
}

// The main window does not close while an operation holds the busy state.
TEST_F(EditCommands, TheWindowStaysOpenWhileBusy) {
  Start();
  {
    CBusyGuard busy;
    EXPECT_FALSE(app->MainFrame()->close());
    EXPECT_TRUE(app->MainFrame()->isVisible());
  }
}

}  // namespace

namespace {
// A shown list of one selected item, for the edit box to begin over.
struct OneItemList : MyListCtrl {
  explicit OneItemList(const QString& text) {
    InsertColumn(0, "Name", 100);
    InsertItem(0, text);
    SetSelected(0, true);
    show();
  }
  // The edit box begun over the item.
  QLineEdit* Box() { return viewport()->findChild<QLineEdit*>(); }
  // Works the edit box once the edit's loop runs.
  void Then(std::function<void(QLineEdit*)> keys) {
    QTimer::singleShot(0, qApp, [this, keys] {
      QLineEdit* box = Box();
      ASSERT_NE(box, nullptr);
      keys(box);
    });
  }
};
// A key pressed in a widget.
void Press(QWidget* widget, int key, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &event);
}
}  // namespace

// The edit box itself: Enter accepts, Esc cancels, and a list that goes
// away under the edit ends it without a dangling box.
TEST(RenameEditBox, EnterEscapeAndAVanishingList) {
  struct Case {
    const char* name;
    int key;  // 0: the list is deleted
    int result;
  };
  for (const Case& c : {Case{"enter", Qt::Key_Return, 1}, Case{"escape", Qt::Key_Escape, 0},
                        Case{"list deleted", 0, 0}}) {
    SCOPED_TRACE(c.name);
    auto* list = new OneItemList("old");
    CRenameEdit edit;
    edit.BeginListItemEdit(*list);
    QTimer::singleShot(0, qApp, [list, c] {
      QWidget* box = list->Box();
      ASSERT_NE(box, nullptr);
      if (c.key == 0) {
        delete list;
        return;
      }
      Press(box, c.key);
    });
    EXPECT_EQ(edit.RunEditLoop(20), c.result);
    if (c.key != 0) delete list;
  }
}

// The box refuses typing past its limit, counted as the text is kept: a
// card title in the card's code-page bytes (two a kanji under CP932), a PC
// name in the bytes of its UTF-8 name (three a kanji).
TEST(RenameEditBox, TheLimitIsCountedInTheBytesTheTextIsKeptIn) {
  ScopedLegacyCodePage cp932(LegacyCodePage::Cp932);
  struct Case {
    const char* name;
    CRenameEdit::LimitUnit unit;
    int kept;  // kanji taken of ten typed within 20 bytes
  };
  for (const Case& c : {Case{"card title", CRenameEdit::LimitUnit::kCardBytes, 10},
                        Case{"PC name", CRenameEdit::LimitUnit::kPcBytes, 6}}) {
    SCOPED_TRACE(c.name);
    OneItemList list("");
    CRenameEdit edit;
    edit.BeginListItemEdit(list);
    QString typed;
    list.Then([&typed](QLineEdit* box) {
      box->clear();
      for (int i = 0; i < 10; ++i) Press(box, Qt::Key_unknown, QString(QChar(0x4F1A)));  // 会
      typed = box->text();
      Press(box, Qt::Key_Return);
    });
    EXPECT_EQ(edit.RunEditLoop(20, c.unit), 1);
    EXPECT_EQ(typed, QString(c.kept, QChar(0x4F1A)));
  }
}

// A PC file whose name is already longer than its folder's path leaves
// room for: every deletion is taken, only growth past the limit is refused.
TEST(RenameEditBox, ANameAlreadyPastTheLimitCanBeShortened) {
  orv::test::TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 230) folder += "/" + std::string(40, 'f');
  fs::create_directories(folder);
  const std::string name = "a rather long name for a lecture.wav";
  std::ofstream(folder + "/" + name) << "RIFF";
  ASSERT_GT(static_cast<int>(name.size()), rename_edit::PcFileNameLimit(folder));
  OneItemList list(QString::fromStdString(name));
  CRenameEdit edit;
  edit.BeginListItemEdit(list);
  std::vector<std::string> seen;
  list.Then([&seen](QLineEdit* box) {
    Press(box, Qt::Key_End);
    for (int i = 0; i < 5; ++i) Press(box, Qt::Key_Backspace);
    seen.push_back(box->text().toStdString());
    Press(box, Qt::Key_X, "X");  // still past the limit: not taken
    seen.push_back(box->text().toStdString());
    Press(box, Qt::Key_Return);
  });
  ASSERT_EQ(edit.RenamePcWaveFile(folder, name), 1);
  const std::string shortened = name.substr(0, name.size() - 5);
  EXPECT_EQ(seen, (std::vector<std::string>{shortened, shortened}));
  EXPECT_EQ(edit.GetNewText(), shortened + ".wav");
  EXPECT_TRUE(fs::exists(folder + "/" + shortened + ".wav"));
  EXPECT_FALSE(fs::exists(folder + "/" + name));
}

// Options > OK with another work folder: the operations' work and backup
// folders go with the old one, and so does what a pending undo needs. The
// user is asked first: No keeps the folder and the undo; Yes changes it and
// Undo is off. The next operation keeps its files in the new folder, and
// its undo works.
TEST_F(EditCommands, ANewWorkFolderAsksBeforeItTakesThePendingUndoAlong) {
  prepare = [&] { SetWorkFolder(dir.Folder("old work") + "/"); };
  Start();
  const std::string oldWork = GetWorkFolder();
  Select(0, {0});
  boxes.Answer(IDYES);
  Command(10264);
  ASSERT_TRUE(view->IsCommandEnabled(57643));
  ASSERT_FALSE(fs::is_empty(oldWork + "Orvatell/Delete/Backup"));

  DialogAnswers answers;
  const std::string newFolder = dir.Path("new work");
  const auto choose = [&](const std::string& folder) {
    return [folder](MyDialog& d) {
      auto& options = dynamic_cast<COptionDlg&>(d);
      options.FolderEdit()->setText(QString::fromStdString(folder));
      options.OnOkButton();
    };
  };
  boxes.clear();
  boxes.Answer(IDNO);
  answers.Once("COptionDlg", choose(newFolder));
  Command(10279);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10611});
  EXPECT_EQ(answers.leftOpen, std::vector<std::string>{"COptionDlg"});  // No: the options stay open
  EXPECT_EQ(GetWorkFolder(), oldWork);
  EXPECT_TRUE(view->IsCommandEnabled(57643));
  EXPECT_FALSE(fs::is_empty(oldWork + "Orvatell/Delete/Backup"));

  boxes.clear();
  boxes.Answer(IDYES);
  answers.Once("COptionDlg", choose(newFolder));
  Command(10279);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10611});
  const std::string newWork = newFolder + "/" + PrivateWorkFolderName() + "/";
  ASSERT_EQ(GetWorkFolder(), newWork);
  EXPECT_FALSE(view->IsCommandEnabled(57643));
  EXPECT_FALSE(view->Button(1115)->isEnabled());
  EXPECT_FALSE(fs::exists(oldWork + "Orvatell"));

  Select(0, {0});
  boxes.clear();
  boxes.Answer(IDYES);
  Command(10264);
  EXPECT_EQ(OnDisk(), Titles{"Third"});
  EXPECT_FALSE(fs::is_empty(newWork + "Orvatell/Delete/Backup"));
  EXPECT_FALSE(fs::exists(oldWork + "Orvatell"));
  Command(57643);
  EXPECT_EQ(OnDisk(), (Titles{"Second", "Third"}));

  // Nothing pending: nothing to ask; the same folder again changes nothing.
  for (const std::string& folder : {newFolder, dir.Path("old work")}) {
    boxes.clear();
    answers.Once("COptionDlg", choose(folder));
    Command(10279);
    EXPECT_TRUE(boxes.ids().empty()) << folder;
    EXPECT_EQ(GetWorkFolder(), folder + "/" + PrivateWorkFolderName() + "/");
  }
}

// On a first run no work folder is chosen yet, and the options show the
// program's own temporary folder. OK with nothing changed changes no
// folder: nothing is asked, and the pending undo and the recordings staged
// for the CD stay.
TEST_F(EditCommands, OptionsOkOnAFirstRunChangesNoWorkFolder) {
  cdWriterDisc = dir.Path("disc.iso");
  Start();
  ASSERT_EQ(orv::GetProfileString("Profile", "TempPath", ""), "");
  const std::string work = GetWorkFolder();
  EnterCdView();
  StageForCd({2});
  Select(0, {0});
  boxes.Answer(IDYES);
  Command(10264);
  ASSERT_EQ(OnDisk(), (Titles{"Second", "Third"}));
  ASSERT_TRUE(view->IsCommandEnabled(57643));

  boxes.clear();
  DialogAnswers answers;
  answers.Once("COptionDlg", [](MyDialog& d) { d.OnOkButton(); });
  Command(10279);
  EXPECT_TRUE(boxes.ids().empty()) << ::testing::PrintToString(boxes.ids());
  EXPECT_TRUE(answers.leftOpen.empty());
  EXPECT_EQ(GetWorkFolder(), work);
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 1);
  ASSERT_TRUE(view->IsCommandEnabled(57643));
  Command(57643);
  EXPECT_EQ(OnDisk(), (Titles{"First", "Second", "Third"}));
}

// Undo after automatic titles gives back every title and reading, whether
// it is asked for by Ctrl+Z right away or from the menu after the dialog
// was opened again and cancelled or refused its text.
TEST_F(EditCommands, UndoAfterAutomaticTitlesRestoresEveryTitle) {
  auto titlesAndReadings = [&] {
    CVoiceDrive fresh;
    fresh.Load(card);
    std::vector<std::string> texts;
    CVoiceFolder* folder = fresh.GetFolder(0);
    for (int i = 0; folder && i < folder->GetCount(); ++i) {
      CVoiceInfo info;
      folder->GetInfo(folder->NumberAt(i), info);
      texts.push_back(info.m_strTitle + "|" + info.m_strTitle2 + "|" + info.m_strReading);
    }
    return texts;
  };
  const auto numberTitles = [](const char* first, const char* second) {
    return [first, second](MyDialog& d) {
      auto& titles = static_cast<CAutoTitleDlg&>(d);
      titles.Radio(CAutoTitleDlg::kRadioNumber).click();
      titles.Edit(CAutoTitleDlg::kNumberFirst).setText(QString::fromUtf8(first));
      titles.Edit(CAutoTitleDlg::kNumberSecond).setText(QString::fromUtf8(second));
      titles.OkButton().click();
    };
  };
  const auto cancel = [](MyDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); };
  for (int language : {1, kUiJapanese}) {
    SCOPED_TRACE(language);
    prepare = [&] { orv::WriteProfileInt("Profile", "Language", language); };
    Start();
    ASSERT_EQ(g_nUiLanguage, language);
    CMainFrame* frame = app->MainFrame();
    frame->show();
    QApplication::setActiveWindow(frame);
    const auto before = titlesAndReadings();
    DialogAnswers answers;
    // Ctrl+Z right after the titles were written.
    Select(0, {0, 2});
    e->GetFileList(0)->setFocus();
    answers.Once("CAutoTitleDlg", numberTitles("Take", "Memo"));
    Command(3073);
    ASSERT_NE(titlesAndReadings(), before);
    ASSERT_TRUE(MenuItemEnabled(*frame, 57643));
    // The dialog closed, the window is active again with the rows focused.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == e->GetFileList(0); }));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titlesAndReadings(), before) << "Ctrl+Z";
    EXPECT_FALSE(view->IsCommandEnabled(57643));
    // The dialog opened again and cancelled, or refusing a double-byte
    // first text (Japanese), leaves the undo as it was.
    std::vector<std::function<void(MyDialog&)>> reopen = {cancel};
    if (language == kUiJapanese)
      reopen.push_back([&](MyDialog& d) {
        numberTitles("\xEF\xBC\xA1", "x")(d);  // a full-width A: refused with 10038
        cancel(d);
      });
    for (const auto& again : reopen) {
      Select(0, {0, 2});
      answers.Once("CAutoTitleDlg", numberTitles("Take", "Memo"));
      Command(3073);
      const auto titled = titlesAndReadings();
      ASSERT_NE(titled, before);
      boxes.clear();
      answers.Once("CAutoTitleDlg", again);
      Command(3073);
      EXPECT_EQ(titlesAndReadings(), titled);
      ASSERT_TRUE(MenuItemEnabled(*frame, 57643));
      frame->MenuAction(57643)->trigger();
      EXPECT_EQ(titlesAndReadings(), before) << "Edit > Undo";
      EXPECT_FALSE(view->IsCommandEnabled(57643));
    }
    TearDown();
    fs::remove_all(dir.Path("card"));
  }
}
