/*
 * Drives the folder and codec dialogs without running them modally. InitDialog fills the controls,
 * the test edits them, and PressOk calls the OK handler and reads the result. MessageBoxScript
 * stands in for the message boxes and records their ids, so a refusal shows as result 0 with the
 * expected id last in the list. The same dialog object is often pressed several times, so edits
 * and language carry over from one step to the next.
 */
#include "operations/dialogs/folder_dialogs.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "media/card/tests/card_fixture.h"
#include "operations/dialogs/codec_choice_dlg.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace {

// Presses OK of an initialised dialog; the dialog's result (0 while it stays open).
int PressOk(MyDialog& dlg) {
  // Clears the result of an earlier press; otherwise an old IDOK would pass for a new acceptance.
  dlg.setResult(0);
  dlg.OnOkButton();
  return dlg.result();
}

}  // namespace

TEST(NewCardFolderDlg, ProposesNumberedNamesAndRefusesEmptyAndDoubleByteTitles) {
  orv::MessageBoxScript boxes;
  CNewCardFolderDlg dlg;
  dlg.SetFolderNumber(7);
  dlg.InitDialog();
  EXPECT_EQ(dlg.TitleEdit()->text().toStdString(), orv::LoadStr(10101) + "7");
  EXPECT_EQ(dlg.ReadingEdit()->text().toStdString(), orv::LoadStr(10102) + "7");

  // A 33rd character cannot be typed.
  dlg.TitleEdit()->setText(QString(32, 'A'));
  // setText leaves the cursor at the end, so this B would be appended as character 33.
  QTest::keyClick(dlg.TitleEdit(), Qt::Key_B);
  EXPECT_EQ(dlg.TitleEdit()->text(), QString(32, 'A'));

  dlg.TitleEdit()->clear();
  EXPECT_EQ(PressOk(dlg), 0);
  EXPECT_EQ(boxes.ids().back(), 10210);

  {
    // The dialog was initialised before the language changed, so these refusals show that the OK
    // handler looks at the language at each press.
    cardtest::ScopedLanguage japanese(2);
    dlg.TitleEdit()->setText(QString::fromUtf8("会議"));
    EXPECT_EQ(PressOk(dlg), 0);
    EXPECT_EQ(boxes.ids().back(), 12412);
    dlg.TitleEdit()->setText("Talks");
    dlg.ReadingEdit()->clear();
    EXPECT_EQ(PressOk(dlg), 0);  // the reading is needed in Japanese
    EXPECT_EQ(boxes.ids().back(), 10210);
  }

  // Elsewhere an empty reading is fine.
  EXPECT_EQ(PressOk(dlg), IDOK);
  // The title and the empty reading are those left over from the Japanese block; only the language
  // has changed since their refusal.
  EXPECT_EQ(dlg.GetTitle(), "Talks");
  EXPECT_EQ(dlg.GetReading(), "");
}

TEST(NewPcFolderDlg, MakesTheFolderAndRefusesTakenNamesAndNamesThatLeadElsewhere) {
  orv::MessageBoxScript boxes;
  orv::test::TempDir parent;
  std::string base = orv::LoadStr(10103);
  // With the plain name and "(2)" both taken, the proposal must move on to "(3)"; there is no
  // "(1)" in this series.
  parent.Folder(base);
  parent.Folder(base + " (2)");
  CNewPcFolderDlg dlg;
  dlg.SetParentFolder(parent.path() + "/");
  dlg.InitDialog();
  EXPECT_EQ(dlg.NameEdit()->text().toStdString(), base + " (3)");

  struct Case {
    std::string name;
    int message;
  } refused[] = {{base, 10036}, {"../outside", 10732}, {"a/b", 10732}, {"..", 10732}};
  for (const Case& c : refused) {
    dlg.NameEdit()->setText(QString::fromStdString(c.name));
    EXPECT_EQ(PressOk(dlg), 0) << c.name;
    EXPECT_EQ(boxes.ids().back(), c.message) << c.name;
  }
  // A message alone would not prove that nothing was made beside the parent folder.
  EXPECT_FALSE(fs::exists(parent.path() + "/../outside"));

  dlg.NameEdit()->setText("Lectures");
  EXPECT_EQ(PressOk(dlg), IDOK);
  EXPECT_EQ(dlg.GetPath(), parent.path() + "/Lectures");
  EXPECT_TRUE(fs::is_directory(dlg.GetPath()));
}

