/*
 * Reads the program's command line and carries a WAV list from one program start to another. A
 * sender first tries WaveListRequest, which puts the list into the words of a channel request, and
 * falls back on WaveListFileRequest, which writes it to a file and sends the file's name. The
 * receiver tries ParseWaveListRequest and then TakeWaveListFileRequest, which reads and deletes
 * that file. A sender whose request was not taken calls DropWaveListFileRequest, so that no file
 * is left behind.
 */
#include "dictation/command_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFile>

#include "platform/instance/channel.h"

NotavoxCommandLine ParseNotavoxCommandLine(const QStringList& args) {
  NotavoxCommandLine line;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // Lower case serves the comparison alone: next() reads from args, so paths keep their case.
    const QString word = args[i].toLower();
    // A switch with an argument takes the next word whatever it looks
    // like, and nothing when it is the last.
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i].toStdString() : std::string(); };
    if (word == "-wave") {
      line.waveList = next();
      line.hasWaveList = true;
    } else if (word == "-wavetmp") {
      line.waveList = next();
      line.hasWaveList = true;
      line.tmpWave = true;
    } else if (word == "-text") {
      line.textPath = next();
    } else if (word == "-hdcdir") {
      line.hdcDir = next();
    } else if (word == "-huddir") {
      line.hudDir = next();
    } else if (word == "-lang") {
      line.language = next();
    }
    // "-runquillcast" and anything else: skipped.
  }
  return line;
}

std::vector<std::string> SplitWaveList(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  // start may equal size(): after a trailing ';' the last round finds an empty entry and ends.
  // "a;;b" gives "a" (0 to 1), skips 2 to 2, gives "b" (3 to 4), and start = 5 stops the loop.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::optional<std::string> TakeListFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::string list;
  for (;;) {
    const QByteArray chunk = file.read(65535);
    if (chunk.isEmpty()) break;
    // Each chunk counts up to its first zero byte.
    const qsizetype zero = chunk.indexOf('\0');
    list.append(chunk.constData(), static_cast<size_t>(zero < 0 ? chunk.size() : zero));
  }
  file.close();
  QFile::remove(QString::fromStdString(path));
  return list;
}

QStringList WaveListRequest(const std::string& list, bool temporary) {
  // A name that is no UTF-8 would not come out of a text as it went in:
  // such a list goes through a file.
  if (QString::fromStdString(list).toStdString() != list) return {};
  QStringList request{"wavelist"};
  QString part;
  // A flag rather than a test for an empty part: in ";a" the first entry is empty, and its
  // separator must still be kept.
  bool first = true;
  for (const QString& entry : QString::fromStdString(list).split(';')) {
    if (entry.size() > orv::InstanceChannel::kMaxWordUnits) return {};
    if (first) {
      part = entry;
      first = false;
    } else if (part.size() + 1 + entry.size() <= orv::InstanceChannel::kMaxWordUnits) {
      part += ';' + entry;
    } else {
      // The ';' at the cut is not sent; ParseWaveListRequest puts it back by joining. With a limit
      // of 5 units, "ab;cd;ef" travels as "ab;cd" and "ef".
      request << part;
      part = entry;
    }
  }
  request << part << (temporary ? "1" : "0");
  return orv::InstanceChannel::FitsRequest(request) ? request : QStringList();
}

std::optional<HandedWaveList> ParseWaveListRequest(const QStringList& request) {
  if (request.size() < 3 || request.front() != QLatin1String("wavelist")) return std::nullopt;
  HandedWaveList handed;
  handed.list = request.mid(1, request.size() - 2).join(';').toStdString();
  handed.temporary = request.back() == QLatin1String("1");
  return handed;
}

namespace {

constexpr const char* kListFilePrefix = "dictationlist-";

// The file a "wavelistfile" request names in the folder; empty for a name
// no such request gives (a path, another file).
std::string WaveListFileOf(const QStringList& request, const std::string& folder) {
  if (request.size() != 3 || request.front() != QLatin1String("wavelistfile")) return {};
  const std::string name = request[1].toStdString();
  // The prefix and the ban on '/' keep the path directly inside the folder. That matters because
  // both callers delete the file it names.
  if (name.rfind(kListFilePrefix, 0) != 0 || name.find('/') != std::string::npos || folder.empty()) return {};
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

}  // namespace

QStringList WaveListFileRequest(const std::string& folder, const std::string& list, bool temporary) {
  if (folder.empty()) return {};
  // mkstemp writes the unique name over the six X's, so the path must be a string it can change.
  std::string path = folder + (folder.back() == '/' ? "" : "/") + kListFilePrefix + "XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  bool ok = ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  // close() stands first so that it runs even after a failed write; an error it reports also
  // counts as a failure.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    return {};
  }
  // The bare name is sent, and the receiver joins it to its own folder, so both sides must use the
  // same one.
  return {"wavelistfile", QString::fromStdString(path.substr(path.find_last_of('/') + 1)), temporary ? "1" : "0"};
}

std::optional<HandedWaveList> TakeWaveListFileRequest(const QStringList& request, const std::string& folder) {
  const std::string path = WaveListFileOf(request, folder);
  if (path.empty()) return std::nullopt;
  std::optional<std::string> list = TakeListFile(path);
  if (!list) return std::nullopt;
  return HandedWaveList{*list, request.back() == QLatin1String("1")};
}

void DropWaveListFileRequest(const QStringList& request, const std::string& folder) {
  // An empty or a "wavelist" request gives an empty path here, so a caller may pass whichever
  // request it tried.
  if (const std::string path = WaveListFileOf(request, folder); !path.empty()) ::unlink(path.c_str());
}
