// The wave editor reached from the main window's button on a fixture card:
// the selected recording opens decoded in the editor, and an edit saved on
// closing becomes a new recording of the folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "media/audio/wave_file.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/folder_tree.h"
#include "panes/wave_list.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skin.h"
#include "platform/mixer/mixer.h"
#include "foundation/controls/skinslider.h"
#include "foundation/system.h"
#include "foundation/filetree.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "panes/rec_calendar.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace {

// Selects the card pane's first recording and opens the editor on it from
// the main window's command.
QPointer<waveedit::CWaveEditDlg> OpenEditorOnFirstRow(CMainFrame* frame) {
  CVoiceExplorer* e = frame->View()->Explorer();
  e->GetFileList(0)->SetSelected(0, true);
  e->OnSelectionChanged(1);
  frame->View()->OnCommand(1140);
  return e->OpenWaveEditor();  // the one the command opened
}

// An edit: only the first second of the recording is kept.
void KeepFirstSecond(waveedit::CWaveEditor& engine) {
  engine.SetSelection(0, engine.MsToFrames(1000));
  ASSERT_EQ(engine.Trim(), 1);
}

// Runs `body` on the main window over a card of one recording, "Meeting
// notes" (3 s), after `settings` wrote what the profile should hold, and
// closes it all again.
void OnOneRecordingCard(const std::function<void()>& settings,
                        const std::function<void(CMainFrame*, const std::string& card)>& body) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  if (settings) settings();
  WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 3000, 2024, 3, 1, 9, 30}});
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    EXPECT_TRUE(app.InitInstance({}));
    if (app.MainFrame()) {
      body(app.MainFrame(), dir.Path("card"));
      app.MainFrame()->close();
    }
    g_hSingleInstanceMutex.Release();
  }
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

TEST(WaveEditorCommand, OpensTheSelectedRecordingAndSavesTheEditAsANewOne) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 3000, 2024, 3, 1, 9, 30}, {"Shopping list", 2000, 2024, 3, 2, 18, 5}});
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    CVoiceExplorer* e = frame->View()->Explorer();
    CVoiceListCtrl* list = e->GetFileList(0);
    ASSERT_EQ(list->GetItemCount(), 2);
    list->SetSelected(0, true);
    e->OnSelectionChanged(1);
    frame->View()->OnCommand(1140);
    waveedit::CWaveEditDlg* editor = e->OpenWaveEditor();  // the one already open
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isModal());
    auto& engine = editor->Engine();
    EXPECT_GT(engine.DurationMs(), 1000);
    engine.SetSelection(0, engine.MsToFrames(1000));
    ASSERT_EQ(engine.Trim(), 1);
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    // The titles dialog proposes the recording's title numbered on; the
    // user types another.
    std::string proposed;
    QTimer::singleShot(0, [&proposed] {
      auto* titles = qobject_cast<CSaveDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(titles, nullptr);
      proposed = titles->TitleEdit()->text().toStdString();
      titles->TitleEdit()->setText("Meeting, first second");
      titles->OnOkButton();
    });
    editor->reject();
    QApplication::processEvents();
    EXPECT_EQ(boxes.ids().front(), waveedit::kMsgSaveChanges);
    EXPECT_EQ(proposed, "Meeting notes(1)");
    ASSERT_EQ(list->GetItemCount(), 3);
    std::vector<std::string> titles;
    for (int r = 0; r < 3; ++r) titles.push_back(list->GetColumnText(r, kColTitle).toStdString());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Meeting, first second"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Meeting notes"), titles.end());  // the edited one keeps its title
    // Closed, the editor opens anew on the next selection.
    list->SetSelected(1, true);
    e->OnSelectionChanged(1);
    waveedit::CWaveEditDlg* second = e->OpenWaveEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    second->reject();
    QApplication::processEvents();
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

