#include "panes/drive_combo.h"
#include "foundation/controls/skinbutton.h"
#include "media/alias_list.h"
namespace panes {
std::vector<DriveEntry> BuildDriveEntries(int, const std::vector<orv::DriveInfo>&, bool, const std::string&, uint64_t (*)(const std::string&)) { return {}; }
QString DriveLabel(const orv::DriveInfo&, uint64_t) { return {}; }
uint64_t VolumeTotalBytes(const std::string&) { return 0; }
bool SameRootPath(const std::string& a, const std::string& b) { return a == b; }
}  // namespace panes
CDriveComboBox::CDriveComboBox(QWidget* parent) : QComboBox(parent) {}
CDriveComboBox::~CDriveComboBox() = default;
void CDriveComboBox::Init(int kind, const std::string& path) { m_kind = kind; FillDrives(path); }
int CDriveComboBox::FillDrives(const std::string&) { return 0; }
int CDriveComboBox::SelectPath(const std::string&) { return 0; }
int CDriveComboBox::SelectItem(int) { return 0; }
std::string CDriveComboBox::GetItemPath(int) const { return {}; }
std::string CDriveComboBox::GetItemRoot(int) const { return {}; }
std::string CDriveComboBox::GetAliasName(int) const { return {}; }
void CDriveComboBox::SetListFont(int) {}
void CDriveComboBox::paintEvent(QPaintEvent* e) { QComboBox::paintEvent(e); }
void CDriveComboBox::focusInEvent(QFocusEvent* e) { QComboBox::focusInEvent(e); }
void CDriveComboBox::mouseMoveEvent(QMouseEvent* e) { QComboBox::mouseMoveEvent(e); }
CDriveSelectDlg::CDriveSelectDlg(QWidget* parent) : MyDialog(106, parent), m_combo(new CDriveComboBox(this)), m_ok(new CSkinButton(1135, this)) {}
CDriveSelectDlg::~CDriveSelectDlg() = default;
bool CDriveSelectDlg::OnInitDialog() { return true; }
void CDriveSelectDlg::OnOK() { MyDialog::OnOK(); }
void CDriveSelectDlg::OnMouseMove(QMouseEvent* e) { MyDialog::OnMouseMove(e); }
