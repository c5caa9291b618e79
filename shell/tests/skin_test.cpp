// The compact player's skins: each skin's layout comes from its bundle, the
// slim and cellular skins cut the window to their shape, the cellular skin
// unfolds and folds, and the player is reached from the menu commands.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QTimer>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/paths.h"
#include "foundation/system.h"
#include "media/playback/volume_mixer.h"
#include "panes/skin_panel.h"
#include "panes/voice_list.h"
#include "panes/voice_list_format.h"
#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/test_support.h"
#include "services/cd_burner.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "shell/skin_dialog.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace {

// Checks three free functions without opening a player: parsing a panel place, turning a volume
// step into a percentage and cutting a region out of a skin's background. The place table pairs
// two good texts with an unknown mode 4, a missing third number and an empty text, which must give
// no place at all, not a default one.
TEST(SkinRules, PanelPlaceVolumeAndShape) {
  const struct {
    const char* text;
    bool parses;
    int mode, x, y;
  } places[] = {{"1 74 10", true, 1, 74, 10}, {"3 24 20", true, 3, 24, 20}, {"4 0 0", false, 0, 0, 0},
                {"2 5", false, 0, 0, 0},     {"", false, 0, 0, 0}};
  for (const auto& c : places) {
    auto place = skin::ParsePanelPlace(c.text);
    ASSERT_EQ(place.has_value(), c.parses) << c.text;
    // A refused text leaves the optional empty, so the fields are read only when there is a place.
    if (place) EXPECT_EQ((std::tuple{place->mode, place->x, place->y}), (std::tuple{c.mode, c.x, c.y})) << c.text;
  }
  // The expected values fit a step from 0 to 11 taken as a share of 100 and rounded up: 1 gives
  // 9.09, so 10; 5 gives 45.45, so 46. Step 0 must stay exactly 0.
  for (auto [position, percent] : {std::pair{11, 100u}, {1, 10u}, {0, 0u}, {5, 46u}})
    EXPECT_EQ(skin::VolumePercent(position), percent) << position;

  // The key is the top-left pixel, whatever its colour.
  QImage back(6, 3, QImage::Format_RGB32);
  back.fill(QColor(0, 128, 0));
  // Two touching white pixels and a lone black one on green: the region must be a 2x1 strip at
  // (2,1) plus one pixel at (5,2). Using both white and black shows that neither is taken as the
  // key.
  back.setPixelColor(2, 1, Qt::white);
  back.setPixelColor(3, 1, Qt::white);
  back.setPixelColor(5, 2, Qt::black);
  auto region = skin::SkinWindowRegion(back);
  ASSERT_TRUE(region);
  EXPECT_EQ(*region, QRegion(2, 1, 2, 1) + QRegion(5, 2, 1, 1));
  // A null image has no top-left pixel to take as key, so no region is returned, as opposed to an
  // empty one.
  EXPECT_FALSE(skin::SkinWindowRegion(QImage()));
}

// Members are built before SetUp and in the order declared, so the manual clock, silent sound
// device and memory mixer are in place before a test creates its app. Each scoped guard stands
// after the object it refers to; destruction runs backwards, so the guard goes first. The drive
// list likewise goes before the temporary folder that holds the card.
class Skins : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForMainWindow(dir.Path("alias.dat"));
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 5000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 12000, 2024, 3, 2, 18, 5},
                                        {"A rather long title that has to scroll", 65000, 2024, 3, 4, 7, 45}},
                     2);
    drives = UseCardAsSoundDrive(dir.Path("card"));
  }
  void TearDown() override {
    ResetAfterMainWindow();
  }
  // The player as it shows on the screen: cut to its window's shape.
  static void SavePicture(QWidget* window, const std::string& name) {
    QDir().mkpath(ORV_PICTURE_DIR);
    // grab() paints the full rectangle and ignores the window's mask, so the shape has to be
    // applied by hand below. The target needs an alpha channel for the cut-away part to stay
    // transparent.
    const QPixmap grabbed = window->grab();
    EXPECT_FALSE(grabbed.isNull());
    QImage picture(grabbed.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // An empty mask means the window has no shape. Clipping to it would leave the picture blank,
    // so the clip is skipped.
    if (!window->mask().isEmpty()) painter.setClipRegion(window->mask());
    painter.drawPixmap(0, 0, grabbed);
    painter.end();
    EXPECT_TRUE(picture.save(QString(ORV_PICTURE_DIR) + "/" + QString::fromStdString(name) + ".png"));
  }
  // Runs the opening or closing animation to its end.
  static void RunAnimation(CAnimeWnd* anime) {
    // The assertion returns from this helper only; the calling test goes on. The ticks are given
    // by calling the timer handler directly, so the test does not wait for real time to pass.
    ASSERT_NE(anime, nullptr);
    for (int i = 0; i < 10 && anime; ++i) anime->OnTimer();
  }

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  std::shared_ptr<orv::MemoryMixer> mixer = std::make_shared<orv::MemoryMixer>(0, 100, 64);
  orv::ScopedMasterMixer scopedMixer{mixer};
};

