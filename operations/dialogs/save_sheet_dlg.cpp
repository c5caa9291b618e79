/*
 * Lets the user choose where and how a new recording is stored, and names single recordings and
 * WAV files in two smaller dialogs. RunSaveSheet passes in the request, runs the sheet and reads
 * the choice after OK. Within the sheet a change runs downwards: a new device replaces m_pDrive
 * and refills the folder list, and the selected folder becomes m_pFolder, refills the recordings,
 * proposes names and decides whether OK is enabled. The request must be set before OnInitDialog,
 * which takes the start drive, title mode and source kind from it.
 */
#include "operations/dialogs/save_sheet_dlg.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>

#include "foundation/codepage.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/save_sheet.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/pane_host.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

using namespace save_sheet;

namespace {

constexpr int kStrNoTitle = 10100;
// Statics of the sheet: the names' labels and heading, the type and quality labels.
constexpr int kTitleLabel = 5086, kReadingLabel = 5087, kNamesHeading = 5088, kTypeLabel = 5089,
              kQualityLabel = 5090;
constexpr int kSave2Template = 3117, kSaveTemplate = 3116, kNameEdit = 258;
constexpr int kSplitMin = 150, kSplitMargin = 30, kBandWidth = 7;

// A mode outside 0 to 3 gives an empty text instead of reading past the table.
const char* ModeName(int mode) {
  static const char* const names[] = {"HQ", "SP", "LP", "FQ"};
  return mode >= 0 && mode < 4 ? names[mode] : "";
}

// The reverse of ModeName; -1 for other texts, such as that of an empty combo box.
int ModeOfName(const QString& text) {
  for (int mode = 0; mode < 4; ++mode)
    if (text == ModeName(mode)) return mode;
  return -1;
}

// An id of 0 leaves the widget without a control id.
void Place(QWidget* parent, QWidget& widget, int id, int x, int y, int w, int h) {
  widget.setParent(parent);
  if (id) ctl::SetCtrlId(&widget, id);
  widget.setGeometry(x, y, w, h);
}

void PlaceText(QWidget* parent, QLabel& label, int templ, int id, int x, int y, int w) {
  Place(parent, label, id, x, y + 3, w, 18);
  label.setText(ctl::DialogText(templ, id));
}

std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

// A folder list row's folder title, or "(No title)".
QString FolderRowText(CVoiceFolder* folder, int flag) {
  std::string title = folder->GetTitle(flag);
  return title.empty() ? ctl::String(kStrNoTitle) : QString::fromStdString(title);
}

// Brings roots to one spelling: "/media/card" becomes "/media/card/", while an empty root and "@"
// stay as they are.
std::string WithSlash(std::string root) {
  if (!root.empty() && root != "@" && root.back() != '/') root += '/';
  return root;
}

int DrawingModeOf(CVoiceDrive* drive) {
  // Asked first, so a recorder that also counts as removable still gets mode 2.
  if (drive->IsRecorder()) return 2;
  return drive->IsSdCard() || drive->IsRemovable() ? 1 : 0;
}

// A new recording's title and reading take at most these many bytes of the
// card's code page: typing past them is refused in the boxes, so nothing is
// cut away unseen when the names are stored.
constexpr int kTitleBytes = 200;
constexpr int kReadingBytes = 250;

// Counts bytes in the card's code page, not characters: where a character takes two bytes, 100 of
// them fill the 200 of a title.
int CardBytes(const QString& text) {
  return static_cast<int>(LegacyLength(text.toStdString(), CurrentLegacyCodePage()));
}

void LimitNameBoxes(MyEdit& title, MyEdit& reading) {
  title.SetByteLimit(kTitleBytes, CardBytes);
  reading.SetByteLimit(kReadingBytes, CardBytes);
}

}  // namespace

// The splitter.

SaveDragButton::SaveDragButton(QWidget* parent) : CSkinButton(kId, parent) { setCursor(Qt::SizeHorCursor); }

