/*
 * Checks the format, rate and warning dialogs, some only built and initialized, others run
 * modally. For a modal run, RunScripted queues an action that works the open dialog with simulated
 * clicks while the test is blocked in DoModal or in a CConversionDialogs call; what the action
 * sees comes back through captured variables. Tests that cover two languages switch the shared
 * current resources and build their dialogs after the switch. Codec masks add up 1 for ADPCM2, 2
 * for G.726 and 4 for TRC.
 */
#include "media/conversion/dialogs/format_dialogs.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "foundation/controls/skinmsgbox.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

// Runs a modal dialog whose end is scripted: once it shows, act gets it.
// A dialog act leaves open is ended with -1, so no test ever waits.
int RunScripted(const std::function<int()>& open, const std::function<void(MyDialog&)>& act) {
  // Queued before open() blocks, so the timer fires inside the dialog's own event loop, when the
  // dialog is the active modal widget.
  QTimer::singleShot(0, [act] {
    QPointer<MyDialog> dlg = qobject_cast<MyDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    QApplication::setActiveWindow(dlg);
    act(*dlg);
    // Waiting one more turn of the event loop lets a close begun in act finish. The dialog is
    // often a local of the call under test and may be gone by then, in which case the QPointer is
    // null.
    QTimer::singleShot(0, [dlg] {
      if (dlg && dlg->isVisible()) dlg->done(-1);
    });
  });
  return open();
}

// When the widget is missing, ASSERT_NE ends only this helper and the calling test goes on. The
// point 6 pixels from the left at mid-height is meant to land on a radio's indicator, and suits a
// button as well.
void Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// Ids come back in the dialog's order from top to bottom, so expected lists must follow 316, 317,
// 320, 318. A radio the dialog lacks is skipped just like a disabled one.
std::vector<int> EnabledRadios(CFormatDlgBase& dlg) {
  std::vector<int> ids;
  for (int id : {316, 317, 320, 318})
    if (QRadioButton* r = dlg.Radio(id); r && r->isEnabled()) ids.push_back(id);
  return ids;
}

int CheckedRadio(CFormatDlgBase& dlg) {
  for (int id : {316, 317, 320, 318})
    if (QRadioButton* r = dlg.Radio(id); r && r->isChecked()) return id;
  return 0;
}

}  // namespace

// A mask of 4 leaves TRC, 3 leaves ADPCM2 and G.726, and 7 leaves all three. Radio 318 needs no
// bit, so it is in every first list; the second dialog does not create it, hence the null check at
// the end.
TEST(FormatDialogs, RadiosByTheCodecsInUse) {
  struct Case {
    int useCodec;
    std::vector<int> first, second;
  } cases[] = {
      {4, {320, 318}, {320}},
      {3, {316, 317, 318}, {316, 317}},
      {7, {316, 317, 320, 318}, {316, 317, 320}},
  };
  for (const Case& c : cases) {
    CFormatSelectDlg first;
    first.SetUseCodec(c.useCodec);
    first.InitDialog();
    EXPECT_EQ(EnabledRadios(first), c.first) << c.useCodec;
    EXPECT_EQ(CheckedRadio(first), 318);
    EXPECT_EQ(first.GetFormat(), kCodecSameAsSource);
    CFormatSelect2Dlg second;
    second.SetUseCodec(c.useCodec);
    second.InitDialog();
    EXPECT_EQ(EnabledRadios(second), c.second) << c.useCodec;
    EXPECT_EQ(second.Radio(318), nullptr);
  }
}

