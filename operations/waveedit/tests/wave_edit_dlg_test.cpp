#include "operations/waveedit/wave_edit_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "media/audio/wave_file.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/tests/editor_test_env.h"
#include "operations/waveedit/wave_view.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/strings.h"
#include "media/conversion/converter.h"
#include "media/playback/sound_player.h"
#include "media/playback/player_host.h"
#include "media/playback/volume_mixer.h"
#include "panes/time_display.h"
#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/test_support.h"

namespace {

using waveedit::CWaveEditDlg;
namespace fs = std::filesystem;

// The editor's work copy of `pc`, where the main program puts it.
std::string WorkCopyOf(orv::test::TempDir& dir, const std::string& pc) {
  fs::create_directories(dir.Path("WaveEdit"));
  const std::string work = dir.Path("WaveEdit/waveedit.wav");
  fs::copy_file(pc, work);
  return work;
}

// Ten seconds of speech-like sound at 16 kHz: syllables of a few hundred
// milliseconds with pauses between them.
std::string SpeechWave(const std::string& path, int seconds = 10) {
  const int rate = 16000;
  std::vector<int16_t> s(static_cast<size_t>(rate) * seconds);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double syllable = std::max(0.0, std::sin(t * 2 * M_PI * 1.7)) * (0.4 + 0.6 * std::fabs(std::sin(t * 0.9)));
    double voice = std::sin(t * 2 * M_PI * 140) + 0.5 * std::sin(t * 2 * M_PI * 420) + 0.25 * std::sin(t * 2 * M_PI * 910);
    s[i] = static_cast<int16_t>(std::clamp(syllable * voice * 9000, -32768.0, 32767.0));
  }
  CWaveFile f;
  EXPECT_EQ(f.Create(path, rate, 16, 1, 0), 1);
  EXPECT_EQ(f.Write(s.data(), static_cast<int>(s.size() * 2)), static_cast<int>(s.size() * 2));
  EXPECT_EQ(f.FinishWrite(), 1);
  return path;
}

// One second of a stereo file at 8 kHz.
std::string StereoWave(const std::string& path) {
  std::vector<int16_t> frames(2 * 8000, 500);
  CWaveFile f;
  EXPECT_EQ(f.Create(path, 8000, 32, 2, 0), 1);
  f.Write(frames.data(), static_cast<int>(frames.size() * 2));
  EXPECT_EQ(f.FinishWrite(), 1);
  return path;
}

QString MenuText(int command) { return QString::fromStdString(orv::LoadStr(200200000 + command)); }

// Opens the waveform's menu with a right click, reads its entries (text ->
// enabled) and picks the one saying `pick`, when given.
std::map<QString, bool> UseWaveMenu(CWaveEditDlg& dlg, const QString& pick = {}) {
  std::map<QString, bool> shown;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      shown[a->text()] = a->isEnabled();
      if (a->text() == pick) chosen = a;
    }
    if (chosen) {
      menu->setActiveAction(chosen);
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      menu->close();
    }
  });
  const QPoint at(dlg.View()->WaveLeft() + 50, dlg.View()->height() / 2);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, dlg.View()->mapToGlobal(at));
  QApplication::sendEvent(dlg.View(), &click);
  return shown;
}

class WaveEditDlgTest : public ::testing::Test, protected waveedit::test::EditorTestEnv {
 protected:
  orv::test::TempDir dir;
  CWaveEditDlg dlg;
  std::string work, pc;

  void SetUp() override {
    pc = SpeechWave(dir.Folder("pc") + "/talk.wav");
    work = WorkCopyOf(dir, pc);
    ASSERT_TRUE(dlg.OpenFile(work, pc, "talk.wav"));
    dlg.show();
    QApplication::processEvents();
  }
  void Type(int editId, const char* text) {
    QLineEdit* edit = dlg.TimeEdit(editId);
    edit->setFocus();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

TEST_F(WaveEditDlgTest, PictureOfTheEditor) {
  Type(CWaveEditDlg::kStartEdit, "00:00:02.0");
  Type(CWaveEditDlg::kEndEdit, "00:00:03.5");
  QImage shot = dlg.grab().toImage();
  EXPECT_EQ(shot.size(), dlg.size());
  std::string out = dir.Path("wave_editor.png");
  if (const char* keep = std::getenv("ORV_SHOT_DIR")) out = std::string(keep) + "/wave_editor.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(out)));
  // The waveform was drawn: the band holds waveform colour, not just background.
  QImage view = dlg.View()->grab().toImage();
  int wave = 0;
  for (int x = 0; x < view.width(); ++x)
    if (view.pixelColor(x, view.height() / 2 - 10) == QColor(0, 255, 213)) ++wave;
  EXPECT_GT(wave, 10);
  EXPECT_LE(dlg.View()->PeakEntries(), static_cast<size_t>(dlg.View()->WaveWidth()));
}

TEST_F(WaveEditDlgTest, TypedTimesSelectAndTheButtonsEdit) {
  auto& e = dlg.Engine();
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kCut)->isEnabled());
  Type(CWaveEditDlg::kStartEdit, "00:00:01.0");
  Type(CWaveEditDlg::kLengthEdit, "00:00:02.0");
  EXPECT_EQ(e.SelStart(), 16000);
  EXPECT_EQ(e.SelStop(), 48000);
  EXPECT_EQ(dlg.TimeEdit(CWaveEditDlg::kEndEdit)->text(), "00:00:03.0");
  ASSERT_TRUE(dlg.Button(CWaveEditDlg::kCut)->isEnabled());
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kCut), Qt::LeftButton);
  EXPECT_EQ(e.TotalFrames(), 160000 - 32000);
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kUndo)->isEnabled());
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kPaste)->isEnabled());
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kUndo), Qt::LeftButton);
  EXPECT_EQ(e.TotalFrames(), 160000);
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kUndo)->isEnabled());
  // Stopped: play is offered, stop and pause are not.
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kPlay)->isEnabled());
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kStop)->isEnabled());
  // Mono: no channel buttons.
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kLeftOnly)->isVisible());
}

