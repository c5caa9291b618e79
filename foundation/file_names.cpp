#include "foundation/file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>

namespace orv {

QString ShownName(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

bool IsShownExactly(const std::string& bytes) { return ShownName(bytes).toStdString() == bytes; }

std::string NameBytes(const QString& text) { return text.toStdString(); }

std::string KeptOrTyped(const std::string& name, const std::string& typed) {
  return typed == ShownName(name).toStdString() ? name : typed;
}

bool OpenForReading(QFile& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

std::string LocalFilePath(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The encoded path holds every byte as it came, as itself or as an
  // escape; decoding the escapes gives the bytes, not a text.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

QUrl FileUrl(const std::string& path) {
  const QByteArray escaped = QByteArray::fromStdString(path).toPercentEncoding("/");
  QUrl url;
  url.setScheme(QStringLiteral("file"));
  url.setPath(QString::fromLatin1(escaped), QUrl::StrictMode);
  return url;
}

}  // namespace orv
