// Where audio handed back by the text-to-speech or the microphone recorder
// library is stored: the save sheet (CSaveSheetDlg, template 10487) picks
// the device, the card folder, the format and quality and the new
// recording's title and reading; it can make a drive a card medium and add
// card folders. The two name prompts of the wave editor's save: the WAV
// file name in a PC folder (CSave2Dialog, 3117) and the title and reading
// of a new card recording (CSaveDialog, 3116).
//
// Callers use RunSaveSheet: it runs the sheet and hands back the choice.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "media/card/voice_info.h"

class CDriveComboBox;
class CFolderListCtrl;
class CVoiceDrive;
class CVoiceFolder;
class CVoiceListCtrl;

// What the caller tells the sheet.
struct SaveSheetRequest {
  int sourceKind = 0;      // save_sheet::SourceKind
  std::string startRoot;   // the active pane's drive root, "@", or the PC folder
  std::string soundDrive;  // the chosen card drive, used in place of a CD drive
  int useCodec = 0;        // the "Use Codec" bits
  int titleMode = 0;       // the Title Mode outside the Japanese interface
  // The main window's folder lists of ListKind 3, 1 and 0 shown again after
  // the sheet reloaded a drive they may show.
  std::function<void(CVoiceDrive*)> refreshFolderLists;
};

// What the user chose, after IDOK.
struct SaveSheetChoice {
  std::string root;                 // the device's root ("@" for the recorder)
  CVoiceDrive* drive = nullptr;     // owned by the drive table
  CVoiceFolder* folder = nullptr;   // owned by the drive
  int codecKind = 0;                // the kind to store (the recorder's own kind on "@")
  int recMode = 0;                  // RecMode
  std::string title, reading;
};

// The splitter between the sheet's folder and file lists.
class SaveDragButton : public CSkinButton {
  Q_OBJECT
 public:
  static constexpr int kId = 2585;
  explicit SaveDragButton(QWidget* parent = nullptr);
  bool IsDragging() const { return m_bDragging; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ShowPressed(bool pressed);
  bool m_bDragging = false;
  int m_nStartX = 0;
};

class CSaveSheetDlg : public MyDialog {
  Q_OBJECT
 public:
  enum : int {
    kTemplate = 10487, IDC_TITLE = 5006, IDC_READING = 5007, IDC_TYPE = 10491, IDC_QUALITY = 10492,
    IDC_NAME_ON = 6001, IDC_NAME_OFF = 6002, IDC_DEVICE = 242, IDC_NEW_FOLDER = 2030,
  };
  explicit CSaveSheetDlg(QWidget* parent = nullptr);
  ~CSaveSheetDlg() override;
  void SetRequest(const SaveSheetRequest& request) { m_request = request; }
  SaveSheetChoice Choice() const;

  // Runs a dialog the sheet opens (the folder names); tests answer in place of the user.
  using NestedRun = std::function<int(MyDialog&)>;
  void SetNestedRun(NestedRun run) { m_nestedRun = std::move(run); }

  void OnDeviceChanged();
  void OnFolderChanged(bool keep);
  void OnTypeChanged();
  void OnQualityChanged();
  void OnNameMode(bool on);
  void OnNewFolder();
  int MoveSplitter(int dx);

  CVoiceDrive* Device() const { return m_pDrive; }
  CVoiceFolder* Folder() const { return m_pFolder; }
  int Kind() const { return m_nKind; }
  int Mode() const { return m_nMode; }
  CDriveComboBox* DeviceCombo() const { return m_device; }
  CFolderListCtrl* FolderList() const { return m_folders; }
  CVoiceListCtrl* FileList() const { return m_files; }
  QComboBox* TypeCombo() { return &m_type; }
  QComboBox* QualityCombo() { return &m_quality; }
  MyEdit* TitleEdit() { return &m_title; }
  MyEdit* ReadingEdit() { return &m_reading; }
  QRadioButton* NameRadio(bool on) { return on ? &m_nameOn : &m_nameOff; }
  CSkinButton* NewFolderButton() { return &m_newFolder; }
  CSkinButton* OkButton() { return &m_ok; }
  SaveDragButton* Splitter() { return &m_splitter; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnMouseMove(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int InitMedium(const std::string& root);
  void FillFolderList(bool keep);
  void FillFileList();
  void ProposeNames(bool keep);
  void UpdateButtons();
  void FillTypeCombo();
  void TakeDevice(const std::string& root, bool reload);
  void EmptyLists();
  void RefreshMainFolderLists();
  void RestoreDevice(const std::string& root);
  int RunNested(MyDialog& dlg);
  bool InBand(QPoint pos) const;
  int NameFlag() const;

  SaveSheetRequest m_request;
  MyEdit m_title;    // 5006
  MyEdit m_reading;  // 5007
  std::array<QLabel, 3> m_nameLabels;  // 5086 title, 5087 reading, 5088 heading
  std::array<QLabel, 2> m_typeLabels;
  QComboBox m_type;     // 10491
  QComboBox m_quality;  // 10492
  QRadioButton m_nameOn, m_nameOff;
  SaveDragButton m_splitter;
  CDriveComboBox* m_device;
  CVoiceListCtrl* m_files;
  CFolderListCtrl* m_folders;
  CSkinButton m_newFolder;
  CSkinButton m_ok, m_cancel;
  CVoiceDrive* m_pDrive = nullptr;
  CVoiceFolder* m_pFolder = nullptr;
  bool m_bRecorder = false;
  int m_nKind = 0;
  int m_nMode = 0;
  int m_nTitleMode = 0;
  bool m_bBandHit = false, m_bDragging = false;
  int m_nLastX = 0;
  NestedRun m_nestedRun;
};

// Runs the save sheet: IDOK with the choice filled, else IDCANCEL. The
// name display flags the sheet changes are put back afterwards. `run`
// replaces DoModal (tests).
int RunSaveSheet(const SaveSheetRequest& request, SaveSheetChoice& choice, QWidget* parent = nullptr,
                 const std::function<int(CSaveSheetDlg&)>& run = {});

// The file name of a WAV file saved into a PC folder.
class CSave2Dialog : public MyDialog {
  Q_OBJECT
 public:
  explicit CSave2Dialog(QWidget* parent = nullptr);
  void SetFolder(const std::string& folder) { m_strFolder = folder; }
  void SetFileName(const std::string& name) { m_strName = name; }
  const std::string& GetFileName() const { return m_strName; }
  MyEdit* NameEdit() { return &m_name; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  MyEdit m_name;  // 258
  QLabel m_label;
  CSkinButton m_ok, m_cancel;
  std::string m_strFolder, m_strName;
};

// The title and reading of a new recording saved onto a card.
class CSaveDialog : public MyDialog {
  Q_OBJECT
 public:
  explicit CSaveDialog(QWidget* parent = nullptr);
  // The recording the new one is made from (the proposed names number its texts).
  void SetSource(const CVoiceInfo& info) { m_source = info; }
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetReading() const { return m_strReading; }
  MyEdit* TitleEdit() { return &m_title; }
  MyEdit* ReadingEdit() { return &m_reading; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  MyEdit m_title;    // 5006
  MyEdit m_reading;  // 5007
  std::array<QLabel, 2> m_labels;
  CSkinButton m_ok, m_cancel;
  CVoiceInfo m_source;
  std::string m_strTitle, m_strReading;
};
