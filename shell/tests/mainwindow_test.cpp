// The whole main window started off screen on a fixture card, in English
// and in Japanese; each start leaves a picture of the window in
// <build>/shell-pictures.
#include <gtest/gtest.h>

#include <map>

#include <QLabel>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QElapsedTimer>
#include <functional>
#include <set>
#include <QLabel>
#include <filesystem>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinslider.h"
#include "foundation/system.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/files/write_faults.h"
#include "platform/instance/channel.h"
#include "foundation/controls/skinbutton.h"
#include "media/playback/sound_player.h"
#include "media/playback/volume_mixer.h"
#include "panes/position_bar.h"
#include "panes/time_display.h"
#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/sound/sound.h"
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include "panes/skin_panel.h"
#include "panes/time_pos_dlg.h"
#include "shell/skin_dialog.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/instance/instance.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"
#include "foundation/controls/skinbutton.h"
#include "platform/asr/asr.h"
#include "services/dialogs/option_dlg.h"
#include "services/dictation/dialogs/auto_title_dlg.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dialogs/tests/scripted_dialog.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 65000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 12000, 2024, 3, 2, 18, 5},
                                        {"Idea for the garden", 3500, 2024, 3, 4, 7, 45}},
                     2);
    drives = UseCardAsSoundDrive(dir.Path("card"));
  }
  void TearDown() override {
    ResetAfterMainWindow();
  }
  // The program started and its window in front, as a user has it; null
  // when it did not start or never came to the front.
  static CMainFrame* StartInFront(CQuillcastApp& app) {
    if (!app.InitInstance({})) return nullptr;
    CMainFrame* frame = app.MainFrame();
    frame->show();
    frame->activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }) ? frame : nullptr;
  }
  // The window as a person would see it, saved for looking at.
  static void SavePicture(QWidget* window, const std::string& name) {
    QDir().mkpath(ORV_PICTURE_DIR);
    QPixmap picture = window->grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString(ORV_PICTURE_DIR) + "/" + QString::fromStdString(name) + ".png"));
  }

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
};

TEST_F(MainWindow, StartsOnACardAndShowsItsRecordings) {
  const struct {
    int language;
    const char* picture;
    const char* title;
  } starts[] = {{1, "main-window-english", "Orvatell"}, {2, "main-window-japanese", "Orvatell"}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.picture);
    // Each picture shows a first look in its language (no widths kept from
    // the other language's run).
    for (const char* entry : {"COL_SIZE1", "COL_SIZE2"}) orv::AppProfile().DeleteValue("Profile", entry);
    orv::WriteProfileInt("Profile", "Language", s.language);
    CDriveTable::ResetForTest();
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), s.title);
    EXPECT_EQ(g_nUiLanguage, s.language);
    CVoiceExplorer* e = frame->View()->Explorer();
    CVoiceListCtrl* list = e->GetFileList(0);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetColumnText(1, kColTitle), "Shopping list");
    EXPECT_EQ(list->GetColumnText(0, kColLength), "00:01:05");
    EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 2);
    EXPECT_EQ(e->GetInfoBar()->GetRowCount(), 3);
    // The view is laid out at its fixed size.
    EXPECT_EQ(frame->View()->size(), QSize(792, 386));
    QApplication::processEvents();
    SavePicture(frame, s.picture);
    // The second pane open: its mode button shows it is on, and the window
    // grows by the pane and shrinks back when it closes.
    const QSize oneCardPane = frame->size();
    ASSERT_EQ(e->SetViewMode(3, 0), 1);
    QApplication::processEvents();
    EXPECT_GT(frame->height(), oneCardPane.height());
    SavePicture(frame, std::string(s.picture) + "-second-pane");
    e->SetViewMode(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(frame->size(), oneCardPane);
    EXPECT_EQ(frame->View()->size(), QSize(792, 386));
    // A second start finds this one and ends.
    {
      CQuillcastApp second(&dialogs);
      EXPECT_FALSE(second.InitInstance({}));
      EXPECT_EQ(second.MainFrame(), nullptr);
    }
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
  // The profile keeps the language's own title mode only.
  EXPECT_EQ(orv::GetProfileInt("Profile", "Language", 0), 2);
  EXPECT_EQ(orv::AppProfile().GetInt("Profile", "Title Mode"), std::optional<int64_t>(0));
  EXPECT_EQ(orv::AppProfile().GetInt("Profile", "Kana Mode"), std::optional<int64_t>(0));
}

TEST_F(MainWindow, ClosingWritesOnlyTheTitleModeOfTheLanguageInForce) {
  orv::WriteProfileInt("Profile", "Language", 2);
  orv::WriteProfileInt("Profile", "Title Mode", 1);
  orv::WriteProfileInt("Profile", "Kana Mode", 1);
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(g_bKanaMode, 1);
    EXPECT_EQ(g_nTitleMode, 0);  // Japanese shows no title mode
    app.MainFrame()->View()->OnCommand(10296);
    app.MainFrame()->close();
  }
  EXPECT_EQ(orv::GetProfileInt("Profile", "Kana Mode", -1), 0);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Title Mode", -1), 1);  // the other languages' choice stays
}

