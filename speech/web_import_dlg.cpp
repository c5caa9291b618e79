#include "speech/web_import_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/controls/skin.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "speech/web_text.h"

namespace talvex {

namespace {
UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}
constexpr int kHistoryMax = 20;
}  // namespace

void SetUrlOpenerForTest(UrlOpener opener) { Opener() = std::move(opener); }

namespace {
std::function<void(HpDlg&)>& Runner() {
  static std::function<void(HpDlg&)> runner;
  return runner;
}
}  // namespace

void SetWebDialogRunnerForTest(std::function<void(HpDlg&)> runner) { Runner() = std::move(runner); }

void RunWebDialog(HpDlg& dlg) {
  if (Runner()) Runner()(dlg);
  else dlg.exec();
}

bool OpenInBrowser(const QUrl& url) {
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

HpDlg::HpDlg(std::function<void(const QString&)> receiver, QWidget* parent)
    : QDialog(parent), m_receiver(std::move(receiver)) {
  setWindowTitle(ctl::String(12420));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(ctl::String(12692), this));
  m_pAddress = new QComboBox(this);
  m_pAddress->setEditable(true);
  m_pAddress->setMinimumWidth(420);
  m_pAddress->setInsertPolicy(QComboBox::NoInsert);
  for (int i = 1; i <= kHistoryMax; ++i) {
    const std::string value = orv::GetProfileString("WebHistory", std::to_string(i), "");
    if (value.empty()) break;
    m_pAddress->addItem(QString::fromStdString(value));
  }
  m_pAddress->setCurrentText(m_pAddress->count() ? m_pAddress->itemText(0) : "https://");
  row->addWidget(m_pAddress, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* go = new QPushButton(ctl::String(12693), this);
  auto* take = new QPushButton(ctl::String(12694), this);
  auto* cancel = new QPushButton(ctl::String(12695), this);
  buttons->addStretch();
  buttons->addWidget(go);
  buttons->addWidget(take);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
  connect(take, &QPushButton::clicked, this, [this] { OnTakeText(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

HpDlg::~HpDlg() {
  for (int i = 0; i < kHistoryMax; ++i) {
    const std::string key = std::to_string(i + 1);
    if (i < m_pAddress->count()) orv::WriteProfileString("WebHistory", key, m_pAddress->itemText(i).toStdString());
    else orv::WriteProfileString("WebHistory", key, "");  // an empty value ends the list
  }
}

QString HpDlg::CheckedAddress() {
  const QString address = m_pAddress->currentText().trimmed();
  if (!IsWebAddress(address)) {
    orv::ShowMessageBoxId(kMsgBadAddress, MB_OK | MB_ICONEXCLAMATION);
    return {};
  }
  // The history: newest first, no case-only duplicates.
  for (int i = m_pAddress->count() - 1; i >= 0; --i)
    if (m_pAddress->itemText(i).compare(address, Qt::CaseInsensitive) == 0) m_pAddress->removeItem(i);
  m_pAddress->insertItem(0, address);
  while (m_pAddress->count() > kHistoryMax) m_pAddress->removeItem(m_pAddress->count() - 1);
  m_pAddress->setCurrentIndex(0);
  return address;
}

bool HpDlg::OnGo() {
  const QString address = CheckedAddress();
  if (address.isEmpty()) return false;
  if (!OpenInBrowser(QUrl(address))) {
    orv::ShowMessageBoxId(kMsgBadAddress, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool HpDlg::OnTakeText() {
  const QString address = CheckedAddress();
  if (address.isEmpty()) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const WebText page = FetchWebText(address);
  QApplication::restoreOverrideCursor();
  if (!page.ok || page.text.trimmed().isEmpty()) {
    orv::ShowMessageBoxText(kMsgPageUnreadable,
                            ctl::String(kMsgPageUnreadable).arg(page.ok ? QString() : page.error).toStdString(), MB_OK);
    return false;
  }
  m_receiver(page.text);
  accept();
  return true;
}

}  // namespace talvex
