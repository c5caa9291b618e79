// The main window's drives and its pane menus: a card taken out, put back
// or swapped for another one while the window shows it, in each view mode;
// the choice of a drive in a pane's combo that lacks its folders, is not
// ready or shows the recorder twice; the context menus of the PC folder tree
// and of the calendar. In English and in Japanese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/busy.h"
#include "foundation/controls/skin.h"
#include "media/card/alias_list.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_drive.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/info_bar.h"
#include "panes/pane_util.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"Meeting notes", 2000, 2024, 3, 1, 9, 30},
                                             {"Shopping list", 1500, 2024, 3, 2, 18, 5},
                                             {"Phone call", 1800, 2024, 3, 4, 11, 0}};

// Whether a text is written in Japanese (kana or kanji).
bool HasJapanese(const std::string& text) {
  for (const char* lead : {"\xE3\x81", "\xE3\x82", "\xE3\x83", "\xE4", "\xE5", "\xE6", "\xE7", "\xE8", "\xE9"})
    if (text.find(lead) != std::string::npos) return true;
  return false;
}

// The index of a root in a pane's combo; -1 when it is not offered.
int ComboIndexOf(CDriveComboBox* combo, const std::string& root) {
  for (int i = 0; i < combo->count(); ++i)
    if (combo->GetItemRoot(i) == root) return i;
  return -1;
}

// An entry of a pane's combo chosen as the user chooses it.
void ChooseInCombo(CVoiceExplorer* e, int kind, int index) {
  ASSERT_GE(index, 0);
  e->GetCombo(kind)->setCurrentIndex(index);
  e->OnComboSelChange(kind);
}

class DrivePoll : public MainWindowTest {
 protected:
  void SetUp() override {
    SetUpCard(kRows, 2);
    CRecCalendar::SetTodayForTests(QDate(2024, 3, 20));
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    CRecCalendar::SetTodayForTests(QDate());
  }
  // What the main pane shows: its recordings, or in calendar mode its
  // marked days.
  int MainShows() {
    return e->IsCalendarMode() ? static_cast<int>(e->GetCalendar()->RecordingDayList().size())
                               : e->GetFileList(0)->GetItemCount();
  }
};

}  // namespace

// Cards of one recorder often have the same volume name, and so the same
// mount point: one taken out and another put in between two polls is read
// afresh, never listed from what the first one held; in calendar mode too.
TEST_F(DrivePoll, AnotherCardAtTheSamePlaceBetweenTwoPollsIsReadAfresh) {
  Start();
  const orv::DriveInfo card = SdCardDrive(dir.Path("card"));
  for (bool calendar : {false, true}) {
    SCOPED_TRACE(calendar ? "calendar" : "folders");
    e->SetCalendarMode(calendar);
    ASSERT_EQ(MainShows(), 3);
    drives->Set({});
    QApplication::processEvents();  // the window goes on between the two
    fs::rename(dir.Path("card"), dir.Path(calendar ? "card1" : "card0"));
    WriteFixtureCard(dir.Path("card"), {{"Other card", 1000, 2024, 3, 9, 8, 0}}, 1);
    drives->Set({card});
    QApplication::processEvents();
    view->OnTimer(2);
    EXPECT_EQ(MainShows(), 1);
    if (calendar) {
      EXPECT_EQ(e->GetCalendar()->RecordingDayList(), std::set<QDate>{QDate(2024, 3, 9)});
    } else {
      EXPECT_EQ(ListTitles(0), std::vector<std::string>{"Other card"});
      EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
    }
    // The first card back.
    fs::remove_all(dir.Path("card"));
    fs::rename(dir.Path(calendar ? "card1" : "card0"), dir.Path("card"));
    drives->Set({});
    QApplication::processEvents();
    drives->Set({card});
    view->OnTimer(2);
  }
}

