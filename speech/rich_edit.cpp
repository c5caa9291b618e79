#include "speech/rich_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

#include "foundation/controls/skin.h"
#include "speech/popups.h"

using namespace talvex;

CRichEditBase::CRichEditBase(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
}

bool CRichEditBase::HasSelection() const { return textCursor().hasSelection(); }

std::vector<std::pair<int, bool>> CRichEditBase::MenuStates() const {
  const bool selection = HasSelection();
  return {{ID_EDIT_UNDO, document()->isUndoAvailable()},
          {ID_EDIT_CUT, selection && !isReadOnly()},
          {ID_EDIT_COPY, selection},
          {ID_EDIT_PASTE, canPaste()},
          {ID_EDIT_CLEAR, selection && !isReadOnly()}};
}

void CRichEditBase::Undo() {
  if (document()->isUndoAvailable()) undo();
}

void CRichEditBase::PastePlain() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText() || isReadOnly()) return;
  insertFromMimeData(mime);
  ensureCursorVisible();
}

void CRichEditBase::OnEditCommand(int id) {
  switch (id) {
    case ID_EDIT_UNDO: Undo(); break;
    case ID_EDIT_CUT: cut(); break;
    case ID_EDIT_COPY: copy(); break;
    case ID_EDIT_PASTE: PastePlain(); break;
    case ID_EDIT_CLEAR: textCursor().removeSelectedText(); break;
    default: break;
  }
}

bool CRichEditBase::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void CRichEditBase::insertFromMimeData(const QMimeData* source) {
  // Only the text: formatting from another program never comes in.
  if (source && source->hasText()) textCursor().insertText(source->text());
}

void CRichEditBase::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  MenuOpening(true);
  QMenu menu(this);
  for (const auto& [id, enabled] : MenuStates()) {
    if (id == ID_EDIT_CUT || id == ID_EDIT_SELECT_ALL) menu.addSeparator();
    QAction* action = menu.addAction(ctl::String(MenuCommandTextId(id)));
    action->setData(id);
    action->setEnabled(enabled);
  }
  // Asked for by keyboard: at the caret.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? cursorRect().bottomLeft() : event->pos();
  if (QAction* chosen = ExecMenu(menu, viewport(), at)) OnEditCommand(chosen->data().toInt());
  MenuOpening(false);
}

// ---------------------------------------------------------------------------

MyRichEditCtrl::MyRichEditCtrl(QWidget* parent) : CRichEditBase(parent) {}

bool MyRichEditCtrl::IsAllSelected() const {
  const QTextCursor c = textCursor();
  return c.selectionStart() == 0 && c.selectionEnd() >= document()->characterCount() - 1;
}

std::vector<std::pair<int, bool>> MyRichEditCtrl::MenuStates() const {
  std::vector<std::pair<int, bool>> states = CRichEditBase::MenuStates();
  states.push_back({ID_EDIT_SELECT_ALL, !document()->isEmpty() && !IsAllSelected()});
  return states;
}

void MyRichEditCtrl::OnEditCommand(int id) {
  if (id == ID_EDIT_SELECT_ALL) {
    if (!document()->isEmpty()) selectAll();
    return;
  }
  CRichEditBase::OnEditCommand(id);
}

void MyRichEditCtrl::MenuOpening(bool open) {
  m_bMenuShowing = open;
  if (open) viewport()->setCursor(Qt::ArrowCursor);
  else viewport()->setCursor(Qt::IBeamCursor);
}

bool MyRichEditCtrl::viewportEvent(QEvent* event) {
  // The arrow stays while the menu is open.
  if (m_bMenuShowing && event->type() == QEvent::CursorChange) return true;
  return CRichEditBase::viewportEvent(event);
}

// ---------------------------------------------------------------------------

SpeechStudyEditCtrl::SpeechStudyEditCtrl(QWidget* parent) : CRichEditBase(parent) {
  // The change is noted as it happens and trimmed once the edit is done.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    if (m_bUserEdit && !m_bTrimming) m_lastChange = {position, added};
  });
  connect(this, &QTextEdit::textChanged, this, [this] {
    const auto [position, added] = m_lastChange;
    m_lastChange = {0, 0};
    KeepLimit(position, added);
  });
}

void SpeechStudyEditCtrl::SetLimitText(int limit) { m_nLimit = std::max(0, limit); }

void SpeechStudyEditCtrl::keyPressEvent(QKeyEvent* event) {
  const bool outer = std::exchange(m_bUserEdit, true);
  CRichEditBase::keyPressEvent(event);
  m_bUserEdit = outer;
}

void SpeechStudyEditCtrl::inputMethodEvent(QInputMethodEvent* event) {
  const bool outer = std::exchange(m_bUserEdit, true);
  CRichEditBase::inputMethodEvent(event);
  m_bUserEdit = outer;
}

void SpeechStudyEditCtrl::insertFromMimeData(const QMimeData* source) {
  const bool outer = std::exchange(m_bUserEdit, true);
  CRichEditBase::insertFromMimeData(source);
  m_bUserEdit = outer;
}

void SpeechStudyEditCtrl::KeepLimit(int position, int added) {
  if (m_bTrimming || added <= 0) return;
  const int length = document()->characterCount() - 1;
  const int excess = length - m_nLimit;
  if (excess <= 0) return;
  // What was just typed or pasted loses its end.
  const int drop = std::min(excess, added);
  m_bTrimming = true;
  QTextCursor c(document());
  c.setPosition(position + added - drop);
  c.setPosition(position + added, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  m_bTrimming = false;
}

void SpeechStudyEditCtrl::ShowSelection(bool show) {
  m_bSelectionShown = show;
  // Hidden: the selection takes the colours of the text around it.
  QPalette palette = this->palette();
  const QPalette standard = QApplication::palette(this);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Highlight,
                     show ? standard.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base));
    palette.setColor(group, QPalette::HighlightedText,
                     show ? standard.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Text));
  }
  setPalette(palette);
}