void SaveDragButton::ShowPressed(bool pressed) {
  const int pressedId = kId + 4;
  // While pressed, the first three images are all the pressed one; LoadBitmapsForId brings back
  // the button's usual set.
  if (pressed) LoadBitmaps(pressedId, pressedId, pressedId, kId + 2);
  else LoadBitmapsForId();
  update();
}

void SaveDragButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The splitter is narrow, so the mouse is grabbed to keep receiving moves and the release once
  // the pointer has left it.
  grabMouse();
  m_bDragging = true;
  m_nStartX = event->position().toPoint().x();
  ShowPressed(true);
  event->accept();
}

void SaveDragButton::mouseMoveEvent(QMouseEvent* event) {
  if (!m_bDragging) {
    CSkinButton::mouseMoveEvent(event);
    return;
  }
  if (auto* sheet = qobject_cast<CSaveSheetDlg*>(parentWidget()))
    sheet->MoveSplitter(event->position().toPoint().x() - m_nStartX);
  event->accept();
}

void SaveDragButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bDragging) return;
  releaseMouse();
  m_bDragging = false;
  ShowPressed(false);
  event->accept();
}

// The sheet.

CSaveSheetDlg::CSaveSheetDlg(QWidget* parent)
    : MyDialog(kTemplate, parent),
      m_splitter(this),
      m_device(new CDriveComboBox(this)),
      m_files(new CVoiceListCtrl(this)),
      m_folders(new CFolderListCtrl(this)),
      m_newFolder(IDC_NEW_FOLDER, this),
      m_ok(IDC_SKIN_OK, this),
      m_cancel(IDC_SKIN_CANCEL, this) {
  // The device box and both lists are heap objects deleted by Qt through their parent. The other
  // controls are members, which are destroyed before the QWidget base and so leave the parent's
  // child list in time.
  setFixedSize(600, 310);
  // The new recording's names and format above the lists.
  PlaceText(this, m_nameLabels[2], kTemplate, kNamesHeading, 10, 2, 300);
  PlaceText(this, m_nameLabels[0], kTemplate, kTitleLabel, 10, 24, 74);
  Place(this, m_title, IDC_TITLE, 88, 24, 250, 22);
  PlaceText(this, m_nameLabels[1], kTemplate, kReadingLabel, 10, 50, 74);
  Place(this, m_reading, IDC_READING, 88, 50, 250, 22);
  m_nameLabels[0].setBuddy(&m_title);
  m_nameLabels[1].setBuddy(&m_reading);
  LimitNameBoxes(m_title, m_reading);
  PlaceText(this, m_typeLabels[0], kTemplate, kTypeLabel, 352, 24, 80);
  Place(this, m_type, IDC_TYPE, 436, 24, 150, 22);
  PlaceText(this, m_typeLabels[1], kTemplate, kQualityLabel, 352, 50, 80);
  Place(this, m_quality, IDC_QUALITY, 436, 50, 150, 22);
  Place(this, m_nameOn, IDC_NAME_ON, 160, 234, 200, 20);
  Place(this, m_nameOff, IDC_NAME_OFF, 370, 234, 200, 20);
  m_nameOn.setText(ctl::DialogText(kTemplate, IDC_NAME_ON));
  m_nameOff.setText(ctl::DialogText(kTemplate, IDC_NAME_OFF));
  ctl::SetCtrlId(m_device, IDC_DEVICE);

  // activated and clicked come from the user only, not from setCurrentIndex or setChecked. Code
  // that fills a combo box therefore has to call the handler itself, as FillTypeCombo does.
  connect(m_device, qOverload<int>(&QComboBox::activated), this, [this] { OnDeviceChanged(); });
  connect(&m_type, qOverload<int>(&QComboBox::activated), this, [this] { OnTypeChanged(); });
  connect(&m_quality, qOverload<int>(&QComboBox::activated), this, [this] { OnQualityChanged(); });
  connect(&m_nameOn, &QRadioButton::clicked, this, [this] { OnNameMode(true); });
  connect(&m_nameOff, &QRadioButton::clicked, this, [this] { OnNameMode(false); });
  connect(&m_newFolder, &QAbstractButton::clicked, this, [this] { OnNewFolder(); });
  connect(m_folders, &CFolderListCtrl::folderChanged, this, [this] { OnFolderChanged(false); });
}

