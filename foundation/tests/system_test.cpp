/*
 * Tests the system services that stand behind Windows-style calls: version answers, the
 * single-instance lock, privileges, and saving, restoring and copying settings keys. The settings
 * tests work on real keys under CurrentUser, which persist from one test to the next, so they
 * empty or refill a key before relying on its contents. Save and restore are held to an
 * all-or-nothing rule: they answer 1 when the whole result is in place, and 0 with the old file or
 * key untouched. Damaged input, injected write faults and a file size limit each put that rule to
 * the test.
 */
#include "foundation/system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/attributes/attributes.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"

using orv::SettingsKey;
using orv::SettingsRoot;
using orv::test::TempDir;

TEST(SystemVersion, AnswersAsTheNewestNtSystem) {
  // Versions compare by major, then minor, then service pack, against 10.0 with service pack 0. So
  // 6.1 is reached, while 10.0 with service pack 1 is already too new.
  struct Case { int majorNT, minorNT, sp, expected; } cases[] = {
      {5, 0, 0, 1}, {5, 1, 2, 1}, {6, 1, 0, 1}, {10, 0, 0, 1}, {10, 0, 1, 0}, {10, 1, 0, 0}, {11, 0, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(IsWindowsVersionAtLeast(9, 0, c.majorNT, c.minorNT, c.sp), c.expected) << c.majorNT << "." << c.minorNT;
}

TEST(SingleInstance, SecondInstanceSeesTheFirstAndFailureIsNotRunning) {
  // The answer is 0 for the first instance, 1 when another holds the name and -1 when the lock
  // cannot be made.
  ASSERT_EQ(CreateSingleInstanceMutex("Orvatell test instance", 1), 0);
  EXPECT_TRUE(g_hSingleInstanceMutex.held());
  // The backslash in the name becomes "_", so the name stays one file directly in the runtime
  // folder instead of naming a subfolder.
  EXPECT_EQ(orv::NamedLock::LockPath("Global\\Orvatell test instance").find("Global_"), orv::RuntimeFolder().size());
  pid_t child = fork();
  // The child hands its answer back as the exit status. _exit ends it at once, without running the
  // parent's test cleanup a second time.
  if (child == 0) _exit(CreateSingleInstanceMutex("Orvatell test instance", 1));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);

  // The value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  std::string saved = getenv("XDG_RUNTIME_DIR");
  // No folder can be created under /proc, so the lock file has nowhere to go and the call must
  // report failure, not a running instance.
  setenv("XDG_RUNTIME_DIR", "/proc/no-such-folder", 1);
  EXPECT_EQ(CreateSingleInstanceMutex("Another", 0), -1);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  g_hSingleInstanceMutex.Release();
}

TEST(Privileges, KnownPrivilegesAreGranted) {
  EXPECT_EQ(EnablePrivilege("SeBackupPrivilege", 1), 1);
  EXPECT_EQ(EnablePrivilege("SeRestorePrivilege", 0), 1);
  EXPECT_EQ(EnablePrivilege("SeShutdownPrivilege", 1), 0);
}

namespace {
const std::string kProfileKey = "Software\\Halvorine\\SpeechTest\\Profiles\\User1";

void FillProfile() {
  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  // The empty name stands for the key itself, so this clears what earlier tests left in it.
  key->DeleteSubKey("");
  // Tab, line break and backslash are the hard characters here: the saved file is text with
  // tab-separated fields, one record to a line, so they have to survive that form.
  key->SetString("", "Name", "Maria\ttab\nline \\ back");
  key->SetInt("", "Trained", 3);
  key->SetBinary("Files", "Model", {0, 1, 2, 255});
  key->SetString("Files\\Deep", "Path", "/home/maria/speech/model.dat");
}
}  // namespace

TEST(RegistryFiles, SaveAndRestoreReproduceTheKeyAndDropWhatWasThere) {
  TempDir dir;
  FillProfile();
  std::string file = dir.File("reginfo.dat", "an old read-only file");
  // Saving has to replace the old file even though it is marked read-only.
  orv::SetFileAttributesOf(file, orv::kAttrReadOnly);
  ASSERT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, file), 1);

  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  key->DeleteSubKey("");
  // Neither stale entry is in the saved file. Both must be gone after the restore, which replaces
  // the key instead of merging into it.
  key->SetString("", "Stale", "x");
  key->SetString("Other", "Stale", "y");
  ASSERT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, file), 1);
  EXPECT_EQ(key->GetString("", "Name"), "Maria\ttab\nline \\ back");
  EXPECT_EQ(key->GetInt("", "Trained"), 3);
  EXPECT_EQ(key->GetBinary("Files", "Model"), (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(key->GetString("Files\\Deep", "Path"), "/home/maria/speech/model.dat");
  EXPECT_FALSE(key->GetString("", "Stale").has_value());
  // Only direct children are listed, so Files appears and Files\Deep does not.
  EXPECT_EQ(key->SubKeys(""), std::vector<std::string>{"Files"});

  // Into another key: the saved file is not tied to where it came from.
  const std::string other = "Software\\Halvorine\\SpeechTest\\Profiles\\User2";
  ASSERT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, other, file), 1);
  EXPECT_EQ(SettingsKey::Open(SettingsRoot::CurrentUser, other)->GetInt("", "Trained"), 3);
}