// The folder list written at close that cannot be written is said once, a
// full disk as such; the program still closes and the file keeps what it
// had.
TEST_F(MainWindow, AFolderListThatCannotBeSavedAtCloseIsSaid) {
  const std::pair<int, int> cases[] = {{ENOSPC, 10040}, {EIO, 10045}};
  for (const auto& [error, message] : cases) {
    SCOPED_TRACE(message);
    CAliasList::ResetForTest(dir.Path("alias.dat"));
    CAliasList::GetInstance().AddEntry("Office", dir.Path("office"), 1);
    ASSERT_EQ(CAliasList::GetInstance().Save(), 1);
    const std::string before = orv::test::ReadFile(dir.Path("alias.dat"));
    CDriveTable::ResetForTest();
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CAliasList::GetInstance().AddEntry("Home", dir.Path("home"), 1);
    orv::MessageBoxScript boxes;
    orv::InjectWriteFault(1, false, error);
    app.MainFrame()->close();
    orv::InjectWriteFault(0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{message});
    EXPECT_FALSE(app.MainFrame()->isVisible());
    EXPECT_EQ(orv::test::ReadFile(dir.Path("alias.dat")), before);
    g_hSingleInstanceMutex.Release();
  }
}

TEST_F(MainWindow, SoundOutputThatCannotBeOpenedEndsTheStart) {
  const std::pair<SoundOutput, int> cases[] = {{SoundOutput::Unavailable, 10421}, {SoundOutput::InstallPending, 10422}};
  for (const auto& [output, message] : cases) {
    CDirectXCheck::SetProbe([output = output] { return output; });
    orv::MessageBoxScript boxes;
    CQuillcastApp app(&dialogs);
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(boxes.ids(), std::vector<int>{message});
    EXPECT_EQ(app.MainFrame(), nullptr);
    g_hSingleInstanceMutex.Release();
  }
  CDirectXCheck::SetProbe(nullptr);
  // Arguments: only "-hlf" and a file make a study file.
  EXPECT_EQ(CQuillcastApp::StudyFileFrom({"-hlf", "/x.hlf"}), "/x.hlf");
  EXPECT_EQ(CQuillcastApp::StudyFileFrom({"-HLF", "/x.hlf"}), "");
  EXPECT_EQ(CQuillcastApp::StudyFileFrom({"-hlf"}), "");
  EXPECT_EQ(CQuillcastApp::IsNonIcVariant("ic"), 0);
  EXPECT_EQ(CQuillcastApp::IsNonIcVariant("PRO"), 1);
}

}  // namespace

