/*
 * Lets the user settle the order and texts of two recordings to be joined, then runs the join.
 * RunCombine prepares the shared combiner and hands it to the dialog before it runs, since
 * OnInitDialog fills the controls from it. Order and Delete After go to the combiner as they are
 * clicked, the texts only in OnOK, which also starts the join. Success is read from the combiner
 * afterwards, not from the dialog's result.
 */
#include "operations/dialogs/combine_dlg.h"

#include <algorithm>

#include "foundation/codepage.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "operations/combiner.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kTemplate = 131;
constexpr int kEditA = 510, kEditB = 511, kDeleteAfter = 500, kOrder1 = 3262, kOrder2 = 3263;
constexpr int kMsgDoubleByte = 10038;
constexpr int kPicture1 = 5010, kPictureBitmap1 = 3267;
}  // namespace

CCombineDlg::CCombineDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  // Two columns, one per recording, each headed by its picture, then the
  // result's texts.
  for (int i = 0; i < 2; ++i) {
    QLabel& picture = m_pictures[static_cast<size_t>(i)];
    picture.setParent(this);
    ctl::SetCtrlId(&picture, kPicture1 + i);
    picture.setPixmap(ctl::Bitmap(kPictureBitmap1 + i));
    picture.setGeometry(20 + 230 * i, 12, 29, 22);
    QLabel& head = m_heads[static_cast<size_t>(i)];
    head.setParent(this);
    // A template without a text for this heading gives the plain number, 1 or 2.
    head.setText(ctl::DialogText(kTemplate, 503 + i).isEmpty() ? QString::number(i + 1)
                                                               : ctl::DialogText(kTemplate, 503 + i));
    head.setGeometry(56 + 230 * i, 14, 184, 20);
  }
  for (int i = 0; i < 4; ++i) {
    QLabel& text = m_statics[static_cast<size_t>(i)];
    text.setParent(this);
    ctl::SetCtrlId(&text, 503 + i);
    // The remainder picks the column and the quotient the row: i = 3 lands at x 250, y 62.
    text.setGeometry(20 + 230 * (i % 2), 38 + 24 * (i / 2), 220, 22);
    text.setFrameShape(QFrame::StyledPanel);
  }
  m_order1.setParent(this);
  m_order2.setParent(this);
  ctl::SetCtrlId(&m_order1, kOrder1);
  ctl::SetCtrlId(&m_order2, kOrder2);
  m_order1.setText(ctl::DialogText(kTemplate, kOrder1));
  m_order2.setText(ctl::DialogText(kTemplate, kOrder2));
  m_order1.setGeometry(20, 96, 220, 22);
  m_order2.setGeometry(250, 96, 220, 22);
  // The result's texts, each named by its label (in the Japanese interface
  // the first is the reading and the second the title).
  for (auto [edit, label, id, y] :
       {std::tuple{&m_textA, &m_labels[0], kEditA, 130}, {&m_textB, &m_labels[1], kEditB, 160}}) {
    label->setParent(this);
    label->setText(ctl::DialogText(kTemplate, id));
    label->setBuddy(edit);
    label->setGeometry(20, y, 120, 24);
    edit->setParent(this);
    ctl::SetCtrlId(edit, id);
    edit->setGeometry(144, y, 326, 24);
  }
  m_deleteAfter.setParent(this);
  ctl::SetCtrlId(&m_deleteAfter, kDeleteAfter);
  m_deleteAfter.setText(ctl::DialogText(kTemplate, kDeleteAfter));
  m_deleteAfter.setGeometry(20, 194, 450, 22);
  setFixedSize(490, 280);
  // Qt sends clicked for the user's clicks but not for setChecked, so OnInitDialog has to call
  // FillEdits itself.
  connect(&m_order1, &QRadioButton::clicked, this, [this] { FillEdits(1); });
  connect(&m_order2, &QRadioButton::clicked, this, [this] { FillEdits(2); });
  // The box has already flipped itself when this runs; setting it from the combiner keeps the two
  // in step.
  connect(&m_deleteAfter, &QCheckBox::clicked, this, [this] {
    if (!m_pCombiner) return;
    m_pCombiner->ToggleDeleteAfter();
    m_deleteAfter.setChecked(m_pCombiner->GetDeleteAfter());
  });
  // Each edit may take what the other leaves of the record's title field,
  // counted in the card's code-page bytes: typing past it is not taken.
  for (auto [edit, other, good] : {std::tuple{&m_textA, &m_textB, &m_goodA}, {&m_textB, &m_textA, &m_goodB}}) {
    // textEdited is not sent for setText, so putting the old text back below does not call this
    // handler again.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, other, good](const QString& text) {
      const int limit = m_pCombiner ? m_pCombiner->GetTitleLimit(other->text().toStdString()) : 255;
      if (static_cast<int>(LegacyLength(text.toStdString(), CurrentLegacyCodePage())) <= limit) {
        *good = text;
        return;
      }
      // Worked out before setText, which moves the cursor to the end. With "abcd" and x typed
      // after b, the cursor is at 3 and the text grew by 1, so it returns to 2.
      const int cursor = edit->cursorPosition() - static_cast<int>(text.size() - good->size());
      edit->setText(*good);
      edit->setCursorPosition(std::max(0, cursor));
    });
  }
}

