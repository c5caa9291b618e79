/*
 * Drives the dictation dialogs through real key presses, clicks and direct handler calls, and
 * checks the profile store behind them as well as what the widgets show. Message boxes are
 * answered from a script, file dialogs are replaced by functions, and sound comes from capture
 * devices moved on by a manual clock, so the results do not hang on a user or a microphone. The
 * store, the dictator and the dictation link are shared by the whole process, so each fixture
 * clears up in TearDown, and tests that change other global state put it back themselves. The
 * auto-title tests work on a made card folder instead.
 */
#include <gtest/gtest.h>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QLabel>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/controls/host.h"
#include "foundation/controls/picture.h"
#include "foundation/controls/skin.h"
#include "foundation/codepage.h"
#include "foundation/strings.h"
#include "media/card/tests/card_fixture.h"
#include "platform/archive/archive.h"
#include "platform/asr/asr.h"
#include "platform/clock/clock.h"
#include "platform/sound/capture/capture.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/popup_menu.h"
#include "platform/testsupport/test_support.h"
#include "services/dictation/dialogs/auto_title_dlg.h"
#include "services/dictation/dialogs/mic_setup_dlg.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dialogs/voice_training_dlg.h"
#include "platform/asr/adaptation.h"
#include "services/dictation/dialogs/profile_settings_dlg.h"
#include "services/dictation/dialogs/tests/scripted_dialog.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

using orv::asr::ProfileStore;

namespace {

// Adds a profile through the dictator and returns the text the list shows for it. "Anna" comes
// back as "Anna(" plus the recogniser's name and ")", which is the form the lookups by name need.
std::string Profile(const std::string& name) {
  CDictator* d = CDictator::GetInstance();
  d->Initialize(nullptr);
  d->AddRecoProfile(nullptr, name);
  return name + "(" + d->GetRecognizerName() + ")";
}

// Takes the texts in row order, so comparing the result checks the order of the list too.
QStringList Items(QListWidget& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
  return items;
}

struct DialogsTest : testing::Test {
  // Answers given here are used up in order by the boxes that come up; ids() tells which messages
  // were shown, and clear() starts a new count between steps.
  orv::MessageBoxScript boxes;
  void TearDown() override {
    CDictator::DeleteInstance();
    CDictationLink::DeleteInstance();
    for (const std::string& id : ProfileStore::List()) ProfileStore::Remove(id);
    // The choosers set by tests capture their locals by reference, so the function must go before
    // a later test could call it.
    dictdlg::SetFileChooser(nullptr);
  }
};

}  // namespace

TEST_F(DialogsTest, PropertiesChooseAProfileAtOnceAndCancelGoesBack) {
  const std::string anna = Profile("Anna"), bert = Profile("Bert");
  // Makes Anna the store's default before the dialog opens, since the dialog takes the default of
  // that moment as the profile to go back to.
  CDictator::GetInstance()->SetRecoProfileByName(anna, true);
  CNotavoxPropertyDlg dlg;
  dlg.SetDictator(CDictator::GetInstance());
  dlg.InitDialog();
  EXPECT_EQ(dlg.Engines().count(), 1);
  EXPECT_EQ(Items(dlg.Profiles()), (QStringList{QString::fromStdString(anna), QString::fromStdString(bert)}));
  EXPECT_TRUE(dlg.Button(CNotavoxPropertyDlg::kDelete)->isEnabled());
  EXPECT_FALSE(dlg.Button(CNotavoxPropertyDlg::kApply)->isEnabled());
  // The handler is called by hand here; the arrow key test below covers the way from the list
  // widget to it.
  dlg.Profiles().setCurrentRow(1);
  dlg.OnProfileChanged();
  EXPECT_EQ(*ProfileStore::Description(ProfileStore::DefaultId()), bert) << "the choice counts at once";
  EXPECT_TRUE(dlg.Button(CNotavoxPropertyDlg::kApply)->isEnabled());
  QTest::keyClick(&dlg, Qt::Key_Escape);
  // The choice had already reached the store, so Cancel has to write the old default back; closing
  // alone would leave Bert in use.
  EXPECT_EQ(*ProfileStore::Description(ProfileStore::DefaultId()), anna) << "Cancel restores the starting profile";
  EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST_F(DialogsTest, CancelClosesEvenWhenTheStartingProfileWasDeleted) {
  const std::string anna = Profile("Anna"), bert = Profile("Bert"), cleo = Profile("Cleo");
  CDictator::GetInstance()->SetRecoProfileByName(anna, true);
  CNotavoxPropertyDlg dlg;
  dlg.InitDialog();
  dlg.show();
  dlg.Profiles().setCurrentRow(1);
  dlg.OnProfileChanged();
  // The starting profile goes (the dictation program, or a delete here).
  CDictator::GetInstance()->RemoveRecoProfile(anna);
  // Cancel would go back to Anna, who no longer exists. That failure must not keep the window
  // open, or the user could not leave the dialog.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST_F(DialogsTest, DeleteNewRenameAndTheEnginesLimits) {
  const std::string anna = Profile("Anna"), bert = Profile("Bert");
  CNotavoxPropertyDlg dlg;
  dlg.InitDialog();
  dlg.show();
  // No: nothing goes, the list is filled again.
  boxes.Answer(IDNO);
  dlg.Profiles().setCurrentRow(0);
  dlg.OnDeleteProfile();
  EXPECT_EQ(dlg.Profiles().count(), 2);
  boxes.Answer(IDYES);
  // The list was filled again after No, so the row is chosen anew before the second try.
  dlg.Profiles().setCurrentRow(0);
  dlg.OnDeleteProfile();
  EXPECT_EQ(Items(dlg.Profiles()), QStringList{QString::fromStdString(bert)});
  EXPECT_FALSE(dlg.Button(CNotavoxPropertyDlg::kDelete)->isEnabled()) << "the last profile stays";

  // A new profile through its dialog.
  // The new profile gets the microphone set-up, then the training.
  const std::vector<int> panels = RunModalsInTurn([&] { dlg.OnNewProfile(); }, [](MyDialog& d) {
    // Called for the dialogs that come up in turn. Only the name dialog is worked here; the set-up
    // and the training are left to the helper and merely noted by their template ids.
    if (d.TemplateId() != CNewProfileDlg::kTemplate) return;
    auto& name = static_cast<CNewProfileDlg&>(d);
    name.NameEdit().setText("   ");
    EXPECT_FALSE(ctl::FindCtrl(&d, IDC_SKIN_OK)->isEnabled()) << "blanks are no name";
    name.NameEdit().setText("Cleo");
    QTest::mouseClick(ctl::FindCtrl(&d, IDC_SKIN_OK), Qt::LeftButton);
  });
  // The training opens only where its speech tools are installed. With them three panels are
  // expected in this order: name, microphone, training; without them the first two.
  const bool canTrain = orv::asr::FindTrainingTools().Complete();
  std::vector<int> expected = {CNewProfileDlg::kTemplate, CMicSetupDlg::kTemplate};
  if (canTrain) expected.push_back(CVoiceTrainingDlg::kTemplate);
  EXPECT_EQ(panels, expected);
  // Anna was deleted and Bert stayed, so Cleo makes two.
  EXPECT_EQ(dlg.Profiles().count(), 2);

  // Renaming in place: its own name is refused, a new one taken.
  boxes.clear();
  dlg.Profiles().setCurrentRow(0);
  CInplaceListEdit same;
  ASSERT_TRUE(same.BeginEdit(&dlg.Profiles()));
  // The editor still holds the item's own text, which counts as a name in use, so the edit reports
  // false and message 11401 comes up.
  EXPECT_FALSE(same.EndEdit(true));
  EXPECT_EQ(boxes.ids(), std::vector<int>{11401});
  dlg.Profiles().setCurrentRow(0);
  CInplaceListEdit rename;
  ASSERT_TRUE(rename.BeginEdit(&dlg.Profiles()));
  rename.Editor()->setText("Dora");
  EXPECT_TRUE(rename.EndEdit(true));
  // The typed text replaces the whole entry: it shows as "Dora", without the recogniser's name
  // that Profile's entries carry.
  EXPECT_TRUE(Items(dlg.Profiles()).contains("Dora"));

  // The training button opens the training; without the speech tools the
  // user is told what to install.
  boxes.clear();
  const std::vector<int> training = RunModalsInTurn(
      [&] { QTest::mouseClick(dlg.Button(CNotavoxPropertyDlg::kTraining), Qt::LeftButton); }, [](MyDialog&) {});
  // Exactly one of the two outcomes is accepted: the training panel with no message, or the
  // message with no panel.
  EXPECT_EQ(training, canTrain ? std::vector<int>{CVoiceTrainingDlg::kTemplate} : std::vector<int>{});
  EXPECT_EQ(boxes.ids(), canTrain ? std::vector<int>{} : std::vector<int>{kMsgCannotTrain});
}

// The program's controls host: the profile list's Rename command edits in place.
struct RenameHost : IControlsHost {
  Deliverable GetDeliverable() const override { return Deliverable::MainProgram; }
  void RenameListBoxItem(MyListBox& box) override { RenameProfileListItem(box); }
};

// Gives an empty text when the default has no description, so a comparison fails cleanly where a
// plain dereference of the optional would be undefined.
std::string DefaultProfileName() { return ProfileStore::Description(ProfileStore::DefaultId()).value_or(""); }

// Clicks on the viewport, since an item view gets its mouse events there and visualItemRect is in
// viewport coordinates. The row must exist.
void ClickRow(QListWidget& list, int row) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
}

