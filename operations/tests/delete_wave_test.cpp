/*
 * Checks deleting wave files and folders on the PC, and the undo of those deletes, with real files
 * in temporary folders. A test scripts the answers to the message boxes, calls CDeleteWave, then
 * checks the result (1 for deleted, 0 for refused, declined or failed) and the ids of the boxes
 * shown. Where undo is offered, CUndoManager runs it and the folder must match a snapshot taken
 * before the delete. Both are singletons that keep state between calls, so the fixture drops them
 * after a test.
 */
#include "operations/delete_wave.h"

#include <filesystem>
#include <memory>

#include "foundation/filetree.h"
#include "media/conversion/tests/converter_fixture.h"
#include "operations/tests/ops_fixture.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace {

struct DeleteWaveTest : testing::Test {
  orv::MessageBoxScript boxes;
  orv::test::TempDir pc;
  orv::ManualClock clock;
  // Holds the address of clock, so clock has to stay declared above it: members are built in order
  // and destroyed in reverse.
  orv::ScopedClock scopedClock{&clock};
  // This body runs before the members are destroyed, so both singletons go while the temporary
  // folder, the scripted boxes and the clock still exist.
  ~DeleteWaveTest() override {
    CDeleteWave::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
  std::string Wav(const std::string& name) {
    std::string path = pc.Path(name);
    fs::create_directories(fs::path(path).parent_path());
    // The last sample is the length of name, 11 for "talks/a.wav", so two files differ in audio
    // only when their names differ in length. The cast is needed because a braced list takes no
    // narrowing conversion from size_t.
    convtest::WriteWav(path, {1, 2, 3, static_cast<int16_t>(name.size())}, 8000, 1);
    return path;
  }
};

TEST_F(DeleteWaveTest, FilesDeletedAndUndoneComeBackIntoTheirFolder) {
  std::string a = Wav("talks/a.wav"), b = Wav("talks/b.wav"), c = Wav("talks/c.wav");
  auto before = copytest::Snapshot(pc.path());
  CDeleteWave& del = *CDeleteWave::GetInstance();
  boxes.Answer(IDYES);
  ASSERT_EQ(del.DeleteFiles({a}, pc.Path("talks")), 1);
  EXPECT_EQ(boxes.shown()[0].id, 10018);
  EXPECT_NE(boxes.shown()[0].text.find("a.wav"), std::string::npos);
  EXPECT_EQ(boxes.shown()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
  boxes.clear();
  CUndoManager& undo = *CUndoManager::GetInstance();
  // DeleteFiles has set the undo type by itself; the folder tests below set it by hand before they
  // undo.
  ASSERT_EQ(undo.GetType(), kUndoDeletePcFiles);
  EXPECT_TRUE(undo.Undo());

  boxes.Answer(IDYES);
  // Two files bring question 10019, where the single one brought 10018 with its name in the text.
  ASSERT_EQ(del.DeleteFiles({b, c}, pc.Path("talks")), 1);
  EXPECT_EQ(boxes.shown()[0].id, 10019);
  EXPECT_FALSE(fs::exists(b) || fs::exists(c));
  EXPECT_TRUE(undo.Undo());
  // One comparison covers both undos, since a.wav from the first must be back as well.
  EXPECT_EQ(copytest::Snapshot(pc.path()), before);

  boxes.Answer(IDNO);
  EXPECT_EQ(del.DeleteFiles({a}, pc.Path("talks")), 0);
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(DeleteWaveTest, AFolderTreeDeletedAndUndoneComesBackWhole) {
  Wav("lectures/one.wav");
  Wav("lectures/week 2/two.wav");
  // A folder with no file in it comes back only if undo restores folders too, not just the paths
  // of saved files.
  fs::create_directories(pc.Path("lectures/empty"));
  auto before = copytest::Snapshot(pc.path());
  CDeleteWave& del = *CDeleteWave::GetInstance();
  // No answer is scripted yet and the ids checked below hold 10022 alone, so this refusal must
  // come without a box.
  EXPECT_EQ(del.DeleteFolder(pc.path(), pc.path()), 0);  // the tree's root
  boxes.Answer(IDYES);
  ASSERT_EQ(del.DeleteFolder(pc.Path("lectures"), pc.path()), 1);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10022});
  EXPECT_FALSE(fs::exists(pc.Path("lectures")));
  EXPECT_EQ(del.GetParentPath(), pc.path());
  EXPECT_EQ(del.GetFailedCopies(), 0);
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.SetType(kUndoDeletePcFolder);  // as the PC pane's command does
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(copytest::Snapshot(pc.path()), before);
  EXPECT_TRUE(fs::is_directory(pc.Path("lectures/empty")));
}

// On a volume with file attributes (a FAT card or stick) the folder an
// undo makes again is a plain folder, not hidden, and its files keep theirs.
TEST_F(DeleteWaveTest, AFolderPutBackByUndoIsAPlainFolder) {
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};
  const std::string folder = pc.Path("memos"), file = Wav("memos/one.wav");
  ASSERT_TRUE(orv::SetFileAttributesOf(folder, orv::kAttrNormal));
  ASSERT_TRUE(orv::SetFileAttributesOf(file, orv::kAttrReadOnly | orv::kAttrArchive));
  boxes.Answer(IDYES);
  ASSERT_EQ(CDeleteWave::GetInstance()->DeleteFolder(folder, pc.path()), 1);
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.SetType(kUndoDeletePcFolder);
  ASSERT_TRUE(undo.Undo());
  const std::optional<unsigned> attributes = orv::GetFileAttributesOf(folder);
  ASSERT_TRUE(attributes);
  // Only these three bits are tested, so another one, such as archive, may be set on the new
  // folder.
  EXPECT_EQ(*attributes & (orv::kAttrHidden | orv::kAttrReadOnly | orv::kAttrSystem), 0u) << *attributes;
  EXPECT_EQ(orv::GetFileAttributesOf(file), std::optional<unsigned>(orv::kAttrReadOnly | orv::kAttrArchive));
}