// The window's smaller rules, each as a user meets it.
TEST_F(WaveEditDlgTest, SaveTroughVolumeAndLengthFollowWhatTheUserDid) {
  auto& e = dlg.Engine();
  // Save is offered before any edit and saves a copy.
  ASSERT_TRUE(dlg.Button(CWaveEditDlg::kSave)->isEnabled());
  dlg.SetSaveNamePrompt([](std::string& name) {
    name = "copy.wav";
    return true;
  });
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kSave), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(fs::path(pc).parent_path() / "copy.wav"));

  // A click in the trough moves a tenth of the bar, whatever the thumb's size.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(dlg.Button(CWaveEditDlg::kZoomIn), Qt::LeftButton);
  QScrollBar* bar = dlg.ScrollBar();
  ASSERT_EQ(bar->value(), 0);
  ASSERT_GT(bar->pageStep(), 0);
  ASSERT_NE(bar->pageStep(), CWaveEditDlg::kScrollPage);
  const QPoint right(bar->width() - 30, bar->height() / 2);
  QTest::mouseClick(bar, Qt::LeftButton, {}, right);
  EXPECT_EQ(bar->value(), 100);
  QTest::mouseClick(bar, Qt::LeftButton, {}, right);
  EXPECT_EQ(bar->value(), 200);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, bar->height() / 2));
  EXPECT_EQ(bar->value(), 100);

  // The speakers changed elsewhere: the slider and the mute button follow.
  auto mutedFace = [this] {
    const QImage face =
        static_cast<CSkinButton*>(dlg.Button(CWaveEditDlg::kMute))->FaceBitmap(ctl::ButtonFace::Normal).toImage();
    return face == ctl::Bitmap(3042).toImage();
  };
  EXPECT_FALSE(mutedFace());
  SetMasterVolume(28);  // step 3
  SetMasterMute(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.VolumeSlider()->GetPos() == 3; }, 3000)) << dlg.VolumeSlider()->GetPos();
  EXPECT_TRUE(QTest::qWaitFor([&] { return mutedFace(); }, 3000));
  SetMasterMute(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mutedFace(); }, 3000));
  // The slider's own level is kept: the position the user set stays.
  emit dlg.VolumeSlider()->scrolled(CSkinSlider::SB_THUMBPOSITION, 1);
  dlg.FollowMixer();
  EXPECT_EQ(dlg.VolumeSlider()->GetPos(), 1);

  // A cut of less than a second shows the new length.
  const QString before = dlg.TimeDisplay()->GetLengthText();
  Type(CWaveEditDlg::kStartEdit, "00:00:01.0");
  Type(CWaveEditDlg::kLengthEdit, "00:00:00.3");
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kCut), Qt::LeftButton);
  ASSERT_EQ(e.TotalFrames(), 160000 - 4800);
  EXPECT_NE(dlg.TimeDisplay()->GetLengthText(), before);
  EXPECT_TRUE(dlg.TimeDisplay()->GetLengthText().contains("9.7")) << dlg.TimeDisplay()->GetLengthText().toStdString();
}

TEST_F(WaveEditDlgTest, ZoomAndScrollMoveTheView) {
  auto& e = dlg.Engine();
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kZoomIn), Qt::LeftButton);
  EXPECT_EQ(e.VisibleFrames(), 80000);
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kZoomOut)->isEnabled());
  dlg.ScrollBar()->setValue(dlg.ScrollBar()->maximum());
  EXPECT_EQ(e.FirstFrame() + e.VisibleFrames(), e.TotalFrames());
  EXPECT_EQ(e.Cursor(), e.FirstFrame());  // stopped: the cursor follows the scroll
  int builds = dlg.View()->PeakBuilds();
  dlg.View()->grab();
  int painted = dlg.View()->PeakBuilds();
  EXPECT_LE(painted, builds + 1);
  dlg.View()->grab();
  EXPECT_EQ(dlg.View()->PeakBuilds(), painted);  // a repaint of the same view reuses the peaks
}

TEST_F(WaveEditDlgTest, MouseDragSelectsAndCtrlCInATimeEditCopiesTheAudio) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  int y = view->height() / 2;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + 10, y));
  QTest::mouseMove(view, QPoint(view->WaveLeft() + 200, y));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + 200, y));
  EXPECT_EQ(e.SelStart(), view->FrameAt(10));
  EXPECT_EQ(e.SelStop(), view->FrameAt(200));
  QLineEdit* edit = dlg.TimeEdit(CWaveEditDlg::kStartEdit);
  dlg.activateWindow();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
  // The editor's keys win over the edit's own: Ctrl+C copies the audio.
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return e.HasClip(); }));
  EXPECT_TRUE(fs::exists(e.ClipFileName()));
}

TEST_F(WaveEditDlgTest, ClosingAsksToSaveAndSavesBesideTheFile) {
  auto& e = dlg.Engine();
  e.SetSelection(0, 16000);
  ASSERT_EQ(e.Trim(), 1);
  dlg.SetSaveNamePrompt([](std::string& name) {
    name = "talk-short";
    return true;
  });
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);
  dlg.reject();
  EXPECT_EQ(boxes.ids(), std::vector<int>{waveedit::kMsgSaveChanges});
  EXPECT_FALSE(dlg.isVisible());
  CWaveFile f;
  int rate, bits, channels, ms;
  ASSERT_EQ(f.Open(dir.Path("pc/talk-short.wav"), rate, bits, channels, ms), 1);
  EXPECT_EQ(ms, 1000);
  EXPECT_FALSE(fs::exists(work));  // the editor's files are gone
}

TEST_F(WaveEditDlgTest, PlayFollowsTheClockAndStopsAtTheSelectionsEnd) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  e.SetSelection(32000, 48000);  // 2.0 s to 3.0 s
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kPlay), Qt::LeftButton);
  ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
  EXPECT_TRUE(device->WaitPlaying());
  EXPECT_EQ(view->PlayState(), waveedit::CWaveView::kPlaying);
  EXPECT_EQ(e.Cursor(), 32000);  // from the selection's start
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kStop)->isEnabled());
  EXPECT_TRUE(dlg.Button(CWaveEditDlg::kPause)->isEnabled());
  clock.Advance(500);
  view->OnTimer();
  EXPECT_EQ(e.Cursor(), 40000);
  EXPECT_EQ(dlg.TimeDisplay()->GetPositionText(), QStringLiteral("00:00:02.5"));
  // A click on the waveform does nothing while playing.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + 5, view->height() / 2));
  EXPECT_EQ(e.SelStart(), 32000);
  clock.Advance(600);
  view->OnTimer();
  // The end of the selection was reached: stopped, back at the start.
  EXPECT_EQ(dlg.PlayState(), CWaveEditDlg::kStopped);
  EXPECT_EQ(view->PlayState(), waveedit::CWaveView::kStopped);
  EXPECT_FALSE(device->IsPlaying());
  EXPECT_EQ(e.Cursor(), 0);
  EXPECT_EQ(e.FirstFrame(), 0);
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kStop)->isEnabled());
}

TEST_F(WaveEditDlgTest, PauseHoldsTheCursorAndPauseAgainPlaysOn) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  dlg.Play(false);
  ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
  clock.Advance(1000);
  view->OnTimer();
  EXPECT_EQ(e.Cursor(), 16000);
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kPause), Qt::LeftButton);
  EXPECT_EQ(dlg.PlayState(), CWaveEditDlg::kPaused);
  clock.Advance(3000);
  view->OnTimer();
  EXPECT_EQ(e.Cursor(), 16000);  // the clock stands still while paused
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kPause), Qt::LeftButton);
  ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
  clock.Advance(500);
  view->OnTimer();
  EXPECT_EQ(e.Cursor(), 24000);  // on from where it paused
  // Stop: the cursor goes back to the first visible frame.
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kStop), Qt::LeftButton);
  EXPECT_EQ(dlg.PlayState(), CWaveEditDlg::kStopped);
  EXPECT_EQ(e.Cursor(), 0);
  // An edit while playing stops first and the player takes the new file.
  dlg.Play(false);
  e.SetSelection(0, 16000);
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kCut), Qt::LeftButton);
  EXPECT_EQ(dlg.PlayState(), CWaveEditDlg::kStopped);
  EXPECT_EQ(e.TotalFrames(), 144000);
  dlg.Play(false);
  EXPECT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
  dlg.StopPlayback();
}