TEST_F(DialogsTest, TheArrowKeysChooseAProfileAsAClickDoes) {
  const std::string anna = Profile("Anna"), bert = Profile("Bert");
  // How the dialog is left after the arrow key, and the profile in use then.
  const struct {
    const char* way;
    bool apply;
    int closeButton;
    std::string kept;
  } cases[] = {
      {"OK", false, IDC_SKIN_OK, bert},
      {"Cancel", false, IDC_SKIN_CANCEL, anna},
      {"Apply, then Cancel", true, IDC_SKIN_CANCEL, bert},
  };
  // Anna is made the default again for each round, because the OK round leaves Bert in use and the
  // next one would otherwise start from him.
  for (const auto& c : cases) {
    CDictator::GetInstance()->SetRecoProfileByName(anna, true);
    CNotavoxPropertyDlg dlg;
    dlg.SetDictator(CDictator::GetInstance());
    // InitDialog is not called here: showing the dialog has to fill it, as the current item is
    // read two lines on.
    dlg.show();
    dlg.Profiles().setFocus();
    ASSERT_EQ(dlg.Profiles().currentItem()->text().toStdString(), anna) << c.way;
    QTest::keyClick(&dlg.Profiles(), Qt::Key_Down);
    EXPECT_EQ(DefaultProfileName(), bert) << c.way << ": the key chooses at once";
    EXPECT_TRUE(dlg.Button(CNotavoxPropertyDlg::kApply)->isEnabled()) << c.way;
    // Apply makes Bert the profile to go back to. The third case therefore ends with Bert although
    // it is closed with Cancel, while the second ends with Anna.
    if (c.apply) {
      QTest::mouseClick(dlg.Button(CNotavoxPropertyDlg::kApply), Qt::LeftButton);
      EXPECT_FALSE(dlg.Button(CNotavoxPropertyDlg::kApply)->isEnabled()) << c.way;
    }
    QTest::mouseClick(dlg.Button(c.closeButton), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible()) << c.way;
    EXPECT_EQ(DefaultProfileName(), c.kept) << c.way;
  }
}

