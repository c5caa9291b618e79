/*
 * Converts between Qt text documents and lists of RTF runs, and between text files, documents and
 * plain strings. RtfFromTextDocument walks blocks and their fragments and lets FormatOf reduce
 * each character format to what a run keeps, while SetTextDocumentFromRtf replays runs through a
 * cursor. ShowPairSide joins the reader to that replay and falls back to plain text. The functions
 * share no state, so they can be called in any order.
 */
#include "speech/rich_text.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/codepage.h"

namespace talvex {

namespace {

// Font, colour and size are copied only when the format carries the property, so a default stays
// unset in the run.
RtfFormat FormatOf(const QTextCharFormat& f) {
  RtfFormat format;
  format.bold = f.fontWeight() >= QFont::Bold;
  format.italic = f.fontItalic();
  format.underline = f.fontUnderline();
  if (f.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) format.font = families.first().toStdString();
  }
  // The mask drops the alpha byte and leaves 0xRRGGBB.
  if (f.hasProperty(QTextFormat::ForegroundBrush))
    format.color = static_cast<uint32_t>(f.foreground().color().rgb() & 0xFFFFFF);
  // Sizes are kept in half points; adding 0.5 before the cut rounds, so 11.3 pt gives 23.1 and is
  // stored as 23.
  if (f.hasProperty(QTextFormat::FontPointSize)) format.halfPoints = static_cast<int>(f.fontPointSize() * 2 + 0.5);
  return format;
}

}  // namespace

RtfDocument RtfFromTextDocument(const QTextDocument& document) {
  RtfDocument rtf;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A paragraph break takes the format of the text after it.
    std::string text = block == document.begin() ? "" : "\n";
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      QString part = fragment.text();
      part.replace(QChar::LineSeparator, '\n');
      part.replace(QChar(0x2029), '\n');
      rtf.Append(text + part.toStdString(), FormatOf(fragment.charFormat()));
      // The break belongs to the first fragment alone; kept, it would be repeated before each
      // further one.
      text.clear();
      any = true;
    }
    // An empty paragraph has no fragment, so its break is added here; otherwise blank lines would
    // vanish.
    if (!any && !text.empty()) rtf.Append(text, FormatOf(block.charFormat()));
  }
  return rtf;
}

void SetTextDocumentFromRtf(QTextDocument& document, const RtfDocument& rtf) {
  document.clear();
  QTextCursor cursor(&document);
  for (const RtfRun& run : rtf.runs) {
    QTextCharFormat f;
    if (run.format.bold) f.setFontWeight(QFont::Bold);
    if (run.format.italic) f.setFontItalic(true);
    if (run.format.underline) f.setFontUnderline(true);
    if (!run.format.font.empty()) f.setFontFamilies({QString::fromStdString(run.format.font)});
    if (run.format.color) f.setForeground(QColor::fromRgb(*run.format.color | 0xFF000000u));
    if (run.format.halfPoints > 0) f.setFontPointSize(run.format.halfPoints / 2.0);
    // A run of just "\n" splits into two empty pieces and so adds one block and no text.
    const QStringList lines = QString::fromStdString(run.text).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) cursor.insertBlock(QTextBlockFormat(), f);
      if (!lines[i].isEmpty()) cursor.insertText(lines[i], f);
    }
  }
}

bool IsRtfPath(const QString& path) { return path.endsWith(".rtf", Qt::CaseInsensitive); }

QString DecodeTextFile(const std::string& bytes) {
  std::string data = bytes;
  if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
  // Stateless makes a sequence cut off at the end count as an error, which leads to the legacy
  // code page.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArray::fromStdString(data));
  if (utf8.hasError()) text = QString::fromStdString(FromLegacy(data));
  // Pairs go first; the other way round, CR LF would become two breaks.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

QString PlainTextOf(const QTextDocument& document) {
  // toPlainText() would turn no-break spaces into plain ones.
  QString text = document.toRawText();
  // One character replaces one, so the text keeps its length.
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1) c = u'\n';
  }
  return text;
}

void ShowPairSide(QTextEdit* edit, const QString& plain, const std::optional<std::string>& rtf) {
  if (rtf) {
    const RtfReadResult r = ReadRtf(*rtf);
    if (r.document) {
      SetTextDocumentFromRtf(*edit->document(), *r.document);
      return;
    }
  }
  edit->setPlainText(plain);
}

}  // namespace talvex
