// Plainor: a word-processor document into plain text.
#include <QCoreApplication>

#include "tools/converter.h"

int main(int argc, char** argv) {
  // The arguments as the system gave them: a name that is no UTF-8 keeps
  // its bytes (the application's decoded list would not).
  const std::vector<std::string> words(argv + 1, argv + argc);
  QCoreApplication app(argc, argv);
  return converter::RunTool(words, converter::TargetFormat::Text);
}
