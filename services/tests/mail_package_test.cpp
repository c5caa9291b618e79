#include "services/mail_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "foundation/filetree.h"
#include "media/conversion/converter.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_drive.h"
#include "operations/tests/ops_fixture.h"
#include "platform/archive/archive.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/deep_tree.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "services/tests/services_fixture.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

namespace {

struct ScriptedExportUi : IMailExportUi {
  bool answer = true;
  std::string folder, name;
  int attach = 0;
  std::vector<std::string> opened;
  MailSaveChoice seen;
  bool AskSave(MailSaveChoice& choice) override {
    seen = choice;
    if (!answer) return false;
    choice.outputFolder = folder;
    choice.packageName = name;
    choice.archivePath = folder + "/" + mail::PackageFileName(name);
    choice.attachPlayer = attach;
    return true;
  }
  bool opens = true;
  bool OpenFolder(const std::string& f) override {
    opened.push_back(f);
    return opens;
  }
};

class MailPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    CConverter::ResetForTest();
    SetWorkFolder(work.path() + "/");
    svctest::WriteCard(dir.Path("from"), {"Monday", "Tuesday", "Wednesday"});
    svctest::WriteCard(dir.Path("to"), {"Old one"});
    source.Load(dir.Path("from") + "/");
    target.Load(dir.Path("to") + "/");
    ui.folder = dir.Folder("out");
    ui.name = "Week";
  }
  void TearDown() override { CConverter::ResetForTest(); }

  MailSource Selection(std::vector<int> positions) {
    MailSource s;
    s.drive = &source;
    s.folder = source.GetFolder(0);
    for (int p : positions) s.rows.push_back({s.folder, s.folder->NumberAt(p), p});
    return s;
  }

  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  TempDir dir, work;
  cardtest::FakeHost host;
  orv::MessageBoxScript boxes;
  CVoiceDrive source, target;
  ScriptedExportUi ui;
};

