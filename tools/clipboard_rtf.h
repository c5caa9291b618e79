// RTF put on the clipboard under the format name "Rich Text Format" (and
// as text/rtf), with its plain text beside it for programs without RTF.
#pragma once
#include <QString>
#include <QStringList>

namespace converter {

// The RTF file's path of the tool's command line: the words joined with
// blanks up to the first word with the extension "rtf" (any case).
QString RtfPathOfCommandLine(const QStringList& words);
// Reads and checks the file and puts it on the clipboard; false, with the
// reason, when the file is missing or not RTF (the clipboard unchanged).
bool PutRtfOnClipboard(const QString& path, QString* why);
// The MIME format that stands for the clipboard format "Rich Text Format".
QString RichTextFormatMime();

}  // namespace converter