CSaveSheetDlg::~CSaveSheetDlg() = default;

// The Japanese interface keeps the name display in the global g_bKanaMode, the others in this
// sheet's own member.
int CSaveSheetDlg::NameFlag() const { return g_nUiLanguage == kUiJapanese ? g_bKanaMode : m_nTitleMode; }

// A caller can set m_nestedRun to answer the inner dialogs without a modal loop.
int CSaveSheetDlg::RunNested(MyDialog& dlg) { return m_nestedRun ? m_nestedRun(dlg) : dlg.DoModal(); }

bool CSaveSheetDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_nTitleMode = m_request.titleMode;
  m_files->SetTitleMode(m_nTitleMode);
  // A CD drive cannot take recordings: the card drive stands in for it.
  std::string start = WithSlash(m_request.startRoot);
  orv::DriveInfo info;
  if (start != "@" && orv::FindDriveAt(start, info) && info.type == orv::DriveType::CdRom)
    start = WithSlash(m_request.soundDrive);
  m_device->setGeometry(10, 80, 141, 19);
  m_device->Init(kComboSaveSheet, start);
  m_device->SetListFont(g_nUiLanguage);

  // The device box ends at x 151, where the splitter starts, and the recordings begin at 158. The
  // gap of 7 is kBandWidth, the strip InBand tests.
  m_splitter.LoadBitmapsForId(kSplitMin + 1, 140);
  m_files->Create(this, 158, 80, width() - 173, 140, kListSaveSheet);
  m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_files->show();
  m_folders->Create(this, 10, 102, 141, 118, kListSaveSheet);
  m_folders->setSelectionMode(QAbstractItemView::SingleSelection);
  m_folders->show();
  m_newFolder.LoadBitmapsForId(10, 232);
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);

  (NameFlag() ? m_nameOn : m_nameOff).setChecked(true);

  // An empty start root falls back to "@". The result may be null, which the following steps allow
  // for.
  m_pDrive = CDriveTable::GetInstance().FindOrAdd(start.empty() ? "@" : start);
  m_pFolder = m_pDrive && m_pDrive->GetFolderCount() > 0 ? m_pDrive->GetFolder(0) : nullptr;
  if (m_pDrive) m_folders->SetDeviceMode(DrawingModeOf(m_pDrive));
  FillFolderList(false);
  // Must be known before the type list is filled, since the kinds offered depend on it.
  m_bRecorder = m_pDrive && m_pDrive->IsRecorder();
  FillTypeCombo();
  // A batch brings its own titles.
  const bool names = m_request.sourceKind != kSourceBatch;
  for (QWidget* w : std::initializer_list<QWidget*>{&m_title, &m_reading, &m_nameLabels[0], &m_nameLabels[1],
                                                    &m_nameLabels[2]})
    w->setVisible(names);
  // Needed once more: the folder list was filled before m_bRecorder was set, so the OK state
  // worked out then may not fit a recorder.
  UpdateButtons();
  return true;
}

void CSaveSheetDlg::EmptyLists() {
  m_folders->DeleteAllItems();
  m_files->DeleteAllItems();
  // Dropped together with the rows, so OnOK refuses until a folder is selected again.
  m_pFolder = nullptr;
}

// Puts the combo box back on the drive still in force; m_pDrive has not been changed at this
// point.
void CSaveSheetDlg::RestoreDevice(const std::string& root) {
  m_device->FillDrives(root);
  m_device->update();
}

