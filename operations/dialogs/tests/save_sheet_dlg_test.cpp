/*
 * Tests the save sheet and the smaller name prompts against card trees in temporary folders and a
 * recorder held in memory. RunSaveSheet is given a callback that plays the user: it initialises
 * the sheet, changes controls, calls the matching handlers and returns the dialog result. After
 * IDOK the choice holds drive, folder, format and names. Dialogs opened from the sheet are
 * answered through SetNestedRun and message boxes through the script, both of which must be set
 * before the action that opens them. Language, code page, resources and drive table are shared
 * state, so each test sets them for its own span.
 */
#include "operations/dialogs/save_sheet_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>

#include "foundation/codepage.h"

#include "media/card/alias_list.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "media/card/voice_drive.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/save_sheet.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace {

orv::DriveInfo DriveAt(const std::string& root, bool writeProtected = false) {
  orv::DriveInfo drive;
  drive.root = root;
  drive.type = orv::DriveType::Removable;
  drive.writeProtected = writeProtected;
  return drive;
}

int PressOk(MyDialog& dlg) {
  // A sheet may be pressed again after a refusal or an acceptance, so the old result must not
  // remain.
  dlg.setResult(0);
  dlg.OnOkButton();
  return dlg.result();
}

// A card with two folders (the first holding two recordings), a blank
// drive and a write-protected blank drive.
struct SaveSheet : testing::Test {
  // The member order matters: the three roots are made from dirs, and the drive list from the
  // roots, and members are constructed in the order of declaration.
  orv::test::TempDir dirs;
  std::string card = dirs.Folder("card") + "/";
  std::string blank = dirs.Folder("blank") + "/";
  std::string locked = dirs.Folder("locked") + "/";
  orv::ScopedDriveList volumes{{DriveAt(card), DriveAt(blank), DriveAt(locked, true)}};
  orv::MessageBoxScript boxes;
  SaveSheetRequest request;

  SaveSheet() {
    // The drive table outlives a test, so it is reset here and again in the destructor; drives of
    // a deleted temporary folder must not reach the next test.
    CDriveTable::ResetForTest();
    // Points the alias list at a file in the temporary folder, away from the user's own.
    CAliasList::ResetForTest(dirs.Path("alias.dat"));
    copytest::ScratchFolder one(NoSlash(card), 1), two(NoSlash(card), 2);
    one.folder.SetFolderTitle("Meetings", 1);
    copytest::AddRecording(one.folder, 1, kCodecAdpcm2, kModeSP, 2048, 2004, "First");
    copytest::AddRecording(one.folder, 2, kCodecAdpcm2, kModeSP, 2048, 2004, "Second");
    two.folder.SetFolderTitle("Notes", 1);
    request.startRoot = card;
    // 7 is 1 + 2 + 4, so all three codec choices are open unless a test narrows them.
    request.useCodec = 7;
  }
  ~SaveSheet() override { CDriveTable::ResetForTest(); }
  // Drops the last character whatever it is, so the root must end in its slash.
  static std::string NoSlash(const std::string& root) { return root.substr(0, root.size() - 1); }

  // If no entry has this root, the selection stays as it was and the handler still runs. A caller
  // should therefore check the device afterwards, as the tests below do.
  static void ChooseDevice(CSaveSheetDlg& sheet, const std::string& root) {
    CDriveComboBox* combo = sheet.DeviceCombo();
    for (int i = 0; i < combo->count(); ++i)
      if (combo->GetItemRoot(i) == root) combo->setCurrentIndex(i);
    sheet.OnDeviceChanged();
  }
  static QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
};