// The slim and cellular skins from their menu items, in both languages:
// the layout of each skin's template, the shaped window, the lit buttons
// and the display; back to the main window (the cellular skin folds away
// first). The choice is kept for the next start.
TEST_F(Skins, SlimAndCellularSkinsFromTheMenu) {
  const struct {
    int command, mode;
    QPoint play;
    const char* picture;
  } skins[] = {{10300, 2, {34, 124}, "slim"}, {10301, 3, {52, 170}, "cellular"}};
  for (int language : {1, 2})
    for (const auto& s : skins) {
      SCOPED_TRACE(std::to_string(language) + " " + s.picture);
      // Language and volume are written before InitInstance, and the panel is expected to show
      // this same 7 once the player is open.
      orv::WriteProfileInt("Profile", "Language", language);
      orv::WriteProfileInt("Profile", "Master Volume", 7);
      CQuillcastApp app(&dialogs);
      ASSERT_TRUE(app.InitInstance({}));
      CQuillcastView* view = app.MainFrame()->View();
      CVoiceExplorer* e = view->Explorer();
      EXPECT_TRUE(view->IsCommandEnabled(s.command));
      // The long title, which scrolls on the display.
      CVoiceListCtrl* list = e->GetFileList(0);
      // One pass clears the selection of every row and finds the long title by its start, so the
      // row's place in the list is not assumed. Afterwards that row is the sole one selected, and
      // -1 means it was not listed.
      int longRow = -1;
      for (int row = 0; row < list->GetItemCount(); ++row) {
        list->SetSelected(row, false);
        if (list->GetColumnText(row, kColTitle).startsWith("A rather")) longRow = row;
      }
      ASSERT_GE(longRow, 0);
      list->SetSelected(longRow, true);
      bool ran = false;
      // Queued before the menu item is triggered, because trigger() does not return until the
      // player has closed. The body runs in the player's own event loop and has to end by pressing
      // 4003, which closes the player and lets the test continue.
      QTimer::singleShot(0, [&] {
        ran = true;
        CSkinDialog* player = e->GetMiniPlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(app.MainFrame()->isVisible());
        EXPECT_EQ(player->SkinMode(), s.mode);
        EXPECT_EQ(player->VolumeSlider(), nullptr) << "only the standard skin has a slider";
        EXPECT_FALSE(player->mask().isEmpty());
        EXPECT_FALSE(player->mask().contains(QPoint(0, 0))) << "the key colour is cut away";
        EXPECT_TRUE(player->mask().contains(player->rect().center()));
        if (s.mode == 3) {
          EXPECT_FALSE(player->isEnabled()) << "the phone unfolds first";
          // The unfolding runs at the player's final place while the player itself waits
          // elsewhere, disabled. The place is noted first so that the player can be compared with
          // it after the last tick.
          const QPoint place = player->OpeningAnimation()->pos();
          EXPECT_NE(player->pos(), place);
          RunAnimation(player->OpeningAnimation());
          EXPECT_EQ(player->pos(), place) << "where the animation ran";
        }
        EXPECT_TRUE(player->isEnabled());
        CSkinButton* play = player->Button(1005);
        EXPECT_EQ(play->pos(), s.play) << "placed by the skin's template";
        EXPECT_FALSE(play->FaceBitmap(ctl::ButtonFace::Normal).isNull());
        CSkinPanel* panel = player->Panel();
        EXPECT_EQ(panel->Volume(), 7);
        play->click();
        EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
        // The first name is the button's normal face. State is shown by swapping that bitmap, so
        // the name tells lit from unlit without comparing pixels.
        EXPECT_EQ(play->NamedBitmapNames()[0], "IDB_S_PLAY_R") << "lit while playing";
        // The clock must not move before the device has started playing, or the time would pass
        // without sound. Then 8 steps of 250 ms make 2000 ms, which is the 00:00:02 expected;
        // pumping the device and handling events after each step lets the display follow.
        ASSERT_TRUE(device->WaitPlaying());
        for (int i = 0; i < 8; ++i) {
          clock.Advance(250);
          device->Pump();
          QApplication::processEvents();
        }
        EXPECT_EQ(panel->PositionText(), "00:00:02");
        // The list counts rows from 0, the display from 1.
        EXPECT_EQ(panel->RowNumber(), longRow + 1);
        EXPECT_EQ(panel->GetTitle(), "A rather long title that has to scroll");
        // The help event is sent by hand instead of waiting for the mouse to rest on the panel.
        QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(panel, &tip);
        EXPECT_EQ(QToolTip::text(), "A rather long title that has to scroll") << "the display's tip is the whole title";
        QToolTip::hideText();
        if (s.mode == 3) EXPECT_EQ(panel->AnimationBitmapShown(), "IDB_S_C_PLAY_02");
        player->Button(1010)->click();
        EXPECT_EQ(player->Button(1010)->NamedBitmapNames()[0], "IDB_S_PAUSE_R");
        if (s.mode == 3) EXPECT_EQ(panel->AnimationBitmapShown(), "IDB_S_C_PAUSE");
        player->Button(1035)->click();
        EXPECT_EQ(player->Button(1035)->NamedBitmapNames()[0], "IDB_S_MUTE_S");
        // A Japanese title on the display of the Japanese pictures.
        if (language == 2) panel->SetTitle(QString::fromUtf8("\u4f1a\u8b70\u306e\u8a18\u9332\u3068\u4e88\u5b9a\u306e\u78ba\u8a8d"));
        // Taken while pause and mute are both lit, so the picture shows those faces too. The name
        // joins skin and language, as in compact-player-slim-english.
        SavePicture(player, std::string("compact-player-") + s.picture + (language == 1 ? "-english" : "-japanese"));
        // A second click on the same button takes the mute back. Playback is then stopped, which
        // returns the play button to its unlit face before the player is closed.
        player->Button(1035)->click();
        EXPECT_EQ(player->Button(1035)->NamedBitmapNames()[0], "IDB_S_MUTE_N");
        player->Button(1000)->click();
        EXPECT_EQ(play->NamedBitmapNames()[0], "IDB_S_PLAY_N");
        player->Button(4003)->click();
      });
      // The menu item, as a user picks it.
      app.MainFrame()->UpdateMenu();
      QAction* item = app.MainFrame()->MenuAction(s.command);
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->isEnabled());
      item->trigger();
      EXPECT_TRUE(ran);
      EXPECT_EQ(e->GetMiniPlayer(), nullptr);
      if (s.mode == 3) {
        EXPECT_FALSE(app.MainFrame()->isVisible()) << "until the phone has folded away";
        // The opening animation may still be among the top-level windows, but it has already been
        // ticked. A tick count of 0 therefore picks out the closing one, which has not yet run.
        CAnimeWnd* closing = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* anime = qobject_cast<CAnimeWnd*>(w); anime && anime->TickCount() == 0) closing = anime;
        RunAnimation(closing);
      }
      EXPECT_TRUE(app.MainFrame()->isVisible());
      EXPECT_EQ(orv::GetProfileInt("Profile", "Skin", 0), s.mode);
      app.MainFrame()->close();
      // The next pass builds another app in this same process, so the single-instance mutex is
      // released by hand, and the language manager is reset so that the next pass starts in its
      // own language.
      g_hSingleInstanceMutex.Release();
      ResetLanguageManagerForTest();
    }
  // The next start takes the skin chosen last.
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  // The last pass stored the cellular skin. A bitmap with one of that skin's names can be found
  // without opening a player, which shows that the start itself loaded the bundle.
  EXPECT_FALSE(ctl::NamedBitmap("IDB_S_C_STOP").isNull());
  app.MainFrame()->close();
}