TEST_F(WaveEditDlgTest, ScrollingWhilePlayingHoldsTheViewThenItReturnsToTheCursor) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  for (int i = 0; i < 2; ++i) QTest::mouseClick(dlg.Button(CWaveEditDlg::kZoomIn), Qt::LeftButton);
  ASSERT_EQ(e.VisibleFrames(), 40000);
  dlg.Play(false);
  clock.Advance(3000);  // the cursor is past the view: the view pages on
  view->OnTimer();
  view->grab();
  EXPECT_EQ(e.Cursor(), 48000);
  EXPECT_EQ(e.FirstFrame(), 48000);
  // The user scrolls to the end: the view holds there while playing...
  dlg.ScrollBar()->setValue(dlg.ScrollBar()->maximum());
  EXPECT_TRUE(dlg.ScrolledWhilePlaying());
  int64_t scrolled = e.FirstFrame();
  EXPECT_EQ(scrolled, e.TotalFrames() - e.VisibleFrames());
  EXPECT_EQ(e.Cursor(), 48000);  // scrolling while playing leaves the cursor
  for (int tick = 0; tick < 6; ++tick) {
    clock.Advance(100);
    view->OnTimer();
    view->grab();
  }
  EXPECT_EQ(e.FirstFrame(), scrolled);
  // ...and within 1.2 s of the last scroll it centres on the play cursor.
  for (int tick = 0; tick < 6; ++tick) {
    clock.Advance(100);
    view->OnTimer();
  }
  EXPECT_LT(e.FirstFrame(), e.Cursor());
  EXPECT_GT(e.FirstFrame() + e.VisibleFrames(), e.Cursor());
  dlg.StopPlayback();
}

TEST_F(WaveEditDlgTest, DragHeldPastTheEdgeKeepsScrollingOnTheTimer) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  for (int i = 0; i < 3; ++i) QTest::mouseClick(dlg.Button(CWaveEditDlg::kZoomIn), Qt::LeftButton);
  int y = view->height() / 2;
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + 20, y));
  QTest::mouseMove(view, QPoint(view->WaveLeft() + view->WaveWidth() + 30, y));
  EXPECT_EQ(view->AutoScroll(), 1);
  int pos = e.ScrollPos();
  // No further mouse moves: every tick scrolls 15 thousandths and drags the
  // selection's end along to the right edge.
  for (int tick = 1; tick <= 3; ++tick) {
    view->OnTimer();
    EXPECT_EQ(e.ScrollPos(), pos + 15 * tick);
    EXPECT_EQ(e.SelStop(), e.FirstFrame() + e.VisibleFrames());
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->WaveLeft() + view->WaveWidth() + 30, y));
  EXPECT_EQ(view->AutoScroll(), 0);
  view->OnTimer();
  EXPECT_EQ(e.ScrollPos(), pos + 45);
  // The cursor handle in the ruler drags the cursor; the ruler elsewhere does nothing.
  e.SetCursor(e.FirstFrame() + e.VisibleFrames() / 2);
  int cx = view->WaveLeft() + view->ColumnOf(e.Cursor());
  int64_t anchor = e.Anchor();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(cx + 100, 15));
  EXPECT_EQ(e.Anchor(), anchor);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(cx, 15));
  QTest::mouseMove(view, QPoint(cx - 50, 15));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(cx - 50, 15));
  EXPECT_EQ(e.Cursor(), view->FrameAt(cx - 50 - view->WaveLeft()));
  EXPECT_EQ(e.Anchor(), anchor);
}

TEST_F(WaveEditDlgTest, VolumeSliderSetsTheSpeakerLevelAndUnmutes) {
  struct Case {
    int pos;
    unsigned percent;
  } cases[] = {{11, 100}, {1, 10}, {0, 0}, {6, 55}};
  for (const Case& c : cases) {
    QTest::mouseClick(dlg.Button(CWaveEditDlg::kMute), Qt::LeftButton);
    ASSERT_EQ(CVolumeMixer::GetInstance().GetMute(), 1);
    emit dlg.VolumeSlider()->scrolled(CSkinSlider::SB_THUMBPOSITION, c.pos);
    unsigned percent = 999;
    ASSERT_TRUE(GetMasterVolume(percent));
    EXPECT_EQ(percent, c.percent) << c.pos;
    EXPECT_EQ(CVolumeMixer::GetInstance().GetMute(), 0) << c.pos;
    EXPECT_EQ(dlg.VolumeSlider()->GetPos(), c.pos);
    // The thumb stands where the position puts it on the bar.
    const ctl::Rect thumb = dlg.VolumeSlider()->ThumbRect(), bar = dlg.VolumeSlider()->BarRect();
    EXPECT_GT(bar.width(), thumb.width());
    if (c.pos == 0) EXPECT_EQ(thumb.left, bar.left);
    if (c.pos == 11) EXPECT_EQ(thumb.right, bar.right);
    // The mute button shows it at once.
    EXPECT_EQ(static_cast<CSkinButton*>(dlg.Button(CWaveEditDlg::kMute))->FaceBitmap(ctl::ButtonFace::Normal).toImage(),
              ctl::Bitmap(1038).toImage())
        << c.pos;
  }
}

// Stereo: the player hears the channel the editor chose, from the
// selection's first frame.
TEST_F(WaveEditDlgTest, PlaybackHearsTheChosenChannelFromTheSelectionsStart) {
  const int rate = 8000;
  std::vector<int16_t> frames;
  for (int i = 0; i < 2 * rate; ++i) {
    frames.push_back(static_cast<int16_t>(i % 1000 + 1));
    frames.push_back(static_cast<int16_t>(-(i % 1000 + 1)));
  }
  std::string path = dir.Path("WaveEdit/stereo.wav");
  {
    CWaveFile f;
    ASSERT_EQ(f.Create(path, rate, 32, 2, 0), 1);
    f.Write(frames.data(), static_cast<int>(frames.size() * 2));
    ASSERT_EQ(f.FinishWrite(), 1);
  }
  CWaveEditDlg st;
  ASSERT_TRUE(st.OpenFile(path, {}, "stereo"));
  EXPECT_TRUE(st.Button(CWaveEditDlg::kLeftOnly)->isVisibleTo(&st));
  QTest::mouseClick(st.Button(CWaveEditDlg::kLeftOnly), Qt::LeftButton);
  ASSERT_EQ(st.Engine().ChannelModeNow(), waveedit::kLeftOnly);
  {
    // The chosen channel's switch is lit, the other one is not.
    auto face = [&st](int id) {
      return static_cast<CSkinButton*>(st.Button(id))->FaceBitmap(ctl::ButtonFace::Normal).toImage().convertToFormat(
          QImage::Format_ARGB32);
    };
    auto art = [](int id) { return orv::CurrentResources().Bitmap(id).convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(face(CWaveEditDlg::kLeftOnly), art(2668));
    EXPECT_EQ(face(CWaveEditDlg::kRightOnly), art(2664));
  }
  st.Engine().SetSelection(4000, 12000);
  device->ClearPlayed();
  st.Play(false);
  ASSERT_EQ(st.PlayState(), CWaveEditDlg::kPlaying);
  ASSERT_TRUE(device->WaitPlaying());
  for (int i = 0; i < 2; ++i) {
    clock.Advance(250);
    device->Pump();
    QApplication::processEvents();
  }
  std::vector<uint8_t> played = device->Played();
  ASSERT_GE(played.size(), 400u);
  for (size_t at = 0; at + 4 <= 400; at += 4) {
    int left = static_cast<int16_t>(played[at] | (played[at + 1] << 8));
    int right = static_cast<int16_t>(played[at + 2] | (played[at + 3] << 8));
    int frame = 4000 + static_cast<int>(at / 4);
    ASSERT_EQ(left, frame % 1000 + 1) << at;
    ASSERT_EQ(right, 0) << at;
  }
  st.StopPlayback();
  EXPECT_FALSE(device->IsPlaying());
  if (const char* keep = std::getenv("ORV_SHOT_DIR")) {
    st.resize(900, 600);
    st.show();
    QApplication::processEvents();
    st.grab().save(QString::fromStdString(std::string(keep) + "/wave_editor_stereo.png"));
  }
}

TEST_F(WaveEditDlgTest, RewindAndFastForwardActWhileHeld) {
  CDSoundPlayer& player = CDSoundPlayer::GetInstance();
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kRewind)->isEnabled());  // stopped
  dlg.Play(false);
  ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
  const std::pair<int, int> holds[] = {{CWaveEditDlg::kRewind, -1}, {CWaveEditDlg::kFastForward, 1}};
  for (auto [id, request] : holds) {
    QAbstractButton* b = dlg.Button(id);
    ASSERT_TRUE(b->isEnabled());
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(player.GetSeekRequest(), request) << id;
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(player.GetSeekRequest(), 0) << id;
  }
  // The volume steps go down and up one position per press.
  int pos = dlg.VolumeSlider()->GetPos();
  QTest::mousePress(dlg.Button(CWaveEditDlg::kVolumeDown), Qt::LeftButton);
  QTest::mouseRelease(dlg.Button(CWaveEditDlg::kVolumeDown), Qt::LeftButton);
  EXPECT_EQ(dlg.VolumeSlider()->GetPos(), std::max(0, pos - 1));
  QTest::mousePress(dlg.Button(CWaveEditDlg::kVolumeUp), Qt::LeftButton);
  QTest::mouseRelease(dlg.Button(CWaveEditDlg::kVolumeUp), Qt::LeftButton);
  EXPECT_EQ(dlg.VolumeSlider()->GetPos(), std::max(0, pos - 1) + 1);
  dlg.StopPlayback();
}