namespace {

struct DictationPromptsSeen : IDictationPrompts {
  int noProfile = 0, chosen = 0;
  void ShowNoProfile(QWidget*) override { ++noProfile; }
  int ChooseProfile(QWidget*, int&) override { return ++chosen, IDOK; }
};



TEST_F(MainWindow, DictationCommandsSendLaunchAndTitle) {
  orv::WriteProfileInt("Profile", "Language", 1);
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CQuillcastView* view = app.MainFrame()->View();
  CVoiceExplorer* e = view->Explorer();
  CVoiceListCtrl* list = e->GetFileList(0);
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  e->OnSelectionChanged(1);
  e->UpdateButtons();

  DictationPromptsSeen prompts;
  IDictationPrompts* oldPrompts = SetDictationPrompts(&prompts);
  CDictationLink* link = CDictationLink::GetInstance();
  link->programPath = dir.Path("Halvorine_Notavox");
  std::vector<QStringList> started;
  link->startProgram = [&](const std::string&, const QStringList& args) { return started.push_back(args), true; };
  {
    QFile program(QString::fromStdString(link->programPath));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
  }
  EXPECT_TRUE(view->IsCommandEnabled(3258));
  EXPECT_TRUE(view->Button(1125)->isEnabled());
  EXPECT_TRUE(view->IsCommandEnabled(3073));

  // No recognition profile yet: the notice, nothing started.
  view->OnCommand(1125);
  EXPECT_EQ(prompts.noProfile, 1);
  EXPECT_TRUE(started.empty());
  CDictator::GetInstance()->Initialize(nullptr);
  ASSERT_TRUE(CDictator::GetInstance()->AddRecoProfile(nullptr, "Tester"));
  view->OnCommand(1125);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].mid(0, 2), (QStringList{"-wavetmp", "dummy"}));
  QFile listFile(QString::fromStdString(CDictationLink::ListFilePath()));
  ASSERT_TRUE(listFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(DecodeWaveList(listFile.readAll().toStdString()),
            (std::vector<std::string>{link->GetWorkFolder() + "000001.wav", link->GetWorkFolder() + "000002.wav"}));

  // While the dictation program dictates or runs, its buttons rest; values
  // left behind by a dictation program that crashed count for nothing.
  auto notavox = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Halvorine_Notavox");
  ASSERT_TRUE(notavox);
  notavox->SetInt("Profile", "dictating", 1);
  notavox->SetInt("Profile", "running", 1);
  view->OnTimer(4);
  EXPECT_TRUE(view->Button(1125)->isEnabled());
  EXPECT_TRUE(view->Button(2680)->isEnabled());
  {
    orv::NamedLock running;
    ASSERT_EQ(running.TryAcquire(std::string("Global\\") + CDictationLink::kRunningLock), orv::LockResult::Acquired);
    QCoreApplication::processEvents();  // the window learns of the start from the lock's watch
    view->OnTimer(4);
    EXPECT_FALSE(view->Button(1125)->isEnabled());
    EXPECT_FALSE(view->Button(2680)->isEnabled());
  }
  notavox->SetInt("Profile", "dictating", 0);
  notavox->SetInt("Profile", "running", 0);
  QCoreApplication::processEvents();
  view->OnTimer(4);
  EXPECT_TRUE(view->Button(2680)->isEnabled());
  view->OnCommand(2680);
  EXPECT_EQ(started.back(), (QStringList{"-lang", "English"}));

  // The dictation program minimises the window while its own runs, and
  // brings it back when it ends.
  auto pumpUntil = [](const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  };
  app.MainFrame()->showNormal();
  ASSERT_TRUE(orv::InstanceChannel::Send("Orvatell", {"minimize"}));
  pumpUntil([&] { return app.MainFrame()->isMinimized(); });
  EXPECT_TRUE(app.MainFrame()->isMinimized());
  ASSERT_TRUE(orv::InstanceChannel::Send("Orvatell", {"raise"}));
  pumpUntil([&] { return !app.MainFrame()->isMinimized(); });
  EXPECT_FALSE(app.MainFrame()->isMinimized());

  // Automatic titles: text and number for the two selected recordings.
  RunScripted([&] { return view->OnCommand(3073), 0; },
              [](MyDialog& d) {
                auto& titles = static_cast<CAutoTitleDlg&>(d);
                titles.Radio(CAutoTitleDlg::kRadioNumber).click();
                titles.Edit(CAutoTitleDlg::kNumberSecond).setText("Memo ");
                titles.Edit(CAutoTitleDlg::kNumberFirst).setText("Take ");
                titles.OkButton().click();
              });
  EXPECT_EQ(list->GetColumnText(0, kColTitle), "Memo 1");
  EXPECT_EQ(list->GetColumnText(1, kColTitle), "Shopping list");
  EXPECT_EQ(list->GetColumnText(2, kColTitle), "Memo 2");
  // The selection stays, and the display shows the first one's new title.
  EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0, 2}));
  EXPECT_EQ(e->GetTimeDisplay()->GetStatusText().toStdString(), "Memo 1");

  // The options open the dictation properties once the hooks are in.
  InstallDictationOptionHooks();
  {
    COptionDlg options;
    options.InitDialog();
    ASSERT_NE(options.DictationButton(), nullptr);
    EXPECT_TRUE(options.DictationButton()->isEnabled());
    RunScripted([&] { return options.DictationButton()->click(), 0; },
                [](MyDialog& d) { EXPECT_EQ(d.TemplateId(), CNotavoxPropertyDlg::kTemplate); });
  }
  SetOptionSpeechHooks({});

  SetDictationPrompts(oldPrompts);
  CDictationLink::DeleteInstance();
  CDictator::DeleteInstance();
  CAutoTitle::DeleteInstance();
  for (const std::string& id : orv::asr::ProfileStore::List()) orv::asr::ProfileStore::Remove(id);
  app.MainFrame()->close();
}