// Mask 5 is ADPCM2 and TRC: the non-IC order tries G.726 first, finds bit 2 missing and takes TRC.
// The last two cases end with nothing chosen, one because the preset flag is off, the other
// because no codec is in use.
TEST(FormatDialogs, TheSecondDialogStartsOnTheFirstCodecInUse) {
  struct Case {
    int useCodec, nonIc, preset, radio, format;
  } cases[] = {
      {7, 0, 1, 320, kCodecTrc}, {7, 1, 1, 317, kCodecG726}, {3, 0, 1, 316, kCodecAdpcm2},
      {5, 1, 1, 320, kCodecTrc}, {7, 0, 0, 0, -1}, {0, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    CFormatSelect2Dlg dlg;
    dlg.SetUseCodec(c.useCodec);
    dlg.SetPreset(c.preset);
    dlg.SetNonIcVariant(c.nonIc);
    dlg.InitDialog();
    EXPECT_EQ(CheckedRadio(dlg), c.radio) << c.useCodec << " " << c.nonIc;
    EXPECT_EQ(dlg.GetFormat(), c.format) << c.useCodec << " " << c.nonIc;
    // OK is there only with a format chosen.
    EXPECT_EQ(dlg.OkButton()->isEnabled(), c.format >= 0) << c.useCodec << " " << c.nonIc;
  }
}

TEST(FormatDialogs, OkWaitsForAChosenFormat) {
  // Nothing preselected: OK cannot end the dialog until a radio is
  // clicked, which then gives its format.
  CConversionDialogs dialogs;
  int format = -1;
  bool okBefore = true, stillOpen = false, okAfter = false;
  int answer = RunScripted([&] { return dialogs.ChooseTargetFormat(3, 0, format) ? 1 : 0; },
                           [&](MyDialog& d) {
                             auto& dlg = static_cast<CFormatDlgBase&>(d);
                             Click(dlg.Radio(317));
                             okAfter = dlg.OkButton()->isEnabled();
                             Click(dlg.OkButton());
                           });
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(format, kCodecG726);
  // Without SetPreset this dialog opens with no choice. The first click goes to a disabled OK and
  // must leave the dialog open; once radio 316 is clicked, OK ends it with IDOK.
  CFormatSelect2Dlg dlg;
  dlg.SetUseCodec(7);
  answer = RunScripted([&] { return dlg.DoModal(); },
                       [&](MyDialog& d) {
                         auto& f = static_cast<CFormatDlgBase&>(d);
                         okBefore = f.OkButton()->isEnabled();
                         Click(f.OkButton());
                         stillOpen = d.isVisible();
                         Click(f.Radio(316));
                         Click(f.OkButton());
                       });
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(dlg.GetFormat(), kCodecAdpcm2);
}

// The window's title is not cut: both format dialogs are as wide as their
// title in a window frame's bold type (11 points at the least) with the
// frame's icon and close button beside it, in English and in Japanese, and
// the OK and Cancel buttons stay inside.
TEST(FormatDialogs, TheTitleFitsTheWindow) {
  orv::ResourceModule japanese;
  japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 11.0));
  struct Case {
    orv::ResourceModule* texts;
    const char* title;
  } cases[] = {{&orv::CurrentResources(), "Format of the new recordings"}, {&japanese, "新しい録音の形式"}};
  for (const Case& c : cases) {
    // The constructors look up the radios' texts and size the window by its title, so the switch
    // has to come before the dialogs are built.
    orv::ResourceModule* previous = orv::SetCurrentResources(c.texts);
    CFormatSelectDlg select;
    CFormatSelect2Dlg select2;
    for (CFormatDlgBase* dlg : {static_cast<CFormatDlgBase*>(&select), static_cast<CFormatDlgBase*>(&select2)}) {
      dlg->InitDialog();
      ASSERT_EQ(dlg->windowTitle(), QString::fromUtf8(c.title));
      EXPECT_GE(dlg->width(), QFontMetrics(titleFont).horizontalAdvance(dlg->windowTitle()) + 120) << c.title;
      EXPECT_LE(dlg->CancelButton()->geometry().right(), dlg->width()) << c.title;
      EXPECT_LT(dlg->OkButton()->geometry().right(), dlg->CancelButton()->geometry().left()) << c.title;
    }
    orv::SetCurrentResources(previous);
  }
}

