// Plainor: a word-processor document into plain text.
#include <QCoreApplication>

#include "tools/converter.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return converter::RunTool(app.arguments().mid(1), converter::TargetFormat::Text);
}