TEST_F(SaveSheet, ProposesNamesForTheFolderAndReturnsTheChoice) {
  SaveSheetChoice choice;
  // The callback takes the place of the modal loop, and the value it returns becomes the result of
  // RunSaveSheet.
  int result = RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 2);
    EXPECT_EQ(sheet.FolderList()->GetItemText(0, 0), "Meetings");
    EXPECT_EQ(sheet.FileList()->GetItemCount(), 2);
    // The folder already holds two recordings, so the proposed number is 3; the empty folder below
    // starts at 001.
    EXPECT_EQ(sheet.TitleEdit()->text(), "Meetings_003");
    EXPECT_EQ(Items(sheet.TypeCombo()), (QStringList{"TRC", "ADPCM2", "G.726"}));  // no STRC for speech
    EXPECT_EQ(Items(sheet.QualityCombo()), (QStringList{"HQ", "FQ", "SP"}));
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    EXPECT_TRUE(sheet.NewFolderButton()->isEnabled());

    // Another folder proposes its own names; G.726 with LP, then ADPCM2 keeps LP.
    sheet.FolderList()->DeselectAll();
    sheet.FolderList()->SetSelected(1, true);
    sheet.OnFolderChanged(false);
    EXPECT_EQ(sheet.TitleEdit()->text(), "Notes_001");
    EXPECT_EQ(sheet.FileList()->GetItemCount(), 0);
    sheet.TypeCombo()->setCurrentIndex(2);
    sheet.OnTypeChanged();
    EXPECT_EQ(Items(sheet.QualityCombo()), (QStringList{"SP", "LP"}));
    // Index 0 of the new quality list, SP, is in force until the user picks LP.
    EXPECT_EQ(sheet.Mode(), kModeSP);
    sheet.QualityCombo()->setCurrentIndex(1);
    sheet.OnQualityChanged();
    sheet.TypeCombo()->setCurrentIndex(1);
    sheet.OnTypeChanged();
    // Changing the type rebuilds the qualities, but a quality that the new type also offers stays
    // selected instead of falling back to the first.
    EXPECT_EQ(sheet.QualityCombo()->currentText(), "LP");
    sheet.TitleEdit()->setText("Call");
    sheet.ReadingEdit()->setText("CALL");
    return PressOk(sheet);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(choice.root, card);
  ASSERT_NE(choice.folder, nullptr);
  // Row 1 of the list is the card's folder number 2; rows count from 0 and folders from 1.
  EXPECT_EQ(choice.folder->GetNumber(), 2);
  EXPECT_EQ(choice.codecKind, kCodecAdpcm2);
  EXPECT_EQ(choice.recMode, kModeLP);
  EXPECT_EQ(choice.title, "Call");
  EXPECT_EQ(choice.reading, "CALL");

  // Cancel hands back nothing.
  SaveSheetChoice none;
  EXPECT_EQ(RunSaveSheet(request, none, nullptr, [](CSaveSheetDlg& sheet) {
              sheet.InitDialog();
              return IDCANCEL;
            }),
            IDCANCEL);
  EXPECT_EQ(none.folder, nullptr);
}

TEST_F(SaveSheet, MicrophoneOffersStereoAndABatchHidesTheNames) {
  request.sourceKind = save_sheet::kSourceMicrophone;
  // Only the TRC bit is set. For the microphone that opens both STRC and TRC, with STRC
  // preselected, whereas the batch below gets TRC alone from the same bit.
  request.useCodec = 4;
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    EXPECT_EQ(Items(sheet.TypeCombo()), (QStringList{"STRC", "TRC"}));
    EXPECT_EQ(sheet.Kind(), kCodecStrc);
    return IDCANCEL;
  });
  request.sourceKind = save_sheet::kSourceBatch;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // isHidden reports an explicit hide even when the window itself is not on screen, where
    // isVisible would be false for every control.
    EXPECT_TRUE(sheet.TitleEdit()->isHidden());
    EXPECT_TRUE(sheet.ReadingEdit()->isHidden());
    EXPECT_TRUE(ctl::FindCtrl(&sheet, 5088)->isHidden());
    EXPECT_EQ(Items(sheet.TypeCombo()), (QStringList{"TRC"}));
    // OK must pass without a title here, because the user has no box to type one into.
    return PressOk(sheet);
  });
  EXPECT_EQ(choice.title, "");
}

