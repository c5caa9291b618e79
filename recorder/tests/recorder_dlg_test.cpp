#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTimeEdit>
#include <QTimer>
#include <QTest>
#include <optional>
#include <sys/stat.h>

#include "foundation/controls/host.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"
#include "media/playback/sound_player.h"
#include "media/playback/volume_mixer.h"
#include "media/audio/wave_reader.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/test_support.h"
#include "recorder/recorder_api.h"
#include "recorder/recorder_app.h"
#include "recorder/recorder_control.h"
#include "recorder/recorder_dialogs.h"
#include "recorder/recorder_dlg.h"
#include "recorder/recorder_resources.h"
#include "panes/time_pos_dlg.h"
#include "recorder/tests/recorder_test_support.h"

namespace {

using rectest::CountingSource;
using rectest::Driver;

// The main program's view: takes the recording, or not.
class HostView : public QObject {
 public:
  // The answer travels back inside the event: the sender reads `result` once the event has been
  // handled. An `answer` of 0 means the recording was taken, so the window no longer counts it as
  // unsent; the tests use -1 for a save that was cancelled. Other events go on to QObject.
  bool event(QEvent* e) override {
    if (e->type() != kImportWaveEvent) return QObject::event(e);
    auto* import = static_cast<ImportWaveEvent*>(e);
    ++calls;
    wParam = import->wParam;
    path = import->path;
    import->result = answer;
    return true;
  }
  int answer = 0, calls = 0, wParam = -1;
  std::string path;
};

// Gives 0 for a file that cannot be opened as well as for one without data, so a check for 0 does
// not tell the two apart.
uint32_t DataSize(const std::string& path) {
  CWaveReader reader;
  return reader.Open(path) == S_OK ? reader.GetDataSize() : 0;
}

// Owns everything the window leans on while it lives. The window is built in SetUp, after the
// members, and destroyed in TearDown, before them, so the clock, the devices and the resources
// outlast it.
class RecorderDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The longest recording is cut to 3 s here, so that the limit shows quickly.
    resources.Add(orv::ResourceBundle::FromStrings({{13623, "3"}}));
    // Loaded after the string above on purpose: these bundles are added behind what the module
    // holds, and an earlier bundle wins, so the "3" hides the program's own text for 13623.
    LoadRecorderResources(resources, "");
    previousResources = orv::SetCurrentResources(&resources);
    app = &CRecorderApp::GetInstance();
    // A test may leave the automatic stop switched on in the profile; without this the next one
    // could be cut short by it.
    app->WriteProfileInt("Stop", "Check", 0);
    dlg = std::make_unique<RecorderDlg>();
    dlg->SetApplication(app);
    dlg->SetRecordFolder(dir.path());
    dlg->SetHostView(&host);
    // Comes last, as the dialog needs its application, record folder and host view in place when
    // it sets itself up.
    dlg->InitDialog();
  }
  void TearDown() override {
    // The window goes before the resources it was built from are replaced. The pointer must be put
    // back here too, since `resources` dies with the fixture.
    dlg.reset();
    orv::SetCurrentResources(previousResources);
  }
  // Runs a Record command for `ms` of the driven clock, then Stop (unless
  // the recording stopped by itself); `during` looks at the window meanwhile.
  void Record(int ms, const std::function<void()>& during = {}) {
    // Step n ticks while n * 100 < ms, so 2500 ms gives steps 0 to 24, which is 25 ticks, and step
    // 25 presses Stop. `during` runs after the first tick, when the recording is already under
    // way.
    Driver driver([&, ms](int n) {
      if (n * 100 < ms) {
        clock.Advance(100);
        device->Pump();
        if (n == 0 && during) during();
        // False here ends the driver without OnStop, for a recording that a limit has already
        // stopped.
        return CRecorderControl::GetInstance().IsRecording();
      }
      dlg->OnStop();
      return false;
    });
    // Must be started before OnRecord, which does not return until the recording ends; started
    // after it, nothing would move the clock.
    driver.Start();
    dlg->OnRecord();
  }
  bool Enabled(int id) { return dlg->Button(id)->isEnabled(); }

  orv::ResourceModule resources;
  orv::ResourceModule* previousResources = nullptr;
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  // Declared before `device`, which is built from it: members are initialised in the order they
  // stand here. The same holds for `clock` with `scopedClock` and `device` with `scopedDevice`.
  std::vector<uint8_t> source = CountingSource(30);
  std::shared_ptr<orv::NullCaptureDevice> device =
      std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, source);
  orv::ScopedCaptureDevice scopedDevice{device};
  orv::ScopedMasterMixer mixer{std::make_shared<orv::MemoryMixer>()};
  orv::test::TempDir dir;
  HostView host;
  CRecorderApp* app = nullptr;
  std::unique_ptr<RecorderDlg> dlg;
};