TEST(RegistryFiles, DamagedFilesChangeNothing) {
  TempDir dir;
  FillProfile();
  std::string file = dir.Path("reginfo.dat");
  ASSERT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, file), 1);
  std::string good = orv::test::ReadFile(file);

  std::string flipped = good;
  // One letter changes and the length stays the same, so the structure is still valid and only a
  // check of the contents can notice it.
  flipped[flipped.find("Maria")] = 'm';
  std::string truncated = good.substr(0, good.size() - 10);
  // This cuts the text just before its closing "end" record, leaving whole records but no ending.
  // The "extra" case does the reverse and adds a record after the end.
  std::string noEnd = good.substr(0, good.find("end\t"));
  struct Case { std::string name, text; } cases[] = {
      {"flipped", flipped}, {"truncated", truncated}, {"no end", noEnd},
      {"empty", ""},        {"foreign", "REGEDIT4\n[HKEY_CURRENT_USER]\n"},
      {"extra", good + "s\tx\ty\n"},
  };
  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  // The marker is set after the save, so the file does not hold it. A restore that went ahead,
  // even partly, would be likely to remove it.
  key->SetString("", "Marker", "before");
  for (const auto& c : cases) {
    std::string path = dir.File("bad.dat", c.text);
    EXPECT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, path), 0) << c.name;
    EXPECT_EQ(key->GetString("", "Marker"), "before") << c.name;
  }
  EXPECT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, dir.Path("none")), 0);
  // An empty key path is refused even with a good file.
  EXPECT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, "", file), 0);
  EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, ""), 0);
  EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, dir.Path("no/folder/x.dat")), 0);
}

// A save or a restore with each write step failing or killed: the file or
// the key is as it was, and nothing is left beside the file.
TEST(RegistryFiles, AFailedOrKilledSaveOrRestoreChangesNothing) {
  TempDir dir;
  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  FillProfile();
  const std::string saved = dir.Path("saved.dat");
  ASSERT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, saved), 1);
  const std::string file = dir.Path("reginfo.dat");
  struct Case {
    const char* name;
    std::function<int()> write;
  } cases[] = {
      {"save", [&] { return SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, file); }},
      {"restore", [&] { return RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, saved); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For each fault the first function rebuilds the starting state, the second runs the write and
    // the third checks what is left.
    const int steps = orv::test::ForEachWriteFault(
        [&] {
          // Both the file and the key are reset whichever case runs, so one check serves save and
          // restore alike.
          dir.File("reginfo.dat", "an earlier save");
          key->DeleteSubKey("");
          key->SetString("", "Name", "Old");
          // The result starts at 1, so the check for 0 cannot pass on a value that was never
          // written.
          return std::make_unique<int>(1);
        },
        [&](int& result) { result = c.write(); },
        [&](int& result, const orv::test::WriteFault&) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(orv::test::ReadFile(file), "an earlier save");
          EXPECT_EQ(orv::test::NamesIn(dir.path()), (std::set<std::string>{"reginfo.dat", "saved.dat"}));
          EXPECT_EQ(key->GetString("", "Name"), "Old");
          EXPECT_TRUE(key->SubKeys("").empty());
        });
    // A sweep that met no write steps would pass without checking anything, so a minimum is
    // required.
    EXPECT_GE(steps, 3);
  }
}