TEST_F(WaveEditDlgTest, EnterPressesTheFocusedButtonAndNeverCloses) {
  auto& e = dlg.Engine();
  QAbstractButton* zoom = dlg.Button(CWaveEditDlg::kZoomIn);
  zoom->setFocus();
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_EQ(e.VisibleFrames(), 80000);
  dlg.View()->setFocus();
  QTest::keyClick(dlg.View(), Qt::Key_Return);
  EXPECT_EQ(e.VisibleFrames(), 80000);
  EXPECT_TRUE(dlg.isVisible());
  // The mute button mutes and shows it; a volume change unmutes again.
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kMute), Qt::LeftButton);
  EXPECT_EQ(CVolumeMixer::GetInstance().GetMute(), 1);
  emit dlg.VolumeSlider()->scrolled(CSkinSlider::SB_THUMBPOSITION, 5);
  EXPECT_EQ(CVolumeMixer::GetInstance().GetMute(), 0);
}

TEST_F(WaveEditDlgTest, NoButtonKeepsTheFocusOnceTheMouseLeavesIt) {
  auto move = [](QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  dlg.Button(CWaveEditDlg::kZoomIn)->setFocus();  // as hovering does
  move(&dlg, QPoint(300, 20));
  EXPECT_EQ(dlg.focusWidget(), dlg.VolumeSlider());
  // A time edit being typed in keeps it.
  dlg.TimeEdit(CWaveEditDlg::kStartEdit)->setFocus();
  move(&dlg, QPoint(310, 22));
  EXPECT_EQ(dlg.focusWidget(), dlg.TimeEdit(CWaveEditDlg::kStartEdit));
  // Over the waveform the gain buttons let go of it.
  dlg.Engine().SetSelection(16000, 32000);
  ASSERT_TRUE(dlg.Button(CWaveEditDlg::kGainUp)->isEnabled());
  dlg.Button(CWaveEditDlg::kGainUp)->setFocus();
  move(dlg.View(), QPoint(100, 100));
  EXPECT_EQ(dlg.focusWidget(), dlg.View());
}

TEST_F(WaveEditDlgTest, ResizingMovesTheRightAndBottomControls) {
  QPoint save = dlg.Button(CWaveEditDlg::kSave)->pos(), zoom = dlg.Button(CWaveEditDlg::kZoomIn)->pos(),
         gain = dlg.Button(CWaveEditDlg::kGainUp)->pos(), play = dlg.Button(CWaveEditDlg::kPlay)->pos();
  int scrollWidth = dlg.ScrollBar()->width(), viewHeight = dlg.View()->height();
  dlg.resize(dlg.width() + 100, dlg.height() + 40);
  EXPECT_EQ(dlg.Button(CWaveEditDlg::kSave)->pos(), save);
  EXPECT_EQ(dlg.Button(CWaveEditDlg::kZoomIn)->pos(), zoom + QPoint(100, 0));
  EXPECT_EQ(dlg.Button(CWaveEditDlg::kGainUp)->pos(), gain + QPoint(100, 40));
  EXPECT_EQ(dlg.Button(CWaveEditDlg::kPlay)->pos(), play + QPoint(0, 40));
  EXPECT_EQ(dlg.ScrollBar()->width(), scrollWidth + 100);
  EXPECT_EQ(dlg.View()->height(), viewHeight + 40);
  dlg.resize(100, 100);
  EXPECT_GE(dlg.width(), CWaveEditDlg::kMinWidth);
}

// Every text the editor shows has its Japanese wording (not the English
// fallback), and the window in Japanese is drawn for a look.
TEST_F(WaveEditDlgTest, EveryTextOfTheEditorIsInJapanese) {
  const std::string folder = orv::ProgramFileFolder() + "resources/Japanese/";
  auto main = orv::ResourceBundle::Load(folder + "Orv1RES.rcc");
  auto common = orv::ResourceBundle::Load(folder + "Orv1LOC.rcc");
  ASSERT_TRUE(main);
  const int texts[] = {10000, 10017, 10034, 10040, 10044, 10060, 10061, 10062, 10065, 10066, 10069,
                       10070, 10071, 10134, 10166, 10360, 10361, 10362, 10363, 10364, 10365, 10366,
                       10367, 10368, 10372, 10373, 10374, 10375, 10376, 10377, 10390, 10398, 10399,
                       10425, 10473, 10480, 10483, 10488, 10507, 10508, 10510, 10511, 10604, 10605, 10747,
                       200203257, 131160000, 131165006, 131165007, 131170000, 131170258, 200257643, 200257635,
                       200213700, 200257634, 200257637, 200203291, 200205025, 200203292};
  for (int id : texts) EXPECT_TRUE(main->FindString(id) || (common && common->FindString(id))) << id;

  static orv::ResourceModule japanese;
  if (japanese.empty()) {
    for (const char* library : {"Orv1RES", "Orv1LOC"}) japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", library);
    japanese.LoadLibrary(orv::ProgramFileFolder(), "Common", "Orv1CMN");
  }
  orv::ResourceModule* old = orv::SetCurrentResources(&japanese);
  {
    CWaveEditDlg ja;
    std::string copy = dir.Path("WaveEdit/ja.wav");
    fs::copy_file(pc, copy);
    ASSERT_TRUE(ja.OpenFile(copy, pc, "talk.wav"));
    ja.Engine().SetSelection(32000, 56000);
    ja.show();
    QApplication::processEvents();
    EXPECT_EQ(ja.windowTitle().toStdString(), *main->FindString(10390));
    EXPECT_EQ(ja.Button(CWaveEditDlg::kCut)->toolTip().toStdString(), *main->FindString(10360));
    QImage shot = ja.grab().toImage();
    std::string out = dir.Path("wave_editor_ja.png");
    if (const char* keep = std::getenv("ORV_SHOT_DIR")) out = std::string(keep) + "/wave_editor_ja.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(out)));
    ja.reject();
  }
  orv::SetCurrentResources(old);
}

}  // namespace

