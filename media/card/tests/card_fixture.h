// Tiny card trees written by the tests, records built byte by byte from the
// index file's layout, and a controller stand-in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/codepage.h"
#include "media/card/card_files.h"
#include "media/card/media_host.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"

namespace cardtest {

// 1024 bytes of one index record, filled field by field.
struct Record {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1024, 0);
  Record& U8(size_t at, unsigned v);
  Record& U16(size_t at, unsigned v);
  Record& U32(size_t at, uint32_t v);
  Record& Text(size_t at, const std::string& text);
};

// The fixed parts every record carries: markers, number, 1024, 512, 16.
Record BaseRecord(int number);
// A single-file recording (family 15) with the given code at offset 19.
Record CardRecord(int number, unsigned code, int lengthMs, int dataSize);
// A G.726 file record: family 8, mode byte, segments as given.
Record G726Record(int number, int state, int next, bool lp, int count, int first, int last);
// A title-form area: 1, title, 0, 0, 1, reading.
Record& TitleForm(Record& record, const std::string& title, const std::string& reading);

// An order file: the header with the given counts and names, the entries.
std::vector<uint8_t> OrderFile(const std::vector<unsigned>& entries, const std::string& nameA = "",
                               const std::string& nameB = "");
// A new folder's order table: 0xA001 .. 0xA3E7.
std::vector<unsigned> FreeEntries();

// A card root (a temporary folder) with SD_VOICE/SD_VCnnn folders.
class Card {
 public:
  Card();
  const std::string& root() const { return dir_.path(); }  // no trailing "/"
  std::string RootSlash() const { return dir_.path() + "/"; }
  // SD_VOICE/SD_VCnnn, created.
  std::string Folder(int number, const std::string& name = "") const;
  void WriteIndex(const std::string& folder, const std::vector<Record>& records) const;
  void WriteIndexBytes(const std::string& folder, const std::vector<uint8_t>& bytes) const;
  void WriteOrder(const std::string& folder, const std::vector<uint8_t>& bytes) const;
  // MOBnnn.VM1 whose header names the codec ("ADPCM2", "TRC", anything),
  // `size` bytes long.
  void WriteVoice(const std::string& folder, int number, const std::string& codec = "ADPCM2",
                  size_t size = 1024) const;
  orv::test::TempDir& dir() { return dir_; }

 private:
  orv::test::TempDir dir_;
};

// Card folder 1 made as the program makes it and opened, on an emulated FAT
// card (hidden and archive are kept), with every message box scripted.
struct MadeFolderTest : testing::Test {
  Card card;
  std::string folderPath = card.Folder(1);
  CSdVoiceFolder folder;
  orv::MessageBoxScript boxes;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};

  void SetUp() override {
    ASSERT_EQ(folder.CreateFolder(folderPath, "Folder1", "FOLDER1", 1), 1);
    folder.Open(1, folderPath, 999);
  }
  std::string VoicePath(int n) const { return folderPath + "/" + media::VoiceFileName(n); }
};

std::vector<uint8_t> Read(const std::string& path);
std::vector<uint8_t> Concat(const std::vector<Record>& records);

// A controller that records what the media asked of it.
struct FakeHost : IMediaHost {
  bool cdPaneActive = false;
  const CVoiceFolder* cdFolder = nullptr;
  bool recorderAttached = false;
  int clearedCurrent = 0;
  std::string staging, writer;
  std::vector<PaneFolderRef> panes;
  std::vector<std::pair<int, CVoiceFolder*>> repointed;

  FakeHost() { previous = SetMediaHost(this); }
  ~FakeHost() override { SetMediaHost(previous); }
  bool IsCdPaneActive() override { return cdPaneActive; }
  bool IsCdPaneFolder(const CVoiceFolder* folder) override { return folder && folder == cdFolder; }
  bool IsRecorderAttached() override { return recorderAttached; }
  void ClearCurrentFolder() override { ++clearedCurrent; }
  std::vector<PaneFolderRef> PanesShowing(const CVoiceDrive*) override { return panes; }
  void RepointPane(const PaneFolderRef& pane, CVoiceDrive&, CVoiceFolder* folder) override {
    repointed.emplace_back(pane.pane, folder);
    if (pane.cdPane) cdFolder = folder;
  }
  std::string CdStagingFolder() override { return staging; }
  std::string CdWriterRoot() override { return writer; }

  IMediaHost* previous;
};

// A user of the language for a test: the interface language, and the code
// page that language's locale gives (CP932 for Japanese, else CP1252); both
// are put back afterwards.
struct ScopedLanguage {
  explicit ScopedLanguage(int language);
  ~ScopedLanguage();
  int saved;
  ScopedLegacyCodePage codePage;
};

// One user for a test: the interface language, the locale in LANG (LC_ALL
// and LC_CTYPE unset, so LANG decides) and the profile value
// "Profile"/"Card Code Page" read as the program reads it at start; all put
// back afterwards.
struct CardUser {
  const char* name;
  int language;
  const char* lang;
  int cardCodePage;  // 0: the locale decides
};
// Western and Japanese locales, a Western locale told to use code page 932,
// under both interface languages.
const std::vector<CardUser>& CardUsers();
struct ScopedCardUser {
  explicit ScopedCardUser(const CardUser& user);
  ~ScopedCardUser();
  ScopedCardUser(const ScopedCardUser&) = delete;
  ScopedCardUser& operator=(const ScopedCardUser&) = delete;
  ScopedLegacyCodePage codePage{std::nullopt};
  int savedLanguage;
  std::vector<std::pair<const char*, std::optional<std::string>>> savedEnvironment;
};

}  // namespace cardtest