TEST_F(RecorderDlgTest, RecordingShowsItsStateAndStopShowsTheLength) {
  EXPECT_FALSE(Enabled(rec::kPlay));
  EXPECT_FALSE(Enabled(rec::kDiscard));
  EXPECT_FALSE(Enabled(rec::kStop));
  EXPECT_TRUE(Enabled(rec::kRecord));
  EXPECT_EQ(dlg->RecordFile(), dir.path() + "/record.wav");
  bool looked = false;
  Record(2500, [&] {
    looked = true;
    EXPECT_TRUE(Enabled(rec::kStop));
    EXPECT_TRUE(Enabled(rec::kPause));
    EXPECT_FALSE(Enabled(rec::kPlay));
    EXPECT_FALSE(Enabled(rec::kProperties));
    EXPECT_FALSE(Enabled(rec::kRewind));
    EXPECT_TRUE(Enabled(rec::kDiscard));
    // The resource bitmap is converted to the face's image format first, because images of
    // different formats do not compare as equal even when they show the same picture.
    EXPECT_EQ(dlg->Button(rec::kRecord)->FaceBitmap(ctl::ButtonFace::Normal).toImage(),
              orv::CurrentResources().Bitmap(13028).convertToFormat(
                  dlg->Button(rec::kRecord)->FaceBitmap(ctl::ButtonFace::Normal).toImage().format()));
  });
  // Without this check the expectations inside the callback could be skipped unnoticed, should the
  // recording not start.
  EXPECT_TRUE(looked);
  EXPECT_EQ(DataSize(dlg->RecordFile()), 2500u * 88200 / 1000);
  EXPECT_EQ(dlg->RecordedBytes(), 2500u * 88200 / 1000);
  // 2.5 seconds were recorded; the counter and the slider work in whole seconds and drop the half.
  EXPECT_EQ(dlg->Counter().LengthText(), "00:00:02");
  EXPECT_EQ(dlg->PositionSlider().GetRangeMax(), 2);
  EXPECT_EQ(dlg->Counter().LeftSegments(), 0);
  EXPECT_TRUE(dlg->IsUnsent());
  EXPECT_TRUE(Enabled(rec::kPlay));
  EXPECT_TRUE(Enabled(rec::kRecord));
  EXPECT_FALSE(Enabled(rec::kStop));
  EXPECT_TRUE(Enabled(rec::kProperties));
}

TEST_F(RecorderDlgTest, PauseThenRecordResumesIntoTheSameFile) {
  bool paused = false;
  // Each step ticks before it acts, so the pause at step 10 comes after 11 ticks. Ticks 11 to 15
  // pass while paused, and ticks 16 to 25 are recorded again: 11 + 10 = 21 ticks of 8820 bytes, or
  // 185220.
  Driver driver([&](int n) {
    clock.Advance(100);
    device->Pump();
    if (n == 10) {
      dlg->OnPause();
      paused = CRecorderControl::GetInstance().IsRecordPaused();
    }
    if (n == 15) dlg->OnRecord();  // resumes: the next steps run inside its loop
    if (n == 25) {
      dlg->OnStop();
      return false;
    }
    return true;
  });
  driver.Start();
  dlg->OnRecord();
  EXPECT_TRUE(paused);
  EXPECT_FALSE(CRecorderControl::GetInstance().IsRecording());
  // 1.1 s before the pause and 1 s after it, nothing of the half second between.
  CWaveReader reader;
  ASSERT_EQ(reader.Open(dlg->RecordFile()), S_OK);
  EXPECT_EQ(reader.GetDataSize(), 21u * 8820);
  EXPECT_EQ(dlg->Counter().LengthText(), "00:00:02");
}

// The cases build on one another's file. Two seconds plus one at the end give three; No leaves
// those three untouched; Yes at second 0 drops them all and leaves the one new second.
TEST_F(RecorderDlgTest, RecordAgainAppendsAtTheEndAndAsksBeforeRecordingOver) {
  Record(2000);
  ASSERT_EQ(DataSize(dlg->RecordFile()), 2u * 88200);
  struct Case {
    const char* name;
    int slider;    // -1: the end
    int answer;    // to the question, when asked
    bool asked;
    uint32_t bytes;  // data afterwards
  };
  const Case cases[] = {
      {"at the end", -1, 0, false, 3 * 88200},
      {"from 00:00:01, No", 1, IDNO, true, 3 * 88200},
      {"from 00:00:00, Yes", 0, IDYES, true, 88200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slider's position at the moment of Record decides where the recording goes on: at the
    // end of its range it appends without a question, before it the user is asked.
    dlg->PositionSlider().SetPos(c.slider < 0 ? dlg->PositionSlider().GetRangeMax() : c.slider);
    orv::MessageBoxScript boxes;
    if (c.asked) boxes.Answer(c.answer);
    Record(1000);
    ASSERT_EQ(boxes.shown().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes.shown()[0].id, rec::kMsgOverwrite);
      EXPECT_NE(boxes.shown()[0].text.find(c.slider ? "00:00:01" : "00:00:00"), std::string::npos);
      EXPECT_EQ(boxes.shown()[0].type & MB_TYPEMASK, MB_YESNO);
    }
    EXPECT_EQ(DataSize(dlg->RecordFile()), c.bytes);
    EXPECT_EQ(dlg->RecordedBytes(), c.bytes);
  }
}