namespace {

TEST_F(WaveEditDlgTest, SaveAsksForAFreeNumberedNameBesideTheFile) {
  auto& e = dlg.Engine();
  e.SetSelection(0, 16000);
  ASSERT_EQ(e.Trim(), 1);
  // The name prompt is the editor's own: it proposes the first free name.
  QString proposed;
  QTimer::singleShot(0, [&] {
    auto* prompt = qobject_cast<CSave2Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(prompt, nullptr);
    proposed = prompt->NameEdit()->text();
    prompt->OnOkButton();
  });
  ASSERT_EQ(e.Save(), 1);
  EXPECT_FALSE(proposed.isEmpty());
  EXPECT_TRUE(proposed.endsWith("(1).wav")) << proposed.toStdString();
  EXPECT_TRUE(fs::exists(dir.Path("pc/" + proposed.toStdString())));
}


// The amplitude scale: a line every step, the step chosen by the vertical
// zoom so that the lines stay a readable distance apart.
TEST(WaveScale, StepFollowsTheVerticalZoom) {
  struct Case {
    bool eight;
    int vzoom, step;
  } cases[] = {{false, 1, 120000}, {false, 2, 60000}, {false, 4, 30000}, {false, 5, 15000}, {false, 16, 10000},
               {false, 17, 5000},  {false, 64, 2000}, {false, 2048, 50}, {false, 2049, 10}, {true, 1, 512},
               {true, 3, 128},     {true, 16, 32},    {true, 32, 16},    {true, 33, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(waveedit::ScaleStep(c.eight, c.vzoom), c.step) << c.eight << " " << c.vzoom;
}

TEST(WaveScale, LinesSitWhereTheirValuesAreDrawnAndStayInTheBand) {
  using waveedit::ScaleLine;
  // 16-bit at full scale in a 200-pixel band: 10000 a step, 30.5 pixels.
  std::vector<ScaleLine> lines = waveedit::ScaleLines(false, 16, 200);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.front(), (ScaleLine{-3, 30000, 9}));
  EXPECT_EQ(lines[3], (ScaleLine{0, 0, 100}));
  EXPECT_EQ(lines.back(), (ScaleLine{3, -30000, 191}));
  // 8-bit values are the stored bytes; the top line at full scale is kept,
  // the one a pixel past the bottom is not.
  lines = waveedit::ScaleLines(true, 16, 100);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.front(), (ScaleLine{-4, 256, 0}));
  EXPECT_EQ(lines[4], (ScaleLine{0, 128, 50}));
  EXPECT_EQ(lines.back(), (ScaleLine{3, 32, 87}));
  // Zoomed far in: all 21 lines fit, 10 apart in value.
  lines = waveedit::ScaleLines(false, 4096, 200);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.back().value, -100);
  // At every zoom the minor ticks fall strictly between a line and the next
  // one away from the middle (and below the middle when asked).
  for (bool eight : {false, true})
    for (int vzoom : {1, 3, 16, 40, 300, 5000}) {
      lines = waveedit::ScaleLines(eight, vzoom, 240);
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const ScaleLine& a = lines[i];
        const ScaleLine& b = lines[i + 1];
        // Below the middle the upper line's ticks point down; above it the
        // lower line's point up.
        bool belowMiddle = b.k >= 1;
        const ScaleLine& owner = belowMiddle ? a : b;
        for (int y : waveedit::ScaleMinorTicks(eight, vzoom, 240, owner.k, belowMiddle))
          EXPECT_TRUE(y > a.y && y < b.y) << eight << " " << vzoom << " k " << owner.k << " y " << y;
      }
    }
}

// The cursor handle is the state's picture cut out by the mask: on the
// shape the picture's colour, around it the ruler as it was.
TEST_F(WaveEditDlgTest, CursorHandleShowsItsStateOverTheRuler) {
  auto& e = dlg.Engine();
  waveedit::CWaveView* view = dlg.View();
  e.SetCursor(e.FirstFrame() + e.VisibleFrames() / 4);
  QImage without = view->grab().toImage();
  e.SetCursor(e.FirstFrame() + e.VisibleFrames() / 2);
  int cx = view->WaveLeft() + view->ColumnOf(e.Cursor());
  auto at = [&](int dx, int dy) { return view->grab().toImage().pixelColor(cx - 3 + dx, 11 + dy); };
  auto face = [](int id) { return ctl::BitmapImage(id).pixelColor(3, 3); };
  ASSERT_FALSE(ctl::BitmapImage(3251).isNull());
  EXPECT_NE(face(3247), face(3248));
  EXPECT_NE(face(3249), face(3248));
  EXPECT_EQ(at(3, 3), face(3248));
  // The point's sides and the corners above the ruler keep the ruler.
  for (QPoint outside : {QPoint(0, 8), QPoint(6, 8), QPoint(0, 7)})
    EXPECT_EQ(at(outside.x(), outside.y()), without.pixelColor(cx - 3 + outside.x(), 11 + outside.y()));
  QTest::mouseMove(view, QPoint(cx, 15));
  EXPECT_TRUE(view->IsHoveringCursor());
  EXPECT_EQ(at(3, 3), face(3247));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(cx, 15));
  EXPECT_EQ(at(3, 3), face(3249));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(cx, 15));
  QTest::mouseMove(view, QPoint(cx + 100, view->height() / 2));
  EXPECT_FALSE(view->IsHoveringCursor());
  EXPECT_EQ(at(3, 3), face(3248));
}

// The panel's bevel and shadow and the marks under the time edits are the
// skin's pictures, where the window's layout puts them at any size.
TEST_F(WaveEditDlgTest, PanelFrameAndTimeMarksComeFromTheSkin) {
  for (QSize size : {QSize(CWaveEditDlg::kMinWidth, CWaveEditDlg::kMinHeight), QSize(820, 560)}) {
    dlg.resize(size);
    QApplication::processEvents();
    QImage shot = dlg.grab().toImage();
    int w = shot.width(), h = shot.height();
    auto same = [&](int x, int y, int id, int bx, int by) {
      QColor want = ctl::BitmapImage(id).pixelColor(bx, by);
      EXPECT_EQ(shot.pixelColor(x, y), want) << "bitmap " << id << " at " << x << "," << y << " size " << w;
    };
    same(6, 90, 3193, 0, 6);         // bevel, left
    same(100, 81, 3195, 90, 1);      // bevel, top
    same(6, 80, 3194, 0, 0);         // bevel corner
    same(100, h - 42, 3037, 95, 3);  // shadow below the panel
    same(w - 3, 200, 3039, 2, 40);   // shadow right of it
    for (int edit = 0; edit < 3; ++edit)
      for (int mark = 0; mark < 3; ++mark) {
        QImage art = ctl::BitmapImage(CWaveEditDlg::kMarkHours + mark);
        ASSERT_EQ(art.size(), QSize(5, 7));
        int x0 = 54 + 95 * edit + 24 * mark;
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < 5; ++x)
            ASSERT_EQ(shot.pixelColor(x0 + x, h - 55 + y), art.pixelColor(x, y)) << "mark " << mark << " of " << edit;
      }
  }
}


