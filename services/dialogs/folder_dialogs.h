// The folder choice dialogs: a drive combo and a folder tree in which the
// user picks a PC folder (or a mail package file).
//  - CFolderBrowseDlg (111): the mail import's choice of a package file;
//  - CFolderSelectDlg2 (120): the mail export's output folder;
//  - CFolderSelectDlg (119): a folder alias's name and folder, for the
//    card-folder list dialog.
#pragma once
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"

class CDriveComboBox;
class CFolderTreeCtrl;
class CSkinButton;
class QLineEdit;

// The new-folder dialog the folder choice dialogs run for their new-folder
// button: IDOK with the created folder's path. Until one is installed the
// button is disabled.
using NewPcFolderRunner = std::function<int(QWidget* parent, const std::string& parentFolder, std::string& created)>;
void SetNewPcFolderRunner(NewPcFolderRunner runner);
bool HasNewPcFolderRunner();

// What the three dialogs share: the tree, the drive combo, the path box and
// the buttons.
class CFolderChoiceBase : public MyDialog {
  Q_OBJECT
 public:
  CFolderChoiceBase(int templateId, int okId, QWidget* parent);
  ~CFolderChoiceBase() override;

  CFolderTreeCtrl* Tree() const { return m_tree; }
  CDriveComboBox* Combo() const { return m_combo; }
  QLineEdit* PathEdit() const { return m_path; }
  CSkinButton* NewFolderButton() const { return m_newFolder; }

  void OnDriveChanged();
  void OnNewFolder();

 protected:
  // Roots the tree at the path's drive, selects the path and fills the combo.
  void ShowStart(const std::string& path);
  // The tree's selection moved to path.
  virtual void OnTreeSelChanged(const std::string& path) = 0;
  // The path to take at OK: the path box's text (typed, or the tree's
  // selection it shows); an empty box takes the tree's selection. A path
  // that is no folder (nor, with filesToo, a file) is refused with 10012
  // and the dialog stays.
  bool TakePath(bool filesToo, std::string& out);
  // A write-protected drive refuses a new folder (the alias dialog only).
  virtual bool RefusesNewFolderOnProtected() const { return false; }
  void PlaceButtons();

  CSkinButton* m_ok;
  CSkinButton* m_cancel;
  CSkinButton* m_newFolder;
  QLineEdit* m_path;
  CFolderTreeCtrl* m_tree;
  CDriveComboBox* m_combo;
};

class CFolderBrowseDlg : public CFolderChoiceBase {
  Q_OBJECT
 public:
  explicit CFolderBrowseDlg(QWidget* parent = nullptr);
  int m_nMode = 1;
  std::string m_strPath;      // start and result
  std::string m_strSecond;
  std::string m_strFallback;  // the start when the path does not exist

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnTreeSelChanged(const std::string& path) override;
};

class CFolderSelectDlg2 : public CFolderChoiceBase {
  Q_OBJECT
 public:
  explicit CFolderSelectDlg2(QWidget* parent = nullptr);
  int m_nMode = 0;
  std::string m_strPath;
  std::string m_strSecond;    // mode 0: start and result
  std::string m_strFallback;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnTreeSelChanged(const std::string& path) override;
};

// The alias being added or edited, written by CFolderSelectDlg on OK.
struct PendingAlias {
  std::string name;
  std::string path;
  int shown = 1;
};

class CFolderSelectDlg : public CFolderChoiceBase {
  Q_OBJECT
 public:
  explicit CFolderSelectDlg(QWidget* parent = nullptr);
  int m_bAdding = 1;
  PendingAlias* m_pOwner = nullptr;
  std::string m_strPrevName;
  std::string m_strPrevPath;  // adding: the starting folder
  int m_nPrevShown = 1;
  QLineEdit* NameEdit() const { return m_name; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnTreeSelChanged(const std::string& path) override;
  bool RefusesNewFolderOnProtected() const override { return true; }

 private:
  QLineEdit* m_name;
  std::string m_strSelected;
};

// Why an alias's name and folder are refused (0 when they are accepted):
// 10178 no name, 10174 name in use, 10179 no folder, 10175 folder in use,
// 10173 a drive root, 10172 inside a card tree, 10012 no such folder.
int CheckAliasChoice(const std::string& name, const std::string& path, bool adding, const std::string& prevName,
                     const std::string& prevPath);
