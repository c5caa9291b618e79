// CCardFolderListDlg (102): the folder aliases, PC folders holding a card
// tree shown among the drives. Add, edit, delete (with the card tree, after
// asking), reorder, and tick which ones the drive lists offer.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/mydialog.h"
#include "media/card/alias_list.h"
#include "services/dialogs/folder_dialogs.h"

class CCheckListBoxEx;
class CSkinButton;

// The alias folder's card tree: its first card folder exists, or its card
// root holds a card folder numbered 1 to 999.
bool HasCardTree(const std::string& folder);
// Writes alias.dat; a failure is told once (10040 for a full disk, else
// 10045) and the file keeps what it had.
void SaveAliases();

class CCardFolderListDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CCardFolderListDlg(QWidget* parent = nullptr);
  ~CCardFolderListDlg() override;

  // Where Add starts (the controller's "Sound Drive").
  std::string m_strSoundDrive;
  // The controller forgets the drive of a deleted alias (its root with "/").
  std::function<void(const std::string& root)> forgetDrive;
  // After alias.dat was written: the panes refill their drive lists.
  std::function<void()> aliasesSaved;
  // The add and edit dialog (tests replace it): IDOK with the alias filled.
  std::function<int(bool adding, PendingAlias& alias)> runFolderSelect;

  CCheckListBoxEx* List() const { return m_list; }
  CSkinButton* UpButton() const { return m_up; }
  CSkinButton* DownButton() const { return m_down; }

  void OnSelChange();
  void OnUp();
  void OnDown();
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void CollectEntries();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The entry a row's item data points at (null for none).
  std::shared_ptr<AliasEntry> EntryAt(int row) const;
  void Refill(int selected);
  void UpdateArrows();
  int RunFolderSelect(bool adding, PendingAlias& alias);

  AliasEntries m_rows;  // one entry per row, in row order
  CCheckListBoxEx* m_list;
  CSkinButton* m_ok;
  CSkinButton* m_up;
  CSkinButton* m_add;
  CSkinButton* m_down;
  CSkinButton* m_delete;
  CSkinButton* m_edit;
  bool m_bSaved = false;
};