std::vector<std::string> EntryNames(const std::string& zip) {
  std::vector<orv::archive::EntryInfo> entries;
  EXPECT_TRUE(orv::archive::List(zip, &entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

}  // namespace

TEST(MailNames, PackageFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"week", "week.hvc"}, {"Week.HVC", "Week.HVC"}, {"week.hVc", "week.hVc"},
      {"a:b", "a_b.hvc"},   {"hvc", "hvc.hvc"},       {".hvc", ".hvc"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(mail::PackageFileName(name), file) << name;
}

TEST(MailNames, CanImportOnlyIntoWritableFolders) {
  TempDir d;
  const std::string root = d.path() + "/";
  struct Case {
    int kind, calendar;
    std::string path, folder;
    int expected;
  } cases[] = {
      {0, 0, root, root + "SD_VOICE/SD_VC001", 1}, {0, 1, root, root + "SD_VOICE/SD_VC001", 0},
      {1, 1, root, root + "SD_VOICE/SD_VC001", 1}, {0, 0, "@", "x", 0},
      {0, 0, "", "x", 0},                          {3, 0, root, "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CMailImport::CanImport(c.kind, c.calendar, c.path, c.folder), c.expected) << c.kind << c.path;
}

TEST_F(MailPackage, ExportThenImportRoundTrip) {
  CMailExport& out = CMailExport::GetInstance();
  out.SetOutputFolder("/remembered");
  out.SetPackageName("Last");
  ASSERT_EQ(out.Run(Selection({0, 2}), ui), 1);
  EXPECT_EQ(ui.seen.outputFolder, "/remembered");
  EXPECT_EQ(ui.seen.packageName, "Last");
  EXPECT_EQ(out.GetOutputFolder(), ui.folder);
  EXPECT_EQ(ui.opened, std::vector<std::string>{ui.folder});
  const std::string package = ui.folder + "/Week.hvc";
  EXPECT_EQ(EntryNames(package),
            (std::vector<std::string>{"Orv1MAIL/", "Orv1MAIL/SD_VOICE/", "Orv1MAIL/SD_VOICE/SD_VC001/",
                                      "Orv1MAIL/SD_VOICE/SD_VC001/MOB001.VM1", "Orv1MAIL/SD_VOICE/SD_VC001/MOB002.VM1",
                                      "Orv1MAIL/SD_VOICE/SD_VC001/SD_VOICE.PLM",
                                      "Orv1MAIL/SD_VOICE/SD_VC001/SD_VOICE.TKM"}));
  // The tree in the work folder is gone.
  EXPECT_FALSE(fs::exists(GetWorkFolder() + "Orv1MAIL"));

  CMailImport& in = CMailImport::GetInstance();
  ASSERT_EQ(in.ValidatePackage(package), 1);
  EXPECT_GT(in.ImportPackage(package, &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Monday", "Wednesday"}));
  EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder()));
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(MailPackage, CancelledDialogOrCopyMakesNoPackage) {
  CMailExport& out = CMailExport::GetInstance();
  ui.answer = false;
  EXPECT_EQ(out.Run(Selection({0}), ui), 0);
  ui.answer = true;
  {
    svctest::CancellingProgress cancel(1);
    EXPECT_EQ(out.Run(Selection({0, 1, 2}), ui), 0);
  }
  EXPECT_FALSE(fs::exists(ui.folder + "/Week.hvc"));
  EXPECT_TRUE(ui.opened.empty());
  EXPECT_FALSE(fs::exists(GetWorkFolder() + "Orv1MAIL"));
  // A package of that name the user agreed to replace stays when the
  // export is cancelled.
  orv::test::TempDir kept;
  const std::string old = kept.File("out/Week.hvc", "the old package");
  {
    const std::string folder = ui.folder;
    ui.folder = kept.Path("out");
    svctest::CancellingProgress cancel(1);
    EXPECT_EQ(out.Run(Selection({0, 1, 2}), ui), 0);
    EXPECT_EQ(orv::test::ReadFile(old), "the old package");
    ASSERT_EQ(out.Run(Selection({1}), ui), 1);
    EXPECT_EQ(orv::test::ReadFile(old).substr(0, 2), "PK") << "replaced by the whole new package";
    ui.folder = folder;
  }
  // A stale tree from an earlier run is not packed into the next package.
  svctest::WriteCard(GetWorkFolder() + "Orv1MAIL", {"Stale"});
  ASSERT_EQ(out.Run(Selection({1}), ui), 1);
  ASSERT_GT(CMailImport::GetInstance().ImportPackage(ui.folder + "/Week.hvc", &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Tuesday"}));
}

// A desktop that cannot show the folder: the package is made all the same
// and the user is told where it is.
TEST_F(MailPackage, AFolderThatCannotBeOpenedIsSaid) {
  ui.opens = false;
  EXPECT_EQ(CMailExport::GetInstance().Run(Selection({0}), ui), 0);
  EXPECT_TRUE(fs::exists(ui.folder + "/Week.hvc"));
  ASSERT_EQ(boxes.ids(), std::vector<int>{13712});
  EXPECT_NE(boxes.shown().front().text.find(ui.folder + "/Week.hvc"), std::string::npos);
}

TEST_F(MailPackage, PlayerIsAttachedWhenThereIsOne) {
  CMailExport& out = CMailExport::GetInstance();
  ui.attach = 1;
  CMailExport::SetPlayerFolderForTest(dir.Folder("noplayer"));
  EXPECT_EQ(out.Run(Selection({0}), ui), 0);
  EXPECT_EQ(boxes.shown().back().text, "Can't find Orv1_VM1_Player.exe");
  EXPECT_TRUE(fs::exists(ui.folder + "/Week.hvc"));  // the package stays
  dir.File("player/Orv1_VM1_Player.exe", "MZ");
  CMailExport::SetPlayerFolderForTest(dir.Path("player"));
  EXPECT_EQ(out.Run(Selection({0}), ui), 1);
  EXPECT_EQ(orv::test::ReadFile(ui.folder + "/Orv1_VM1_Player.exe"), "MZ");
  CMailExport::SetPlayerFolderForTest("");
}

TEST_F(MailPackage, ImportTakesTheNewestPackageOnly) {
  CMailExport& out = CMailExport::GetInstance();
  ASSERT_EQ(out.Run(Selection({1}), ui), 1);
  // An older package's folder left in the extraction folder, with a name
  // the import would try first.
  svctest::WriteCard(CMailImport::ExtractionFolder() + "/OR3MAIL", {"From an old package"});
  ASSERT_GT(CMailImport::GetInstance().ImportPackage(ui.folder + "/Week.hvc", &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Tuesday"}));
  // A package made with the "OR3MAIL" top folder is read from there.
  svctest::WriteCard(dir.Path("pkg/OR3MAIL"), {"Third"});
  svctest::WriteCard(dir.Path("pkg/Orv1MAIL"), {"Not this"});
  ASSERT_TRUE(orv::archive::CreateFromPaths(dir.Path("old.hvc"), dir.Path("pkg"), {"Orv1MAIL", "OR3MAIL"}));
  ASSERT_GT(CMailImport::GetInstance().ImportPackage(dir.Path("old.hvc"), &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Tuesday", "Third"}));
}

TEST_F(MailPackage, HostilePackagesAreRefused) {
  auto zip = [&](const std::string& name, const std::string& entry, const std::string& data) {
    int err = 0;
    zip_t* z = zip_open(dir.Path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(z, entry.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), 0);
    zip_close(z);
    return dir.Path(name);
  };
  struct Case {
    std::string path;
    int message;
  } cases[] = {
      {zip("climb.hvc", "../../Orv1MAIL/SD_VOICE/SD_VC001/x", "evil"), 10393},
      {zip("abs.hvc", "/tmp/orv-evil", "evil"), 10393},
      {dir.File("text.hvc", "not a package"), 10393},
      {dir.Path("missing.hvc"), 10393},
      {zip("empty.hvc", "Orv1MAIL/readme.txt", "no card folder"), 10393},
  };
  for (const auto& c : cases) {
    boxes.clear();
    EXPECT_EQ(CMailImport::GetInstance().ImportPackage(c.path, &target, target.GetFolder(0)), 0) << c.path;
    EXPECT_EQ(boxes.ids(), std::vector<int>{c.message}) << c.path;
    EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder())) << c.path;
  }
  EXPECT_FALSE(fs::exists("/tmp/orv-evil"));
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), std::vector<std::string>{"Old one"});
}

// A package made by hand whose records claim more audio than their files
// hold: those recordings are left out and named, the others come in.
TEST_F(MailPackage, RecordingsShorterThanTheirRecordsAreLeftOut) {
  using cardtest::Record;
  auto titled = [](Record r, const std::string& title) { return cardtest::TitleForm(r, title, title); };
  auto card = [&](const std::string& title, int number, int lengthMs, int dataSize) {
    return titled(cardtest::CardRecord(number, 0x08, lengthMs, dataSize), title);  // ADPCM2 HQ
  };
  // A G.726 chain of two files of five SP blocks (2020 bytes) each: a second.
  auto chain = [&](const std::string& title, int first) {
    Record head = cardtest::G726Record(first, kEntryChainFirst, first + 1, false, 1, 5, 0);
    head.U32(12, 1000);
    return std::vector<Record>{titled(head, title),
                               cardtest::G726Record(first + 1, kEntryChainLast, 0, false, 1, 5, 0).U32(12, 1000)};
  };
  cardtest::Card made;
  const std::string folder = made.Folder(1);
  std::vector<Record> records = {card("Whole", 1, 1000, 8512), card("Longer than its audio", 2, 600000, 8512),
                                 card("Cut short", 3, 1000, 8512)};
  for (const Record& r : chain("Chain", 4)) records.push_back(r);
  for (const Record& r : chain("Chain cut short", 6)) records.push_back(r);
  made.WriteIndex(folder, records);
  made.WriteOrder(folder, cardtest::OrderFile({1, 2, 3, 0x2004, 0x6005, 0x2006, 0x6007}));
  const size_t sizes[] = {8512, 8512, 600, 2020, 2020, 2020, 1000};
  for (int n = 1; n <= 7; ++n) made.WriteVoice(folder, n, n <= 3 ? "ADPCM2" : "", sizes[n - 1]);
  fs::create_directories(dir.Path("pkg"));
  fs::copy(made.root(), dir.Path("pkg/Orv1MAIL"), fs::copy_options::recursive);
  ASSERT_TRUE(orv::archive::CreateFromPaths(dir.Path("mixed.hvc"), dir.Path("pkg"), {"Orv1MAIL"}));

  CMailImport& in = CMailImport::GetInstance();
  EXPECT_GT(in.ImportPackage(dir.Path("mixed.hvc"), &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Whole", "Chain"}));
  ASSERT_EQ(boxes.ids(), std::vector<int>{10394});
  for (const char* left : {"\nLonger than its audio", "\nCut short", "\nChain cut short"})
    EXPECT_NE(boxes.shown().back().text.find(left), std::string::npos) << left;
  EXPECT_EQ(boxes.shown().back().text.find("\nWhole"), std::string::npos);

  // A package of nothing but such recordings adds nothing.
  boxes.clear();
  fs::remove_all(dir.Path("pkg/Orv1MAIL/SD_VOICE/SD_VC001/MOB001.VM1"));
  fs::copy_file(dir.Path("pkg/Orv1MAIL/SD_VOICE/SD_VC001/MOB003.VM1"), dir.Path("pkg/Orv1MAIL/SD_VOICE/SD_VC001/MOB001.VM1"));
  for (int n : {4, 5}) fs::resize_file(dir.Path("pkg/Orv1MAIL/SD_VOICE/SD_VC001/" + media::VoiceFileName(n)), 100);
  ASSERT_TRUE(orv::archive::CreateFromPaths(dir.Path("short.hvc"), dir.Path("pkg"), {"Orv1MAIL"}));
  EXPECT_EQ(in.ImportPackage(dir.Path("short.hvc"), &target, target.GetFolder(0)), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10394});
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Whole", "Chain"}));
  EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder()));
}

// Random damage to a real package: every reading either refuses it or
// imports it, never crashes, and writes nothing outside the work folder.
TEST_F(MailPackage, DamagedPackagesNeverEscape) {
  ASSERT_EQ(CMailExport::GetInstance().Run(Selection({0, 1}), ui), 1);
  const std::string good = orv::test::ReadFile(ui.folder + "/Week.hvc");
  std::mt19937 random(20);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = good;
    const int flips = 1 + round % 8;
    for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    if (round % 10 == 0) bytes.resize(random() % bytes.size());
    const std::string path = dir.File("fuzz.hvc", bytes);
    CMailImport::GetInstance().ImportPackage(path, &target, target.GetFolder(0));
    EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder()));
  }
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "from" || name == "to" || name == "out" || name == "fuzz.hvc") << name;
  }
}

namespace {

// A package of one entry made here (libzip, stored or deflated).
std::string ZipOf(const std::string& path, const std::string& entry, const std::string& data) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  const zip_int64_t i = zip_file_add(z, entry.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), 0);
  zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
  zip_close(z);
  return path;
}

}  // namespace

