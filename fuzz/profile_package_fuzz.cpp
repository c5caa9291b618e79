// A recognition-profile package (.hud) from outside, imported into a
// private profile store that already holds a profile "Fuzz" (token and one
// data file): asked first, then replacing it when the name is in use, as
// the properties dialog does when the user agrees. An import that fails
// must leave that profile as it was, one that works must list only files of
// its own file folder, and nothing may appear outside the scratch folder
// (data folder, work folder, package). Input: the package; or, behind a
// first byte "!", its parts cut at "\n--\n" (a byte of choices, then
// username.txt, keyname.txt, reginfo.dat and up to four data files of the
// profile's file folder; an empty part is left out), which the target packs
// itself so that the fuzzer gets past the archive's checksums.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive/archive.h"
#include "platform/asr/asr.h"
#include "services/dictation/dictator.h"

namespace {

constexpr char kOldId[] = "{0A1B2C3D-0000-4000-8000-000000000001}";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& text) {
  orv::fuzz::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The token id at the end of a key path when it can name a folder; else the old profile's.
std::string FolderIdOf(const std::vector<uint8_t>& key) {
  const std::string text(key.begin(), key.end());
  const size_t slash = text.find_last_of("/\\");
  const std::string id = slash == std::string::npos ? text : text.substr(slash + 1);
  if (id.size() < 3 || id.size() > 64 || id.find_first_not_of("{}-0123456789ABCDEFabcdef") != std::string::npos)
    return kOldId;
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  using orv::asr::ProfileStore;
  const std::string scratch = FreshFolder("profile_package");
  // The profile store lives in the data folder below the scratch folder;
  // the work folder is a setting, written before the watch begins.
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  SetWorkFolder(scratch + "/work/");
  CreateFolderTree(scratch + "/work");
  OutsideWatch watch(scratch);
  const std::string base = orv::asr::DataFolder();
  const std::string package = scratch + "/package.hud";

  bool existing = true, replaceAtOnce = false;
  if (size > 0 && data[0] == '!') {
    auto parts = Split(data + 1, size - 1, 8);
    parts.resize(8);
    const uint8_t choices = Reader(parts[0]).Byte();
    existing = !(choices & 1);
    replaceAtOnce = choices & 2;
    const std::string files = "Speech/Files/" + FolderIdOf(parts[2]) + "/";
    const char* const names[] = {"Speech/Files/username.txt", "Speech/Files/keyname.txt", "Speech/Files/reginfo.dat",
                                 "notes.dat",  "mllr_matrix", "words.dict", "more/extra.dat"};
    std::vector<std::string> packed;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty()) continue;
      const std::string name = i <= 3 ? names[i - 1] : files + names[i - 1];
      CreateFolderTree(scratch + "/stage/" + name.substr(0, name.rfind('/')));
      WriteFile(scratch + "/stage/" + name, parts[i]);
      packed.push_back(name);
    }
    if (packed.empty() || !orv::archive::CreateFromPaths(package, scratch + "/stage", packed)) return 0;
  } else {
    WriteFile(package, std::vector<uint8_t>(data, data + size));
  }

  const std::string oldFile = "Speech/Files/" + std::string(kOldId) + "/notes.dat";
  std::string oldToken;
  if (existing) {
    CreateFolderTree(base + orv::asr::ProfileKeyPath(kOldId));
    Write(ProfileStore::TokenFile(kOldId), "[Description]\nDefault=Fuzz\n[Files]\n0=" + oldFile + "\n");
    CreateFolderTree(base + "Speech/Files/" + kOldId);
    Write(base + oldFile, "what the recogniser learned");
    oldToken = ReadAll(ProfileStore::TokenFile(kOldId));
  }

  CDictator* dictator = CDictator::GetInstance();
  bool inUse = false;
  bool imported = dictator->ImportUserFile(package, inUse, replaceAtOnce);
  if (!imported && inUse && !replaceAtOnce) imported = dictator->ImportUserFile(package, inUse, true);

  if (!imported && existing) {
    std::string id;
    if (!dictator->FindRecoProfileToken("Fuzz", id) || id != kOldId ||
        ReadAll(ProfileStore::TokenFile(kOldId)) != oldToken ||
        ReadAll(base + oldFile) != "what the recogniser learned") {
      std::fprintf(stderr, "a failed import changed the profile that was there\n");
      std::abort();
    }
  }
  for (const std::string& id : ProfileStore::List())
    for (const std::string& file : ProfileStore::DataFiles(id))
      if (file.rfind("Speech/Files/" + id + "/", 0) != 0) {
        std::fprintf(stderr, "profile %s lists a file outside its folder: %s\n", id.c_str(), file.c_str());
        std::abort();
      }
  CDictator::DeleteInstance();
  watch.Check();
  return 0;
}
