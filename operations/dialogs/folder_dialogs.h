// The small dialogs that name new folders: a card folder's title and
// reading (CNewCardFolderDlg, template 123), a new PC folder, which the
// dialog makes itself (CNewPcFolderDlg, 124), and the four card folders of
// a new card medium (CFolderNamesDlg, 125).
#pragma once
#include <QLabel>
#include <array>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"

class CNewCardFolderDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CNewCardFolderDlg(QWidget* parent = nullptr);
  void SetFolderNumber(int number) { m_nNumber = number; }
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetReading() const { return m_strReading; }
  MyEdit* TitleEdit() { return &m_title; }
  MyEdit* ReadingEdit() { return &m_reading; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  MyEdit m_reading;  // 396
  MyEdit m_title;    // 395
  QLabel m_titleLabel, m_readingLabel;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  int m_nNumber = 1;
  std::string m_strTitle;
  std::string m_strReading;
};

class CNewPcFolderDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CNewPcFolderDlg(QWidget* parent = nullptr);
  void SetParentFolder(const std::string& folder) { m_strParent = folder; }
  // The folder made, after IDOK.
  const std::string& GetPath() const { return m_strPath; }
  MyEdit* NameEdit() { return &m_name; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  MyEdit m_name;  // 395
  QLabel m_label;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  std::string m_strParent;
  std::string m_strPath;
};

// Runs CNewPcFolderDlg below a parent folder: IDOK with the folder made.
int RunNewPcFolder(QWidget* parent, const std::string& parentFolder, std::string& created);

class CFolderNamesDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CFolderNamesDlg(QWidget* parent = nullptr);
  // Folder i (0 to 3) after IDOK.
  const std::string& GetTitle(int i) const { return m_titles[static_cast<size_t>(i)]; }
  const std::string& GetReading(int i) const { return m_readings[static_cast<size_t>(i)]; }
  // Edits 395 to 402: title of folder i is 395 + 2i, its reading 396 + 2i.
  MyEdit* Edit(int id);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::array<MyEdit, 8> m_edits;
  std::array<QLabel, 6> m_labels;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  std::array<std::string, 4> m_titles;
  std::array<std::string, 4> m_readings;
};
