// The user's own words: the profile's list of words the recogniser's
// dictionary lacks, each with its pronunciation in the model's phones. A
// word is proposed from the text, its pronunciation from the dictionary or
// espeak-ng's reading; the user may type the phones instead.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class CDictator;

class CWordListDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11360, kWord = 100, kPhones = 101, kList = 102, kAdd = 103, kRemove = 104,
                       kPropose = 105, kHint = 106;
  CWordListDlg(CDictator* dictator, const std::string& word, QWidget* parent = nullptr);

  void OnPropose();
  void OnAdd();
  void OnRemove();
  QLineEdit& WordEdit() { return m_word; }
  QLineEdit& PhonesEdit() { return m_phones; }
  QListWidget& List() { return m_list; }
  QPushButton& AddButton() { return m_add; }
  QPushButton& RemoveButton() { return m_remove; }

 protected:
  bool OnInitDialog() override;

 private:
  void FillList(const std::string& select);
  void UpdateButtons();
  CDictator* m_dictator;
  std::string m_strStartWord;
  QLabel m_wordLabel, m_phonesLabel, m_listLabel, m_hint;
  QLineEdit m_word, m_phones;
  QListWidget m_list;
  QPushButton m_propose, m_add, m_remove;
  CSkinButton m_ok;
};
