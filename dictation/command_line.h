// What the dictation program is given from outside: its command line, the
// list file the main program leaves for a long WAV list, and the requests
// that hand a WAV list to a dictation window already running.
#pragma once
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct NotavoxCommandLine {
  std::string waveList;      // ";"-separated, or the list-file word
  bool hasWaveList = false;  // a list was given (even an empty one)
  bool tmpWave = false;      // the WAV files are deleted after dictation
  std::string textPath;      // "-text"
  std::string language;      // "-lang"
  std::string hdcDir, hudDir;
};
NotavoxCommandLine ParseNotavoxCommandLine(const QStringList& args);

// The word a command line gives in place of a list that waits in the list file.
inline constexpr const char* kListWord = "dummy";

// The entries of a WAV list: split at ';', empty entries skipped, each
// entry kept as it stands.
std::vector<std::string> SplitWaveList(const std::string& list);

// The list file's content, after which the file is deleted; nullopt when
// it cannot be opened.
std::optional<std::string> TakeListFile(const std::string& path);

// The request that hands a WAV list over: "wavelist", the list cut at its
// separators into as many words as the instance channel's word limit
// needs, then "1" for temporary files or "0". Empty when it cannot be
// sent: an entry longer than a word may be, or a list larger than one
// request.
QStringList WaveListRequest(const std::string& list, bool temporary);
struct HandedWaveList {
  std::string list;
  bool temporary = false;
};
// The list and flag of such a request (its words joined again); nullopt
// for any other request.
std::optional<HandedWaveList> ParseWaveListRequest(const QStringList& request);

// A list too large for one request goes through a file of its own in the
// list file's folder (private to the user): the request "wavelistfile"
// names the file, then "1" or "0" as above. Empty when the file could not
// be written whole (nothing is left then).
QStringList WaveListFileRequest(const std::string& folder, const std::string& list, bool temporary);
// The list and flag of such a request, read from its file in the folder,
// which is deleted; nullopt for any other request, a name that is not such
// a file's, or a file that cannot be read.
std::optional<HandedWaveList> TakeWaveListFileRequest(const QStringList& request, const std::string& folder);
// Deletes the file of such a request that was not taken.
void DropWaveListFileRequest(const QStringList& request, const std::string& folder);