// A square wave of +-30000 reaches exactly the scale's 30000 and -30000
// lines: the scale and the waveform agree at every vertical zoom.
TEST(WaveScale, WaveformReachesTheLinesOfItsPeakValues) {
  orv::test::TempDir dir;
  auto device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  orv::ScopedMasterMixer mixer{std::make_shared<orv::MemoryMixer>()};
  std::vector<int16_t> s(16000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = i % 2 ? -30000 : 30000;
  std::string work = dir.Path("square.wav");
  CWaveFile f;
  ASSERT_EQ(f.Create(work, 16000, 16, 1, 0), 1);
  ASSERT_EQ(f.Write(s.data(), static_cast<int>(s.size() * 2)), static_cast<int>(s.size() * 2));
  ASSERT_EQ(f.FinishWrite(), 1);
  CWaveEditDlg dlg;
  ASSERT_TRUE(dlg.OpenFile(work, work, "square.wav"));
  dlg.show();
  QApplication::processEvents();
  waveedit::CWaveView* view = dlg.View();
  for (int step = 0; step < 3; ++step) {
    if (step) QTest::mouseClick(dlg.Button(CWaveEditDlg::kVZoomOut), Qt::LeftButton);
    int vzoom = dlg.Engine().VZoom();
    int band = view->height() - 20;
    QImage shot = view->grab().toImage();
    int x = view->WaveLeft() + view->WaveWidth() / 2;
    int top = -1, bottom = -1;
    for (int y = 20; y < view->height(); ++y)
      if (shot.pixelColor(x, y) == QColor(0, 255, 213)) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0) << "vzoom " << vzoom;
    int up = -1, down = -1;
    for (const waveedit::ScaleLine& line : waveedit::ScaleLines(false, vzoom, band)) {
      if (line.value == 30000) up = 20 + line.y;
      if (line.value == -30000) down = 20 + line.y;
    }
    ASSERT_GE(up, 0) << "vzoom " << vzoom;
    EXPECT_LE(std::abs(top - up), 1) << "vzoom " << vzoom;
    EXPECT_LE(std::abs(bottom - down), 1) << "vzoom " << vzoom;
  }
  dlg.reject();
}

}  // namespace

// On a machine without sound output the editor says so once, when it opens,
// keeps Play off and still edits; an edit does not ask the missing output again.
TEST(WaveEditWithoutSound, SaysSoOnceAndStillEdits) {
  orv::test::TempDir dir;
  orv::ScopedSoundDevice noDevice{nullptr};
  orv::ScopedSoundOutputOpener noOutput{[] { return std::shared_ptr<orv::SoundDevice>(); }};
  orv::ScopedMasterMixer mixer{std::make_shared<orv::MemoryMixer>()};
  orv::MessageBoxScript boxes;
  const std::string pc = SpeechWave(dir.Folder("pc") + "/talk.wav", 3);
  const std::string work = WorkCopyOf(dir, pc);
  CWaveEditDlg dlg;
  ASSERT_TRUE(dlg.OpenFile(work, pc, "talk.wav"));
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDSoundPlayer::kMsgSoundFailed});
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kPlay)->isEnabled());
  for (const char* start : {"00:00:00.5", "00:00:01.0"}) {
    QLineEdit* edit = dlg.TimeEdit(CWaveEditDlg::kStartEdit);
    edit->setFocus();
    edit->setText(start);
    QTest::keyClick(edit, Qt::Key_Return);
    edit = dlg.TimeEdit(CWaveEditDlg::kLengthEdit);
    edit->setFocus();
    edit->setText("00:00:00.5");
    QTest::keyClick(edit, Qt::Key_Return);
    const int64_t before = dlg.Engine().TotalFrames();
    ASSERT_TRUE(dlg.Button(CWaveEditDlg::kCut)->isEnabled());
    QTest::mouseClick(dlg.Button(CWaveEditDlg::kCut), Qt::LeftButton);
    EXPECT_EQ(dlg.Engine().TotalFrames(), before - 8000) << start;
  }
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDSoundPlayer::kMsgSoundFailed});
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kPlay)->isEnabled());
}

// The gain steps are the program's own texts ("1.25", "0.75"): a user whose
// locale writes decimals with a comma gets the same steps.
TEST(WaveEditDlgLocale, GainStepsReadTheSameUnderADecimalCommaLocale) {
  orv::test::ScopedLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.ok());
  orv::test::TempDir dir;
  orv::ScopedSoundDevice device{std::make_shared<orv::NullSoundDevice>()};
  orv::ManualClock clock{1000000};
  orv::ScopedClock scopedClock{&clock};
  orv::ScopedMasterMixer mixer{std::make_shared<orv::MemoryMixer>()};
  const std::vector<int16_t> samples = {1000, -1000, 400, -400, 8000, -8000, 100, -100};
  const std::string pc = dir.Folder("pc") + "/steps.wav";
  {
    CWaveFile f;
    ASSERT_EQ(f.Create(pc, 8000, 16, 1, 0), 1);
    ASSERT_EQ(f.Write(samples.data(), static_cast<int>(samples.size() * 2)), static_cast<int>(samples.size() * 2));
    ASSERT_EQ(f.FinishWrite(), 1);
  }
  const std::string work = WorkCopyOf(dir, pc);
  CWaveEditDlg dlg;
  ASSERT_TRUE(dlg.OpenFile(work, pc, "steps.wav"));
  dlg.show();
  auto read = [&] {
    const std::vector<uint8_t> bytes = orv::test::ReadBytes(dlg.Engine().WorkFile());
    std::vector<int> out;
    for (size_t i = bytes.size() - samples.size() * 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
  };
  dlg.Engine().SetSelection(0, static_cast<int64_t>(samples.size()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Button(CWaveEditDlg::kGainUp)->isEnabled(); }));
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kGainUp), Qt::LeftButton);
  EXPECT_EQ(read(), (std::vector<int>{1250, -1250, 500, -500, 10000, -10000, 125, -125}));
  dlg.Engine().SetSelection(0, static_cast<int64_t>(samples.size()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Button(CWaveEditDlg::kGainDown)->isEnabled(); }));
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kGainDown), Qt::LeftButton);
  EXPECT_EQ(read(), (std::vector<int>{937, -937, 375, -375, 7500, -7500, 93, -93}));
}

