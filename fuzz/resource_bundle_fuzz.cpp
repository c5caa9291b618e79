// A skin or language bundle: a file beside the program that a user can
// replace or damage. Input: the bundle file. Whatever it holds, loading it,
// listing it and reading its strings, pictures and template texts never
// fails hard.
#include <QDirIterator>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/skin_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/resources/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  const std::string path = FreshFolder("bundle") + "/Halvorine_Std.hvs";
  WriteFile(path, std::vector<uint8_t>(data, data + size));
  const std::shared_ptr<orv::ResourceBundle> bundle = orv::ResourceBundle::Load(path);
  if (!bundle) return 0;
  for (int id : {1, 2, 3, 100, 10165, 101650000 + 1005, 101650000 + 2000}) {
    if (const std::string* text = bundle->FindString(id)) {
      ctl::ParseNamedButtonText(*text);
      skin::ParsePanelPlace(*text);
    }
  }
  // Every entry is listed once: a listing of the loaded resources ends.
  // Each entry takes a node of 14 bytes or more of the file; Qt's own few
  // resources come on top.
  const size_t bound = size / 14 + 1000;
  size_t entries = 0;
  for (QDirIterator it(":/", QDirIterator::Subdirectories); it.hasNext(); it.next()) {
    if (++entries > bound) {
      std::fprintf(stderr, "the listing of the resources does not end\n");
      std::abort();
    }
  }
  bundle->Bitmap(100);
  bundle->NamedBitmap("IDB_S_BACK");
  bundle->NamedBitmap("Knob");
  return 0;
}