TEST_F(SaveSheet, ABlankDriveBecomesACardMediumWhenTheUserSaysSo) {
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // No: the drive is taken with no folders and OK stays off.
    boxes.Answer(IDNO);
    // The question is asked inside the device handler, so the answer has to be scripted before
    // this call.
    ChooseDevice(sheet, blank);
    EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgNoSdVoice);
    EXPECT_EQ(sheet.Device()->GetRootPath(), blank);
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 0);
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
    // Refusing the question must leave the drive untouched.
    EXPECT_FALSE(fs::exists(blank + "SD_VOICE"));

    // Yes: the four folders' names are asked and the folders made.
    boxes.Answer(IDYES);
    // Stands in for the user in the folder names dialog: OK is pressed at once, so the four
    // default titles are accepted.
    sheet.SetNestedRun([](MyDialog& dlg) {
      dlg.InitDialog();
      return PressOk(dlg);
    });
    // Goes back to the card first, so that choosing the blank drive is a real change of device
    // again.
    ChooseDevice(sheet, card);
    ChooseDevice(sheet, blank);
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 4);
    // Folder directories are numbered from SD_VC001, so the fourth proves that the whole set was
    // made.
    EXPECT_TRUE(fs::is_directory(blank + "SD_VOICE/SD_VC004"));
    EXPECT_EQ(sheet.Folder()->GetNumber(), 1);
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    return IDCANCEL;
  });
}

TEST_F(SaveSheet, ACardWithoutFoldersGetsItsFirstAndAProtectedDriveIsRefused) {
  // The card tree exists but holds no folder. This leads to another question than a blank drive
  // does, and to one new folder instead of four.
  fs::create_directories(blank + "SD_VOICE");
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // A write-protected drive without a card tree: the combo goes back.
    ChooseDevice(sheet, locked);
    EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgWriteProtected);
    // The sheet's device and the combo's entry must go back together; otherwise the user would see
    // one drive and save to another.
    EXPECT_EQ(sheet.Device()->GetRootPath(), card);
    EXPECT_EQ(sheet.DeviceCombo()->GetSelectedRoot(), card);
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 2);

    boxes.Answer(IDYES);
    sheet.SetNestedRun([](MyDialog& dlg) {
      dlg.InitDialog();
      // The cast is unchecked and holds only because this path opens CNewCardFolderDlg; the blank
      // drive path opens a dialog with four titles.
      static_cast<CNewCardFolderDlg&>(dlg).TitleEdit()->setText("Inbox");
      return PressOk(dlg);
    });
    ChooseDevice(sheet, blank);
    EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgNoCardFolder);
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 1);
    EXPECT_EQ(sheet.FolderList()->GetItemText(0, 0), "Inbox");
    // The new folder is selected straight away, so the proposed recording title already follows
    // its name.
    EXPECT_EQ(sheet.TitleEdit()->text(), "Inbox_001");
    return IDCANCEL;
  });
}