// Opened from its button and closed, the editor leaves the focus with the
// rows, so no button of the main window stays lit; saved as a new recording
// with the window kept open, it shows the new recording's title.
TEST(WaveEditorCommand, ASaveShowsTheNewTitleAndTheButtonRestsAfterwards) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 3000, 2024, 3, 1, 9, 30}});
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    frame->show();
    QApplication::setActiveWindow(frame);
    CVoiceExplorer* e = frame->View()->Explorer();
    CVoiceListCtrl* list = e->GetFileList(0);
    list->SetSelected(0, true);
    e->OnSelectionChanged(1);
    auto* button = qobject_cast<CSkinButton*>(frame->View()->Button(1140));
    ASSERT_NE(button, nullptr);
    auto openFromTheButton = [&]() -> QPointer<waveedit::CWaveEditDlg> {
      EXPECT_TRUE(button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
      return e->OpenWaveEditor();  // the one the button opened
    };
    // Closed, the main window is active again (as the window manager makes it).
    auto close = [frame](QPointer<waveedit::CWaveEditDlg>& editor) {
      editor->reject();
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(editor.isNull());
      QApplication::setActiveWindow(frame);
      QApplication::processEvents();
    };
    QPointer<waveedit::CWaveEditDlg> editor = openFromTheButton();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->TimeDisplay()->GetStatusText().toStdString(), "Meeting notes");
    close(editor);
    // The rows have the focus again, not a button (whose focus face is its
    // lit one).
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->CurrentFace(), ctl::ButtonFace::Normal);

    editor = openFromTheButton();
    ASSERT_NE(editor, nullptr);
    auto& engine = editor->Engine();
    engine.SetSelection(0, engine.MsToFrames(1000));
    ASSERT_EQ(engine.Trim(), 1);
    QTimer::singleShot(0, [] {
      auto* titles = qobject_cast<CSaveDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(titles, nullptr);
      titles->TitleEdit()->setText("Meeting, first part");
      titles->OnOkButton();
    });
    editor->Button(waveedit::CWaveEditDlg::kSave)->click();
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->TimeDisplay()->GetStatusText().toStdString(), "Meeting, first part");
    close(editor);  // nothing left unsaved: no question
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

// The editor's volume slider and mute button move the main window's with
// them, so both show the speakers alike while the editor is open and after.
TEST(WaveEditorCommand, TheMainWindowsVolumeAndMuteFollowTheEditors) {
  auto mixer = std::make_shared<orv::MemoryMixer>(0, 100, 100);
  orv::ScopedMasterMixer scopedMixer{mixer};
  OnOneRecordingCard({}, [&](CMainFrame* frame, const std::string&) {
    CSplashWnd::HideSplashScreen();  // a press would only close it
    QPointer<waveedit::CWaveEditDlg> editor = OpenEditorOnFirstRow(frame);
    ASSERT_NE(editor, nullptr);
    CSkinSlider* mainSlider = frame->View()->Explorer()->GetVolumeSlider();
    ASSERT_NE(mainSlider, nullptr);
    EXPECT_EQ(editor->VolumeSlider()->GetPos(), mainSlider->GetPos());
    auto mainMuteFace = [&] { return frame->View()->Button(1035)->FaceBitmap(ctl::ButtonFace::Normal).toImage(); };
    const QImage muted = ctl::Bitmap(3042).toImage(), sounding = ctl::Bitmap(1038).toImage();

    emit editor->VolumeSlider()->scrolled(CSkinSlider::SB_THUMBPOSITION, 3);
    EXPECT_EQ(mainSlider->GetPos(), 3);
    EXPECT_EQ(mixer->Volume(), 28);
    QTest::mouseClick(editor->Button(waveedit::CWaveEditDlg::kMute), Qt::LeftButton);
    EXPECT_EQ(mixer->Muted(), 1);
    EXPECT_EQ(mainMuteFace(), muted);
    // A volume change in the editor unmutes, in both windows.
    QTest::mouseClick(editor->Button(waveedit::CWaveEditDlg::kVolumeUp), Qt::LeftButton);
    EXPECT_EQ(mainSlider->GetPos(), 4);
    EXPECT_EQ(mainMuteFace(), sounding);
    editor->reject();
    QApplication::processEvents();
    EXPECT_EQ(mainSlider->GetPos(), 4);
  });
}

