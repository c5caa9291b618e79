// A saved settings key from outside (a profile package carries one),
// restored as the program restores it. Input: the file; or, behind a first
// byte "!", its lines, to which the check line is added so that the
// fuzzer gets past the checksum to the lines themselves.
#include <string>
#include <vector>

#include "foundation/system.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text[0] == '!') {
    std::string body = "Orvatell settings key 1\n" + text.substr(1);
    if (body.back() != '\n') body += '\n';
    size_t values = 0;
    for (size_t at = 0; at < body.size();) {
      if (body.compare(at, 2, "s\t") == 0 || body.compare(at, 2, "b\t") == 0) ++values;
      const size_t line = body.find('\n', at);
      if (line == std::string::npos) break;
      at = line + 1;
    }
    text = body + SavedKeyEndLine(body, values);
  }
  const std::string path = FreshFolder("settings") + "/saved.dat";
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string key = "Software\\Halvorine\\FuzzTest\\Profile";
  if (RestoreRegKeyFromFile(orv::SettingsRoot::CurrentUser, key, path))
    SaveRegKeyToFile(orv::SettingsRoot::CurrentUser, key, path + ".again");
  return 0;
}