// Leaving the program from the player with recordings staged for a CD asks
// first; No keeps the player, Yes ends the program. Escape goes back to the
// main window; a press anywhere on the skin drags the player.
TEST_F(Skins, ExitAsksForStagedRecordingsAndTheSkinDrags) {
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  CVoiceExplorer* e = app.MainFrame()->View()->Explorer();
  const std::string staged = CCdBurner::GetStagingFolder() + "/SD_VOICE/SD_VC001";
  ASSERT_TRUE(CreateFolderTree(staged));
  { QFile file(QString::fromStdString(staged + "/SD_VC001.VM1")); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); }
  // Guards the setup: without a recording counted as staged, no question would come and the checks
  // below would prove nothing.
  ASSERT_TRUE(CCdBurner::HasStagedRecordings());
  // This flag is also what the test watches: it must still be 1 after Escape and 0 after the user
  // has agreed to leave.
  g_bCdWriterReady = 1;

  orv::MessageBoxScript boxes;
  QTimer::singleShot(0, [&] {
    CSkinDialog* player = e->GetMiniPlayer();
    ASSERT_NE(player, nullptr);
    // A press on the display drags the whole player.
    CSplashWnd::HideSplashScreen();
    const QPoint start = player->pos();
    QWidget* panel = player->Panel();
    const QPoint local(10, 10), global = panel->mapToGlobal(local);
    // The press goes to the display, but the move and release go to the player, because the child
    // hands the drag to its window. The player must shift by the difference of the global
    // positions, here (30, 20).
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &press);
    // As in a real move event, no button caused it, while the left button is reported as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(30, 20)), QPointF(global + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(player, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global + QPoint(30, 20)), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(player, &release);
    EXPECT_EQ(player->pos(), start + QPoint(30, 20));

    // The answer is queued before the click, since the click does not return until the box has
    // been answered.
    boxes.Answer(IDNO);
    player->Button(2015)->click();
    EXPECT_EQ(boxes.ids(), std::vector<int>{10610});
    EXPECT_EQ(e->GetMiniPlayer(), player) << "No keeps the player";
    EXPECT_FALSE(player->ExitRequested());
    player->reject();  // Escape
  });
  // ChangeSkin runs the player and returns once it closes, so the timer above had to be set first.
  // It returns 1 here and also after the exit below; the main window's visibility and the flag
  // tell the two endings apart.
  EXPECT_EQ(e->ChangeSkin(1), 1);
  EXPECT_TRUE(app.MainFrame()->isVisible());
  EXPECT_EQ(g_bCdWriterReady, 1);

  QTimer::singleShot(0, [&] {
    boxes.Answer(IDYES);
    e->GetMiniPlayer()->Button(2015)->click();
  });
  EXPECT_EQ(e->ChangeSkin(1), 1);
  EXPECT_EQ(g_bCdWriterReady, 0) << "the main window does not ask again";
  EXPECT_FALSE(app.MainFrame()->isVisible()) << "the program ends";
  // Staging is reached through static functions and is not part of the fixture, so the test clears
  // it itself.
  CCdBurner::ResetStaging();
}