TEST(FormatDialogs, OkGivesTheClickedFormatAndCancelNothing) {
  CConversionDialogs dialogs;
  int format = -1;
  int answer = RunScripted([&] { return dialogs.ChooseTargetFormat(4, 0, format) ? 1 : 0; },
                           [](MyDialog& d) { Click(static_cast<CFormatDlgBase&>(d).OkButton()); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(format, kCodecSameAsSource);  // OK without a click: the source's own kind
  answer = RunScripted([&] { return dialogs.ChooseTargetFormat(4, 0, format) ? 1 : 0; },
                       [](MyDialog& d) {
                         auto& dlg = static_cast<CFormatDlgBase&>(d);
                         Click(dlg.Radio(320));
                         Click(dlg.OkButton());
                       });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(format, kCodecTrc);
  // The run before left kCodecTrc here, and with mask 7 the next dialog starts on TRC itself;
  // without this reset, a value wrongly written on Cancel would go unnoticed.
  format = -1;
  answer = RunScripted([&] { return dialogs.ChooseTargetFormat(7, 1, format) ? 1 : 0; },
                       [](MyDialog& d) { Click(static_cast<CFormatDlgBase&>(d).CancelButton()); });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(format, -1);
}

TEST(FormatDialogs, MovingTheMouseTakesTheFocusOffTheButtons) {
  CFormatSelectDlg dlg;
  dlg.show();
  // focusWidget reports the focus within the active window, so the dialog is activated before the
  // button gets the focus.
  QApplication::setActiveWindow(&dlg);
  dlg.OkButton()->setFocus();
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  dlg.OnMouseMove(&move);
  EXPECT_EQ(ctl::CtrlId(QApplication::focusWidget()), 356);
}

TEST(RateDialog, EntriesAsTheDialogWritesThem) {
  EXPECT_EQ(convdlg::RateEntryTexts(kRateLP), (std::vector<QString>{" 8KHz 16bit"}));
  EXPECT_EQ(convdlg::RateEntryTexts(kRateSP), (std::vector<QString>{"11KHz 16bit", " 8KHz 16bit"}));
  EXPECT_EQ(convdlg::RateEntryTexts(kRateHQ), (std::vector<QString>{"22KHz 16bit", "16KHz 16bit", "11KHz 16bit"}));
  EXPECT_EQ(convdlg::RateEntryTexts(kRateFQ),
            (std::vector<QString>{"22KHz 16bit", "16KHz 16bit", "11KHz 16bit", "8KHz 16bit"}));
  // The counts must match because CRateDlg::OnOK uses the box's index on OfferedRates; with more
  // texts than rates, it would skip the surplus entries.
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(convdlg::RateEntryTexts(slot).size(), OfferedRates(slot).size());
}

// The arrays are indexed by slot. In the first case only slot 0 is present, yet the disabled boxes
// still report their preselected rates: 8000, 16000 and 16000 for slots 1 to 3. In the second,
// entry 2 of slot 3 is the 11KHz text and gives 11025.
TEST(RateDialog, BoxesByTheModesPresentAndTheirChoices) {
  struct Case {
    std::array<int, 4> present;
    std::array<int, 4> entries;  // -1 leaves the preselection
    std::array<int, 4> rates;
  } cases[] = {
      {{1, 0, 0, 0}, {-1, -1, -1, -1}, {8000, 8000, 16000, 16000}},
      {{1, 1, 1, 1}, {0, 0, 0, 2}, {8000, 11025, 22050, 11025}},
      {{0, 0, 1, 0}, {-1, -1, 3, -1}, {8000, 8000, 8000, 16000}},
  };
  for (const Case& c : cases) {
    CRateDlg dlg;
    RateRequest request;
    request.rowCount = 3;
    request.present = c.present;
    dlg.Prepare(request);
    int answer = RunScripted([&] { return dlg.DoModal(); },
                             [&](MyDialog& d) {
                               auto& rate = static_cast<CRateDlg&>(d);
                               for (int slot = 0; slot < 4; ++slot) {
                                 EXPECT_EQ(rate.Combo(slot)->isEnabled(), c.present[slot] != 0) << slot;
                                 if (c.entries[slot] >= 0) rate.Combo(slot)->setCurrentIndex(c.entries[slot]);
                               }
                               EXPECT_FALSE(rate.NameEdit()->isEnabled());
                               EXPECT_EQ(rate.NameEdit()->text(), ctl::String(10049));
                               Click(ctl::FindCtrl(&rate, IDC_SKIN_OK));
                             });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dlg.GetChoice().rates, c.rates);
    EXPECT_EQ(dlg.GetChoice().bits, (std::array<int, 4>{16, 16, 16, 16}));
  }
}

// With several files the note in the name's place is shown whole, in English
// and in Japanese (whose note is wider than the name box), between the
// boxes above and the buttons below.
TEST(RateDialog, TheNoteForSeveralFilesIsShownWhole) {
  orv::ResourceModule japanese;
  japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
  for (orv::ResourceModule* texts : {&orv::CurrentResources(), &japanese}) {
    orv::ResourceModule* previous = orv::SetCurrentResources(texts);
    const QString note = ctl::String(10049);
    ASSERT_FALSE(note.isEmpty());
    CRateDlg dlg;
    RateRequest request;
    request.rowCount = 2;
    request.present = {1, 1, 1, 1};
    dlg.Prepare(request);
    dlg.InitDialog();
    // A child counts as visible only while its dialog is shown, so this has to come before the
    // search.
    dlg.show();
    // The one child that shows the note, and whether all of it fits.
    std::vector<QWidget*> showing;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
      // The hidden name box holds the same text as the note and must not be counted.
      if (!w->isVisible()) continue;
      auto* label = qobject_cast<QLabel*>(w);
      auto* edit = qobject_cast<QLineEdit*>(w);
      if ((label && label->text() == note) || (edit && edit->text() == note)) showing.push_back(w);
    }
    ASSERT_EQ(showing.size(), 1u) << note.toStdString();
    QWidget* shown = showing[0];
    const QRect inside = shown->contentsRect();
    // A wrapped label has to be tall enough for its text at this width; a widget with a single
    // line has to be wide enough, with 8 pixels to spare.
    if (auto* label = qobject_cast<QLabel*>(shown); label && label->wordWrap())
      EXPECT_LE(label->heightForWidth(inside.width()), inside.height()) << note.toStdString();
    else
      EXPECT_LE(shown->fontMetrics().horizontalAdvance(note) + 8, inside.width()) << note.toStdString();
    EXPECT_GT(shown->y(), dlg.Combo(kRateFQ)->geometry().bottom());
    EXPECT_LT(shown->geometry().bottom(), ctl::FindCtrl(&dlg, IDC_SKIN_OK)->y()) << note.toStdString();
    EXPECT_LE(ctl::FindCtrl(&dlg, IDC_SKIN_OK)->geometry().bottom(), dlg.height());
    dlg.hide();
    orv::SetCurrentResources(previous);
  }
}

