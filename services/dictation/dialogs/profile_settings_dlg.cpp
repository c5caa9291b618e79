/*
 * Builds and runs the panel for one profile, named at construction, on top of the dictator it is
 * given. ShowAdaptation works out the state of the adaptation controls from the dictator and
 * m_bCleared, so it runs at start and again after a confirmed clear. Changes stay in the check box
 * and in m_bCleared until OnOK passes them to the dictator, which is why Cancel has nothing to
 * undo.
 */
#include "services/dictation/dialogs/profile_settings_dlg.h"

#include <QDateTime>
#include <QLocale>

#include "foundation/controls/skin.h"
#include "platform/asr/asr.h"
#include "platform/msgbox/msgbox.h"
#include "services/dictation/dictator.h"

namespace {
void Place(QWidget& w, QWidget* parent, int id, int x, int y, int width, int height) {
  w.setParent(parent);
  ctl::SetCtrlId(&w, id);
  w.setGeometry(x, y, width, height);
}
QString Text(int controlId) { return ctl::DialogText(CProfileSettingsDlg::kTemplate, controlId); }
}  // namespace

CProfileSettingsDlg::CProfileSettingsDlg(CDictator* dictator, const std::string& profileName, QWidget* parent)
    : MyDialog(kTemplate, parent),
      m_dictator(dictator),
      m_strProfile(profileName),
      m_ok(IDC_SKIN_OK, this),
      m_cancel(IDC_SKIN_CANCEL, this) {
  Place(m_profile, this, kProfile, 24, 18, 440, 20);
  Place(m_adaptation, this, kAdaptationMade, 24, 50, 440, 40);
  m_adaptation.setWordWrap(true);
  Place(m_use, this, kUseAdaptation, 24, 96, 300, 24);
  m_use.setText(Text(kUseAdaptation));
  Place(m_clear, this, kClear, 324, 94, 140, 28);
  m_clear.setText(Text(kClear));
  Place(m_hint, this, kHint, 24, 130, 440, 54);
  m_hint.setText(Text(kHint));
  m_hint.setWordWrap(true);
  Place(m_words, this, kWords, 24, 192, 440, 20);
  connect(&m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
  setFixedSize(488, 290);
}

bool CProfileSettingsDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_profile.setText(Text(kProfile).arg(QString::fromStdString(m_strProfile)));
  std::string id;
  // Without a dictator, or when the name has no token, the count is 0; id is read only after the
  // lookup has filled it.
  const size_t words =
      m_dictator && m_dictator->FindRecoProfileToken(m_strProfile, id) ? orv::asr::UserWords(id).size() : 0;
  m_words.setText(Text(kWords).arg(words));
  m_use.setChecked(m_dictator && m_dictator->IsAdaptationUsed(m_strProfile));
  // Comes after the tick is set, because it unticks the box again when there is no adaptation.
  ShowAdaptation();
  return true;
}

void CProfileSettingsDlg::ShowAdaptation() {
  QDateTime made;
  // m_bCleared hides an adaptation that still exists until OK, so a confirmed clear shows at once.
  const bool has = !m_bCleared && m_dictator && m_dictator->HasAdaptation(m_strProfile, &made);
  m_adaptation.setText(has ? Text(kAdaptationMade).arg(QLocale().toString(made, QLocale::ShortFormat))
                           : Text(kNoAdaptation));
  m_use.setEnabled(has);
  m_clear.setEnabled(has);
  if (!has) m_use.setChecked(false);
}

void CProfileSettingsDlg::OnClear() {
  if (orv::ShowMessageBoxId(kMsgClearAdaptation, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_bCleared = true;  // made at OK
  ShowAdaptation();
}

void CProfileSettingsDlg::OnOK() {
  if (m_dictator) {
    // A confirmed clear wins over the tick. With no adaptation there is nothing to store, which
    // counts as saved. On a failure the panel stays open with its choices.
    const bool saved = m_bCleared ? m_dictator->ClearAdaptation(m_strProfile)
                                  : !m_dictator->HasAdaptation(m_strProfile) ||
                                        m_dictator->SetAdaptationUsed(m_strProfile, m_use.isChecked());
    if (!saved) {
      orv::ShowMessageBoxId(kMsgSettingsNotSaved, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  MyDialog::OnOK();
}