// Packages that once blocked every later import or filled the disk: each is
// refused with the real reason, leaves nothing behind, and a good package
// imports right after it.
TEST_F(MailPackage, HostilePackagesNeverBlockTheNextImport) {
  ASSERT_EQ(CMailExport::GetInstance().Run(Selection({1}), ui), 1);
  const std::string good = ui.folder + "/Week.hvc";
  std::string deep = "Orv1MAIL/";
  for (int i = 0; i < 2100; ++i) deep += "d/";  // far past the path limit once unpacked
  std::mt19937 random(7);
  std::string noise(2u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  orv::test::ScopedTmpfs small(dir.Path("small"), 1024);
  struct Case {
    const char* what;
    std::string package;
    int message;
    bool smallDisk;
  } cases[] = {
      {"2,100 folders deep", ZipOf(dir.Path("deep.hvc"), deep + "MOB001.VM1", "x"), 10393, false},
      {"a small package that unpacks past what recordings can be",
       ZipOf(dir.Path("bomb.hvc"), "Orv1MAIL/SD_VOICE/SD_VC001/MOB001.VM1", std::string(24u << 20, '\0')), 10393,
       false},
      {"more than the disk holds", ZipOf(dir.Path("big.hvc"), "Orv1MAIL/SD_VOICE/SD_VC001/MOB001.VM1", noise),
       10040, true},
  };
  for (const Case& c : cases) {
    if (c.smallDisk && !small.mounted()) continue;
    SetWorkFolder(c.smallDisk ? dir.Path("small") + "/" : work.path() + "/");
    boxes.clear();
    EXPECT_EQ(CMailImport::GetInstance().ImportPackage(c.package, &target, target.GetFolder(0)), 0) << c.what;
    EXPECT_EQ(boxes.ids(), std::vector<int>{c.message}) << c.what;
    EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder())) << c.what;
    boxes.clear();
    EXPECT_GT(CMailImport::GetInstance().ImportPackage(good, &target, target.GetFolder(0)), 0) << c.what;
    EXPECT_TRUE(boxes.ids().empty()) << c.what;
  }
  SetWorkFolder(work.path() + "/");
  EXPECT_EQ(CMailImport::ValidatePackage(dir.Path("bomb.hvc")), 0);
  EXPECT_EQ(CMailImport::ValidatePackage(good), 1);
}