TEST_F(DialogsTest, ARenameInPlaceIsTakenByEnterOrAClickElsewhereAndDroppedOtherwise) {
  Profile("Anna");
  Profile("Bert");
  RenameHost host;
  // The list hands its Rename command to the controls host, so without this host the menu entry
  // would not reach the in-place editor.
  ScopedControlsHost useHost(&host);
  CNotavoxPropertyDlg dlg;
  dlg.SetDictator(CDictator::GetInstance());
  dlg.show();
  // The dialog has to be shown already, so this child needs its own show call to take clicks and
  // focus.
  QLineEdit other(&dlg);  // a control beside the list that takes the focus
  other.setGeometry(24, 400, 100, 24);
  other.show();
  QWidget elsewhere;  // another window
  elsewhere.show();
  MyListBox& list = dlg.Profiles();
  const struct {
    const char* way;
    std::function<void(QLineEdit&)> leave;
    bool taken;
  } cases[] = {
      {"Enter", [](QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Return); }, true},
      {"Escape", [](QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Escape); }, false},
      {"a click on the other profile", [&](QLineEdit&) { ClickRow(list, 1); }, true},
      {"a click on the dialog's face", [&](QLineEdit&) { QTest::mouseClick(&dlg, Qt::LeftButton, {}, {440, 10}); },
       true},
      {"a click into another control", [&](QLineEdit&) { QTest::mouseClick(&other, Qt::LeftButton); }, true},
      {"Tab", [](QLineEdit& e) { QTest::keyClick(&e, Qt::Key_Tab); }, false},
      {"another window taking the focus",
       [&](QLineEdit&) {
         // Activating a window takes effect later, through the event loop. Without the wait the
         // checks could run before the editor had lost the focus.
         elsewhere.activateWindow();
         ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
       },
       false},
  };
  // Counts the rounds so that the typed names differ. A name taken in one round stays in the
  // store, and typing it again would be refused as in use.
  int n = 0;
  for (const auto& c : cases) {
    // The round before may have left another window active, and the keys typed below need this
    // one.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dlg; })) << c.way;
    // Row 0 is chosen first, as the edit starts over the selected item; this also undoes the
    // choice of row 1 left by the click on the other profile.
    ClickRow(list, 0);
    const QString before = list.item(0)->text(), name = QString("Name %1").arg(++n);
    // The list's menu starts the edit over the chosen profile.
    orv::test::ChooseFromNextMenu(ctl::String(MyListBox::kRenameCommand));
    // The menu choice is arranged beforehand because the editor is looked for straight after this
    // click, so the menu must have come and gone by then.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(0)).center());
    // Held by a QPointer, as the editor may be deleted while the test still waits on it; the wait
    // below then sees null instead of a dangling pointer.
    QPointer<QLineEdit> editor = list.viewport()->findChild<QLineEdit*>();
    ASSERT_FALSE(editor.isNull()) << c.way;
    // The editor has the keys once the menu has given the window back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor && editor->hasFocus(); })) << c.way;
    EXPECT_EQ(editor->text(), before) << c.way;
    editor->selectAll();
    QTest::keyClicks(editor, name);
    c.leave(*editor);
    // Carries out waiting deferred deletes now. An editor given up with deleteLater would
    // otherwise still be found as a child of the viewport.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list.viewport()->findChild<QLineEdit*>(), nullptr) << c.way << ": the editor goes";
    EXPECT_TRUE(dlg.isVisible()) << c.way << ": only the edit ends";
    EXPECT_EQ(Items(list).contains(name), c.taken) << c.way;
    // The old name is gone exactly when the new one was taken, so a rename must not leave both
    // entries in the list.
    EXPECT_EQ(Items(list).contains(before), !c.taken) << c.way;
    std::string id;
    // Checks the store as well as the list: the typed name must lead to a token only when the edit
    // was taken.
    EXPECT_EQ(CDictator::GetInstance()->FindRecoProfileToken(name.toStdString(), id), c.taken) << c.way;
    // The click that took the name still lands where it was aimed.
    const int chosen = std::string(c.way) == "a click on the other profile" ? 1 : 0;
    EXPECT_EQ(list.currentRow(), chosen) << c.way;
    // The default must follow the chosen row under its present name: after Enter in the first
    // round that is "Name 1", not the old text.
    EXPECT_EQ(DefaultProfileName(), list.item(chosen)->text().toStdString()) << c.way;
  }
  // None of the ways of leaving brings a message, since each typed name was new and not blank.
  EXPECT_TRUE(boxes.ids().empty());
}

// Enter follows the OK button. Blanks leave OK disabled, so nothing happens and nothing is said;
// Anna's name in capitals is refused with 11401, so names differing only in case count as the
// same; Cleo closes the dialog.
TEST_F(DialogsTest, EnterInTheNewProfileNameIsOK) {
  const std::string anna = Profile("Anna");
  // What is typed, whether Enter takes it, and the messages it brings.
  const struct {
    std::string typed;
    bool taken;
    std::vector<int> boxes;
  } cases[] = {
      {"   ", false, {}},
      {QString::fromStdString(anna).toUpper().toStdString(), false, {11401}},
      {"Cleo", true, {}},
  };
  for (const auto& c : cases) {
    boxes.clear();
    CNewProfileDlg dlg;
    dlg.show();
    dlg.activateWindow();
    // The focus arrives with the event loop, and Enter counts as OK only while the name box has
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.NameEdit().hasFocus(); }));
    QTest::keyClicks(&dlg.NameEdit(), QString::fromStdString(c.typed));
    QTest::keyClick(&dlg.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg.isVisible(), !c.taken) << c.typed;
    EXPECT_EQ(boxes.ids(), c.boxes) << c.typed;
    if (c.taken) {
      EXPECT_EQ(dlg.result(), IDOK);
      EXPECT_EQ(dlg.GetName(), c.typed);
    } else {
      // After a refusal the focus must be in the name box again, so the user can correct the name
      // without a click.
      EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.NameEdit().hasFocus(); })) << c.typed;
    }
  }
}

// Runs the same path twice: once closing the properties without a profile, once making Anna on the
// way. The notice must close itself only in the second case.
TEST_F(DialogsTest, TheNoProfileNoticeGoesOnceAProfileIsMadeFromIt) {
  for (const bool make : {false, true}) {
    NoUserDlg notice;
    notice.show();
    // The user answers each dialog as it comes up: in the properties New
    // (when making one) and then OK; the name Anna with Enter; the
    // microphone set-up and the training are closed.
    const std::vector<int> seen = RunModalsInTurn(
        [&] { QTest::mouseClick(ctl::FindCtrl(&notice, NoUserDlg::kOpenProperties), Qt::LeftButton); },
        [&](MyDialog& d) {
          if (auto* properties = qobject_cast<CNotavoxPropertyDlg*>(&d)) {
            // Once the store holds a profile, the other branch presses OK, so New is not pressed
            // twice. The click is queued because New runs further modal dialogs; made directly, it
            // would hold this callback until they had closed.
            if (make && ProfileStore::List().empty())
              QTimer::singleShot(0, properties->Button(CNotavoxPropertyDlg::kNew), &QAbstractButton::click);
            else
              properties->OnOkButton();
          } else if (auto* name = qobject_cast<CNewProfileDlg*>(&d)) {
            QTest::keyClicks(&name->NameEdit(), "Anna");
            QTest::keyClick(&name->NameEdit(), Qt::Key_Return);
            if (name->isVisible()) name->done(-1);  // Enter did not take it
          } else {
            // Closes the set-up and the training with a result that is neither OK nor Cancel, so
            // they cannot hold up the run.
            d.done(-1);
          }
        },
        false);
    // front() and back() below are undefined on an empty list, so an early stop is needed here.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), CNotavoxPropertyDlg::kTemplate);
    // With a profile made, the properties come first, the dialogs opened by New lie between, and
    // the properties come up again at the end. Without one, the same check holds with a single
    // entry.
    EXPECT_EQ(seen.back(), CNotavoxPropertyDlg::kTemplate);
    EXPECT_EQ(ProfileStore::List().size(), make ? 1u : 0u);
    EXPECT_EQ(notice.isVisible(), !make) << "the notice stays only while there is no profile";
    if (make) EXPECT_EQ(notice.result(), IDOK);
  }
}