// In the running program (an event loop that ends the program when its
// last window closes), each player's button back to the main window brings
// the window back and the program goes on; the cellular player's window
// comes back only after the phone has folded away.
TEST_F(Skins, BackToTheMainWindowKeepsTheProgramRunning) {
  for (int command : {10299, 10301}) {
    SCOPED_TRACE(command);
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    CVoiceExplorer* e = frame->View()->Explorer();
    bool back = false, clicked = false;
    // Two timers, one inside the other: the outer one fires once exec() runs, so the player opens
    // under the program's real loop; the inner one fires in the player's nested loop, while
    // trigger() is still waiting.
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        CSkinDialog* player = e->GetMiniPlayer();
        // The exit codes tell the endings apart: 7 means the final check was reached, 8 that no
        // player opened, 9 that twenty seconds ran out, and 0 that the program quit by itself.
        if (!player) return QApplication::exit(8);
        if (player->OpeningAnimation()) RunAnimation(player->OpeningAnimation());
        clicked = true;
        player->Button(4003)->click();
      });
      frame->MenuAction(command)->trigger();
      auto check = [&] {
        back = frame->isVisible();
        QApplication::exit(7);
      };
      CAnimeWnd* closing = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* anime = qobject_cast<CAnimeWnd*>(w); anime && anime->TickCount() == 0) closing = anime;
      // The closing animation is left to the event loop here, not ticked by hand, so the program
      // has to survive the time in which neither player nor main window shows. The queued
      // connection puts the check after the animation's destruction. The standard skin has no such
      // animation and is checked on the next turn of the loop.
      if (closing) QObject::connect(closing, &QObject::destroyed, frame, check, Qt::QueuedConnection);
      else QTimer::singleShot(0, frame, check);
    });
    // A program that ended on its own leaves the loop with 0.
    QTimer::singleShot(20000, frame, [] { QApplication::exit(9); });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(back);
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
}