// What an import cut short left in the extraction folder (a tree deeper
// than any path: 30 names of 200 bytes) goes.
TEST_F(MailPackage, LeftoverExtractionIsCleanedAtStart) {
  ASSERT_TRUE(orv::test::MakeDeepTree(CMailImport::ExtractionFolder(), 30, std::string(200, 'd')));
  CMailImport::CleanExtractionFolder();
  EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder()));
}

// A package carrying a card folder's journal of its own, whose note says a
// file of the package was moved there from a place outside the package:
// the import takes the recordings and writes nothing outside the work
// folder and the target card.
TEST_F(MailPackage, APackagesJournalMovesNothingOutOfThePackage) {
  ASSERT_EQ(CMailExport::GetInstance().Run(Selection({0}), ui), 1);
  const std::string unpacked = dir.Path("pkg");
  ASSERT_TRUE(orv::archive::ExtractAll(ui.folder + "/Week.hvc", unpacked));
  const std::string folder = unpacked + "/Orv1MAIL/SD_VOICE/SD_VC001";
  fs::create_directories(dir.Path("outside"));
  fs::create_directories(dir.Path("card/SD_VOICE/SD_VC007"));
  const std::string outsides[] = {dir.Path("outside/planted"), dir.Path("card/SD_VOICE/SD_VC007/MOB009.VM1")};
  for (int i = 0; i < 2; ++i) {
    const std::string file = dir.File("pkg/Orv1MAIL/SD_VOICE/SD_VC001/" + media::VoiceFileName(8 + i), "planted audio");
    ASSERT_TRUE(media::NoteCardAudio(file, 13, outsides[i]));
  }
  ASSERT_TRUE(fs::exists(folder + "/SD_VOICE.ORVJ"));
  ASSERT_TRUE(orv::archive::CreateFromPaths(dir.Path("journal.hvc"), unpacked, {"Orv1MAIL"}));
  EXPECT_GT(CMailImport::GetInstance().ImportPackage(dir.Path("journal.hvc"), &target, target.GetFolder(0)), 0);
  EXPECT_EQ(svctest::CardTitles(dir.Path("to")), (std::vector<std::string>{"Old one", "Monday"}));
  for (const std::string& outside : outsides) EXPECT_FALSE(fs::exists(outside)) << outside;
}

