#include "foundation/file_types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/resources/resources.h"

namespace orv {

namespace {

// The tool of the shared MIME database that compiles a MIME folder.
constexpr const char* kUpdateMimeDatabase = "update-mime-database";
constexpr int kUpdateTimeoutMs = 30000;

enum class Write { kFailed, kSame, kChanged };

// Writes a file whole (a new copy beside it, then renamed over it), unless
// it already holds the bytes.
Write WriteIfChanged(const QString& path, const QByteArray& bytes) {
  QFile old(path);
  if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes) return Write::kSame;
  old.close();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Write::kFailed;
  if (file.write(bytes) != bytes.size() || !file.commit()) return Write::kFailed;
  return Write::kChanged;
}

// A value of a desktop entry's Exec key: the program quoted as the entry
// rules ask, so that a folder with spaces or quotes cannot change the command.
QString QuotedProgram(const std::string& program) {
  QString exec = QString::fromStdString(program);
  exec.replace("\\", "\\\\").replace("\"", "\\\"").replace("`", "\\`").replace("$", "\\$");
  return "\"" + exec + "\"";
}

// Compiles the user's MIME folder; false when the tool is missing or fails.
bool UpdateMimeDatabase(const QString& mimeFolder) {
  const QString tool = QStandardPaths::findExecutable(kUpdateMimeDatabase);
  if (tool.isEmpty()) return false;
  QProcess process;
  process.setProgram(tool);
  process.setArguments({mimeFolder});
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForFinished(kUpdateTimeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

std::string UserDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

bool RegisterDesktopFileType(const DesktopFileType& type) {
  const QString data = QString::fromStdString(UserDataFolder());
  if (data.isEmpty()) return false;
  const QString name = QString::fromStdString(type.name);
  const QString mime = QString::fromStdString(type.mimeType);
  const QByteArray package =
      QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"%1\">\n"
              "    <comment>%2</comment>\n"
              "    <icon name=\"%3\"/>\n"
              "    <glob pattern=\"*.%4\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n")
          .arg(mime, QString::fromStdString(type.description).toHtmlEscaped(), QString::fromStdString(type.icon),
               QString::fromStdString(type.extension))
          .toUtf8();
  const QString mimeFolder = data + "/mime";
  const QString packagePath = mimeFolder + "/packages/halvorine-" + name + ".xml";
  if (WriteIfChanged(packagePath, package) == Write::kFailed) return false;
  const QByteArray iconPng = CurrentResources().NamedPng(type.icon);
  if (!iconPng.isEmpty() &&
      WriteIfChanged(data + "/icons/hicolor/32x32/mimetypes/" + QString::fromStdString(type.icon) + ".png", iconPng) ==
          Write::kFailed)
    return false;
  if (!type.program.empty()) {
    const QString launcher = QString("[Desktop Entry]\nType=Application\nName=%1\nNoDisplay=true\nIcon=%2\n"
                                     "Exec=%3 %4 %f\nMimeType=%5;\n")
                                 .arg(QString::fromStdString(type.launcherName), QString::fromStdString(type.icon),
                                      QuotedProgram(type.program), QString::fromStdString(type.arguments), mime);
    if (WriteIfChanged(data + "/applications/halvorine-" + name + ".desktop", launcher.toUtf8()) == Write::kFailed)
      return false;
  }
  // The desktop reads the compiled database, not the packages: it is made
  // again when it is older than the package (or missing).
  const QFileInfo cache(mimeFolder + "/mime.cache");
  if (!cache.exists() || cache.lastModified() < QFileInfo(packagePath).lastModified())
    return UpdateMimeDatabase(mimeFolder);
  return true;
}

}  // namespace orv
