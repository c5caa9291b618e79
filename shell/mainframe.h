// CMainFrame: the main window, a plain frame around the form view with the
// main menu. Its title is the program's name alone; it passes every device
// change to the controller, keeps the window from being smaller than the
// layout of the view mode, and saves the view's settings when it closes.
// CQuillcastDoc: the document of the single-document program; it holds
// nothing.
#pragma once
#include <QMainWindow>
#include <functional>
#include <map>
#include <vector>

class CQuillcastView;
class IExplorerDialogs;
class QAction;
class QMenu;

class CQuillcastDoc {
 public:
  int OnNewDocument() { return 1; }
};

namespace frame {
// One item of the main menu: a command (0 a separator) or a submenu.
struct MenuItem {
  int command = 0;
  std::vector<MenuItem> items;  // a submenu's items
  int titleId = 0;              // a submenu's title string
};
// Menu 2 of the main window: File, Edit, Tools, View, Help; an item's text
// is the string MenuTextId(command), a submenu's title the string titleId
// (200290000 + its position).
std::vector<MenuItem> MainMenu();
int MenuTextId(int command);
// The smallest client size of the view in a view mode.
int MinimumViewHeight(int viewMode);
}  // namespace frame

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame();
  ~CMainFrame() override;

  CQuillcastView* View() const { return m_pView; }
  // Creates the view and initialises the controller; false when the user
  // ended the first start.
  bool Create(IExplorerDialogs* dialogs);
  // A device change (drives came or went).
  void OnDeviceChange();
  QAction* MenuAction(int command) const;
  // Updates the menu items' enabled states (the update handlers).
  void UpdateMenu();
  // The About command (the application's).
  std::function<void()> onAbout;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A key about to be matched against the menu's shortcuts: the items are
  // enabled for the state of now, so a key works without opening the menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void AddItems(QMenu* menu, const std::vector<frame::MenuItem>& items);
  void FitMinimumSize();

  CQuillcastView* m_pView = nullptr;
  CQuillcastDoc m_doc;
  std::map<int, QAction*> m_actions;
  bool m_bSaved = false;
};
