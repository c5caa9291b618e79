// What the dictation program is given from outside: its command line, the
// list file the main program leaves, and a WAV list handed to a running
// window. Input: "\n--\n"-separated parts: the command line's words (cut at
// zero bytes), the list file, a WAV list. A list that can be handed over
// must arrive whole.
#include <QStringList>

#include "dictation/command_line.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  auto parts = Split(data, size, 3);
  parts.resize(3);
  QStringList args;
  QByteArray word;
  for (uint8_t c : parts[0]) {
    if (c == 0) {
      args << QString::fromUtf8(word);
      word.clear();
    } else {
      word += static_cast<char>(c);
    }
  }
  args << QString::fromUtf8(word);
  const NotavoxCommandLine line = ParseNotavoxCommandLine(args);
  SplitWaveList(line.waveList);

  const std::string listFile = FreshFolder("notavox") + "/dictationfiles.txt";
  WriteFile(listFile, parts[1]);
  if (std::optional<std::string> list = TakeListFile(listFile)) SplitWaveList(*list);

  // Only text survives a QString: the list is taken as its UTF-8 reading.
  const std::string list =
      QString::fromUtf8(reinterpret_cast<const char*>(parts[2].data()), static_cast<qsizetype>(parts[2].size()))
          .toStdString();
  const bool temporary = !parts[2].empty() && (parts[2][0] & 1);
  const QStringList request = WaveListRequest(list, temporary);
  if (!request.isEmpty()) {
    const std::optional<HandedWaveList> handed = ParseWaveListRequest(request);
    if (!handed || handed->list != list || handed->temporary != temporary) __builtin_trap();
  }
  return 0;
}
