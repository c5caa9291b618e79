// Playback driven through the controller as the main window drives it: a
// fixture card, the driven null device and a manual clock, so every step
// plays a quarter second and the reports arrive as queued events.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <clocale>
#include <filesystem>

#include "foundation/controls/skinslider.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/playback/sound_player.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "media/playback/volume_mixer.h"
#include "panes/position_bar.h"
#include "panes/voice_list.h"
#include "platform/clock/clock.h"
#include "platform/drives/drives.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/test_support.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/usb_driver.h"
#include "media/attached_recorder/usb_recorder.h"
#include "panes/drive_combo.h"
#include "platform/tts/tts.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/services.h"
#include "foundation/controls/mydialog.h"
#include "shell/tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

// 20 s, 6 s and 3 s recordings.
const std::vector<FixtureRecording> kRows = {{"First", 20000, 2024, 3, 1, 9, 30},
                                             {"Second", 6000, 2024, 3, 2, 18, 5},
                                             {"Third", 3000, 2024, 3, 4, 7, 45}};

// Each test gets its own card in a temporary directory as the one listed drive, and replacements
// for the clock, sound device, mixer and message boxes. The controller is the real one, and tests
// look at it through the fake view's recorded button states, bitmaps and slider positions.
class Playback : public ::testing::Test {
 protected:
  // Order matters: old state is reset, then the card, drive list and profile are put in place, and
  // only then is the controller started, so that it opens this card. A failed ASSERT here makes
  // gtest skip the test body, so tests can use e, list and bar without checking for null.
  void SetUp() override {
    ResetShellGlobalsForTest();
    CDriveTable::ResetForTest();
    CAliasList::ResetForTest(dir.Path("alias.dat"));
    orv::AppProfile().DeleteSubKey("Profile");
    // The slash at the end is needed because PathOf appends the folder names directly to this
    // string.
    card = dir.Path("card") + "/";
    WriteFixtureCard(dir.Path("card"), kRows);
    orv::DriveInfo d;
    d.root = card;
    d.label = "CARD";
    d.type = orv::DriveType::Removable;
    d.sdCard = true;
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{d});
    orv::WriteProfileString("Profile", "Sound Drive", card);
    orv::WriteProfileInt("Profile", "Use Codec", 4);
    // Hook for derived fixtures: the drive and profile are ready but the controller does not exist
    // yet, so what is set up here is already present during Init.
    BeforeStart();
    e = CVoiceExplorer::GetInstance();
    ASSERT_EQ(e->Init(&view, &dialogs), 1);
    list = e->GetFileList(0);
    bar = e->GetPositionBar();
    ASSERT_EQ(list->GetItemCount(), 3);
  }
  virtual void BeforeStart() {}
  // The controller goes first, while the replaced clock, device and mixer are still installed;
  // those are members and are destroyed only after TearDown returns.
  void TearDown() override {
    CVoiceExplorer::DeleteInstance();
    ResetShellGlobalsForTest();
    CVolumeMixer::GetInstance().ResetForTest();
  }
  // Replaces the selection instead of adding to it. An empty list deselects everything. The
  // controller is told once the whole set is in place.
  void Select(std::initializer_list<int> rows) {
    list->DeselectAll();
    for (int r : rows) list->SetSelected(r, true);
    e->OnSelectionChanged(1);
  }
  // A quarter second of play, and the reports it caused.
  void Step() { StepPlayback(clock, *device, *e); }
  // Four steps are one second of play at normal speed, so Steps(12) is three seconds.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Waits until the device really plays before any step is taken, then delivers the events queued
  // by the start. A failed ASSERT leaves only this helper, not the test that called it.
  void PlayAndSettle() {
    e->Play(1);
    ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
    ASSERT_TRUE(device->WaitPlaying());
    QCoreApplication::processEvents();
  }
  // Takes the recording's number, which starts at 1, while list rows start at 0: row 1 of the
  // fixture is PathOf(2).
  std::string PathOf(int number) { return card + "SD_VOICE/SD_VC001/" + media::VoiceFileName(number); }
  // Reads the marks from the file's header and not from the bar, so it shows what was really
  // saved. The item is built afresh, and its info is filled in before the header is read. Row 0
  // can supply the folder for any number because the fixture's recordings share one folder. Marks
  // are in milliseconds and an unused slot is 0.
  std::array<uint32_t, 16> MarksInFile(int number) {
    CVoiceItem item;
    CVoiceFolder* folder = list->GetRowFolder(0);
    item.m_pFolder = folder;
    item.m_nNumber = number;
    folder->GetInfo(number, item.m_info);
    EXPECT_EQ(ReadVoiceHeaderMarks(PathOf(number), item), 1);
    return item.m_marks;
  }

  orv::test::TempDir dir;
  // Declared before the scoped object that holds its address: members are destroyed in reverse
  // order, so the clock outlives its user.
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  std::shared_ptr<orv::MemoryMixer> mixer = std::make_shared<orv::MemoryMixer>(0, 100, 55);
  orv::ScopedMasterMixer scopedMixer{mixer};
  orv::MessageBoxScript boxes;
  std::unique_ptr<orv::ScopedDriveList> drives;
  std::string card;
  FakeView view;
  ScriptedDialogs dialogs;
  CVoiceExplorer* e = nullptr;
  CVoiceListCtrl* list = nullptr;
  CPositionBar* bar = nullptr;
};

