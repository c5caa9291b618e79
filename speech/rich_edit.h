// The rich-text editors of the speech dialog and of the dictation window:
// MyRichEditCtrl is the text pad's editor and the dictation window's text
// box (which also streams files and takes dictated text), SpeechStudyEditCtrl
// the editor of one study text. Both take plain text only when pasting and
// bring an edit context menu of their own (menu 10710 for the pad, 62 for a
// study text).
#pragma once
#include <QTextEdit>
#include <functional>
#include <utility>
#include <vector>

class QColor;
class QMenu;

// Whether a path names an RTF file (".rtf", any case).
bool IsRtfFileName(const QString& path);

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
  // The most characters the user may bring in (no limit until one is set);
  // what typing, pasting or dropping brings beyond it is dropped. Texts put
  // in by the program (a file, a page of a study file) are taken whole.
  void SetLimitText(int limit);
  int GetLimitText() const { return m_nLimit; }

 protected:
  explicit CRichEditBase(QWidget* parent);
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  virtual void MenuOpening(bool) {}

 private:
  void KeepLimit(int position, int added);
  bool m_bUserEdit = false;
  int m_nLimit;
  std::pair<int, int> m_lastChange{0, 0};  // position and characters added
  bool m_bTrimming = false;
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

  // File streaming (the dictation window's text box).
  // The file replaces the selection (with none it goes in at the caret):
  // RTF when the name ends in ".rtf" (any case), else text. A file that
  // cannot be read says "Can't open file" and gives false.
  bool LoadFile(const QString& path);
  // Writes the whole content: RTF for ".rtf", else text with CR LF line
  // ends. The file is replaced only once the new one is complete; a write
  // error shows message 10040. False when nothing was written, so an empty
  // text gives false (after making an empty file).
  bool SaveFile(const QString& path);
  bool IsModified() const;
  void SetModified(bool modified);
  bool IsEmptyText() const;
  // Whether the clipboard holds anything at all.
  bool CanPasteAny() const;

  // Dictated text. Replaces the characters [start, end) with text in the
  // colour, without an undo step and without marking the text modified by
  // the user; the caret stands after it. What does not fit below the limit
  // is left out. The position after the text.
  int ReplaceRange(int start, int end, const QString& text, const QColor& colour);
  // Gives the characters [start, end) the colour (no undo step).
  void ColourRange(int start, int end, const QColor& colour);
  // The word the caret (or the selection's start) stands in, without its
  // trailing blanks.
  QString WordAt(int position) const;

 protected:
  void MenuOpening(bool open) override;
  bool viewportEvent(QEvent* event) override;

 private:
  bool m_bMenuShowing = false;
};

class SpeechStudyEditCtrl : public CRichEditBase {
  Q_OBJECT
 public:
  // Takes 200 characters until another limit is set.
  explicit SpeechStudyEditCtrl(QWidget* parent = nullptr);
  // Whether the selection is drawn (also while another edit has the focus);
  // a hidden selection stays in place and shows again when asked.
  void ShowSelection(bool show);
  bool IsSelectionShown() const { return m_bSelectionShown; }

 private:
  bool m_bSelectionShown = true;
};
