// Word-processor documents to RTF or plain text through an installed
// converter: LibreOffice headless (soffice) when installed, else antiword
// (.doc only). Each run is a separate process with an argument list,
// bounded by a time-out; its exit code and its output file are checked.
//
// Paths are the file system's bytes, whatever their encoding: a document
// whose name is no UTF-8 is read and written under that very name.
#pragma once
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace converter {

enum class TargetFormat { Text, Rtf };

struct Result {
  bool ok = false;
  QString message;  // why it failed, for the user
};

// The source and target of the tools' command line. The words are joined
// with blanks up to the first word whose extension is "doc" (any case):
// that is the source, the rest the target. A caller that passes exactly
// two words gets them as they are.
struct Paths {
  std::string source, target;
};
Paths SplitCommandLine(const std::vector<std::string>& words);

// Why a file cannot be converted as a document: empty, neither a
// word-processor format nor text, or cut off (a compound file or zip
// archive whose header points past its end); empty when it can.
QString CheckDocument(const std::string& source);

// Where the converters are looked for (tests point it at their fakes);
// empty means the system's PATH.
void SetSearchPathForTest(const QStringList& folders);
// The converter that would run: its path, empty when none is installed.
QString FindConverter();

// Converts source into target. What is at target is replaced only once the
// conversion succeeded: a failed one leaves it as it was.
Result Convert(const std::string& source, const std::string& target, TargetFormat format, int timeoutMs = 120000);
// The same, handing the converted bytes to the caller instead of a file.
Result ConvertToData(const std::string& source, TargetFormat format, QByteArray* data, int timeoutMs = 120000);

// Runs the tool for a program's command-line arguments (as the system gave
// them, after the program's name); returns its exit code and prints the
// message on failure.
int RunTool(const std::vector<std::string>& arguments, TargetFormat format);

}  // namespace converter