TEST_F(RecorderDlgTest, AutoStopCountsFromTheLastRecordAndTheMaximumCountsTheWholeFile) {
  app->WriteProfileInt("Stop", "Sec", 2);
  app->WriteProfileInt("Stop", "Check", 1);
  // The window was set up while the switch was off, so it has to read the profile again to see the
  // two seconds.
  dlg->ReadAutoStop();
  EXPECT_EQ(dlg->AutoStopBytesValue(), 2u * 88200);
  EXPECT_EQ(dlg->MaximumBytes(), 3u * 88200);
  orv::MessageBoxScript boxes;
  // Ten seconds is far more than either limit allows. If the limit failed, the driver would still
  // stop the recording and the checks below would catch it.
  Record(10000);  // the automatic stop ends it after two seconds
  EXPECT_EQ(boxes.ids(), std::vector<int>{rec::kMsgLimitReached});
  EXPECT_FALSE(CRecorderControl::GetInstance().IsRecording());
  const uint32_t first = dlg->RecordedBytes();
  EXPECT_GE(first, 2u * 88200);
  EXPECT_LT(first, 2u * 88200 + 44100);  // the window may take its blocks a little late
  // Appending: the whole file reaches the 3-second maximum first.
  boxes.clear();
  dlg->PositionSlider().SetPos(dlg->PositionSlider().GetRangeMax());
  Record(10000);
  EXPECT_EQ(boxes.ids(), std::vector<int>{rec::kMsgLimitReached});
  EXPECT_GE(dlg->RecordedBytes(), 3u * 88200);
  // Tells which limit ended it. The file already held at least 176400 bytes, so at most 88200 were
  // left up to the maximum of 264600, while the automatic stop would have needed 176400 new ones.
  EXPECT_LT(dlg->BytesSinceStart(), 2u * 88200);
  EXPECT_EQ(DataSize(dlg->RecordFile()), dlg->RecordedBytes());
}

TEST_F(RecorderDlgTest, HandingOverAndTheCloseQuestion) {
  dlg->show();
  Record(1000);
  // Transfer: the view gets the file; taken, nothing is unsent.
  dlg->OnTransfer();
  EXPECT_EQ(host.calls, 1);
  EXPECT_EQ(host.wParam, 2);
  EXPECT_EQ(host.path, dlg->RecordFile());
  EXPECT_FALSE(dlg->IsUnsent());
  Record(1000);  // appended: unsent again
  ASSERT_TRUE(dlg->IsUnsent());
  struct Case {
    const char* name;
    int answer, viewAnswer;
    bool staysOpen;
  };
  // The order matters: the first two cases leave the window open with its recording unsent, so the
  // question comes up again for the next one. The last one closes the window and has to stay last.
  const Case cases[] = {
      {"Cancel", IDCANCEL, 0, true},
      {"Yes, but the save sheet was cancelled", IDYES, -1, true},
      {"No", IDNO, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::MessageBoxScript boxes;
    boxes.Answer(c.answer);
    host.answer = c.viewAnswer;
    dlg->close();
    EXPECT_EQ(boxes.ids(), std::vector<int>{rec::kMsgSaveFirst});
    EXPECT_EQ(dlg->isVisible(), c.staysOpen);
  }
  // The file is still there until the window goes; then it is deleted.
  const std::string file = dlg->RecordFile();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
  // The path was copied beforehand because the window, which is asked for it, is gone after this.
  dlg.reset();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(RecorderDlgTest, EscWhileRecordingStopsAndAsksLikeClose) {
  dlg->show();
  orv::MessageBoxScript boxes;
  boxes.Answer(IDCANCEL);
  Driver driver([&](int n) {
    clock.Advance(100);
    device->Pump();
    // Pressed after 11 ticks, or 1.1 s, well below the 3 s maximum, so it is the key that ends the
    // recording and not the limit. The close question is then the single message expected.
    if (n == 10) QTest::keyClick(dlg.get(), Qt::Key_Escape);
    return CRecorderControl::GetInstance().IsRecording() && n < 50;
  });
  driver.Start();
  dlg->OnRecord();
  EXPECT_FALSE(CRecorderControl::GetInstance().IsRecording());
  EXPECT_EQ(boxes.ids(), std::vector<int>{rec::kMsgSaveFirst});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_GT(DataSize(dlg->RecordFile()), 0u);
}

TEST_F(RecorderDlgTest, DiscardDeletesAfterTheQuestionAndSendsNothing) {
  Record(1000);
  orv::MessageBoxScript boxes;
  // No to saving still goes through with the discard: the file is deleted and the view is not
  // called.
  boxes.Answer(IDNO);
  dlg->OnDiscard();
  EXPECT_EQ(boxes.ids(), std::vector<int>{rec::kMsgSaveFirst});
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dlg->RecordFile())));
  EXPECT_EQ(dlg->RecordedBytes(), 0u);
  EXPECT_FALSE(dlg->IsUnsent());
  EXPECT_EQ(host.calls, 0);
  EXPECT_FALSE(Enabled(rec::kPlay));
  EXPECT_EQ(dlg->Counter().LengthText(), "00:00:00");
}

