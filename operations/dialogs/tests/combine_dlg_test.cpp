/*
 * Runs RunCombine on two recordings of a scratch card, with a callback in place of the user that
 * initialises the dialog, works its controls and returns IDCANCEL, so the tests stop short of an
 * accepted dialog. They check the texts proposed for each order, the state of the delete box, the
 * refusal of a double-byte title and the byte limit the two edits share. Message boxes go to a
 * script that records their ids.
 */
#include "operations/dialogs/combine_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "foundation/codepage.h"
#include "media/card/voice_drive.h"
#include "operations/combiner.h"
#include "operations/undo_manager.h"
#include "platform/msgbox/msgbox.h"

namespace {

// Members are built in the order declared, so the card must come before the scratch folder made in
// it. The destructor body runs before the members go, so the singletons are deleted while the
// folder and drive still exist.
struct CombineDialog : testing::Test {
  cardtest::Card card;
  orv::MessageBoxScript boxes;
  copytest::ScratchFolder scratch{card.root(), 1};
  CVoiceDrive drive;
  ~CombineDialog() override {
    CCombiner::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
  VoiceRows Rows() {
    copytest::AddRecording(scratch.folder, 1, kCodecAdpcm2, kModeSP, 2048, 2004, "Morning");
    copytest::AddRecording(scratch.folder, 2, kCodecAdpcm2, kModeSP, 2048, 2004, "Evening");
    // The second recording now carries two distinct texts, "Evening" and "late", so a control
    // shows by its text which one it was filled from.
    scratch.folder.SetTitle(2, "late", 1, 1, 0);
    drive.Load(card.RootSlash());
    return {{&scratch.folder, 1, 0}, {&scratch.folder, 2, 1}};
  }
};

TEST_F(CombineDialog, TheOrderProposesTheTextsOfTheRecordingThatGoesFirst) {
  VoiceRows rows = Rows();
  int result = RunCombine(rows, &scratch.folder, &drive, nullptr, [&](CCombineDlg& dlg) {
    dlg.InitDialog();
    // Each recording's column shows its picture and each edit its name.
    for (int id : {5010, 5011}) {
      EXPECT_FALSE(dlg.Picture(id)->pixmap().isNull()) << id;
      EXPECT_EQ(dlg.Picture(id)->pixmap().size(), QSize(29, 22)) << id;
    }
    EXPECT_NE(dlg.Picture(5010)->pixmap().toImage(), dlg.Picture(5011)->pixmap().toImage());
    for (int id : {510, 511}) {
      EXPECT_FALSE(dlg.EditLabel(id)->text().isEmpty()) << id;
      EXPECT_EQ(dlg.EditLabel(id)->buddy(), dlg.Edit(id)) << id;
    }
    EXPECT_EQ(dlg.Static(503)->text(), "Morning");
    EXPECT_EQ(dlg.Static(506)->text(), "late");
    EXPECT_EQ(dlg.Edit(510)->text(), "Morning");
    EXPECT_TRUE(dlg.DeleteAfter()->isChecked());
    // Puts recording 2 first: edit 510 goes from "Morning" to "Evening", 511 takes "late" and the
    // combiner's order becomes 2.
    dlg.Radio(3263)->click();
    EXPECT_EQ(dlg.Edit(510)->text(), "Evening");
    EXPECT_EQ(dlg.Edit(511)->text(), "late");
    EXPECT_EQ(CCombiner::GetInstance()->GetOrder(), 2);
    return IDCANCEL;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(CombineDialog, AProtectedSourceTurnsDeleteAfterOffAndJapaneseTitlesMustBeSingleByte) {
  VoiceRows rows = Rows();
  scratch.folder.SetProtect(2, 1);
  cardtest::ScopedLanguage japanese(2);
  RunCombine(rows, &scratch.folder, &drive, nullptr, [&](CCombineDlg& dlg) {
    dlg.InitDialog();
    EXPECT_FALSE(dlg.DeleteAfter()->isChecked());
    EXPECT_FALSE(dlg.DeleteAfter()->isEnabled());
    dlg.Edit(511)->setText(QString::fromUtf8("会議"));
    // Zero is neither IDOK nor IDCANCEL, so a result still zero after OnOkButton shows that the
    // dialog was not ended.
    dlg.setResult(0);
    dlg.OnOkButton();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10038});
    return IDCANCEL;
  });
}

// The two texts share the record's title field, counted in the bytes the
// card stores: a Japanese character is two bytes in code page 932, not
// the three of UTF-8, and typing past the room left is not taken.
TEST_F(CombineDialog, TheTitleRoomIsCountedInTheCardsCodePageBytes) {
  VoiceRows rows = Rows();
  ScopedLegacyCodePage cp932(LegacyCodePage::Cp932);
  RunCombine(rows, &scratch.folder, &drive, nullptr, [&](CCombineDlg& dlg) {
    dlg.InitDialog();
    dlg.Edit(511)->setText(QString(150, QChar('x')));  // 199 - 150: 49 bytes left
    MyEdit* first = dlg.Edit(510);
    first->clear();
    first->setFocus();
    auto type = [first](const QString& text) {
      for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(first, &press);
      }
    };
    type(QString(30, QChar(0x4F1A)));  // 会, two bytes each
    // 24 characters take 48 of the 49 bytes; the 25th would need a 50th, so it and the five after
    // it are dropped.
    EXPECT_EQ(first->text(), QString(24, QChar(0x4F1A)));
    type("a");  // the 49th byte still fits
    EXPECT_EQ(first->text(), QString(24, QChar(0x4F1A)) + "a");
    type("b");
    EXPECT_EQ(first->text(), QString(24, QChar(0x4F1A)) + "a");
    return IDCANCEL;
  });
}

}  // namespace