// Saving the edit on closing fails when the card is full: the converter
// says so, the card stays as it was and the editor stays open with the edit.
TEST(WaveEditorCommand, AFullCardKeepsTheEditorOpenWithTheEditAndTheCardAsItWas) {
  OnOneRecordingCard({}, [&](CMainFrame* frame, const std::string& cardRoot) {
    QPointer<waveedit::CWaveEditDlg> editor = OpenEditorOnFirstRow(frame);
    ASSERT_NE(editor, nullptr);
    KeepFirstSecond(editor->Engine());
    auto cardFiles = [&] {
      std::vector<std::pair<std::string, std::string>> files;
      for (auto& f : std::filesystem::recursive_directory_iterator(cardRoot))
        if (f.is_regular_file()) files.emplace_back(f.path().string(), orv::test::ReadFile(f.path().string()));
      std::sort(files.begin(), files.end());
      return files;
    };
    const auto card = cardFiles();
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    QTimer::singleShot(0, [] {
      auto* titles = qobject_cast<CSaveDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(titles, nullptr);
      titles->TitleEdit()->setText("Meeting, cut");
      titles->OnOkButton();
    });
    {
      orv::test::ScopedFileSizeLimit full(1500);  // no new recording fits
      editor->reject();
      QApplication::processEvents();
    }
    ASSERT_GE(boxes.ids().size(), 2u);
    EXPECT_EQ(boxes.ids().front(), waveedit::kMsgSaveChanges);
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->Engine().Modified());
    EXPECT_EQ(editor->Engine().TotalFrames(), editor->Engine().MsToFrames(1000));
    EXPECT_EQ(frame->View()->Explorer()->GetFileList(0)->GetItemCount(), 1);
    EXPECT_TRUE(cardFiles() == card);
    boxes.Answer(IDNO);
    editor->reject();
    QApplication::processEvents();
  });
}

// In Japanese the new recording takes the name as written and its
// single-byte reading: a Shift-JIS card stores and lists it; a card in a
// Western code page cannot hold it, says so (13664) and the editor keeps
// the edit unsaved.
TEST(WaveEditorCommand, InJapaneseTheNameAsWrittenIsStoredWhereTheCardCanHoldIt) {
  const std::string name = "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x83\xA1\xE3\x83\xA2";  // 会議メモ
  for (int codePage : {932, 1252}) {
    SCOPED_TRACE(codePage);
    auto japanese = [codePage] {
      orv::WriteProfileInt("Profile", "Language", kUiJapanese);
      orv::WriteProfileInt("Profile", "Card Code Page", codePage);
    };
    OnOneRecordingCard(japanese, [&](CMainFrame* frame, const std::string&) {
      ASSERT_EQ(g_nUiLanguage, kUiJapanese);
      CVoiceListCtrl* list = frame->View()->Explorer()->GetFileList(0);
      QPointer<waveedit::CWaveEditDlg> editor = OpenEditorOnFirstRow(frame);
      ASSERT_NE(editor, nullptr);
      KeepFirstSecond(editor->Engine());
      QTimer::singleShot(0, [&name] {
        auto* titles = qobject_cast<CSaveDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(titles, nullptr);
        titles->ReadingEdit()->setText(QString::fromStdString(name));
        titles->TitleEdit()->setText("kaigi");
        titles->OnOkButton();
      });
      orv::MessageBoxScript boxes;
      editor->Button(waveedit::CWaveEditDlg::kSave)->click();
      std::vector<std::string> shown;
      for (int r = 0; r < list->GetItemCount(); ++r) shown.push_back(list->GetColumnText(r, kColTitle).toStdString());
      if (codePage == 932) {
        EXPECT_TRUE(boxes.ids().empty());
        EXPECT_EQ(shown, (std::vector<std::string>{"Meeting notes", name}));
        EXPECT_EQ(editor->TimeDisplay()->GetStatusText().toStdString(), name);
        EXPECT_FALSE(editor->Engine().Modified());
      } else {
        EXPECT_EQ(boxes.ids(), std::vector<int>{13664});
        EXPECT_EQ(shown, std::vector<std::string>{"Meeting notes"});
        EXPECT_TRUE(editor->Engine().Modified());
        EXPECT_TRUE(editor->isVisible());
      }
      boxes.Answer(IDNO);
      editor->reject();
      QApplication::processEvents();
    });
  }
}