// A skin bundle that is missing or damaged: its menu item names it and
// leaves the main window and the skin in use as they were; the skin that
// is there still opens afterwards.
TEST_F(Skins, ASkinThatCannotBeLoadedIsNamedAndLeavesTheMainWindowAsItWas) {
  namespace fs = std::filesystem;
  const std::string program = dir.Folder("program") + "/";
  // The test damages a copy in the temporary folder: one bundle is removed, the other overwritten
  // with plain text. The standard skin's bundle is left whole for the last part of the test.
  fs::copy(orv::ProgramFileFolder() + "resources", program + "resources", fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(program + "resources/Common/Halvorine_Slim.hvs.rcc"));
  dir.File("program/resources/Common/Halvorine_Cellular.hvs.rcc", "not a bundle");
  orv::WriteProfileInt("Profile", "Skin", 1);
  ResetLanguageManagerForTest();
  // The fresh manager is pointed at the copy before any app starts; otherwise the intact bundles
  // of the real program folder would be loaded.
  GetLanguageManager()->SetProgramFolder(program);
  // Requires exactly one box, so the list must be cleared before each action. Searching backwards
  // from position 0 is a test for a prefix, and the bundle's name may stand anywhere after it.
  auto named = [](const orv::MessageBoxScript& boxes, const std::string& bundle) {
    return boxes.shown().size() == 1 && boxes.shown()[0].text.rfind("failed to load ", 0) == 0 &&
           boxes.shown()[0].text.find(bundle) != std::string::npos;
  };

  orv::MessageBoxScript boxes;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    CVoiceExplorer* e = frame->View()->Explorer();
    ASSERT_TRUE(frame->isVisible());
    EXPECT_TRUE(boxes.shown().empty());
    // Kept to compare by identity: a failed load must leave this very module in use, not a
    // reloaded one.
    const ResourceHandle inUse = GetLanguageManager()->GetSkinModule();
    ASSERT_NE(inUse, nullptr);
    const struct {
      int command;
      const char* bundle;
    } items[] = {{10300, "Halvorine_Slim.hvs"}, {10301, "Halvorine_Cellular.hvs"}};
    for (const auto& item : items) {
      SCOPED_TRACE(item.command);
      boxes.clear();
      frame->UpdateMenu();
      QAction* action = frame->MenuAction(item.command);
      ASSERT_NE(action, nullptr);
      action->trigger();
      EXPECT_TRUE(named(boxes, item.bundle)) << (boxes.shown().empty() ? "" : boxes.shown()[0].text);
      EXPECT_EQ(e->GetMiniPlayer(), nullptr);
      EXPECT_TRUE(frame->isVisible());
      EXPECT_EQ(GetLanguageManager()->GetSkinModule(), inUse) << "the skin in use stays";
      EXPECT_EQ(orv::GetProfileInt("Profile", "Skin", 0), 1) << "the choice before is kept";
    }

    boxes.clear();
    bool ran = false;
    QTimer::singleShot(0, [&] {
      // Doubles as the result: if no player opened, the flag stays false and no button is pressed
      // on a null pointer.
      ran = e->GetMiniPlayer() != nullptr;
      if (ran) e->GetMiniPlayer()->Button(4003)->click();
    });
    frame->MenuAction(10299)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(boxes.shown().empty());
    frame->close();
    g_hSingleInstanceMutex.Release();
  }

  // The skin chosen last is gone at the next start: named, and the program
  // runs on.
  orv::WriteProfileInt("Profile", "Skin", 2);
  boxes.clear();
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_TRUE(named(boxes, "Halvorine_Slim.hvs")) << (boxes.shown().empty() ? "" : boxes.shown()[0].text);
  EXPECT_TRUE(app.MainFrame()->isVisible());
  app.MainFrame()->close();
}

}  // namespace