// The bar of a file delete ends at the count of files it came to and
// stays a moment before it closes.
TEST_F(DeleteWaveTest, TheProgressBarEndsAtTheCountBeforeItCloses) {
  struct Seen {
    std::vector<std::string> steps;
  } seen;
  struct Bar : IProgress {
    // A reference, because the bar is handed over to the delete, while the steps are read after
    // that call has returned.
    Seen& seen;
    orv::ManualClock& clock;
    Bar(Seen& s, orv::ManualClock& c) : seen(s), clock(c) {}
    void SetPos(int pos) override { seen.steps.push_back("pos " + std::to_string(pos)); }
    void Close() override { seen.steps.push_back("close at " + std::to_string(clock.NowMs())); }
  };
  SetProgressFactory([&](QWidget*, bool) { return std::make_unique<Bar>(seen, clock); });
  const std::string a = Wav("talks/a.wav"), b = Wav("talks/b.wav");
  const int64_t start = clock.NowMs();
  boxes.Answer(IDYES);
  ASSERT_EQ(CDeleteWave::GetInstance()->DeleteFiles({a, b}, pc.Path("talks")), 1);
  // The factory refers to this test's local record, so it must not stay set once the test has
  // ended.
  SetProgressFactory({});
  // Two files give positions 0, 1 and 2; the close follows 200 ms after the start on the manual
  // clock.
  EXPECT_EQ(seen.steps, (std::vector<std::string>{"pos 0", "pos 1", "pos 2", "close at " + std::to_string(start + 200)}));
}

