// Richor: a word-processor document into RTF.
#include <QCoreApplication>

#include "tools/converter.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return converter::RunTool(app.arguments().mid(1), converter::TargetFormat::Rtf);
}
