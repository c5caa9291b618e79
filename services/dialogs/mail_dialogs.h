// The mail packages' dialogs: CHvcSaveDlg (115) asks where the export
// writes its package, under which name and whether the player program goes
// beside it; CHvcNameDlg (110) asks which package the import reads.
// MailExportDialogs and MailImportDialogs are the engine's IMailExportUi and
// IMailImportUi over them.
#pragma once
#include <string>

#include "foundation/controls/mydialog.h"
#include "services/mail_package.h"

class CSkinButton;
class QCheckBox;
class QLineEdit;

class CHvcSaveDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CHvcSaveDlg(QWidget* parent = nullptr);
  std::string m_strFolder;
  std::string m_strName;
  std::string m_strArchive;
  int m_bAttach = 0;
  // Where Browse starts when the folder is gone (the "Sound Drive").
  std::string m_strFallback;

  QLineEdit* FolderEdit() const { return m_folder; }
  QLineEdit* NameEdit() const { return m_name; }
  QCheckBox* AttachBox() const { return m_attach; }
  void OnBrowse();
  void OnSave();

 protected:
  bool OnInitDialog() override;

 private:
  CSkinButton* m_cancel;
  CSkinButton* m_browse;
  CSkinButton* m_save;
  QLineEdit* m_folder;
  QLineEdit* m_name;
  QCheckBox* m_attach;
};

class CHvcNameDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CHvcNameDlg(QWidget* parent = nullptr);
  std::string m_strPath;
  std::string m_strFallback;

  QLineEdit* PathEdit() const { return m_edit; }
  void OnBrowse();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CSkinButton* m_ok;
  CSkinButton* m_cancel;
  CSkinButton* m_browse;
  QLineEdit* m_edit;
};

class MailExportDialogs : public IMailExportUi {
 public:
  MailExportDialogs(QWidget* parent, std::string soundDrive) : m_parent(parent), m_soundDrive(std::move(soundDrive)) {}
  bool AskSave(MailSaveChoice& choice) override;
  bool OpenFolder(const std::string& folder) override;

 private:
  QWidget* m_parent;
  std::string m_soundDrive;
};

class MailImportDialogs : public IMailImportUi {
 public:
  MailImportDialogs(QWidget* parent, std::string soundDrive) : m_parent(parent), m_soundDrive(std::move(soundDrive)) {}
  bool AskPackage(std::string& path) override;

 private:
  QWidget* m_parent;
  std::string m_soundDrive;
};

// Opens a folder in the desktop's file manager (tests replace it).
using FolderOpener = std::function<bool(const std::string& folder)>;
void SetFolderOpener(FolderOpener opener);
bool OpenFolderInDesktop(const std::string& folder);