TEST_F(DeleteWaveTest, FoldersWithOtherFilesOrTheProgramsOwnFoldersAreRefused) {
  Wav("mixed/a.wav");
  fs::create_directories(pc.Path("mixed"));
  {
    FILE* f = std::fopen(pc.Path("mixed/notes.txt").c_str(), "w");
    std::fputs("notes", f);
    std::fclose(f);
  }
  CDeleteWave& del = *CDeleteWave::GetInstance();
  EXPECT_EQ(del.DeleteFolder(pc.Path("mixed"), pc.path()), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10192});
  // A folder holding the work folder.
  boxes.clear();
  std::string work = GetWorkFolder(0);
  // Searching from size - 2 skips a closing slash: "/tmp/x/work/" is searched back from index 10,
  // the slash at 6 is found and the holder is "/tmp/x".
  std::string holder = work.substr(0, work.find_last_of('/', work.size() - 2));
  // The root given is "/" because a folder equal to the root is refused earlier, without the box
  // expected here.
  EXPECT_EQ(del.DeleteFolder(holder, "/"), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10733});
  EXPECT_TRUE(fs::exists(work));
}

TEST_F(DeleteWaveTest, AFileThatCouldNotBeSavedIsNotDeleted) {
  struct Files {
    orv::test::TempDir dir;
    copytest::FolderState before;
    std::vector<std::string> paths;
    Files() {
      for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        paths.push_back(dir.Path(name));
        // The first letter of the name is the last sample (97, 98, 99), so a file restored under
        // another's name would show in the snapshot.
        convtest::WriteWav(paths.back(), {1, 2, 3, name[0]}, 8000, 1);
      }
      before = copytest::Snapshot(dir.path());
    }
  };
  int steps = opstest::ForEachWriteFault(
      [] { return std::make_unique<Files>(); },
      [&](Files& f) {
        CDeleteWave::DeleteInstance();
        orv::MessageBoxScript answers;
        answers.Answer(IDYES);
        CDeleteWave::GetInstance()->DeleteFiles(f.paths, f.dir.path());
      },
      [&](Files& f, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        auto after = copytest::Snapshot(f.dir.path());
        // Two of the three files are deleted and the failed one stays, so undo has to bring back
        // just those two.
        EXPECT_EQ(after.size(), 1u);  // the one whose copy failed
        CUndoManager& undo = *CUndoManager::GetInstance();
        ASSERT_EQ(undo.GetType(), kUndoDeletePcFiles);
        EXPECT_TRUE(undo.Undo());
        EXPECT_EQ(copytest::Snapshot(f.dir.path()), f.before);
      });
  EXPECT_GE(steps, 3);
}

TEST_F(DeleteWaveTest, AFolderThatCannotBeDeletedWholeIsPutBack) {
  Wav("busy/a.wav");
  // In name order a.wav comes before the mount point m and z.wav after it. A mount point in use
  // cannot be removed, which is what stops the delete.
  Wav("busy/z.wav");
  auto before = copytest::Snapshot(pc.path());
  convtest::ScopedTmpfs mount(pc.Path("busy/m"), 64);
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount here";
  boxes.Answer(IDYES);
  EXPECT_EQ(CDeleteWave::GetInstance()->DeleteFolder(pc.Path("busy"), pc.path()), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10022, 10021}));
  EXPECT_EQ(copytest::Snapshot(pc.path()), before);
}