TEST_F(RecorderDlgTest, PlayAndStopFollowThePlayer) {
  // Nothing pumps this device, so playback does not run out by itself and the states below change
  // through the buttons alone.
  orv::ScopedSoundDevice sound(std::make_shared<orv::NullSoundDevice>(orv::NullSoundDevice::Pacing::kDriven));
  Record(3000);
  dlg->PositionSlider().SetPos(1);
  dlg->OnPlay();
  EXPECT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecPlaying);
  EXPECT_TRUE(Enabled(rec::kStop));
  EXPECT_FALSE(Enabled(rec::kRecord));
  EXPECT_TRUE(Enabled(rec::kRewind));
  dlg->OnPause();
  EXPECT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecPaused);
  EXPECT_TRUE(Enabled(rec::kRecord));  // recording over a paused playback stops the player first
  dlg->OnStop();
  EXPECT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecIdle);
  EXPECT_EQ(dlg->PositionSlider().GetPos(), 0);
  // After Stop the player's worker must have ended, not just the shown state.
  EXPECT_FALSE(CRecorderControl::Player().IsWorkerRunning());
}

TEST_F(RecorderDlgTest, PlaybackFromASecondRunsToTheEndAndResetsThePosition) {
  auto sound = std::make_shared<orv::NullSoundDevice>(orv::NullSoundDevice::Pacing::kDriven);
  orv::ScopedSoundDevice scopedSound(sound);
  Record(3000);
  dlg->PositionSlider().SetPos(1);
  // Drops what the device has taken so far, so that the bytes compared below begin with this
  // playback.
  sound->ClearPlayed();
  dlg->OnPlay();
  ASSERT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecPlaying);
  int maxShown = 0;
  // The bound of 400 rounds is 20 s of driven time for the 2 s left to play, so a player that does
  // not finish fails the test instead of hanging it.
  for (int i = 0; i < 400 && CRecorderControl::GetInstance().GetPlayState() != kRecIdle; ++i) {
    sound->WaitPlaying(1000);
    clock.Advance(50);
    sound->Pump();
    // Lets the window handle what is waiting in its event queue; without it the slider and the
    // state would stand still here.
    QCoreApplication::processEvents();
    // Kept during the loop because the slider is back at 0 when playback has ended.
    maxShown = std::max(maxShown, dlg->PositionSlider().GetPos());
  }
  EXPECT_EQ(CRecorderControl::GetInstance().GetPlayState(), kRecIdle);
  EXPECT_EQ(dlg->PositionSlider().GetPos(), 0);
  EXPECT_EQ(dlg->Counter().PositionText(), "00:00:00");
  EXPECT_GE(maxShown, 2);
  // What was heard starts at second 1 of the recording
  const std::vector<uint8_t> played = sound->Played();
  ASSERT_GE(played.size(), 88200u);
  // (The player counts a second as four of its half buffers: 4 x 22048 bytes.)
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + 88200, source.begin() + 4 * 22048));
  EXPECT_TRUE(Enabled(rec::kRecord));
}

TEST_F(RecorderDlgTest, VolumeButtonsStepTheSpeakerAndTheSliderFollows) {
  // The second argument is 1 for a press and 0 for the release; the third counts the ticks while
  // the button is held. Stepping down first leaves room for the step up, whatever the starting
  // volume.
  dlg->OnRepeatButton(rec::kVolumeDown, 1, 0);
  const int step = dlg->VolumeSlider().GetPos();
  EXPECT_EQ(step, CVolumeMixer::GetInstance().GetVolumeStep());
  dlg->OnRepeatButton(rec::kVolumeUp, 1, 1);  // a tick of the held button
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), step + 1);
  dlg->OnRepeatButton(rec::kVolumeUp, 0, 0);  // the release does nothing
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), step + 1);
  // The thumb stands at the ends of its bar for the ends of the range.
  CSkinSlider& slider = dlg->VolumeSlider();
  slider.SetPos(0);
  EXPECT_EQ(slider.ThumbRect().left, slider.BarRect().left);
  slider.SetPos(11);
  EXPECT_EQ(slider.ThumbRect().right, slider.BarRect().right);
  EXPECT_GT(slider.BarRect().width(), slider.ThumbRect().width());
}