// The PC pane on a stick that is taken out: the tree and the WAV list leave
// it at the next poll, and the combo no longer offers it.
TEST_F(DrivePoll, APcStickTakenOutLeavesThePcPane) {
  orv::DriveInfo stick;
  stick.root = dir.Folder("stick") + "/";
  stick.type = orv::DriveType::Removable;
  dir.Folder("stick/waves");
  WritePcmWave(dir.Path("stick/waves/one.wav"), 8000, 800);
  const orv::DriveInfo card = SdCardDrive(dir.Path("card"));
  drives->Set({card, stick});
  Start("CONVERT");
  e->GetPcTree()->SetRoots({stick.root, card.root});
  ASSERT_TRUE(e->GetPcTree()->SelectPath(dir.Path("stick/waves")));
  e->OnPcFolderSelChanged();
  ASSERT_EQ(e->GetWaveList()->GetItemCount(), 1);
  drives->Set({card});
  fs::remove_all(dir.Path("stick"));
  view->OnTimer(2);
  EXPECT_EQ(e->GetWaveList()->GetItemCount(), 0);
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath().rfind(dir.Path("stick"), 0), std::string::npos);
  EXPECT_EQ(ComboIndexOf(e->GetCombo(2), stick.root), -1);
  EXPECT_EQ(ListTitles(0).size(), 3u);  // the card pane is as it was
}

// A long operation holds the poll back: a card taken out and a device change
// meanwhile are followed once the operation ends, at the next tick.
TEST_F(DrivePoll, ChangesDuringALongOperationAreFollowedAfterIt) {
  Start();
  int probes = 0;
  e->SetRecorderProbe([&probes](int state) {
    ++probes;
    return state;
  });
  {
    CBusyGuard busy;
    e->OnDeviceChange();
    drives->Set({});
    view->OnTimer(2);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  }
  view->OnTimer(4);  // the next tick of any timer
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(IsRescanPending(), 0);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
}

struct PollMode {
  const char* mode;
  bool calendar;
  int panes;  // voice panes that show the card
};

void PrintTo(const PollMode& m, std::ostream* out) { *out << m.mode << (m.calendar ? " in calendar mode" : ""); }

class DrivePollInMode : public DrivePoll, public ::testing::WithParamInterface<PollMode> {};

// Each view mode: the card taken out empties what the window showed of it
// at the next poll; put back, it is shown again; swapped for another card
// (the same number of drives), the other card is what the panes offer.
TEST_P(DrivePollInMode, ACardTakenOutPutBackOrSwappedIsFollowed) {
  const PollMode& m = GetParam();
  WriteFixtureCard(dir.Path("other"), {{"Other card", 1000, 2024, 3, 9, 8, 0}}, 1);
  const orv::DriveInfo card = SdCardDrive(dir.Path("card")), other = SdCardDrive(dir.Path("other"));
  Start(m.mode);
  // A row deleted: its undo waits.
  Select(0, {0});
  boxes.Answer(IDYES);
  view->OnCommand(10264);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  if (m.calendar) e->SetCalendarMode(1);
  if (m.panes == 2) {
    ASSERT_EQ(e->GetDrive(1), e->GetDrive(0));
  }
  const int shown = MainShows();
  ASSERT_GT(shown, 0);
  ASSERT_NE(e->GetPendingUndoKind(), 0);

  drives->Set({});
  view->OnTimer(2);
  EXPECT_EQ(e->GetPendingUndoKind(), 0);
  EXPECT_EQ(MainShows(), 0);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 0);
  EXPECT_EQ(e->GetInfoBar()->GetRowCount(), 0);
  if (m.panes == 2) {
    EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 0);
  }

  drives->Set({card});
  view->OnTimer(2);
  EXPECT_EQ(MainShows(), shown);
  if (m.panes == 2) {
    EXPECT_GT(e->GetFolderList(1)->GetItemCount(), 0);
  }

  // Taken out and another card put in between two polls.
  drives->Set({other});
  view->OnTimer(2);
  EXPECT_EQ(MainShows(), 0);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 0);
  EXPECT_EQ(e->GetCombo(0)->GetSelectedRoot(), "");
  bool offered = false;
  for (int i = 0; i < e->GetCombo(0)->count(); ++i) offered |= e->GetCombo(0)->GetItemRoot(i) == other.root;
  EXPECT_TRUE(offered);
}

INSTANTIATE_TEST_SUITE_P(Modes, DrivePollInMode,
                         ::testing::Values(PollMode{"CLOSETRANS", false, 1}, PollMode{"CLOSETRANS", true, 1},
                                           PollMode{"TRANS", false, 2}, PollMode{"CONVERT", false, 1}),
                         [](const auto& info) {
                           return std::string(info.param.mode) + (info.param.calendar ? "Calendar" : "");
                         });


// A card chosen in the main pane's combo that lacks what the pane needs, in
// English and in Japanese: each box in the interface's language naming what
// it is about, and the combo back on the card the pane still shows where
// nothing else is loaded.
class DriveChoice : public DrivePoll, public ::testing::WithParamInterface<int> {};

