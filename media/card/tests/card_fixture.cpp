/*
 * Builds card contents for the tests byte by byte and writes them with plain file calls, so the
 * expected layouts do not depend on the classes being tested. The record setters return the record
 * to allow chaining, and store numbers high byte first. The record builders start from a common
 * base and finish with an empty title area, which a test can fill again later. The scoped helpers
 * at the end switch the global language, code page and locale variables, and undo this in their
 * destructors.
 */
#include "media/card/tests/card_fixture.h"

#include <filesystem>

#include <cstdlib>

#include "foundation/strings.h"
#include "platform/settings/settings.h"

namespace cardtest {

// at() throws when a field would run past the end, so a wrong offset stops the test instead of
// damaging memory.
Record& Record::U8(size_t at, unsigned v) {
  bytes.at(at) = static_cast<uint8_t>(v);
  return *this;
}
// 0x1234 becomes 0x12, 0x34; bits above the low 16 are dropped.
Record& Record::U16(size_t at, unsigned v) {
  bytes.at(at) = static_cast<uint8_t>(v >> 8);
  bytes.at(at + 1) = static_cast<uint8_t>(v);
  return *this;
}
Record& Record::U32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  return *this;
}
// Writes neither a terminator nor padding, and does not know the field's width: a longer text runs
// on into the next field.
Record& Record::Text(size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) bytes.at(at + i) = static_cast<uint8_t>(text[i]);
  return *this;
}

Record BaseRecord(int number) {
  Record r;
  r.Text(0, "M4").U16(2, number).U32(8, 1024).U32(40, 512).U16(54, 16).Text(512, "M5");
  return r;
}

Record CardRecord(int number, unsigned code, int lengthMs, int dataSize) {
  Record r = BaseRecord(number);
  r.U32(12, lengthMs).U8(17, 15).U8(18, 1).U8(19, code).U32(20, 0x8045).U16(36, 1).U32(60, 512).U32(64, dataSize);
  // TitleForm returns a reference to the local r, but the return type is a value, so the caller
  // gets a copy.
  return TitleForm(r, "", "");
}

Record G726Record(int number, int state, int next, bool lp, int count, int first, int last) {
  Record r = BaseRecord(number);
  r.U16(4, state).U16(6, next).U8(17, 8).U8(18, lp ? 16 : 32).U8(19, 0x80).U16(36, 1);
  // The count is stored twice, at 68 and at 516 in the second half; a test that changes one must
  // change both to keep them equal.
  r.U32(68, count).U16(72, first).U16(74, last).U16(76, 20).U16(78, 2000).U32(516, count);
  return TitleForm(r, "", "");
}

Record& TitleForm(Record& record, const std::string& title, const std::string& reading) {
  // Clears the whole area first, so a shorter title leaves nothing of a longer one behind.
  for (size_t i = 256; i < 512; ++i) record.bytes[i] = 0;
  record.U8(256, 1).Text(257, title);
  size_t at = 257 + title.size();
  // For the title "AB", at is 259: zeros go to 259 and 260, the 1 to 261, and the reading starts
  // at 262. Title and reading may take 252 bytes together; more would overwrite the marker at 512.
  record.U8(at, 0).U8(at + 1, 0).U8(at + 2, 1).Text(at + 3, reading);
  return record;
}

std::vector<uint8_t> OrderFile(const std::vector<unsigned>& entries, const std::string& nameA,
                               const std::string& nameB) {
  Record header;
  // A Record is borrowed for its setters and resized to the order file's length.
  header.bytes.assign(2560, 0);
  header.Text(0, "M1").Text(4, "SD-VOICE").U16(12, 16).U16(28, 16).Text(36, "M2").U16(48, 16).U16(52, 1);
  // The names start 32 bytes apart, so a longer nameA reaches into the place of nameB, which is
  // written over it.
  header.Text(56, nameA).Text(88, nameB);
  // Entries past 999 are dropped, and places not given stay zero. The last one, index 998, lies at
  // 2508.
  for (size_t i = 0; i < entries.size() && i < 999; ++i) header.U16(512 + 2 * i, entries[i]);
  return header.bytes;
}

