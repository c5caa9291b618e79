// The services' dialogs driven as a user would: values typed, buttons
// pressed, message boxes answered by script. Each dialog also leaves a
// picture in English and Japanese in <build>/services-pictures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/card/alias_list.h"
#include "media/card/tests/card_fixture.h"
#include "platform/drives/drives.h"
#include "platform/files/write_faults.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "services/dialogs/card_folder_list_dlg.h"
#include "services/dialogs/folder_dialogs.h"
#include "panes/folder_tree.h"
#include "services/dialogs/mail_dialogs.h"
#include "services/dialogs/option_dlg.h"
#include "services/tests/services_fixture.h"
#include "services/work_folder.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

namespace {

// The Japanese texts as the current resources while it lives.
struct ScopedJapanese {
  ScopedJapanese() : language(2) {
    module.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
    previous = orv::SetCurrentResources(&module);
  }
  ~ScopedJapanese() { orv::SetCurrentResources(previous); }
  cardtest::ScopedLanguage language;
  orv::ResourceModule module;
  orv::ResourceModule* previous;
};

// Runs body once in English and once in Japanese with the picture's name.
template <typename Body>
void InBothLanguages(const std::string& name, Body body) {
  body(name + "-english");
  ScopedJapanese japanese;
  body(name + "-japanese");
}

void SavePicture(QWidget* w, const std::string& name) {
  QDir().mkpath(ORV_PICTURE_DIR);
  w->show();
  EXPECT_TRUE(w->grab().save(QString(ORV_PICTURE_DIR) + "/" + QString::fromStdString(name) + ".png"));
  w->hide();
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    CAliasList::ResetForTest(dir.Path("alias.dat"));
    orv::DriveInfo disk;
    disk.root = dir.path() + "/";
    disk.label = "DATA";
    disk.type = orv::DriveType::Fixed;
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{disk});
  }
  // The alias folder choice opened to add an alias, on a start folder.
  static void StartAddingAlias(CFolderSelectDlg& dialog, PendingAlias& alias, const std::string& start) {
    dialog.m_bAdding = 1;
    dialog.m_pOwner = &alias;
    dialog.m_strPrevPath = start;
    dialog.InitDialog();
  }
  TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  orv::MessageBoxScript boxes;
};

}  // namespace

// ---- Folder choice ----

TEST_F(Dialogs, AliasChoicesAreChecked) {
  dir.Folder("cards/a");
  dir.Folder("x/SD_VOICE/SD_VC001");
  CAliasList::GetInstance().AddEntry("Office", dir.Path("cards/a"), 1);
  const std::string a = dir.Path("cards/a");
  struct Case {
    std::string name, path;
    bool adding;
    int message;
  } cases[] = {
      {"", a, true, 10178},
      {"office", dir.Path("cards"), true, 10174},
      {"Office", a, false, 0},  // editing without a change passes both in-use tests
      {"New", "", true, 10179},
      {"New", a, true, 10175},
      {"New", "/", true, 10173},
      {"New", dir.path(), true, 10173},  // a listed drive's root
      {"New", dir.Path("x/SD_VOICE"), true, 10172},
      {"New", dir.Path("x/sd_voice/SD_VC001"), true, 10172},
      {"New", dir.Path("gone"), true, 10012},
      {"New", dir.Path("cards"), true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckAliasChoice(c.name, c.path, c.adding, "Office", a), c.message) << c.name << " " << c.path;
}

TEST_F(Dialogs, FolderSelectWritesThePendingAlias) {
  dir.Folder("cards/b/deep");
  PendingAlias alias;
  CFolderSelectDlg dialog;
  StartAddingAlias(dialog, alias, dir.Path("cards"));
  EXPECT_EQ(dialog.NameEdit()->text().toStdString(), orv::LoadStr(10177) + "1");
  EXPECT_EQ(dialog.Tree()->GetSelectedPath(), dir.Path("cards"));
  // A click in the tree fills the path box.
  ASSERT_TRUE(dialog.Tree()->SelectPath(dir.Path("cards/b")));
  EXPECT_EQ(dialog.PathEdit()->text().toStdString(), dir.Path("cards/b"));
  // Without a new-folder dialog installed, its button is off.
  EXPECT_FALSE(dialog.NewFolderButton()->isEnabled());
  dialog.NameEdit()->setText("");
  dialog.OnOkButton();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10178});
  dialog.NameEdit()->setText("Travel");
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(alias.name, "Travel");
  EXPECT_EQ(alias.path, dir.Path("cards/b"));
  EXPECT_EQ(alias.shown, 1);
  InBothLanguages("folder-select", [&](const std::string& name) {
    CFolderSelectDlg picture;
    picture.m_strPrevPath = dir.Path("cards");
    picture.InitDialog();
    SavePicture(&picture, name);
  });
}

