// The speech dialog's editors and RTF: a text edit's content as an RTF
// document and back, keeping bold, italic, underline, face, colour and size.
#pragma once
#include <QString>
#include <optional>
#include <string>

#include "foundation/rtf.h"

class QTextDocument;
class QTextEdit;

namespace talvex {

RtfDocument RtfFromTextDocument(const QTextDocument& document);
// Replaces the document's content with the RTF document's runs.
void SetTextDocumentFromRtf(QTextDocument& document, const RtfDocument& rtf);
// Whether a path names an RTF file (".rtf", any case).
bool IsRtfPath(const QString& path);
// The text of a plain-text file: UTF-8 (with or without a byte-order mark)
// when valid, else the legacy code page.
QString DecodeTextFile(const std::string& bytes);
// The document's text as a plain-text file holds it: every character as
// typed (no-break spaces, tabs, characters beyond the basic plane), each
// paragraph or line break as "\n".
QString PlainTextOf(const QTextDocument& document);
// Shows one side of a study pair: its RTF when it has one that reads, else
// its plain text.
void ShowPairSide(QTextEdit* edit, const QString& plain, const std::optional<std::string>& rtf);

}  // namespace talvex
