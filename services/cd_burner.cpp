#include "services/cd_burner.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/busy.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/conversion/converter_links.h"
#include "platform/clock/clock.h"
#include "platform/drives/drives.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/work_folder.h"

namespace fs = std::filesystem;
using namespace burn;  // libburn puts its C names there for C++

namespace {

struct State {
  int warning = 1;
  bool warningDue = true;
  bool ready = false;
  bool started = false;
  int freeMb = -1;
  std::string staging, burnArea;
  bool lastMedia = true;
  int watcher = 0;
} g;

constexpr int64_t kMb = 1 << 20;

// One grabbed drive for as long as it lives.
class Drive {
 public:
  explicit Drive(const std::string& address) : m_address(address) {
    if (address.empty() || !g.started) return;
    std::string adr = address;
    if (burn_drive_scan_and_grab(&m_info, adr.data(), 1) == 1 && m_info) m_drive = m_info[0].drive;
  }
  ~Drive() {
    if (m_drive) burn_drive_release(m_drive, 0);
    if (m_info) burn_drive_info_free(m_info);
  }
  burn_drive* get() const { return m_drive; }
  const std::string& Address() const { return m_address; }
  bool Writable() const {
    if (!m_drive) return false;
    const burn_disc_status s = burn_disc_get_status(m_drive);
    return s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE;
  }
  int64_t FreeBytes() const {
    if (!Writable()) return -1;
    burn_write_opts* opts = burn_write_opts_new(m_drive);
    const off_t space = burn_disc_available_space(m_drive, opts);
    burn_write_opts_free(opts);
    return space;
  }

 private:
  std::string m_address;
  burn_drive_info* m_info = nullptr;
  burn_drive* m_drive = nullptr;
};

std::string WorkPath(const char* name) {
  std::string work = GetWorkFolder();
  if (work.empty()) return {};
  return work + "Orvatell/" + name;
}

// Makes a folder of ours, private to the user.
bool MakePrivate(const std::string& folder) {
  if (!CreateFolderTree(folder)) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

// Reads blocks of the disc in the drive for libisofs.
IsoDataSource* DiscSource(burn_drive* drive) {
  // libisofs frees the record itself (free()) when its last reference goes.
  auto* src = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
  if (!src) return nullptr;
  src->refcount = 1;
  src->open = [](IsoDataSource*) { return 1; };
  src->close = [](IsoDataSource*) { return 1; };
  src->read_block = [](IsoDataSource* self, uint32_t lba, uint8_t* buffer) {
    off_t count = 0;
    const int ok = burn_read_data(static_cast<burn_drive*>(self->data), static_cast<off_t>(lba) * 2048,
                                  reinterpret_cast<char*>(buffer), 2048, &count, 2 | 4);
    return ok == 1 && count == 2048 ? 1 : static_cast<int>(ISO_DATA_SOURCE_FAILURE);
  };
  src->free_data = [](IsoDataSource*) {};
  src->data = drive;
  return src;
}

// Media written in place (a disc image file, rewritable DVD and BD kinds):
// a later session is found through the volume descriptors at the start of
// the medium, which each new session overwrites.
bool IsOverwritable(burn_drive* drive) {
  if (burn_drive_get_drive_role(drive) == 2) return true;
  int profile = 0;
  char name[80];
  if (burn_disc_get_profile(drive, &profile, name) != 1) return false;
  return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43;
}

// The session already on the disc, which a new session carries over.
struct PreviousSession {
  bool present = false;
  uint32_t start = 0;  // where its volume descriptors are read
  uint32_t next = 0;   // where the new session is written
  bool inPlace = false;
  std::vector<uint8_t> head;  // the medium's first 64 KiB (media written in place)
};

constexpr int kHeadBlocks = 32;

PreviousSession FindPreviousSession(burn_drive* drive) {
  PreviousSession previous;
  const burn_disc_status status = burn_disc_get_status(drive);
  if (status == BURN_DISC_APPENDABLE) {
    int start = 0, lba = 0, nwa = 0;
    burn_write_opts* opts = burn_write_opts_new(drive);
    const bool ok = burn_disc_get_msc1(drive, &start) == 1 && burn_disc_track_lba_nwa(drive, opts, 0, &lba, &nwa) == 1;
    burn_write_opts_free(opts);
    if (ok && start >= 0 && nwa > start) {
      previous.present = true;
      previous.start = static_cast<uint32_t>(start);
      previous.next = static_cast<uint32_t>(nwa);
    }
    return previous;
  }
  if (status != BURN_DISC_BLANK || !IsOverwritable(drive)) return previous;
  std::vector<uint8_t> head(kHeadBlocks * 2048);
  off_t count = 0;
  if (burn_read_data(drive, 0, reinterpret_cast<char*>(head.data()), static_cast<off_t>(head.size()), &count, 2 | 4) !=
          1 ||
      count != static_cast<off_t>(head.size()))
    return previous;
  // The primary volume descriptor at block 16 and the image size it gives.
  const uint8_t* pvd = head.data() + 16 * 2048;
  if (std::memcmp(pvd, "\x01" "CD001\x01", 7) != 0) return previous;
  const uint32_t blocks = pvd[80] | pvd[81] << 8 | pvd[82] << 16 | static_cast<uint32_t>(pvd[83]) << 24;
  if (blocks < kHeadBlocks) return previous;
  previous.present = true;
  previous.inPlace = true;
  previous.next = (blocks + kHeadBlocks - 1) / kHeadBlocks * kHeadBlocks;
  previous.head = std::move(head);
  return previous;
}

// Reads the previous session's tree into `image`; false when it cannot be read.
bool ImportPrevious(IsoImage* image, burn_drive* drive, const PreviousSession& previous) {
  IsoReadOpts* opts = nullptr;
  if (iso_read_opts_new(&opts, 0) != 1) return false;
  iso_read_opts_set_start_block(opts, previous.start);
  IsoDataSource* src = DiscSource(drive);
  if (!src) {
    iso_read_opts_free(opts);
    return false;
  }
  IsoReadImageFeatures* features = nullptr;
  const int result = iso_image_import(image, src, opts, &features);
  if (features) iso_read_image_features_destroy(features);
  iso_data_source_unref(src);
  iso_read_opts_free(opts);
  return result == 1;
}

// Adds the files below `folder` to `dir`; a staged file takes the place of
// one of the same name (the card folders' index files list both the earlier
// recordings and the new ones). Links are not followed.
bool MergeFolder(IsoImage* image, IsoDir* dir, const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    IsoNode* existing = nullptr;
    iso_dir_get_node(dir, name.c_str(), &existing);
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      IsoDir* sub = nullptr;
      if (existing && iso_node_get_type(existing) == LIBISO_DIR) {
        sub = reinterpret_cast<IsoDir*>(existing);
      } else {
        if (existing) iso_node_remove(existing);
        if (iso_tree_add_new_dir(dir, name.c_str(), &sub) < 0) return false;
      }
      if (!MergeFolder(image, sub, entry.path())) return false;
    } else if (entry.is_regular_file(ec)) {
      if (existing) iso_node_remove(existing);
      if (iso_tree_add_node(image, dir, entry.path().c_str(), nullptr) < 0) return false;
    }
  }
  return !ec;
}

