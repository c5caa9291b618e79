// HpDlg: the web-text dialog of the speech dialog. The address opens in the
// desktop's browser; "take text" fetches the page itself (http and https
// only) and hands its text to the text pad. The addresses gone to are kept
// as a history (newest first, at most 20) in the profile.
#pragma once
#include <QDialog>
#include <QUrl>
#include <functional>

class QComboBox;
class QPushButton;

namespace talvex {

// Opens an address in the desktop's browser (tests put their own in).
using UrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpenerForTest(UrlOpener opener);
bool OpenInBrowser(const QUrl& url);

constexpr int kMsgBadAddress = 12651;
constexpr int kMsgPageUnreadable = 12691;

class HpDlg : public QDialog {
  Q_OBJECT
 public:
  // receiver gets the page's text.
  HpDlg(std::function<void(const QString&)> receiver, QWidget* parent = nullptr);
  ~HpDlg() override;
  QComboBox* Address() const { return m_pAddress; }
  // Opens the typed address in the browser; false (and message 12651) for
  // an address that is not http or https.
  bool OnGo();
  // Fetches the page's text and hands it over; the dialog then closes.
  bool OnTakeText();

 private:
  QString CheckedAddress();
  std::function<void(const QString&)> m_receiver;
  QComboBox* m_pAddress = nullptr;
};

// Runs the dialog modally; tests drive it through their runner instead.
void RunWebDialog(HpDlg& dlg);
void SetWebDialogRunnerForTest(std::function<void(HpDlg&)> runner);

}  // namespace talvex
