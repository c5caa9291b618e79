#include "panes/info_bar.h"
namespace panes {
QString FormatInfoSize(int64_t, bool) { return {}; }
std::vector<InfoBarItem> InfoBarLayout(int, int) { return {}; }
int InfoBarModeStringId(int, int, int) { return 0; }
}  // namespace panes
CInfoBar::CInfoBar(QWidget* parent) : QWidget(parent) { hide(); }
CInfoBar::~CInfoBar() = default;
void CInfoBar::SetListCount(int n) { m_rowCount = n; }
void CInfoBar::SetFolderFileCount(int n) { m_fileCount = n; }
void CInfoBar::SetTotalSeconds(int s) { m_totalSeconds = s; }
void CInfoBar::SetTexts(const QString&, const QString&) {}
void CInfoBar::SetSize(int64_t) {}
QString CInfoBar::ValueText(int) const { return {}; }
void CInfoBar::paintEvent(QPaintEvent*) {}
void CInfoBar::RepaintNow() {}