TEST_F(MainWindow, TheAboutBoxIsAFinishedDialog) {
  // What the information button says and how it looks, by language.
  std::map<int, QString> infoTexts;
  std::map<int, QImage> infoButtons;
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    orv::WriteProfileInt("Profile", "Language", language);
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CAboutDlg about(app.MainFrame());
    about.m_strVersion = "Orvatell Ver. 1.0 Professional Edition";
    about.InitDialog();
    // A dialog to the window manager, with the program's icon.
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about.windowIcon().isNull());
    // OK in the middle of the bottom, the information button at the right.
    QWidget* ok = ctl::FindCtrl(&about, 1135);
    QWidget* info = ctl::FindCtrl(&about, 2020);
    ASSERT_TRUE(ok && info);
    EXPECT_EQ(ok->x(), about.width() / 2 - 41);
    EXPECT_EQ(ok->y(), about.height() - 36);
    EXPECT_EQ(info->x(), about.width() - 92);
    EXPECT_LE(info->geometry().right(), about.width());
    EXPECT_FALSE(ok->geometry().intersects(info->geometry()));
    SavePicture(&about, language == 1 ? "about-english" : "about-japanese");
    infoButtons[language] = static_cast<CSkinButton*>(info)->FaceBitmap(ctl::ButtonFace::Normal).toImage();
    CInfoDlg information(&about);
    information.InitDialog();
    for (QLabel* label : information.findChildren<QLabel*>())
      if (!label->text().isEmpty()) infoTexts[language] = label->text();
    SavePicture(&information, language == 1 ? "about-info-english" : "about-info-japanese");
    app.MainFrame()->close();
    g_hSingleInstanceMutex.Release();
  }
  EXPECT_FALSE(infoTexts[1].isEmpty());
  EXPECT_NE(infoTexts[1], infoTexts[2]) << "the Japanese information is Japanese";
  EXPECT_FALSE(infoButtons[2].isNull());
  EXPECT_NE(infoButtons[1], infoButtons[2]) << "the Japanese information button has its own label";
}

TEST_F(MainWindow, TheLanguageChangesWhileTheProgramRuns) {
  orv::WriteProfileInt("Profile", "Language", 1);
  orv::WriteProfileInt("Profile", "Title Mode", 1);
  orv::WriteProfileInt("Profile", "Kana Mode", 1);
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* frame = app.MainFrame();
  CVoiceExplorer* e = frame->View()->Explorer();
  ASSERT_EQ(g_nUiLanguage, 1);
  ASSERT_EQ(g_nTitleMode, 1);
  // The item of the language in force is the one disabled.
  auto enabledLanguages = [&] {
    std::vector<int> ids;
    for (int id : {3099, 3098, 3103, 3100, 3101, 3102})
      if (frame->View()->IsCommandEnabled(id)) ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(enabledLanguages(), (std::vector<int>{3098, 3103, 3100, 3101, 3102}));
  const QString englishTitle = e->GetFileList(0)->Header()->model()->headerData(3, Qt::Horizontal).toString();

  // Japanese, answered Cancel in the confirmation: back to English with its title mode.
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);  // "another language than the system's"
  e->ChangeLanguage(2, [] { return false; });
  EXPECT_EQ(g_nUiLanguage, 1);
  EXPECT_EQ(g_nTitleMode, 1);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Language", 0), 1);
  EXPECT_TRUE(frame->MenuAction(13631) != nullptr);

  // Japanese, kept: Kana Mode of the Japanese family, Japanese texts everywhere.
  boxes.Answer(IDYES);
  bool asked = false;
  e->ChangeLanguage(2, [&] {
    asked = true;
    // Between the two passes every pane is in the new language.
    EXPECT_EQ(g_nUiLanguage, 2);
    return true;
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(g_nUiLanguage, 2);
  EXPECT_EQ(g_bKanaMode, 1);
  EXPECT_EQ(g_nTitleMode, 0);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Language", 0), 2);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Title Mode", -1), 1);  // English's choice kept
  EXPECT_EQ(frame->MenuAction(13631), nullptr);
  EXPECT_EQ(enabledLanguages(), (std::vector<int>{3099, 3103, 3100, 3101, 3102}));
  ASSERT_NE(frame->MenuAction(10295), nullptr);
  EXPECT_TRUE(frame->MenuAction(10295)->isChecked());
  EXPECT_NE(e->GetFileList(0)->Header()->model()->headerData(3, Qt::Horizontal).toString(), englishTitle);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  QApplication::processEvents();
  SavePicture(frame, "language-switched-japanese");
  e->SetViewMode(4, 0);
  e->SetCalendarMode(1);
  QApplication::processEvents();
  SavePicture(frame, "pc-pane-calendar-japanese");

  // And back to English (the system's language: no question).
  e->SetKanaMode(0);
  e->ChangeLanguage(1, [] { return true; });
  EXPECT_EQ(g_nUiLanguage, 1);
  EXPECT_EQ(g_nTitleMode, 1);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Kana Mode", -1), 0);  // Japanese's choice kept
  QApplication::processEvents();
  SavePicture(frame, "pc-pane-calendar-english");
  frame->close();
}

