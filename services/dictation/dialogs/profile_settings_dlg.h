// A recognition profile's own settings, opened from the dictation
// properties: what the recogniser keeps per profile. The speaker adaptation
// that voice training made can be switched off for dictation or deleted;
// the panel also tells how many words of the user's own the profile holds.
// OK makes the changes; Cancel leaves the profile as it was.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class CDictator;

class CProfileSettingsDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11385, kProfile = 100, kAdaptationMade = 101, kNoAdaptation = 102,
                       kUseAdaptation = 103, kClear = 104, kHint = 105, kWords = 106;
  static constexpr int kMsgClearAdaptation = 11481, kMsgSettingsNotSaved = 11482;
  CProfileSettingsDlg(CDictator* dictator, const std::string& profileName, QWidget* parent = nullptr);

  void OnClear();
  QCheckBox& UseAdaptation() { return m_use; }
  QPushButton& ClearButton() { return m_clear; }
  QLabel& AdaptationText() { return m_adaptation; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ShowAdaptation();
  CDictator* m_dictator;
  std::string m_strProfile;
  bool m_bCleared = false;
  QLabel m_profile, m_adaptation, m_hint, m_words;
  QCheckBox m_use;
  QPushButton m_clear;
  CSkinButton m_ok, m_cancel;
};
