/*
 * Moves text between files, the clipboard, dictation and one QTextDocument. The file name's ending
 * alone picks RTF or plain text, for reading and writing alike. Loading and pasting go through the
 * visible cursor, so they replace the selection, while the range methods work on a cursor of their
 * own with positions given by the caller. Neither loading nor saving clears the modified flag;
 * callers do that through SetModified.
 */
#include "dictation/rich_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "foundation/rtf.h"
#include "platform/msgbox/msgbox.h"
#include "speech/rich_text.h"

namespace {
constexpr int kMsgWriteFailed = 10040;
}

bool IsRtfFileName(const QString& path) { return path.endsWith(".rtf", Qt::CaseInsensitive); }

MyRichEditCtrl::MyRichEditCtrl(QWidget* parent) : QTextEdit(parent) {
  // Qt's own paste and drop then insert plain text; formatted content still comes in through
  // LoadFile's cursor.
  setAcceptRichText(false);
  setTabChangesFocus(false);
}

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
  text.replace("\r\n", "\n");
  // The empty format keeps the loaded text from taking on the colour at the caret.
  cursor.insertText(text, QTextCharFormat());
  setTextCursor(cursor);
  return true;
}

bool MyRichEditCtrl::SaveFile(const QString& path) {
  std::string bytes;
  if (IsRtfFileName(path)) {
    // An empty document skips the RTF writer, so bytes stays empty and the result is false, as for
    // empty plain text.
    if (!IsEmptyText()) bytes = WriteRtf(talvex::RtfFromTextDocument(*document()));
  } else {
    QString text = toPlainText();
    text.replace("\n", "\r\n");
    bytes = text.toStdString();
  }
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok && !bytes.empty())
    ok = file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  // A failed open or write never reaches commit, which is what puts the new file in the old one's
  // place.
  ok = ok && file.commit();
  if (!ok) {
    file.cancelWriting();
    orv::ShowMessageBoxId(kMsgWriteFailed, MB_OK);
    return false;
  }
  return !bytes.empty();
}

bool MyRichEditCtrl::IsModified() const { return document()->isModified(); }
void MyRichEditCtrl::SetModified(bool modified) { document()->setModified(modified); }

bool MyRichEditCtrl::CanPasteAny() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && !data->formats().isEmpty();
}

void MyRichEditCtrl::PastePlainText() {
  const QString text = QApplication::clipboard()->text();
  // Without this return, inserting an empty string would delete the selection.
  if (text.isEmpty()) return;
  textCursor().insertText(text, QTextCharFormat());
}

int MyRichEditCtrl::ReplaceRange(int start, int end, const QString& text, const QColor& colour) {
  QTextDocument* doc = document();
  const bool modified = doc->isModified();
  // characterCount includes the final paragraph separator: "abc" counts 4, so the last cursor
  // position is 3.
  const int last = doc->characterCount() - 1;
  start = std::clamp(start, 0, last);
  // With last 3, a range of 5 to 9 becomes 3 to 3 and the text is appended; an end before start
  // gives an empty range.
  end = std::clamp(end, start, last);
  QTextCursor cursor(doc);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(colour);
  // Dictated text is no edit of the user's: it leaves the undo steps alone.
  doc->setUndoRedoEnabled(false);
  cursor.insertText(text, format);
  doc->setUndoRedoEnabled(true);
  const int after = cursor.position();
  QTextCursor caret(doc);
  caret.setPosition(after);
  setTextCursor(caret);
  doc->setModified(modified || !text.isEmpty() || end > start);
  return after;
}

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
  // Merging changes the foreground only, so bold or font settings stay.
  cursor.mergeCharFormat(format);
  doc->setUndoRedoEnabled(undo);
}

// Position 12 in "recognise notavox" gives "notavox"; out-of-range positions are clamped.
QString MyRichEditCtrl::WordAt(int position) const {
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
  cursor.select(QTextCursor::WordUnderCursor);
  QString word = cursor.selectedText();
  while (!word.isEmpty() && word.back().isSpace()) word.chop(1);
  return word;
}