TEST_F(SaveSheet, NewFolderTakesTheFirstFreeNumberAndIsSelected) {
  SaveSheetChoice choice;
  int result = RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // Stays 0 if the nested dialog never opens and becomes -1 if it proposes another number, so 3
    // proves both the call and the number.
    int asked = 0;
    sheet.SetNestedRun([&](MyDialog& dlg) {
      dlg.InitDialog();
      auto& folder = static_cast<CNewCardFolderDlg&>(dlg);
      asked = folder.TitleEdit()->text().endsWith('3') ? 3 : -1;
      folder.TitleEdit()->setText("Ideas");
      return PressOk(dlg);
    });
    // A real click, so the button's connection to its handler is tested too.
    sheet.NewFolderButton()->click();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(fs::is_directory(card + "SD_VOICE/SD_VC003"));
    EXPECT_EQ(sheet.FolderList()->GetItemCount(), 3);
    EXPECT_EQ(sheet.Folder()->GetNumber(), 3);
    EXPECT_EQ(sheet.TitleEdit()->text(), "Ideas_001");
    return PressOk(sheet);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(choice.folder->GetNumber(), 3);
  // With room for another folder on the card, neither making the folder nor saving may raise a
  // message.
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(SaveSheet, TheSplitterStaysWithinItsLimits) {
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // Taken before the first move, to show at the end that the file list gives way only at its
    // left side.
    const int fileRight = sheet.FileList()->geometry().right();
    // The full shift is granted and returned. The splitter then stands at 191, and -1000 stops it
    // at 151. In both places the folder list is 10 narrower than that position: 181 and 141.
    EXPECT_EQ(sheet.MoveSplitter(40), 40);
    EXPECT_EQ(sheet.Splitter()->x(), 191);
    EXPECT_EQ(sheet.FolderList()->width(), 181);
    sheet.MoveSplitter(-1000);
    EXPECT_EQ(sheet.Splitter()->x(), 151);
    EXPECT_EQ(sheet.FolderList()->width(), 141);
    sheet.MoveSplitter(5000);
    // To the right the limit depends on the sheet's width, not on a fixed position.
    EXPECT_EQ(sheet.Splitter()->x(), sheet.width() - 30);
    EXPECT_EQ(sheet.FileList()->geometry().right(), fileRight);  // the right edge stays
    return IDCANCEL;
  });
}

TEST_F(SaveSheet, JapaneseTitlesMustBeSingleByteAndTheKanaChoiceIsPutBack) {
  cardtest::ScopedLanguage japanese(2);
  // The kana choice is a global that the sheet changes while open; the value kept here must be
  // back after the sheet ends, even by cancel.
  const int kana = g_bKanaMode;
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    // Clicks the radio button of the mode not in force, so the test works from either starting
    // value.
    sheet.NameRadio(!kana)->click();
    EXPECT_EQ(g_bKanaMode, kana ? 0 : 1);
    sheet.TitleEdit()->setText(QString::fromUtf8("かいぎ"));
    EXPECT_EQ(PressOk(sheet), 0);
    EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgTitleNotSingleByte);
    return IDCANCEL;
  });
  EXPECT_EQ(g_bKanaMode, kana);
}