// A sound input that cannot be opened, as on a machine without a microphone.
struct DeadInput : orv::CaptureDevice {
  // A null buffer is how this device says that it cannot record.
  std::unique_ptr<orv::CaptureBuffer> CreateBuffer(const orv::PcmFormat&, uint32_t) override { return nullptr; }
};

TEST_F(DialogsTest, WithoutASoundInputTheSetUpAndTheTrainingSaySo) {
  const QString hint = ctl::DialogText(CMicSetupDlg::kTemplate, CMicSetupDlg::kHint);
  const QString noInput = ctl::String(CMicSetupDlg::kMsgNoInput);
  const QString cannotRecord = ctl::String(CVoiceTrainingDlg::kMsgNoInput);
  // A missing text resource would load as empty, and the comparisons below could then pass with a
  // blank line on the screen.
  ASSERT_FALSE(noInput.isEmpty());
  ASSERT_FALSE(cannotRecord.isEmpty());
  // Remembers an input that need not be plugged in. It is listed beside the default one, so the
  // box has a second entry to move to.
  ASSERT_TRUE(orv::asr::SetAudioInputName("USB Headset"));
  const struct {
    bool input;
    QString setUp, training;  // the set-up's line under the meter, the training's status
  } cases[] = {{false, noInput, cannotRecord}, {true, hint, QString()}};
  for (const auto& c : cases) {
    std::shared_ptr<orv::CaptureDevice> device;
    // The driven device opens and then gives nothing until it is pumped, so the meter stays at 0
    // in this case too.
    if (c.input) device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven);
    else device = std::make_shared<DeadInput>();
    orv::ScopedCaptureDevice use(device);

    CMicSetupDlg setUp;
    setUp.show();
    EXPECT_EQ(setUp.Hint().text(), c.setUp) << c.input;
    EXPECT_EQ(setUp.Meter().GetLevel(), 0);
    // Another input from the box: said again for it.
    setUp.Inputs().setFocus();
    // Steps away from whichever end is chosen: down from the first entry, up otherwise. A key that
    // could not move would leave the choice unchanged and test nothing.
    QTest::keyClick(&setUp.Inputs(), setUp.Inputs().currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(setUp.Hint().text(), c.setUp) << c.input;

    CVoiceTrainingDlg training("recogniser", "profile");
    training.show();
    EXPECT_EQ(training.Button(CVoiceTrainingDlg::kRecord)->isEnabled(), c.input);
    // With an input the status stays empty; without one it must give the reason why the record
    // button is disabled.
    EXPECT_EQ(training.Status().text(), c.training) << c.input;
    // Past a skipped sentence the line still says why nothing is recorded.
    QTest::mouseClick(training.Button(CVoiceTrainingDlg::kSkip), Qt::LeftButton);
    // Sentences count from 0, so one skip leads to 1. Skipping has to work even where recording
    // does not.
    EXPECT_EQ(training.CurrentSentence(), 1);
    EXPECT_EQ(training.Status().text(), c.training) << c.input;
  }
  // The remembered input is not part of what TearDown clears, so it is set back here for the tests
  // that follow.
  orv::asr::SetAudioInputName("");
}