// The language items of the menu, as a user picks them: the confirmation
// window comes up with the window already in the new language; OK keeps it,
// Cancel goes back. The menu the item was picked from is rebuilt under it.
TEST_F(MainWindow, TheLanguageMenuSwitchesAndRevertsTheWindow) {
  orv::WriteProfileInt("Profile", "Language", 1);
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame* frame = app.MainFrame();
  CVoiceExplorer* e = frame->View()->Explorer();
  const struct {
    int command, language, answer, kept;
  } picks[] = {{3098, 2, 1, 2}, {3103, 3, 2, 2}, {3100, 4, 1, 4}, {3101, 5, 2, 4},
               {3102, 6, 1, 6}, {3099, 1, 1, 1}};
  orv::MessageBoxScript boxes;
  for (const auto& p : picks) {
    SCOPED_TRACE(p.command);
    boxes.Answer(IDYES);  // another language than the system's
    int shownIn = 0;
    QTimer::singleShot(0, [&] {
      auto* confirm = qobject_cast<ViewLangDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(confirm, nullptr);
      shownIn = g_nUiLanguage;
      confirm->EndDialog(p.answer);
    });
    frame->UpdateMenu();
    QAction* item = frame->MenuAction(p.command);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shownIn, p.language);
    EXPECT_EQ(g_nUiLanguage, p.kept);
    EXPECT_EQ(GetLanguageManager()->GetLanguage(), p.kept);
    EXPECT_EQ(orv::GetProfileInt("Profile", "Language", 0), p.kept);
    EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
    // The display-mode items of the language family in force.
    EXPECT_EQ(frame->MenuAction(10295) != nullptr, p.kept == 2);
    EXPECT_EQ(frame->MenuAction(13630) != nullptr, p.kept != 2);
    QApplication::processEvents();
  }
  frame->close();
}

// On a machine without a CD writer: the confirmation asks in the language
// just switched to, with its own text and title; Cancel goes back, OK keeps
// the language; the CD items never come back into the menu. Pictures of
// the question in English and Japanese.
TEST_F(MainWindow, LanguageRoundTripWithoutACdWriter) {
  orv::WriteProfileInt("Profile", "Language", 1);
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  ASSERT_EQ(g_bCdWriterReady, 0);
  CMainFrame* frame = app.MainFrame();
  CVoiceExplorer* e = frame->View()->Explorer();
  const struct {
    int command, answer, kept;
    const char* picture;
  } steps[] = {{3098, 1, 2, "language-question-japanese"},
               {3099, 2, 2, nullptr},
               {3099, 1, 1, "language-question-english"}};
  orv::MessageBoxScript boxes;
  std::set<std::string> texts;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    boxes.Answer(IDYES);  // another language than the system's
    bool asked = false;
    QTimer::singleShot(0, [&] {
      auto* confirm = qobject_cast<ViewLangDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(confirm, nullptr);
      asked = true;
      auto* text = qobject_cast<QLabel*>(ctl::FindCtrl(confirm, 257));
      ASSERT_NE(text, nullptr);
      EXPECT_FALSE(text->text().isEmpty());
      EXPECT_TRUE(confirm->rect().contains(text->geometry()));
      EXPECT_NE(confirm->windowTitle(), QApplication::applicationDisplayName());
      texts.insert(text->text().toStdString());
      QApplication::processEvents();
      if (step.picture) SavePicture(confirm, step.picture);
      confirm->EndDialog(step.answer);
    });
    frame->UpdateMenu();
    frame->MenuAction(step.command)->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(g_nUiLanguage, step.kept);
    frame->UpdateMenu();
    EXPECT_EQ(frame->MenuAction(10500), nullptr);
    EXPECT_EQ(frame->MenuAction(10501), nullptr);
    EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  }
  EXPECT_EQ(texts.size(), 2u) << "each language asks in its own words";
  frame->close();
}

// The window's own buttons and keys play a recording on the null device;
// the pictures show the position bar with marks and the A-B section.
TEST_F(MainWindow, ButtonsAndKeysPlayARecording) {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  auto device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  auto mixer = std::make_shared<orv::MemoryMixer>(0, 100, 100);
  orv::ScopedMasterMixer scopedMixer{mixer};
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    orv::WriteProfileInt("Profile", "Language", language);
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CQuillcastView* view = app.MainFrame()->View();
    CVoiceExplorer* e = view->Explorer();
    CPositionBar* bar = e->GetPositionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(8, 76, 776, 36));
    EXPECT_EQ(bar->GetMax(), 65) << "the first row is selected at start";
    view->Button(1005)->click();
    ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
    ASSERT_TRUE(device->WaitPlaying());
    for (int i = 0; i < 20; ++i) {
      clock.Advance(250);
      device->Pump();
      QApplication::processEvents();
    }
    EXPECT_GE(bar->GetPos(), 4);
    view->Button(1070)->click();  // a mark where it plays
    EXPECT_EQ(posbar::MarkCount(bar->Marks()), 1);
    view->Button(1010)->click();
    EXPECT_EQ(e->GetPlayState(), kPlayPaused);
    // The arrow keys step the bar.
    const int at = bar->GetPos();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view->Button(1005), &right);
    EXPECT_EQ(bar->GetPos(), at + 1);
    view->Button(1055)->click();
    bar->SetRangeMarkers(2, 40);
    bar->SetPos(20);
    QMetaObject::invokeMethod(bar, [] {}, Qt::QueuedConnection);
    QApplication::processEvents();
    SavePicture(app.MainFrame(), language == 1 ? "main-window-playing-english" : "main-window-playing-japanese");
    view->Button(1000)->click();
    EXPECT_EQ(e->GetPlayState(), kPlayStopped);
    EXPECT_FALSE(view->Button(1000)->isEnabled());
    app.MainFrame()->close();
    g_hSingleInstanceMutex.Release();
  }
}

