// Names and paths as the file system gives them: bytes, in whatever
// encoding the system that made them used (a zip made elsewhere brings
// CP1252 or CP932 names). A path keeps its bytes from the directory entry
// to the call that opens it; the text shown for it is made only for the
// eye and never turned back into a path.
#pragma once
#include <QFile>
#include <QString>
#include <QUrl>
#include <string>

namespace orv {

// The text shown for a name or path: its bytes read as UTF-8, each byte
// that is not part of a valid sequence shown as U+FFFD.
QString ShownName(const std::string& bytes);
// True when the shown text gives the bytes back (they are valid UTF-8).
bool IsShownExactly(const std::string& bytes);
// The bytes of a text a user typed or chose, for a name or path.
std::string NameBytes(const QString& text);
// The name a user left as it was shown keeps its bytes: `typed` when it
// differs from the shown text of `name`, else `name` itself.
std::string KeptOrTyped(const std::string& name, const std::string& typed);

// Opens a file by its path's bytes for reading (a QFile made from a text
// would miss a name that is no UTF-8).
bool OpenForReading(QFile& file, const std::string& path);

// The path of a local file URL, byte for byte as the URL carries it (a
// name in another encoding comes as percent escapes of its bytes); empty
// for a URL that is no local file.
std::string LocalFilePath(const QUrl& url);
// The file URL of a path's bytes.
QUrl FileUrl(const std::string& path);

}  // namespace orv