TEST_P(DriveChoice, ADriveThatLacksItsFoldersIsToldInTheInterfaceLanguage) {
  const std::string office = dir.Folder("office"), bare = dir.Folder("bare") + "/",
                    locked = dir.Folder("locked") + "/", empty = dir.Folder("empty") + "/";
  fs::create_directories(empty + "SD_VOICE");
  fs::create_directories(locked + "SD_VOICE");
  orv::DriveInfo lockedDrive = SdCardDrive(dir.Path("locked")), lockedBare = SdCardDrive(dir.Folder("lockedbare"));
  lockedDrive.writeProtected = lockedBare.writeProtected = true;
  const std::vector<orv::DriveInfo> all = {SdCardDrive(dir.Path("card")), SdCardDrive(dir.Path("bare")), lockedDrive,
                                           lockedBare, SdCardDrive(dir.Path("empty"))};
  const std::string card = dir.Path("card") + "/";
  const int language = GetParam();
  {
    orv::WriteProfileInt("Profile", "Language", language);
    CAliasList::GetInstance().AddEntry("Office", office, 1);
    drives->Set(all);
    Start();
    ASSERT_EQ(e->GetDrive(0)->GetRootPath(), card);
    CDriveComboBox* combo = e->GetCombo(0);
    const struct {
      const char* what;
      std::string root;  // the entry chosen
      int answer;
      std::vector<int> boxes;
      std::string named;  // what the box names
      std::string after;  // the combo's root afterwards
      int rows;           // the main pane's recordings afterwards
    } cases[] = {
        {"alias whose folder is gone", office + "/", IDOK, {10205}, "Office", card, 3},
        {"no SD_VOICE, No", bare, IDNO, {10014}, bare, bare, 0},
        {"write-protected without SD_VOICE", lockedBare.root, IDOK, {}, "", card, 3},
        {"write-protected without card folders", locked, IDOK, {10044}, "", card, 3},
        {"no card folder, No", empty, IDNO, {10056}, empty, empty, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ChooseInCombo(e, 0, ComboIndexOf(combo, card));
      ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 3);
      if (c.boxes == std::vector<int>{10205}) fs::remove_all(office);
      boxes.clear();
      boxes.Answer(c.answer);
      ChooseInCombo(e, 0, ComboIndexOf(combo, c.root));
      EXPECT_EQ(boxes.ids(), c.boxes);
      if (!boxes.shown().empty()) {
        const std::string& text = boxes.shown().front().text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(HasJapanese(text), language == 2) << text;
      }
      EXPECT_EQ(combo->GetSelectedRoot(), c.after);
      EXPECT_EQ(e->GetFileList(0)->GetItemCount(), c.rows);
      EXPECT_EQ(e->GetInfoBar()->GetRowCount(), c.rows);
    }
    // The alias whose folder went is no longer offered.
    EXPECT_EQ(ComboIndexOf(combo, office + "/"), -1);
  }
}

// Cards kept in code page 932 and 1252, each under its user's interface:
// chosen in the main pane's combo, and taken out and put back, the card's
// titles are listed as they were written.
struct CodePageCard {
  cardtest::CardUser user;
  std::vector<std::string> titles;
};

void PrintTo(const CodePageCard& c, std::ostream* out) { *out << c.user.name; }

class CodePageCards : public DrivePoll, public ::testing::WithParamInterface<CodePageCard> {};

TEST_P(CodePageCards, AreListedAsWrittenWhenChosenAndPutBack) {
  const CodePageCard& c = GetParam();
  cardtest::ScopedCardUser as(c.user);
  orv::WriteProfileInt("Profile", "Language", c.user.language);
  std::vector<FixtureRecording> rows;
  for (size_t i = 0; i < c.titles.size(); ++i) rows.push_back({c.titles[i], 1000, 2024, 3, 5 + int(i), 10, 0});
  WriteFixtureCard(dir.Path("other"), rows);
  const orv::DriveInfo card = SdCardDrive(dir.Path("card")), other = SdCardDrive(dir.Path("other"));
  drives->Set({card, other});
  Start();
  ChooseInCombo(e, 0, ComboIndexOf(e->GetCombo(0), other.root));
  EXPECT_EQ(ListTitles(0), c.titles);
  drives->Set({card});
  view->OnTimer(2);
  ASSERT_TRUE(ListTitles(0).empty());
  drives->Set({card, other});
  view->OnTimer(2);
  EXPECT_EQ(ListTitles(0), c.titles);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, CodePageCards,
    ::testing::Values(
        CodePageCard{{"Japanese interface, card in 932", 2, "ja_JP.UTF-8", 932},
                     {"会議メモ", "ソース"}},
        CodePageCard{{"English interface, card in 1252", 1, "en_US.UTF-8", 1252}, {"Réunion café", "Tâche à faire"}}),
    [](const auto& info) { return std::string(info.param.user.cardCodePage == 932 ? "Cp932" : "Cp1252"); });

