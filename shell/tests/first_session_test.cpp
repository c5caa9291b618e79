// A new user's first session, from an empty profile: the first-start
// dialogs answered as a new user answers them, then a WAV file from the PC
// imported onto the card, played and exported back to the PC. The real
// dialogs run; only the sound device, the clock and the drive list are the
// test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"
#include "foundation/system.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_links.h"
#include "media/conversion/dialogs/format_dialogs.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/playback/volume_mixer.h"
#include "operations/dialogs/codec_choice_dlg.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/clock/clock.h"
#include "platform/drives/drives.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/other_user.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> WavesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".wav") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> EnabledFormatRadios(CFormatDlgBase& dlg) {
  std::vector<int> ids;
  for (int id : {316, 317, 320})
    if (QRadioButton* r = dlg.Radio(id); r && r->isEnabled()) ids.push_back(id);
  return ids;
}

class FirstSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    orv::LoadTestResources();  // a window in Japanese before leaves its strings loaded
    CConverter::ResetForTest();
    // The card from the recorder holds one recording; nothing is known of it yet.
    card = dir.Path("card");
    WriteFixtureCard(card, {{"From the recorder", 3000, 2024, 3, 1, 9, 30}});
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{SdCardDrive(card)});
    pc = dir.Folder("pc/memos");
    WritePcmWave(pc + "/memo.wav", 8000, 16000);  // 2 s
    previousChooser = SetConversionChooser(nullptr);
    RegisterConversionDialogs();
  }
  void TearDown() override {
    app.reset();
    SetConversionChooser(previousChooser);
    CConverter::ResetForTest();
    ResetAfterMainWindow();
  }
  orv::test::TempDir dir;
  std::string card, pc;
  std::unique_ptr<orv::ScopedDriveList> drives;
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  std::shared_ptr<orv::MemoryMixer> mixer = std::make_shared<orv::MemoryMixer>(0, 100, 100);
  orv::ScopedMasterMixer scopedMixer{mixer};
  IConversionChooser* previousChooser = nullptr;
  std::unique_ptr<CQuillcastApp> app;
};

}  // namespace

// The first start's dialogs open in the middle of the screen (the main
// window is not on it yet). The drive choice comes back after Cancel until
// a drive is chosen; at a later start it comes back when the saved drive is
// not there (another card in its place), and the pane then lists the card
// chosen, under its name in the combo.
TEST_F(FirstSession, TheDriveChoiceOpensMidScreenAndComesBackUntilADriveIsChosen) {
  const std::string other = dir.Path("other");
  WriteFixtureCard(other, {{"On the other card", 2000, 2024, 4, 1, 10, 0}, {"Second", 2000, 2024, 4, 2, 10, 0}});
  orv::MessageBoxScript boxes;
  DialogAnswers answers;
  std::vector<QPoint> offCentre;
  auto placed = [&](MyDialog& d) {
    offCentre.push_back(d.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center());
  };
  std::string wanted = card;
  answers.Once("CDriveSelectDlg", [&](MyDialog& d) {
    placed(d);
    CSplashWnd::HideSplashScreen();  // the splash takes the first key for itself
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  answers.Always("CDriveSelectDlg", [&](MyDialog& d) {
    placed(d);
    auto& dlg = static_cast<CDriveSelectDlg&>(d);
    for (int i = 0; i < dlg.Combo()->count(); ++i)
      if (dlg.Combo()->GetItemRoot(i).rfind(wanted, 0) == 0) dlg.Combo()->setCurrentIndex(i);
    dlg.OnOkButton();
  });
  answers.Always("CCodecChoiceDlg", [&](MyDialog& d) {
    placed(d);
    d.OnOkButton();
  });

  app = std::make_unique<CQuillcastApp>(nullptr);
  ASSERT_TRUE(app->InitInstance({}));
  EXPECT_EQ(answers.shown, (std::vector<std::string>{"CDriveSelectDlg", "CDriveSelectDlg", "CCodecChoiceDlg"}));
  EXPECT_TRUE(answers.leftOpen.empty());
  EXPECT_EQ(app->MainFrame()->View()->Explorer()->GetFileList(0)->GetItemCount(), 1);
  for (const QPoint& off : offCentre) EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
  app->MainFrame()->close();
  app.reset();
  g_hSingleInstanceMutex.Release();

  // The card taken out, another one in the slot.
  drives->Set({SdCardDrive(other, "OTHER")});
  CDriveTable::ResetForTest();
  answers.shown.clear();
  wanted = other;
  app = std::make_unique<CQuillcastApp>(nullptr);
  ASSERT_TRUE(app->InitInstance({}));
  EXPECT_EQ(answers.shown, std::vector<std::string>{"CDriveSelectDlg"});
  CVoiceExplorer* e = app->MainFrame()->View()->Explorer();
  EXPECT_EQ(e->GetCombo(0)->GetSelectedRoot(), other + "/");
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 2);
  EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), other + "/");
  EXPECT_TRUE(boxes.ids().empty());
}