void CSaveSheetDlg::OnDeviceChanged() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, the early returns included.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const std::string previous = m_pDrive ? m_pDrive->GetRootPath() : std::string();
  const int index = m_device->currentIndex();
  if (index < 0) return;
  // Aliases whose folder is gone are no longer offered.
  CAliasList& aliases = CAliasList::GetInstance();
  for (int i = 0; i < aliases.GetCount(); ++i)
    if (!FileExists(aliases.GetPath(i))) aliases.SetShown(i, 0);
  // The entry's root comes from its data: hidden aliases shift the indexes.
  const std::string root = WithSlash(m_device->GetItemRoot(index));
  if (root.empty() || !m_device->SelectItem(index)) return;

  // Set once a question has been asked, because the lists are empty by then and the answer may
  // have changed the drive.
  bool reload = false;
  if (root != "@") {
    const bool protectedDrive = IsDriveWriteProtected(root) != 0;
    // Asks whether to make what the drive lacks; false (after putting the
    // combo back) for a drive that cannot be written.
    auto ask = [&](int message, bool& yes) {
      // Nothing can be created on a protected drive, so the change is undone before the lists are
      // touched.
      if (protectedDrive) {
        ShowErrorMessage(kMsgWriteProtected);
        RestoreDevice(previous);
        return false;
      }
      EmptyLists();
      std::string text;
      FormatMessageWithPath(text, message, root);
      yes = orv::ShowMessageBoxText(message, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
      reload = true;
      return true;
    };
    // True while the card structure is there: an existing one leaves it true, a missing one needs
    // both a Yes and a successful InitMedium. After a No the question about folders is skipped.
    bool medium = true;
    if (!FileExists(SdVoicePath(root))) {
      if (!ask(kMsgNoSdVoice, medium)) return;
      medium = medium && InitMedium(root);
    }
    if (medium && CardFolderNumbers(root).empty()) {
      bool yes = false;
      if (!ask(kMsgNoCardFolder, yes)) return;
      if (yes) {
        CNewCardFolderDlg dlg(this);
        dlg.SetFolderNumber(1);
        if (RunNested(dlg) == IDOK && !CreateCardFolder(root, 1, dlg.GetTitle(), dlg.GetReading()))
          MessageBoxWithPath(kMsgCannotCreate, SdVoicePath(root) + "/" + media::CardFolderName(1));
      }
    }
  }
  // Reached after a No as well: the drive is then taken as it is, possibly with an empty folder
  // list.
  TakeDevice(root, reload);
}

void CSaveSheetDlg::TakeDevice(const std::string& root, bool reload) {
  m_pDrive = CDriveTable::GetInstance().FindOrAdd(root);
  if (!m_pDrive) return;
  const bool recorder = m_pDrive->IsRecorder() != 0;
  // The type list is rebuilt only on a change between recorder and other drives, so the chosen
  // type survives a switch from one card to another.
  if (recorder != m_bRecorder) {
    m_bRecorder = recorder;
    FillTypeCombo();
  }
  // A drive from the table may have been read earlier; it is read again after a question or when
  // it has no folders yet.
  if (reload || m_pDrive->GetFolderCount() == 0) {
    m_pDrive->Reload();
    RefreshMainFolderLists();
  }
  m_folders->SetDeviceMode(DrawingModeOf(m_pDrive));
  FillFolderList(false);
  UpdateButtons();
}

// Returns 0 when the names are cancelled, otherwise the result of creating the medium, which the
// caller takes as success when it is not 0.
int CSaveSheetDlg::InitMedium(const std::string& root) {
  CFolderNamesDlg names(this);
  if (RunNested(names) != IDOK) return 0;
  // Override cursors stack, so this pair leaves the one set by OnDeviceChanged in place.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::array<std::string, 4> titles, readings;
  for (int i = 0; i < 4; ++i) {
    titles[static_cast<size_t>(i)] = names.GetTitle(i);
    readings[static_cast<size_t>(i)] = names.GetReading(i);
  }
  int done = CreateCardMedium(root, titles, readings);
  QApplication::restoreOverrideCursor();
  return done;
}