// An open menu keeps the arrow keys: Right and Left go to the menu beside
// it, and the recording's position stays where it was.
TEST_F(MainWindow, ArrowKeysInAnOpenMenuSwitchMenus) {
  CQuillcastApp app(&dialogs);
  CMainFrame* frame = StartInFront(app);
  ASSERT_NE(frame, nullptr);
  CPositionBar* bar = frame->View()->Explorer()->GetPositionBar();
  ASSERT_GT(bar->GetMax(), 0);
  const int at = bar->GetPos();
  QMenuBar* menus = frame->menuBar();
  const QList<QAction*> titles = menus->actions();
  ASSERT_GE(titles.size(), 3);
  menus->setActiveAction(titles[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == titles[0]->menu(); }));
  const struct {
    Qt::Key key;
    int menu;
  } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.menu);
    // As a user goes down the menu first, then to the next one.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::activePopupWidget(), step.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == titles[step.menu]->menu(); }));
    EXPECT_EQ(menus->activeAction(), titles[step.menu]);
    EXPECT_EQ(bar->GetPos(), at);
  }
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  // The menu bar's own keys are its own too.
  QTest::keyClick(menus, Qt::Key_Right);
  EXPECT_EQ(bar->GetPos(), at);
  while (QApplication::activePopupWidget()) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  // Closed, the arrows step the position bar again.
  QTest::keyClick(frame->View()->Button(1005), Qt::Key_Right);
  EXPECT_EQ(bar->GetPos(), at + 1);
  frame->close();
  g_hSingleInstanceMutex.Release();
}

// The splitter beside the main list is dragged from the view's band left
// of it: its grip takes the focus under the mouse and the folder list
// widens; over the view's bare face no button keeps the focus.
TEST_F(MainWindow, TheUpperSplitterIsDraggedFromBesideTheList) {
  CQuillcastApp app(&dialogs);
  CMainFrame* frame = StartInFront(app);
  ASSERT_NE(frame, nullptr);
  CSplashWnd::HideSplashScreen();  // a press would only close it
  CQuillcastView* view = frame->View();
  QWidget* grip = nullptr;
  for (QWidget* w : view->findChildren<QWidget*>())
    if (ctl::CtrlId(w) == 2570) grip = w;
  ASSERT_NE(grip, nullptr);
  auto mouse = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  const QRect list = view->Explorer()->GetFileList(0)->geometry();
  const QPoint band(list.left() - 4, list.top() + 20), bare(400, view->height() - 3);
  ASSERT_EQ(view->childAt(band), nullptr);
  ASSERT_EQ(view->childAt(bare), nullptr);
  const int width = g_nFolderWidth1;
  view->Button(1005)->setFocus();
  mouse(QEvent::MouseMove, bare, Qt::NoButton);
  EXPECT_FALSE(view->Button(1005)->hasFocus()) << "the bare face takes the focus from the button";
  mouse(QEvent::MouseMove, band, Qt::NoButton);
  EXPECT_TRUE(grip->hasFocus());
  const QImage before = grip->grab().toImage();
  mouse(QEvent::MouseButtonPress, band, Qt::LeftButton);
  EXPECT_NE(grip->grab().toImage(), before) << "the grip shows its dragging art";
  mouse(QEvent::MouseMove, band + QPoint(30, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, band + QPoint(30, 0), Qt::NoButton);
  EXPECT_EQ(grip->grab().toImage(), before);
  EXPECT_EQ(g_nFolderWidth1, width + 30);
  EXPECT_EQ(view->Explorer()->GetFileList(0)->geometry().left(), list.left() + 30);
  frame->close();
  g_hSingleInstanceMutex.Release();
}

// On a machine where no sound output opens, the play button says so (10416,
// error icon) and nothing plays; the window stays stopped.
TEST_F(MainWindow, PlayWithoutASoundOutputSaysSoAndStaysStopped) {
  orv::ScopedSoundDevice machine{nullptr};
  orv::ScopedSoundOutputOpener noOutput([] { return std::shared_ptr<orv::SoundDevice>(); });
  orv::MessageBoxScript boxes;
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CQuillcastView* view = app.MainFrame()->View();
  CVoiceExplorer* e = view->Explorer();
  view->Button(1005)->click();
  QApplication::processEvents();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10416});
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(view->Button(1000)->isEnabled());
  EXPECT_EQ(e->GetPositionBar()->GetPos(), 0);
  app.MainFrame()->close();
  g_hSingleInstanceMutex.Release();
}

