// The PC WAV list's rows: what one WAV file tells (read as far as it can
// be), the texts of its cells and the order of its columns. Engine code,
// no widgets.
#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Logical columns of the WAV list.
enum WaveColumn : int {
  kWaveColStereo = 0, kWaveColName = 1, kWaveColLength = 2, kWaveColDate = 3, kWaveColSize = 4,
  kWaveColRate = 5, kWaveColBits = 6, kWaveColFolder = 7, kWaveColumnCount = 8
};

namespace panes {

// One PCM WAV file of a folder. A file whose header cannot be read whole
// (no data chunk, a cut-off format) still has a row: what could not be
// read is 0. Sizes that claim more than the file holds are cut to it.
struct WaveFileRow {
  std::string name;
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
  int lengthMs = 0;
  int64_t fileSize = 0;
  int64_t mtime = 0;  // seconds since the epoch
  bool damaged = false;  // the header did not read whole
};

// Reads one file; false when it is not a PCM WAV file (not RIFF WAVE, no
// format, a format tag other than 1), cannot be opened, or is no regular file.
// `unreadable` (when given) is set when the file's header could not be read
// at all (a broken or truncated WAV file, or one that cannot be opened).
bool ReadWaveFileRow(const std::string& folder, const std::string& name, WaveFileRow& row,
                     bool* unreadable = nullptr);

// The PCM WAV files of a folder (names ending in ".wav" without regard to
// case; folders, links to folders and other files left out), in the order
// the folder lists them. `error` gets the system error when the folder
// cannot be listed (0 otherwise); what was listed before a failure stays.
// `unreadable` gets the names of the ".wav" files whose header could not be read.
std::vector<WaveFileRow> ListWaveFolder(const std::string& folder, int* error = nullptr,
                                        std::vector<std::string>* unreadable = nullptr);

// Cell texts.
QString FormatWaveRate(int hz);                   // "8KHz", "22.05KHz", "11.025KHz", "44.1KHz"
QString FormatWaveDate(int64_t mtime, int uiLanguage);  // local time; "" when it cannot be converted
QString WaveFolderName(const std::string& folder);     // the last component; "" for a folder ending in "/"
std::array<QString, kWaveColumnCount> WaveRowTexts(const WaveFileRow& row, const std::string& folder,
                                                   int uiLanguage);

// Compares two cell texts of a column for a sort in the direction (0
// ascending, 1 descending): negative, 0 or positive.
int CompareWaveCells(int logicalColumn, const QString& a, const QString& b, int direction, int uiLanguage);

// folder + "/" + name, joined as they are.
std::string WaveItemPath(const std::string& folder, const std::string& name);

}  // namespace panes
