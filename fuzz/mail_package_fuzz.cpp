// A mail package (.hvc) from outside, imported as the program imports it:
// checked, extracted into the work folder and its recordings copied into a
// card folder. Everything happens in a scratch folder (work folder, card,
// package) and nothing may appear outside it. Input: the package; or,
// behind a first byte "!", the parts of its card folder cut at "\n--\n" (a
// byte of choices, the index file, the order file, MOB001.VM1 onwards),
// which the target packs itself so that the fuzzer gets past the archive's
// checksums to the card files.
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "fuzz/fuzz_support.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "platform/archive/archive.h"
#include "services/mail_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  const std::string scratch = FreshFolder("mail_package");
  // The work folder is a setting: written before the watch begins.
  SetWorkFolder(scratch + "/work/");
  CreateFolderTree(scratch + "/work");
  OutsideWatch watch(scratch);
  const std::string package = scratch + "/package.hvc";
  if (size > 0 && data[0] == '!') {
    auto parts = Split(data + 1, size - 1, 8);
    parts.resize(8);
    // The package's top folder: the program's own, or one of the two older names.
    static const char* const kTops[] = {mail::kTopFolder, "OR3MAIL", "QC2MAIL"};
    const std::string top = kTops[Reader(parts[0]).Byte() % 3];
    const std::string folder = scratch + "/stage/" + top + "/SD_VOICE/SD_VC001";
    CreateFolderTree(folder);
    WriteFile(folder + "/" + media::kTkmName, parts[1]);
    WriteFile(folder + "/" + media::kPlmName, parts[2]);
    for (size_t n = 3; n < parts.size(); ++n)
      if (!parts[n].empty()) WriteFile(folder + "/" + media::VoiceFileName(static_cast<int>(n) - 2), parts[n]);
    if (!orv::archive::CreateFromPaths(package, scratch + "/stage", {top})) return 0;
  } else {
    WriteFile(package, std::vector<uint8_t>(data, data + size));
  }

  const std::string card = scratch + "/card";
  CreateFolderTree(card);
  if (!CreateDefaultCardFolder(card)) std::abort();
  CVoiceDrive target;
  target.Load(card + "/");
  CVoiceFolder* folder = target.FolderWithNumber(1);
  if (!folder) std::abort();
  CConverter::ResetForTest();
  CMailImport::GetInstance().ImportPackage(package, &target, folder);
  // What came in can be listed.
  folder->Reload();
  for (int position = 0; position < folder->GetCount(); ++position) {
    CVoiceInfo info;
    folder->GetInfo(folder->NumberAt(position), info);
  }
  watch.Check();
  return 0;
}
