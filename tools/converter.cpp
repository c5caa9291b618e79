#include "tools/converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_names.h"
#include "foundation/rtf.h"
#include "platform/files/files.h"

namespace converter {

namespace {

QStringList& SearchPath() {
  static QStringList folders;
  return folders;
}

QString Find(const QString& name) {
  return SearchPath().isEmpty() ? QStandardPaths::findExecutable(name)
                                : QStandardPaths::findExecutable(name, SearchPath());
}

bool IsSoffice(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name == "soffice" || name == "libreoffice";
}

// Runs a program; true when it ended by itself with exit code 0 in time.
// It runs in a process group of its own: at the time-out the whole group
// ends, with every helper the converter started.
bool Run(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out, QString* why) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start();
  if (!process.waitForStarted(10000)) {
    *why = QString("The converter %1 could not be started.").arg(program);
    return false;
  }
  const pid_t group = static_cast<pid_t>(process.processId());
  if (!process.waitForFinished(timeoutMs)) {
    if (group > 0) ::kill(-group, SIGKILL);
    process.kill();
    process.waitForFinished(5000);
    *why = QString("The converter %1 did not finish within %2 seconds.").arg(program).arg(timeoutMs / 1000.0);
    return false;
  }
  if (out) *out = process.readAllStandardOutput();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *why = QString("The converter %1 failed (exit code %2): %3")
               .arg(program)
               .arg(process.exitCode())
               .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed().left(300));
    return false;
  }
  return true;
}

// A new file: a link at the target is replaced, never written through.
bool WriteFile(const std::string& path, const QByteArray& data) {
  return orv::files::WriteNewFile(path, data.toStdString(), 0666);
}

QString Shown(const std::string& path) { return orv::ShownName(path); }

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The last component of a path, and its extension (the text after its last
// dot; empty when none).
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// The source as the converter is given it: a name that is no UTF-8 cannot
// go through its argument list (its bytes would come out changed), so such
// a document goes as a copy under a plain name in a folder of ours.
bool SourceForConverter(const std::string& source, const QTemporaryDir& folder, QString* given, QString* why) {
  const std::string path = Absolute(source);
  if (orv::IsShownExactly(path)) {
    *given = QString::fromStdString(path);
    return true;
  }
  std::string extension = ExtensionOf(path);
  if (!orv::IsShownExactly(extension)) extension.clear();
  QFile in;
  const std::string copy = folder.path().toStdString() + "/document" + (extension.empty() ? "" : "." + extension);
  if (!folder.isValid() || !orv::OpenForReading(in, path) || !WriteFile(copy, in.readAll())) {
    *why = QString("The document %1 cannot be read.").arg(Shown(source));
    return false;
  }
  *given = QString::fromStdString(copy);
  return true;
}

// Little-endian numbers of a header.
uint32_t Le32(const QByteArray& b, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint16_t Le16(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A compound file (the Word 97-2003 format) whose header points only at
// sectors inside the file: a cut-off copy points past its end.
bool IsWholeCompoundFile(QFile& file, const QByteArray& head) {
  if (head.size() < 512 || Le16(head, 28) != 0xFFFE) return false;
  const int shift = Le16(head, 30);
  if (shift != 9 && shift != 12) return false;
  const qint64 sector = qint64(1) << shift, size = file.size();
  const auto inside = [&](uint32_t index) { return (qint64(index) + 2) * sector <= size; };
  const uint32_t fatSectors = Le32(head, 44);
  if (fatSectors == 0 || qint64(fatSectors) * sector > size || !inside(Le32(head, 48))) return false;
  // The first 109 sectors of the allocation table are listed in the header.
  for (uint32_t i = 0; i < std::min<uint32_t>(fatSectors, 109); ++i)
    if (!inside(Le32(head, 76 + static_cast<int>(i) * 4))) return false;
  return true;
}

// A zip archive (the newer word-processor formats) that ends with its
// directory: a cut-off copy has lost it.
bool IsWholeZip(QFile& file) {
  const qint64 tail = std::min<qint64>(file.size(), 22 + 65535);
  if (!file.seek(file.size() - tail)) return false;
  return file.read(tail).contains(QByteArray("PK\x05\x06", 4));
}

// Whether the bytes read as text (what an office suite imports as a plain
// document): no NUL and no control characters but tabs, line and page ends.
bool LooksLikeText(const QByteArray& head) {
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return true;  // UTF-16 with its mark
  return std::all_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == 0x1A;
  });
}

}  // namespace

QString CheckDocument(const std::string& path) {
  const QString source = Shown(path);
  QFile file;
  if (!orv::OpenForReading(file, path)) return QString("The document %1 cannot be read.").arg(source);
  if (file.size() == 0) return QString("The document %1 is empty.").arg(source);
  const QByteArray head = file.read(4096);
  bool whole = true;
  if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
    whole = IsWholeCompoundFile(file, head);
  else if (head.startsWith("PK\x03\x04"))
    whole = IsWholeZip(file);
  else if (head.startsWith("{\\rtf"))
    whole = ReadRtf(file.seek(0) ? file.readAll().toStdString() : std::string()).document.has_value();
  else if (head.startsWith(QByteArray("\x31\xBE", 2)) || head.startsWith(QByteArray("\xDB\xA5", 2)) ||
           head.startsWith(QByteArray("\x9B\xA5", 2)))
    whole = file.size() >= 128;  // the earliest Word formats: a fixed header of 128 bytes
  else if (!LooksLikeText(head))
    return QString("%1 is not a word-processor document.").arg(source);
  if (!whole) return QString("The document %1 is damaged or incomplete.").arg(source);
  return {};
}

