/*
 * Implements two text editors over a shared base that pastes plain text and cuts the user's input
 * at a length limit. The key, input-method and paste handlers raise m_bUserEdit while Qt edits;
 * contentsChange then notes where text went in, and textChanged has KeepLimit remove what is too
 * much. Text put in by the program arrives with the flag down and is not trimmed, though
 * ReplaceRange measures the room itself. The context menu is built from MenuStates and answered by
 * OnEditCommand, so a subclass adds an item by overriding both.
 */
#include "speech/rich_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QFile>
#include <QTextDocumentFragment>
#include <algorithm>
#include <limits>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

#include "foundation/controls/skin.h"
#include "foundation/rtf.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "speech/popups.h"
#include "speech/rich_text.h"

using namespace talvex;

namespace {
constexpr int kMsgWriteFailed = 10040;
}

bool IsRtfFileName(const QString& path) { return path.endsWith(".rtf", Qt::CaseInsensitive); }

CRichEditBase::CRichEditBase(QWidget* parent) : QTextEdit(parent), m_nLimit(std::numeric_limits<int>::max()) {
  setAcceptRichText(false);
  // The change is noted as it happens and trimmed once the edit is done.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    // Changes made while trimming are not noted, nor are those made by the program, so KeepLimit
    // sees nothing added for them.
    if (m_bUserEdit && !m_bTrimming) m_lastChange = {position, added};
  });
  connect(this, &QTextEdit::textChanged, this, [this] {
    const auto [position, added] = m_lastChange;
    // Cleared before trimming, because the removal makes textChanged fire again. The values were
    // copied out above, so they survive.
    m_lastChange = {0, 0};
    KeepLimit(position, added);
  });
}

// A negative limit becomes 0, which lets the user add nothing.
void CRichEditBase::SetLimitText(int limit) { m_nLimit = std::max(0, limit); }

void CRichEditBase::keyPressEvent(QKeyEvent* event) {
  // The earlier value is put back rather than false, since handlers nest: a paste by keyboard runs
  // insertFromMimeData inside this one, and the flag must still be up when that returns.
  const bool outer = std::exchange(m_bUserEdit, true);
  QTextEdit::keyPressEvent(event);
  m_bUserEdit = outer;
}

void CRichEditBase::inputMethodEvent(QInputMethodEvent* event) {
  const bool outer = std::exchange(m_bUserEdit, true);
  QTextEdit::inputMethodEvent(event);
  m_bUserEdit = outer;
}

// Cuts the end of the new text, not the end of the document. With a limit of 200, pasting 5
// characters at position 10 of a text of 198 gives 203; 3 are too many, and the characters 12 to
// 15 go. A text already over the limit loses no more than was just added.
void CRichEditBase::KeepLimit(int position, int added) {
  if (m_bTrimming || added <= 0) return;
  // Qt counts the closing paragraph mark as a character, hence the 1 taken off here and in the
  // methods below.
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

bool CRichEditBase::HasSelection() const { return textCursor().hasSelection(); }

// The order of this list is the order of the menu, and contextMenuEvent places its separators by
// id. Paste follows canPaste, which asks canInsertFromMimeData and so needs text on the clipboard.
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
  // Goes through the handler that raises m_bUserEdit, so the limit holds for this command as it
  // does for typing.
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
  const bool outer = std::exchange(m_bUserEdit, true);
  if (source && source->hasText()) textCursor().insertText(source->text());
  m_bUserEdit = outer;
}

void CRichEditBase::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The two MenuOpening calls enclose the menu and the command chosen from it, as ExecMenu returns
  // once the menu has closed.
  MenuOpening(true);
  QMenu menu(this);
  for (const auto& [id, enabled] : MenuStates()) {
    // The base class does not list ID_EDIT_SELECT_ALL; the test serves the subclass that appends
    // it.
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
  // In an empty text both ends are 0 and this is true, so the menu offers no Select All there.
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

// Inserts at the text cursor, which replaces a selection if there is one. The RTF is first built
// in a document of its own and carried over as a fragment with its formatting.
bool MyRichEditCtrl::LoadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    orv::ShowMessageBox("Can't open file", MB_OK | MB_ICONHAND);
    return false;
  }
  const QByteArray data = file.readAll();
  const std::string bytes(data.constData(), static_cast<size_t>(data.size()));
  QTextCursor cursor = textCursor();
  if (IsRtfFileName(path)) {
    const RtfReadResult rtf = ReadRtf(bytes);
    if (rtf.document) {
      QTextDocument loaded;
      talvex::SetTextDocumentFromRtf(loaded, *rtf.document);
      cursor.insertFragment(QTextDocumentFragment(&loaded));
      setTextCursor(cursor);
      return true;
    }
    // RTF that does not read shows as its source text.
  }
  QString text = talvex::DecodeTextFile(bytes);
  // Each "\n" starts a new paragraph on insertion, so the CR has to go first; SaveFile puts it
  // back.
  text.replace("\r\n", "\n");
  // The empty format keeps the text from taking on the colour or font at the caret.
  cursor.insertText(text, QTextCharFormat());
  setTextCursor(cursor);
  return true;
}

