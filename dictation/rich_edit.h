// The dictation window's text box: a rich text edit that streams files into
// its selection and its whole content out, and inserts dictated text in
// place without touching the user's undo steps.
#pragma once
#include <QColor>
#include <QString>
#include <QTextEdit>

class MyRichEditCtrl : public QTextEdit {
  Q_OBJECT
 public:
  explicit MyRichEditCtrl(QWidget* parent = nullptr);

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
  bool IsEmptyText() const { return document()->isEmpty(); }
  bool HasSelectedText() const { return textCursor().hasSelection(); }
  bool CanPasteAny() const;
  // Pastes the clipboard's text without its formatting.
  void PastePlainText();

  // Replaces the characters [start, end) with text in the colour, without
  // an undo step and without marking the text modified by the user; the
  // caret stands after it. The position after the text.
  int ReplaceRange(int start, int end, const QString& text, const QColor& colour);
  // Gives the characters [start, end) the colour (no undo step).
  void ColourRange(int start, int end, const QColor& colour);

  // The word the caret (or the selection's start) stands in, without its
  // trailing blanks.
  QString WordAt(int position) const;
};

// Whether a path names an RTF file (".rtf", any case).
bool IsRtfFileName(const QString& path);
