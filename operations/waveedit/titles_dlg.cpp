/*
 * Proposes titles for a recording about to be saved and takes the user's changes to them. The
 * constructor fills both edits from the current record, counting each text one further through
 * NextNumberedName. OK runs accept, which may refuse and keep the dialog open. Nothing is written
 * to a record until Apply copies the edits into the one passed in.
 */
#include "operations/waveedit/titles_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>

#include "foundation/controls/skinbutton.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "media/converter.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace waveedit {

namespace {
QString Text(int id) { return QString::fromStdString(orv::LoadStr(id)); }

// The number right after position `open` (a "("), 0 when none.
int NumberAfter(const std::string& text, size_t open) {
  // An "(" at the very end leaves i equal to the size, so each read below checks the bound first
  // and the result is 0.
  size_t i = open + 1;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  long long n = 0;
  size_t digits = 0;
  // Nine digits at most keep the value, and the one added to it by NextNumberedName, within an
  // int.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
    n = n * 10 + (text[i++] - '0');
    ++digits;
  }
  return digits ? static_cast<int>(negative ? -n : n) : 0;
}
}  // namespace

std::string NextNumberedName(const std::string& text, int plain, const CVoiceInfo& current) {
  if (text.empty()) return MakeRecordingName(current, current.m_nMode, plain);
  size_t open = text.find('(');
  std::string stem = open == std::string::npos ? text : text.substr(0, open);
  // Text without a number counts as 0: "Memo" and "Memo(x)" both become "Memo(1)", while
  // "Memo(-3)" becomes "Memo(-2)".
  int n = open == std::string::npos ? 0 : NumberAfter(text, open);
  return stem + "(" + std::to_string(n + 1) + ")";
}

CSaveTitlesDlg::CSaveTitlesDlg(const CVoiceInfo& current, bool japanese, QWidget* parent)
    : QDialog(parent), m_bJapanese(japanese) {
  setWindowTitle(Text(131160000));
  auto* grid = new QGridLayout(this);
  m_first = new QLineEdit(this);
  m_second = new QLineEdit(this);
  m_first->setObjectName(QString::number(kFirstEdit));
  m_second->setObjectName(QString::number(kSecondEdit));
  m_first->setMinimumWidth(260);
  grid->addWidget(new QLabel(Text(131165006), this), 0, 0);
  grid->addWidget(m_first, 0, 1);
  grid->addWidget(new QLabel(Text(131165007), this), 1, 0);
  grid->addWidget(m_second, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new CSkinButton(kOk, this);
  auto* cancel = new CSkinButton(kCancel, this);
  for (CSkinButton* b : {ok, cancel}) {
    b->LoadBitmapsForId();
    b->setFixedSize(b->sizeHint());
    b->setObjectName(QString::number(b->GetDlgCtrlID()));
    buttons->addWidget(b);
  }
  connect(ok, &QAbstractButton::clicked, this, &CSaveTitlesDlg::accept);
  connect(cancel, &QAbstractButton::clicked, this, &CSaveTitlesDlg::reject);
  grid->addLayout(buttons, 2, 0, 1, 2);
  // Proposals: the edited recording's texts numbered one further.
  if (japanese) {
    m_first->setText(QString::fromStdString(NextNumberedName(current.m_strReading, 0, current)));
    m_second->setText(QString::fromStdString(NextNumberedName(current.m_strTitle, 1, current)));
  } else {
    m_first->setText(QString::fromStdString(NextNumberedName(current.m_strTitle, 1, current)));
    // An empty second part stays blank; NextNumberedName would turn it into a made-up recording
    // name.
    if (!current.m_strTitle2.empty())
      m_second->setText(QString::fromStdString(NextNumberedName(current.m_strTitle2, 1, current)));
  }
  m_first->setFocus();
  m_first->selectAll();
}

void CSaveTitlesDlg::Apply(CVoiceInfo& info) const {
  std::string first = m_first->text().toStdString(), second = m_second->text().toStdString();
  // The edits change meaning with the interface, in the same order as the constructor filled them.
  // The field without an edit, m_strTitle2 or m_strReading, keeps what info already held.
  if (m_bJapanese) {
    info.m_strReading = first;
    info.m_strTitle = second;
  } else {
    info.m_strTitle = first;
    info.m_strTitle2 = second;
  }
}

void CSaveTitlesDlg::accept() {
  // The card keeps readings in single-byte characters.
  if (m_bJapanese && HasDoubleByteChars(m_first->text().toStdString())) {
    orv::ShowMessageBoxId(kMsgReadingSingleByte, MB_OK | MB_ICONERROR);
    m_first->setFocus();
    // Returning before QDialog::accept leaves the dialog open with the typed texts intact.
    return;
  }
  QDialog::accept();
}

}  // namespace waveedit