TEST_F(DialogsTest, PackagesExportAndImportFromTheDialog) {
  const std::string anna = Profile("Anna");
  orv::test::TempDir dir;
  const std::string package = dir.Path("anna.hud");
  // One path serves both directions: the export writes the package there and the import then reads
  // it.
  dictdlg::SetFileChooser([&](QWidget*, bool, const QString&, const std::string&) { return package; });
  CNotavoxPropertyDlg dlg;
  dlg.InitDialog();
  dlg.show();
  boxes.Answer(IDOK);
  dlg.OnExport();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(package)));
  EXPECT_EQ(dictdlg::PackageFolder(), dir.path());
  // The profile is here: asked whether to replace it; No keeps it.
  boxes.clear();
  boxes.Answer(IDOK);
  boxes.Answer(IDNO);
  dlg.OnImport();
  // The first message is answered with OK before the file is chosen, the second asks whether to
  // replace the profile. No ends the import without a further message.
  EXPECT_EQ(boxes.ids(), (std::vector<int>{11431, 11414}));
  EXPECT_EQ(dlg.Profiles().count(), 1);
  boxes.clear();
  boxes.Answer(IDOK);
  boxes.Answer(IDYES);
  dlg.OnImport();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{11431, 11414}));
  // After Yes the list still has one entry, so the import replaced the profile and did not add a
  // second of the same name.
  EXPECT_EQ(Items(dlg.Profiles()), QStringList{QString::fromStdString(anna)});
  // A package of that name whose token is spoiled: the replacement is
  // refused and said so, and Anna's profile stays.
  std::string annaId;
  // The token id is kept for later, since a list that shows the right name would not prove that
  // the same profile is still behind it.
  ASSERT_TRUE(CDictator::GetInstance()->FindRecoProfileToken(anna, annaId));
  {
    // The parts are gathered in a folder of their own, which goes at the end of the block; the
    // finished package lies in dir and stays.
    orv::test::TempDir stage;
    // Differs from Anna's id, so a token left over from the refused import would show up as an
    // extra entry in the store.
    const std::string other = "{0A1B2C3D-0000-4000-8000-0000000000F2}";
    stage.File("Speech/Files/username.txt", anna);
    stage.File("Speech/Files/keyname.txt", "Speech/RecoProfiles/Tokens/" + other);
    stage.File("Speech/Files/reginfo.dat", "[Description\n\x01=\n");
    stage.File("Speech/Files/" + other + "/notes.dat", "x");
    // If the package could not be made, the import would fail for a missing file and the test
    // would pass for the wrong reason.
    ASSERT_TRUE(orv::archive::CreateFromPaths(dir.Path("spoiled.hud"), stage.path(), {"Speech"}));
  }
  dictdlg::SetFileChooser([&](QWidget*, bool, const QString&, const std::string&) { return dir.Path("spoiled.hud"); });
  boxes.clear();
  boxes.Answer(IDOK);
  boxes.Answer(IDYES);
  dlg.OnImport();
  // The replacement was agreed to and then failed, so 11430 follows the question. The old profile
  // may be removed only after the new one has proved usable.
  EXPECT_EQ(boxes.ids(), (std::vector<int>{11431, 11414, 11430}));
  EXPECT_EQ(Items(dlg.Profiles()), QStringList{QString::fromStdString(anna)});
  EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{annaId});
  // Enter on the question is No: the trained profile is not replaced (the
  // spoiled package is not even tried).
  boxes.clear();
  boxes.Answer(IDOK);
  // Only the first box has an answer waiting, so the question falls back to its default button, as
  // it would on Enter.
  dlg.OnImport();
  EXPECT_EQ(boxes.ids(), (std::vector<int>{11431, 11414}));
  // Stops here if the question did not come up, as the next line reads the second box.
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(orv::DefaultAnswer(boxes.shown()[1].type), IDNO);
  EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{annaId});
  dictdlg::SetFileChooser([&](QWidget*, bool, const QString&, const std::string&) { return package; });
  // A damaged package.
  QFile broken(QString::fromStdString(package));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a package");
  broken.close();
  boxes.clear();
  boxes.Answer(IDOK);
  dlg.OnImport();
  // The damaged file fails before its profile name is known, so the replace question 11414 is
  // absent and the failure comes straight after the first message.
  EXPECT_EQ(boxes.ids(), (std::vector<int>{11431, 11430}));
}

TEST_F(DialogsTest, TheProfileChoiceHandsTheReminderBackWhateverClosedIt) {
  Profile("Anna");
  const std::string bert = Profile("Bert");
  OpenUserDlg dlg;
  // The number is both input and result: 2 ticks the second radio button, and the value at closing
  // is what the caller reads back.
  dlg.m_nReminder = 2;
  dlg.InitDialog();
  EXPECT_TRUE(dlg.Radio(2).isChecked());
  EXPECT_EQ(dlg.List().count(), 2);
  // Clicks near the left edge, where the round mark is. The widget can be wider than its text, and
  // a click in the empty part does not press a radio button.
  QTest::mouseClick(&dlg.Radio(3), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(&dlg, Qt::Key_Escape);
  // Escape gives up the choice of a profile, but the reminder changed to 3 is still handed back.
  EXPECT_EQ(dlg.m_nReminder, 3);

  OpenUserDlg pick;
  pick.InitDialog();
  pick.show();
  pick.List().setCurrentRow(0);
  QTest::mouseClick(ctl::FindCtrl(&pick, OpenUserDlg::kOk), Qt::LeftButton);
  EXPECT_EQ(pick.result(), IDOK);
  // Row 0 stands for the first profile in the store's order, and OK makes it the default.
  EXPECT_EQ(ProfileStore::DefaultId(), ProfileStore::List().front());
}

TEST_F(DialogsTest, TheWorkingWindowStopsAndPausesTheDictation) {
  CFileDictation* engine = CFileDictation::GetInstance();
  UserImportingDlg plain;
  // The flags are whether Cancel is offered and whether there is a Pause button; this window has
  // neither.
  plain.Create(11421, false, false);
  EXPECT_FALSE(plain.windowFlags() & Qt::WindowCloseButtonHint);
  QTest::keyClick(&plain, Qt::Key_Escape);
  EXPECT_TRUE(plain.IsCancelled()) << "Escape still cancels";

  UserImportingDlg working;
  working.Create(11421, true, true);
  auto* pause = ctl::FindCtrl(&working, UserImportingDlg::kPause);
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(pause->isVisible());
  // The button switches the shared file dictation between paused and running, so the first click
  // pauses it, the second lets it go on, and the caption is then "Pause" again.
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_TRUE(engine->IsPaused());
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_FALSE(engine->IsPaused());
  EXPECT_EQ(static_cast<QAbstractButton*>(pause)->text(), "Pause");
  // The close request is turned into the cancelled flag and the window stays. The work it stands
  // for may still be running, and its owner has to see IsCancelled and end it.
  working.close();
  EXPECT_TRUE(working.IsCancelled()) << "closing is Cancel when Cancel is offered";
  EXPECT_TRUE(working.isVisible()) << "the owner ends the window";
}

TEST_F(DialogsTest, NoProfileNoticeOpensTheProperties) {
  NoUserDlg notice;
  notice.InitDialog();
  RunScripted([&] { notice.OnOpenProperties(); return 0; },
              [](MyDialog& d) { EXPECT_EQ(d.TemplateId(), CNotavoxPropertyDlg::kTemplate); });
  // The link's prompts go to these dialogs.
  RegisterDictationDialogs();
  int reminder = 2;
  RunScripted([&] { return DictationPrompts().ChooseProfile(nullptr, reminder); },
              [](MyDialog& d) { EXPECT_EQ(d.TemplateId(), OpenUserDlg::kTemplate); });
  // The prompts are global, so they are taken out again or later tests would open these dialogs.
  SetDictationPrompts(nullptr);
}

TEST_F(DialogsTest, TheMicrophoneSetUpMetersTheInputAndKeepsTheChoiceOnlyOnOK) {
  // A loud half-scale tone, then silence, from a driven input.
  std::vector<int16_t> tone(orv::asr::Recognizer::kSampleRate / 4);
  // The sign changes after every 20 samples. 16384 is half of the 32768 that 16-bit sound can
  // reach, so the meter should read 50 per cent. The tone lasts a quarter of a second, or 250 ms.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 ? 16384 : -16384;
  std::vector<uint8_t> bytes(tone.size() * 2);
  std::memcpy(bytes.data(), tone.data(), bytes.size());
  orv::ManualClock clock;
  orv::ScopedClock useClock(&clock);

  // An input remembered from before that is not plugged in now.
  ASSERT_TRUE(orv::asr::SetAudioInputName("USB Headset"));
  // Cancel goes first. OK changes the remembered input, and the checks at the start of a round
  // still expect the headset to be chosen.
  for (const bool ok : {false, true}) {
    auto device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, bytes);
    orv::ScopedCaptureDevice input(device);
    RunScripted([] { return CMicSetupDlg().DoModal(); }, [&](MyDialog& d) {
      // A cast to a reference throws when some other dialog has come up, so the rest never runs on
      // the wrong type.
      auto& dlg = dynamic_cast<CMicSetupDlg&>(d);
      ASSERT_GE(dlg.Inputs().count(), 2);
      EXPECT_EQ(dlg.ChosenInput(), "USB Headset") << "the remembered input stays listed and chosen";
      EXPECT_EQ(dlg.Inputs().itemData(0).toString(), "") << "the default input comes first";
      // The order is fixed: the clock sets how much sound is due, Pump delivers it, and OnTimer
      // then reads the level.
      clock.Advance(100);
      device->Pump();
      dlg.OnTimer();
      EXPECT_EQ(dlg.Meter().GetLevel(), ctl::LevelSegments(50)) << "half scale";
      // Goes from 100 to 600 ms, while the tone ends at 250 ms. This reading still contains some
      // of the tone, so the level is checked only after the next one.
      clock.Advance(500);  // past the tone
      device->Pump();
      dlg.OnTimer();
      clock.Advance(100);  // silence only
      device->Pump();
      dlg.OnTimer();
      EXPECT_EQ(dlg.Meter().GetLevel(), 0);
      // Chooses the default input. The choice must stay in the dialog until it is closed, which
      // the check after the run proves both ways.
      dlg.Inputs().setCurrentIndex(0);
      dlg.OnInputChanged();
      if (ok) dlg.OnOkButton();
      else dlg.OnCancelButton();
    });
    EXPECT_EQ(orv::asr::AudioInputName(), ok ? "" : "USB Headset") << (ok ? "OK" : "Cancel");
  }
  // The properties' microphone button opens it too.
  CNotavoxPropertyDlg properties;
  properties.SetDictator(CDictator::GetInstance());
  bool opened = false;
  RunScripted([&] { properties.OnPanel(CNotavoxPropertyDlg::kMicrophone); return 0; },
              [&](MyDialog& d) { opened = d.TemplateId() == CMicSetupDlg::kTemplate; });
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.ids().empty()) << "no message instead of the panel";
}

