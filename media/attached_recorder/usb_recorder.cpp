/*
 * Keeps one connection to the USB recorder and lets folder objects work through it. A null
 * catalogue pointer means not connected, so catalogue operations test it before forwarding. Folder
 * objects hold no file entries; they pass their number to the shared recorder, which loads folder
 * tables on demand and tracks them in m_loaded. A new file goes through StartWrite, Write and then
 * AddEntry.
 */
#include "media/attached_recorder/usb_recorder.h"

#include "media/card/media_host.h"
#include "media/attached_recorder/usb_transport.h"

namespace {

constexpr int kMaxFiles = 99;

// The drive "@" asks this factory for the recorder's folders.
class RecorderFolderFactory : public IRecorderFolders {
 public:
  int GetRecorderType() override { return CUsbRecorder::GetInstance().GetRecorderType(); }
  std::unique_ptr<CVoiceFolder> CreateFolder(int index, const std::string& name, int capacity) override {
    auto folder = std::make_unique<CUsbFolder>();
    folder->Init(index, name, capacity);
    return folder;
  }
};

// Lets ResetForTest look for an instance without creating one.
CUsbRecorder*& InstanceSlot() {
  static CUsbRecorder* recorder = nullptr;
  return recorder;
}

bool ValidFolder(int folder) { return folder >= 0 && folder < CUsbCatalogue::kFolders; }

}  // namespace

CUsbRecorder& CUsbRecorder::GetInstance() {
  CUsbRecorder*& recorder = InstanceSlot();
  if (!recorder) {
    recorder = new CUsbRecorder;
    static RecorderFolderFactory factory;
    // A factory that is already installed stays in place.
    if (!RecorderFolders()) SetRecorderFolders(&factory);
  }
  return *recorder;
}

void CUsbRecorder::ResetForTest() {
  CUsbTransport::GetInstance().ResetForTest();
  // The object is reset in place, not deleted, because folders keep a reference to it.
  if (CUsbRecorder* recorder = InstanceSlot()) {
    recorder->m_catalogue.reset();
    recorder->m_bRefreshed = false;
    recorder->m_loaded.fill(0);
    recorder->m_bModel = 0;
  }
}

CUsbRecorder::CUsbRecorder() : m_transport(CUsbTransport::GetInstance()) {}

CUsbRecorder::~CUsbRecorder() = default;

int CUsbRecorder::Open(int recheck) {
  if (!recheck) return Connect();
  if (m_catalogue && m_transport.Ping()) return 1;
  Close();
  return 0;
}

int CUsbRecorder::Connect() {
  if (!m_transport.OpenPipes() || !m_transport.Ping()) {
    Close();
    return 0;
  }
  // Without a status there is no telling which catalogue the recorder
  // keeps: such a recorder is not connected.
  int generation = 0;
  if (!m_transport.GetGeneration(generation)) {
    Close();
    return 0;
  }
  if (generation > 15)
    m_catalogue = std::make_unique<CUsbCatalogueV2>(m_transport);
  else
    m_catalogue = std::make_unique<CUsbCatalogueV1>(m_transport);
  // The catalogue starts at generation 0, for which V1 counts 2 blocks per cluster; a generation 4
  // recorder needs 4, so this must precede any reading.
  m_catalogue->SetGeneration(generation);
  m_bModel = generation >= 48 && generation <= 79 ? 1 : 0;
  m_loaded.fill(0);
  return 1;
}

void CUsbRecorder::Close() {
  m_transport.ClosePipes();
  m_catalogue.reset();
  m_loaded.fill(0);
}

int CUsbRecorder::Refresh() {
  // Forgetting the flags makes the next IsFolderLoaded read each folder's table again.
  m_loaded.fill(0);
  return m_catalogue ? m_catalogue->Refresh() : 0;
}

void CUsbRecorder::RefreshOnce() {
  if (m_bRefreshed) return;
  // Set before the read, so a failed refresh is not repeated by every later count or info call.
  m_bRefreshed = true;
  Reread();
}

// Does more than test: an unloaded folder is read from the recorder here. A failed load leaves 0,
// so the next call tries again.
int CUsbRecorder::IsFolderLoaded(int folder) {
  if (!m_catalogue || !ValidFolder(folder)) return 0;
  if (!m_loaded[folder]) m_loaded[folder] = m_catalogue->LoadFolder(folder);
  return m_loaded[folder];
}

void CUsbRecorder::SetFolderLoaded(int folder, int flag) {
  if (ValidFolder(folder)) m_loaded[folder] = flag;
}

int CUsbRecorder::GetEntryCount(int folder) {
  RefreshOnce();
  return m_catalogue ? m_catalogue->ReadFolderCount(folder) : 0;
}

void CUsbRecorder::GetInfo(int folder, int file, CVoiceInfo& info) {
  RefreshOnce();
  if (m_catalogue) m_catalogue->GetInfo(folder, file, info);
}

int CUsbRecorder::DeleteFile(int folder, int file, int honourProtection) {
  if (!m_catalogue) return 0;
  if (honourProtection && m_catalogue->IsProtected(folder, file)) return 0;
  return m_catalogue->DeleteEntry(folder, file);
}

