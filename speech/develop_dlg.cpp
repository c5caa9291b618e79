/*
 * Builds three stacked radio buttons whose clicks store the choice, and places the skinned buttons
 * when the dialog starts.
 */
#include "speech/develop_dlg.h"

#include <QRadioButton>

#include "foundation/controls/skin.h"

CTalvexDevelopDlg::CTalvexDevelopDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  int y = 24;
  for (int choice = 0; choice < 3; ++choice) {
    auto* radio = new QRadioButton(ctl::DialogText(kTemplate, kRadioIds[choice]), this);
    ctl::SetCtrlId(radio, kRadioIds[choice]);
    radio->move(28, y);
    radio->adjustSize();
    y += 28;
    connect(radio, &QRadioButton::clicked, this, [this, choice] { m_nChoice = choice; });
    m_radios[choice] = radio;
  }
  setFixedSize(320, y + 20 + 46);
}

bool CTalvexDevelopDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  // Checking by code emits no clicked signal, so m_nChoice stays untouched; its initial kReplace
  // already matches this button.
  m_radios[kReplace]->setChecked(true);
  return true;
}