// With keep, the selected row and the names in the boxes survive the refill; otherwise the first
// row is selected and names are proposed anew.
void CSaveSheetDlg::FillFolderList(bool keep) {
  int row = keep ? std::max(0, m_folders->GetSelectedIndex()) : 0;
  m_folders->DeleteAllItems();
  const int count = m_pDrive ? m_pDrive->GetFolderCount() : 0;
  for (int i = 0; i < count; ++i) {
    CVoiceFolder* folder = m_pDrive->GetFolder(i);
    // Null folders get no row, so a row number can differ from the drive's index. Rows are
    // therefore turned back into folders through the list.
    if (folder) m_folders->AddFolder(folder, FolderRowText(folder, g_bKanaMode));
  }
  m_folders->AutoSizeColumn();
  if (m_folders->GetItemCount() == 0) {
    m_pFolder = nullptr;
    m_files->DeleteAllItems();
    return;
  }
  // The list may have become shorter: an old row 5 of a list that now has three rows becomes row
  // 2.
  row = std::min(row, m_folders->GetItemCount() - 1);
  m_folders->SetSelected(row, true);
  m_folders->SetCurrentItem(row);
  OnFolderChanged(keep);
  m_folders->EnsureVisible(row);
}

void CSaveSheetDlg::OnFolderChanged(bool keep) {
  const int row = m_folders->GetSelectedIndex();
  if (row < 0) {
    m_pFolder = nullptr;
    m_files->DeleteAllItems();
    return;
  }
  m_pFolder = m_folders->GetFolder(row);
  FillFileList();
  // ProposeNames enables OK for any folder with room, and UpdateButtons then applies the remaining
  // conditions. In the other order OK would stay enabled for folder 4 of a recorder.
  ProposeNames(keep);
  UpdateButtons();
}

void CSaveSheetDlg::FillFileList() {
  m_files->DeleteAllItems();
  if (!m_pFolder) return;
  const int count = m_pFolder->GetCount();
  for (int i = 0; i < count; ++i) {
    m_files->InsertItem(i, QString());
    // Row i stands for recording i; its folder is attached before the row is filled.
    m_files->SetRowFolder(i, m_pFolder);
    m_files->FillRow(i);
  }
}

// A full folder clears both names and disables OK, even when keep is set. Otherwise keep leaves
// the texts in the boxes alone.
void CSaveSheetDlg::ProposeNames(bool keep) {
  if (!m_pFolder) return;
  if (m_pFolder->GetCount() >= kFolderCapacity) {
    m_title.clear();
    m_reading.clear();
    m_ok.setEnabled(false);
    return;
  }
  if (!keep) {
    auto names = ProposedNames(*m_pFolder, g_nUiLanguage);
    m_title.setText(QString::fromStdString(names[0]));
    m_reading.setText(QString::fromStdString(names[1]));
  }
  m_ok.setEnabled(true);
}

void CSaveSheetDlg::UpdateButtons() {
  // Protection is asked of both the drive object and its root path; either one disables the
  // button, and so does a recorder.
  m_newFolder.setEnabled(m_pDrive && !m_pDrive->IsWriteProtected() && !m_pDrive->IsRecorder() &&
                         !IsDriveWriteProtected(m_pDrive->GetRootPath()));
  // OnOK repeats these folder conditions, so a change here belongs there too.
  const bool folderOk = m_folders->GetSelectedIndex() >= 0 && m_pFolder &&
                        !(m_bRecorder && m_pFolder->GetNumber() == 4) && m_pFolder->GetCount() < kFolderCapacity;
  m_ok.setEnabled(folderOk);
}

void CSaveSheetDlg::FillTypeCombo() {
  m_type.clear();
  const int recorderType = m_pDrive ? m_pDrive->GetRecorderType() : kRecorderNone;
  for (int kind : OfferedKinds(m_bRecorder, recorderType, m_request.useCodec, m_request.sourceKind))
    m_type.addItem(QString::fromStdString(orv::LoadStr(KindNameId(kind))), kind);
  m_type.setCurrentIndex(m_type.count() > 0 ? 0 : -1);
  // The quality starts from HQ again, and OnTypeChanged then fits it to the first kind in the
  // list.
  m_nMode = kModeHQ;
  OnTypeChanged();
}