// The pause between rows of continuous play is the program's own number:
// a locale that writes a decimal comma does not cut it to whole seconds.
class PlaybackWithADecimalComma : public Playback {
 protected:
  void BeforeStart() override {
    // With a null locale setlocale only reports the current one. The name is copied into a string
    // because a later setlocale call may overwrite the returned buffer.
    previous = setlocale(LC_NUMERIC, nullptr);
    // Returns null and changes nothing where the locale is not installed; the test then skips
    // itself.
    comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  void TearDown() override {
    // The locale belongs to the whole process, so it is put back or later tests would run with the
    // decimal comma.
    setlocale(LC_NUMERIC, previous.c_str());
    Playback::TearDown();
  }
  std::string previous;
  bool comma = false;
};

TEST_F(PlaybackWithADecimalComma, ThePauseBetweenRowsKeepsItsFraction) {
  if (!comma) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // One and a half seconds; cut at the decimal point it would be 1000.
  EXPECT_EQ(e->GetRowGapMs(), 1500);
}

TEST_F(Playback, PlayPauseResumeStopMovesTheBarAndTheButtons) {
  Select({0});
  EXPECT_EQ(bar->GetMax(), 20);
  PlayAndSettle();
  EXPECT_EQ(list->GetCurrentItem(), 0);
  EXPECT_TRUE(view.enabled[1000]);
  EXPECT_TRUE(view.enabled[1010]);
  EXPECT_TRUE(view.enabled[1020]);
  EXPECT_EQ(view.bitmaps[1005], 3043);
  // Twelve steps are three seconds. The bar counts whole seconds and may be one report behind, so
  // 2 is accepted as well as 3.
  Steps(12);
  EXPECT_GE(bar->GetPos(), 2);
  EXPECT_LE(bar->GetPos(), 3);
  const int at = bar->GetPos();

  e->TogglePause();
  EXPECT_EQ(e->GetPlayState(), kPlayPaused);
  EXPECT_EQ(view.bitmaps[1010], 3044);
  EXPECT_FALSE(view.enabled[1020]);
  // Two seconds pass on the clock, enough to move the bar if the pause did not hold.
  Steps(8);
  EXPECT_EQ(bar->GetPos(), at) << "a paused player does not move";

  e->Play(1);  // play resumes a paused player
  EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
  Steps(8);
  EXPECT_GT(bar->GetPos(), at);

  e->Stop(1, 0);
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_EQ(list->GetCurrentItem(), -1);
  EXPECT_FALSE(view.enabled[1000]);
  EXPECT_FALSE(view.enabled[1010]);
  EXPECT_EQ(view.bitmaps[1005], 1008);
}

// The card-folder list opens with playback stopped.
TEST_F(Playback, TheCardFolderListStopsPlaybackFirst) {
  Select({0});
  PlayAndSettle();
  shellsvc::OnViewCreated(view.widget);
  // Stays -1 if the dialog never opens, so the comparison below cannot pass by accident.
  int stateInDialog = -1;
  DialogAnswers answers;
  // Runs while the dialog is open: it notes the play state at that moment, then cancels so that
  // the command can return.
  answers.Once("CCardFolderListDlg", [&](MyDialog& d) {
    stateInDialog = e->GetPlayState();
    d.OnCancelButton();
  });
  ASSERT_TRUE(shellsvc::RunServiceCommand(1100, *e, nullptr));
  CAliasList::SetAliasEditor(nullptr);
  EXPECT_EQ(stateInDialog, kPlayStopped);
  EXPECT_EQ(answers.shown, std::vector<std::string>{"CCardFolderListDlg"});
}

TEST_F(Playback, DoubleClickOnARowPlaysIt) {
  const QRect row = list->visualRect(list->model()->index(1, 0));
  // A user's double click begins with a single click, so the row is clicked before the double
  // click is sent.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_EQ(e->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(list->GetCurrentItem(), 1);
  EXPECT_EQ(bar->GetMax(), 6);
  e->Stop(1, 0);
}

TEST_F(Playback, PlayWithoutSelectionPlaysEveryRowAndStopsAfterTheLast) {
  list->DeselectAll();
  e->OnSelectionChanged(1);
  PlayAndSettle();
  // Play with nothing selected has selected all the rows itself.
  EXPECT_EQ(list->GetSelectedCount(), 3);
  EXPECT_EQ(list->GetCurrentItem(), 0);
  // Counted once the first row plays, so the two sleeps expected below are the gaps between three
  // rows.
  const int64_t sleepsBefore = clock.SleepCount();
  std::vector<int> rowsPlayed{0};
  // The recordings last 29 seconds, about 116 steps; the limit of 200 leaves room for the pauses
  // and ends the loop if playback never stops.
  for (int i = 0; i < 200 && e->GetPlayState() != kPlayStopped; ++i) {
    Step();
    // A row stays current over many steps and is noted only when it changes. The -1 after the last
    // row is left out.
    if (list->GetCurrentItem() >= 0 && list->GetCurrentItem() != rowsPlayed.back())
      rowsPlayed.push_back(list->GetCurrentItem());
  }
  EXPECT_EQ(rowsPlayed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_EQ(list->GetCurrentItem(), -1);
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_GE(clock.SleepCount() - sleepsBefore, 2) << "the pause between rows";
}

TEST_F(Playback, NextWhilePlayingMovesOnWhenThePlayerReportsItsEnd) {
  Select({0});
  PlayAndSettle();
  Steps(4);
  // While playing, this only leaves a request. The current row moves when the player's end report
  // is handled in a later step, and the request is back to 0 by then.
  e->PlayNext();
  EXPECT_EQ(list->GetCurrentItem(), 0) << "the row changes when the player has ended";
  for (int i = 0; i < 10 && list->GetCurrentItem() != 1; ++i) Step();
  EXPECT_EQ(list->GetCurrentItem(), 1);
  EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
  EXPECT_EQ(e->GetSkipRequest(), 0);
  e->Stop(1, 0);
}

TEST_F(Playback, SectionRepeatPlaysTheSectionAgain) {
  Select({0});
  e->ToggleSectionRepeat();
  EXPECT_EQ(bar->GetSectionStart(), 0);
  EXPECT_EQ(bar->GetSectionEnd(), 20);
  EXPECT_TRUE(view.enabled[1060]);
  bar->SetPos(4);
  e->SetSectionStart();
  bar->SetPos(6);
  e->SetSectionEnd();
  EXPECT_EQ(bar->GetSectionStart(), 4);
  EXPECT_EQ(bar->GetSectionEnd(), 6);
  EXPECT_EQ(e->PendingUndo().kind, CVoiceExplorer::kUndoKindSectionEnd);
  // The undo record keeps the end as it was before the last change, 20, not the new value 6.
  EXPECT_EQ(e->PendingUndo().seconds, 20);
  // The position lies before the section, yet the first step must already report 4 or more: play
  // starts at the section's start.
  bar->SetPos(0);
  PlayAndSettle();
  int wraps = 0, last = bar->GetPos();
  for (int i = 0; i < 60; ++i) {
    Step();
    EXPECT_GE(bar->GetPos(), 4);
    EXPECT_LE(bar->GetPos(), 6);
    // A position lower than the last one means the section began again. Sixty steps are 15 seconds
    // over a section of two, so two wraps are a modest demand.
    if (bar->GetPos() < last) ++wraps;
    last = bar->GetPos();
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(e->GetPlayState(), kPlayPlaying);
  e->Stop(1, 0);
  e->ToggleSectionRepeat();
  EXPECT_EQ(bar->GetSectionEnd(), 0);
  EXPECT_EQ(e->PendingUndo().kind, 0);
}

TEST_F(Playback, SpeedAndEffectReachThePlayerWhilePlaying) {
  Select({0});
  PlayAndSettle();
  Steps(8);
  const int atOne = bar->GetPos();
  // The fake view holds the slider positions the controller can read back, so the position is set
  // there as well as passed to the handler.
  view.positions[331] = 4;
  e->OnSpeedScrolled(4);
  e->ToggleEffect();
  view.positions[332] = 7;
  e->UpdateButtons();
  PlayerSnapshot s = CDSoundPlayer::GetInstance().Host().Snapshot();
  EXPECT_DOUBLE_EQ(s.speed, 2.82);
  EXPECT_EQ(s.effectLevel, 7);
  EXPECT_TRUE(view.shown[332]);
  Steps(8);
  // Eight steps are two seconds. At 2.82 that is about 5.6 seconds of audio, while normal speed
  // would give only 2.
  EXPECT_GE(bar->GetPos() - atOne, 4) << "two seconds of audio took more than twice as long";
  e->ToggleEffect();
  EXPECT_EQ(CDSoundPlayer::GetInstance().Host().Snapshot().effectLevel, 0);
  e->Stop(1, 0);
}

TEST_F(Playback, MarksAreAddedMovedAndRemovedAndReachTheFile) {
  Select({0});
  bar->SetPos(5);
  e->AddIndexMark();
  bar->SetPos(12);
  e->AddIndexMark();
  EXPECT_EQ(e->PendingUndo().kind, CVoiceExplorer::kUndoKindMarks);
  // Undo goes back one change: it holds the list from before the mark at 12 was added, so slot 0
  // is 5000 and slot 1 is still empty. The bar counts seconds, the marks milliseconds.
  EXPECT_EQ(e->PendingUndo().marks[0], 5000) << "the marks before the second one";
  EXPECT_EQ(e->PendingUndo().marks[1], 0);
  EXPECT_TRUE(view.enabled[1075]);
  EXPECT_TRUE(view.enabled[1080]);
  // A key step of a selected mark is a change: undo recorded, saved.
  e->DiscardUndo();
  bar->SelectMark(1);
  // One key step moves the selected mark by a second, from 12000 to 13000.
  bar->OnKeyStep(+1);
  EXPECT_EQ(bar->Marks()[1], 13000);
  EXPECT_TRUE(bar->IsModified());
  EXPECT_EQ(e->PendingUndo().kind, CVoiceExplorer::kUndoKindMarks);
  EXPECT_EQ(e->PendingUndo().marks[1], 12000);
  // Another row: the marks reach the recording's header.
  Select({1});
  auto marks = MarksInFile(1);
  EXPECT_EQ(marks[0], 5000u);
  EXPECT_EQ(marks[1], 13000u);
  Select({0});
  EXPECT_EQ(bar->Marks()[1], 13000) << "read back from the file";
  EXPECT_EQ(e->GetCurrentPath().m_info.m_nCodecKind, kCodecAdpcm2);
  EXPECT_TRUE(boxes.shown().empty());
  bar->SetPos(0);
  e->NextIndexMark();
  EXPECT_EQ(bar->GetPos(), 5);
  e->NextIndexMark();
  EXPECT_EQ(bar->GetPos(), 13);
  e->NextIndexMark();
  EXPECT_EQ(bar->GetPos(), 5) << "wraps to the first mark";
  // The position is 5 after the wrap, so the mark at 5000 goes and the one at 13000 moves up into
  // slot 0.
  e->RemoveIndexMark();  // the mark at or before the position
  e->Stop(1, 0);
  Select({1});
  marks = MarksInFile(1);
  EXPECT_EQ(marks[0], 13000u);
  EXPECT_EQ(marks[1], 0u);
}

TEST_F(Playback, MarksAddedWhilePlayingAreWrittenWhenPlaybackEnds) {
  Select({2});
  PlayAndSettle();
  Steps(5);
  e->AddIndexMark();
  // Neither Stop nor a new selection is used here: reaching the end of the three-second recording
  // must itself write the marks.
  for (int i = 0; i < 40 && e->GetPlayState() != kPlayStopped; ++i) Step();
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_NE(MarksInFile(3)[0], 0u);
}

TEST_F(Playback, StopWithPendingMarksAndNoFolderStillClosesThePlayer) {
  Select({0});
  PlayAndSettle();
  Steps(4);
  e->AddIndexMark();
  // Changes the controller's own current item, so the pending mark has no folder to be written to
  // when Stop runs.
  e->GetCurrentPath().m_pFolder = nullptr;  // the folder vanished
  e->Stop(1, 0);
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(bar->IsModified());
  EXPECT_FALSE(CDSoundPlayer::GetInstance().IsWorkerRunning());
  EXPECT_EQ(CDSoundPlayer::GetInstance().GetBufferSize() == 0 || !device->IsPlaying(), true);
}

TEST_F(Playback, VolumeStepsAndMuteGoThroughTheMixer) {
  // This local name hides the fixture's memory mixer; the calls below go to the program's mixer
  // object.
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  const int step = mixer.GetVolumeStep();
  e->VolumeUp();
  EXPECT_EQ(mixer.GetVolumeStep(), step + 1);
  EXPECT_EQ(e->GetVolumeSlider()->GetPos(), step + 1);
  e->VolumeDown();
  e->VolumeDown();
  EXPECT_EQ(mixer.GetVolumeStep(), step - 1);
  EXPECT_EQ(e->GetVolumeSlider()->GetPos(), step - 1);
  e->ToggleMute();
  EXPECT_EQ(mixer.GetMute(), 1);
  EXPECT_EQ(view.bitmaps[1035], 3042);
  // Moving the slider unmutes and sets the step's volume.
  e->GetVolumeSlider()->SetPos(11);
  e->OnVolumeScrolled();
  EXPECT_EQ(mixer.GetMute(), 0);
  EXPECT_EQ(view.bitmaps[1035], 1038);
  unsigned percent = 0;
  ASSERT_EQ(GetMasterVolume(percent), 1);
  EXPECT_EQ(percent, 100u);
}

// The enabling rules, state by selection.
TEST_F(Playback, EnablingFollowsStateAndSelection) {
  struct Case {
    // Only the controls that matter for a case are listed in expected; the checks after the loop
    // over them hold for every case.
    const char* name;
    std::vector<int> rows;
    int state;  // 0 stopped, 1 playing, 4 paused
    std::map<int, bool> expected;
  };
  const std::vector<Case> cases = {
      {"nothing selected", {}, 0, {{1005, true}, {1000, false}, {1010, false}, {331, false}, {1025, false}, {1055, false}, {1140, false}}},
      {"one row", {1}, 0, {{1005, true}, {1000, false}, {331, true}, {1025, true}, {1030, true}, {1055, true}, {1070, true}, {1140, true}}},
      {"two rows stopped", {0, 1}, 0, {{1025, false}, {1030, false}, {1055, true}, {1140, false}}},
      {"playing", {0}, 1, {{1000, true}, {1010, true}, {1015, true}, {1020, true}, {1025, true}}},
      {"paused", {0}, 4, {{1000, true}, {1010, true}, {1015, false}, {1020, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the player running or paused, so each one starts from stopped.
    e->Stop(1, 0);
    list->DeselectAll();
    for (int r : c.rows) list->SetSelected(r, true);
    e->OnSelectionChanged(1);
    if (c.state != 0) PlayAndSettle();
    // Pausing needs a running player, so the paused case passes through PlayAndSettle first.
    if (c.state == 4) e->TogglePause();
    e->UpdateButtons();
    for (auto [id, on] : c.expected) EXPECT_EQ(view.enabled[id], on) << "control " << id;
    // Reading aloud needs a speech voice, whatever the selection.
    EXPECT_EQ(view.enabled[2690], orv::tts::Available() && !orv::tts::Voices().empty());
    // The transfers follow the lower area: closed here, so neither way runs;
    // copy takes any selection, paste waits for something copied.
    ASSERT_LT(e->GetViewMode(), 3);
    EXPECT_FALSE(view.enabled[2535]);
    EXPECT_FALSE(view.enabled[2530]);
    EXPECT_EQ(view.enabled[1090], !c.rows.empty());
    EXPECT_FALSE(view.enabled[1130]);
  }
  e->Stop(1, 0);
}

TEST_F(Playback, AMissingRecordingFileStopsCleanly) {
  Select({1});
  // Removed after the selection, so the row is still listed and the loss is met only when Play
  // needs the file.
  fs::remove(PathOf(2));
  e->Play(1);
  QCoreApplication::processEvents();
  for (int i = 0; i < 8 && e->GetPlayState() != kPlayStopped; ++i) Step();
  EXPECT_EQ(e->GetPlayState(), kPlayStopped);
  EXPECT_FALSE(boxes.shown().empty());
  // The failed attempt must not create an empty file in its place.
  EXPECT_FALSE(fs::exists(PathOf(2)));
}

// The sample recorder attached: "@" is listed at start and every one of its
// recordings (ADPCM, TRC and stereo TRC) plays to its end.
class RecorderPlayback : public Playback {
 protected:
  void BeforeStart() override {
    std::string error;
    sim = orv::LoadSimulatedRecorder(ORV_SAMPLE_RECORDER, &error);
    ASSERT_TRUE(sim) << error;
    // The driver keeps a plain pointer to the simulated recorder, which is why sim is declared
    // before it and destroyed after it.
    driver = std::make_unique<orv::ScopedUsbDriver>(sim.get());
    CUsbRecorder::ResetForTest();
  }
  void TearDown() override {
    // The controller is deleted while the recorder is still attached; only then is the recorder's
    // shared state reset.
    Playback::TearDown();
    CUsbRecorder::ResetForTest();
  }
  std::unique_ptr<orv::SimulatedRecorder> sim;
  std::unique_ptr<orv::ScopedUsbDriver> driver;
};

TEST_F(RecorderPlayback, RecordingsOfTheAttachedRecorderPlay) {
  ASSERT_EQ(e->GetRecorderState(), 1);
  CDriveComboBox* combo = e->GetCombo(0);
  // The recorder's place in the combo is not assumed; it is looked up by its root "@".
  int at = -1;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->GetItemRoot(i) == "@") at = i;
  ASSERT_GE(at, 0) << "the recorder is listed";
  combo->setCurrentIndex(at);
  e->OnComboSelChange(0);
  ASSERT_TRUE(e->IsActiveDriveRecorder());
  ASSERT_EQ(list->GetItemCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    Select({row});
    const int length = bar->GetMax();
    EXPECT_GE(length, 8);
    PlayAndSettle();
    EXPECT_FALSE(view.enabled[1020]) << "no winding on the recorder";
    int furthest = 0;
    for (int i = 0; i < 4 * 20 && e->GetPlayState() != kPlayStopped; ++i) {
      Step();
      // The bar is back at 0 once playback stops, so the highest position is kept along the way.
      // One second is allowed for the last report.
      furthest = std::max(furthest, bar->GetPos());
    }
    EXPECT_EQ(e->GetPlayState(), kPlayStopped);
    EXPECT_GE(furthest, length - 1);
  }
  EXPECT_TRUE(boxes.shown().empty());
  // Marks are not kept on the recorder.
  Select({0});
  bar->SetPos(2);
  e->AddIndexMark();
  EXPECT_EQ(posbar::MarkCount(bar->Marks()), 0);
}

}  // namespace