// A loud half-scale tone, a quarter of a second at the recogniser's rate.
std::vector<uint8_t> HalfScaleTone() {
  std::vector<int16_t> tone(orv::asr::Recognizer::kSampleRate / 4);
  // The same wave as in the test above: 20 samples at minus 16384, then 20 at plus 16384, and so
  // on.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 ? 16384 : -16384;
  std::vector<uint8_t> bytes(tone.size() * 2);
  std::memcpy(bytes.data(), tone.data(), bytes.size());
  return bytes;
}

TEST_F(DialogsTest, ThePropertiesMeterTheDictationInputWhileTheyAreOpen) {
  orv::ManualClock clock;
  orv::ScopedClock useClock(&clock);
  auto device = std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, HalfScaleTone());
  orv::ScopedCaptureDevice input(device);
  CDictator* dictator = CDictator::GetInstance();
  if (!dictator->Initialize(nullptr)) GTEST_SKIP() << "the recogniser is not installed";
  {
    // The inner block ends the dialog's life before the input is looked at again, since letting
    // the input go is part of what is tested.
    CNotavoxPropertyDlg dlg;
    dlg.SetDictator(dictator);
    dlg.InitDialog();
    dlg.show();
    EXPECT_EQ(dlg.LevelLabel().text(), "Microphone level:");
    EXPECT_TRUE(dlg.LevelLabel().isVisible());
    EXPECT_TRUE(dlg.Meter().isVisible());
    EXPECT_FALSE(dlg.LevelLabel().geometry().intersects(dlg.Meter().geometry()));
    // The second step covers 100 to 600 ms and is mostly silence, yet 50 per cent is expected
    // because the tone runs to 250 ms: a reading shows the loudest sound since the last one. The
    // third step holds silence alone and gives 0.
    const struct {
      int advanceMs, level;
    } steps[] = {{100, ctl::LevelSegments(50)}, {500, ctl::LevelSegments(50)}, {100, 0}};
    for (const auto& step : steps) {
      clock.Advance(step.advanceMs);
      device->Pump();
      dlg.OnTimer();
      EXPECT_EQ(dlg.Meter().GetLevel(), step.level) << step.advanceMs;
    }
  }
  // Closed, the dialog lets the input go.
  const uint64_t delivered = device->Delivered();
  clock.Advance(1000);
  device->Pump();
  // A whole second passes and the device is pumped, but nothing more is handed out, so no buffer
  // was left recording.
  EXPECT_EQ(device->Delivered(), delivered);
  EXPECT_EQ(dictator->GetAudioLevel(), 0);
}

