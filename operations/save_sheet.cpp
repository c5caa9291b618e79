/*
 * Works out what a save can offer and where it goes: the codec kinds and modes for a target,
 * proposed titles and file names, and the numbered folders on a card. Names are found by counting
 * up, from the number in parentheses or from the folder's recording count. Card functions derive
 * the voice folder from the root through SdVoicePath, so scanning and creating agree on the place.
 * Creation makes that folder first, then the numbered ones inside it.
 */
#include "operations/save_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <strings.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_info.h"
#include "operations/folder_names.h"
#include "platform/attributes/attributes.h"

namespace fs = std::filesystem;

namespace save_sheet {

// A recorder's type decides alone; otherwise useCodec is a bit set. With useCodec 5 and a
// microphone source the list is STRC, TRC, ADPCM2, in that order; from another source STRC drops
// out. An unknown recorder type gives an empty list.
std::vector<int> OfferedKinds(bool recorder, int recorderType, int useCodec, int sourceKind) {
  const bool microphone = sourceKind == kSourceMicrophone;
  std::vector<int> kinds;
  if (recorder) {
    if (recorderType == kRecorderStrc && microphone) kinds.push_back(kCodecStrc);
    if (recorderType == kRecorderTrc || recorderType == kRecorderStrc) kinds.push_back(kCodecTrc);
    if (recorderType == kRecorderAdpcm) kinds.push_back(kCodecAdpcm2);
    return kinds;
  }
  if ((useCodec & 4) && microphone) kinds.push_back(kCodecStrc);
  if (useCodec & 4) kinds.push_back(kCodecTrc);
  if (useCodec & 1) kinds.push_back(kCodecAdpcm2);
  if (useCodec & 2) kinds.push_back(kCodecG726);
  return kinds;
}

int KindNameId(int kind) {
  switch (kind) {
    case kCodecStrc: return 10711;
    case kCodecTrc: return 10712;
    case kCodecAdpcm2: return 10713;
    case kCodecG726: return 10714;
    default: return 0;
  }
}

std::vector<int> OfferedModes(int kind) {
  if (kind == kCodecAdpcm2) return {kModeHQ, kModeSP, kModeLP};
  if (kind == kCodecG726) return {kModeSP, kModeLP};
  return {kModeHQ, kModeFQ, kModeSP};
}

// Keeps the mode across a change of kind when the new kind has it, else takes the first offered:
// kModeFQ becomes kModeSP for G.726. OfferedModes always returns entries, so front() is valid.
int KeptMode(int kind, int mode) {
  std::vector<int> modes = OfferedModes(kind);
  return std::find(modes.begin(), modes.end(), mode) != modes.end() ? mode : modes.front();
}

// A recorder has its own codes for the kinds. An STRC recorder takes two kinds, so there the
// chosen kind still matters; the ADPCM and TRC types ignore it.
int StoredKind(bool recorder, int recorderType, int kind) {
  if (!recorder) return kind;
  switch (recorderType) {
    case kRecorderAdpcm: return kCodecAdpcm1;
    case kRecorderTrc: return kCodecTrcRecorder;
    case kRecorderStrc: return kind == kCodecTrc ? kCodecTrcRecorder : kCodecStrcRecorder;
    default: return kind;
  }
}

// Backslashes are dropped from the base before the number is added: "A\B" with 7 gives "AB_007".
// Three digits are a minimum, so 1000 is written in full.
std::string NumberedTitle(const std::string& base, int n) {
  std::string text = base;
  text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
  char number[16];
  std::snprintf(number, sizeof number, "_%03d", n);
  return text + number;
}

std::array<std::string, 2> ProposedNames(CVoiceFolder& folder, int uiLanguage) {
  const int count = folder.GetCount();
  // A full folder has no next number, so both names come back empty.
  if (count >= kFolderCapacity) return {};
  // In Japanese the title follows the folder's single-byte name A, the
  // reading its name B.
  if (uiLanguage == kUiJapanese) return {NumberedTitle(folder.GetTitle(1), count + 1), NumberedTitle(folder.GetTitle(0), count + 1)};
  std::string name = NumberedTitle(folder.GetTitle(1), count + 1);
  return {name, name};
}

namespace {

// The decimal number at digits, kept within a million either way so that
// the next number always fits; false when no digit is there.
bool BoundedNumber(const char* digits, int& number) {
  char* end = nullptr;
  // strtol saturates on overflow, so the clamp also catches digits too long for a long.
  long value = std::strtol(digits, &end, 10);
  if (end == digits) return false;
  number = static_cast<int>(std::clamp<long>(value, -1000000, 1000000));
  return true;
}

// The number right after the first "(" of text, when one is there; the
// part before that "(" goes to `head`.
bool NumberAfterParen(const std::string& text, std::string& head, int& number) {
  size_t open = text.find('(');
  if (open == std::string::npos) return false;
  head = text.substr(0, open);
  return BoundedNumber(text.c_str() + open + 1, number);
}

}  // namespace

// "take(3).wav" becomes "take(4).wav" and "take.wav" becomes "take(1).wav". Text behind the
// number, or behind the first dot when none is counted up, is lost and ".wav" put in its place.
std::string NextWavName(const std::string& name) {
  std::string head;
  int number = 0;
  if (NumberAfterParen(name, head, number) && !head.empty() && number != 0)
    return head + "(" + std::to_string(number + 1) + ").wav";
  return name.substr(0, name.find('.')) + "(1).wav";
}

std::string FreeWavName(const std::string& folder, const std::string& start) {
  std::string name = start;
  // Each step adds one to the number, so a free name is found well within
  // the bound; the bound only stops a folder that answers "exists" to all.
  for (int i = 0; i < 100000; ++i) {
    // Counts up before testing, so the start name itself is not tried first.
    name = NextWavName(name);
    if (!FileExists(folder_names::JoinPath(folder, name))) break;
  }
  return name;
}

// "Memo" gives "Memo(1)", "Memo(2)" gives "Memo(3)" and "(5)" gives "(6)". Parentheses without a
// number restart at 1: "Memo(x)" gives "Memo(1)". Empty text stays empty.
std::string NextNumberedName(const std::string& text) {
  if (text.empty()) return {};
  std::string head;
  int number = 0;
  if (text.front() == '(') {
    if (!BoundedNumber(text.c_str() + 1, number)) number = 0;
  } else if (!NumberAfterParen(text, head, number)) {
    head = text.substr(0, text.find('('));
    number = 0;
  }
  return head + "(" + std::to_string(number + 1) + ")";
}

std::string SafeFileName(const std::string& text) {
  // all_of is true for an empty range, so empty text returns here too.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; })) return {};
  std::string name = text;
  // Replaces byte by byte; bytes above 127 stay, which keeps multi-byte characters whole.
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::string_view("\\/:;*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  // Never a name that leads to this folder or the one above it.
  if (name == ".") name = "_";
  if (name == "..") name = "__";
  return name;
}

std::string SdVoicePath(const std::string& root) {
  // A root of "/" keeps its slash, as removing it would leave an empty path.
  std::string base = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
  return media::CardEntryPath(base, media::kSdVoiceName);
}

std::vector<int> CardFolderNumbers(const std::string& root) {
  std::vector<int> numbers;
  std::error_code ec;
  // With the error code, a voice folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(SdVoicePath(root), ec)) {
    std::string name = entry.path().filename().string();
    // Eight bytes are the five of the prefix and three digits, so the substr below cannot start
    // before the name.
    if (name.size() < 8 || !entry.is_directory(ec)) continue;
    if (strncasecmp(name.c_str(), "SD_VC", 5) != 0) continue;
    std::string digits = name.substr(name.size() - 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    // Three checked digits keep stoi from throwing; "000" gives 0 and is left out, since 0 means
    // no free number in FindFreeFolderNumber.
    if (int number = std::stoi(digits)) numbers.push_back(number);
  }
  return numbers;
}

int FindFreeFolderNumber(const std::string& root, int limit) {
  std::vector<bool> taken(kMaxFolderNumber + 1, false);
  for (int n : CardFolderNumbers(root)) taken[static_cast<size_t>(n)] = true;
  // Takes the lowest gap: with 1, 2 and 4 taken, 3 is returned.
  for (int n = 1; n <= limit && n <= kMaxFolderNumber; ++n)
    if (!taken[static_cast<size_t>(n)]) return n;
  return 0;
}

namespace {

int MakeCardFolder(const std::string& sdVoice, int number, const std::string& title, const std::string& reading) {
  std::string path = sdVoice + "/" + media::CardFolderName(number);
  CSdVoiceFolder folder;
  folder.Open(number, path, kFolderCapacity);
  return folder.CreateFolder(path, title, reading, 0);
}

// MakeCardFolder that tells the user when the folder was not made: a write
// that failed has shown its own message; otherwise 10020 names the folder.
int MakeCardFolderOrSay(const std::string& sdVoice, int number, const std::string& title, const std::string& reading) {
  // Taken before the attempt, so that a higher count afterwards shows that a write failed during
  // it.
  const uint64_t failedWrites = media::GetWriteCounters().failures;
  if (MakeCardFolder(sdVoice, number, title, reading) == 1) return 1;
  if (media::GetWriteCounters().failures == failedWrites)
    MessageBoxWithPath(kMsgCannotCreate, sdVoice + "/" + media::CardFolderName(number));
  return 0;
}

}  // namespace

int CreateCardFolder(const std::string& root, int number, const std::string& title, const std::string& reading) {
  std::string sdVoice = SdVoicePath(root);
  if (!FileExists(sdVoice)) {
    if (!CreateFolderTree(sdVoice)) return 0;
    // Set only on a voice folder made just now; an existing one keeps its attributes.
    orv::SetFileAttributesOf(sdVoice, orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
  }
  return MakeCardFolder(sdVoice, number, title, reading);
}

int CreateCardMedium(const std::string& root, const std::array<std::string, 4>& titles,
                     const std::array<std::string, 4>& readings) {
  std::string sdVoice = SdVoicePath(root);
  if (!CreateFolderTree(sdVoice)) {
    MessageBoxWithPath(kMsgCannotCreate, media::kSdVoiceName);
    return 0;
  }
  orv::SetFileAttributesOf(sdVoice, orv::kAttrReadOnly | orv::kAttrHidden);
  int made = 1;
  // A failed folder does not stop the others: all four are tried, and one failure makes the result
  // 0. Index 0 belongs to folder 1.
  for (int i = 0; i < 4; ++i)
    if (!MakeCardFolderOrSay(sdVoice, i + 1, titles[static_cast<size_t>(i)], readings[static_cast<size_t>(i)])) made = 0;
  return made;
}

}  // namespace save_sheet