// Writes a staged file whole: beside its place, and put there only when
// complete, so that the staging tree never holds part of an index file.
// False with the last error set.
bool WriteStagedFile(const std::string& target, const std::string& data) {
  media::CardFileWriter writer;
  return writer.Create(target) && writer.Write(data.data(), data.size()) && writer.Commit();
}

// The message for a write that failed with `error`: disk full,
// write-protected, ..., else 10045.
void ShowWriteFailure(int error) {
  const int id = orv::MessageIdForSystemError(error);
  ShowErrorMessage(id ? id : orv::kMsgAccessDenied);
}

// Copies a file of an imported image to `target` unless that exists; index
// files are small, so anything above 16 MB is not one of ours and is skipped.
// False only when the copy could not be written (the last error says why).
bool CopyFromImage(IsoNode* node, const std::string& target) {
  if (!node || iso_node_get_type(node) != LIBISO_FILE || fs::exists(target)) return true;
  IsoStream* stream = iso_file_get_stream(reinterpret_cast<IsoFile*>(node));
  if (iso_stream_get_size(stream) > 16 * kMb || iso_stream_open(stream) != 1) return true;
  std::string data;
  char buffer[8192];
  int n;
  while ((n = iso_stream_read(stream, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
  iso_stream_close(stream);
  return n < 0 || WriteStagedFile(target, data);
}

// Points a medium written in place at the session just written by rewriting
// its first 64 KiB. libburn reports the drive idle a moment before its write
// thread has given the drive's transfer buffer back, and a random-access
// write in that moment goes through a buffer the thread then frees. An
// image file is therefore written directly; a real medium first gets time
// for the write thread to end.
bool RewriteHead(const Drive& drive, const std::vector<uint8_t>& head) {
  const std::string& address = drive.Address();
  if (burn_drive_get_drive_role(drive.get()) == 2 && address.rfind("stdio:", 0) == 0) {
    const int fd = ::open(address.c_str() + 6, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return burn_random_access_write(drive.get(), 0, reinterpret_cast<char*>(const_cast<uint8_t*>(head.data())),
                                  static_cast<off_t>(head.size()), 1) == 1;
}

// Writes an ISO image of `folder` to the drive; 0 on success, else the message
// to show. A disc that holds a session already gets a new session whose tree
// is the earlier one with the folder's files added.
int WriteImage(const std::string& folder, Drive& drive, IProgress* progress) {
  IsoImage* image = nullptr;
  if (iso_image_new("ORVATELL", &image) != 1) return 10045;
  iso_tree_set_follow_symlinks(image, 0);
  iso_tree_set_ignore_hidden(image, 0);
  PreviousSession previous = FindPreviousSession(drive.get());
  if (previous.present && !ImportPrevious(image, drive.get(), previous)) previous = PreviousSession{};
  int message = 0;
  if (!MergeFolder(image, iso_image_get_root(image), folder)) message = 10045;
  IsoWriteOpts* opts = nullptr;
  burn::burn_source* source = nullptr;
  if (!message && iso_write_opts_new(&opts, 1) == 1) {
    iso_write_opts_set_joliet(opts, 1);
    if (previous.present) {
      iso_write_opts_set_appendable(opts, 1);
      iso_write_opts_set_ms_block(opts, previous.next);
      // libisofs puts the new session's descriptors into the medium's head.
      if (previous.inPlace) iso_write_opts_set_overwrite_buf(opts, previous.head.data());
    }
    // libisofs hands out libburn's source record under its own C name.
    ::burn_source* isoSource = nullptr;
    if (iso_image_create_burn_source(image, opts, &isoSource) != 1) message = 10045;
    source = reinterpret_cast<burn::burn_source*>(isoSource);
    iso_write_opts_free(opts);
  } else if (!message) {
    message = 10045;
  }
  if (!message && drive.FreeBytes() >= 0 &&
      source->get_size(source) > drive.FreeBytes() - static_cast<int64_t>(previous.inPlace ? previous.next : 0) * 2048)
    message = 10040;
  if (!message) {
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
    burn_track_set_source(track, source);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_write_opts* wopts = burn_write_opts_new(drive.get());
    burn_write_opts_set_perform_opc(wopts, 0);
    burn_write_opts_set_underrun_proof(wopts, 1);
    burn_write_opts_set_simulate(wopts, 0);
    // A CD stays open for later sessions; media written in place get the
    // new session behind the earlier one.
    if (IsOverwritable(drive.get())) {
      if (previous.inPlace) burn_write_opts_set_start_byte(wopts, static_cast<off_t>(previous.next) * 2048);
    } else {
      burn_write_opts_set_multi(wopts, 1);
    }
    char reasons[BURN_REASONS_LEN];
    if (burn_write_opts_auto_write_type(wopts, disc, reasons, 0) == BURN_WRITE_NONE) {
      message = 10040;
    } else {
      burn_disc_write(wopts, disc);
      burn_progress p;
      while (burn_drive_get_status(drive.get(), &p) != BURN_DRIVE_IDLE) {
        if (progress && p.sectors > 0) progress->SetPos(static_cast<int>(100.0 * p.sector / p.sectors));
        if (progress) progress->CheckCancel();  // keeps the window alive; a burn is not stopped halfway
        orv::Clock().SleepMs(100);
      }
      if (!burn_drive_wrote_well(drive.get())) message = 10040;
      // Only now, with the new session safely written, point the medium at it.
      if (!message && previous.inPlace && !RewriteHead(drive, previous.head)) message = 10040;
    }
    burn_write_opts_free(wopts);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
  }
  if (source) burn_source_free(source);
  iso_image_unref(image);
  return message;
}

}  // namespace

std::string CCdBurner::WriterAddress() {
  std::string address = orv::GetProfileString("Profile", "CD Writer", "");
  if (!address.empty()) return address;
  for (const orv::DriveInfo& d : orv::ListDrives())
    if (d.type == orv::DriveType::CdRom && !d.device.empty()) return d.device;
  return {};
}

bool CCdBurner::IsBurnerConfigured() { return !WriterAddress().empty(); }

std::string CCdBurner::GetDriveRoot() {
  const std::string address = WriterAddress();
  if (address.empty()) return {};
  for (const orv::DriveInfo& d : orv::ListDrives())
    if (d.type == orv::DriveType::CdRom && !d.device.empty() && d.device == address) return d.root;
  return {};
}

int CCdBurner::Initialize() {
  g.warning = orv::GetProfileInt("Profile", "CDR WARNING", 1);
  if (g.warning < 1 || g.warning > 3) g.warning = 1;
  if (!g.started) {
    if (!burn_initialize()) return 0;
    burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("orvatell: "));
    if (iso_init() < 0) return 0;
    iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("orvatell: "));
    g.started = true;
  }
  WatchWorkFolder();
  return 1;
}

void CCdBurner::SetReady(bool ready) { g.ready = ready; }
bool CCdBurner::IsReady() { return g.ready; }

bool CCdBurner::IsMediaPresent() {
  if (!g.ready) return false;
  return Drive(WriterAddress()).Writable();
}

bool CCdBurner::MediaChanged() {
  const bool present = IsMediaPresent();
  if (present == g.lastMedia) return false;
  g.lastMedia = present;
  return true;
}

void CCdBurner::ResetFreeSpaceCache() { g.freeMb = -1; }

int CCdBurner::GetFreeMB() {
  if (g.freeMb == -1) {
    if (!g.ready) return -1;
    const int64_t bytes = Drive(WriterAddress()).FreeBytes();
    if (bytes < 0) return -1;
    g.freeMb = static_cast<int>(std::min<int64_t>(bytes / kMb, 650));
  }
  const int64_t staged = g.staging.empty() ? 0 : static_cast<int64_t>(GetFolderTreeSize(g.staging) >> 20);
  return static_cast<int>(std::max<int64_t>(0, g.freeMb - staged - 15));
}

std::string CCdBurner::GetStagingFolder() {
  if (g.staging.empty()) {
    g.staging = WorkPath("CD Burning");
    if (!g.staging.empty()) MakePrivate(g.staging);
  }
  return g.staging;
}

std::string CCdBurner::GetBurnArea() {
  if (g.burnArea.empty()) g.burnArea = WorkPath("CD Image");
  return g.burnArea;
}

void CCdBurner::ClearBurnArea() {
  const std::string area = GetBurnArea();
  if (area.empty()) return;
  DeleteFolderTree(area);
  MakePrivate(area);
}

void CCdBurner::StageCardFolders(const std::string& cardRoot) {
  const std::string staging = GetStagingFolder();
  std::string root = cardRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The card's names in whatever case it shows them (a disc may be
  // mounted with lower-case names).
  const QDir card(QString::fromStdString(media::CardEntryPath(root, media::kSdVoiceName)));
  if (staging.empty() || !card.exists()) return;
  const std::string target = staging + "/SD_VOICE";
  CreateFolderTree(target);
  int error = 0;  // of the first file that could not be staged; nothing more is written then
  for (const QString& name : card.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const std::string folder = target + "/" + name.toStdString();
    CreateFolderTree(folder);
    for (const char* file : {media::kPlmName, media::kTkmName}) {
      const std::string from = media::CardEntryPath(card.filePath(name).toStdString(), file);
      const std::string to = folder + "/" + file;
      if (error || FileExists(to) || !FileExists(from)) continue;  // a folder without the file stages without it
      if (media::CopyUserFile(from, to) != media::FileCopyFailure::None) error = orv::LastError() ? orv::LastError() : EIO;
    }
  }
  if (error) ShowWriteFailure(error);
}

void CCdBurner::StageDiscFolders() {
  const std::string staging = GetStagingFolder();
  if (staging.empty() || !g.ready) return;
  Drive drive(WriterAddress());
  if (!drive.get()) return;
  const PreviousSession previous = FindPreviousSession(drive.get());
  IsoImage* image = nullptr;
  if (!previous.present || iso_image_new("ORVATELL", &image) != 1) return;
  IsoNode* root = nullptr;
  IsoDirIter* iter = nullptr;
  int error = 0;
  if (ImportPrevious(image, drive.get(), previous) && iso_tree_path_to_node(image, "/SD_VOICE", &root) == 1 &&
      iso_node_get_type(root) == LIBISO_DIR && iso_dir_get_children(reinterpret_cast<IsoDir*>(root), &iter) == 1) {
    const std::string target = staging + "/SD_VOICE";
    CreateFolderTree(target);
    IsoNode* child = nullptr;
    while (iso_dir_iter_next(iter, &child) == 1) {
      const std::string name = iso_node_get_name(child);
      if (iso_node_get_type(child) != LIBISO_DIR || name.empty() || name == "." || name == ".." ||
          name.find('/') != std::string::npos)
        continue;
      const std::string folder = target + "/" + name;
      CreateFolderTree(folder);
      for (const char* file : {"SD_VOICE.PLM", "SD_VOICE.TKM"}) {
        IsoNode* node = nullptr;
        if (iso_dir_get_node(reinterpret_cast<IsoDir*>(child), file, &node) == 1 && !error &&
            !CopyFromImage(node, folder + "/" + file))
          error = orv::LastError() ? orv::LastError() : EIO;
      }
    }
    iso_dir_iter_free(iter);
  }
  iso_image_unref(image);
  if (error) ShowWriteFailure(error);
}

void CCdBurner::ResetStaging() {
  if (!g.staging.empty()) DeleteFolderTree(g.staging + "/SD_VOICE");
}

bool CCdBurner::HasStagedRecordings() {
  if (g.staging.empty()) return false;
  const QDir root(QString::fromStdString(g.staging + "/SD_VOICE"));
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QDir folder(root.filePath(name));
    if (!folder.entryList({"*.vm1", "*.VM1"}, QDir::Files | QDir::Hidden | QDir::System).isEmpty()) return true;
  }
  return false;
}

bool CCdBurner::ConfirmWarning() {
  if (!(g.warning == 1 || (g.warning == 2 && g.warningDue))) return true;
  int choice = g.warning;
  const bool yes = ConversionChooser().ConfirmTrcWarning(orv::LoadStr(10504), choice);
  if (choice >= 1 && choice <= 3) g.warning = choice;
  if (g.warning == 2) g.warningDue = false;
  orv::WriteProfileInt("Profile", "CDR WARNING", g.warning);
  return yes;
}

bool CCdBurner::WaitForMedia(const std::function<bool()>& isCancelled) {
  CBusyGuard busy;
  for (;;) {
    if (IsMediaPresent()) return true;
    if (isCancelled && isCancelled()) return false;
    orv::Clock().SleepMs(500);
  }
}

int CCdBurner::Burn(IProgress* progress) {
  ClearBurnArea();
  const std::string source = GetStagingFolder() + "/SD_VOICE";
  const std::string area = GetBurnArea();
  const int files = CountVoiceFilesInTree(source);
  if (files == 0) return 1;
  const int freeMb = GetFreeMB();
  const int64_t required = 2 * (715 - static_cast<int64_t>(freeMb)) * kMb;
  if (required > static_cast<int64_t>(GetDiskFreeBytes(area))) {
    ShowErrorMessage(10716);
    return 2;
  }
  std::unique_ptr<IProgress> own;
  if (!progress) {
    own = CreateProgress(nullptr, false);
    progress = own.get();
  }
  progress->SetTitle(orv::LoadStr(10396));
  progress->SetMessage(orv::LoadStr(10606));
  progress->SetRange(0, files);
  orv::SetLastError(0);
  if (!CopyFolderTree(source, area + "/SD_VOICE", progress)) {
    // A copy that failed is told (a cancel is not); the staged recordings stay.
    if (orv::LastError() != 0 && orv::LastError() != ECANCELED) ShowWriteFailure(orv::LastError());
    ClearBurnArea();
    return 3;
  }
  progress->SetRange(0, 100);
  progress->SetPos(0);
  CBusyGuard busy;
  ResetFreeSpaceCache();
  Drive drive(WriterAddress());
  int message = drive.Writable() ? WriteImage(area, drive, progress) : 10007;
  if (message) {
    ShowErrorMessage(message);
    ClearBurnArea();
    return 4;
  }
  ClearBurnArea();
  ResetStaging();
  return 0;
}

void CCdBurner::ForgetPaths() {
  g.staging.clear();
  g.burnArea.clear();
  g.freeMb = -1;
}

void CCdBurner::WatchWorkFolder() {
  if (g.watcher) return;
  g.watcher = svc::AddWorkFolderListener(
      {[](const std::string&, const std::string&) {
         if (!HasStagedRecordings()) return true;
         return orv::ShowMessageBoxId(10610, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
       },
       [](const std::string& oldFolder, const std::string&, bool changed) {
         if (!changed) return;
         DeleteFolderTree(oldFolder + "Orvatell/CD Burning");
         DeleteFolderTree(oldFolder + "Orvatell/CD Image");
         ForgetPaths();
       }});
}