// In the Japanese interface each of the two names of a recording or a card
// folder has one name in every dialog that asks for it: "タイトル" is the
// single-byte title and "読み" the reading, which takes any text. A refusal
// names the title, and what is typed lands in the field of that name.
TEST_F(SaveSheet, JapaneseNamesAreTheSameFieldInEveryDialog) {
  // Labels and messages are read from the current resources, so the Japanese texts are loaded and
  // made current before any dialog is created.
  orv::ResourceModule texts;
  texts.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
  orv::ResourceModule* previous = orv::SetCurrentResources(&texts);
  cardtest::ScopedLanguage japanese(2);
  // Finds a field's label by its buddy and strips the ASCII or full-width colon (U+FF1A). A field
  // without a label gives an empty string, which fails the comparison.
  auto label = [](QWidget& dlg, QLineEdit* edit) {
    for (QLabel* l : dlg.findChildren<QLabel*>())
      if (l->buddy() == edit) return l->text().remove(':').remove(QChar(0xFF1A)).trimmed();
    return QString();
  };
  const QString title = QString::fromUtf8("タイトル"), reading = QString::fromUtf8("読み");
  const QString wide = QString::fromUtf8("会議メモ");
  struct Answer {
    std::string title, reading;
  };
  // Each dialog: its two edits, and what it took after OK.
  auto check = [&](const char* name, MyDialog& dlg, MyEdit* titleEdit, MyEdit* readingEdit,
                   const std::function<Answer()>& taken) {
    // The double-byte text goes first into the title, which is refused, and then into the reading,
    // which is accepted. Since the two values differ, fields that were crossed would also show in
    // the result.
    SCOPED_TRACE(name);
    EXPECT_EQ(label(dlg, titleEdit), title);
    EXPECT_EQ(label(dlg, readingEdit), reading);
    titleEdit->setText(wide);
    readingEdit->setText("KAIGI");
    // The count is compared as well as the id, so a second message or a silent refusal is noticed.
    const size_t shown = boxes.ids().size();
    EXPECT_EQ(PressOk(dlg), 0);
    // A failed ASSERT leaves only this lambda, so the test goes on and still puts the resources
    // back at its end.
    ASSERT_EQ(boxes.ids().size(), shown + 1);
    EXPECT_FALSE(orv::LoadStr(boxes.ids().back()).find("読み") != std::string::npos)
        << orv::LoadStr(boxes.ids().back());
    titleEdit->setText("KAIGI");
    readingEdit->setText(wide);
    EXPECT_EQ(PressOk(dlg), IDOK);
    EXPECT_EQ(boxes.ids().size(), shown + 1);
    Answer a = taken();
    EXPECT_EQ(a.title, "KAIGI");
    EXPECT_EQ(a.reading, wide.toStdString());
  };
  SaveSheetChoice choice;
  RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    check("save sheet", sheet, sheet.TitleEdit(), sheet.ReadingEdit(), [&] {
      // The choice is read from the open sheet, since RunSaveSheet has not returned yet.
      SaveSheetChoice c = sheet.Choice();
      return Answer{c.title, c.reading};
    });
    return IDOK;
  });
  CSaveDialog save;
  save.InitDialog();
  check("save dialog", save, save.TitleEdit(), save.ReadingEdit(), [&] {
    return Answer{save.GetTitle(), save.GetReading()};
  });
  CNewCardFolderDlg folder;
  folder.InitDialog();
  check("new folder", folder, folder.TitleEdit(), folder.ReadingEdit(), [&] {
    return Answer{folder.GetTitle(), folder.GetReading()};
  });
  // The current resources point to a local object, so the previous ones must be back before it is
  // destroyed.
  orv::SetCurrentResources(previous);
}

// Characters typed one by one, as the keyboard gives them.
void Type(QLineEdit* edit, const QString& text, int times) {
  // The letter travels as the event's text, so characters without a key code can be typed. setText
  // would not do, as it is not treated as typing.
  for (int i = 0; i < times; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
  }
}
void Backspace(QLineEdit* edit) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(edit, &press);
}