// Without a mixer the volume buttons, the mute button and the poll change
// nothing shown and show no message; once a mixer is there the poll
// follows it.
TEST_F(RecorderDlgTest, WithoutAMixerTheSpeakerControlsStayAsTheyWere) {
  orv::ScopedMasterMixer machine{nullptr};
  std::shared_ptr<orv::MemoryMixer> found;
  // The opener holds `found` by reference, so it yields no mixer until `found` is filled in
  // further down; the next poll then picks it up.
  orv::ScopedMixerOpener opener([&]() -> std::shared_ptr<orv::MasterMixer> { return found; });
  orv::MessageBoxScript boxes;
  dlg->VolumeSlider().SetPos(5);
  const QImage muteFace = dlg->Button(rec::kMute)->FaceBitmap(ctl::ButtonFace::Normal).toImage();
  dlg->OnRepeatButton(rec::kVolumeUp, 1, 0);
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), 5);
  dlg->OnRepeatButton(rec::kVolumeDown, 1, 0);
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), 5);
  dlg->Button(rec::kMute)->click();
  dlg->OnTimer();
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), 5);
  EXPECT_EQ(dlg->Button(rec::kMute)->FaceBitmap(ctl::ButtonFace::Normal).toImage(), muteFace);
  EXPECT_TRUE(boxes.ids().empty());
  found = std::make_shared<orv::MemoryMixer>(0, 100, 28);
  found->SetMute(1);
  dlg->OnTimer();
  // The slider runs from 0 to 11, and 28 in a range of 0 to 100 is about 3.1 of those steps, shown
  // as 3. That differs from the 5 set above, so the poll must have moved it.
  EXPECT_EQ(dlg->VolumeSlider().GetPos(), 3);
  EXPECT_NE(dlg->Button(rec::kMute)->FaceBitmap(ctl::ButtonFace::Normal).toImage(), muteFace);
}

// A right click on the position slider's thumb offers "Edit the time";
// the dialog opens on the slider's position, its step buttons (held, through
// the window's press routine) and a typed time move the play position as
// dragging the slider does, and it keeps inside the recording.
TEST_F(RecorderDlgTest, TimePositionDialogFromTheSliderMovesThePlayPosition) {
  Record(3000);
  CSkinSlider& slider = dlg->PositionSlider();
  ASSERT_EQ(slider.GetRangeMax(), 3);
  slider.SetPos(1);
  dlg->show();
  QCoreApplication::processEvents();
  bool ran = false;
  int tries = 0;
  // Runs from timers, because the right click below does not return until the menu and the dialog
  // are closed. Each pass deals with the menu if it is up, then looks for the dialog and queues
  // itself again until it shows. After 200 passes it gives up and `ran` stays false.
  std::function<void()> script = [&] {
    if (++tries > 200) return;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      ASSERT_EQ(menu->actions().size(), 1);
      EXPECT_EQ(menu->actions()[0]->text().toStdString(), orv::LoadStr(205110284));
      menu->setActiveAction(menu->actions()[0]);
      QTest::keyClick(menu, Qt::Key_Return);
    }
    CTimePosDlg* timePos = dlg->TimePosDlg();
    if (!timePos || !timePos->isVisible()) return QTimer::singleShot(0, script);
    EXPECT_EQ(timePos->Value(), 1);
    EXPECT_EQ(timePos->Lower(), 0);
    EXPECT_EQ(timePos->Upper(), 3);
    struct Step {
      CRepeatButton* button;
      int slider;
    };
    // From second 1 the steps lead to 2, 3 and back to 2. Each is a press followed by its release,
    // since the release ends the repeat.
    for (Step step : {Step{timePos->ForwardButton(), 2}, Step{timePos->ForwardButton(), 3},
                      Step{timePos->BackButton(), 2}}) {
      ControlsHost()->DoRepeatAction(*step.button, 1, 0);
      ControlsHost()->DoRepeatAction(*step.button, 0, 0);
      EXPECT_EQ(slider.GetPos(), step.slider);
      EXPECT_EQ(dlg->Counter().PositionText(), "00:00:0" + std::to_string(step.slider));
    }
    auto* picker = timePos->findChild<QTimeEdit*>();
    ASSERT_NE(picker, nullptr);
    picker->setTime(QTime(0, 0, 0));
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(dlg->Counter().PositionText(), "00:00:00");
    EXPECT_FALSE(timePos->BackButton()->isEnabled()) << "the recording's start is the lower limit";
    picker->setTime(QTime(0, 0, 50));
    EXPECT_EQ(slider.GetPos(), 3) << "kept inside the recording";
    // Reached only if every ASSERT above held: a failed one leaves just this function, not the
    // test.
    ran = true;
    timePos->accept();
  };
  QTimer::singleShot(0, script);
  const ctl::Rect thumb = slider.ThumbRect();
  // Aimed at the middle of the thumb, as the menu belongs to the thumb.
  QTest::mouseClick(&slider, Qt::RightButton, {}, QPoint(thumb.left + thumb.width() / 2, thumb.top + thumb.height() / 2));
  EXPECT_TRUE(ran);
  EXPECT_EQ(dlg->TimePosDlg(), nullptr);
  EXPECT_EQ(slider.GetPos(), 3);
}