// A user without root rights and without a card: the one mounted volume is
// the system's, which they may not write to, beside their home folder.
// Choosing the volume is refused as a locked card; the home folder gets
// SD_VOICE and the main window opens on it.
TEST_F(FirstSession, WithoutACardAUserWithoutRootRightsStartsOnTheHomeFolder) {
  const std::string system = dir.Folder("system") + "/", home = dir.Folder("me") + "/";
  ASSERT_EQ(::chmod(system.c_str(), 0555), 0);
  const bool ran = orv::test::RunWithoutRootRights({system}, [&] {
    const std::string saved = ::getenv("HOME");
    ::setenv("HOME", home.c_str(), 1);
    orv::DriveInfo volume;
    volume.root = system;
    volume.label = "System";
    drives->Set({volume, orv::HomeDrive()});
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);  // make SD_VOICE on the home folder
    DialogAnswers answers;
    answers.Once("CDriveSelectDlg", [&](MyDialog& d) {
      auto& dlg = static_cast<CDriveSelectDlg&>(d);
      for (int i = 0; i < dlg.Combo()->count(); ++i)
        if (dlg.Combo()->GetItemRoot(i) == system) dlg.Combo()->setCurrentIndex(i);
      dlg.OnOkButton();
    });
    std::string offered;
    answers.Always("CDriveSelectDlg", [&](MyDialog& d) {
      offered = static_cast<CDriveSelectDlg&>(d).Combo()->GetSelectedRoot();
      d.OnOkButton();
    });
    for (const char* name : {"CFolderNamesDlg", "CCodecChoiceDlg"}) answers.Always(name, [](MyDialog& d) { d.OnOkButton(); });

    app = std::make_unique<CQuillcastApp>(nullptr);
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(answers.shown,
              (std::vector<std::string>{"CDriveSelectDlg", "CDriveSelectDlg", "CFolderNamesDlg", "CCodecChoiceDlg"}));
    EXPECT_TRUE(answers.leftOpen.empty());
    EXPECT_EQ(offered, home);
    EXPECT_EQ(boxes.ids(), (std::vector<int>{10044, 10014}));
    EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), home);
    EXPECT_TRUE(fs::is_directory(home + "SD_VOICE/" + media::CardFolderName(1)));
    CVoiceExplorer* e = app->MainFrame()->View()->Explorer();
    EXPECT_EQ(e->GetCombo(0)->GetSelectedRoot(), home);
    EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 4);
    EXPECT_TRUE(fs::is_empty(system));
    app->MainFrame()->close();
    app.reset();
    ::setenv("HOME", saved.c_str(), 1);
  });
  ::chmod(system.c_str(), 0755);
  if (!ran) GTEST_SKIP() << "run as root without a second user";
}