namespace {
// Where each control sits at the smallest size, and which way it moves
// when the window grows: by the growth in width (dx) and in height (dy).
TEST_F(WaveEditDlgTest, EveryControlSitsWhereItsEdgesTakeIt) {
  struct Place {
    int id, x, y, byDx, byDy;
  };
  const Place buttons[] = {
      {2615, 19, 47, 0, 0},    {2595, 59, 47, 0, 0},    {2590, 99, 47, 0, 0},    {2610, 139, 47, 0, 0},
      {2645, 179, 47, 0, 0},   {1115, 219, 47, 0, 0},   {2605, 264, 47, 0, 0},   {2620, 469, 47, 1, 0},
      {2630, 504, 47, 1, 0},   {2625, 544, 47, 1, 0},   {2635, 579, 47, 1, 0},   {2640, 619, 47, 1, 0},
      {2650, 489, 408, 1, 1},  {2655, 579, 408, 1, 1},  {2660, 11, 164, 0, 0},   {2665, 11, 302, 0, 1},
      {1000, 39, 452, 0, 1},   {1005, 84, 452, 0, 1},   {1010, 159, 452, 0, 1},  {1015, 209, 452, 0, 1},
      {1020, 254, 452, 0, 1},  {1035, 346, 456, 0, 1},  {1040, 380, 460, 0, 1},  {1045, 462, 460, 0, 1},
      {2015, 579, 454, 1, 1}};
  for (QSize grow : {QSize(0, 0), QSize(120, 70), QSize(333, 0), QSize(0, 211)}) {
    const int dx = grow.width(), dy = grow.height();
    dlg.resize(CWaveEditDlg::kMinWidth + dx, CWaveEditDlg::kMinHeight + dy);
    QApplication::processEvents();
    const int w = dlg.width(), h = dlg.height();
    ASSERT_EQ(QSize(w, h), QSize(680 + dx, 488 + dy));
    for (const Place& p : buttons)
      EXPECT_EQ(dlg.Button(p.id)->pos(), QPoint(p.x + p.byDx * dx, p.y + p.byDy * dy)) << p.id << " grown " << dx << "x" << dy;
    EXPECT_EQ(dlg.VolumeSlider()->geometry(), QRect(398, 457 + dy, 60, 20));
    for (auto [id, x] : {std::pair{CWaveEditDlg::kStartEdit, 40}, {CWaveEditDlg::kEndEdit, 135}, {CWaveEditDlg::kLengthEdit, 230}})
      EXPECT_EQ(dlg.TimeEdit(id)->geometry(), QRect(x, 418 + dy, 90, 15)) << id;
    EXPECT_EQ(dlg.ScrollBar()->geometry(), QRect(46, 383 + dy, 564 + dx, 17));
    EXPECT_EQ(dlg.TimeDisplay()->geometry(), QRect(6, 7, 668 + dx, 30));
    EXPECT_EQ(dlg.View()->geometry(), QRect(QPoint(37, 84), QPoint(w - 6 - 1, h - 105 - 1)));
  }
  // Never smaller than the first size.
  dlg.resize(100, 100);
  EXPECT_EQ(dlg.size(), QSize(CWaveEditDlg::kMinWidth, CWaveEditDlg::kMinHeight));
}

// The editor opens with the focus on the volume slider: an Enter pressed
// at once presses no button (the save button would ask for a name).
TEST_F(WaveEditDlgTest, OpensWithTheFocusOnTheVolumeSoEnterPressesNothing) {
  CWaveEditDlg fresh;
  std::string copy = dir.Path("WaveEdit/fresh.wav");
  fs::copy_file(pc, copy);
  ASSERT_TRUE(fresh.OpenFile(copy, pc, "talk.wav"));
  bool asked = false;
  fresh.SetSaveNamePrompt([&](std::string&) { return asked = true, false; });
  fresh.show();
  fresh.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.focusWidget() == fresh.VolumeSlider(); }))
      << (fresh.focusWidget() ? fresh.focusWidget()->objectName().toStdString() : "none");
  QTest::keyClick(fresh.focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_TRUE(fresh.isVisible());
  fresh.reject();
}

// Every control the user can point at names itself in the interface's
// language; the close button, like the close box, has no tooltip; the cut
// button says what it does while one channel is chosen.
TEST_F(WaveEditDlgTest, EveryControlNamesItselfInItsTooltipInEnglishAndJapanese) {
  const std::pair<int, int> tips[] = {
      {2615, 10483}, {2595, 10360}, {2590, 10361}, {2610, 10362}, {2645, 10377}, {1115, 10480}, {2605, 10363},
      {2620, 10364}, {2630, 10365}, {2625, 10366}, {2635, 10367}, {2640, 10368}, {2650, 10507}, {2655, 10508},
      {2660, 10604}, {2665, 10605}, {1000, 10060}, {1005, 10061}, {1010, 10062}, {1015, 10065}, {1020, 10066},
      {1035, 10069}, {1040, 10070}, {1045, 10071}};
  static orv::ResourceModule japanese;
  if (japanese.empty()) {
    for (const char* library : {"Orv1RES", "Orv1LOC"}) japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", library);
    japanese.LoadLibrary(orv::ProgramFileFolder(), "Common", "Orv1CMN");
  }
  std::map<int, std::string> shownInEnglish;
  for (orv::ResourceModule* language : {static_cast<orv::ResourceModule*>(nullptr), &japanese}) {
    orv::ResourceModule* old = language ? orv::SetCurrentResources(language) : nullptr;
    {
      // A stereo file, so that a channel can be chosen.
      CWaveEditDlg st;
      ASSERT_TRUE(st.OpenFile(StereoWave(dir.Path(language ? "WaveEdit/ja.wav" : "WaveEdit/en.wav")), {}, "stereo"));
      for (auto [id, text] : tips) {
        const QString tip = st.Button(id)->toolTip();
        EXPECT_EQ(tip.toStdString(), orv::LoadStr(text)) << id;
        EXPECT_LE(tip.size(), 79) << id;
        if (language) {
          // Japanese words, not the English ones.
          EXPECT_NE(tip.toStdString(), shownInEnglish[id]) << id;
        } else {
          shownInEnglish[id] = tip.toStdString();
        }
      }
      EXPECT_EQ(st.VolumeSlider()->toolTip().toStdString(), orv::LoadStr(10134));
      EXPECT_TRUE(st.Button(CWaveEditDlg::kClose)->toolTip().isEmpty());
      QTest::mouseClick(st.Button(CWaveEditDlg::kRightOnly), Qt::LeftButton);
      ASSERT_EQ(st.Engine().ChannelModeNow(), waveedit::kRightOnly);
      EXPECT_EQ(st.Button(CWaveEditDlg::kCut)->toolTip().toStdString(), orv::LoadStr(10488));
      QTest::mouseClick(st.Button(CWaveEditDlg::kRightOnly), Qt::LeftButton);
      EXPECT_EQ(st.Button(CWaveEditDlg::kCut)->toolTip().toStdString(), orv::LoadStr(10360));
    }
    if (language) orv::SetCurrentResources(old);
  }
}

// The transport shows the play state: what can be pressed, and the lit
// faces of play and pause (play stays lit while paused).
TEST_F(WaveEditDlgTest, TransportButtonsShowThePlayState) {
  auto face = [this](int id) {
    return static_cast<CSkinButton*>(dlg.Button(id))->FaceBitmap(ctl::ButtonFace::Normal).toImage().convertToFormat(
        QImage::Format_ARGB32);
  };
  auto art = [](int id) { return ctl::BitmapImage(id).convertToFormat(QImage::Format_ARGB32); };
  struct Row {
    const char* step;
    int state;
    bool stop, pause, rewind, forward;
    int playFace, pauseFace;
  };
  const Row rows[] = {{"opened", CWaveEditDlg::kStopped, false, false, false, false, 1008, 1013},
                      {"play", CWaveEditDlg::kPlaying, true, true, true, true, 3043, 1013},
                      {"pause", CWaveEditDlg::kPaused, true, true, false, false, 3043, 3044},
                      {"pause again", CWaveEditDlg::kPlaying, true, true, true, true, 3043, 1013},
                      {"stop", CWaveEditDlg::kStopped, false, false, false, false, 1008, 1013}};
  for (const Row& r : rows) {
    const std::string step = r.step;
    if (step == "play") QTest::mouseClick(dlg.Button(CWaveEditDlg::kPlay), Qt::LeftButton);
    if (step == "pause" || step == "pause again") QTest::mouseClick(dlg.Button(CWaveEditDlg::kPause), Qt::LeftButton);
    if (step == "stop") QTest::mouseClick(dlg.Button(CWaveEditDlg::kStop), Qt::LeftButton);
    ASSERT_EQ(dlg.PlayState(), r.state) << r.step;
    EXPECT_EQ(dlg.Button(CWaveEditDlg::kStop)->isEnabled(), r.stop) << r.step;
    EXPECT_EQ(dlg.Button(CWaveEditDlg::kPause)->isEnabled(), r.pause) << r.step;
    EXPECT_EQ(dlg.Button(CWaveEditDlg::kRewind)->isEnabled(), r.rewind) << r.step;
    EXPECT_EQ(dlg.Button(CWaveEditDlg::kFastForward)->isEnabled(), r.forward) << r.step;
    EXPECT_TRUE(dlg.Button(CWaveEditDlg::kPlay)->isEnabled()) << r.step;
    EXPECT_EQ(face(CWaveEditDlg::kPlay), art(r.playFace)) << r.step;
    EXPECT_EQ(face(CWaveEditDlg::kPause), art(r.pauseFace)) << r.step;
  }
}

