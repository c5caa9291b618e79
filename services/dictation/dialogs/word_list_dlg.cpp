/*
 * Lets the user edit a word list kept by CDictator, which does the storing and the pronunciation
 * work. The two edits are the working copy: selecting a row copies its word and phones into them,
 * Propose fills the phones from the word, and Add sends both to the dictator. After a successful
 * Add or an attempted Remove, FillList rebuilds the list from the dictator. A null dictator is
 * allowed: the list stays empty and the three buttons stay disabled.
 */
#include "services/dictation/dialogs/word_list_dlg.h"

#include <QApplication>

#include "foundation/controls/skin.h"
#include "platform/msgbox/msgbox.h"
#include "services/dictation/dictator.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The widgets are members of the dialog, so they are destroyed before its QWidget base and detach
// themselves; Qt does not delete them a second time.
void Place(QWidget& w, QWidget* parent, int id, int x, int y, int width, int height) {
  w.setParent(parent);
  ctl::SetCtrlId(&w, id);
  w.setGeometry(x, y, width, height);
}

// The label takes its text from the id of the control it describes but is not given that id, so
// the id stays with the edit or list itself.
void Label(QLabel& label, QWidget* parent, int controlId, int x, int y, int w) {
  label.setParent(parent);
  label.setText(ctl::DialogText(CWordListDlg::kTemplate, controlId));
  label.setGeometry(x, y, w, 20);
}
}  // namespace

CWordListDlg::CWordListDlg(CDictator* dictator, const std::string& word, QWidget* parent)
    : MyDialog(kTemplate, parent), m_dictator(dictator), m_strStartWord(word), m_ok(IDC_SKIN_OK, this) {
  Label(m_wordLabel, this, kWord, 24, 18, 200);
  Place(m_word, this, kWord, 24, 40, 200, 26);
  m_word.setMaxLength(100);
  Label(m_phonesLabel, this, kPhones, 236, 18, 300);
  Place(m_phones, this, kPhones, 236, 40, 300, 26);
  Place(m_propose, this, kPropose, 236, 72, 140, 28);
  Place(m_add, this, kAdd, 396, 72, 140, 28);
  Place(m_hint, this, kHint, 24, 106, 512, 36);
  m_hint.setText(ctl::DialogText(kTemplate, kHint));
  m_hint.setWordWrap(true);
  Label(m_listLabel, this, kList, 24, 148, 300);
  Place(m_list, this, kList, 24, 170, 512, 180);
  Place(m_remove, this, kRemove, 396, 358, 140, 28);
  m_propose.setText(ctl::DialogText(kTemplate, kPropose));
  m_add.setText(ctl::DialogText(kTemplate, kAdd));
  m_remove.setText(ctl::DialogText(kTemplate, kRemove));
  connect(&m_propose, &QPushButton::clicked, this, [this] { OnPropose(); });
  connect(&m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(&m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(&m_word, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(&m_phones, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // Clearing the list reports row -1, which leaves both edits as they are. After a removal the
  // word and its phones therefore still stand in the edits and can be added again.
  connect(&m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && m_list.item(row)) {
      m_word.setText(m_list.item(row)->data(Qt::UserRole).toString());
      m_phones.setText(m_list.item(row)->data(Qt::UserRole + 1).toString());
    }
    UpdateButtons();
  });
  setFixedSize(560, 450);
}

bool CWordListDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_ok.PlaceCentered();
  FillList(m_strStartWord);
  m_word.setText(Q(m_strStartWord).trimmed());
  // A word already in the list was selected by FillList, which brought its stored phones;
  // proposing then would overwrite them.
  if (!m_word.text().isEmpty() && m_list.currentRow() < 0) OnPropose();
  m_word.setFocus();
  UpdateButtons();
  return true;
}

void CWordListDlg::FillList(const std::string& select) {
  m_list.clear();
  if (!m_dictator) return;
  const std::string wanted = orv::asr::NormalizeWord(select);
  for (const orv::asr::UserWord& w : m_dictator->UserWords()) {
    auto* item = new QListWidgetItem(Q(w.word) + "    " + Q(w.phones), &m_list);
    item->setData(Qt::UserRole, Q(w.word));
    // Both data values must be set before setCurrentItem, because the selection handler reads them
    // at once to fill the edits.
    item->setData(Qt::UserRole + 1, Q(w.phones));
    if (w.word == wanted) m_list.setCurrentItem(item);
  }
}

void CWordListDlg::UpdateButtons() {
  const bool word = !m_word.text().trimmed().isEmpty();
  m_propose.setEnabled(m_dictator && word);
  m_add.setEnabled(m_dictator && word && !m_phones.text().trimmed().isEmpty());
  m_remove.setEnabled(m_dictator && m_list.currentRow() >= 0);
}

void CWordListDlg::OnPropose() {
  if (!m_dictator) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string phones = m_dictator->ProposePronunciation(m_word.text().toStdString());
  QApplication::restoreOverrideCursor();
  m_phones.setText(Q(phones));
}

void CWordListDlg::OnAdd() {
  if (!m_dictator) return;
  int why = 0;
  const std::string word = m_word.text().toStdString();
  // On failure the list and edits stay as typed, and the focus goes to the phones if they were at
  // fault, else to the word.
  if (!m_dictator->AddUserWord(word, m_phones.text().toStdString(), &why)) {
    orv::ShowMessageBoxId(why, MB_OK | MB_ICONEXCLAMATION);
    (why == kMsgBadPhones ? m_phones : m_word).setFocus();
    return;
  }
  FillList(word);
  UpdateButtons();
}

void CWordListDlg::OnRemove() {
  QListWidgetItem* item = m_list.currentItem();
  if (!m_dictator || !item) return;
  if (!m_dictator->RemoveUserWord(item->data(Qt::UserRole).toString().toStdString()))
    orv::ShowMessageBoxId(kMsgWordsNotSaved, MB_OK | MB_ICONEXCLAMATION);
  // The list is read again even when the removal reported a failure, so it shows what the dictator
  // now holds.
  FillList({});
  UpdateButtons();
}
