// A user's file copied or put back anywhere keeps its modification time:
// the date a later import gives the recording comes from it.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "media/conversion/voice_copier.h"
#include "operations/delete_voice.h"
#include "operations/delete_wave.h"
#include "operations/tests/ops_fixture.h"

namespace fs = std::filesystem;

namespace {

// A file stamped at the moment it is copied or restored gets the time of the test run, so it
// cannot match this past date by chance.
constexpr time_t kDated = 1714979280;  // 2024-05-06 07:08:00 UTC

// Sets the access and the modification time, with zero nanoseconds. ASSERT_EQ leaves only this
// helper, so after a failure the caller still goes on.
void Date(const std::string& path) {
  const timespec times[2] = {{kDated, 0}, {kDated, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A file that cannot be read with stat gives nothing, which never equals kDated, so a lost file
// fails the comparison. Fractions of a second are dropped.
std::optional<time_t> ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim.tv_sec;
}

// Place takes the fixture by reference, while the fixture derives from WithParamInterface<Place>,
// so one of them has to be declared ahead.
struct FileTimesTest;

// A place that copies or puts back a user's file: it dates a file, copies
// or restores it, and answers the time of the file that results (nothing
// when this machine cannot run it).
struct Place {
  const char* name;
  // A plain function pointer, so the lambdas below capture nothing and reach the card, the boxes
  // and the undo manager through the fixture. `skipped` tells a run that was impossible from a
  // file that is missing.
  std::optional<time_t> (*run)(FileTimesTest&, bool& skipped);
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

struct FileTimesTest : opstest::OpsTest, testing::WithParamInterface<Place> {
  orv::test::TempDir pc;
  // OpsTest's constructor deletes the old manager before this member is set, so the reference is
  // to a fresh one.
  CUndoManager& undo = *CUndoManager::GetInstance();
  // This body runs before the members and OpsTest are torn down, so the three singletons go while
  // the card and the undo manager still exist.
  ~FileTimesTest() override {
    CDeleteWave::DeleteInstance();
    CDeleteVoice::DeleteInstance();
    CVoiceCopier::DeleteInstance();
  }
  std::string DatedWav(const std::string& name) {
    const std::string path = pc.Path(name);
    fs::create_directories(fs::path(path).parent_path());
    convtest::WriteWav(path, {1, 2, 3, 4}, 8000, 1);
    // Dated last, since writing the file sets its time anew.
    Date(path);
    return path;
  }
  std::string DatedTake() {
    AddTakes(1);
    Date(VoicePath(1));
    return VoicePath(1);
  }
};

const Place kPlaces[] = {
    {"PcFileDeletedAndUndone",
     [](FileTimesTest& t, bool&) {
       const std::string wav = t.DatedWav("talks/a.wav");
       t.boxes.Answer(IDYES);
       EXPECT_EQ(CDeleteWave::GetInstance()->DeleteFiles({wav}, t.pc.Path("talks")), 1);
       EXPECT_FALSE(fs::exists(wav));
       EXPECT_TRUE(t.undo.Undo());
       return ModifiedAt(wav);
     }},
    {"PcFolderDeletedAndUndone",
     [](FileTimesTest& t, bool&) {
       const std::string wav = t.DatedWav("lectures/week 2/b.wav");
       t.boxes.Answer(IDYES);
       EXPECT_EQ(CDeleteWave::GetInstance()->DeleteFolder(t.pc.Path("lectures"), t.pc.path()), 1);
       EXPECT_FALSE(fs::exists(wav));
       t.undo.SetType(kUndoDeletePcFolder);  // as the PC pane's command does
       EXPECT_TRUE(t.undo.Undo());
       return ModifiedAt(wav);
     }},
    {"RecordingDeletedFromTheCardAndUndone",
     [](FileTimesTest& t, bool&) {
       const std::string take = t.DatedTake();
       t.boxes.Answer(IDYES);
       VoiceRows rows{{&t.folder, 1, t.folder.PositionOf(1)}};
       EXPECT_EQ(CDeleteVoice::GetInstance()->Delete(rows, t.card.RootSlash(), 1), 1);
       EXPECT_FALSE(fs::exists(take));
       EXPECT_TRUE(t.undo.Undo());
       return ModifiedAt(take);
     }},
    {"RecordingMovedToAnotherFileSystem",
     [](FileTimesTest& t, bool& skipped) -> std::optional<time_t> {
       // A rename cannot cross file systems, so a move to this volume has to write a new file, and
       // its date must be carried over.
       copytest::SmallVolume volume("1m");
       if (!volume.ok) return (skipped = true, std::nullopt);
       copytest::ScratchFolder target(volume.path, 1);
       copytest::DragMoveHost host;
       host.dragMove = 1;
       t.DatedTake();
       CVoiceItem from, into;
       from.m_strPath = t.card.root();
       from.m_pFolder = &t.folder;
       from.m_nNumber = 1;
       t.folder.GetInfo(1, from.m_info);
       into.m_strPath = volume.path;
       into.m_pFolder = &target.folder;
       into.m_nNumber = target.folder.AllocateNumber();
       into.m_info = from.m_info;
       EXPECT_EQ(CVoiceCopier::GetInstance()->CopyRecording(from, into, nullptr, 0), 1);
       return ModifiedAt(target.path + "/" + media::VoiceFileName(into.m_nNumber));
     }},
};

TEST_P(FileTimesTest, KeepsTheModificationTime) {
  bool skipped = false;
  const std::optional<time_t> modified = GetParam().run(*this, skipped);
  // Checked before the comparison, because a skipped run also returns nothing.
  if (skipped) GTEST_SKIP() << "cannot mount here";
  EXPECT_EQ(modified, std::optional<time_t>(kDated));
}

INSTANTIATE_TEST_SUITE_P(Places, FileTimesTest, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

}  // namespace
