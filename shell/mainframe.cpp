/*
 * Runs the main window: it builds the menu from a table, passes chosen commands to the view and
 * decides whether the window may close. The constructor makes the menu before there is a view, so
 * the handlers check m_pView; Create then makes the view, gives it callbacks for resizing the
 * window and changing the menu, and initialises it. The map m_actions links command numbers to
 * menu items and is shared by the callbacks, the shortcuts and the updates of enabled states, for
 * which the view's IsCommandEnabled is asked.
 */
#include "shell/mainframe.h"


#include "foundation/busy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>

#include "operations/undo_manager.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/view.h"

namespace {
constexpr int kMsgUndoLostOnClose = 13672;
}  // namespace

namespace frame {

std::vector<MenuItem> MainMenu() {
  auto items = [](std::initializer_list<int> commands) {
    std::vector<MenuItem> list;
    for (int c : commands) list.push_back({c, {}, 0});
    return list;
  };
  // A submenu's command is 0 like a separator's; what tells them apart is that its items are not
  // empty.
  MenuItem language{0, items({3099, 3098, 3103, 3100, 3101, 3102}), 200290010};
  std::vector<MenuItem> view = items({3278, 10259, 10500, 0, 10294, 10293, 0, 13630, 13631, 10295, 10296, 0, 10297,
                                      0, 10299, 10300, 10301});
  view.push_back({0, {}, 0});
  view.push_back(language);
  return {
      {0, items({10261, 10262, 0, 10279, 0, 57665}), 200290000},
      {0, items({57643, 0, 57634, 57637, 10264, 0, 5025, 5026, 0, 10272, 606, 3073, 10270, 10276, 0, 10267, 10266, 10268,
                 10281}),
       200290001},
      {0, items({3254, 3255, 3256, 10501, 0, 10286, 10292, 10291, 10287, 10285, 10290, 10289, 10288, 0, 3257, 3259,
                 3260, 3258, 0, 3295, 3293, 3294, 0, 10283, 10260}),
       200290002},
      {0, view, 200290003},
      {0, items({10250, 10251, 10252, 0, 57664}), 200290004},
  };
}

int MinimumViewHeight(int viewMode) { return layout::MinHeightFor(viewMode); }

// Command 57664, for example, takes string 200257664.
int MenuTextId(int command) { return 200200000 + command; }

}  // namespace frame

CMainFrame::CMainFrame() {
  // The title is the program's name, never a document's.
  setWindowTitle(QStringLiteral("Orvatell"));
  BuildMenu();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AddItems(QMenu* menu, const std::vector<frame::MenuItem>& items) {
  for (const frame::MenuItem& item : items) {
    // Submenus must be tested first: their command is 0 too, and the next test would turn them
    // into separators. The call repeats itself for the nested list.
    if (!item.items.empty()) {
      AddItems(menu->addMenu(QString::fromStdString(orv::LoadStr(item.titleId))), item.items);
    } else if (item.command == 0) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(QString::fromStdString(orv::LoadStr(frame::MenuTextId(item.command))));
      action->setCheckable(item.command == 10293 || item.command == 10294 || (item.command >= 13630 && item.command <= 13631) ||
                           item.command == 10295 || item.command == 10296);
      // The number is copied for the handler, which runs long after the list returned by MainMenu
      // is gone.
      int command = item.command;
      connect(action, &QAction::triggered, this, [this, command] {
        // Closing works without a view. Other commands are checked again here, because an item's
        // enabled state may date from the last time a menu was opened.
        if (command == 57665) close();
        else if (command == 57664 && onAbout) onAbout();
        else if (m_pView && m_pView->IsCommandEnabled(command)) m_pView->OnCommand(command);
      });
      m_actions[command] = action;
    }
  }
}

// Runs in the constructor and again for each rebuildMenu call; the shortcuts are set here as well
// because a rebuild makes new actions.
void CMainFrame::BuildMenu() {
  for (const frame::MenuItem& submenu : frame::MainMenu()) {
    QMenu* menu = menuBar()->addMenu(QString::fromStdString(orv::LoadStr(submenu.titleId)));
    AddItems(menu, submenu.items);
    // Opening one top menu updates the items of all of them, nested ones included.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenu);
  }
  const std::pair<QList<QKeySequence>, int> keys[] = {
      {{Qt::Key_F4}, 606},
      {{QKeySequence::SelectAll}, 5025},
      {{QKeySequence::Copy}, 57634},
      {{QKeySequence::Paste}, 57637},
      {{QKeySequence(QKeySequence::Undo), QKeySequence(Qt::ALT | Qt::Key_Backspace)}, 57643},
      {{Qt::Key_F3}, 3073},
      {{Qt::Key_Delete}, 10264},
      {{Qt::CTRL | Qt::Key_N}, 10267},
      {{Qt::CTRL | Qt::Key_L}, 10270},
      {{Qt::Key_F2}, 10272},
      {{Qt::CTRL | Qt::Key_U}, 10276},
      {{Qt::CTRL | Qt::Key_K}, 10295},
      {{Qt::CTRL | Qt::Key_J}, 10296},
      {{Qt::Key_F5}, 10297}};
  for (const auto& [sequences, command] : keys)
    if (QAction* action = MenuAction(command)) action->setShortcuts(sequences);
}

