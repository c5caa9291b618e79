/*
 * Offers drives, folder aliases and an attached recorder in a combo box, and tests a drive's root
 * before selecting it. The functions in panes turn drive data into labels and entries. FillDrives
 * puts the shown aliases in front of those entries and passes the wanted path to SelectPath, which
 * ends in SelectItem. Because the aliases come first, the combo index of an entry is its slot in
 * m_entries plus m_leadCount, and the selection code depends on that. The drive-select dialog uses
 * the same box to preselect a drive and keeps the root of the user's choice.
 */
#include "panes/drive_combo.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/alias_list.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "platform/msgbox/msgbox.h"

namespace panes {

namespace {
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

// Compares text alone and allows for one trailing slash on either side: "/media/card" matches
// "/media/card/", but links and ".." are not resolved. An empty path matches nothing, not even
// another empty one.
bool SameRootPath(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  return path == root || path + "/" == root || path == root + "/";
}

uint64_t VolumeTotalBytes(const std::string& root) {
  struct statvfs st {};
  // A volume that cannot be queried reports 0, which DriveLabel takes as an unknown size. The
  // block count is widened before the multiplication so that the product is formed in 64 bits.
  if (statvfs(root.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
}

QString DriveLabel(const orv::DriveInfo& drive, uint64_t totalBytes) {
  const QString where = QString::fromStdString(WithoutTrailingSlash(drive.root));
  // A small removable medium (a floppy-sized disk) is named by its kind.
  if (drive.type == orv::DriveType::Removable && totalBytes > 0 && totalBytes < 2000000)
    return QStringLiteral("%1 (%2)").arg(ctl::String(10077), where);
  if (!drive.label.empty()) return QStringLiteral("%1 (%2)").arg(QString::fromStdString(drive.label), where);
  return QStringLiteral(" (%1)").arg(where);
}

// The recorder is added ahead of the drives because SelectItem looks for its "@" root in the front
// entry. totalBytes may be null and is asked just for removable drives; with a total of 0 the
// label for small media is not used.
std::vector<DriveEntry> BuildDriveEntries(int kind, const std::vector<orv::DriveInfo>& drives, bool recorderAttached,
                                          const std::string& cdWriterRoot,
                                          uint64_t (*totalBytes)(const std::string& root)) {
  std::vector<DriveEntry> entries;
  if (recorderAttached && (kind == kComboVoicePane || kind == kComboSaveSheet))
    entries.push_back({0, ctl::String(10011), "@", kEntryRecorder});
  for (const orv::DriveInfo& drive : drives) {
    if (static_cast<int>(entries.size()) >= kMaxDriveEntries) break;
    const bool cd = drive.type == orv::DriveType::CdRom;
    if (cd && kind == kComboSaveSheet) continue;
    if (kind == kComboCdWriter && (!cd || !SameRootPath(drive.root, cdWriterRoot))) continue;
    DriveEntry entry;
    // The number follows from the place in the list: the first drive gets 1 when no recorder is
    // listed, and 2 when the recorder, whose number is 0, stands before it.
    entry.number = static_cast<int>(entries.size()) + 1;
    entry.root = drive.root;
    entry.type = cd ? kEntryCdRom : drive.type == orv::DriveType::Removable ? kEntryRemovable : kEntryFixed;
    uint64_t total = drive.type == orv::DriveType::Removable && totalBytes ? totalBytes(drive.root) : 0;
    entry.label = DriveLabel(drive, total);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Tries an SD card, then a removable drive, then the current root, then the listed drive whose
// root is homeRoot. A current root of "/" is passed over, so a program running from the system
// volume falls through to the home drive. An empty result means that nothing gets preselected.
std::string FirstStartDrive(const std::vector<orv::DriveInfo>& drives, const std::string& currentRoot,
                            const std::string& homeRoot) {
  for (const orv::DriveInfo& drive : drives)
    if (drive.sdCard) return drive.root;
  for (const orv::DriveInfo& drive : drives)
    if (drive.type == orv::DriveType::Removable) return drive.root;
  if (!currentRoot.empty() && currentRoot != "/") return currentRoot;
  for (const orv::DriveInfo& drive : drives)
    if (!homeRoot.empty() && SameRootPath(homeRoot, drive.root)) return drive.root;
  return {};
}

}  // namespace panes

namespace {

constexpr int kRootRole = Qt::UserRole;
constexpr int kTypeRole = Qt::UserRole + 1;
constexpr int kItemHeight = 16;

// Black on the amber of a selection, as the lists draw theirs: yellow on
// amber cannot be read.
const QColor kSelectedText(0, 0, 0);

// The icon of a drive by its kind (the system's drive icons).
QPixmap DriveIcon(int type) {
  switch (type) {
    case kEntryCdRom: return ctl::NamedBitmap("SHELL_DRIVE_CD");
    case kEntryRemovable: return ctl::NamedBitmap("SHELL_DRIVE_REMOVABLE");
    default: return ctl::NamedBitmap("SHELL_DRIVE_FIXED");
  }
}

// An entry "LABEL (root)" too wide for its place keeps the label and as
// many whole folders of the root's end as fit ("VOICE (…/card)"), else the
// label alone.
QString ShortenedEntry(const QFontMetrics& fm, const QString& text, int width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  const int open = text.indexOf(" (");
  if (open > 0 && text.endsWith(')')) {
    const QString label = text.left(open);
    // For "VOICE (/media/user/card)" the parts are media, user and card. The loop tries "VOICE
    // (…/user/card)", then "VOICE (…/card)", and drops the root altogether once no folder is left.
    QStringList parts = text.mid(open + 2, text.size() - open - 3).split('/', Qt::SkipEmptyParts);
    while (!parts.isEmpty()) {
      parts.removeFirst();
      if (parts.isEmpty()) break;
      const QString candidate = label + " (\u2026/" + parts.join('/') + ")";
      if (fm.horizontalAdvance(candidate) <= width) return candidate;
    }
    if (fm.horizontalAdvance(label) <= width) return label;
  }
  return fm.elidedText(text, Qt::ElideRight, width);
}

// Shared by the closed box and the drop-down list. With the selected look the caller must have
// painted the background: just the text's own width gets the selection colour, and the icon is
// drawn half transparent.
void DrawEntry(QPainter& painter, const QRect& rect, const QPixmap& icon, const QString& text, bool selectedLook,
               const QFont& font) {
  QRect r = rect.adjusted(0, 0, -2, 0);
  painter.setFont(font);
  if (!selectedLook) painter.fillRect(r, ctl::ListBackground());
  if (!icon.isNull()) {
    painter.setOpacity(selectedLook ? 0.5 : 1.0);
    painter.drawPixmap(r.left() + 4, r.top() + (r.height() - 16) / 2, icon);
    painter.setOpacity(1.0);
  }
  QFontMetrics fm(font);
  QRect textRect(r.left() + 24, r.top() + (r.height() - fm.height()) / 2, r.width() - 24, fm.height());
  const QString shown = ShortenedEntry(fm, text, textRect.width() - 2);
  textRect.setWidth(std::min(textRect.width(), fm.horizontalAdvance(shown) + 2));
  if (selectedLook) painter.fillRect(textRect, ctl::ListSelection());
  painter.setPen(selectedLook ? kSelectedText : QColor(Qt::black));
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

// Draws the entries of the drop-down list.
class DriveComboDelegate : public QStyledItemDelegate {
 public:
  explicit DriveComboDelegate(CDriveComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() < 0) return;
    const bool selected = option.state & QStyle::State_Selected;
    // DrawEntry leaves the background of a selected row alone, so it has to be filled before the
    // call.
    if (selected) painter->fillRect(option.rect, ctl::ListBackground());
    DrawEntry(*painter, option.rect, combo_->ItemIcon(index.row()), combo_->ItemText(index.row()), selected,
              combo_->font());
    // The drop-down list's sunken sides (and bottom under the last entry).
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(option.rect.topLeft(), option.rect.bottomLeft());
    painter->setPen(Qt::white);
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    if (index.row() == combo_->count() - 1) painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  }

 private:
  CDriveComboBox* combo_;
};

CDriveComboBox::CDriveComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new DriveComboDelegate(this));
  setMouseTracking(true);
  setMaxVisibleItems(panes::kMaxDriveEntries);
}

CDriveComboBox::~CDriveComboBox() = default;

void CDriveComboBox::Init(int kind, const std::string& path) {
  m_kind = kind;
  // ItemIcon picks from these by place: 0 is the recorder, 1 an alias, 2 the recorder when its
  // model flag is 1.
  m_icons = {panes::Icon(18), panes::Icon(11), panes::Icon(17)};
  FillDrives(path);
}

// Rebuilds the box from scratch, so combo indexes taken earlier no longer hold. Returns 1 when the
// path was selected, 0 when it is empty or could not be selected.
int CDriveComboBox::FillDrives(const std::string& path) {
  IPaneHost& host = PaneHost();
  m_entries = panes::BuildDriveEntries(m_kind, orv::ListDrives(), host.GetRecorderState() != 0,
                                       host.GetCdWriterRoot(), &panes::VolumeTotalBytes);
  // Clearing and adding would otherwise emit index changes while m_leading and m_entries do not
  // yet match the rows of the box.
  QSignalBlocker block(this);
  clear();
  m_leading.clear();
  m_leadCount = 0;
  if (m_kind == kComboVoicePane || m_kind == kComboSaveSheet) {
    AliasEntries aliases;
    CAliasList::GetInstance().GetEntries(aliases);
    for (const auto& alias : aliases) {
      std::error_code ec;
      // The error_code overload reports a failed check as false instead of throwing. A skipped
      // alias stays out of m_leading too, which keeps its indexes equal to the first rows of the
      // box.
      if (!alias->shown || !std::filesystem::exists(alias->path, ec)) continue;
      std::string root = alias->path;
      if (root.empty() || root.back() != '/') root += '/';
      addItem(QString::fromStdString(alias->name));
      setItemData(count() - 1, QString::fromStdString(root), kRootRole);
      setItemData(count() - 1, -1, kTypeRole);
      m_leading.push_back(alias);
    }
    m_leadCount = static_cast<int>(m_leading.size());
  }
  for (const DriveEntry& entry : m_entries) {
    addItem(entry.label);
    setItemData(count() - 1, QString::fromStdString(entry.root), kRootRole);
    setItemData(count() - 1, entry.type, kTypeRole);
  }
  // QComboBox makes the first item added to an empty box current, so that choice is dropped before
  // SelectPath looks for the wanted one.
  setCurrentIndex(-1);
  if (path.empty()) return 0;
  if (SelectPath(path)) return 1;
  // The pane's drive is gone: its lists empty.
  const int id = ctl::CtrlId(this);
  const int pane = id == IDC_COMBO_MAIN ? kListMain : id == IDC_COMBO_SECOND ? kListSecond : id == IDC_COMBO_CD ? kListCd : -1;
  if (pane >= 0) {
    host.EmptyPaneLists(pane);
    if (pane == kListMain && host.IsCalendarMode()) host.ClearRecordingDays();
  }
  return 0;
}

// Aliases are searched first, so an alias that points to a drive's root wins over the drive
// itself. A match can still return 0, when SelectItem finds that the drive cannot be read.
int CDriveComboBox::SelectPath(const std::string& path) {
  for (int i = 0; i < m_leadCount; ++i)
    if (panes::SameRootPath(path, m_leading[i]->path)) return SelectItem(i);
  for (size_t k = 0; k < m_entries.size(); ++k)
    if (panes::SameRootPath(path, m_entries[k].root)) return SelectItem(m_leadCount + static_cast<int>(k));
  return 0;
}

bool CDriveComboBox::TestRoot(const DriveEntry& entry) const {
  std::error_code ec;
  return std::filesystem::is_directory(entry.root, ec) && ::access(entry.root.c_str(), R_OK | X_OK) == 0;
}

// The second, PC and CD boxes each belong to one view mode; a box with another id never counts as
// hidden. SelectItem asks this so that it gives up silently instead of showing a message for a
// pane that is not in view.
bool CDriveComboBox::PaneHidden() const {
  const int id = ctl::CtrlId(this);
  const int mode = PaneHost().GetViewMode();
  return (id == IDC_COMBO_SECOND && mode != 3) || (id == IDC_COMBO_PC && mode != 4) || (id == IDC_COMBO_CD && mode != 5);
}

// Returns 1 when the index became current. Aliases, the recorder and the items of the CD writer
// box are accepted without a test of their root. With two aliases and a listed recorder, index 2
// is the recorder and index 3 is slot 1, the first drive. m_sel remembers the last accepted index.
int CDriveComboBox::SelectItem(int index) {
  if (index < 0 || index >= count()) return 0;
  QSignalBlocker block(this);
  const bool recorderListed = !m_entries.empty() && m_entries.front().root == "@";
  if (m_kind == kComboCdWriter || index < m_leadCount || (recorderListed && index == m_leadCount)) {
    setCurrentIndex(index);
    m_sel = index;
    return 1;
  }
  const size_t slot = static_cast<size_t>(index - m_leadCount);
  if (slot >= m_entries.size()) return 0;
  const DriveEntry& entry = m_entries[slot];
  // Each Retry tests the root again, so a medium inserted meanwhile is found. A hidden pane or an
  // answer other than Retry ends the loop.
  for (;;) {
    if (TestRoot(entry)) {
      setCurrentIndex(index);
      m_sel = index;
      return 1;
    }
    if (PaneHidden()) break;
    if (entry.number == 0) {
      orv::ShowMessageBoxId(10512, MB_OK);
      break;
    }
    std::string text;
    FormatMessageWithPath(text, 10248, entry.root);
    if (orv::ShowMessageBoxText(10248, text, MB_RETRYCANCEL | MB_ICONSTOP) != IDRETRY) break;
  }
  // Puts the last accepted item back. The range check matters because the list may have become
  // shorter since m_sel was set.
  setCurrentIndex(m_sel < count() ? m_sel : -1);
  return 0;
}

// The slot counts in m_entries, without the aliases, whereas GetItemRoot takes an index of the
// whole box.
std::string CDriveComboBox::GetItemPath(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(m_entries.size())) return {};
  return m_entries[slot].root;
}

std::string CDriveComboBox::GetItemRoot(int index) const {
  if (index < 0 || index >= count()) return {};
  return itemData(index, kRootRole).toString().toStdString();
}

std::string CDriveComboBox::GetAliasName(int index) const {
  return IsAliasItem(index) ? m_leading[index]->name : std::string();
}

void CDriveComboBox::SetListFont(int uiLanguage) {
  // Text that is not a number converts to 0 and falls back to 12, since QFont needs a pixel size
  // above zero.
  int height = ctl::String(10424).toInt();
  if (height <= 0) height = 12;
  QFont font(ctl::String(10423).left(31));
  font.setPixelSize(height);
  font.setWeight(QFont::Normal);
  (void)uiLanguage;  // the face name of the language's library covers its script
  m_font = font;
  setFont(font);
  view()->setFont(font);
  update();
}

QPixmap CDriveComboBox::ItemIcon(int index) const {
  if (index < 0 || index >= count()) return {};
  if (IsAliasItem(index)) return m_icons.size() > 1 ? m_icons[1] : QPixmap();
  const std::string root = GetItemRoot(index);
  if (root == "@") {
    if (m_icons.size() < 3) return {};
    return PaneHost().GetRecorderModelFlag() == 1 ? m_icons[2] : m_icons[0];
  }
  return DriveIcon(itemData(index, kTypeRole).toInt());
}

QString CDriveComboBox::ItemText(int index) const { return itemText(index); }

void CDriveComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style is to draw just the frame and the arrow; DrawEntry then paints icon and text in the
  // same look as the list's rows.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int index = currentIndex();
  if (index < 0) return;
  DrawEntry(painter, field, ItemIcon(index), ItemText(index), hasFocus(), font());
}

void CDriveComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  update();
}

void CDriveComboBox::mouseMoveEvent(QMouseEvent* event) {
  setCursor(Qt::ArrowCursor);
  QComboBox::mouseMoveEvent(event);
}

// --- The drive-select dialog --------------------------------------------------------

CDriveSelectDlg::CDriveSelectDlg(QWidget* parent)
    : MyDialog(106, parent), m_combo(new CDriveComboBox(this)), m_ok(new CSkinButton(IDC_SKIN_OK, this)) {
  ctl::SetCtrlId(m_combo, 248);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(400, 140);
}

CDriveSelectDlg::~CDriveSelectDlg() = default;

bool CDriveSelectDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(106, 0));
  auto* prompt = new QLabel(ctl::DialogText(106, 356), this);
  ctl::SetCtrlId(prompt, 356);
  prompt->setWordWrap(true);
  prompt->setGeometry(20, 12, width() - 40, 34);
  m_combo->setGeometry(20, 50, width() - 40, 24);
  m_ok->PlaceCentered();
  // A card comes first; the program's own volume only when no card is
  // there, and the user's home when the program runs from the system's.
  std::string here;
  orv::DriveInfo volume;
  std::error_code ec;
  if (orv::FindDriveOf(std::filesystem::current_path(ec).string(), volume)) here = volume.root;
  m_combo->Init(kComboPcDrives, panes::FirstStartDrive(orv::ListDrives(), here, orv::HomeDrive().root));
  m_resultPath.clear();
  return true;
}

// Moving the mouse takes the focus off the OK button. The prompt label is tried first; the dialog
// itself takes the focus when the label accepts none.
void CDriveSelectDlg::OnMouseMove(QMouseEvent* event) {
  if (m_ok->hasFocus()) {
    if (QWidget* target = ctl::FindCtrl(this, 356); target && target->focusPolicy() != Qt::NoFocus) target->setFocus();
    else setFocus();
  }
  MyDialog::OnMouseMove(event);
}

// The index is read before SelectItem, which may set the box back to an earlier item when the root
// cannot be read. The result path therefore names the drive the user picked, even when the dialog
// ends with IDCANCEL. With nothing selected the dialog stays open.
void CDriveSelectDlg::OnOK() {
  const int index = m_combo->currentIndex();
  if (index < 0) return;
  const int chosen = m_combo->SelectItem(index);
  m_resultPath = m_combo->GetItemRoot(index);
  if (!chosen) {
    EndDialog(IDCANCEL);
    return;
  }
  if (IsDriveWriteProtected(m_resultPath)) {
    ShowErrorMessage(10044);
    EndDialog(IDCANCEL);
    return;
  }
  EndDialog(IDOK);
}