bool MyRichEditCtrl::SaveFile(const QString& path) {
  std::string bytes;
  if (IsRtfFileName(path)) {
    // An empty text leaves bytes empty instead of writing an RTF frame, which is what makes the
    // result false at the end.
    if (!IsEmptyText()) bytes = WriteRtf(talvex::RtfFromTextDocument(*document()));
  } else {
    QString text = talvex::PlainTextOf(*document());
    text.replace("\n", "\r\n");
    // toStdString gives UTF-8, so that is the encoding of a saved text file.
    bytes = text.toStdString();
  }
  // The old file stays whole until the new one is complete beside it.
  if (!orv::ReplaceFileContents(QFile::encodeName(path).toStdString(), bytes)) {
    orv::ShowMessageBoxId(kMsgWriteFailed, MB_OK);
    return false;
  }
  return !bytes.empty();
}

bool MyRichEditCtrl::IsModified() const { return document()->isModified(); }
bool MyRichEditCtrl::IsEmptyText() const { return document()->isEmpty(); }
void MyRichEditCtrl::SetModified(bool modified) { document()->setModified(modified); }

bool MyRichEditCtrl::CanPasteAny() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && !data->formats().isEmpty();
}

// The range is brought into the text first, and the room is counted as if the old characters were
// already gone. With a limit of 100 and 95 characters, replacing 4 of them leaves room for 100 -
// 91 = 9; longer text loses its end.
int MyRichEditCtrl::ReplaceRange(int start, int end, const QString& text, const QColor& colour) {
  QTextDocument* doc = document();
  const bool modified = doc->isModified();
  const int last = doc->characterCount() - 1;
  start = std::clamp(start, 0, last);
  // An end before the start becomes the start, so such a call inserts and replaces nothing.
  end = std::clamp(end, start, last);
  // The text takes the room left below the limit.
  const QString kept = text.left(std::max(0, GetLimitText() - (last - (end - start))));
  QTextCursor cursor(doc);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(colour);
  // Dictated text is no edit of the user's: it leaves the undo steps alone.
  doc->setUndoRedoEnabled(false);
  cursor.insertText(kept, format);
  doc->setUndoRedoEnabled(true);
  const int after = cursor.position();
  QTextCursor caret(doc);
  caret.setPosition(after);
  setTextCursor(caret);
  // The flag keeps its earlier value if nothing went in or out, and is set otherwise.
  doc->setModified(modified || !kept.isEmpty() || end > start);
  return after;
}

// Both ends are limited separately, so a reversed range colours the same characters.
void MyRichEditCtrl::ColourRange(int start, int end, const QColor& colour) {
  QTextDocument* doc = document();
  const int last = doc->characterCount() - 1;
  QTextCursor cursor(doc);
  cursor.setPosition(std::clamp(start, 0, last));
  cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(colour);
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  // Merging changes the colour alone; other formatting of the characters stays.
  cursor.mergeCharFormat(format);
  doc->setUndoRedoEnabled(undo);
}

// Works on a cursor of its own, so the user's caret and selection do not move. A position outside
// the text is taken as its nearest end.
QString MyRichEditCtrl::WordAt(int position) const {
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
  cursor.select(QTextCursor::WordUnderCursor);
  QString word = cursor.selectedText();
  while (!word.isEmpty() && word.back().isSpace()) word.chop(1);
  return word;
}

void MyRichEditCtrl::MenuOpening(bool open) {
  // Changes before the cursor does, because viewportEvent looks at it while the cursor change is
  // being handled.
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

SpeechStudyEditCtrl::SpeechStudyEditCtrl(QWidget* parent) : CRichEditBase(parent) { SetLimitText(200); }

// The selection itself is not touched; it is hidden by giving it the palette's ordinary background
// and text colours.
void SpeechStudyEditCtrl::ShowSelection(bool show) {
  m_bSelectionShown = show;
  // Hidden: the selection takes the colours of the text around it.
  QPalette palette = this->palette();
  // Read from the application, since this editor's own palette may already hold the hiding colours
  // and could not give the normal ones back.
  const QPalette standard = QApplication::palette(this);
  // The inactive colours are set too, so the selection looks as asked while another widget has the
  // focus.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Highlight,
                     show ? standard.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base));
    palette.setColor(group, QPalette::HighlightedText,
                     show ? standard.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Text));
  }
  setPalette(palette);
}