TEST_F(RecorderDlgTest, ProgramListComesFromTheLibrarysProfile) {
  EXPECT_EQ(dlg->ProgramList().count(), 0);
  // Count says how many "Name #n" entries are read, with n from 0, so two names need #0 and #1.
  app->WriteProfileInt("App", "Count", 2);
  orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, CRecorderApp::kKey)->SetString("App", "Name #0", "Editor");
  orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, CRecorderApp::kKey)->SetString("App", "Name #1", "Notes");
  dlg->ReadProgramList();
  ASSERT_EQ(dlg->ProgramList().count(), 2);
  EXPECT_EQ(dlg->ProgramList().itemText(1), "Notes");
  // The profile stays after the test, and the check at its start expects an empty list.
  app->WriteProfileInt("App", "Count", 0);
}

TEST(RecorderFile, AnEmptyRecordFolderMeansThePrivateWorkFolder) {
  const std::string path = rec::RecordFilePath("");
  const std::string work = GetWorkFolder();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(path, work + "OrvatellV1/recorder/record.wav");
  struct stat st {};
  // Asking for the path is enough to have the folder there, open to its owner alone.
  ASSERT_EQ(::stat((work + "OrvatellV1/recorder").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(path, QDir::currentPath().toStdString() + "/record.wav");
  // A slash at the end of the folder is not doubled; the window test above covers a folder without
  // one.
  EXPECT_EQ(rec::RecordFilePath("/data/rec/"), "/data/rec/record.wav");
}

TEST(RecorderCounterTest, TimesSegmentsAndFrame) {
  struct TimeCase {
    int seconds;
    const char* text;
  };
  for (const TimeCase& c : {TimeCase{0, "00:00:00"}, TimeCase{3725, "01:02:05"}, TimeCase{360000, "100:00:00"}})
    EXPECT_EQ(rec::TimeText(c.seconds), c.text);
  struct PeakCase {
    int peak, segments;
  };
  for (const PeakCase& c : {PeakCase{16384, 17}, PeakCase{-16384, 17}, PeakCase{32767, 34}, PeakCase{-32768, 35},
                            PeakCase{0, 0}, PeakCase{936, 0}, PeakCase{937, 1}})
    EXPECT_EQ(rec::SegmentsFor(c.peak), c.segments) << c.peak;
  using Tiles = std::vector<std::pair<int, int>>;
  EXPECT_EQ(rec::FrameTiles(40), (Tiles{{3019, 0}, {3021, 24}}));
  // Each pair is a bitmap number and its x position. The right end starts 16 before the width, at
  // 40 - 16 = 24 and 500 - 16 = 484. In the wide frame the middle piece repeats every 128 from 16
  // up to 400.
  EXPECT_EQ(rec::FrameTiles(500), (Tiles{{3019, 0}, {3020, 16}, {3020, 144}, {3020, 272}, {3020, 400}, {3021, 484}}));

  RecorderCounter counter;
  counter.SetLength(100);
  counter.SetPosition(250);
  EXPECT_EQ(counter.PositionText(), "00:01:40");  // never past the length
  counter.SetLevels(16384, -32768);
  EXPECT_EQ(counter.LeftSegments(), 17);
  EXPECT_EQ(counter.RightSegments(), 35);
}

// The upper end is the smaller of 100 and what is left of the longest recording: 60 - 45 = 15 from
// second 45. The stored time is then fitted between 10 and that end, so 500 shows 60, 5 shows 10,
// and 30 shows 15. From second 55 just 5 s are left, less than the shortest stop, so the setting
// is disabled and keeps its stored 30.
TEST(RecorderPropertyRange, TheAutoStopRangeFollowsTheStartSecond) {
  struct Case {
    int start, stored;
    bool enabled;
    int upper, shown;
  };
  // Shortest 10 s, upper bound 100 s, longest recording 60 s.
  for (const Case& c : {Case{0, 30, true, 60, 30}, Case{0, 500, true, 60, 60}, Case{0, 5, true, 60, 10},
                        Case{45, 30, true, 15, 15}, Case{55, 30, false, 10, 30}}) {
    const rec::StopRange r = rec::AutoStopRange(10, 100, 60, c.start, c.stored);
    EXPECT_EQ(r.enabled, c.enabled) << c.start;
    // A disabled range has no meaningful upper end, so the 10 in the last case is not compared.
    if (r.enabled) EXPECT_EQ(r.upper, c.upper) << c.start;
    EXPECT_EQ(r.seconds, c.shown) << c.start;
  }
}

TEST_F(RecorderDlgTest, PropertiesWriteTheShownTimeAndSwitchEvenWhenDisabled) {
  app->WriteProfileInt("Stop", "Sec", 20);
  app->WriteProfileInt("Stop", "Check", 1);
  // Longest recording is 3 s here, less than the shortest automatic stop.
  RecorderPropertyDlg dialog(dlg.get());
  dialog.SetApplication(app);
  dialog.SetOwner(dlg.get());
  dialog.SetStartSecond(0);
  dialog.InitDialog();
  EXPECT_FALSE(dialog.Picker().isEnabled());
  EXPECT_FALSE(dialog.Switch().isEnabled());
  // The stored 20 s is shown unchanged although it is beyond the 3 s maximum; OK then writes the
  // same value back, so a disabled setting is not lost.
  EXPECT_EQ(dialog.Picker().time(), QTime(0, 0, 20));
  EXPECT_TRUE(dialog.Switch().isChecked());
  // Queued before DoModal so that it runs inside the dialog's own loop; DoModal would otherwise
  // wait for a user.
  QMetaObject::invokeMethod(&dialog, [&] { dialog.OnOkButton(); }, Qt::QueuedConnection);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(app->GetProfileInt("Stop", "Sec", 0), 20);
  EXPECT_EQ(app->GetProfileInt("Stop", "Check", 0), 1);
}

// The guide is modeless: opened at the start or from the properties' own
// button, it takes clicks while the properties run modally, and outlives them.
TEST_F(RecorderDlgTest, TheGuideStaysUsableWhileThePropertiesAreOpen) {
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 1);
  // A click at a control goes through its window, as the user's would.
  auto click = [](QWidget* control) {
    QWidget* window = control->window();
    // On a radio button's mark; elsewhere in the middle.
    const QPoint at = qobject_cast<QRadioButton*>(control) ? QPoint(7, control->height() / 2) : control->rect().center();
    // Sent to the window and not straight to the control, so a modal dialog can block it. That is
    // what shows whether the guide really stays usable.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
  };
  dlg->show();
  dlg->OpenGuide();  // as at the start
  ASSERT_TRUE(dlg->IsGuideOpen());
  RecorderOperationDlg* first = dlg->Guide();
  bool ran = false;
  // Runs inside the properties' modal loop, which the click on the Properties button further down
  // starts and which holds up the test until the dialog closes.
  QTimer::singleShot(0, [&] {
    auto* properties = qobject_cast<RecorderPropertyDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(properties, nullptr);
    // Cancels the dialog on every way out of this function, a failed ASSERT included; left open,
    // it would keep the click below from returning. It owns nothing and deletes nothing.
    const std::unique_ptr<void, std::function<void(void*)>> closes(properties, [properties](void*) {
      properties->OnCancelButton();
    });
    EXPECT_FALSE(properties->GuideButton().isEnabled());
    click(&first->Radio(3));
    EXPECT_TRUE(first->Radio(3).isChecked());
    click(ctl::FindCtrl(first, RecorderOperationDlg::kClose));
    EXPECT_FALSE(dlg->IsGuideOpen());
    EXPECT_EQ(orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 0), 3);
    // The properties' timer finds the guide closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return properties->GuideButton().isEnabled(); }, 3000));
    // Opened from the properties, the guide is as usable.
    click(&properties->GuideButton());
    ASSERT_TRUE(dlg->IsGuideOpen());
    // The stored 3 keeps the choice but does not stop the properties' button from opening the
    // guide again. Guide() is asked anew, since `first` was closed.
    EXPECT_TRUE(dlg->Guide()->Radio(3).isChecked());
    click(&dlg->Guide()->Radio(2));
    EXPECT_TRUE(dlg->Guide()->Radio(2).isChecked());
    EXPECT_FALSE(properties->GuideButton().isEnabled());
    ran = true;
  });
  click(dlg->Button(rec::kProperties));
  ASSERT_TRUE(ran);
  ASSERT_TRUE(dlg->IsGuideOpen());
  click(&dlg->Guide()->Radio(1));
  EXPECT_TRUE(dlg->Guide()->Radio(1).isChecked());
  dlg->Guide()->CloseGuide();
  EXPECT_EQ(orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 0), 1);
}

