/*
 * Checks the skin buttons and the repeat buttons on two levels. The free functions that turn an
 * id, a state or a button text into bitmaps, places, faces and commands are called with fixed
 * values. Real widgets then get simulated mouse and key events, with a RecordingHost installed
 * where the result depends on the program around them. Tests change the host's modal and
 * deliverable fields between steps and read its call list, whose order counts. Tests that depend
 * on the keyboard focus show their window as the active one first.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/tests/test_host.h"

using ctl::ButtonBitmapIds;
using ctl::RepeatCommand;
using ctl::RepeatPlace;
using ctl::RepeatRole;

TEST(SkinButtons, BitmapsByControlIdAndTheProgramsDifferences) {
  // The four ids are the base plus 3, 4, 1 and 2, in the order the struct holds them: 1135 gives
  // 1138, 1139, 1136 and 1137.
  EXPECT_EQ(ctl::BitmapIdsForControl(1135, true), (ButtonBitmapIds{1138, 1139, 1136, 1137}));
  EXPECT_EQ(ctl::BitmapIdsForControl(2010, false), (ButtonBitmapIds{2013, 2014, 2011, 2012}));
  // With the flag set, 2580 counts from 2570 instead of from itself, so its first id is 2573 and
  // not 2583.
  EXPECT_EQ(ctl::BitmapIdsForControl(2580, true), (ButtonBitmapIds{2573, 2574, 2571, 2572}));
  EXPECT_EQ(ctl::BitmapIdsForControl(2580, false), (ButtonBitmapIds{2583, 2584, 2581, 2582}));

  // Only the main program has the splitter cursors, named bitmaps, the
  // lower grip's mapping and the modal flag's hold on the focus.
  HostFeatures main = FeaturesOf(Deliverable::MainProgram);
  EXPECT_TRUE(main.modalFlagGatesFocus && main.splitterCursors && main.namedBitmaps && main.lowerGripUsesUpperArt);
  for (Deliverable d : {Deliverable::Dictation, Deliverable::SpeechLibrary, Deliverable::RecorderLibrary}) {
    HostFeatures f = FeaturesOf(d);
    EXPECT_FALSE(f.modalFlagGatesFocus || f.splitterCursors || f.namedBitmaps || f.lowerGripUsesUpperArt);
  }
  // 2580 shares the cursor of 2570, as it shares its bitmaps. No value comes back when the flag is
  // off or the id is not a grip, as for 1135.
  EXPECT_EQ(ctl::CursorForGrip(2570, true), Qt::SizeHorCursor);
  EXPECT_EQ(ctl::CursorForGrip(2580, true), Qt::SizeHorCursor);
  EXPECT_EQ(ctl::CursorForGrip(2575, true), Qt::SizeVerCursor);
  EXPECT_EQ(ctl::CursorForGrip(2575, false), std::nullopt);
  EXPECT_EQ(ctl::CursorForGrip(1135, true), std::nullopt);
}

TEST(SkinButtons, PlacementAlongTheBottomEdge) {
  // OK and Cancel in a 400 x 120 client area.
  EXPECT_EQ(ctl::PlaceFromRight(2, 400, 120), QPoint(216, 84));
  // Places count from the right edge in steps of 92, the 82 of the button and a gap of 10: 400 -
  // 92 = 308 for place 1 and 400 - 184 = 216 for place 2. The top is 120 - 26 - 10 = 84.
  EXPECT_EQ(ctl::PlaceFromRight(1, 400, 120), QPoint(308, 84));
  EXPECT_EQ(ctl::PlaceFromRight(3, 400, 120), QPoint(124, 84));
  // Place 0 is no place. The widget's own PlaceFromRight answers it by leaving the button where it
  // was, which the end of this test checks.
  EXPECT_EQ(ctl::PlaceFromRight(0, 400, 120), std::nullopt);
  // Centred, the left edge is (400 - 82) / 2 = 159.
  EXPECT_EQ(ctl::PlaceCentered(400, 120), QPoint(159, 84));

  MyDialog dlg(607);
  dlg.resize(400, 120);
  CSkinButton ok(IDC_SKIN_OK, &dlg), cancel(IDC_SKIN_CANCEL, &dlg);
  ok.PlaceFromRight(2);
  cancel.PlaceFromRight(1);
  EXPECT_EQ(ok.pos(), QPoint(216, 84));
  EXPECT_EQ(cancel.pos(), QPoint(308, 84));
  EXPECT_EQ(ok.size(), QSize(82, 26));  // the size of its normal bitmap
  QPoint before = ok.pos();
  ok.PlaceFromRight(0);
  EXPECT_EQ(ok.pos(), before);
}

TEST(SkinButtons, FaceByState) {
  std::array<bool, 4> all{true, true, true, true};
  EXPECT_EQ(ctl::FaceFor(true, false, false, all), ctl::ButtonFace::Normal);
  // Pressed wins over focus when both hold, so a held button shows its pressed face even though it
  // has the focus.
  EXPECT_EQ(ctl::FaceFor(true, true, true, all), ctl::ButtonFace::Pressed);
  EXPECT_EQ(ctl::FaceFor(true, false, true, all), ctl::ButtonFace::Focus);
  EXPECT_EQ(ctl::FaceFor(false, false, false, all), ctl::ButtonFace::Disabled);
  // A missing bitmap falls back to the normal one.
  EXPECT_EQ(ctl::FaceFor(false, false, false, {true, true, true, false}), ctl::ButtonFace::Normal);
}

TEST(SkinButtons, NamedBitmapsFromTheButtonText) {
  auto parsed = ctl::ParseNamedButtonText("PLAY 10 20");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "PLAY");
  EXPECT_EQ(parsed->pos, QPoint(10, 20));
  EXPECT_EQ(ctl::NamedBitmapNames("PLAY"),
            (std::array<std::string, 4>{"IDB_S_PLAY_N", "IDB_S_PLAY_P", "IDB_S_PLAY_F", "IDB_S_PLAY_G"}));
  // Blank text has no name and yields nothing, while a name without numbers still parses.
  EXPECT_FALSE(ctl::ParseNamedButtonText("  "));
  EXPECT_FALSE(ctl::ParseNamedButtonText("PLAY")->pos.has_value());  // no place: stays where it is

  ScopedSkinResources skin;
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget parent;
  CSkinButton play(1005, &parent);
  // The text must be set before LoadNamedBitmaps, which takes both the name and the position from
  // it.
  play.setText("PLAY 10 20");
  ASSERT_TRUE(play.LoadNamedBitmaps());
  EXPECT_EQ(play.pos(), QPoint(10, 20));
  EXPECT_EQ(play.size(), ctl::NamedBitmapImage("IDB_S_PLAY_N").size());
  EXPECT_FALSE(play.FaceBitmap(ctl::ButtonFace::Disabled).isNull());

  host.deliverable = Deliverable::Dictation;  // its copy loads no bitmaps by name
  // A fresh button is needed here, since the first one already has its bitmaps and position. The
  // refused load must not move it either, although its text holds a valid place.
  CSkinButton other(1005, &parent);
  other.setText("PLAY 30 40");
  EXPECT_FALSE(other.LoadNamedBitmaps());
  EXPECT_NE(other.pos(), QPoint(30, 40));
}

TEST(SkinButtons, HoverTakesTheFocusUnlessAModalOperationRuns) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  MyDialog dlg(607);
  dlg.resize(300, 100);
  CSkinButton ok(IDC_SKIN_OK, &dlg);
  ok.PlaceFromRight(1);
  ShowActive(dlg);
  // Showing the dialog may already have focused its button, which would hide the effect of the
  // hover.
  ok.clearFocus();
  host.modal = true;
  QTest::mouseMove(&ok, QPoint(10, 10));
  EXPECT_FALSE(ok.hasFocus());
  host.modal = false;
  // The pointer goes to a new point for each hover, x = 10, 12 and 14, so that it really moves
  // each time.
  QTest::mouseMove(&ok, QPoint(12, 10));
  EXPECT_TRUE(ok.hasFocus());
  EXPECT_EQ(ok.CurrentFace(), ctl::ButtonFace::Focus);
  // Without a controller the flag does not exist: the focus always follows.
  host.modal = true;
  host.deliverable = Deliverable::RecorderLibrary;
  ok.clearFocus();
  QTest::mouseMove(&ok, QPoint(14, 10));
  EXPECT_TRUE(ok.hasFocus());
}

TEST(RepeatButtons, MainProgramActions) {
  using K = RepeatCommand;
  // The pair pressed and repeat tells the event: 1 0 is the press, 1 1 a timer tick while held, 0
  // 0 the release. An empty calls list means that the event must do nothing.
  struct Case {
    bool compact, editor;
    RepeatPlace place;
    RepeatRole role;
    int pressed, repeat;
    std::vector<RepeatCommand> calls;
  } cases[] = {
      // The compact player's transport drives its panel's animation too.
      {true,
       false,
       RepeatPlace::CompactPlayer,
       RepeatRole::FastForward,
       1,
       0,
       {{K::PanelState, 4}, {K::SetFastForward, 1}}},
      {true, false, RepeatPlace::CompactPlayer, RepeatRole::FastForward, 1, 1, {}},
      {true,
       false,
       RepeatPlace::CompactPlayer,
       RepeatRole::FastForward,
       0,
       0,
       {{K::PanelState, 1}, {K::SetFastForward, 0}}},
      {true, false, RepeatPlace::CompactPlayer, RepeatRole::Rewind, 1, 0, {{K::PanelState, 3}, {K::SetRewind, 1}}},
      {true, false, RepeatPlace::CompactPlayer, RepeatRole::VolumeUp, 1, 1, {{K::VolumeUp, 0}}},
      {true, false, RepeatPlace::CompactPlayer, RepeatRole::VolumeDown, 0, 0, {}},
      {true, false, RepeatPlace::MainView, RepeatRole::VolumeUp, 1, 0, {}},  // the main view is hidden
      // The wave editor's buttons, without a panel.
      {false, true, RepeatPlace::WaveEditor, RepeatRole::Rewind, 0, 0, {{K::SetRewind, 0}}},
      {false, true, RepeatPlace::WaveEditor, RepeatRole::VolumeDown, 1, 1, {{K::VolumeDown, 0}}},
      {false, true, RepeatPlace::MainView, RepeatRole::FastForward, 1, 0, {}},
      // The main view and its time-position dialog.
      {false, false, RepeatPlace::MainView, RepeatRole::FastForward, 1, 0, {{K::SetFastForward, 1}}},
      {false, false, RepeatPlace::MainView, RepeatRole::FastForward, 1, 1, {}},
      {false, false, RepeatPlace::MainView, RepeatRole::VolumeUp, 1, 1, {{K::VolumeUp, 0}}},
      {false, false, RepeatPlace::TimePosDialog, RepeatRole::StepBack, 1, 1, {{K::StartStepBack, 1}}},
      {false, false, RepeatPlace::TimePosDialog, RepeatRole::StepForward, 0, 0, {{K::StartStepForward, 0}}},
      {false, false, RepeatPlace::Other, RepeatRole::VolumeUp, 1, 0, {}},
  };
  // Fast forward is switched on by the press and off by the release, so its ticks give no call,
  // whereas volume moves again on a tick and needs nothing on release. The lists compare in order:
  // on the compact player PanelState comes before SetFastForward.
  for (const auto& c : cases)
    EXPECT_EQ(ctl::MainProgramRepeatAction(c.compact, c.editor, c.place, c.role, c.pressed, c.repeat), c.calls)
        << static_cast<int>(c.place) << " " << static_cast<int>(c.role) << " " << c.pressed << c.repeat;
  EXPECT_EQ(ctl::MainViewRepeatRole(1020), RepeatRole::FastForward);
  EXPECT_EQ(ctl::MainViewRepeatRole(1015), RepeatRole::Rewind);
  EXPECT_EQ(ctl::MainViewRepeatRole(1040), RepeatRole::VolumeDown);
  EXPECT_EQ(ctl::MainViewRepeatRole(1045), RepeatRole::VolumeUp);
  // An id without a repeat role gives None.
  EXPECT_EQ(ctl::MainViewRepeatRole(1000), RepeatRole::None);
}

TEST(RepeatButtons, HoldingActsOnThePressAndEveryTickUntilTheRelease) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget view;
  CRepeatButton up(1045, &view);
  up.LoadBitmapsForId();
  view.show();

  QTest::mousePress(&up, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(up.IsRepeating());
  EXPECT_EQ(up.RepeatInterval(), 250);
  // The ticks are made by hand, so the test need not wait: 4 x 250 ms stand for the second. With
  // the press before them and the release after, the host must see six calls.
  for (int tick = 0; tick < 4; ++tick) up.OnTimer();  // one second held
  QTest::mouseRelease(&up, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(up.IsRepeating());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"action 1 0", "action 1 1", "action 1 1", "action 1 1", "action 1 1",
                                                  "action 0 0"}));
}

// Disabled while held, the button gets no release of its own: the hold ends
// when it is disabled, so a fast forward does not run on after playback
// paused or ended under the held mouse.
TEST(RepeatButtons, DisablingAHeldButtonEndsTheHold) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget view;
  CRepeatButton ff(1020, &view);
  ff.LoadBitmapsForId();
  view.show();
  QTest::mousePress(&ff, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(ff.IsRepeating());
  // Disabling has to do all that a release does: stop the timer, lift the button and report the
  // end to the host.
  ff.setEnabled(false);
  EXPECT_FALSE(ff.IsRepeating());
  EXPECT_FALSE(ff.isDown());
  // This late release must not report the end a second time, so the list still holds one "action 0
  // 0".
  QTest::mouseRelease(&ff, Qt::LeftButton, {}, QPoint(5, 5));
  ff.setEnabled(true);
  ff.setEnabled(false);  // not held: nothing more
  EXPECT_EQ(host.calls, (std::vector<std::string>{"action 1 0", "action 0 0"}));
}

TEST(RepeatButtons, SpaceActsLikeTheMouse) {
  RecordingHost host;
  ScopedControlsHost scope(&host);
  QWidget view;
  CRepeatButton ff(1020, &view);
  ShowActive(view);
  // Key events act on the focused widget, so the window is made active before the button takes the
  // focus.
  ff.setFocus();
  QSignalSpy clicked(&ff, &QAbstractButton::clicked);
  QTest::keyPress(&ff, Qt::Key_Space);
  EXPECT_TRUE(ff.IsRepeating());
  QTest::keyRelease(&ff, Qt::Key_Space);
  EXPECT_FALSE(ff.IsRepeating());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"action 1 0", "action 0 0"}));
  // The hold does not replace the ordinary click: pressing and releasing Space still emits clicked
  // once, beside the two host calls.
  EXPECT_EQ(clicked.count(), 1);
}
