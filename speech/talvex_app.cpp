#include "speech/talvex_app.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <memory>

#include "foundation/paths.h"

namespace {
std::unique_ptr<CTalvexApp> g_app;

// Writes a file whole (beside it first, then renamed over it).
bool WriteWhole(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QString part = path + ".part";
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.remove();
    return false;
  }
  file.close();
  QFile::remove(path);
  return QFile::rename(part, path);
}
}  // namespace

CTalvexApp& CTalvexApp::GetInstance() {
  if (!g_app) {
    g_app = std::make_unique<CTalvexApp>();
    g_app->InitInstance();
  }
  return *g_app;
}

void CTalvexApp::ResetForTest() { g_app.reset(); }

bool CTalvexApp::InitInstance() {
  const std::string documents = GetMyDocumentsFolder();
  std::string speech = documents;
  if (!speech.empty() && speech.back() != '/') speech += '/';
  speech += "Orvatell/Speech";
  if (m_strLastTextFolder.empty()) {
    m_strLastTextFolder = speech;
    CreateFolderTree(speech);
  }
  if (m_strLastStudyFolder.empty()) {
    m_strLastStudyFolder = speech;
    CreateFolderTree(speech);
  }
  RegisterStudyFileType();
  return true;
}

int CTalvexApp::RegisterStudyFileType() {
  // The desktop's counterparts of the file type's keys: a MIME type for
  // ".hlf" with its description and icon, and a launcher that opens it.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return 0;
  const QString program = QString::fromStdString(GetProgramFolder());
  const QString mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-hlffile\">\n"
      "    <comment>Halvorine Language File</comment>\n"
      "    <icon name=\"learningfile_32\"/>\n"
      "    <glob pattern=\"*.hlf\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!WriteWhole(data + "/mime/packages/halvorine-hlffile.xml", mime)) return 0;
  // The program path is quoted as the desktop entry rules ask, so that a
  // folder with spaces or quotes cannot change the command.
  QString exec = program + "Orvatell";
  exec.replace("\\", "\\\\").replace("\"", "\\\"").replace("`", "\\`").replace("$", "\\$");
  const QString desktop = "[Desktop Entry]\nType=Application\nName=Orvatell\nNoDisplay=true\n"
                          "Icon=" + program + "learningfile_32.ico\n"
                          "Exec=\"" + exec + "\" -hlf %f\n"
                          "MimeType=application/x-hlffile;\n";
  if (!WriteWhole(data + "/applications/halvorine-hlffile.desktop", desktop)) return 0;
  return 1;
}