TEST_F(Dialogs, BrowseStartsOnTheFallbackAndShowsPackages) {
  dir.File("mail/week.hvc", "x");
  dir.File("mail/notes.txt", "x");
  CFolderBrowseDlg browse;
  browse.m_strPath = dir.Path("gone/old.hvc");
  browse.m_strFallback = dir.Path("mail");
  browse.InitDialog();
  EXPECT_EQ(browse.Tree()->GetSelectedPath(), dir.Path("mail"));
  EXPECT_FALSE(browse.NewFolderButton()->isVisibleTo(&browse));
  ASSERT_TRUE(browse.Tree()->SelectPath(dir.Path("mail/week.hvc")));
  EXPECT_FALSE(browse.Tree()->SelectPath(dir.Path("mail/notes.txt")));
  browse.Tree()->SelectPath(dir.Path("mail/week.hvc"));
  EXPECT_EQ(browse.m_strPath, dir.Path("mail/week.hvc"));

  CFolderSelectDlg2 select;
  select.m_strSecond = dir.Path("mail");
  select.m_strFallback = "/";
  select.InitDialog();
  EXPECT_TRUE(select.NewFolderButton()->isVisibleTo(&select));
  EXPECT_EQ(select.Tree()->GetSelectedPath(), dir.Path("mail"));
  // A folder made by the new-folder dialog is selected.
  SetNewPcFolderRunner([](QWidget*, const std::string& parent, std::string& created) {
    created = parent + "/New folder";
    return CreateFolderTree(created) ? IDOK : IDCANCEL;
  });
  select.NewFolderButton()->setEnabled(true);
  select.OnNewFolder();
  EXPECT_EQ(select.m_strSecond, dir.Path("mail/New folder"));
  SetNewPcFolderRunner(nullptr);
}

// A path typed into the path box wins over the tree's selection in all three
// dialogs; one that does not exist is refused and the dialog stays open.
TEST_F(Dialogs, TypedPathsAreTaken) {
  dir.File("mail/week.hvc", "x");
  dir.File("other/month.hvc", "x");
  dir.Folder("cards/b");
  struct Case {
    const char* dialog;
    std::string typed;
    std::vector<int> boxes;
    std::string taken;  // empty: refused
  } cases[] = {
      {"browse", dir.Path("other/month.hvc"), {}, dir.Path("other/month.hvc")},
      {"browse", dir.Path("other") + "/", {}, dir.Path("other")},
      {"browse", dir.Path("nowhere/x.hvc"), {10012}, ""},
      {"export", dir.Path("other"), {}, dir.Path("other")},
      {"export", dir.Path("other/month.hvc"), {10012}, ""},
      {"alias", dir.Path("cards/b"), {}, dir.Path("cards/b")},
      {"alias", dir.Path("nowhere"), {10012}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.typed);
    boxes.clear();
    boxes.Answer(IDOK);
    std::string taken;
    int result = 0;
    if (std::string(c.dialog) == "browse") {
      CFolderBrowseDlg d;
      d.m_strPath = dir.Path("mail/week.hvc");
      d.InitDialog();
      d.PathEdit()->setText(QString::fromStdString(c.typed));
      d.OnOkButton();
      result = d.result();
      taken = d.m_strPath;
    } else if (std::string(c.dialog) == "export") {
      CFolderSelectDlg2 d;
      d.m_strSecond = dir.Path("mail");
      d.InitDialog();
      d.PathEdit()->setText(QString::fromStdString(c.typed));
      d.OnOkButton();
      result = d.result();
      taken = d.m_strSecond;
    } else {
      PendingAlias alias;
      CFolderSelectDlg d;
      d.m_pOwner = &alias;
      d.m_strPrevPath = dir.Path("mail");
      d.InitDialog();
      EXPECT_FALSE(d.PathEdit()->isReadOnly());
      d.PathEdit()->setText(QString::fromStdString(c.typed));
      d.OnOkButton();
      result = d.result();
      taken = alias.path;
    }
    EXPECT_EQ(boxes.ids(), c.boxes);
    EXPECT_EQ(result, c.taken.empty() ? 0 : IDOK);
    if (!c.taken.empty()) EXPECT_EQ(taken, c.taken);
  }
}

