#include "operations/waveedit/wave_edit_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "media/wave_file.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/wave_view.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"

namespace {

using waveedit::CWaveEditDlg;
namespace fs = std::filesystem;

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

class WaveEditDlgTest : public ::testing::Test {
 protected:
  orv::test::TempDir dir;
  CWaveEditDlg dlg;
  std::string work, pc;

  void SetUp() override {
    pc = SpeechWave(dir.Folder("pc") + "/talk.wav");
    fs::create_directories(dir.Path("WaveEdit"));
    work = dir.Path("WaveEdit/waveedit.wav");
    fs::copy_file(pc, work);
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
  // Playback in the editor is not built: its buttons stay disabled.
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kPlay)->isEnabled());
  // Mono: no channel buttons.
  EXPECT_FALSE(dlg.Button(CWaveEditDlg::kLeftOnly)->isVisible());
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
  dlg.View()->grab();
  EXPECT_EQ(dlg.View()->PeakBuilds(), builds + 1);  // a repaint of the same view reuses the peaks
}

TEST_F(WaveEditDlgTest, MouseDragSelectsAndCtrlCInATimeEditCopiesText) {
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
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(e.HasClip());
  view->setFocus();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(e.HasClip());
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

}  // namespace
