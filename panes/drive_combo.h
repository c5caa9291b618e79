// CDriveComboBox: the drop-down list by which a pane or a dialog chooses
// what it shows: a folder alias, the attached recorder or a drive. The
// controller fills the main view's combos and reads their selection; the
// combo lists, draws, tests and selects. Each entry keeps its root in its
// data: callers read it with GetItemRoot, never from the entry's text.
// CDriveSelectDlg: the small dialog in which the user picks a drive root.
#pragma once
#include <QComboBox>
#include <QFont>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/mydialog.h"
#include "platform/drives/drives.h"

struct AliasEntry;
class CSkinButton;

// What a drive combo lists.
enum DriveComboKind : int {
  kComboVoicePane = 0,  // shown aliases, the recorder when attached, every drive
  kComboPcDrives = 1,   // every drive
  kComboCdWriter = 2,   // the CD writer's drive only
  kComboSaveSheet = 3,  // shown aliases, the recorder when attached, every drive but CD drives
};

// Control ids of the main view's combos.
enum DriveComboId : int { IDC_COMBO_MAIN = 249, IDC_COMBO_SECOND = 250, IDC_COMBO_CD = 610, IDC_COMBO_PC = 254 };

// One drive slot of a combo.
struct DriveEntry {
  int number = 0;       // 1, 2, ... for drives in list order; 0 for the recorder entry
  QString label;        // the text shown
  std::string root;     // mount point ending in "/", or "@" for the recorder
  int type = 0;         // DriveEntryType
  bool operator==(const DriveEntry&) const = default;
};
enum DriveEntryType : int { kEntryRecorder = 0, kEntryRemovable = 2, kEntryFixed = 3, kEntryCdRom = 5 };

namespace panes {

constexpr int kMaxDriveEntries = 26;

// The drive slots a combo of a kind lists (at most 26): the recorder entry
// first when attached (kinds 0 and 3), then the drives in order; kind 2
// only the drive whose root is the CD writer's; kind 3 no CD drives.
// totalBytes gives a drive's size (0 when unknown).
std::vector<DriveEntry> BuildDriveEntries(int kind, const std::vector<orv::DriveInfo>& drives, bool recorderAttached,
                                          const std::string& cdWriterRoot,
                                          uint64_t (*totalBytes)(const std::string& root) = nullptr);
// The label of a drive: "LABEL (root)" or " (root)"; a removable medium
// under 2,000,000 bytes is named by string 10077.
QString DriveLabel(const orv::DriveInfo& drive, uint64_t totalBytes);
// Total bytes of the volume at a root (statvfs); 0 when unknown.
uint64_t VolumeTotalBytes(const std::string& root);
// A path compared with a root or an alias path: equal, or equal with a
// trailing "/".
bool SameRootPath(const std::string& path, const std::string& root);

// The drive the first-start dialog offers first: the first SD card (a
// folder offered as a card counts), else the first removable drive, else
// the volume the program runs from unless it is the root file system, else
// the user's home folder when it is listed; empty when none fits.
std::string FirstStartDrive(const std::vector<orv::DriveInfo>& drives, const std::string& currentRoot,
                            const std::string& homeRoot);

}  // namespace panes

class CDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit CDriveComboBox(QWidget* parent = nullptr);
  ~CDriveComboBox() override;

  void Init(int kind, const std::string& path);
  // Rebuilds the list; 1 when the path could be selected.
  int FillDrives(const std::string& path);
  int SelectPath(const std::string& path);
  // Tests and selects a combo index; 1 when selected, 0 when the previous
  // selection was restored.
  int SelectItem(int index);
  // The root of a drive slot (0 to 25); "" for any other value.
  std::string GetItemPath(int slot) const;
  // The root an entry stands for: an alias path ending in "/", "@" for the
  // recorder, a drive's mount point; "" for no entry.
  std::string GetItemRoot(int index) const;
  std::string GetSelectedRoot() const { return GetItemRoot(currentIndex()); }
  // Entries before this index are aliases.
  int GetLeadCount() const { return m_leadCount; }
  bool IsAliasItem(int index) const { return index >= 0 && index < m_leadCount; }
  std::string GetAliasName(int index) const;
  int GetKind() const { return m_kind; }
  int GetLastSelection() const { return m_sel; }
  const std::vector<DriveEntry>& Entries() const { return m_entries; }
  void SetListFont(int uiLanguage);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  friend class DriveComboDelegate;
  bool TestRoot(const DriveEntry& entry) const;
  bool PaneHidden() const;
  QPixmap ItemIcon(int index) const;
  QString ItemText(int index) const;

  std::vector<DriveEntry> m_entries;
  std::vector<QPixmap> m_icons;  // alias, recorder, recorder (model flag)
  int m_sel = -1;
  int m_kind = kComboVoicePane;
  int m_leadCount = 0;
  std::vector<std::shared_ptr<AliasEntry>> m_leading;
  QFont m_font;
};

class CDriveSelectDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CDriveSelectDlg(QWidget* parent = nullptr);
  ~CDriveSelectDlg() override;
  // The chosen root, empty until the user confirmed one.
  std::string m_resultPath;
  CDriveComboBox* Combo() const { return m_combo; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnMouseMove(QMouseEvent* event) override;

 private:
  CDriveComboBox* m_combo;
  CSkinButton* m_ok;
};