// The title takes 200 and the reading 250 bytes of the card's code page:
// typing past that is refused, never cut away unseen when stored; a
// deletion is always taken, also from a longer text the program set.
TEST_F(SaveSheet, NameBoxesRefuseTypingPastTheCardsBytes) {
  const struct {
    const char* name;
    LegacyCodePage page;
    const char* letter;
    // The star has no place in 1252 and becomes one question mark, but takes two bytes in 932, so
    // the same typing fills a box at different lengths.
    int bytes;  // one letter's bytes on that card
  } cases[] = {{"ASCII, 1252", LegacyCodePage::Cp1252, "a", 1},
               {"star, 1252 (stored as ?)", LegacyCodePage::Cp1252, "★", 1},
               {"ASCII, 932", LegacyCodePage::Cp932, "a", 1},
               {"star, 932", LegacyCodePage::Cp932, "★", 2},
               {"half-width kana, 932", LegacyCodePage::Cp932, "ｱ", 1}};
  // Measures in the code page current at the call, so the scoped page must still be in force.
  auto stored = [](QLineEdit* edit) { return LegacyLength(edit->text().toStdString(), CurrentLegacyCodePage()); };
  auto check = [&](QLineEdit* edit, size_t limit, const QString& letter, int bytes) {
    edit->clear();
    edit->setFocus();
    // Three more presses than the limit has bytes, which overruns it even with one-byte letters.
    Type(edit, letter, static_cast<int>(limit) + 3);
    // Whole letters only: for the title and a two-byte letter 200 / 2 * 2 = 200 bytes, that is 100
    // letters from 203 presses.
    EXPECT_EQ(stored(edit), limit / bytes * bytes);
    EXPECT_EQ(edit->text().toStdString(), letter.repeated(static_cast<int>(limit) / bytes).toStdString());
    Backspace(edit);
    EXPECT_EQ(stored(edit), limit / bytes * bytes - bytes);
    // A text the program set past the limit only gets shorter.
    edit->setText(QString(static_cast<int>(limit) + 5, 'x'));
    // The title now holds 205 one-byte letters. The typed y is refused and leaves 205, then
    // Backspace gives 204, which is accepted although still above 200.
    edit->end(false);
    Type(edit, "y", 1);
    EXPECT_EQ(stored(edit), limit + 5);
    Backspace(edit);
    EXPECT_EQ(stored(edit), limit + 4);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the sheet is created and kept until both dialogs of this round are done.
    ScopedLegacyCodePage page(c.page);
    const QString letter = QString::fromUtf8(c.letter);
    SaveSheetChoice choice;
    RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
      sheet.InitDialog();
      check(sheet.TitleEdit(), 200, letter, c.bytes);
      check(sheet.ReadingEdit(), 250, letter, c.bytes);
      sheet.TitleEdit()->clear();
      Type(sheet.TitleEdit(), letter, 300);
      // The star passes here even under 932: single-byte titles are demanded by the Japanese
      // interface, not by the code page.
      EXPECT_EQ(PressOk(sheet), IDOK);
      // The accepted title equals what the box showed, 200 letters or 100 two-byte ones, so
      // nothing is cut at OK.
      EXPECT_EQ(sheet.Choice().title, letter.repeated(200 / c.bytes).toStdString());
      return IDOK;
    });
    // The wave editor's prompt for a card's names keeps the same limits.
    CSaveDialog save;
    save.InitDialog();
    check(save.TitleEdit(), 200, letter, c.bytes);
    check(save.ReadingEdit(), 250, letter, c.bytes);
  }
}

