/*
 * Builds what copy tests work on: voice files with predictable bytes and matching folder entries,
 * small tmpfs volumes, a recorder kept in memory and a scripted drive list. A recording is written
 * to disk first and then entered in its folder, with the same size on both sides. Snapshot reads a
 * folder tree back, so that its state before and after a copy can be compared. FakeRecorder
 * installs itself as the recorder's folder and transfer service and puts the previous ones back
 * when it ends, so such objects must end in reverse order.
 */
#include "media/conversion/tests/copy_fixture.h"

#include <sys/mount.h>

#include <filesystem>

#include "media/card/card_files.h"
#include "media/card/codec_modes.h"
#include "media/card/media_host.h"
#include "media/audio/voice_stream.h"
#include "platform/drives/drives.h"

namespace fs = std::filesystem;

namespace copytest {

std::vector<uint8_t> VoiceBytes(int kind, int number, size_t size) {
  std::vector<uint8_t> bytes(size);
  // Number and size shift the pattern, so mixed-up files show: byte 0 of number 2 with 1000 bytes
  // is 62 + 1000, cut to 38.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + number * 31 + size);
  // G.726 stays raw. The others get a 512-byte header with the codec name at offset 26, provided
  // the size has room for it.
  if (kind != kCodecG726 && size >= 512) {
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    std::string codec = kind == kCodecTrc || kind == kCodecStrc ? "TRC" : "ADPCM2";
    std::copy(codec.begin(), codec.end(), bytes.begin() + 26);
  }
  return bytes;
}

namespace {
void WriteVoiceFile(CSdVoiceFolder& folder, int number, int kind, size_t size) {
  std::vector<uint8_t> bytes = VoiceBytes(kind, number, size);
  FILE* f = std::fopen((folder.GetPath(0) + "/" + media::VoiceFileName(number)).c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

CVoiceInfo Record(int kind, int mode, size_t size, int year, const std::string& title) {
  CVoiceInfo info;
  info.m_nCodecKind = kind;
  info.m_nMode = mode;
  info.m_nHeaderSize = kind == kCodecG726 ? 0 : 512;
  // 1512 bytes split into 512 of header and 1000 of data, so kinds with a header need a size of at
  // least 512.
  info.m_nDataSize = static_cast<int>(kind == kCodecG726 ? size : size - 512);
  info.m_nLength = 2000;
  info.m_strTitle = title;
  info.m_nYear = year;
  info.m_nMonth = 3;
  info.m_nDay = 5;
  return info;
}
}  // namespace

void AddRecording(CSdVoiceFolder& folder, int number, int kind, int mode, size_t size, int year,
                  const std::string& title) {
  WriteVoiceFile(folder, number, kind, size);
  folder.AddEntry(number, Record(kind, mode, size, year, title), 0);
}

void AddG726Chain(CSdVoiceFolder& folder, int first, int count, size_t size, int mode) {
  for (int i = 0; i < count; ++i) {
    WriteVoiceFile(folder, first + i, kCodecG726, size);
    // 0 stands alone, 1 begins, 2 continues and 3 ends a chain: four files get 1, 2, 2, 3.
    int state = count == 1 ? 0 : i == 0 ? 1 : i == count - 1 ? 3 : 2;
    folder.AddEntry(first + i, Record(kCodecG726, mode, size, 2004, ""), state);
    // The link is set from the previous file once both entries exist.
    if (i > 0) folder.SetNextFile(first + i - 1, first + i);
  }
}

FolderState Snapshot(const std::string& folder) {
  FolderState state;
  std::error_code ec;
  // The error code keeps a missing folder from throwing; it yields an empty state. Relative paths
  // as keys let two roots be compared.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) state[fs::relative(it->path(), folder).string()] = cardtest::Read(it->path().string());
  return state;
}

ScratchFolder::ScratchFolder(const std::string& root, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "SD_VC%03d", number);
  path = root + "/SD_VOICE/" + name;
  fs::create_directories(root + "/SD_VOICE");
  folder.Open(number, path, 999);
  folder.CreateFolder(path, "Folder", "FOLDER", 0);
}

SmallVolume::SmallVolume(const char* size) : path(dir.Folder("mnt")) {
  std::string options = std::string("size=") + size;
  // Mounting needs privileges, so tests have to look at ok before they use the volume.
  ok = ::mount("none", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallVolume::~SmallVolume() {
  // Detaching works even with files still open, and it runs before the members, dir among them,
  // are destroyed.
  if (ok) ::umount2(path.c_str(), MNT_DETACH);
}

bool SmallVolume::MakeReadOnly() {
  return ok && ::mount("none", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Number and state are ignored; entries are kept in the order of arrival.
int RecorderFolder::AddEntry(int, const CVoiceInfo& info, int) {
  added.push_back(info);
  return 1;
}

namespace {
// A recording written to the recorder, kept in memory.
class MemoryStream : public CVoiceStream {
 public:
  // The counter belongs to the recorder, which must outlive the stream. It rises in Finish, so an
  // abandoned stream isn't counted.
  explicit MemoryStream(int& written) : written_(written) {}
  int Init(CVoiceItem& item) override {
    m_pItem = &item;
    return SampleRateOf(item.m_info.m_nCodecKind, item.m_info.m_nMode);
  }
  int Write(const uint8_t*, int bytes) override {
    bytes_ += bytes;
    return 1;
  }
  int Finish() override {
    ++written_;
    return 1;
  }
  int64_t SizeForMs(int ms) override { return static_cast<int64_t>(ms) * 2; }

 private:
  int& written_;
  int64_t bytes_ = 0;
};
}  // namespace

FakeRecorder::FakeRecorder()
    : previousFolders(SetRecorderFolders(this)), previousTransfer(SetRecorderTransfer(this)) {}

FakeRecorder::~FakeRecorder() {
  SetRecorderFolders(previousFolders);
  SetRecorderTransfer(previousTransfer);
}

std::unique_ptr<CVoiceFolder> FakeRecorder::CreateFolder(int index, const std::string&, int) {
  auto folder = std::make_unique<RecorderFolder>(index + 1);
  // The caller owns the folder; this pointer is good just as long as the caller keeps it.
  folders.push_back(folder.get());
  return folder;
}

std::unique_ptr<CVoiceStream> FakeRecorder::CreateStream(int) { return std::make_unique<MemoryStream>(streamsWritten); }

ScopedDrives::ScopedDrives(const std::vector<std::pair<std::string, int>>& rootsAndKinds) {
  std::vector<orv::DriveInfo> drives;
  for (const auto& [root, kind] : rootsAndKinds) {
    orv::DriveInfo drive;
    drive.root = root + "/";
    // Whatever isn't fixed is listed as removable, and a card is told apart by its flag.
    drive.type = kind == kDriveFixed ? orv::DriveType::Fixed : orv::DriveType::Removable;
    drive.sdCard = kind == kDriveSdCard;
    drives.push_back(drive);
  }
  list = std::make_unique<orv::ScopedDriveList>(drives);
}

}  // namespace copytest