TEST_F(FirstSession, ImportPlayAndExportFromAnEmptyProfile) {
  ASSERT_FALSE(orv::AppProfile().GetInt("Profile", "Use Codec").has_value());
  orv::MessageBoxScript boxes;
  DialogAnswers answers;
  // The card is chosen as the Sound Drive; the recorder also writes ADPCM2,
  // so the new user ticks it next to the preset TRC.
  answers.Always("CDriveSelectDlg", [&](MyDialog& d) {
    auto& dlg = static_cast<CDriveSelectDlg&>(d);
    for (int i = 0; i < dlg.Combo()->count(); ++i)
      if (dlg.Combo()->GetItemRoot(i).rfind(card, 0) == 0) dlg.Combo()->setCurrentIndex(i);
    dlg.OnOkButton();
  });
  answers.Always("CCodecChoiceDlg", [](MyDialog& d) {
    auto& dlg = static_cast<CCodecChoiceDlg&>(d);
    dlg.Box(233)->setChecked(true);
    dlg.OnOkButton();
  });
  std::vector<int> offered;
  answers.Always("CFormatSelect2Dlg", [&](MyDialog& d) {
    auto& dlg = static_cast<CFormatDlgBase&>(d);
    offered = EnabledFormatRadios(dlg);
    dlg.Radio(316)->click();
    dlg.OkButton()->click();
  });
  answers.Always("CRateDlg", [](MyDialog& d) { d.OnOkButton(); });

  app = std::make_unique<CQuillcastApp>(nullptr);
  ASSERT_TRUE(app->InitInstance({}));
  CQuillcastView* view = app->MainFrame()->View();
  CVoiceExplorer* e = view->Explorer();
  EXPECT_EQ(answers.shown, (std::vector<std::string>{"CDriveSelectDlg", "CCodecChoiceDlg"}));
  EXPECT_EQ(g_nUseCodec, 5);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 1);
  // The splash goes by itself before the user clicks anywhere.
  EXPECT_TRUE(QTest::qWaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));

  // Import: the PC pane, the memo chosen there, the transfer up.
  view->Button(1095)->click();
  ASSERT_EQ(e->GetViewMode(), 4);
  e->GetPcTree()->SetRoots({dir.path()});
  ASSERT_TRUE(e->GetPcTree()->SelectPath(pc));
  CWaveListCtrl* wav = e->GetWaveList();
  ASSERT_EQ(wav->GetFolder(), pc);
  ASSERT_EQ(wav->GetItemCount(), 1);
  ClickRow(wav, 0);
  ASSERT_TRUE(view->Button(2530)->isEnabled());
  view->Button(2530)->click();
  // The format dialog offered the codecs chosen a moment ago.
  EXPECT_EQ(offered, (std::vector<int>{316, 320}));
  EXPECT_TRUE(answers.leftOpen.empty());
  EXPECT_TRUE(boxes.ids().empty());
  CVoiceListCtrl* list = e->GetFileList(0);
  ASSERT_EQ(list->GetItemCount(), 2);
  int imported = -1;
  for (int r = 0; r < list->GetItemCount(); ++r)
    if (list->GetColumnText(r, kColTitle) == "memo") imported = r;
  ASSERT_GE(imported, 0);

  // Play the new recording to its end.
  ClickRow(list, imported);
  view->Button(1005)->click();
  ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
  ASSERT_TRUE(device->WaitPlaying());
  for (int i = 0; i < 20 && e->GetPlayState() != kPlayStopped; ++i) StepPlayback(clock, *device, *e);
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(device->Played().empty());

  // Export it back to the PC folder.
  ClickRow(list, imported);
  ASSERT_TRUE(view->Button(2535)->isEnabled());
  view->Button(2535)->click();
  const std::vector<std::string> waves = WavesIn(pc);
  ASSERT_EQ(waves.size(), 2u);
  for (const std::string& name : waves) EXPECT_TRUE(IsPcmWaveFile(pc + "/" + name)) << name;
  EXPECT_EQ(wav->GetItemCount(), 2);
  EXPECT_TRUE(answers.leftOpen.empty());
  EXPECT_TRUE(boxes.ids().empty());

  // The choices of the first start are kept for the next one, and so are
  // the WAV list's columns as the user left them.
  wav->Header()->resizeSection(1, 150);
  wav->SyncColumnLayout();
  app->MainFrame()->close();
  EXPECT_EQ(orv::GetProfileInt("Profile", "Use Codec", 0), 5);
  const std::string sizes = orv::GetProfileString("Profile", "COL_SIZE3");
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), ','), 7) << sizes;
  EXPECT_NE(sizes.find("150"), std::string::npos) << sizes;
  EXPECT_EQ(orv::GetProfileString("Profile", "COL_POSITION3"), "0,1,2,3,4,5,6,7");
  EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), card + "/");
}