// A folder whose files could not all be saved for undo: the user is asked
// again; No leaves the folder whole, Yes deletes it with no undo offered.
TEST_F(DeleteWaveTest, AFolderWhoseBackupIsIncompleteIsAskedAgain) {
  struct Tree {
    orv::test::TempDir dir;
    copytest::FolderState before;
    // Neither 0 nor 1, so a run that never stored a result fails the check.
    int result = -1;
    // Copied out of the script, which is gone by the time the check runs.
    std::vector<orv::MessageBoxRequest> shown;
    Tree() {
      for (const char* name : {"talks/a.wav", "talks/sub/b.wav"}) {
        fs::create_directories(fs::path(dir.Path(name)).parent_path());
        // Character 6 is the one after "talks/": 'a' for the first file and 's' for the second, so
        // their audio differs.
        convtest::WriteWav(dir.Path(name), {1, 2, 3, name[6]}, 8000, 1);
      }
      before = copytest::Snapshot(dir.path());
    }
  };
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    int steps = opstest::ForEachWriteFault(
        [] { return std::make_unique<Tree>(); },
        [&](Tree& t) {
          CDeleteWave::DeleteInstance();
          CUndoManager::DeleteInstance();
          orv::MessageBoxScript answers;
          answers.Answer(IDYES);
          answers.Answer(answer);
          t.result = CDeleteWave::GetInstance()->DeleteFolder(t.dir.Path("talks"), t.dir.path());
          t.shown = answers.shown();
        },
        [&](Tree& t, int n) {
          SCOPED_TRACE("write step " + std::to_string(n));
          // Reads the instance the run has just used; it is replaced only when the next run
          // starts.
          EXPECT_GT(CDeleteWave::GetInstance()->GetFailedCopies(), 0);
          ASSERT_EQ(t.shown.size(), 2u);
          EXPECT_EQ(t.shown[1].id, 10760);
          EXPECT_EQ(t.shown[1].type & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2)) << "No is the default";
          EXPECT_EQ(t.result, answer == IDYES ? 1 : 0);
          if (answer == IDNO) EXPECT_EQ(copytest::Snapshot(t.dir.path()), t.before);
          else EXPECT_FALSE(fs::exists(t.dir.Path("talks")));
        });
    EXPECT_GE(steps, 2);
  }
}

// The question about an incomplete copy comes before the change made
// earlier is given up: No keeps it undoable, Yes goes ahead without undo.
TEST_F(DeleteWaveTest, NoToAnIncompleteFolderCopyKeepsTheEarlierUndo) {
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    orv::test::TempDir dir;
    const std::string earlier = dir.Path("memos/earlier.wav");
    fs::create_directories(dir.Path("memos"));
    convtest::WriteWav(earlier, {4, 5, 6}, 8000, 1);
    for (const char* name : {"talks/a.wav", "talks/sub/b.wav"}) {
      fs::create_directories(fs::path(dir.Path(name)).parent_path());
      convtest::WriteWav(dir.Path(name), {1, 2, 3, name[6]}, 8000, 1);
    }
    // Covers talks alone, because earlier.wav is already deleted when the comparison is made.
    const copytest::FolderState talks = copytest::Snapshot(dir.Path("talks"));
    CDeleteWave& del = *CDeleteWave::GetInstance();
    CUndoManager& undo = *CUndoManager::GetInstance();
    boxes.clear();
    boxes.Answer(IDYES);
    ASSERT_EQ(del.DeleteFiles({earlier}, dir.Path("memos")), 1);
    ASSERT_EQ(undo.GetType(), kUndoDeletePcFiles);

    boxes.Answer(IDYES);
    boxes.Answer(answer);
    // Set only after the earlier delete, whose own copy for undo would otherwise meet the fault.
    media::InjectWriteFault(1);  // the first file of the folder cannot be saved
    const int result = del.DeleteFolder(dir.Path("talks"), dir.path());
    // Switched off before the undo below, which has to write earlier.wav back.
    media::InjectWriteFault(0);
    ASSERT_EQ(boxes.ids(), (std::vector<int>{10018, 10022, 10760}));
    if (answer == IDNO) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(copytest::Snapshot(dir.Path("talks")), talks);
      ASSERT_EQ(undo.GetType(), kUndoDeletePcFiles);
      EXPECT_TRUE(undo.Undo());
      EXPECT_TRUE(fs::exists(earlier));
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(fs::exists(dir.Path("talks")));
      EXPECT_EQ(undo.GetType(), kUndoNone);
    }
  }
}

}  // namespace