// Two card panes on one card without folders: the first folder made from
// the main pane shows in the second pane too.
TEST_F(DrivePoll, TheFirstFolderMadeInOnePaneShowsInTheOther) {
  const std::string empty = dir.Folder("empty") + "/";
  fs::create_directories(empty + "SD_VOICE");
  drives->Set({SdCardDrive(dir.Path("card")), SdCardDrive(dir.Path("empty"))});
  Start("TRANS");
  boxes.Answer(IDNO);
  ChooseInCombo(e, 1, ComboIndexOf(e->GetCombo(1), empty));
  ASSERT_EQ(boxes.ids(), std::vector<int>{10056});
  ASSERT_EQ(e->GetFolderList(1)->GetItemCount(), 0);
  boxes.clear();
  boxes.Answer(IDYES);
  ChooseInCombo(e, 0, ComboIndexOf(e->GetCombo(0), empty));
  ASSERT_EQ(boxes.ids(), std::vector<int>{10056});
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
  EXPECT_EQ(e->GetFolderList(1)->GetItemCount(), 1);
  EXPECT_EQ(e->GetCombo(1)->GetSelectedRoot(), empty);
}

// Two card panes: the recorder shown in the main pane cannot be chosen in the
// second one too; the box says why and the second combo goes back.
TEST_P(DriveChoice, TheRecorderIsShownInOnePaneOnly) {
  orv::WriteProfileInt("Profile", "Language", GetParam());
  Start("TRANS", false, true);
  if (!sim) GTEST_SKIP();
  ASSERT_EQ(e->GetViewMode(), 3);
  ChooseInCombo(e, 0, ComboIndexOf(e->GetCombo(0), "@"));
  ASSERT_TRUE(e->GetDrive(0)->IsRecorder());
  const std::string second = e->GetCombo(1)->GetSelectedRoot();
  ASSERT_NE(second, "@");
  const int rows = e->GetFileList(1)->GetItemCount();
  boxes.clear();
  ChooseInCombo(e, 1, ComboIndexOf(e->GetCombo(1), "@"));
  ASSERT_EQ(boxes.ids(), std::vector<int>{10107});
  EXPECT_EQ(HasJapanese(boxes.shown().front().text), GetParam() == 2) << boxes.shown().front().text;
  EXPECT_EQ(e->GetCombo(1)->GetSelectedRoot(), second);
  EXPECT_FALSE(e->GetDrive(1)->IsRecorder());
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), rows);
}

INSTANTIATE_TEST_SUITE_P(Languages, DriveChoice, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "English" : "Japanese"); });

namespace {

struct MenuItem {
  int id;
  std::string text;
  bool enabled;
  bool operator==(const MenuItem&) const = default;
};

void PrintTo(const MenuItem& m, std::ostream* out) { *out << m.id << " \"" << m.text << "\" " << m.enabled; }

// The menu that `open` brings up: its items are read, and the item `choose`
// is chosen as with the keyboard (0: the menu is closed without a choice).
std::vector<MenuItem> MenuOf(const std::function<void()>& open, int choose = 0, const QString& chooseText = {}) {
  std::vector<MenuItem> items;
  // Looked for until it shows: building a menu may run the event loop.
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    look.stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      items.push_back({action->data().toInt(), action->text().toStdString(), action->isEnabled()});
      if ((choose && action->data().toInt() == choose) || (!chooseText.isEmpty() && action->text() == chooseText))
        chosen = action;
    }
    if (!chosen) {
      menu->close();
      return;
    }
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  look.start();
  open();
  look.stop();
  QApplication::processEvents();
  return items;
}

