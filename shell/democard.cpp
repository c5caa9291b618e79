// orv_democard <folder>: makes the folder a card with an empty SD_VOICE
// tree (card folder 1 with its index files), as the run command's demo
// card. Recordings come once the conversion engine can encode them.
#include <QCoreApplication>
#include <cstdio>

#include "foundation/paths.h"
#include "media/voice_drive.h"
#include "platform/resources/resources.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_democard <folder>\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  static orv::ResourceModule texts;
  texts.LoadLibrary(orv::ProgramFileFolder(), "English", "Orv1RES");
  orv::SetCurrentResources(&texts);
  std::string root = argv[1];
  if (!CreateFolderTree(root) || !CreateDefaultCardFolder(root)) {
    std::fprintf(stderr, "orv_democard: cannot make a card in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