void CSaveSheetDlg::OnTypeChanged() {
  // The kind comes from the entry's data, not its text: two kinds may
  // share a name when a language leaves one out.
  if (m_type.currentIndex() >= 0) m_nKind = m_type.currentData().toInt();
  m_quality.clear();
  std::vector<int> modes = OfferedModes(m_nKind);
  // Fitted before the list is filled, because the selection below looks this mode up.
  m_nMode = KeptMode(m_nKind, m_nMode);
  for (int mode : modes) m_quality.addItem(ModeName(mode));
  // The index is the mode's place in the list, not its value: with modes 1 and 2 offered, mode 2
  // has index 1.
  m_quality.setCurrentIndex(static_cast<int>(std::find(modes.begin(), modes.end(), m_nMode) - modes.begin()));
}

void CSaveSheetDlg::OnQualityChanged() {
  int mode = ModeOfName(m_quality.currentText());
  // A text that is no mode name leaves the current mode unchanged.
  if (mode >= 0) m_nMode = mode;
}

void CSaveSheetDlg::OnNameMode(bool on) {
  if (g_nUiLanguage == kUiJapanese) {
    g_bKanaMode = on ? 1 : 0;
  } else {
    m_nTitleMode = on ? 1 : 0;
    m_files->SetTitleMode(m_nTitleMode);
  }
  // Refills the list for the new display while keeping the selected row and the names typed so
  // far.
  FillFolderList(true);
}

void CSaveSheetDlg::RefreshMainFolderLists() {
  if (m_request.refreshFolderLists && m_pDrive) m_request.refreshFolderLists(m_pDrive);
}

void CSaveSheetDlg::OnNewFolder() {
  if (!m_pDrive) return;
  const std::string root = m_pDrive->GetRootPath();
  // Asked again at the click, since the drive's state may have changed after the button was
  // enabled.
  if (m_pDrive->IsWriteProtected() || IsDriveWriteProtected(root)) {
    ShowErrorMessage(kMsgWriteProtected);
    return;
  }
  // 0 means that no number up to the maximum is free.
  const int number = FindFreeFolderNumber(root, kMaxFolderNumber);
  if (number == 0) {
    ShowErrorMessage(kMsgNoFreeFolder);
    return;
  }
  CNewCardFolderDlg dlg(this);
  dlg.SetFolderNumber(number);
  if (RunNested(dlg) != IDOK) return;
  if (!CreateCardFolder(root, number, dlg.GetTitle(), dlg.GetReading())) {
    MessageBoxWithPath(kMsgCannotCreate, SdVoicePath(root) + "/" + media::CardFolderName(number));
    return;
  }
  // The drive is read again first, so that the refilled list contains the new folder.
  m_pDrive->Reload();
  EmptyLists();
  FillFolderList(false);
  // FillFolderList has selected the first row; the new folder is found by its number and selected
  // instead.
  for (int row = 0; row < m_folders->GetItemCount(); ++row) {
    CVoiceFolder* folder = m_folders->GetFolder(row);
    if (folder && folder->GetNumber() == number) {
      m_folders->DeselectAll();
      m_folders->SetSelected(row, true);
      m_folders->SetCurrentItem(row);
      m_folders->EnsureVisible(row);
      break;
    }
  }
  RefreshMainFolderLists();
  // Proposes names for the new folder, replacing those proposed for the first row.
  OnFolderChanged(false);
}

