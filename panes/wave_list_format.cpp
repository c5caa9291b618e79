/*
 * Reads the WAV files of a folder into rows and makes the texts that the list shows and sorts by.
 * ListWaveFolder walks the folder and has ReadWaveFileRow open each candidate, read its header and
 * work out its length. A candidate ends up listed, left out silently, or left out and reported as
 * unreadable. WaveRowTexts formats a row, and CompareWaveCells reads sizes and rates back out of
 * those texts, so the formats and the parsing must change together.
 */
#include "panes/wave_list_format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "foundation/file_names.h"
#include "media/audio/wave_riff.h"
#include "panes/voice_list_format.h"

namespace panes {

bool ReadWaveFileRow(const std::string& folder, const std::string& name, WaveFileRow& row, bool* unreadable) {
  if (unreadable) *unreadable = false;
  const std::string path = WaveItemPath(folder, name);
  // O_NONBLOCK keeps a named pipe that ends in ".wav" from holding up the listing until a writer
  // appears. The fstat check below then turns it away, without reporting it as unreadable.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (unreadable) *unreadable = true;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  wave::Layout layout;
  wave::Status status = wave::ReadWaveHeader(fd, layout);
  ::close(fd);
  // A file that gets as far as its format record is a WAV file; PCM ones are listed.
  bool formatRead = status == wave::Status::Ok || status == wave::Status::NoData;
  if (!formatRead && unreadable) *unreadable = true;
  // A readable file in another format is left out but not reported, as unreadable is still false.
  // row is written only after this point, so a false return leaves the caller's row as it was.
  if (!formatRead || layout.format.wFormatTag != wave::kFormatPcm) return false;
  row = WaveFileRow{};
  row.name = name;
  row.fileSize = st.st_size;
  row.mtime = st.st_mtim.tv_sec;
  row.channels = layout.format.nChannels;
  row.sampleRate = static_cast<int>(layout.format.nSamplesPerSec);
  row.bits = layout.format.wBitsPerSample;
  row.damaged = status != wave::Status::Ok;
  // Sample bits are rounded up to whole bytes: 12 bits take 2, so a stereo frame has 4. At 44100
  // Hz, 1,764,000 such bytes are 441,000 frames and 10,000 ms.
  const int64_t frameBytes = static_cast<int64_t>(layout.format.nChannels) * ((layout.format.wBitsPerSample + 7) / 8);
  if (!row.damaged && frameBytes > 0 && row.sampleRate > 0) {
    const int64_t frames = layout.data.cksize / frameBytes;
    row.lengthMs = static_cast<int>(std::min<int64_t>(frames * 1000 / row.sampleRate, INT32_MAX));
  }
  return true;
}

namespace {

bool HasWavExtension(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && ::strcasecmp(name + n - 4, ".wav") == 0;
}

}  // namespace

std::vector<WaveFileRow> ListWaveFolder(const std::string& folder, int* error, std::vector<std::string>* unreadable) {
  if (error) *error = 0;
  if (unreadable) unreadable->clear();
  std::vector<WaveFileRow> rows;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    if (error) *error = errno;
    return rows;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before each call. After an error the rows read so far are still returned.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno && error) *error = errno;
      break;
    }
    if (entry->d_type == DT_DIR || !HasWavExtension(entry->d_name)) continue;
    WaveFileRow row;
    bool broken = false;
    if (ReadWaveFileRow(path, entry->d_name, row, &broken)) rows.push_back(std::move(row));
    else if (broken && unreadable) unreadable->push_back(entry->d_name);
  }
  ::closedir(dir);
  return rows;
}

QString FormatWaveRate(int hz) {
  const int h = hz % 1000, k = hz / 1000;
  if (h == 0) return QString::asprintf("%dKHz", k);
  // Trailing zeros are dropped while the padding keeps leading ones: 44100 gives "44.1KHz", 22050
  // "22.05KHz" and 11025 "11.025KHz".
  if (hz % 100 == 0) return QString::asprintf("%d.%dKHz", k, h / 100);
  if (hz % 10 == 0) return QString::asprintf("%d.%02dKHz", k, h / 10);
  return QString::asprintf("%d.%03dKHz", k, h);
}

QString FormatWaveDate(int64_t mtime, int uiLanguage) {
  time_t t = static_cast<time_t>(mtime);
  struct tm local {};
  if (!::localtime_r(&t, &local)) return {};
  char text[64];
  if (std::strftime(text, sizeof text, uiLanguage == 2 ? "%Y/%m/%d %H:%M" : "%d/%m/%Y %H:%M", &local) == 0) return {};
  return QString::fromLatin1(text);
}

QString WaveFolderName(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return {};
  size_t slash = folder.rfind('/');
  return orv::ShownName(slash == std::string::npos ? folder : folder.substr(slash + 1));
}

std::array<QString, kWaveColumnCount> WaveRowTexts(const WaveFileRow& row, const std::string& folder, int uiLanguage) {
  std::array<QString, kWaveColumnCount> texts;
  texts[kWaveColStereo] = row.channels == 2 ? QStringLiteral("S") : QString();
  texts[kWaveColName] = orv::ShownName(row.name);
  // FormatLength would turn 0 into "<00:00:01".
  texts[kWaveColLength] = row.lengthMs == 0 ? QStringLiteral("00:00:00") : FormatLength(row.lengthMs);
  texts[kWaveColDate] = FormatWaveDate(row.mtime, uiLanguage);
  texts[kWaveColSize] = FormatSizeKB(row.fileSize);
  texts[kWaveColRate] = FormatWaveRate(row.sampleRate);
  texts[kWaveColBits] = QString::asprintf("%dbit", row.bits);
  texts[kWaveColFolder] = WaveFolderName(folder);
  return texts;
}

namespace {

// "dd/mm/yyyy hh:mm" rearranged to sort as a date.
QString DateKey(const QString& text) {
  if (text.size() <= 1) return text;
  return text.mid(6, 4) + text.mid(3, 2) + text.mid(0, 2) + text.mid(10);
}

int Sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

int CompareWaveCells(int column, const QString& a, const QString& b, int direction, int uiLanguage) {
  int result = 0;
  if (column == kWaveColSize) {
    // Drops " KB" and the commas, so "  1,024 KB" becomes 1024. The rate's "KHz" below is three
    // characters long as well.
    QString x = a.left(a.size() - 3).remove(','), y = b.left(b.size() - 3).remove(',');
    result = Sign(x.trimmed().toDouble() - y.trimmed().toDouble());
  } else if (column == kWaveColRate) {
    result = Sign(a.left(a.size() - 3).toDouble() - b.left(b.size() - 3).toDouble());
  } else {
    // Either both dates are rearranged or neither, so that like is compared with like. Texts
    // compare by their UTF-8 bytes, with capitals before small letters: "Z.wav" comes before
    // "a.wav".
    QByteArray x = (column == kWaveColDate && uiLanguage != 2 && a.size() > 1 && b.size() > 1 ? DateKey(a) : a).toUtf8();
    QByteArray y = (column == kWaveColDate && uiLanguage != 2 && a.size() > 1 && b.size() > 1 ? DateKey(b) : b).toUtf8();
    result = x < y ? -1 : y < x ? 1 : 0;
  }
  return direction == 0 ? result : -result;
}

std::string WaveItemPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

}  // namespace panes