TEST_F(RecorderDlgTest, TheGuideIsOpenOnceAndStoresTheChoiceWhenItCloses) {
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 2);
  RecorderPropertyDlg properties(dlg.get());
  properties.SetApplication(app);
  properties.SetOwner(dlg.get());
  properties.InitDialog();
  EXPECT_TRUE(properties.GuideButton().isEnabled());
  properties.OnGuide();
  ASSERT_TRUE(dlg->IsGuideOpen());
  RecorderOperationDlg* guide = dlg->Guide();
  EXPECT_TRUE(guide->Radio(2).isChecked());
  // The guide opens in the middle of the screen, not in its corner.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((guide->geometry().center() - screen.center()).manhattanLength(), 4);
  EXPECT_NE(orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideWindow, 0), 0);
  EXPECT_FALSE(properties.GuideButton().isEnabled());
  // A second opening does nothing, whatever the profile says.
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideWindow, 0);
  properties.OnGuide();
  dlg->OpenGuide();
  EXPECT_EQ(dlg->Guide(), guide);
  properties.OnTimer();
  EXPECT_FALSE(properties.GuideButton().isEnabled());
  // Never again: closing stores 3 and marks the guide closed.
  guide->Radio(3).click();
  guide->close();
  EXPECT_FALSE(dlg->IsGuideOpen());
  EXPECT_TRUE(properties.GuideButton().isEnabled());
  EXPECT_EQ(orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 0), 3);
  // The default of -1 would show a missing entry, so 0 proves that closing wrote the mark.
  EXPECT_EQ(orv::GetProfileInt(rec::kSectionRecorder, rec::kEntryGuideWindow, -1), 0);
}