// Returns the distance really moved after both limits. From x 151 a dx of -10 becomes 0; with a
// width of 600 a dx of 500 becomes 419, which stops at 570.
int CSaveSheetDlg::MoveSplitter(int dx) {
  const int left = m_splitter.x();
  if (left + dx <= kSplitMin) dx = kSplitMin + 1 - left;
  if (left + dx > width() - kSplitMargin) dx = width() - left - kSplitMargin;
  QRect files = m_files->geometry();
  // setLeft keeps the right edge, so the recordings shrink by as much as the folder list and the
  // device box grow.
  files.setLeft(files.left() + dx);
  m_files->setGeometry(files);
  m_folders->resize(m_folders->width() + dx, m_folders->height());
  m_device->resize(m_device->width() + dx, m_device->height());
  m_splitter.move(left + dx, m_splitter.y());
  return dx;
}

bool CSaveSheetDlg::InBand(QPoint pos) const {
  const QRect files = m_files->geometry();
  // The strip ends just before the list: with its left edge at 158, x runs from 151 to 157.
  // QRect's bottom is the last row inside, hence the <=.
  return pos.x() >= files.left() - kBandWidth && pos.x() < files.left() && pos.y() >= files.top() &&
         pos.y() <= files.bottom();
}

void CSaveSheetDlg::OnMouseMove(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (m_bDragging) {
    // Advances by the distance really moved, so at a limit the splitter waits until the pointer
    // comes back to it. Positions here are relative to the sheet, which stays still, so the start
    // has to follow, unlike in SaveDragButton.
    m_nLastX += MoveSplitter(pos.x() - m_nLastX);
    setCursor(Qt::SizeHorCursor);
  } else {
    m_bBandHit = InBand(pos);
    if (m_bBandHit) {
      m_splitter.setFocus();
      setCursor(Qt::SizeHorCursor);
    } else {
      unsetCursor();
    }
  }
  MyDialog::OnMouseMove(event);
}

void CSaveSheetDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A press in the strip beside the list drags the splitter just as a press on the button does.
  if (event->button() == Qt::LeftButton && InBand(pos)) {
    grabMouse();
    m_bDragging = true;
    m_nLastX = pos.x();
    setCursor(Qt::SizeHorCursor);
    m_splitter.setDown(true);
    return;
  }
  MyDialog::mousePressEvent(event);
}

void CSaveSheetDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (m_bDragging) {
    releaseMouse();
    m_bDragging = false;
    m_splitter.setDown(false);
    return;
  }
  MyDialog::mouseReleaseEvent(event);
}

void CSaveSheetDlg::OnOK() {
  // In Japanese the title is what the recorder shows: single-byte only.
  if (g_nUiLanguage == kUiJapanese && m_request.sourceKind != kSourceBatch && HasDoubleByteChars(Text(m_title))) {
    ShowErrorMessage(kMsgTitleNotSingleByte);
    m_title.setFocus();
    return;
  }
  // The button may be stale: the folder is checked again.
  if (!m_pFolder || m_pFolder->GetCount() >= kFolderCapacity || (m_bRecorder && m_pFolder->GetNumber() == 4)) return;
  EndDialog(IDOK);
}

// Collects the current state and checks nothing, so it is meant to be read after OnOK has accepted
// it. A batch leaves title and reading empty.
SaveSheetChoice CSaveSheetDlg::Choice() const {
  SaveSheetChoice choice;
  choice.drive = m_pDrive;
  choice.root = m_pDrive ? m_pDrive->GetRootPath() : std::string();
  choice.folder = m_pFolder;
  const int recorderType = m_pDrive ? m_pDrive->GetRecorderType() : kRecorderNone;
  // The kind picked in the list is translated into the one stored for this drive.
  choice.codecKind = StoredKind(m_bRecorder, recorderType, m_nKind);
  choice.recMode = m_nMode;
  if (m_request.sourceKind != kSourceBatch) {
    choice.title = Text(m_title);
    choice.reading = Text(m_reading);
  }
  return choice;
}

