// The titles of a recording the wave editor saves onto the card: a small
// dialog with two edits (title and second title part, or in the Japanese
// interface the reading and the title) that proposes the edited
// recording's titles numbered one further.
#pragma once
#include <QDialog>
#include <string>

#include "media/voice_info.h"

class QLineEdit;

namespace waveedit {

// The next numbered title: "Memo" gives "Memo(1)", "Memo(4)" "Memo(5)",
// "(7)" "(8)"; what follows the first "(" other than its number is
// dropped. An empty text gives the recording's made-up name (`plain` 0:
// in full-width characters).
std::string NextNumberedName(const std::string& text, int plain, const CVoiceInfo& current);

class CSaveTitlesDlg : public QDialog {
  Q_OBJECT
 public:
  enum { kFirstEdit = 5006, kSecondEdit = 5007, kOk = 1135, kCancel = 2010 };
  // Not a single-byte reading (Japanese interface).
  static constexpr int kMsgReadingSingleByte = 10038;

  CSaveTitlesDlg(const CVoiceInfo& current, bool japanese, QWidget* parent = nullptr);

  QLineEdit* Edit(int id) const { return id == kFirstEdit ? m_first : m_second; }
  // Puts the texts typed into the record the new recording takes.
  void Apply(CVoiceInfo& info) const;

 public slots:
  void accept() override;

 private:
  bool m_bJapanese;
  QLineEdit* m_first;
  QLineEdit* m_second;
};

}  // namespace waveedit