std::vector<unsigned> FreeEntries() {
  std::vector<unsigned> entries;
  // The top three bits of 0xA000 give type 5, a free entry, and the low bits give the file number.
  for (unsigned i = 1; i <= 999; ++i) entries.push_back(0xA000 + i);
  return entries;
}

Card::Card() = default;

std::string Card::Folder(int number, const std::string& name) const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "SD_VC%03d", number);
  return dir_.Folder("SD_VOICE/" + (name.empty() ? std::string(buffer) : name));
}

void Card::WriteIndex(const std::string& folder, const std::vector<Record>& records) const {
  WriteIndexBytes(folder, Concat(records));
}

void Card::WriteIndexBytes(const std::string& folder, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path path = folder + "/SD_VOICE.TKM";
  FILE* f = std::fopen(path.c_str(), "wb");
  // An empty vector's data() may be null, so the write is skipped; opening with "wb" has already
  // left an empty file.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Card::WriteOrder(const std::string& folder, const std::vector<uint8_t>& bytes) const {
  FILE* f = std::fopen((folder + "/SD_VOICE.PLM").c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Card::WriteVoice(const std::string& folder, int number, const std::string& codec, size_t size) const {
  std::vector<uint8_t> bytes(size, 0);
  // The codec name is cut off at the file's end: with a size of 28 only its first two letters fit,
  // and with 26 or less none.
  for (size_t i = 0; i < codec.size() && 26 + i < size; ++i) bytes[26 + i] = static_cast<uint8_t>(codec[i]);
  char name[16];
  std::snprintf(name, sizeof name, "/MOB%03d.VM1", number);
  FILE* f = std::fopen((folder + name).c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> Read(const std::string& path) { return orv::test::ReadBytes(path); }

std::vector<uint8_t> Concat(const std::vector<Record>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  return out;
}

// saved takes the old language before the body changes it.
ScopedLanguage::ScopedLanguage(int language)
    : saved(g_nUiLanguage), codePage(language == kUiJapanese ? LegacyCodePage::Cp932 : LegacyCodePage::Cp1252) {
  g_nUiLanguage = language;
}
ScopedLanguage::~ScopedLanguage() { g_nUiLanguage = saved; }

const std::vector<CardUser>& CardUsers() {
  static const std::vector<CardUser> users = {
      {"English interface, en_US locale", 1, "en_US.UTF-8", 0},
      {"English interface, ja_JP locale", 1, "ja_JP.UTF-8", 0},
      {"English interface, en_US locale, Card Code Page 932", 1, "en_US.UTF-8", 932},
      {"Japanese interface, en_US locale", kUiJapanese, "en_US.UTF-8", 0},
      {"Japanese interface, ja_JP locale", kUiJapanese, "ja_JP.UTF-8", 0},
  };
  return users;
}

ScopedCardUser::ScopedCardUser(const CardUser& user) : savedLanguage(g_nUiLanguage) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // The value is copied into a string before unsetenv, which may invalidate the pointer; nullopt
    // marks a variable that was not set, as distinct from an empty one.
    const char* value = std::getenv(name);
    savedEnvironment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(name);
  }
  ::setenv("LANG", user.lang, 1);
  // The locale variables and this profile value must be in place before the next call, which works
  // out the code page from them.
  orv::WriteProfileInt("Profile", "Card Code Page", user.cardCodePage);
  LoadLegacyCodePageSetting();
  g_nUiLanguage = user.language;
}

ScopedCardUser::~ScopedCardUser() {
  g_nUiLanguage = savedLanguage;
  orv::WriteProfileInt("Profile", "Card Code Page", 0);
  // A variable that was not set before is removed again, not left as an empty string.
  for (const auto& [name, value] : savedEnvironment) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
}

}  // namespace cardtest