// A right click at a point of a widget, as the user makes it: the press,
// then the menu it asks for.
std::vector<MenuItem> RightClick(QWidget* target, QPoint at, int choose = 0) {
  return MenuOf(
      [&] {
        const QPointF local(at), global(target->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
      },
      choose);
}

class PaneMenus : public MainWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SetUpCard(kRows, 2);
    orv::WriteProfileInt("Profile", "Language", GetParam());
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    CRecCalendar::SetTodayForTests(QDate());
  }
  // The window in a view mode, its splash gone (it takes the first click
  // or key).
  void StartWindow(const char* viewMode = "CLOSETRANS") {
    Start(viewMode);
    CSplashWnd::HideSplashScreen();
  }
  // The texts a box showed are in the interface's language.
  void ExpectLanguage(const std::string& text) { EXPECT_EQ(HasJapanese(text), GetParam() == 2) << text; }
};

}  // namespace

// The PC folder tree: a right click makes the PC pane the active one; the
// menu offers new, rename and delete, for the folder chosen, none of them
// on a write-protected volume and only a new folder on a root; delete from
// the menu takes the folder and shows its parent.
TEST_P(PaneMenus, ThePcFolderTreeMenu) {
  const std::string pc = dir.Folder("pc");
  dir.Folder("pc/old");
  WritePcmWave(dir.Path("pc/one.wav"), 8000, 800);
  StartWindow("CONVERT");
  ASSERT_EQ(e->GetViewMode(), 4);
  ShowPcFolder(dir.Path("pc/old"));
  e->SetActiveList(0, 1, 1);
  CFolderTreeCtrl* tree = e->GetPcTree();
  auto itemPoint = [&](const std::string& path) {
    EXPECT_TRUE(tree->SelectPath(path));
    return tree->visualItemRect(tree->currentItem()).center();
  };
  auto expected = [&](bool add, bool rename, bool del) {
    return std::vector<MenuItem>{
        {ID_PCFOLDER_NEW, panes::MenuText(3281, ID_PCFOLDER_NEW).toStdString(), add},
        {ID_PCFOLDER_RENAME, panes::MenuText(3281, ID_PCFOLDER_RENAME).toStdString(), rename},
        {ID_PCFOLDER_DELETE, panes::MenuText(3281, ID_PCFOLDER_DELETE).toStdString(), del}};
  };
  const std::vector<MenuItem> onFolder = RightClick(tree->viewport(), itemPoint(dir.Path("pc/old")));
  EXPECT_EQ(e->GetActiveKind(), 2);
  EXPECT_EQ(onFolder, expected(true, true, true));
  for (const MenuItem& item : onFolder) {
    EXPECT_FALSE(item.text.empty());
    ExpectLanguage(item.text);
  }
  EXPECT_EQ(RightClick(tree->viewport(), itemPoint(dir.path())), expected(true, false, false));
  {
    orv::DriveInfo locked;
    locked.root = dir.path() + "/";
    locked.writeProtected = true;
    orv::ScopedDriveList lockedVolume({locked});
    EXPECT_EQ(RightClick(tree->viewport(), itemPoint(dir.Path("pc/old"))), expected(false, false, false));
  }
  // The menu key while the main pane is the active one: the menu's commands
  // are the tree's, never the card's.
  itemPoint(dir.Path("pc/old"));
  e->SetActiveList(0, 1, 1);
  ShowFolder(0, 0);
  tree->setFocus();
  boxes.Answer(IDYES);
  MenuOf(
      [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QApplication::sendEvent(tree, &key);
      },
      ID_PCFOLDER_DELETE);
  EXPECT_EQ(e->GetActiveKind(), 2);
  EXPECT_EQ(e->GetDrive(0)->GetFolderCount(), 2);
  EXPECT_TRUE(fs::exists(dir.Path("card/SD_VOICE/SD_VC001")));
  EXPECT_FALSE(fs::exists(dir.Path("pc/old")));
  EXPECT_EQ(tree->GetSelectedPath(), pc);
  EXPECT_EQ(e->GetWaveList()->GetItemCount(), 1);
  EXPECT_EQ(e->GetPendingUndoKind(), 14);
  // A path with a missing part is not selected.
  EXPECT_FALSE(tree->SelectPath(dir.Path("pc/old/deeper")));
}

// The menu key on the list the mouse went over (it takes the focus) while
// another pane is the active one: the menu and its commands are that list's.
TEST_P(PaneMenus, TheMenuKeyActsOnTheListItOpensOn) {
  StartWindow("TRANS");
  ASSERT_EQ(e->GetDrive(1), e->GetDrive(0));
  Select(1, {1});
  Select(0, {0});
  ASSERT_EQ(e->GetActiveKind(), 0);
  ASSERT_EQ(e->GetFileList(1)->GetSelectedCount(), 1);
  e->GetFileList(1)->setFocus();
  boxes.Answer(IDYES);
  MenuOf(
      [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QApplication::sendEvent(e->GetFileList(1), &key);
      },
      0, panes::MenuText(53, ID_VOICE_DELETE));
  EXPECT_EQ(e->GetActiveKind(), 1);
  EXPECT_EQ(ListTitles(0), (std::vector<std::string>{"Meeting notes", "Phone call"}));
  EXPECT_EQ(ListTitles(1), (std::vector<std::string>{"Meeting notes", "Phone call"}));
}

