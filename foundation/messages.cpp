/*
 * Builds the texts of message boxes from string resources and hands them to the platform's message
 * box calls. A "%1" in a loaded text is the slot that a path or a list of names fills; a text
 * without it is shown as it stands. A path is cut by bytes before it goes in, a list by its number
 * of names.
 */
#include "foundation/messages.h"

#include <cstdlib>

#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

size_t PathLimit() {
  std::string text = orv::LoadStr(10211);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // Text with no leading number makes strtol give 0, so it falls back to 50 as well; "120" gives
  // 120, while "100001" gives 50.
  return (text.empty() || n <= 0 || n > 100000) ? 50 : static_cast<size_t>(n);
}

// Cuts UTF-8 text to at most n bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // With n = 4 and two three-byte characters, byte 4 lies inside the second one, so the cut moves
  // back to 3 and one whole character stays.
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

int ShowErrorMessage(int id) {
  if (id != 0) return orv::ShowMessageBoxId(id, MB_ICONHAND);
  int error = orv::LastError();
  // A system error with a message of its own gets that string; the rest show the system's text.
  int mapped = orv::MessageIdForSystemError(error);
  if (mapped) return orv::ShowMessageBoxId(mapped, MB_ICONHAND);
  return orv::ShowMessageBox(orv::SystemErrorText(error), MB_ICONHAND, -1);
}

void FormatMessageWithPath(std::string& out, int id, const std::string& path) {
  size_t limit = PathLimit();
  std::string shown = path.size() > limit ? CutUtf8(path, limit) + "..." : path;
  out = orv::LoadStr(id);
  size_t at = out.find("%1");
  if (at != std::string::npos) out.replace(at, 2, shown);
}

int MessageBoxWithPath(int id, const std::string& path) {
  std::string text;
  FormatMessageWithPath(text, id, path);
  return orv::ShowMessageBoxText(id, text, MB_ICONHAND);
}

int MessageBoxWithList(int id, const std::vector<std::string>& names, unsigned type) {
  constexpr size_t kShown = 10;
  std::string list;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) list += "\n" + names[i];
  if (names.size() > kShown) list += "\n...";
  std::string text = orv::LoadStr(id);
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, list);
  return orv::ShowMessageBoxText(id, text, type);
}