// Folders whose names are no UTF-8 (CP1252, CP932), chosen in the tree,
// are taken by their bytes in all three dialogs: the path box shows them
// with replacement characters and stands for them.
TEST_F(Dialogs, FoldersChosenInTheTreeKeepTheirBytes) {
  for (const std::string stem : {"caf\xe9", "\x83\x65\x83\x58\x83\x67"}) {
    SCOPED_TRACE(stem);
    boxes.clear();
    const std::string folder = dir.Folder("chosen/" + stem);
    const std::string package = dir.File("chosen/" + stem + "/week.hvc", "x");
    // A dialog started on a path and confirmed: the path it took.
    const auto taken = [](auto& dialog, std::string& path, const std::string& start) {
      path = start;
      dialog.InitDialog();
      dialog.OnOkButton();
      EXPECT_EQ(dialog.result(), IDOK);
      return path;
    };
    CFolderBrowseDlg browse;
    EXPECT_EQ(taken(browse, browse.m_strPath, package), package);
    CFolderSelectDlg2 select;
    EXPECT_EQ(taken(select, select.m_strSecond, folder), folder);

    PendingAlias alias;
    CFolderSelectDlg choice;
    StartAddingAlias(choice, alias, dir.Path("chosen"));
    ASSERT_TRUE(choice.Tree()->SelectPath(folder));
    choice.OnOkButton();
    EXPECT_EQ(choice.result(), IDOK);
    EXPECT_EQ(alias.path, folder);
    EXPECT_TRUE(boxes.ids().empty());
  }
}

// ---- Mail packages ----

TEST_F(Dialogs, SaveDialogChecksFolderNameAndOverwrite) {
  dir.Folder("out");
  CHvcSaveDlg dialog;
  dialog.m_strFolder = "";
  dialog.m_strName = "Week";
  dialog.m_bAttach = 1;
  dialog.InitDialog();
  // No player program here: the remembered choice is shown all the same
  // (the export tells that the player is missing).
  EXPECT_TRUE(dialog.AttachBox()->isEnabled());
  EXPECT_TRUE(dialog.AttachBox()->isChecked());
  dialog.OnSave();
  dialog.FolderEdit()->setText(QString::fromStdString(dir.Path("gone")));
  dialog.OnSave();
  dialog.FolderEdit()->setText(QString::fromStdString(dir.Path("out")));
  dialog.NameEdit()->setText("   ");
  dialog.OnSave();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10180, 10012, 10209}));
  EXPECT_EQ(dialog.result(), 0);

  const std::string existing = dir.File("out/Week:1.hvc", "old");
  (void)existing;
  dir.File("out/Week_1.hvc", "old");
  dialog.NameEdit()->setText("Week:1");
  boxes.clear();
  boxes.Answer(IDNO);
  dialog.OnSave();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10017});
  EXPECT_EQ(orv::test::ReadFile(dir.Path("out/Week_1.hvc")), "old");
  EXPECT_EQ(dialog.result(), 0);
  boxes.Answer(IDYES);
  dialog.OnSave();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(orv::test::ReadFile(dir.Path("out/Week_1.hvc")), "old") << "replaced only by a whole new package";
  EXPECT_EQ(dialog.m_strArchive, dir.Path("out/Week_1.hvc"));
  InBothLanguages("mail-save", [&](const std::string& name) {
    CHvcSaveDlg picture;
    picture.m_strFolder = dir.Path("out");
    picture.m_strName = "Week";
    picture.InitDialog();
    SavePicture(&picture, name);
  });
}