Paths SplitCommandLine(const std::vector<std::string>& words) {
  if (words.size() == 2) return {words[0], words[1]};
  Paths paths;
  size_t n = 0;
  for (; n < words.size(); ++n) {
    paths.source += (n ? " " : "") + words[n];
    if (Shown(ExtensionOf(words[n])).toLower() == "doc") {
      ++n;
      break;
    }
  }
  for (size_t i = n; i < words.size(); ++i) paths.target += (i > n ? " " : "") + words[i];
  auto trimmed = [](const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  };
  paths.source = trimmed(paths.source);
  paths.target = trimmed(paths.target);
  return paths;
}

void SetSearchPathForTest(const QStringList& folders) { SearchPath() = folders; }

QString FindConverter() {
  for (const char* name : {"soffice", "libreoffice", "antiword"}) {
    const QString path = Find(name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

Result Convert(const std::string& source, const std::string& target, TargetFormat format, int timeoutMs) {
  QByteArray data;
  Result result = ConvertToData(source, format, &data, timeoutMs);
  if (!result.ok) return result;
  ::unlink(target.c_str());
  if (!WriteFile(target, data)) {
    result.ok = false;
    result.message = QString("%1 could not be written.").arg(Shown(target));
  }
  return result;
}

Result ConvertToData(const std::string& sourcePath, TargetFormat format, QByteArray* data, int timeoutMs) {
  Result result;
  const QString source = Shown(sourcePath);
  if (!IsRegularFile(sourcePath)) {
    result.message = QString("The document %1 does not exist.").arg(source);
    return result;
  }
  // A converter makes an empty document of an empty file and a text of
  // garbage of a binary one, and says it succeeded: such files go no further.
  if (result.message = CheckDocument(sourcePath); !result.message.isEmpty()) return result;
  const QString program = FindConverter();
  if (program.isEmpty()) {
    result.message =
        "No document converter is installed. Install LibreOffice (package libreoffice-writer-nogui) or "
        "antiword to read word-processor documents.";
    return result;
  }
  QString why, given;
  QTemporaryDir in;
  if (!SourceForConverter(sourcePath, in, &given, &why)) {
    result.message = why;
    return result;
  }
  if (IsSoffice(program)) {
    // LibreOffice names its output after the source, in a folder of ours.
    QTemporaryDir out;
    QTemporaryDir profile;  // a private profile: a running office does not take the job
    if (!out.isValid() || !profile.isValid()) {
      result.message = "No temporary folder could be made for the converter.";
      return result;
    }
    const QString filter = format == TargetFormat::Rtf ? "rtf" : "txt:Text (encoded):UTF8";
    const QStringList args = {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                              "--headless", "--norestore", "--convert-to", filter, "--outdir", out.path(),
                              given};
    if (!Run(program, args, timeoutMs, nullptr, &why)) {
      result.message = why;
      return result;
    }
    const QString produced =
        QDir(out.path()).filePath(QFileInfo(given).completeBaseName() + (format == TargetFormat::Rtf ? ".rtf" : ".txt"));
    QFile file(produced);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
      result.message = QString("The converter %1 made no output for %2.").arg(program, source);
      return result;
    }
    *data = file.readAll();
    if (format == TargetFormat::Rtf && !ReadRtf(data->toStdString()).document) {
      result.message = QString("The converter %1 made damaged RTF for %2.").arg(program, source);
      return result;
    }
    result.ok = true;
    return result;
  }
  // antiword writes the text to its standard output.
  QByteArray text;
  if (!Run(program, {"-w", "0", "-m", "UTF-8.txt", given}, timeoutMs, &text, &why)) {
    result.message = why;
    return result;
  }
  if (text.isEmpty()) {
    result.message = QString("The converter %1 made no output for %2.").arg(program, source);
    return result;
  }
  *data = text;
  if (format == TargetFormat::Rtf) {
    RtfDocument doc;
    doc.Append(QString::fromUtf8(text).toStdString(), RtfFormat{});
    *data = QByteArray::fromStdString(WriteRtf(doc));
  }
  result.ok = true;
  return result;
}

int RunTool(const std::vector<std::string>& arguments, TargetFormat format) {
  const Paths paths = SplitCommandLine(arguments);
  if (paths.source.empty() || paths.target.empty()) {
    fprintf(stderr, "Usage: <document.doc> <target file>\n");
    return 2;
  }
  const Result r = Convert(paths.source, paths.target, format);
  if (!r.ok) {
    fprintf(stderr, "%s\n", qPrintable(r.message));
    return 1;
  }
  return 0;
}

}  // namespace converter