// The speakers at start and exit: the saved step is applied, a mute found
// at start is kept and put back at exit.
TEST_F(MainWindow, SpeakersAreSetAtStartAndPutBackAtExit) {
  auto mixer = std::make_shared<orv::MemoryMixer>(0, 100, 100);
  orv::ScopedMasterMixer scopedMixer{mixer};
  mixer->SetMute(1);
  orv::WriteProfileInt("Profile", "Master Mute", 0);
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    int muted = 0;
    ASSERT_EQ(GetMasterMute(muted), 1);
    EXPECT_EQ(muted, 1) << "the saved mute is not applied over a muted system";
    EXPECT_EQ(CVolumeMixer::GetInstance().GetVolumeStep(), 11);
    EXPECT_EQ(app.MainFrame()->View()->Explorer()->GetVolumeSlider()->GetPos(), 11);
    app.MainFrame()->View()->Explorer()->ToggleMute();
    app.MainFrame()->View()->Explorer()->VolumeDown();
    app.MainFrame()->close();
    g_hSingleInstanceMutex.Release();
  }
  EXPECT_EQ(orv::GetProfileInt("Profile", "Master Volume", -1), 10);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Master Mute", -1), 0);
  int muted = 0;
  ASSERT_EQ(GetMasterMute(muted), 1);
  EXPECT_EQ(muted, 1) << "put back as it was found";
  unsigned percent = 0;
  ASSERT_EQ(GetMasterVolume(percent), 1);
  EXPECT_EQ(percent, 100u);
}

// Without a mixer the speaker controls of the main window stay as they
// were: the volume buttons, the mute button and the poll of timer 3 change
// nothing and show nothing. The mixer is looked for again, and the poll
// follows it once it is there.
TEST_F(MainWindow, WithoutAMixerTheSpeakerControlsStayAsTheyWere) {
  orv::ScopedMasterMixer machine{nullptr};
  std::shared_ptr<orv::MemoryMixer> found;
  orv::ScopedMixerOpener opener([&]() -> std::shared_ptr<orv::MasterMixer> { return found; });
  orv::MessageBoxScript boxes;
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CQuillcastView* view = app.MainFrame()->View();
  CVoiceExplorer* e = view->Explorer();
  CSkinSlider* slider = e->GetVolumeSlider();
  ASSERT_NE(slider, nullptr);
  slider->SetPos(5);
  const int shownMute = e->ShownMute();
  e->VolumeUp();
  EXPECT_EQ(slider->GetPos(), 5);
  e->VolumeDown();
  EXPECT_EQ(slider->GetPos(), 5);
  view->Button(1035)->click();
  view->OnTimer(3);
  EXPECT_EQ(slider->GetPos(), 5);
  EXPECT_EQ(e->ShownMute(), shownMute);
  EXPECT_TRUE(boxes.ids().empty());
  found = std::make_shared<orv::MemoryMixer>(0, 100, 28);
  found->SetMute(1);
  view->OnTimer(3);
  EXPECT_EQ(slider->GetPos(), 3);
  EXPECT_EQ(e->ShownMute(), 1);
  app.MainFrame()->close();
  g_hSingleInstanceMutex.Release();
}

