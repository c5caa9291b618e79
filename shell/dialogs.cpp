/*
 * Shows a start-up bitmap for a short time, answers whether sound output can be used, and lays out
 * three small dialogs. The splash is a single window held in a file-level pointer; it must be
 * enabled before it is shown, and the timer and any key or mouse press take it down through the
 * same hide routine. The sound check calls the installed function on every query and stores no
 * result. Each dialog creates its child controls in the constructor and gives them text, pictures
 * and positions in OnInitDialog.
 */
#include "shell/dialogs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "platform/resources/resources.h"

namespace {
bool g_splashEnabled = false;
CSplashWnd* g_splash = nullptr;
std::function<SoundOutput()> g_soundProbe;
}  // namespace

void CSplashWnd::EnableSplash(bool enable) { g_splashEnabled = enable; }
bool CSplashWnd::IsEnabled() { return g_splashEnabled; }
CSplashWnd* CSplashWnd::Current() { return g_splash; }

CSplashWnd::CSplashWnd(QPixmap bitmap)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_bitmap(std::move(bitmap)), m_timer(new QTimer(this)) {
  // close() therefore also destroys the window, and nothing here deletes it explicitly.
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  resize(m_bitmap.size());
  // Subtracting the window's own centre centres it: a 400x300 bitmap in a 1920x1080 area goes to
  // (959-199, 539-149) = (760, 390). With no screen the default position stays.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  m_timer->setSingleShot(true);
  m_timer->setInterval(750);
  connect(m_timer, &QTimer::timeout, this, &CSplashWnd::OnTimer);
  m_timer->start();
}

void CSplashWnd::ShowSplashScreen(QWidget*) {
  if (!g_splashEnabled || g_splash) return;
  QPixmap bitmap = ctl::Bitmap(3303);
  if (bitmap.isNull()) return;
  g_splash = new CSplashWnd(bitmap);
  g_splash->show();
  // Paints at once, since start-up work may keep the event loop from delivering a paint event for
  // a while.
  g_splash->repaint();
}

void CSplashWnd::HideSplashScreen() {
  if (!g_splash) return;
  // The shared pointer is cleared before close(), so Current() and the message filter never hand
  // out a window that is being destroyed.
  CSplashWnd* splash = g_splash;
  g_splash = nullptr;
  splash->close();
}

void CSplashWnd::OnTimer() { HideSplashScreen(); }

bool CSplashWnd::PreTranslateAppMessage(QEvent* event) {
  if (!g_splash) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      HideSplashScreen();
      return true;
    default:
      return false;
  }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_bitmap);
}

CDirectXCheck& CDirectXCheck::GetInstance() {
  static CDirectXCheck check;
  return check;
}

void CDirectXCheck::SetProbe(std::function<SoundOutput()> probe) { g_soundProbe = std::move(probe); }

SoundOutput CDirectXCheck::Probe() { return g_soundProbe ? g_soundProbe() : SoundOutput::Available; }

// Unavailable gives 0 here and 0 from IsInstallPending, so a caller needs both answers to tell the
// three states apart.
int CDirectXCheck::IsVersionOk() { return Probe() == SoundOutput::Available ? 1 : 0; }

int CDirectXCheck::IsInstallPending() { return Probe() == SoundOutput::InstallPending ? 1 : 0; }

CInfoDlg::CInfoDlg(QWidget* parent)
    : MyDialog(104, parent), m_ok(new CSkinButton(2015, this)), m_text(new QLabel(this)) {}

bool CInfoDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(orv::LoadStr(101040000)));
  resize(360, 200);
  m_text->setWordWrap(true);
  m_text->setGeometry(20, 20, width() - 40, height() - 80);
  m_text->setText(QString::fromStdString(orv::LoadStr(13681)));
  m_ok->LoadBitmapsForId();
  // Fallback pictures for when the button's own id yields none. This has to come before
  // SizeToContent, because the centring below uses the final width.
  if (m_ok->size().isEmpty()) m_ok->LoadBitmaps(1138, 1139, 1136, 1137);
  m_ok->SizeToContent();
  m_ok->move((width() - m_ok->width()) / 2, height() - 36);
  connect(m_ok, &QAbstractButton::clicked, this, [this] { EndDialog(1); });
  return true;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : MyDialog(100, parent),
      m_ok(new CSkinButton(1135, this)),
      m_info(new CSkinButton(2020, this)),
      m_version(new QLabel(this)) {}

bool CAboutDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(orv::LoadStr(101000000)));
  resize(380, 180);
  // The program's icon beside the version text.
  auto* icon = new QLabel(this);
  icon->setPixmap(ctl::NamedBitmap("ICON_128"));
  icon->setGeometry(20, 30, 48, 48);
  m_version->setGeometry(84, 30, width() - 104, 60);
  m_version->setWordWrap(true);
  // The text is copied into the label once, so m_strVersion must be set before the dialog
  // initialises; later changes do not show.
  m_version->setText(m_strVersion);
  ctl::SetCtrlId(m_version, 276);
  m_version->setFocusPolicy(Qt::StrongFocus);
  m_ok->LoadBitmaps(1138, 1139, 1136, 1137);
  m_ok->SizeToContent();
  m_ok->move(width() / 2 - 41, height() - 36);
  m_info->LoadBitmaps(2023, 2024, 2021, 2022);
  m_info->SizeToContent();
  m_info->move(width() - 92, height() - 36);
  connect(m_info, &QAbstractButton::clicked, this, [this] {
    CInfoDlg info(this);
    info.DoModal();
  });
  return true;
}

void CAboutDlg::OnMouseMove(QMouseEvent* event) {
  // Moving the mouse over the dialog takes the keyboard focus off either button and parks it on
  // the version label.
  if (focusWidget() == m_ok || focusWidget() == m_info) m_version->setFocus();
  MyDialog::OnMouseMove(event);
}

ViewLangDlg::ViewLangDlg(QWidget* parent)
    : MyDialog(3261, parent),
      m_ok(new CSkinButton(1, this)),
      m_cancel(new CSkinButton(2, this)),
      m_text(new QLabel(this)) {}

bool ViewLangDlg::OnInitDialog() {
  resize(360, 160);
  ctl::SetCtrlId(m_text, 257);
  m_text->setText(ctl::DialogText(3261, 257));
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text->setGeometry(24, 20, width() - 48, height() - 20 - 48);
  m_cancel->LoadBitmaps(3271, 3272, 3269, 3270);
  m_ok->LoadBitmaps(3287, 3288, 3285, 3286);
  for (CSkinButton* b : {m_cancel, m_ok}) b->SizeToContent();
  m_cancel->move(width() - 92, height() - 36);
  m_ok->move(width() - 184, height() - 36);
  // The two codes tell the caller the answer: 1 accepts the language change, 2 declines it.
  connect(m_ok, &QAbstractButton::clicked, this, [this] { EndDialog(1); });
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { EndDialog(2); });
  return true;
}