// Opened with the recorder, the guide's frame stands in the screen's top-left
// corner: it is placed there before it is shown, so the window system puts
// the frame (not the content) there and the title bar stays on the screen.
TEST_F(RecorderDlgTest, TheGuideAtTheStartHasItsFrameInTheCorner) {
  dlg.reset();  // one recorder window at a time
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, 1);
  struct ShownAt : QObject {
    // Installed on the application, it sees the Show event of the guide, which the test cannot
    // reach before InitDialog opens it. It notes the position at that moment, ahead of any later
    // move, and returns false so that the event goes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show)
        if (auto* guide = qobject_cast<RecorderOperationDlg*>(watched)) at = guide->pos();
      return false;
    }
    std::optional<QPoint> at;
  } shownAt;
  qApp->installEventFilter(&shownAt);
  RecorderDlg window;
  window.SetApplication(app);
  window.SetRecordFolder(dir.path());
  window.SetHostView(&host);
  // Set before InitDialog, which opens the guide.
  window.SetShowGuide(1);
  window.InitDialog();
  qApp->removeEventFilter(&shownAt);
  ASSERT_TRUE(window.IsGuideOpen());
  const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
  ASSERT_TRUE(shownAt.at.has_value());
  EXPECT_EQ(*shownAt.at, corner) << "placed before it was shown";
  RecorderOperationDlg* guide = window.Guide();
  EXPECT_EQ(guide->frameGeometry().topLeft(), corner);
  // geometry() leaves out the window frame while frameGeometry() includes it, so the two checks
  // together place the title bar on the screen as well.
  EXPECT_GE(guide->geometry().top(), corner.y()) << "the content below the title bar";
}

// Pictures of the window and its dialogs, for a person to look at:
// ORV_RECORDER_PICTURES=<folder> writes them there.
TEST_F(RecorderDlgTest, Pictures) {
  const char* folder = std::getenv("ORV_RECORDER_PICTURES");
  if (!folder) GTEST_SKIP() << "set ORV_RECORDER_PICTURES to write the pictures";
  dlg.reset();  // one recorder window at a time
  for (const char* language : {"English", "Japanese"}) {
    orv::ResourceModule module;
    // The language is taken from the folder the bundle lies in, so the path alone selects it.
    LoadRecorderResources(module, orv::ProgramFileFolder() + "resources/" + language + "/Halvorine_TapewellRes.rcc");
    orv::SetCurrentResources(&module);
    RecorderDlg window;
    window.SetApplication(app);
    window.SetRecordFolder(dir.path());
    window.InitDialog();
    window.show();
    // The length goes in first because the counter holds its position within it.
    window.Counter().SetLength(3725);
    window.Counter().SetPosition(65);
    window.SetMeter(16384, 30000);
    window.grab().save(QString("%1/recorder_%2.png").arg(folder, language));
    RecorderPropertyDlg properties(&window);
    properties.SetOwner(&window);
    properties.InitDialog();
    properties.grab().save(QString("%1/recorder_properties_%2.png").arg(folder, language));
    window.OpenGuide();
    window.Guide()->grab().save(QString("%1/recorder_guide_%2.png").arg(folder, language));
    // `module` ends with this pass of the loop, so the current resources must point back to the
    // fixture's before then.
    orv::SetCurrentResources(&resources);
  }
}

}  // namespace
