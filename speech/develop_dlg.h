// CTalvexDevelopDlg: how documents go into a text pad that already holds
// text: replace it (0), insert at the top (1) or append (2). The caller
// reads the choice when the dialog ends with OK.
#pragma once
#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class QRadioButton;

class CTalvexDevelopDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 12433;
  enum Choice : int { kReplace = 0, kInsertAtTop = 1, kAppend = 2 };
  static constexpr int kRadioIds[3] = {12080, 12081, 12082};

  explicit CTalvexDevelopDlg(QWidget* parent = nullptr);
  int GetChoice() const { return m_nChoice; }
  QRadioButton* Radio(int choice) const { return m_radios[choice]; }

 protected:
  bool OnInitDialog() override;

 private:
  CSkinButton m_ok;
  CSkinButton m_cancel;
  QRadioButton* m_radios[3] = {};
  int m_nChoice = kReplace;
};