TEST(RateDialog, OneRowTakesANameAndRefusesBlanks) {
  // Gives the ids of the message boxes raised during the run: the blank name must bring up 10181
  // once, the accepted name nothing more.
  orv::MessageBoxScript boxes;
  CConversionDialogs dialogs;
  RateRequest request;
  request.rowCount = 1;
  request.present = {0, 1, 0, 0};
  request.proposedName = "001Memo05032004.wav";
  RateChoice choice;
  bool ok = false;
  RunScripted([&] { return ok = dialogs.ChooseExportRates(request, choice); },
              [&](MyDialog& d) {
                auto& rate = static_cast<CRateDlg&>(d);
                EXPECT_TRUE(rate.NameEdit()->isEnabled());
                EXPECT_EQ(rate.NameEdit()->text(), "001Memo05032004.wav");
                rate.NameEdit()->setText("   ");
                Click(ctl::FindCtrl(&rate, IDC_SKIN_OK));
                EXPECT_TRUE(rate.isVisible());  // refused, still open
                rate.NameEdit()->setText("Lecture");
                Click(ctl::FindCtrl(&rate, IDC_SKIN_OK));
              });
  EXPECT_TRUE(ok);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10181});
  EXPECT_EQ(choice.name, "Lecture");
  // The SP box was left alone, so this is its preselected second entry, 8KHz.
  EXPECT_EQ(choice.rates[kRateSP], 8000);
}

// The reminder starts at 1 and must come back as 2 although the answer is No, so it is returned
// apart from the answer. yes starts true, so a false can only come from the call.
TEST(TrcWarning, AsksYesOrNoAndKeepsTheReminderChoice) {
  CConversionDialogs dialogs;
  int reminder = 1;
  bool yes = true;
  RunScripted([&] { return (yes = dialogs.ConfirmTrcWarning("Write TRC?", reminder)) ? 1 : 0; },
              [](MyDialog& d) {
                auto& warn = static_cast<WarnDlg&>(d);
                QTest::mouseClick(warn.Radio(1), Qt::LeftButton, {}, QPoint(6, 8));
                Click(warn.NoButton());
              });
  EXPECT_FALSE(yes);
  EXPECT_EQ(reminder, 2);
}

TEST(ConversionDialogs, RegisteredTheEngineAsksThem) {
  CConversionDialogs& dialogs = RegisterConversionDialogs();
  EXPECT_EQ(&ConversionChooser(), &dialogs);
  // Takes the static instance out again, so that later questions do not open these dialogs;
  // ConversionChooser must then refer to another object.
  SetConversionChooser(nullptr);
  EXPECT_NE(&ConversionChooser(), &dialogs);
}