TEST_F(SaveSheet, OnTheRecorderItsOwnFormatsAndNeverItsFourthFolder) {
  // The recorder must exist before the sheet looks for its devices; the root "@" then selects it.
  convtest::MemoryRecorder recorder(kRecorderStrc);
  request.startRoot = "@";
  request.sourceKind = save_sheet::kSourceMicrophone;
  request.useCodec = 2;  // the codec choice does not limit the recorder
  SaveSheetChoice choice;
  int result = RunSaveSheet(request, choice, nullptr, [&](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    EXPECT_TRUE(sheet.Device()->IsRecorder());
    EXPECT_EQ(Items(sheet.TypeCombo()), (QStringList{"STRC", "TRC"}));
    EXPECT_FALSE(sheet.NewFolderButton()->isEnabled());
    int fourth = -1;
    // The fourth folder is looked up by its number, so the test does not depend on the order of
    // the rows.
    for (int row = 0; row < sheet.FolderList()->GetItemCount(); ++row)
      if (sheet.FolderList()->GetFolder(row)->GetNumber() == 4) fourth = row;
    EXPECT_GE(fourth, 0);
    sheet.FolderList()->DeselectAll();
    sheet.FolderList()->SetSelected(fourth, true);
    sheet.OnFolderChanged(false);
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
    // Calls the handler directly, past the disabled button, so the handler has to refuse this
    // folder by itself.
    EXPECT_EQ(PressOk(sheet), 0);
    sheet.FolderList()->DeselectAll();
    sheet.FolderList()->SetSelected(0, true);
    sheet.OnFolderChanged(false);
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    sheet.TypeCombo()->setCurrentIndex(1);
    sheet.OnTypeChanged();
    return PressOk(sheet);
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(choice.root, "@");
  EXPECT_EQ(choice.codecKind, kCodecTrcRecorder);  // TRC on a stereo recorder is stored as its TRC
}

TEST(SaveNamePrompts, WavNameIsNumberedFreeAndMadeSafe) {
  orv::test::TempDir dir;
  orv::MessageBoxScript boxes;
  // Only the numbered file exists, not speech.wav itself. The proposal is still numbered and takes
  // the first free number, 2.
  dir.File("speech(1).wav", "x");
  CSave2Dialog dlg;
  dlg.SetFolder(dir.path() + "/");
  dlg.SetFileName("speech.wav");
  dlg.InitDialog();
  EXPECT_EQ(dlg.NameEdit()->text(), "speech(2).wav");
  // A name of spaces counts as empty.
  dlg.NameEdit()->setText("   ");
  EXPECT_EQ(PressOk(dlg), 0);
  EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgNameEmpty);
  dlg.NameEdit()->setText("../up:date");
  EXPECT_EQ(PressOk(dlg), IDOK);
  // The slash and the colon each become an underscore, so the dots no longer lead to another
  // folder. The name is changed and accepted, where the folder dialog refuses such input, and no
  // extension is added.
  EXPECT_EQ(dlg.GetFileName(), ".._up_date");
}

TEST(SaveNamePrompts, CardNamesNumberTheRecordingsTexts) {
  orv::MessageBoxScript boxes;
  CVoiceInfo info;
  info.m_strTitle = "Memo(4)";
  info.m_strTitle2 = "part";
  info.m_strReading = "MEMO";
  CSaveDialog dlg;
  dlg.SetSource(info);
  dlg.InitDialog();
  EXPECT_EQ(dlg.TitleEdit()->text(), "Memo(5)");
  // A text with a number counts on, from 4 to 5, and one without gets (1). Outside Japanese the
  // second box is filled from m_strTitle2; in Japanese, further down, the same recording gives its
  // reading instead.
  EXPECT_EQ(dlg.ReadingEdit()->text(), "part(1)");
  EXPECT_EQ(PressOk(dlg), IDOK);
  EXPECT_EQ(dlg.GetTitle(), "Memo(5)");

  // No title: the recording's default name.
  CVoiceInfo untitled;
  untitled.m_nCodecKind = kCodecTrcRecorder;
  untitled.m_nMode = kModeFQ;
  CSaveDialog blank;
  blank.SetSource(untitled);
  blank.InitDialog();
  EXPECT_EQ(blank.TitleEdit()->text(), "TRC_FQ_-");
  // An empty text stays empty and does not become a bare "(1)".
  EXPECT_EQ(blank.ReadingEdit()->text(), "");

  cardtest::ScopedLanguage japanese(2);
  // Created after the language change, because InitDialog decides by the language which text fills
  // the second box.
  CSaveDialog jp;
  jp.SetSource(info);
  jp.InitDialog();
  EXPECT_EQ(jp.TitleEdit()->text(), "Memo(5)");
  EXPECT_EQ(jp.ReadingEdit()->text(), "MEMO(1)");
  jp.TitleEdit()->setText(QString::fromUtf8("メモ"));
  EXPECT_EQ(PressOk(jp), 0);
  EXPECT_EQ(boxes.ids().back(), save_sheet::kMsgDoubleByteText);
  // Only the title must be single-byte: the reading is written as it is.
  size_t shown = boxes.ids().size();
  jp.TitleEdit()->setText("MEMO(1)");
  jp.ReadingEdit()->setText(QString::fromUtf8("会議メモ"));
  EXPECT_EQ(PressOk(jp), IDOK);
  EXPECT_EQ(boxes.ids().size(), shown);
  EXPECT_EQ(jp.GetTitle(), "MEMO(1)");
  EXPECT_EQ(jp.GetReading(), "会議メモ");
}

}  // namespace