namespace {

// A card of one recording for an import to write into.
struct ImportTarget {
  std::string root;
  int result = 0;
  explicit ImportTarget(const std::string& at) : root(at) { svctest::WriteCard(root, {"Old one"}); }
};

// Whether every file of the card's folder 1 is listed and every listed
// recording has its file, with nothing a writer left half made.
void ExpectWholeFolder(const std::string& root) {
  CVoiceDrive drive;
  drive.Load(root + "/");
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  ASSERT_NE(folder, nullptr);
  std::set<std::string> listed;
  for (int i = 0; i < folder->GetCount(); ++i) listed.insert(media::VoiceFileName(folder->NumberAt(i)));
  for (const auto& entry : fs::directory_iterator(folder->GetPath(0))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".orvnew-"), std::string::npos) << name;
    if (media::VoiceNumberOf(name) != 0) EXPECT_TRUE(listed.count(name)) << name << " is listed nowhere";
  }
  for (const std::string& name : listed) EXPECT_TRUE(fs::exists(folder->GetPath(0) + "/" + name)) << name;
}

}  // namespace

// An export with each write step failing or killed: no package is made
// and the one there before stays whole with nothing beside it, the work
// tree goes, and the user is told once (a full disk as such when the
// package itself could not be written).
TEST_F(MailPackage, AnExportCutShortByAFailingWriteOrAKillLeavesTheOldPackage) {
  const std::string package = ui.folder + "/Week.hvc";
  int archiveFull = 0;
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        std::ofstream(package, std::ios::binary | std::ios::trunc) << "the old package";
        boxes.clear();
        return std::make_unique<int>(1);
      },
      [&](int& result) { result = CMailExport::GetInstance().Run(Selection({0, 1}), ui); },
      [&](int& result, const orv::test::WriteFault& fault) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(orv::test::ReadFile(package), "the old package");
        EXPECT_EQ(orv::test::NamesIn(ui.folder), std::set<std::string>{"Week.hvc"});
        EXPECT_FALSE(fs::exists(GetWorkFolder() + "Orv1MAIL"));
        // A lone failure is told once (the copy engine alone names the
        // file before it says why); a killed program tells nothing more.
        const std::vector<int> ids = boxes.ids();
        if (!fault.killed) {
          EXPECT_FALSE(ids.empty());
          if (std::count(ids.begin(), ids.end(), 0) == 0) EXPECT_EQ(ids.size(), 1u) << testing::PrintToString(ids);
        }
        if (fault.error == EIO) EXPECT_EQ(std::count(ids.begin(), ids.end(), 10040), 0) << "a full disk only when it is";
        if (fault.error == ENOSPC && boxes.ids() == std::vector<int>{10040}) ++archiveFull;
      });
  EXPECT_GE(steps, 4) << "the recordings copied, the package made, written and put in place";
  EXPECT_GE(archiveFull, 6) << "the package's own steps on a full disk";
}

