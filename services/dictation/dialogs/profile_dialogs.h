// The dictation dialogs: the dictation properties (recogniser and profiles),
// the new-profile name, the no-profile notice, the profile choice before
// dictation, the working window of long speech work, and the in-place
// renaming of a profile in a list.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"

class CDictator;

namespace dictdlg {
// The folder of profile packages the file dialogs start in (the program's
// memory of it for the run; empty at start).
std::string& PackageFolder();
// The file dialogs of the package commands; tests put their own in.
// save: the chosen path to write, else the package to read; "" cancelled.
using FileChooser = std::function<std::string(QWidget* parent, bool save, const QString& title, const std::string& proposed)>;
FileChooser SetFileChooser(FileChooser chooser);
// Where failures of the wrapper are told (they show nothing); the last text.
const std::string& LastDiagnostic();
}  // namespace dictdlg

// Routes the profile prompts of the dictation link and auto-titles to the
// dialogs below (the program calls it once).
void RegisterDictationDialogs();
// The profile list's in-place rename (the controls host's entry).
void RenameProfileListItem(MyListBox& box);

class CNewProfileDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11312, kNameEdit = 5057;
  explicit CNewProfileDlg(QWidget* parent = nullptr);
  const std::string& GetName() const { return m_strName; }
  QLineEdit& NameEdit() { return m_edit; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // Enter in the name box is OK, when OK can be pressed.
  bool PreTranslateKey(QKeyEvent* event, QWidget* focus) override;

 private:
  void UpdateButtons();
  QLabel m_label;
  QLineEdit m_edit;
  CSkinButton m_ok, m_cancel;
  std::string m_strName;
};

class NoUserDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 5018, kOpenProperties = 1195, kClose = 2015, kPicture = 5008, kText = 5009;
  explicit NoUserDlg(QWidget* parent = nullptr);
  void OnOpenProperties();

 protected:
  bool OnInitDialog() override;

 private:
  QLabel m_picture, m_text;
  CSkinButton m_open, m_close;
};

class OpenUserDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11337, kList = 11333, kOk = 2700;
  static constexpr int kRadios[3] = {3264, 3265, 3266};
  explicit OpenUserDlg(QWidget* parent = nullptr);
  int m_nReminder = 1;
  const std::string& GetProfileName() const { return m_strProfile; }
  QListWidget& List() { return m_list; }
  QRadioButton& Radio(int reminder) { return m_radios[reminder - 1]; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QLabel m_label;
  QListWidget m_list;
  QRadioButton m_radios[3];
  CSkinButton m_ok, m_cancel;
  std::string m_strProfile;
};

class UserImportingDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11331, kText = 11332, kPause = 11090;
  explicit UserImportingDlg(QWidget* parent = nullptr);
  // Shows the working window with a text; Cancel and Pause when asked for.
  bool Create(int textId, bool allowCancel, bool withPause);
  bool IsCancelled() const { return m_bCancelled; }
  bool IsPaused() const { return m_bPaused; }
  void OnPause();

 protected:
  void OnCancel() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel m_text;
  CSkinButton m_pause, m_cancel;
  bool m_bAllowCancel = false, m_bCancelled = false, m_bPaused = false;
};

// The in-place editor over a profile list's item.
class CInplaceListEdit : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 100;
  // Lays the editor over the selected item; false without one.
  bool BeginEdit(MyListBox* box);
  // Ends the edit: accepted with the editor's text, or cancelled. False
  // when an accepted name was refused (blank: 11420; in use: 11401).
  bool EndEdit(bool accept);
  QLineEdit* Editor() const { return m_edit; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QLineEdit> m_edit;
  MyListBox* m_box = nullptr;
  std::string m_strOld;
  bool m_bDone = false;
};

class CNotavoxPropertyDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11304, kEngine = 11306, kProfiles = 11307, kMeter = 11308;
  static constexpr int kNew = 1155, kDelete = 1160, kProperties = 1165, kImport = 11065, kExport = 11070,
                       kTraining = 11075, kMicrophone = 11080, kAudioInput = 11085, kApply = 2940;
  explicit CNotavoxPropertyDlg(QWidget* parent = nullptr);
  ~CNotavoxPropertyDlg() override;
  void SetDictator(CDictator* dictator) { m_dictator = dictator; }
  // The recogniser's panels asked for by the wrapper (training, microphone).
  Q_INVOKABLE bool DisplayUI(const QString& panel);

  void OnEngineChanged();
  void OnProfileChanged();
  void OnNewProfile();
  void OnDeleteProfile();
  void OnImport();
  void OnExport();
  void OnApply();
  void OnPanel(int id);
  void OnTimer();
  void FillProfileList();
  bool IsChanged() const;
  QComboBox& Engines() { return m_engines; }
  MyListBox& Profiles() { return m_profiles; }
  CLevelMeter& Meter() { return m_meter; }
  QLabel& LevelLabel() { return m_levelLabel; }
  CSkinButton* Button(int id);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void UpdateButtons();
  void SelectProfileText(const std::string& name);
  QLabel m_engineLabel, m_profileLabel, m_levelLabel;
  QComboBox m_engines;
  MyListBox m_profiles;
  CLevelMeter m_meter;
  std::vector<std::unique_ptr<CSkinButton>> m_buttons;
  QTimer m_timer;
  CDictator* m_dictator = nullptr;
  std::string m_strStartEngine, m_strStartProfile, m_strEngine, m_strProfile;
};
