// What the copy tests share beside the conversion tests' fixture: card
// folders filled through the folder's own operations with files whose
// bytes tell them apart, snapshots of folders to show that a failure left
// nothing behind, a small file system that can turn read-only, and
// stand-ins for the panes and for a recorder that numbers what it gets.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "media/conversion/converter_copy.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "platform/drives/drives.h"

namespace copytest {

// A voice file: a 512-byte header naming the codec (none for G.726) and
// bytes that follow from the number and the size.
std::vector<uint8_t> VoiceBytes(int kind, int number, size_t size);
// Writes a recording's file into the folder and lists it there.
void AddRecording(CSdVoiceFolder& folder, int number, int kind, int mode, size_t size, int year = 2004,
                  const std::string& title = "");
// A G.726 recording of `count` files from `first` on, linked in order.
void AddG726Chain(CSdVoiceFolder& folder, int first, int count, size_t size, int mode = kModeSP);

// Every file below a folder (relative name -> bytes).
using FolderState = std::map<std::string, std::vector<uint8_t>>;
FolderState Snapshot(const std::string& folder);

// A card folder SD_VOICE/SD_VCnnn below a root, made empty by the program.
struct ScratchFolder {
  CSdVoiceFolder folder;
  std::string path;
  ScratchFolder(const std::string& root, int number);
};

// A tmpfs of the given size ("64k") mounted on a fresh folder, so that
// writes fail for real; ok is false where nothing can be mounted.
struct SmallVolume {
  orv::test::TempDir dir;
  std::string path;
  bool ok = false;
  explicit SmallVolume(const char* size);
  ~SmallVolume();
  bool MakeReadOnly();
};

// The controller of the conversion tests, dragging recordings on request.
struct DragMoveHost : convtest::FakeConverterHost {
  int dragMove = 0;
  int IsDragMove() override { return dragMove; }
};

// The panes as the copy sees them.
struct FakeCopyHost : ICopyHost {
  std::map<int, CopyPane> panes;
  int active = kListMain;
  int viewMode = 0;
  std::vector<VoiceRows> askedUnsupported;
  bool stopUnsupported = false;
  bool installedCheck = false;  // ask the check the operations installed
  FakeCopyHost() { previous = SetCopyHost(this); }
  ~FakeCopyHost() override { SetCopyHost(previous); }
  bool GetPane(int kind, CopyPane& pane) override {
    if (!panes.count(kind)) return false;
    pane = panes[kind];
    return true;
  }
  int ActiveVoicePane() override { return active; }
  int GetViewMode() override { return viewMode; }
  bool StopForUnsupported(const VoiceRows& rows) override {
    askedUnsupported.push_back(rows);
    return installedCheck ? ICopyHost::StopForUnsupported(rows) : stopUnsupported;
  }
  ICopyHost* previous;
};

// A folder of the attached recorder: holds `stored` files and lists what is added.
struct RecorderFolder : CVoiceFolder {
  explicit RecorderFolder(int number, int stored = 0) : stored(stored) { m_nNumber = number; }
  int GetStoredCount() override { return stored; }
  int AddEntry(int n, const CVoiceInfo& info, int type) override;
  int stored;
  std::vector<CVoiceInfo> added;
};

// The attached recorder: its type, folders, free space, in-memory streams,
// and whether it was told to abort.
struct FakeRecorder : IRecorderFolders, IRecorderTransfer {
  int type = kRecorderTrc;
  int64_t freeKBytes = 1 << 20;
  int aborts = 0;
  int streamsWritten = 0;
  std::vector<RecorderFolder*> folders;
  FakeRecorder();
  ~FakeRecorder() override;
  int GetRecorderType() override { return type; }
  std::unique_ptr<CVoiceFolder> CreateFolder(int index, const std::string& name, int capacity) override;
  std::unique_ptr<CVoiceStream> CreateStream(int kind) override;
  int64_t GetFreeKBytes() override { return freeKBytes; }
  void Abort() override { ++aborts; }
  IRecorderFolders* previousFolders;
  IRecorderTransfer* previousTransfer;
};

// Drives of the given kinds at the roots while it lives.
struct ScopedDrives {
  explicit ScopedDrives(const std::vector<std::pair<std::string, int>>& rootsAndKinds);
  std::unique_ptr<orv::ScopedDriveList> list;
};

}  // namespace copytest