// An import whose card writes fail, each in turn, or that is killed at any
// of them: the target folder then holds its own recording and the package's
// in order (all of them, or those before a write that failed, each whole),
// and a failure was told.
TEST_F(MailPackage, AnImportCutShortByAFailingWriteOrAKillLeavesEveryRecordingWhole) {
  ASSERT_EQ(CMailExport::GetInstance().Run(Selection({0, 1}), ui), 1);
  const std::string package = ui.folder + "/Week.hvc";
  const std::vector<std::vector<std::string>> outcomes = {
      {"Old one"}, {"Old one", "Monday"}, {"Old one", "Monday", "Tuesday"}};
  int run = 0;
  auto fresh = [&] { return std::make_unique<ImportTarget>(dir.Path("target" + std::to_string(++run))); };
  auto import = [&](ImportTarget& t) {
    CVoiceDrive drive;
    drive.Load(t.root + "/");
    return CMailImport::GetInstance().ImportPackage(package, &drive, drive.FolderWithNumber(1));
  };
  const int steps = opstest::ForEachWriteFault(
      fresh,
      [&](ImportTarget& t) {
        boxes.clear();
        t.result = import(t);
      },
      [&](ImportTarget& t, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_EQ(t.result, 0);
        EXPECT_FALSE(boxes.ids().empty());
        const std::vector<std::string> titles = svctest::CardTitles(t.root);
        EXPECT_NE(std::find(outcomes.begin(), outcomes.end() - 1, titles), outcomes.end() - 1)
            << testing::PrintToString(titles);
        ExpectWholeFolder(t.root);
        EXPECT_FALSE(fs::exists(CMailImport::ExtractionFolder()));
      });
  EXPECT_GE(steps, 4);
  const int kills = opstest::ForEachKill(fresh, [&](ImportTarget& t) { import(t); }, [&](ImportTarget& t, int) {
    const std::vector<std::string> titles = svctest::CardTitles(t.root);
    EXPECT_TRUE(titles == outcomes.front() || titles == outcomes.back()) << testing::PrintToString(titles);
    ExpectWholeFolder(t.root);
  });
  EXPECT_GE(kills, 4);
}