TEST(FolderNamesDlg, FourDefaultTitlesAndTheRefusalStopsAtTheFolderConcerned) {
  orv::MessageBoxScript boxes;
  CFolderNamesDlg dlg;
  dlg.InitDialog();
  for (int i = 0; i < 4; ++i) {
    // Titles have the odd ids 395 to 401 and readings the even ids 396 to 402, so 399 is the title
    // with index 2.
    EXPECT_EQ(dlg.Edit(395 + 2 * i)->text().toStdString(), orv::LoadStr(10101) + std::to_string(i + 1));
    EXPECT_TRUE(dlg.Edit(396 + 2 * i)->text().isEmpty());  // readings only in Japanese
  }
  dlg.Edit(399)->clear();
  EXPECT_EQ(PressOk(dlg), 0);
  EXPECT_EQ(boxes.ids().back(), 10210);
  dlg.Edit(399)->setText("Third");
  EXPECT_EQ(PressOk(dlg), IDOK);
  EXPECT_EQ(dlg.GetTitle(2), "Third");
  EXPECT_EQ(dlg.GetReading(3), "");

  cardtest::ScopedLanguage japanese(2);
  CFolderNamesDlg jp;
  jp.InitDialog();
  // 402 is 396 + 2 * 3, the fourth reading, which is filled because this dialog was initialised in
  // Japanese.
  EXPECT_EQ(jp.Edit(402)->text().toStdString(), orv::LoadStr(10102) + "4");
  jp.Edit(397)->setText(QString::fromUtf8("会議"));
  EXPECT_EQ(PressOk(jp), 0);
  EXPECT_EQ(boxes.ids().back(), 10038);
}

TEST(CodecChoiceDlg, OneFormatAloneSetsTheDefaultKind) {
  struct Case {
    // The bits 1, 2 and 4 each stand for one format. A single bit forces its kind, while a sum
    // such as 5 = 1 + 4 returns the earlier kind unchanged.
    int bits, before, after;
  } cases[] = {{1, 3, kCodecAdpcm2}, {2, 3, kCodecG726}, {4, 0, kCodecTrc}, {5, 2, 2}, {7, 0, 0}, {6, 3, 3}};
  for (const Case& c : cases) EXPECT_EQ(codec_choice::DefaultKindFor(c.bits, c.before), c.after) << c.bits;

  orv::MessageBoxScript boxes;
  CCodecChoiceDlg dlg;
  dlg.Prepare(4, kCodecTrc, false);
  dlg.InitDialog();
  EXPECT_TRUE(dlg.Box(236)->isChecked());
  EXPECT_FALSE(dlg.Box(233)->isChecked());
  dlg.Box(236)->setChecked(false);
  EXPECT_EQ(PressOk(dlg), 0);
  EXPECT_EQ(boxes.ids().back(), 10150);
  dlg.Box(233)->setChecked(true);
  dlg.Box(234)->setChecked(true);
  EXPECT_EQ(PressOk(dlg), IDOK);
  // The two boxes ticked give 1 + 2 = 3; the unticked box 236 was the 4 passed to Prepare.
  EXPECT_EQ(dlg.GetUseCodec(), 3);
  EXPECT_EQ(dlg.GetDefaultKind(), kCodecTrc);  // two formats: the kind stays
}

TEST(CodecChoiceDlg, AtTheFirstStartOnlyOkEndsIt) {
  CCodecChoiceDlg dlg;
  dlg.Prepare(2, kCodecAdpcm2, true);
  // The dialog is really shown here, since isVisible is what tells whether Escape, close and the
  // cancel handler were ignored.
  dlg.show();
  QWidget* cancel = ctl::FindCtrl(&dlg, IDC_SKIN_CANCEL);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_TRUE(ctl::FindCtrl(&dlg, 354)->isVisible());
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  dlg.close();
  EXPECT_TRUE(dlg.isVisible());
  dlg.OnCancelButton();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(PressOk(dlg), IDOK);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.GetUseCodec(), 2);
  // Bit 2 stands alone, so OK replaces the prepared ADPCM2 kind by G.726.
  EXPECT_EQ(dlg.GetDefaultKind(), kCodecG726);
}
