// HpDlg: the web-text dialog of the speech dialog. The address opens in the
// desktop's browser; "take text" fetches the page itself (http and https
// only) and hands its text to the text pad. The addresses gone to are kept
// as a history in the profile (section "URL": "count" and "1".."count"),
// which UrlDlg edits; FavoritesDlg opens an address from the favourites, a
// folder of link files (".url") in the user's data folder.
#pragma once
#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>

class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace talvex {

// Opens an address in the desktop's browser (tests put their own in).
using UrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpenerForTest(UrlOpener opener);
bool OpenInBrowser(const QUrl& url);

constexpr int kMsgBadAddress = 12651;
constexpr int kMsgPageUnreadable = 12691;
constexpr int kMsgDeleteAddress = 12648;

// The favourites folder ("Orvatell/Favorites" in the user's data folder).
QString FavoritesFolder();
// The address of a link file ("[InternetShortcut]" with "URL="), empty when
// it has none.
QString ReadLinkFile(const QString& path);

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
  // Fetches the page's text and hands it over; the dialog then closes. The
  // fetch and the conversion run on a worker thread behind a progress
  // window; its Cancel returns false without a message.
  bool OnTakeText();
  // Opens a checked address in the browser and keeps it in the history.
  bool OpenAddress(const QString& address);
  // The history dialog; on OK the address box follows the edited history.
  void OnEditList();
  // The favourites dialog.
  void OnFavorites();
  const QStringList& History() const { return m_history; }

 private:
  QString CheckedAddress();
  void FillAddresses();
  std::function<void(const QString&)> m_receiver;
  QComboBox* m_pAddress = nullptr;
  QStringList m_history;
  int m_nStoredCount = 0;
  bool m_bFetching = false;
};

// Edits the address history: move an entry up or down, delete it (asked).
// OK hands the list back into the history; Cancel leaves it.
class UrlDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 12148;
  enum : int { IDC_LIST = 12152, IDC_UP = 2530, IDC_DOWN = 2535, IDC_DELETE = 1160, IDC_OK = 1135, IDC_CANCEL = 2010 };
  UrlDlg(QStringList& history, QWidget* parent = nullptr);
  QListWidget* List() const { return m_pList; }
  QPushButton* Button(int id) const;
  void OnUp();
  void OnDown();
  void OnDelete();
  void OnOk();

 private:
  void UpdateButtons();
  QStringList& m_history;
  QListWidget* m_pList = nullptr;
  std::map<int, QPushButton*> m_buttons;
};

// The favourites as a tree of folders and links; Open goes to the chosen
// link's address through the web dialog.
class FavoritesDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 132;
  FavoritesDlg(HpDlg& owner, QWidget* parent = nullptr);
  QTreeWidget* Tree() const { return m_pTree; }
  // Opens the selected link; a folder does nothing.
  void OnOk();

 private:
  void Fill(const QString& folder, void* parentItem);
  HpDlg& m_owner;
  QTreeWidget* m_pTree = nullptr;
  QStringList m_links;
};

// Runs the dialog modally; tests drive it through their runner instead.
void RunWebDialog(HpDlg& dlg);
void SetWebDialogRunnerForTest(std::function<void(HpDlg&)> runner);

}  // namespace talvex