TEST_F(Dialogs, PackageDialogChecksTheFile) {
  const std::string package = dir.File("in/Week.HVC", "x");
  CHvcNameDlg dialog;
  dialog.InitDialog();
  const std::pair<std::string, int> refused[] = {{dir.Path("in/Week.zip"), 10220}, {"    .hvc", 10012},
                                                 {dir.Path("in/other.hvc"), 10012}};
  for (const auto& [text, message] : refused) {
    boxes.clear();
    dialog.PathEdit()->setText(QString::fromStdString(text));
    dialog.OnOkButton();
    EXPECT_EQ(boxes.ids(), std::vector<int>{message}) << text;
  }
  dialog.PathEdit()->setText(QString::fromStdString(package));
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_strPath, package);
  InBothLanguages("mail-import", [&](const std::string& name) {
    CHvcNameDlg picture;
    picture.m_strPath = package;
    picture.InitDialog();
    SavePicture(&picture, name);
  });
}

// ---- Options ----

TEST_F(Dialogs, OptionsStoreTheWorkFolderAndFlag) {
  SetWorkFolder(dir.Folder("work") + "/");
  COptionDlg dialog;
  dialog.m_bSpeechDefaultText = 0;
  int cleaned = 0;
  dialog.cleanOldWorkFolder = [&] { ++cleaned; };
  SetOptionSpeechHooks({nullptr, [] { return true; }, nullptr});
  dialog.InitDialog();
  EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), dir.Path("work"));
  EXPECT_TRUE(dialog.DefaultButton()->isEnabled());
  EXPECT_FALSE(dialog.DictationButton()->isEnabled());
  dialog.OnDefaultFolder();
  EXPECT_FALSE(dialog.DefaultButton()->isEnabled());
  // A relative folder is refused and the dialog stays.
  dialog.FolderEdit()->setText("work");
  dialog.OnOkButton();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10104});
  EXPECT_EQ(dialog.result(), 0);
  // Browse takes a picked folder.
  SetFolderPicker([&](QWidget*, std::string& folder) {
    folder = dir.Path("picked");
    return true;
  });
  dialog.OnBrowse();
  SetFolderPicker(nullptr);
  EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), dir.Path("picked"));
  dialog.SpeechBox()->setChecked(true);
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_bSpeechDefaultText, 1);
  EXPECT_EQ(cleaned, 1);
  EXPECT_TRUE(fs::is_directory(dir.Path("picked")));
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), dir.Path("picked") + "/");
  EXPECT_EQ(orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", 0), 1);
  // A recogniser installed while the dialog is open is picked up by the timer.
  bool recogniser = false;
  SetOptionSpeechHooks({[&] { return recogniser; }, [] { return true; }, [](QWidget*) {}});
  COptionDlg second;
  second.InitDialog();
  EXPECT_FALSE(second.DictationButton()->isEnabled());
  recogniser = true;
  second.UpdateControls();
  EXPECT_TRUE(second.DictationButton()->isEnabled());
  InBothLanguages("options", [&](const std::string& name) {
    COptionDlg picture;
    picture.InitDialog();
    SavePicture(&picture, name);
  });
  SetOptionSpeechHooks({});
  SetWorkFolder(GetWorkFolder(1));
}

// A folder on a write-protected medium is refused on OK (10045) and from
// Browse (10104); a new folder is made with its missing parents; Cancel
// stores nothing.
TEST_F(Dialogs, OptionsRefuseProtectedMediaAndMakeNewFolderTrees) {
  const std::string start = dir.Folder("work") + "/";
  SetWorkFolder(start);
  orv::WriteProfileInt("Profile", "SPEECH_DEFAULT_TEXT", 0);
  dir.Folder("cd/existing");
  orv::DriveInfo disk, cd;
  disk.root = dir.path() + "/";
  cd.root = dir.Path("cd") + "/";
  cd.type = orv::DriveType::CdRom;
  cd.writeProtected = true;
  drives->Set({disk, cd});
  COptionDlg dialog;
  SetOptionSpeechHooks({nullptr, [] { return true; }, nullptr});
  dialog.InitDialog();
  dialog.FolderEdit()->setText(QString::fromStdString(dir.Path("cd/existing")));
  dialog.OnOkButton();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10045});
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(dialog.FolderEdit()->selectedText().toStdString(), dir.Path("cd/existing"));
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), start);
  // Browse to the protected medium leaves the edit as it was.
  dialog.FolderEdit()->setText(QString::fromStdString(dir.Path("kept")));
  SetFolderPicker([&](QWidget*, std::string& folder) {
    folder = dir.Path("cd/existing");
    return true;
  });
  dialog.OnBrowse();
  SetFolderPicker(nullptr);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10045, 10104}));
  EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), dir.Path("kept"));
  // Cancel stores neither the folder nor the flag.
  dialog.SpeechBox()->setChecked(true);
  dialog.OnCancelButton();
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), start);
  EXPECT_EQ(orv::GetProfileInt("Profile", "SPEECH_DEFAULT_TEXT", 0), 0);
  // A folder whose parents are missing too is made whole.
  COptionDlg second;
  second.InitDialog();
  second.FolderEdit()->setText(QString::fromStdString(dir.Path("new/a/b")));
  second.OnOkButton();
  EXPECT_EQ(second.result(), IDOK);
  EXPECT_TRUE(fs::is_directory(dir.Path("new/a/b")));
  EXPECT_EQ(orv::GetProfileString("Profile", "TempPath", ""), dir.Path("new/a/b") + "/");
  SetOptionSpeechHooks({});
  SetWorkFolder(GetWorkFolder(1));
}