QAction* CMainFrame::MenuAction(int command) const {
  auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateMenu() {
  // Without a view only 57665 stays enabled.
  for (auto& [command, action] : m_actions) action->setEnabled(command == 57665 || (m_pView && m_pView->IsCommandEnabled(command)));
}

bool CMainFrame::Create(IExplorerDialogs* dialogs) {
  // The window is the view's parent and so deletes it. The callbacks are set before
  // OnInitialUpdate, so that a call made during it already finds them.
  m_pView = new CQuillcastView(this);
  setCentralWidget(m_pView);
  m_pView->resizeWindow = [this](int w, int h) {
    FitMinimumSize();
    // The window's own minimum follows the view's only when its layout runs
    // again; until then a smaller size (a pane closing) would be refused.
    layout()->invalidate();
    layout()->activate();
    // A maximised or full-screen window keeps its size: resizing it would
    // take the state from it while the window system keeps the window where
    // it is, and no size would come back.
    if (isMaximized() || isFullScreen()) return;
    // The callback gets the view's size, so the menu bar's height is added: a view 386 high under
    // a bar of 22 needs 408.
    resize(w, h + menuBar()->sizeHint().height());
  };
  m_pView->checkMenu = [this](int command, bool checked) {
    if (QAction* action = MenuAction(command)) action->setChecked(checked);
  };
  m_pView->rebuildMenu = [this] {
    menuBar()->clear();
    m_actions.clear();
    BuildMenu();
  };
  m_pView->deleteMenu = [this](int command) {
    if (QAction* action = MenuAction(command)) {
      // The item is hidden, not destroyed, and leaves the map, so later updates and check marks no
      // longer reach it.
      action->setVisible(false);
      m_actions.erase(command);
    }
  };
  if (dialogs) dialogs->parent = this;
  // On failure the rest is skipped, and the event filter is not installed.
  if (!m_pView->OnInitialUpdate(dialogs)) return false;
  // Without a CD writer the CD items are gone.
  if (!g_bCdWriterReady) {
    m_pView->DeleteMenuItem(10501);
    m_pView->DeleteMenuItem(10500);
  }
  // Repeated after the initialisation, when the controller can tell the view mode.
  FitMinimumSize();
  UpdateMenu();
  // Installed on the application because key events go to the focused control, not to this window.
  qApp->installEventFilter(this);
  return true;
}

// Qt sends ShortcutOverride before it matches shortcuts, and a disabled action would not fire.
// Keys in other windows, such as dialogs, are left alone, and the event is passed on to the base
// class in either case.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() ||
      static_cast<QWidget*>(watched)->window() != this || !m_pView)
    return QMainWindow::eventFilter(watched, event);
  const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
  for (auto& [command, action] : m_actions)
    for (const QKeySequence& shortcut : action->shortcuts())
      if (shortcut.matches(pressed) == QKeySequence::ExactMatch) action->setEnabled(m_pView->IsCommandEnabled(command));
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::FitMinimumSize() {
  if (!m_pView) return;
  // Before there is a controller, mode 0 stands in, which gives the closed view's minimum of 386.
  int mode = m_pView->Explorer() ? m_pView->Explorer()->GetViewMode() : 0;
  m_pView->setMinimumSize(layout::kMinWidth, frame::MinimumViewHeight(mode));
}

void CMainFrame::OnDeviceChange() {
  if (g_bExplorerReady && m_pView && m_pView->Explorer()) m_pView->Explorer()->OnDeviceChange();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // An operation in progress (a progress window, a rename, a CD write) works
  // on what closing would free: the window stays until it ends. Playback
  // alone ends with the window.
  if (IsBusy() && !(m_pView && m_pView->Explorer() && m_pView->Explorer()->GetPlayState() != kPlayStopped)) {
    event->ignore();
    return;
  }
  // The questions come before OnDestroy, since each can still keep the window open. After a
  // completed close m_bSaved skips them, so a second close event neither asks nor saves again.
  if (!m_bSaved && m_pView && m_pView->Explorer() && !m_pView->Explorer()->ConfirmCloseWithStagedRecordings()) {
    event->ignore();
    return;
  }
  // The copies a failed undo kept go with the program: the user may try
  // the undo again first.
  if (!m_bSaved && CUndoManager::GetInstance()->LastUndoFailed() &&
      orv::ShowMessageBoxId(kMsgUndoLostOnClose, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    // Any answer but Yes keeps the window; No is the preset button, so pressing Enter does not
    // give up the copies.
    event->ignore();
    return;
  }
  if (!m_bSaved && m_pView) {
    m_pView->OnDestroy();
    // Set once the view has been told, so OnDestroy is called from here a single time.
    m_bSaved = true;
  }
  event->accept();
}