// Fast forward held until the recording runs out: the hold ends there, and
// the next play starts at normal speed.
TEST_F(WaveEditDlgTest, FastForwardHeldToTheEndDoesNotCarryIntoTheNextPlay) {
  CDSoundPlayer& player = CDSoundPlayer::GetInstance();
  for (int id : {CWaveEditDlg::kFastForward, CWaveEditDlg::kRewind}) {
    dlg.Play(false);
    ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying);
    ASSERT_TRUE(device->WaitPlaying());
    auto* hold = static_cast<CRepeatButton*>(dlg.Button(id));
    QTest::mousePress(hold, Qt::LeftButton);
    ASSERT_NE(player.GetSeekRequest(), 0);
    if (id == CWaveEditDlg::kFastForward) {
      // The player runs out of the file while the button is held. Either
      // the player's end report or the view's cursor reaching the end may
      // come first (on a busy machine the view's timer can win): both stop.
      for (int n = 0; n < 400 && dlg.PlayState() == CWaveEditDlg::kPlaying; ++n) {
        clock.Advance(250);
        device->Pump();
        QTest::qWait(2);
      }
      ASSERT_TRUE(dlg.PlayState() == CWaveEditDlg::kEnded || dlg.PlayState() == CWaveEditDlg::kStopped)
          << dlg.PlayState();
    } else {
      QTest::mouseClick(dlg.Button(CWaveEditDlg::kPause), Qt::LeftButton);
      ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPaused);
    }
    EXPECT_FALSE(hold->IsRepeating()) << id;
    EXPECT_FALSE(hold->isDown()) << id;
    EXPECT_EQ(player.GetSeekRequest(), 0) << id;
    QTest::mouseRelease(hold, Qt::LeftButton);
    // Play (or Pause again) plays on at normal speed.
    QTest::mouseClick(dlg.Button(id == CWaveEditDlg::kFastForward ? CWaveEditDlg::kPlay : CWaveEditDlg::kPause),
                      Qt::LeftButton);
    ASSERT_EQ(dlg.PlayState(), CWaveEditDlg::kPlaying) << id;
    EXPECT_EQ(player.GetSeekRequest(), 0) << id;
    dlg.StopPlayback();
  }
}

// The scroll bar as the user clicks it: an arrow moves 10 of its 1000
// positions, the trough 100. Stopped, the cursor goes to the first frame
// shown; playing or paused it stays where playback is, and the view holds.
TEST_F(WaveEditDlgTest, ScrollBarClicksMoveTheViewAndTheCursorOnlyWhenStopped) {
  auto& e = dlg.Engine();
  for (int i = 0; i < 3; ++i) QTest::mouseClick(dlg.Button(CWaveEditDlg::kZoomIn), Qt::LeftButton);
  QScrollBar* bar = dlg.ScrollBar();
  const int y = bar->height() / 2;
  const QPoint rightArrow(bar->width() - 4, y), trough(bar->width() - 30, y);
  struct Row {
    const char* state;
    int playState;
  };
  for (const Row& r : {Row{"stopped", CWaveEditDlg::kStopped}, Row{"playing", CWaveEditDlg::kPlaying},
                       Row{"paused", CWaveEditDlg::kPaused}}) {
    dlg.StopPlayback();
    e.GoToStart();
    dlg.Refresh();
    ASSERT_EQ(bar->value(), 0);
    if (r.playState != CWaveEditDlg::kStopped) dlg.Play(false);
    if (r.playState == CWaveEditDlg::kPaused) dlg.Pause();
    ASSERT_EQ(dlg.PlayState(), r.playState) << r.state;
    const int64_t cursor = e.Cursor();
    QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
    EXPECT_EQ(bar->value(), 10) << r.state;
    QTest::mouseClick(bar, Qt::LeftButton, {}, trough);
    EXPECT_EQ(bar->value(), 110) << r.state;
    EXPECT_EQ(e.ScrollPos(), 110) << r.state;
    EXPECT_GT(e.FirstFrame(), 0) << r.state;
    if (r.playState == CWaveEditDlg::kStopped) {
      EXPECT_EQ(e.Cursor(), e.FirstFrame());
      EXPECT_FALSE(dlg.ScrolledWhilePlaying());
    } else {
      EXPECT_EQ(e.Cursor(), cursor) << r.state;
      EXPECT_TRUE(dlg.ScrolledWhilePlaying()) << r.state;
    }
  }
  dlg.StopPlayback();
}

// The close button, Escape and the close box all ask to save first;
// Yes and then cancelling the name keeps the window open with the edit.
TEST_F(WaveEditDlgTest, EveryWayOfClosingAsksFirstAndACancelledSaveKeepsTheWindow) {
  auto& e = dlg.Engine();
  e.SetSelection(0, 16000);
  ASSERT_EQ(e.Trim(), 1);
  dlg.SetSaveNamePrompt([](std::string&) { return false; });
  const std::function<void()> ways[] = {
      [this] { QTest::mouseClick(dlg.Button(CWaveEditDlg::kClose), Qt::LeftButton); },
      [this] { QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Escape); },
      [this] { dlg.close(); }};
  int way = 0;
  for (const auto& close : ways) {
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    close();
    QApplication::processEvents();
    EXPECT_EQ(boxes.ids(), std::vector<int>{waveedit::kMsgSaveChanges}) << way;
    EXPECT_TRUE(dlg.isVisible()) << way;
    EXPECT_EQ(e.TotalFrames(), 16000) << way;
    ++way;
  }
  orv::MessageBoxScript boxes;
  boxes.Answer(IDNO);
  QTest::mouseClick(dlg.Button(CWaveEditDlg::kClose), Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
}

// The waveform's menu entries do what they say: with one channel chosen
// the cut entry silences it (the length stays), Undo takes that back, and
// the selection can be cleared.
TEST(WaveEditMenu, EntriesDoWhatTheySay) {
  orv::test::TempDir dir;
  waveedit::test::EditorTestEnv env;
  CWaveEditDlg st;
  ASSERT_TRUE(st.OpenFile(StereoWave(dir.Path("stereo.wav")), {}, "stereo"));
  st.show();
  QTest::mouseClick(st.Button(CWaveEditDlg::kLeftOnly), Qt::LeftButton);
  st.Engine().SetSelection(1000, 3000);
  st.Refresh();
  std::map<QString, bool> shown = UseWaveMenu(st, MenuText(13700));
  ASSERT_EQ(shown.count(MenuText(13700)), 1u);
  EXPECT_TRUE(shown.at(MenuText(13700)));
  EXPECT_EQ(st.Engine().TotalFrames(), 8000);
  EXPECT_TRUE(st.Engine().Modified());
  ASSERT_TRUE(st.Button(CWaveEditDlg::kUndo)->isEnabled());
  UseWaveMenu(st, MenuText(57643));
  EXPECT_FALSE(st.Button(CWaveEditDlg::kUndo)->isEnabled());
  st.Engine().SetSelection(1000, 2000);
  UseWaveMenu(st, MenuText(3292));
  EXPECT_EQ(st.Engine().SelStart(), 0);
  EXPECT_EQ(st.Engine().SelStop(), 0);
  st.reject();
}

}  // namespace