// The compact player: the main window hides while it runs, its buttons play
// and its panel shows the recording; back to the main window with its
// button. Pictures in English and Japanese.
TEST_F(MainWindow, CompactPlayerPlaysAndReturnsToTheMainWindow) {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  auto device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  auto mixer = std::make_shared<orv::MemoryMixer>(0, 100, 64);
  orv::ScopedMasterMixer scopedMixer{mixer};
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    orv::WriteProfileInt("Profile", "Language", language);
    orv::WriteProfileInt("Profile", "Master Volume", 7);
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CQuillcastView* view = app.MainFrame()->View();
    CVoiceExplorer* e = view->Explorer();
    EXPECT_TRUE(view->IsCommandEnabled(10299));
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ran = true;
      CSkinDialog* player = e->GetMiniPlayer();
      ASSERT_NE(player, nullptr);
      EXPECT_FALSE(app.MainFrame()->isVisible());
      CSkinPanel* panel = player->Panel();
      EXPECT_EQ(panel->GetTitle(), "Meeting notes");
      EXPECT_EQ(panel->LengthText(), "00:01:05");
      EXPECT_EQ(panel->Volume(), 7);
      ASSERT_NE(player->Button(1005), nullptr);
      EXPECT_FALSE(player->Button(1005)->size().isEmpty()) << "the skin's bitmaps";
      player->Button(1005)->click();
      EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
      EXPECT_EQ(panel->AnimationState(), 1);
      ASSERT_TRUE(device->WaitPlaying());
      for (int i = 0; i < 12; ++i) {
        clock.Advance(250);
        device->Pump();
        QApplication::processEvents();
      }
      EXPECT_EQ(panel->PositionText(), "00:00:03") << "the time display forwards to the panel";
      EXPECT_EQ(panel->RowNumber(), 1);
      player->VolumeSlider()->SetPos(11);
      emit player->VolumeSlider()->scrolled(4, 11);
      unsigned percent = 0;
      GetMasterVolume(percent);
      EXPECT_EQ(percent, 100u);
      EXPECT_EQ(e->GetVolumeSlider()->GetPos(), 11);
      SavePicture(player, language == 1 ? "compact-player-english" : "compact-player-japanese");
      player->Button(1000)->click();
      player->Button(4003)->click();
    });
    EXPECT_EQ(e->ChangeSkin(1), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(e->GetMiniPlayer(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(e->GetPlayState(), kPlayStopped);
    EXPECT_EQ(e->ChangeSkin(4), 0) << "no such skin: the main window stays";
    app.MainFrame()->close();
    g_hSingleInstanceMutex.Release();
  }
}

// The time-position dialog over the window's bar: its title by mode, its
// buttons drawn, and its picture in both languages.
TEST_F(MainWindow, TimePositionDialogLooksFinished) {
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    orv::WriteProfileInt("Profile", "Language", language);
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CPositionBar* bar = app.MainFrame()->View()->Explorer()->GetPositionBar();
    bar->SetPos(30);
    CTimePosDlg dlg(1, *bar, app.MainFrame());
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle().toStdString(), orv::LoadStr(10137));
    for (int id : {201, 202, 208, 1135}) {
      QWidget* b = ctl::FindCtrl(&dlg, id);
      ASSERT_NE(b, nullptr) << id;
      EXPECT_GE(b->width(), 20) << id;
      EXPECT_TRUE(dlg.rect().contains(b->geometry())) << id;
    }
    dlg.StartStepForward(1);
    dlg.StartStepForward(0);
    EXPECT_EQ(bar->GetPos(), 31);
    SavePicture(&dlg, language == 1 ? "time-dialog-english" : "time-dialog-japanese");
    dlg.accept();
    app.MainFrame()->close();
    g_hSingleInstanceMutex.Release();
  }
}

// Counts the paint events of a widget and of everything inside it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* top) {
    top->installEventFilter(this);
    for (QWidget* child : top->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++painted[watched];
    return false;
  }
  int Of(QObject* widget) const { return painted.count(widget) ? painted.at(widget) : 0; }
  int Total() const {
    int total = 0;
    for (const auto& [widget, count] : painted) total += count;
    return total;
  }
  std::string Names() const {
    std::string names;
    for (const auto& [widget, count] : painted)
      names += std::string(widget->metaObject()->className()) + " " + std::to_string(count) + "; ";
    return names;
  }
  std::map<QObject*, int> painted;
};

void RunEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Left alone after its start the window draws nothing more (a paint handler
// that changes a control repaints for ever and keeps a core busy); the mute
// button's pictures still follow the speakers, also across a language change.
TEST_F(MainWindow, LeftAloneTheWindowDrawsNothing) {
  auto mixer = std::make_shared<orv::MemoryMixer>(0, 100, 100);
  orv::ScopedMasterMixer scopedMixer{mixer};
  mixer->SetMute(1);
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CQuillcastView* view = app.MainFrame()->View();
  CVoiceExplorer* e = view->Explorer();
  RunEventsFor(300);  // the start's own drawing
  PaintCounter counter(app.MainFrame());
  RunEventsFor(2000);
  EXPECT_LE(counter.Of(view), 1) << counter.Names();
  EXPECT_LE(counter.Total(), 4) << counter.Names();

  auto face = [&] { return view->Button(1035)->FaceBitmap(ctl::ButtonFace::Normal).toImage(); };
  const QImage muted = ctl::Bitmap(3042).toImage(), sounding = ctl::Bitmap(1038).toImage();
  EXPECT_EQ(face(), muted) << "a mute found at start shows";
  e->ToggleMute();
  EXPECT_EQ(face(), sounding);
  e->ToggleMute();
  // Muted outside the program: the once-a-second look at the speakers finds it.
  e->ToggleMute();
  mixer->SetMute(1);
  RunEventsFor(1300);
  EXPECT_EQ(face(), muted);
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);  // another language than the system's
  QTimer::singleShot(0, [] {
    if (auto* confirm = qobject_cast<ViewLangDlg*>(QApplication::activeModalWidget())) confirm->EndDialog(1);
  });
  app.MainFrame()->UpdateMenu();
  QAction* japanese = app.MainFrame()->MenuAction(3098);
  ASSERT_NE(japanese, nullptr);
  japanese->trigger();
  ASSERT_EQ(g_nUiLanguage, kUiJapanese);
  QApplication::processEvents();
  EXPECT_EQ(face(), ctl::Bitmap(3042).toImage()) << "the language change keeps the mute picture";
  app.MainFrame()->close();
  g_hSingleInstanceMutex.Release();
}

}  // namespace