// The calendar: a right click on a day offers the three day commands in the
// interface's language; they go on from the day clicked last, and say so
// when there is no later or earlier recording day.
TEST_P(PaneMenus, TheCalendarMenu) {
  CRecCalendar::SetTodayForTests(QDate(2024, 3, 20));
  StartWindow();
  e->SetCalendarMode(1);
  CRecCalendar* cal = e->GetCalendar();
  ASSERT_NE(cal, nullptr);
  cal->resize(210, 200);
  const QPoint day4 = cal->DayRect(QDate(2024, 3, 4)).center();
  QTest::mouseClick(cal, Qt::LeftButton, {}, day4);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 1);
  const std::vector<MenuItem> items = RightClick(cal, day4);
  ASSERT_EQ(items.size(), 3u);
  const int ids[] = {ID_CAL_NEXT_RECDAY, ID_CAL_PREV_RECDAY, ID_CAL_TODAY};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].id, ids[i]);
    EXPECT_TRUE(items[i].enabled);
    EXPECT_FALSE(items[i].text.empty());
    ExpectLanguage(items[i].text);
  }
  boxes.clear();
  RightClick(cal, day4, ID_CAL_NEXT_RECDAY);
  ASSERT_EQ(boxes.ids(), std::vector<int>{10190});
  ExpectLanguage(boxes.shown().front().text);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 1);  // nothing changed
  // The day commands go on from the day clicked last.
  const QPoint day1 = cal->DayRect(QDate(2024, 3, 1)).center();
  QTest::mouseClick(cal, Qt::LeftButton, {}, day1);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 1);
  boxes.clear();
  RightClick(cal, day1, ID_CAL_NEXT_RECDAY);  // 2 March joins the days shown
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  EXPECT_EQ(cal->GetValue(), QDate(2024, 3, 2));
  RightClick(cal, day1, ID_CAL_PREV_RECDAY);  // back on 1 March, already shown
  EXPECT_TRUE(boxes.ids().empty());
  RightClick(cal, day1, ID_CAL_PREV_RECDAY);
  ASSERT_EQ(boxes.ids(), std::vector<int>{10191});
  ExpectLanguage(boxes.shown().front().text);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  // Today without recordings cannot be chosen: a click on it changes nothing.
  QTest::mouseClick(cal, Qt::LeftButton, {}, cal->DayRect(QDate(2024, 3, 20)).center());
  EXPECT_FALSE(cal->IsDayInSelection(2024, 3, 20));
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
}

// A PC drive that is not ready: the box names it in the interface's language,
// Retry tries again, Cancel leaves the combo on the drive the tree shows.
TEST_P(PaneMenus, APcDriveThatIsNotReady) {
  orv::DriveInfo card = orv::ListDrives().front(), disk, gone;
  disk.root = dir.Folder("disk") + "/";
  gone.root = dir.Path("gone") + "/";
  gone.type = orv::DriveType::Removable;
  drives->Set({card, disk, gone});
  Start("CONVERT");
  ShowPcFolder(dir.Path("disk"));
  CDriveComboBox* combo = e->GetCombo(2);
  ASSERT_EQ(combo->GetSelectedRoot(), disk.root);
  EXPECT_EQ(combo->font().family(), ctl::String(10423));  // the language's face
  int at = -1;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->GetItemRoot(i) == gone.root) at = i;
  ASSERT_GE(at, 0);
  boxes.Answer(IDRETRY);
  boxes.Answer(IDCANCEL);
  combo->setCurrentIndex(at);
  e->OnComboSelChange(2);
  ASSERT_EQ(boxes.ids(), (std::vector<int>{10248, 10248}));
  EXPECT_NE(boxes.shown().front().text.find(dir.Path("gone")), std::string::npos);
  ExpectLanguage(boxes.shown().front().text);
  EXPECT_EQ(combo->GetSelectedRoot(), disk.root);
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), dir.Path("disk"));
}

INSTANTIATE_TEST_SUITE_P(Languages, PaneMenus, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "English" : "Japanese"); });
