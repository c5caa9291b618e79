/*
 * Rebuilds a file path from command-line words, and offers a checked RTF file to other programs
 * through the clipboard in several formats at once.
 */
#include "tools/clipboard_rtf.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include "foundation/rtf.h"

namespace converter {

QString RichTextFormatMime() { return "application/x-qt-windows-mime;value=\"Rich Text Format\""; }

QString RtfPathOfCommandLine(const QStringList& words) {
  if (words.size() == 1) return words[0];
  QString path;
  for (int i = 0; i < words.size(); ++i) {
    // The words "my", "letter.rtf", "x" give "my letter.rtf"; without such an extension all words
    // are joined.
    path += (i ? " " : "") + words[i];
    if (QFileInfo(words[i]).suffix().toLower() == "rtf") break;
  }
  return path.trimmed();
}

bool PutRtfOnClipboard(const QString& path, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = QString("%1 cannot be read.").arg(path);
    return false;
  }
  QByteArray data = file.readAll();
  const RtfReadResult rtf = ReadRtf(data.toStdString());
  if (!rtf.document) {
    *why = QString("%1 is not readable RTF: %2").arg(path, QString::fromStdString(rtf.error));
    return false;
  }
  // Lines end in CR LF, the last one too.
  data.replace("\r\n", "\n");
  // CR LF pairs must already be gone here, or each would count as two line ends.
  data.replace('\r', '\n');
  if (!data.endsWith('\n')) data += '\n';
  data.replace("\n", "\r\n");
  auto* mime = new QMimeData;
  mime->setData(RichTextFormatMime(), data);
  mime->setData("text/rtf", data);
  mime->setData("application/rtf", data);
  mime->setText(QString::fromStdString(rtf.document->PlainText()));
  // The clipboard takes ownership of the mime object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
  return true;
}

}  // namespace converter