// Each skin's display as drawn from its own bitmaps: the digits of the
// position and length, the level segments (one row in mono, two in stereo)
// and the volume gauge, lit up to the step and unlit after it.
TEST_F(Skins, TheDisplayDrawsItsSegmentsFromTheSkinsBitmaps) {
  CQuillcastApp app(&dialogs);
  ASSERT_TRUE(app.InitInstance({}));
  // A row or column of equal cells: cell i is the first one moved by i steps. The cellular level
  // starts at y 76 with step (0, -4), so its eleventh cell lies at y 36 and the gauge fills
  // upwards.
  struct Gauge {
    int total;
    QRect first;
    QPoint step;
  };
  const struct {
    int skin;
    Gauge levelMono, levelLeft, levelRight;
    // Empty for the standard skin, which has a slider in place of a drawn gauge.
    std::optional<Gauge> volume;
    QPoint position, length;
    QSize digit;
    // Width skipped for a colon, whose own pixels are not compared. On the slim skin the position
    // starts at x 3 with digits 5 wide, so the second pair starts at 3 + 5 + 5 + 4 = 17.
    int colon;
  } skins[] = {
      {1, {45, {8, 20, 4, 3}, {4, 0}}, {45, {8, 18, 4, 2}, {4, 0}}, {45, {8, 21, 4, 2}, {4, 0}}, std::nullopt,
       {206, 4}, {297, 4}, {9, 14}, 8},
      {2, {19, {4, 9, 2, 7}, {2, 0}}, {19, {4, 9, 2, 3}, {2, 0}}, {19, {4, 13, 2, 3}, {2, 0}},
       Gauge{37, {4, 90, 1, 5}, {1, 0}}, {3, 49}, {3, 73}, {5, 9}, 4},
      {3, {11, {83, 76, 9, 4}, {0, -4}}, {11, {81, 76, 5, 4}, {0, -4}}, {11, {88, 76, 5, 4}, {0, -4}},
       Gauge{11, {12, 76, 9, 4}, {0, -4}}, {16, 102}, {16, 124}, {12, 9}, 3},
  };
  for (const auto& s : skins) {
    SCOPED_TRACE(s.skin);
    // Must come before the panel is created and before any expected picture is fetched, as both
    // take their bitmaps from the loaded skin.
    ASSERT_TRUE(GetLanguageManager()->LoadSkinModule(CLanguageManager::SkinLibrary(s.skin)));
    const auto picture = [](const char* name, QSize size) {
      // Expected pictures are scaled to the cell and brought to the same pixel format as the
      // screen shot, since images of different formats do not compare as equal.
      return ctl::NamedBitmap(name).toImage().scaled(size).convertToFormat(QImage::Format_RGB32);
    };
    CSkinPanel panel;
    panel.Create(s.skin, 0, 0);
    const auto lit = [&](const QImage& shot, const Gauge& g, int i) {
      const QRect r = g.first.translated(g.step * i);
      const QImage cell = shot.copy(r).convertToFormat(QImage::Format_RGB32);
      // Level and volume pictures are both tried, so one helper serves both gauges. A cell that
      // matches none gives -1, which no expected list contains, so a misplaced cell fails the
      // test.
      if (cell == picture("IDB_S_LEVEL_P", r.size()) || cell == picture("IDB_S_VOLUME_P", r.size())) return 1;
      if (cell == picture("IDB_S_LEVEL_N", r.size()) || cell == picture("IDB_S_VOLUME_N", r.size())) return 0;
      return -1;  // neither picture
    };
    const auto count = [&](const QImage& shot, const Gauge& g) {
      std::vector<int> cells;
      for (int i = 0; i < g.total; ++i) cells.push_back(lit(shot, g, i));
      return cells;
    };
    const auto litFirst = [](int on, int total) {
      std::vector<int> cells(total, 0);
      std::fill_n(cells.begin(), on, 1);
      return cells;
    };
    // Left and right differ on purpose, so that swapped rows would show. In mono the single row is
    // expected to follow the left value, 5.
    panel.SetLeftSegments(5);
    panel.SetRightSegments(2);
    panel.SetStereo(false);
    panel.SetVolume(11);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, hence 01:02:05; a time of -1 stands for no
    // position and shows hyphens.
    panel.SetLengthAndTitle(3725, "x");
    panel.SetTime(-1);
    QImage shot = panel.grab().toImage();
    EXPECT_EQ(count(shot, s.levelMono), litFirst(5, s.levelMono.total)) << "mono: one row";
    if (s.volume) EXPECT_EQ(count(shot, *s.volume), litFirst(s.volume->total, s.volume->total)) << "step 11: all lit";
    // "--:--:--" then "01:02:05": hyphens and digits each in their place.
    const auto expectDigits = [&](QPoint origin, const QString& text, const std::string& prefix = "IDB_S_") {
      int x = origin.x();
      for (QChar c : text) {
        if (c == ':') {
          x += s.colon;
          continue;
        }
        const std::string name = prefix + (c == '-' ? std::string("HYPHEN") : "NO_" + std::string(1, c.toLatin1()));
        EXPECT_EQ(shot.copy(QRect(QPoint(x, origin.y()), s.digit)).convertToFormat(QImage::Format_RGB32),
                  picture(name.c_str(), s.digit))
            << text.toStdString() << " " << name;
        x += s.digit.width();
      }
    };
    expectDigits(s.position, "--:--:--");
    expectDigits(s.length, "01:02:05");
    // The playing row's number: hyphens without one (slim and cellular skins).
    const std::string rowPrefix = s.skin == 3 ? "IDB_S_TITLE_" : "IDB_S_";
    const QPoint rowAt = s.skin == 3 ? QPoint(53, 7) : QPoint(3, 25);
    if (s.skin != 1) expectDigits(rowAt, "---", rowPrefix);
    panel.SetRowNumbers(7, 9);
    shot = panel.grab().toImage();
    if (s.skin != 1) expectDigits(rowAt, "007", rowPrefix);

    panel.SetStereo(true);
    panel.SetVolume(0);
    shot = panel.grab().toImage();
    // The segment values set before are kept across the switch to stereo; the one row now splits
    // into a left and a right row, each with its own count.
    EXPECT_EQ(count(shot, s.levelLeft), litFirst(5, s.levelLeft.total)) << "stereo: the left row";
    EXPECT_EQ(count(shot, s.levelRight), litFirst(2, s.levelRight.total)) << "stereo: the right row";
    if (s.volume) EXPECT_EQ(count(shot, *s.volume), litFirst(0, s.volume->total)) << "step 0: none lit";
    panel.SetVolume(6);
    shot = panel.grab().toImage();
    // Six of eleven steps on the slim gauge's 37 cells is 20.18, and 21 are expected, so a part of
    // a cell counts as lit. The cellular gauge has one cell per step, so 6.
    if (s.volume) EXPECT_EQ(count(shot, *s.volume), litFirst(s.skin == 2 ? 21 : 6, s.volume->total));
  }
  app.MainFrame()->close();
}
