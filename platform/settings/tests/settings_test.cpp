/*
 * Exercises the settings store through real INI files, both by the profile functions and by key
 * objects. The fixture empties the application's key before each test, since key objects and their
 * file outlast a single test. The cases cover round trips, number parsing, escaping of names,
 * nested subkeys, sharing between processes and read-only machine keys. The last one runs the
 * whole-file writers under injected faults and compares files, folder listings and values with a
 * state recorded beforehand.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/errors/errors.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"

namespace orv {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty sub clears the whole file, which also removes the sections that keys such as the
    // Speech one keep in it.
    AppProfile().DeleteSubKey("");
  }
};

TEST_F(SettingsTest, ProfileValuesRoundTripInTheApplicationsFile) {
  EXPECT_EQ(GetProfileInt("Profile", "Language", 7), 7);
  EXPECT_EQ(GetProfileString("Profile", "TempPath", "none"), "none");
  ASSERT_TRUE(WriteProfileInt("Profile", "Language", 2));
  ASSERT_TRUE(WriteProfileString("Profile", "TempPath", "/data/work/"));
  // A zero byte, a byte above 127 and a newline would not survive as plain INI text, so they show
  // that binary data is encoded.
  ASSERT_TRUE(WriteProfileBinary("Recorder", "Blob", {0, 1, 255, '\n'}));
  EXPECT_EQ(GetProfileInt("Profile", "Language", 7), 2);
  EXPECT_EQ(GetProfileString("Profile", "TempPath"), "/data/work/");
  EXPECT_EQ(GetProfileBinary("Recorder", "Blob"), (std::vector<uint8_t>{0, 1, 255, '\n'}));
  EXPECT_NE(AppProfile().FilePath().find("/Halvorine/Orvatell.conf"), std::string::npos);
  EXPECT_EQ(test::ReadFile(AppProfile().FilePath()).find("[Profile]") != std::string::npos, true);
}

TEST_F(SettingsTest, DamagedNumbersGiveTheDefault) {
  WriteProfileString("Profile", "Volume", "loud");
  // Fits 64 bits but not an int, so it reaches the range check in GetProfileInt, whereas "loud"
  // already fails in parsing.
  WriteProfileString("Profile", "Big", "99999999999");
  EXPECT_EQ(GetProfileInt("Profile", "Volume", 50), 50);
  EXPECT_EQ(GetProfileInt("Profile", "Big", 3), 3);
  WriteProfileString("Profile", "Spaced", " 12 ");
  EXPECT_EQ(GetProfileInt("Profile", "Spaced", 0), 12);
}

TEST_F(SettingsTest, NamesWithSeparatorsStayOneValue) {
  SettingsKey& key = AppProfile();
  // Holds all three characters that Escape replaces; the stored name is "http:%2F%2Fa%2Fb%5Cc
  // 50%25".
  ASSERT_TRUE(key.SetString("URL", "http://a/b\\c 50%", "x"));
  auto values = key.Values("URL");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "http://a/b\\c 50%");
  EXPECT_EQ(key.GetString("URL", "http://a/b\\c 50%"), "x");
  // An unescaped slash would have made a nested group, which would show up here as a subkey.
  EXPECT_TRUE(key.SubKeys("URL").empty());
}

TEST_F(SettingsTest, SubKeysNestAndDeleteWithTheirValues) {
  // The fourth path component is not part of the file name, so this key is the Speech section of
  // the application's own file.
  auto key = SettingsKey::Open(SettingsRoot::CurrentUser, "Software\\Halvorine\\Orvatell\\Speech");
  ASSERT_TRUE(key->SetInt("Tokens\\One", "Count", 3));
  ASSERT_TRUE(key->SetString("Tokens\\Two", "Name", "b"));
  EXPECT_EQ(key->SubKeys("Tokens"), (std::vector<std::string>{"One", "Two"}));
  // A second key object over the same file sees what the first one wrote.
  EXPECT_EQ(AppProfile().SubKeys("Speech"), std::vector<std::string>{"Tokens"});
  ASSERT_TRUE(key->DeleteSubKey("Tokens\\One"));
  // No explicit removal of the section is needed: once its only value is gone, "One" is no longer
  // listed.
  EXPECT_EQ(key->SubKeys("Tokens"), std::vector<std::string>{"Two"});
  EXPECT_FALSE(key->GetInt("Tokens\\One", "Count").has_value());
}

TEST_F(SettingsTest, AnotherProcessSeesWritesAtOnce) {
  WriteProfileInt("Handle", "running", 0);
  pid_t child = fork();
  if (child == 0) {
    // The child writes through its own settings objects.
    ResetSettingsForTest();
    bool ok = WriteProfileInt("Handle", "running", 1);
    // _exit ends the child without running the test framework's remaining code or exit handlers
    // inherited from the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The parent still has its cached key with the old 0, so a 1 proves that reading syncs with the
  // file.
  EXPECT_EQ(GetProfileInt("Handle", "running", -1), 1);
}

TEST_F(SettingsTest, MachineKeysAreReadOnlyAndExecIsTheProgram) {
  auto machine = SettingsKey::Open(SettingsRoot::LocalMachine, "Software\\Halvorine\\Orvatell");
  EXPECT_FALSE(machine->SetString("", "exec", "/x"));
  std::string exec = GetMachineString("Software\\Halvorine\\Orvatell", "exec");
  // Relies on no "exec" value in the machine settings, so that the fallback gives the path of the
  // running test program.
  EXPECT_NE(exec.find("platform_tests"), std::string::npos);
}

// Every whole-file settings writer, its steps failing in turn and killed at each:
// the file holds what it held, the values read as before, nothing is left
// beside it and the reason is kept for the message.
TEST_F(SettingsTest, AFailedOrKilledWriteLeavesTheFileAsItWas) {
  SettingsKey& key = AppProfile();
  const std::string file = key.FilePath();
  const std::string folder = file.substr(0, file.rfind('/'));
  test::TempDir dir;
  const std::string plain = dir.Path("plain.txt");
  const std::string big(200 * 1024, 'x');  // several blocks
  SettingsKey::Value value{"Name", false, {'n', 'e', 'w'}};
  struct Case {
    const char* name;
    std::function<bool()> write;
    // Expected write steps. Replacing the key takes 3: making the file, one block for the small
    // old contents, and the rename. The whole file takes 6: 204800 bytes are three blocks of 65536
    // and one of 8192, plus making the file and the rename.
    int steps;
  } cases[] = {
      {"the key replaced", [&] { return key.ReplaceAll({{"Profile", value}}); }, 3},
      {"a whole file", [&] { return ReplaceFileContents(plain, big); }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before, beforePlain;
    std::set<std::string> names, plainNames;
    const int steps = test::ForEachWriteFault(
        [&] {
          EXPECT_TRUE(key.DeleteSubKey(""));
          EXPECT_TRUE(key.SetString("Profile", "Name", "old"));
          EXPECT_TRUE(key.SetInt("Other", "Count", 7));
          EXPECT_TRUE(ReplaceFileContents(plain, "old text"));
          before = test::ReadFile(file);
          beforePlain = test::ReadFile(plain);
          // Listed after the files exist, so that the later comparison finds leftover temporary
          // files and nothing else.
          names = test::NamesIn(folder);
          plainNames = test::NamesIn(dir.path());
          // Starts as true, so the check for false cannot pass on the initial value.
          return std::make_unique<bool>(true);
        },
        [&](bool& ok) { ok = c.write(); },
        [&](bool& ok, const test::WriteFault& fault) {
          EXPECT_FALSE(ok);
          EXPECT_EQ(LastError(), fault.error);
          EXPECT_EQ(test::ReadFile(file), before);
          EXPECT_EQ(test::ReadFile(plain), beforePlain);
          EXPECT_EQ(test::NamesIn(folder), names);
          EXPECT_EQ(test::NamesIn(dir.path()), plainNames);
          EXPECT_EQ(key.GetString("Profile", "Name"), "old");
          EXPECT_EQ(key.GetInt("Other", "Count"), 7);
        });
    // Guards the sweep's coverage: a change to the block size or to the number of write steps has
    // to be matched in the table above.
    EXPECT_EQ(steps, c.steps);
  }
}

}  // namespace orv
