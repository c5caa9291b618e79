// The description file of a simulated recorder (JSON):
//   { "generation": 50, "capacityKB": 65536,
//     "folders": [ [ { "title": "Meeting", "titleKind": [1, 0],
//                      "date": "2024-05-01 10:30", "mode": 0, "seconds": 12,
//                      "tone": 440, "protected": false, "startOffset": 0,
//                      "dataFile": "meeting.bin" } ], [], ... ] }
// Every key but "folders" may be left out. Without "dataFile" the audio is
// a tone of "tone" Hz (440) lasting "seconds" (10), coded for the mode;
// with it the file's bytes are the recording as stored (a path relative
// to the description's folder) and its length is reckoned unless
// "seconds" is given. Titles are stored in Latin-1.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "platform/usb/simulated_recorder.h"

namespace orv {
namespace {

// Turns a JSON description into a SimulatedRecorder, or into a null pointer and a message naming
// the file. LoadSimulatedRecorder parses the document and settles the generation first, because
// the recorder type derived from it decides each recording's default mode and tone coding. It then
// walks the folders in order and has RecordingOf build every entry, with IntOf checking the whole
// numbers. Both helpers report bad values by throwing DescriptionError, which the loader catches
// and turns into its error text.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fallback is returned without a range check, so a caller can pass one that the file itself
// may not contain. A key that is present must hold a number: null, "5" and 2.5 all throw.
int IntOf(const QJsonObject& o, const char* key, int fallback, int low, int high, const QString& where) {
  QJsonValue v = o.value(key);
  if (v.isUndefined()) return fallback;
  if (!v.isDouble() || v.toDouble() != static_cast<int>(v.toDouble()) || v.toInt() < low || v.toInt() > high)
    throw DescriptionError(QString("%1: \"%2\" must be a whole number from %3 to %4").arg(where, key).arg(low).arg(high).toStdString());
  return v.toInt();
}

SimRecording RecordingOf(const QJsonObject& o, int type, const QDir& folder, const QString& where) {
  SimRecording rec;
  // Cut after the conversion, so the limit counts stored bytes: an é takes one of the 32.
  rec.title = o.value("title").toString().toLatin1().left(32).toStdString();
  QJsonArray kind = o.value("titleKind").toArray();
  // A list of any other length is ignored and the defaults of SimRecording stay.
  if (kind.size() == 2) {
    rec.titleKind0 = static_cast<uint8_t>(kind[0].toInt());
    rec.titleKind1 = static_cast<uint8_t>(kind[1].toInt());
  }
  if (o.contains("date")) {
    QString text = o.value("date").toString();
    QDateTime date = QDateTime::fromString(QString(text).replace(' ', 'T'), Qt::ISODate);
    if (!date.isValid() || date.date().year() > 65535)
      throw DescriptionError(QString("%1: \"date\" is not a date and time (2024-05-01 10:30)").arg(where).toStdString());
    rec.year = static_cast<uint16_t>(date.date().year());
    rec.month = static_cast<uint8_t>(date.date().month());
    rec.day = static_cast<uint8_t>(date.date().day());
    rec.hour = static_cast<uint8_t>(date.time().hour());
    rec.minute = static_cast<uint8_t>(date.time().minute());
  }
  // The range only keeps the code within four bits; whether the recorder has that mode is not
  // checked here.
  rec.modeCode = static_cast<uint8_t>(IntOf(o, "mode", type == 1 ? 1 : 0, 0, 15, where));
  rec.isProtected = o.value("protected").toBool(false);
  rec.startOffset = IntOf(o, "startOffset", 0, 0, 63, where);
  if (o.contains("dataFile")) {
    QFile file(folder.filePath(o.value("dataFile").toString()));
    if (!file.open(QIODevice::ReadOnly))
      throw DescriptionError(QString("%1: cannot read %2").arg(where, file.fileName()).toStdString());
    QByteArray bytes = file.readAll();
    rec.data.assign(bytes.begin(), bytes.end());
    // -1 lies outside the accepted range, so it can only mean that the key is absent and the
    // length must be reckoned from the data.
    rec.seconds = IntOf(o, "seconds", -1, 0, 24 * 3600, where);
  } else {
    rec.seconds = IntOf(o, "seconds", 10, 0, 24 * 3600, where);
    double tone = o.value("tone").toDouble(440);
    if (tone <= 0 || tone > 4000) throw DescriptionError(QString("%1: \"tone\" must be from 1 to 4000 Hz").arg(where).toStdString());
    // Needs modeCode and seconds, so both are set before this.
    rec.data = MakeRecorderAudio(type, rec.modeCode, rec.seconds, tone);
  }
  return rec;
}

}  // namespace

std::unique_ptr<SimulatedRecorder> LoadSimulatedRecorder(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot be read");
  QJsonParseError parse;
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  if (doc.isNull()) return fail("not JSON: " + parse.errorString().toStdString());
  if (!doc.isObject()) return fail("the description must be a JSON object");
  try {
    QJsonObject root = doc.object();
    SimRecorderContent content;
    content.generation = IntOf(root, "generation", 50, 0, 255, "recorder");
    content.capacityKB = static_cast<uint32_t>(IntOf(root, "capacityKB", 0, 0, 1 << 30, "recorder"));
    const int type = RecorderTypeOfGeneration(content.generation);
    // Relative dataFile names resolve against this folder, not the working directory.
    const QDir folder = QFileInfo(file).absoluteDir();
    const QJsonArray folders = root.value("folders").toArray();
    for (qsizetype f = 0; f < folders.size(); ++f) {
      if (!folders[f].isArray()) return fail("folder " + std::to_string(f + 1) + " must be a list of recordings");
      // Added before its recordings are read, so an empty list keeps its place: in [ [], [x] ] the
      // recording x lands in folder index 1.
      content.folders.emplace_back();
      const QJsonArray files = folders[f].toArray();
      for (qsizetype i = 0; i < files.size(); ++i) {
        QString where = QString("folder %1, recording %2").arg(f + 1).arg(i + 1);
        if (!files[i].isObject()) return fail(where.toStdString() + " must be an object");
        content.folders.back().push_back(RecordingOf(files[i].toObject(), type, folder, where));
      }
    }
    // Stays inside the try because the constructor throws std::invalid_argument for content the
    // recorder cannot hold, such as mode 8 on generation 50.
    return std::make_unique<SimulatedRecorder>(content);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace orv
