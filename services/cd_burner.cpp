#include "services/cd_burner.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <sys/stat.h>

#include <QDir>
#include <filesystem>

#include "foundation/busy.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/converter_links.h"
#include "platform/clock/clock.h"
#include "platform/drives/drives.h"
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
  explicit Drive(const std::string& address) {
    if (address.empty() || !g.started) return;
    std::string adr = address;
    if (burn_drive_scan_and_grab(&m_info, adr.data(), 1) == 1 && m_info) m_drive = m_info[0].drive;
  }
  ~Drive() {
    if (m_drive) burn_drive_release(m_drive, 0);
    if (m_info) burn_drive_info_free(m_info);
  }
  burn_drive* get() const { return m_drive; }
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

// Writes an ISO image of `folder` to the drive; 0 on success, else the message to show.
int WriteImage(const std::string& folder, Drive& drive, IProgress* progress) {
  IsoImage* image = nullptr;
  if (iso_image_new("ORVATELL", &image) != 1) return 10045;
  iso_tree_set_follow_symlinks(image, 0);
  iso_tree_set_ignore_hidden(image, 0);
  int message = 0;
  if (iso_tree_add_dir_rec(image, iso_image_get_root(image), folder.c_str()) < 0) message = 10045;
  IsoWriteOpts* opts = nullptr;
  burn::burn_source* source = nullptr;
  if (!message && iso_write_opts_new(&opts, 1) == 1) {
    iso_write_opts_set_joliet(opts, 1);
    // libisofs hands out libburn's source record under its own C name.
    ::burn_source* isoSource = nullptr;
    if (iso_image_create_burn_source(image, opts, &isoSource) != 1) message = 10045;
    source = reinterpret_cast<burn::burn_source*>(isoSource);
    iso_write_opts_free(opts);
  } else if (!message) {
    message = 10045;
  }
  if (!message && drive.FreeBytes() >= 0 && source->get_size(source) > drive.FreeBytes()) message = 10040;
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
  if (!root.empty() && root.back() != '/') root += '/';
  const QDir card(QString::fromStdString(root + "SD_VOICE"));
  if (staging.empty() || !card.exists()) return;
  const std::string target = staging + "/SD_VOICE";
  CreateFolderTree(target);
  for (const QString& name : card.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const std::string folder = target + "/" + name.toStdString();
    CreateFolderTree(folder);
    for (const char* file : {"SD_VOICE.PLM", "SD_VOICE.TKM"}) {
      const std::string from = card.filePath(name).toStdString() + "/" + file;
      std::error_code ec;
      fs::copy_file(from, folder + "/" + file, fs::copy_options::skip_existing, ec);
    }
  }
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
  if (!CopyFolderTree(source, area + "/SD_VOICE", progress)) {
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
