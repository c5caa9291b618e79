// The rich-text editors of the speech dialog (and of the dictation window):
// MyRichEditCtrl is the text pad's editor, SpeechStudyEditCtrl the editor of
// one study text. Both take plain text only when pasting and bring an edit
// context menu of their own (menu 10710 for the pad, 62 for a study text).
#pragma once
#include <QTextEdit>
#include <functional>
#include <utility>
#include <vector>

class QMenu;

namespace talvex {
// The standard edit commands the menus carry.
enum : int {
  ID_EDIT_UNDO = 57643, ID_EDIT_CUT = 57635, ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_EDIT_CLEAR = 5024,
  ID_EDIT_SELECT_ALL = 5025
};
// The text of a menu command of the speech library's menus: string 300000000 + command.
constexpr int MenuCommandTextId(int command) { return 300000000 + command; }
}  // namespace talvex

// What the two editors share: the plain-text paste, the undo rule and the menu.
class CRichEditBase : public QTextEdit {
  Q_OBJECT
 public:
  // The selection is not empty.
  bool HasSelection() const;
  // The enable state of every item of the context menu, in menu order.
  virtual std::vector<std::pair<int, bool>> MenuStates() const;
  // One of the menu's commands.
  virtual void OnEditCommand(int id);
  // Undo when the control can undo.
  void Undo();
  // Pastes the clipboard's text, when there is any, as plain text.
  void PastePlain();

 protected:
  explicit CRichEditBase(QWidget* parent);
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  virtual void MenuOpening(bool) {}

 private:
};

class MyRichEditCtrl : public CRichEditBase {
  Q_OBJECT
 public:
  explicit MyRichEditCtrl(QWidget* parent = nullptr);
  // The selection starts at 0 and reaches the end of the text.
  bool IsAllSelected() const;
  bool IsMenuShowing() const { return m_bMenuShowing; }
  std::vector<std::pair<int, bool>> MenuStates() const override;
  void OnEditCommand(int id) override;

 protected:
  void MenuOpening(bool open) override;
  bool viewportEvent(QEvent* event) override;

 private:
  bool m_bMenuShowing = false;
};

class SpeechStudyEditCtrl : public CRichEditBase {
  Q_OBJECT
 public:
  explicit SpeechStudyEditCtrl(QWidget* parent = nullptr);
  // The most characters the user may bring in; what typing or pasting
  // brings beyond it is dropped. Texts put in by the program (a page of a
  // study file) are taken whole.
  void SetLimitText(int limit);
  int GetLimitText() const { return m_nLimit; }
  // Whether the selection is drawn (also while another edit has the focus);
  // a hidden selection stays in place and shows again when asked.
  void ShowSelection(bool show);
  bool IsSelectionShown() const { return m_bSelectionShown; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void KeepLimit(int position, int added);
  bool m_bUserEdit = false;
  int m_nLimit = 200;
  std::pair<int, int> m_lastChange{0, 0};  // position and characters added
  bool m_bTrimming = false;
  bool m_bSelectionShown = true;
};