int CUsbRecorder::SetProtect(int folder, int file, int on) {
  return m_catalogue ? m_catalogue->SetProtect(folder, file, on) : 0;
}

int CUsbRecorder::IsProtected(int folder, int file) {
  return m_catalogue ? m_catalogue->IsProtected(folder, file) : 0;
}

int CUsbRecorder::HasProtected() {
  if (!m_catalogue) return 0;
  // Recorder type 1 stops after folder 3; trying folder 4 there could fail to load and be reported
  // as protected.
  const int folders = m_catalogue->FolderCount();
  for (int folder = 0; folder < folders; ++folder) {
    if (!IsFolderLoaded(folder)) return 1;
    if (m_catalogue->FolderHasProtected(folder)) return 1;
  }
  return 0;
}

int CUsbRecorder::DeleteAll() {
  if (!m_catalogue) return 0;
  // Cleared before the request, so folders are reloaded even if the deletion fails; the counts are
  // cleared only after success.
  m_loaded.fill(0);
  if (!m_transport.DeleteFile(-1, 0)) return 0;
  m_catalogue->ClearCounts();
  return 1;
}

int CUsbRecorder::StartRead(int folder, int file) {
  // The catalogue finds the file in entries filled by LoadFolder, so the folder must be loaded
  // first. An out-of-range folder also ends here with 0.
  if (!m_catalogue || !IsFolderLoaded(folder)) return 0;
  return m_catalogue->StartRead(folder, file);
}

int CUsbRecorder::Read(uint8_t* buffer, int blocks) { return m_catalogue ? m_catalogue->Read(buffer, blocks) : 0; }

int CUsbRecorder::StartWrite(int folder, int mode) {
  if (!m_catalogue) return 0;
  m_transport.StartWrite(folder, mode);
  m_transport.WriteBulk(nullptr, -1);
  return 1;
}

int CUsbRecorder::Write(const uint8_t* bytes, int count) {
  if (!m_catalogue) return 0;
  return m_transport.WriteBulk(bytes, count);
}

int CUsbRecorder::AddEntry(CVoiceInfo& info) { return m_catalogue ? m_catalogue->AddEntry(info) : 0; }

void CUsbRecorder::Abort() { m_transport.Abort(); }

int CUsbRecorder::GetRecorderType() const { return m_transport.GetRecorderType(); }

int CUsbRecorder::GetFreeKBytes() const { return m_catalogue ? m_catalogue->GetFreeKBytes() : 0; }

CUsbFolder::CUsbFolder() : m_recorder(CUsbRecorder::GetInstance()) { m_bDevice = 1; }

void CUsbFolder::Init(int index, const std::string& title, int capacity) {
  m_nNumber = index;
  m_strTitle = title;
  m_nCapacity = capacity;
  m_nameForms.fill(0);
}

// The result is a yes or no, not a file number: 98 files give 1, 99 give 0.
int CUsbFolder::AllocateNumber() { return GetCount() < kMaxFiles ? 1 : 0; }

std::string CUsbFolder::GetTitle(int /*nameA*/) { return m_strTitle; }

// Rereads the header and the folder table on every call, so it costs device transfers. A count of
// -1 after an error becomes 0.
int CUsbFolder::GetCount() {
  if (!m_recorder.Refresh() || !m_recorder.IsFolderLoaded(m_nNumber)) return 0;
  const int count = m_recorder.GetEntryCount(m_nNumber);
  return count > 0 ? count : 0;
}

// Skips the forced refresh and table load of GetCount, but still asks the recorder for the count.
int CUsbFolder::GetStoredCount() {
  const int count = m_recorder.GetEntryCount(m_nNumber);
  return count > 0 ? count : 0;
}

void CUsbFolder::GetInfo(int n, CVoiceInfo& info) {
  info.m_strFolderTitle = m_strTitle;
  m_recorder.GetInfo(m_nNumber, n, info);
}

int CUsbFolder::AddEntry(int /*n*/, const CVoiceInfo& info, int /*type*/) {
  // The recorder takes a modifiable record, so any changes land in this copy and not in the
  // caller's.
  CVoiceInfo copy = info;
  return m_recorder.AddEntry(copy);
}

void CUsbFolder::SetProtect(int n, int on) { m_recorder.SetProtect(m_nNumber, n, on); }

void CUsbFolder::DeleteEntry(int n, int honourProtection) { m_recorder.DeleteFile(m_nNumber, n, honourProtection); }

int CUsbFolder::IsProtected(int n) { return m_recorder.IsProtected(m_nNumber, n) ? 1 : 0; }

// Changes only the title held in memory; nothing is sent to the recorder.
int CUsbFolder::SetFolderTitle(const std::string& text, int /*nameA*/) {
  m_strTitle = text;
  return 1;
}

int CUsbFolder::GetNameKind(int n) {
  CVoiceInfo info;
  GetInfo(n, info);
  // Numbers outside 0 to 998 have no slot; their name form is returned without being stored.
  if (n >= 0 && n < static_cast<int>(m_nameForms.size())) m_nameForms[static_cast<size_t>(n)] = info.m_nNameForm;
  return info.m_nNameForm;
}
