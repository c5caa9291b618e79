#include "panes/time_display.h"
#include <QTimer>
namespace panes {
QString FormatClock(int, int) { return {}; }
QString NoTimeText(int) { return {}; }
int LevelSegments(int, int, int) { return 0; }
QString ScrolledStatus(const QString& t, int, int) { return t; }
int NextScrollIndex(int, int, bool) { return 0; }
}  // namespace panes
CTimeDisplay::CTimeDisplay(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {}
CTimeDisplay::~CTimeDisplay() = default;
void CTimeDisplay::Create(QWidget*, int mode) { m_nMode = mode; }
void CTimeDisplay::SetTime(int) {}
void CTimeDisplay::SetLengthAndStatus(int, const QString&) {}
void CTimeDisplay::SetStatusText(const QString&) {}
void CTimeDisplay::SetLevels(int, int) {}
void CTimeDisplay::OnTimer() {}
QString CTimeDisplay::GetShownStatus() const { return m_strStatus; }
void CTimeDisplay::paintEvent(QPaintEvent*) {}