// ---- Card-folder list ----

class CardFolders : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    svctest::WriteCard(dir.Path("withrec"), {"Kept"});
    dir.Folder("five/SD_VOICE/SD_VC005");
    dir.Folder("zero/SD_VOICE/SD_VC000");
    dir.Folder("plain");
    CAliasList::GetInstance().AddEntry("Recordings", dir.Path("withrec"), 1);
    CAliasList::GetInstance().AddEntry("Gone", dir.Path("gone"), 1);
  }
};

TEST_F(CardFolders, AddCreatesACardTreeOnlyWhenNoneIsThere) {
  EXPECT_TRUE(HasCardTree(dir.Path("five")));
  EXPECT_FALSE(HasCardTree(dir.Path("zero")));
  dir.Folder("lower/sd_voice/sd_vc002");  // a copied card in lower case
  EXPECT_TRUE(HasCardTree(dir.Path("lower")));
  CCardFolderListDlg dialog;
  std::deque<PendingAlias> answers = {{"Five", dir.Path("five"), 1}, {"Zero", dir.Path("zero"), 1}};
  dialog.runFolderSelect = [&](bool adding, PendingAlias& alias) {
    EXPECT_TRUE(adding);
    alias = answers.front();
    answers.pop_front();
    return IDOK;
  };
  dialog.InitDialog();
  // A folder that is gone loses its tick.
  ASSERT_EQ(dialog.List()->count(), 2);
  EXPECT_EQ(dialog.List()->GetCheck(1), 0);
  dialog.OnAdd();
  dialog.OnAdd();
  EXPECT_FALSE(fs::exists(dir.Path("five/SD_VOICE/SD_VC001")));
  EXPECT_TRUE(fs::exists(dir.Path("zero/SD_VOICE/SD_VC001")));
  ASSERT_EQ(dialog.List()->count(), 4);
  EXPECT_EQ(dialog.List()->item(0)->text(), "Zero");
  EXPECT_EQ(dialog.List()->currentRow(), 0);
  // New rows are ticked; the ticks of the others stay where they were.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(dialog.List()->GetCheck(row), row < 3 ? 1 : 0) << row;
  EXPECT_FALSE(dialog.UpButton()->isEnabled());
  EXPECT_TRUE(dialog.DownButton()->isEnabled());
  dialog.OnDown();
  EXPECT_EQ(dialog.List()->item(1)->text(), "Zero");
  dialog.OnOkButton();
  CAliasList::ResetForTest(dir.Path("alias.dat"));
  CAliasList::GetInstance().Load();
  ASSERT_EQ(CAliasList::GetInstance().GetCount(), 4);
  EXPECT_EQ(CAliasList::GetInstance().GetPath(1), dir.Path("zero"));
  InBothLanguages("card-folders", [&](const std::string& name) {
    CCardFolderListDlg picture;
    picture.InitDialog();
    SavePicture(&picture, name);
  });
}