// A key that does not exist is not saved: the answer is 0, no file is
// made, and a file already at the path keeps its bytes.
TEST(RegistryFiles, SavingAKeyThatDoesNotExistWritesNothing) {
  TempDir dir;
  const std::string missing = "Software\\Halvorine\\SpeechTest\\Profiles\\NoSuchUser";
  // Makes sure the key is absent, whatever an earlier run left behind.
  SettingsKey::Open(SettingsRoot::CurrentUser, missing)->DeleteSubKey("");
  const std::string fresh = dir.Path("fresh.dat");
  EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, missing, fresh), 0);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  const std::string old = dir.File("old.dat", "an earlier save");
  EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, missing, old), 0);
  EXPECT_EQ(orv::test::ReadFile(old), "an earlier save");
  // The one entry is old.dat, so neither fresh.dat nor a temporary file was left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1) << "no file left beside it";
  // A key with only subkeys exists.
  SettingsKey::Open(SettingsRoot::CurrentUser, missing)->SetString("Deep", "Path", "x");
  EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, missing, fresh), 1);
  SettingsKey::Open(SettingsRoot::CurrentUser, missing)->DeleteSubKey("");
}

TEST(RegistryFiles, AFullDiskLosesNeitherTheSavedFileNorTheSettings) {
  TempDir dir;
  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  key->DeleteSubKey("");
  key->SetString("", "Current", "kept");
  const std::string saved = dir.Path("reginfo.dat");
  ASSERT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, saved), 1);
  const std::string smallSave = orv::test::ReadFile(saved);

  // Saving 50 values over the small file on a full disk keeps the file.
  for (int i = 0; i < 50; ++i) key->SetString("Values", "v" + std::to_string(i), std::string(40, 'n'));
  {
    // The 50 values hold 40 characters each, 2000 bytes before names and separators, so the save
    // cannot fit in 1500. The limit ends with the block.
    orv::test::ScopedFileSizeLimit full(1500);
    EXPECT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, saved), 0);
  }
  EXPECT_EQ(orv::test::ReadFile(saved), smallSave);
  // Saving again with room gives the restore below an input that is too large for the limit.
  ASSERT_EQ(SaveRegKeyToFile(SettingsRoot::CurrentUser, kProfileKey, saved), 1);

  // Restoring those 50 values over a few on a full disk keeps the few.
  key->DeleteSubKey("");
  key->SetString("", "Current", "kept");
  key->SetInt("", "Trained", 7);
  const std::string settingsFile = key->FilePath();
  const std::string settingsBefore = orv::test::ReadFile(settingsFile);
  // The settings must fit under the limit beforehand, so that the failure comes from the restored
  // values and not from what was already there.
  ASSERT_LT(settingsBefore.size(), 1500u);
  {
    orv::test::ScopedFileSizeLimit full(1500);
    EXPECT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, saved), 0);
  }
  EXPECT_EQ(orv::test::ReadFile(settingsFile), settingsBefore);
  EXPECT_EQ(key->GetString("", "Current"), "kept");
  EXPECT_EQ(key->GetInt("", "Trained"), 7);
  EXPECT_TRUE(key->SubKeys("").empty());
  // Temporary files would lie beside their target, so the folder of the saved file and that of the
  // settings file are both searched.
  for (const std::string& folder : {dir.path(), settingsFile.substr(0, settingsFile.rfind('/'))})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().string().find(".orvtmp"), std::string::npos) << entry.path();

  // With room, the restore lands whole.
  ASSERT_EQ(RestoreRegKeyFromFile(SettingsRoot::CurrentUser, kProfileKey, saved), 1);
  EXPECT_EQ(key->GetString("", "Current"), "kept");
  // Trained was set after the save, so a complete restore removes it.
  EXPECT_FALSE(key->GetString("", "Trained").has_value());
  EXPECT_EQ(key->Values("Values").size(), 50u);
  EXPECT_EQ(key->GetString("Values", "v49"), std::string(40, 'n'));
}

TEST(RegistryFiles, CopyValuesAndTree) {
  FillProfile();
  auto source = SettingsKey::Open(SettingsRoot::CurrentUser, kProfileKey);
  auto target = SettingsKey::Open(SettingsRoot::CurrentUser, "Software\\Halvorine\\SpeechTest\\Copy");
  target->DeleteSubKey("");
  EXPECT_EQ(CopyRegValues(*source, "", *target), 0);
  // CopyRegTree takes the target before the source. Both copy calls answer 0 for success, unlike
  // save and restore, which answer 1.
  EXPECT_EQ(CopyRegTree(*target, "", *source, ""), 0);
  EXPECT_EQ(target->GetString("", "Name"), source->GetString("", "Name"));
  EXPECT_EQ(target->GetBinary("Files", "Model"), (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(target->GetString("Files\\Deep", "Path"), "/home/maria/speech/model.dat");
}
