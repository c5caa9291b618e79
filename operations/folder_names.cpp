/*
 * Checks folder names and builds paths with plain string work; the proposal loop alone looks at
 * the file system, joining each candidate to the parent before testing it.
 */
#include "operations/folder_names.h"

#include "foundation/paths.h"
#include "media/card/index_text.h"

namespace folder_names {

namespace {
bool HasControlCharacter(const std::string& text) {
  // Unsigned, because bytes from 0x80 up could be negative as plain char and would then pass for
  // control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}
}  // namespace

int CheckPcFolderName(const std::string& name) {
  if (name.empty()) return kMsgNameEmpty;
  if (name == "." || name == ".." || HasControlCharacter(name) ||
      name.find_first_of("\\/:*?\"<>|") != std::string::npos)
    return kMsgBadCharacters;
  if (name.size() > 255) return kMsgNameTooLong;
  return 0;
}

int CheckCardFolderName(const std::string& text) {
  if (HasControlCharacter(text)) return kMsgBadCharacters;
  // The stored form is cut at the field's size: refuse what would be cut.
  if (media::EncodeStored(text, text.size() * 4 + 4).size() > kCardNameBytes) return kMsgNameTooLong;
  return 0;
}

std::string JoinPath(const std::string& parent, const std::string& name) {
  std::string folder = parent;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The trimming loop leaves a lone "/" in place, which would otherwise give "//name".
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

std::string ProposePcFolderName(const std::string& parent, const std::string& base) {
  std::string name = base;
  // After 999 the loop stops untested, so callers must still handle an existing name.
  for (int n = 2; FileExists(JoinPath(parent, name)) && n < 1000; ++n) name = base + " (" + std::to_string(n) + ")";
  return name;
}

}  // namespace folder_names