// Each row stands for its alias entry: Space on any row, the fourth too,
// only turns its tick, and the tick reaches that entry wherever the row moved.
TEST_F(CardFolders, SpaceTicksTheRowsAliasOnEveryRow) {
  for (const char* name : {"Third", "Fourth"}) CAliasList::GetInstance().AddEntry(name, dir.Path("plain"), 0);
  CCardFolderListDlg dialog;
  dialog.InitDialog();
  dialog.show();
  CCheckListBoxEx* list = dialog.List();
  ASSERT_EQ(list->count(), 4);
  list->setFocus();
  list->setCurrentRow(3);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(list->GetCheck(3), 1);
  // The fourth row moved up keeps its entry: its tick reaches the alias list.
  dialog.OnUp();
  EXPECT_EQ(list->item(2)->text(), "Fourth");
  dialog.CollectEntries();
  AliasEntries entries;
  CAliasList::GetInstance().GetEntries(entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2]->name, "Fourth");
  EXPECT_EQ(entries[2]->shown, 1);
  EXPECT_EQ(entries[3]->shown, 0);
  EXPECT_EQ(list->GetItemDataPtr(2), entries[2].get());
}

TEST_F(CardFolders, DeleteAsksBeforeRecordingsGoAndSavesTheList) {
  std::vector<std::string> forgotten;
  CCardFolderListDlg dialog;
  dialog.forgetDrive = [&](const std::string& root) { forgotten.push_back(root); };
  dialog.InitDialog();
  dialog.OnDelete();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10176});
  dialog.List()->setCurrentRow(0);
  // OK to the removal, No to deleting the recordings: both stay.
  boxes.clear();
  boxes.Answer(IDOK);
  boxes.Answer(IDNO);
  dialog.OnDelete();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10171, 10109}));
  EXPECT_EQ(boxes.shown()[1].type & MB_DEFBUTTON2, MB_DEFBUTTON2);
  EXPECT_EQ(dialog.List()->count(), 2);
  EXPECT_TRUE(fs::exists(dir.Path("withrec/SD_VOICE/SD_VC001")));
  // Yes: the card tree goes, the alias too, and the file no longer has it.
  boxes.Answer(IDOK);
  boxes.Answer(IDYES);
  dialog.OnDelete();
  EXPECT_FALSE(fs::exists(dir.Path("withrec/SD_VOICE")));
  EXPECT_EQ(dialog.List()->count(), 1);
  EXPECT_EQ(forgotten, std::vector<std::string>{dir.Path("withrec") + "/"});
  dialog.OnCancelButton();  // Esc after the delete
  CAliasList::ResetForTest(dir.Path("alias.dat"));
  CAliasList::GetInstance().Load();
  ASSERT_EQ(CAliasList::GetInstance().GetCount(), 1);
  EXPECT_EQ(CAliasList::GetInstance().GetPath(0), dir.Path("gone"));
}

TEST_F(CardFolders, DeleteWithoutRecordingsAsksOnce) {
  CAliasList::GetInstance().AddEntry("Empty", dir.Path("five"), 1);
  CCardFolderListDlg dialog;
  dialog.InitDialog();
  dialog.List()->setCurrentRow(2);
  boxes.Answer(IDOK);
  dialog.OnDelete();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10171});
  EXPECT_FALSE(fs::exists(dir.Path("five/SD_VOICE")));
  EXPECT_TRUE(fs::exists(dir.Path("five")));
}

// The list saved after a delete or on OK that cannot be written is said,
// once each, a full disk as such; the file keeps the entries it had.
TEST_F(CardFolders, AListThatCannotBeSavedIsSaid) {
  ASSERT_EQ(CAliasList::GetInstance().Save(), 1);
  const std::string before = orv::test::ReadFile(dir.Path("alias.dat"));
  CAliasList::GetInstance().AddEntry("Empty", dir.Path("five"), 1);
  CCardFolderListDlg dialog;
  dialog.InitDialog();
  dialog.List()->setCurrentRow(2);
  boxes.Answer(IDOK);
  orv::InjectWriteFault(1, true, ENOSPC);
  dialog.OnDelete();
  orv::InjectWriteFault(0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10171, 10040}));
  EXPECT_FALSE(fs::exists(dir.Path("five/SD_VOICE")));
  boxes.clear();
  orv::InjectWriteFault(1, true, EIO);
  dialog.OnOkButton();
  orv::InjectWriteFault(0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10045});
  EXPECT_EQ(orv::test::ReadFile(dir.Path("alias.dat")), before);
}