// A PC WAV file opens from the PC pane through the menu's command on a
// copy; the edit saved on closing lands beside it under the name typed, the
// file itself untouched, and the pane lists and selects the new file.
TEST(WaveEditorCommand, OpensAPcWaveFileAndSavesBesideIt) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 3000, 2024, 3, 1, 9, 30}});
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  const std::string folder = dir.Folder("pc");
  {
    CWaveFile f;
    std::vector<int16_t> ramp(16000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 2000 - 1000);
    ASSERT_EQ(f.Create(folder + "/talk.wav", 8000, 16, 1, 0), 1);
    f.Write(ramp.data(), static_cast<int>(ramp.size() * 2));
    ASSERT_EQ(f.FinishWrite(), 1);
  }
  const auto original = std::filesystem::file_size(folder + "/talk.wav");
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainFrame();
    CQuillcastView* view = frame->View();
    CVoiceExplorer* e = view->Explorer();
    ASSERT_EQ(e->SetViewMode(4, 0), 1);
    e->GetPcTree()->SetRoots({dir.path()});
    ASSERT_TRUE(e->GetPcTree()->SelectPath(folder));
    CWaveListCtrl* list = e->GetWaveList();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_FALSE(view->IsCommandEnabled(3257));  // nothing selected
    list->SetSelected(0, true);
    e->OnSelectionChanged(1);
    EXPECT_TRUE(view->IsCommandEnabled(3257));
    view->OnCommand(3257);
    waveedit::CWaveEditDlg* editor = e->OpenWaveEditor();  // the one already open
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    auto& engine = editor->Engine();
    EXPECT_EQ(engine.TotalFrames(), 16000);
    EXPECT_EQ(engine.ItemPath(), folder + "/talk.wav");
    EXPECT_NE(engine.WorkFile(), folder + "/talk.wav");  // it edits a copy
    engine.SetSelection(0, 4000);
    ASSERT_EQ(engine.Trim(), 1);
    editor->SetSaveNamePrompt([](std::string& name) {
      name = "talk-start";
      return true;
    });
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    editor->reject();
    QApplication::processEvents();
    EXPECT_EQ(boxes.ids(), std::vector<int>{waveedit::kMsgSaveChanges});
    EXPECT_EQ(std::filesystem::file_size(folder + "/talk.wav"), original);
    EXPECT_EQ(std::filesystem::file_size(folder + "/talk-start.wav"), original - 12000 * 2);
    ASSERT_EQ(list->GetItemCount(), 2);
    std::vector<int> selected = list->GetSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(list->GetItemName(selected.front()), "talk-start.wav");
    frame->close();
    g_hSingleInstanceMutex.Release();
  }
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  orv::LoadTestResources();
}

// In calendar mode each save from the editor becomes a recording of the
// edited recording's own folder (not of the folder the folder list shows),
// the days are marked again and today's recordings are listed.
class WaveEditorInCalendar : public MainWindowTest {};