TEST_F(DialogsTest, TheAudioInputButtonNeedsAMixerProgram) {
  orv::test::TempDir withMixer, without;
  // A small script under the mixer's name is enough, as the test only asks whether the button is
  // enabled and does not press it.
  const std::string mixer = withMixer.File("pavucontrol", std::string("#!/bin/sh\nexit 0\n"));
  std::filesystem::permissions(mixer, std::filesystem::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  // PATH holds just the one folder in each round, so a mixer installed on the machine cannot
  // change the result.
  for (const auto& [folder, enabled] : {std::pair{withMixer.path(), true}, std::pair{without.path(), false}}) {
    qputenv("PATH", QByteArray::fromStdString(folder));
    CNotavoxPropertyDlg dlg;
    dlg.SetDictator(CDictator::GetInstance());
    dlg.InitDialog();
    EXPECT_EQ(dlg.Button(CNotavoxPropertyDlg::kAudioInput)->isEnabled(), enabled) << folder;
  }
  // PATH belongs to the whole process, so the saved value is put back for later tests.
  qputenv("PATH", path);
}

TEST_F(DialogsTest, ThePropertiesButtonOpensTheProfilesSettingsToUseOrClearItsAdaptation) {
  const std::string anna = Profile("Anna");
  CDictator* dictator = CDictator::GetInstance();
  std::string id;
  ASSERT_TRUE(dictator->FindRecoProfileToken(anna, id));
  // An adaptation as voice training leaves it: the profile's data file
  // mllr_matrix (its content is never read while it is not used).
  const std::string relative = "Speech/Files/" + id + "/mllr_matrix";
  const std::string file = orv::asr::DataFolder() + relative;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the store is told about it.
  std::ofstream(file) << "not a transform";
  ASSERT_TRUE(ProfileStore::AddDataFile(id, relative));
  ASSERT_TRUE(dictator->SetRecoProfileByName(anna, true));

  CNotavoxPropertyDlg dlg;
  dlg.SetDictator(dictator);
  dlg.InitDialog();
  dlg.show();
  ASSERT_TRUE(dlg.Profiles().currentItem());
  ASSERT_TRUE(dlg.Button(CNotavoxPropertyDlg::kProperties)->isEnabled());
  // Each round opens the panel from the button, acts and ends it.
  struct Seen {
    bool has = false, checked = false, clearable = false;
  };
  // Presses the button, notes how the panel's controls stand on opening, and only then lets act
  // work it, because act ends the panel. The state returned is therefore what the earlier rounds
  // left behind.
  const auto round = [&](const std::function<void(CProfileSettingsDlg&)>& act) {
    Seen seen;
    bool opened = false;
    RunScripted([&] { QTest::mouseClick(dlg.Button(CNotavoxPropertyDlg::kProperties), Qt::LeftButton); return 0; },
                [&](MyDialog& d) {
                  auto* panel = dynamic_cast<CProfileSettingsDlg*>(&d);
                  // This stops only the callback. opened then stays false, so the check after the
                  // run reports the round as well.
                  ASSERT_NE(panel, nullptr);
                  opened = true;
                  seen = {panel->UseAdaptation().isEnabled(), panel->UseAdaptation().isChecked(),
                          panel->ClearButton().isEnabled()};
                  act(*panel);
                });
    EXPECT_TRUE(opened);
    return seen;
  };
  // Switched off and cancelled: nothing changes.
  Seen seen = round([](CProfileSettingsDlg& p) {
    p.UseAdaptation().setChecked(false);
    p.OnCancelButton();
  });
  // The adaptation counts as used without having been switched on, so a new one is in force from
  // the start.
  EXPECT_TRUE(seen.has && seen.checked && seen.clearable);
  EXPECT_TRUE(dictator->IsAdaptationUsed(anna));
  // Switched off with OK: the recogniser opens the profile without it.
  round([](CProfileSettingsDlg& p) {
    p.UseAdaptation().setChecked(false);
    p.OnOkButton();
  });
  EXPECT_FALSE(dictator->IsAdaptationUsed(anna));
  // Switching off must keep the file, or the user could not switch the adaptation on again without
  // new training.
  EXPECT_TRUE(std::filesystem::exists(file));
  // The file does not hold a real transform, so opening the recogniser with it switched off must
  // work without its content.
  EXPECT_NE(orv::asr::Recognizer::Open(orv::asr::DefaultRecognizerId(), id), nullptr);
  // Cleared: asked first; No keeps it, Yes deletes it at OK.
  seen = round([&](CProfileSettingsDlg& p) {
    boxes.Answer(IDNO);
    p.ClearButton().click();
    EXPECT_TRUE(p.ClearButton().isEnabled());
    boxes.Answer(IDYES);
    p.ClearButton().click();
    EXPECT_FALSE(p.ClearButton().isEnabled());
    EXPECT_FALSE(p.UseAdaptation().isEnabled());
    EXPECT_TRUE(std::filesystem::exists(file)) << "deleted only at OK";
    p.OnOkButton();
  });
  // The tick is still off on opening, which shows that the earlier OK was stored with the profile
  // and not just held in the panel.
  EXPECT_TRUE(seen.has && !seen.checked);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{CProfileSettingsDlg::kMsgClearAdaptation,
                                           CProfileSettingsDlg::kMsgClearAdaptation}));
  EXPECT_FALSE(std::filesystem::exists(file));
  const std::vector<std::string> files = ProfileStore::DataFiles(id);
  EXPECT_EQ(std::count(files.begin(), files.end(), relative), 0) << "the entry goes with the file";
  // Without an adaptation there is nothing to use or clear.
  seen = round([](CProfileSettingsDlg& p) {
    EXPECT_EQ(p.AdaptationText().text().toStdString(),
              orv::LoadStr(ctl::DialogTextId(CProfileSettingsDlg::kTemplate, CProfileSettingsDlg::kNoAdaptation)));
    p.OnOkButton();
  });
  // After the clear, both the check box and the button are disabled on opening.
  EXPECT_FALSE(seen.has || seen.clearable);
}

// --- Auto-titles ---------------------------------------------------------------------