// Loads both edits from the recording that comes first (order 2 means index 1), replacing what was
// typed. The good texts must follow, or a refused key would bring back the other recording's text.
void CCombineDlg::FillEdits(int order) {
  if (!m_pCombiner) return;
  m_pCombiner->SetOrder(order);
  int first = order == 2 ? 1 : 0;
  m_textA.setText(QString::fromStdString(m_pCombiner->FirstText(first)));
  m_textB.setText(QString::fromStdString(m_pCombiner->SecondText(first)));
  m_goodA = m_textA.text();
  m_goodB = m_textB.text();
}

bool CCombineDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  if (!m_pCombiner) return true;
  for (int i = 0; i < 2; ++i) {
    m_statics[static_cast<size_t>(i)].setText(QString::fromStdString(m_pCombiner->FirstText(i)));
    // Entries 0 and 1 hold the first texts and 2 and 3 the second, so each recording fills one
    // column.
    m_statics[static_cast<size_t>(2 + i)].setText(QString::fromStdString(m_pCombiner->SecondText(i)));
  }
  int order = m_pCombiner->GetOrder();
  (order == 2 ? m_order2 : m_order1).setChecked(true);
  FillEdits(order);
  m_deleteAfter.setChecked(m_pCombiner->GetDeleteAfter());
  m_deleteAfter.setEnabled(!m_pCombiner->HasProtected());
  return true;
}

// The double-byte test comes before anything reaches the combiner, so a refusal leaves the dialog
// open with nothing changed there.
void CCombineDlg::OnOK() {
  std::string textB = m_textB.text().toStdString(), textA = m_textA.text().toStdString();
  if (g_nUiLanguage == 2 && HasDoubleByteChars(textB)) {
    ShowErrorMessage(kMsgDoubleByte);
    m_textB.setFocus();
    return;
  }
  if (m_pCombiner) {
    // The lower edit goes in as title 1 and the upper one as title 2. Titles and order must be set
    // before Combine.
    m_pCombiner->SetTitle1(textB);
    m_pCombiner->SetTitle2(textA);
    m_pCombiner->SetOrder(m_order2.isChecked() ? 2 : 1);
    m_pCombiner->Combine();
  }
  EndDialog(IDOK);
}

// IDOK only says that OnOK ran to its end, even if the join failed, so GetSuccess decides the
// result. Cleanup follows a failed join; after Cancel it is skipped, as OnOK alone calls Combine.
int RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive, QWidget* parent,
               const std::function<int(CCombineDlg&)>& run) {
  CCombiner& combiner = *CCombiner::GetInstance();
  combiner.Init(rows, folder, drive);
  CCombineDlg dlg(parent);
  dlg.SetCombiner(&combiner);
  int result = run ? run(dlg) : dlg.DoModal();
  if (result == IDOK && !combiner.GetSuccess()) combiner.Cleanup();
  return result == IDOK && combiner.GetSuccess() ? 1 : 0;
}