TEST_F(WaveEditorInCalendar, SavesStayInTheRecordingsFolderAndTodayIsListed) {
  SetUpCard({{"Meeting notes", 3000, 2024, 3, 2, 9, 30}, {"Shopping list", 2000, 2024, 3, 2, 18, 5}}, 2);
  Start();
  ShowFolder(0, 1);  // the folder list is on the empty folder 2
  e->SetCalendarMode(1);
  CRecCalendar* cal = e->GetCalendar();
  ASSERT_NE(cal, nullptr);
  cal->SetValue(2024, 3, 2);
  cal->SelectDay(2024, 3, 2);
  e->FillCalendarList();
  ASSERT_EQ(ListTitles(0), (std::vector<std::string>{"Meeting notes", "Shopping list"}));
  Select(0, {0});
  view->OnCommand(1140);
  QPointer<waveedit::CWaveEditDlg> editor = e->OpenWaveEditor();
  ASSERT_NE(editor, nullptr);
  auto save = [&](const char* title) {
    auto& engine = editor->Engine();
    engine.SetSelection(0, engine.MsToFrames(500));
    ASSERT_EQ(engine.Trim(), 1);
    QTimer::singleShot(0, [title] {
      auto* titles = qobject_cast<CSaveDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(titles, nullptr);
      titles->TitleEdit()->setText(title);
      titles->OnOkButton();
    });
    editor->Button(waveedit::CWaveEditDlg::kSave)->click();
  };
  save("Take one");
  const QDate today = QDate::currentDate();
  EXPECT_EQ(ListTitles(0), std::vector<std::string>{"Take one"}) << "today's recordings";
  EXPECT_EQ(cal->GetSelectedDates(), std::vector<QDate>{today});
  EXPECT_EQ(cal->RecordingDayList().count(today), 1u);
  save("Take two");
  EXPECT_EQ(ListTitles(0), (std::vector<std::string>{"Take one", "Take two"}));
  editor->reject();
  QApplication::processEvents();
  CVoiceDrive fresh;
  fresh.Load(dir.Path("card") + "/");
  std::vector<std::string> first;
  CVoiceFolder* folder = fresh.GetFolder(0);
  ASSERT_NE(folder, nullptr);
  for (int i = 0; i < folder->GetCount(); ++i) {
    CVoiceInfo info;
    folder->GetInfo(folder->NumberAt(i), info);
    first.push_back(info.m_strTitle);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"Meeting notes", "Shopping list", "Take one", "Take two"}));
  ASSERT_NE(fresh.GetFolder(1), nullptr);
  EXPECT_EQ(fresh.GetFolder(1)->GetCount(), 0);
}

// A PC WAV file of the given sample layout, a quarter second at 8000 Hz.
void WriteRawWave(const std::string& path, int channels, int bits) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
  };
  const int align = channels * bits / 8, rate = 8000;
  const uint32_t data = static_cast<uint32_t>(align * rate / 4);
  std::string f = "RIFF";
  le(f, 36 + data, 4);
  f += "WAVEfmt ";
  le(f, 16, 4), le(f, 1, 2), le(f, channels, 2), le(f, rate, 4), le(f, rate * align, 4), le(f, align, 2);
  le(f, bits, 2);
  f += "data";
  le(f, data, 4);
  f.append(data, bits == 8 ? char(0x80) : char(0));
  std::ofstream(path, std::ios::binary) << f;
}

// The editor takes PC WAV files it can edit, 8 or 16 bits, mono or stereo,
// and refuses others with a message that says which it takes, before
// anything is copied into its work folder.
class WaveEditorOnThePc : public MainWindowTest {};

TEST_F(WaveEditorOnThePc, PcWaveFilesByTheirSampleLayout) {
  SetUpCard({{"Meeting notes", 3000, 2024, 3, 2, 9, 30}}, 1);
  Start("CONVERT");
  const std::string folder = dir.Folder("pc");
  struct Case {
    const char* name;
    int channels, bits;
    bool opens;
  };
  const Case cases[] = {{"eight-stereo.wav", 2, 8, true},   // block alignment 2
                        {"sixteen-stereo.wav", 2, 16, true},  // 4
                        {"deep-mono.wav", 1, 24, false},      // 3
                        {"wide-mono.wav", 1, 32, false}};     // 4
  for (const Case& c : cases) WriteRawWave(folder + "/" + c.name, c.channels, c.bits);
  ShowPcFolder(folder);
  CWaveListCtrl* list = e->GetWaveList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = list->FindRow(c.name);
    ASSERT_GE(row, 0);
    Select(2, {row});
    boxes.clear();
    QPointer<waveedit::CWaveEditDlg> editor = e->OpenWaveEditor();
    if (c.opens) {
      ASSERT_NE(editor, nullptr);
      EXPECT_TRUE(boxes.ids().empty());
      EXPECT_EQ(editor->Engine().Wave().Channels(), c.channels);
      EXPECT_EQ(g_nPlayChannels, c.channels);
      editor->reject();
      ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }));
    } else {
      EXPECT_EQ(editor, nullptr);
      EXPECT_EQ(boxes.ids(), std::vector<int>{waveedit::kMsgUnsupported});
      EXPECT_FALSE(std::filesystem::exists(GetWorkFolder(0) + "Orvatell/WaveEdit/waveedit.wav"));
    }
  }
}

}  // namespace