struct AutoTitleDialogTest : cardtest::MadeFolderTest {
  AutoTitleContext context;
  // Makes a folder with two titled records and their voice files, opens it, and lists both in the
  // context as the rows to be titled.
  void SetUp() override {
    cardtest::MadeFolderTest::SetUp();
    context.driveRoot = card.RootSlash();
    cardtest::Record one = cardtest::CardRecord(1, 0, 1000, 512), two = cardtest::CardRecord(2, 0, 1000, 512);
    card.WriteIndex(folderPath, {cardtest::TitleForm(one, "a", "A"), cardtest::TitleForm(two, "b", "B")});
    card.WriteVoice(folderPath, 1);
    card.WriteVoice(folderPath, 2);
    folder.Open(1, folderPath, 999);
    // A row holds the folder, the record number and the place in the list. Records count from 1
    // and places from 0, so record 2 is at place 1.
    for (int n : {1, 2}) context.rows.push_back({&folder, n, n - 1});
  }
  void TearDown() override {
    CAutoTitle::DeleteInstance();
    CDictator::DeleteInstance();
    CDictationLink::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
};

TEST_F(AutoTitleDialogTest, ModesControlsAndChecks) {
  CAutoTitleDlg dlg(context);
  dlg.InitDialog();
  dlg.show();
  EXPECT_FALSE(dlg.OkButton().isEnabled()) << "no mode chosen yet";
  EXPECT_TRUE(dlg.Radio(CAutoTitleDlg::kRadioIntro).isEnabled()) << "an English recogniser is installed";
  QTest::mouseClick(&dlg.Radio(CAutoTitleDlg::kRadioIntro), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dlg.GetMode(), CAutoTitleDlg::kModeIntro);
  EXPECT_TRUE(dlg.Seconds().isEnabled());
  EXPECT_FALSE(dlg.StartNumber().isEnabled());
  // The seconds keep to the bounds of strings 10378 and 10379.
  EXPECT_EQ(dlg.Seconds().minimum(), 3);
  EXPECT_EQ(dlg.Seconds().maximum(), 30);
  // The box corrects a value outside its bounds by itself: 31 becomes 30, and 2 becomes 3 below.
  dlg.Seconds().setValue(31);
  EXPECT_EQ(dlg.Seconds().value(), 30);
  dlg.Seconds().setValue(2);
  EXPECT_EQ(dlg.Seconds().value(), 3);
  // No label lies over a box.
  for (QLabel* label : dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    for (QWidget* box : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (qobject_cast<QLineEdit*>(box) || qobject_cast<QAbstractSpinBox*>(box))
        EXPECT_FALSE(label->geometry().intersects(box->geometry())) << label->text().toStdString();
  EXPECT_TRUE(boxes.ids().empty());

  QTest::mouseClick(&dlg.Radio(CAutoTitleDlg::kRadioNumber), Qt::LeftButton, {}, QPoint(5, 5));
  dlg.Edit(CAutoTitleDlg::kNumberFirst).setText("Memo ");
  // Numbers run on from the start number through the rows, so record 1 gets "Memo 7" and record 2
  // "Memo 8".
  dlg.StartNumber().setValue(7);
  QTest::mouseClick(&dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), IDOK);
  CVoiceInfo info;
  folder.GetInfo(2, info);
  EXPECT_EQ(info.m_strTitle2, "Memo 8");
}

// In the Japanese interface the first text is kept in single bytes on the
// card: half-width katakana fit, full-width letters and what Shift-JIS cannot
// hold do not (message 10038, and the dialog stays open).
TEST_F(AutoTitleDialogTest, TheFirstTextTakesWhatTheCardHoldsInSingleBytes) {
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"ﾒﾓ", true}, {"ｶﾞｲﾄﾞ-", true}, {"Memo ", true}, {"メモ", false}, {"ＭＥＭＯ", false}, {"Café", false}};
  // The interface language is a global, so the old value is kept here and put back after the loop.
  const int language = g_nUiLanguage;
  g_nUiLanguage = 2;
  context.uiLanguage = 2;
  ScopedLegacyCodePage japaneseCard(LegacyCodePage::Cp932);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    // Read anew in each round, because the cases that are taken change the title of record 1.
    CVoiceInfo before;
    folder.GetInfo(1, before);
    CAutoTitleDlg dlg(context);
    dlg.InitDialog();
    dlg.show();
    QTest::mouseClick(&dlg.Radio(CAutoTitleDlg::kRadioNumber), Qt::LeftButton, {}, QPoint(5, 5));
    dlg.Edit(CAutoTitleDlg::kNumberFirst).setText(QString::fromUtf8(c.text));
    QTest::mouseClick(&dlg.OkButton(), Qt::LeftButton);
    CVoiceInfo after;
    folder.GetInfo(1, after);
    if (c.taken) {
      EXPECT_EQ(dlg.result(), IDOK);
      EXPECT_TRUE(boxes.ids().empty());
      // No start number is set, so numbering begins at 1 and the first row gets the typed text
      // followed by "1".
      EXPECT_EQ(after.m_strTitle, std::string(c.text) + "1");
    } else {
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(boxes.ids(), std::vector<int>{10038});
      // A refused text must leave the card's title alone, so the check has to come before anything
      // is written.
      EXPECT_EQ(after.m_strTitle, before.m_strTitle);
    }
  }
  g_nUiLanguage = language;
}

TEST_F(AutoTitleDialogTest, PicturesOfTheDialogs) {
  const char* folderEnv = std::getenv("ORV_PICTURES");
  if (!folderEnv) GTEST_SKIP() << "set ORV_PICTURES to a folder to get the pictures";
  Profile("Anna");
  static orv::ResourceModule japanese;
  for (const char* language : {"English", "Japanese"}) {
    // Stays null in the English round, so the resources are put back only after the round that
    // changed them.
    orv::ResourceModule* old = nullptr;
    if (std::string(language) == "Japanese") {
      japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
      old = orv::SetCurrentResources(&japanese);
    }
    const QString tag = QString("_") + language;
    CAutoTitleDlg titles(context);
    titles.InitDialog();
    SaveWidgetPicture(titles, folderEnv, "autotitle" + tag, "dictation");
    CNotavoxPropertyDlg props;
    props.InitDialog();
    // Lights part of the meter for the picture, as nothing feeds it here.
    props.Meter().SetLevel(60);
    SaveWidgetPicture(props, folderEnv, "properties" + tag, "dictation");
    // Needs an entry in the list, which is why a profile is made at the top of the test.
    CProfileSettingsDlg settings(CDictator::GetInstance(), props.Profiles().item(0)->text().toStdString());
    settings.InitDialog();
    SaveWidgetPicture(settings, folderEnv, "profilesettings" + tag, "dictation");
    OpenUserDlg choose;
    choose.InitDialog();
    SaveWidgetPicture(choose, folderEnv, "chooseprofile" + tag, "dictation");
    NoUserDlg notice;
    notice.InitDialog();
    SaveWidgetPicture(notice, folderEnv, "noprofile" + tag, "dictation");
    CNewProfileDlg name;
    name.InitDialog();
    SaveWidgetPicture(name, folderEnv, "newprofile" + tag, "dictation");
    UserImportingDlg working;
    working.Create(11421, true, true);
    SaveWidgetPicture(working, folderEnv, "working" + tag, "dictation");
    if (old) orv::SetCurrentResources(old);
  }
  // The TearDown of this fixture does not clear the profile store, so the profile made above is
  // removed here.
  for (const std::string& id : ProfileStore::List()) ProfileStore::Remove(id);
}