int RunSaveSheet(const SaveSheetRequest& request, SaveSheetChoice& choice, QWidget* parent,
                 const std::function<int(CSaveSheetDlg&)>& run) {
  // The sheet's name display choice lasts while it is open.
  const int kanaMode = g_bKanaMode;
  CSaveSheetDlg sheet(parent);
  sheet.SetRequest(request);
  int result = run ? run(sheet) : sheet.DoModal();
  // Put back after OK and cancel alike, since OnNameMode writes the global directly.
  g_bKanaMode = kanaMode;
  if (result != IDOK) return IDCANCEL;
  // Read while the sheet still exists; on any other answer choice is left untouched.
  choice = sheet.Choice();
  return IDOK;
}

// WAV file name in a PC folder.

CSave2Dialog::CSave2Dialog(QWidget* parent)
    : MyDialog(kSave2Template, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  PlaceText(this, m_label, kSave2Template, kNameEdit, 20, 20, 100);
  Place(this, m_name, kNameEdit, 124, 20, 280, 24);
  m_name.setMaxLength(255);
  setFixedSize(430, 116);
}

bool CSave2Dialog::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  // Folder and suggested name must be set before this. The member then holds the free name, which
  // is also what the box shows.
  m_strName = FreeWavName(m_strFolder, m_strName);
  m_name.setText(QString::fromStdString(m_strName));
  m_name.setFocus();
  m_name.selectAll();
  return true;
}

void CSave2Dialog::OnOK() {
  std::string name = SafeFileName(Text(m_name));
  // Tested after the clean-up, so a text of which SafeFileName leaves nothing is refused as well.
  if (name.empty()) {
    ShowErrorMessage(kMsgNameEmpty);
    m_name.setFocus();
    return;
  }
  m_strName = name;
  EndDialog(IDOK);
}

// Title and reading of a new card recording.

CSaveDialog::CSaveDialog(QWidget* parent)
    : MyDialog(kSaveTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  PlaceText(this, m_labels[0], kSaveTemplate, CSaveSheetDlg::IDC_TITLE, 20, 20, 100);
  Place(this, m_title, CSaveSheetDlg::IDC_TITLE, 124, 20, 280, 24);
  PlaceText(this, m_labels[1], kSaveTemplate, CSaveSheetDlg::IDC_READING, 20, 54, 100);
  Place(this, m_reading, CSaveSheetDlg::IDC_READING, 124, 54, 280, 24);
  m_labels[0].setBuddy(&m_title);
  m_labels[1].setBuddy(&m_reading);
  LimitNameBoxes(m_title, m_reading);
  setFixedSize(430, 150);
}

bool CSaveDialog::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  // An empty text is numbered from the recording's own default name.
  auto numbered = [this](const std::string& text, int plain) {
    std::string next = NextNumberedName(text);
    return QString::fromStdString(next.empty() ? MakeRecordingName(m_source, m_source.m_nMode, plain) : next);
  };
  // In Japanese a recording keeps its single-byte title in m_strTitle and
  // its name as written (full width allowed) in m_strReading.
  if (g_nUiLanguage == kUiJapanese) {
    m_title.setText(numbered(m_source.m_strTitle, 1));
    m_reading.setText(numbered(m_source.m_strReading, 0));
  } else {
    m_title.setText(numbered(m_source.m_strTitle, 1));
    // Outside Japanese the second name comes from m_strTitle2. When that is empty the box stays
    // empty rather than getting a default name.
    m_reading.setText(m_source.m_strTitle2.empty() ? QString() : numbered(m_source.m_strTitle2, 1));
  }
  m_title.setFocus();
  m_title.selectAll();
  return true;
}

void CSaveDialog::OnOK() {
  std::string title = Text(m_title);
  // The reading is not tested, since it may hold full-width text; outside Japanese the title is
  // not tested either.
  if (g_nUiLanguage == kUiJapanese && HasDoubleByteChars(title)) {
    ShowErrorMessage(kMsgDoubleByteText);
    m_title.setFocus();
    return;
  }
  m_strTitle = title;
  m_strReading = Text(m_reading);
  EndDialog(IDOK);
}
