// COptionDlg (3296): the work folder and whether the speech library loads
// its default text at start; a button opens the dictation properties.
#pragma once
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"

class CSkinButton;
class QCheckBox;
class QLineEdit;
class QTimer;

// What the dialog asks of the speech parts, installed by them: whether a
// recogniser or a voice is installed, and the dictation properties dialog.
// Without them the button and the check box are disabled.
struct OptionSpeechHooks {
  std::function<bool()> hasRecognizers;
  std::function<bool()> isVoiceInstalled;
  std::function<void(QWidget* parent)> runDictationProperties;
};
void SetOptionSpeechHooks(OptionSpeechHooks hooks);

// The folder picker behind Browse (tests replace it): true with the chosen folder.
using FolderPicker = std::function<bool(QWidget* parent, std::string& folder)>;
void SetFolderPicker(FolderPicker picker);

class COptionDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit COptionDlg(QWidget* parent = nullptr);
  ~COptionDlg() override;

  // In: the flag in force; out after OK: the flag chosen.
  int m_bSpeechDefaultText = 0;
  // Empties the old work folder's own files when the folder changes.
  std::function<void()> cleanOldWorkFolder;

  QLineEdit* FolderEdit() const { return m_edit; }
  QCheckBox* SpeechBox() const { return m_check; }
  CSkinButton* DefaultButton() const { return m_default; }
  CSkinButton* DictationButton() const { return m_dictation; }
  const std::string& DefaultFolder() const { return m_strDefault; }

  void UpdateControls();
  void OnDefaultFolder();
  void OnBrowse();
  void OnDictationProperties();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Refuse(int messageId);

  std::string m_strDefault;
  QLineEdit* m_edit;
  QCheckBox* m_check;
  CSkinButton* m_browse;
  CSkinButton* m_default;
  CSkinButton* m_dictation;
  CSkinButton* m_ok;
  CSkinButton* m_cancel;
  QTimer* m_timer;
};
