#include "services/update_check.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

#ifndef ORVATELL_VERSION
#define ORVATELL_VERSION "0.1.0"
#endif

namespace {

constexpr int kMsgDownloadFailed = 10229;
constexpr int kMsgNoNewVersion = 10230;
constexpr int kMsgGiveUp = 10231;
constexpr int kMsgAskUpdate = 10234;
constexpr int kMsgStarting = 10239;
constexpr int64_t kRecordMax = 4096;
constexpr int64_t kSignatureMax = 4096;
constexpr int64_t kUpdaterMax = 64ll << 20;
constexpr int64_t kInstallerMax = 2048ll << 20;

// The maker's update signing key.
constexpr char kBuiltInPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEOFJoMjD5/BaOsN5QRBvJWTwCjl1Q\n"
    "pzsncCAj9YC2Kh7B8MaStLhqS9ILChV7PEdruMGAtc60nP1ZiX1UX4r/Rg==\n"
    "-----END PUBLIC KEY-----\n";

std::string g_caFile;
std::array<std::string, 3> g_addressesForTest;
std::function<bool(const std::string&, const std::string&)> g_starter;

struct Sink {
  std::FILE* file = nullptr;
  int64_t total = 0, max = 0, expectedKb = 0;
  IProgress* progress = nullptr;
  bool cancelled = false, tooLarge = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  Sink& s = *static_cast<Sink*>(user);
  const size_t n = size * count;
  if (s.total + static_cast<int64_t>(n) > s.max) {
    s.tooLarge = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, s.file) != n) return 0;
  s.total += static_cast<int64_t>(n);
  if (s.progress) {
    if (s.expectedKb > 0) s.progress->SetPos(static_cast<int>(s.total / 1024.0 / s.expectedKb * 100.0));
    if (s.progress->CheckCancel()) {
      s.cancelled = true;
      return 0;
    }
  }
  return n;
}

std::string ReadAll(const std::string& path, int64_t max) {
  std::ifstream in(path, std::ios::binary);
  std::string data;
  char buf[4096];
  while (in && static_cast<int64_t>(data.size()) <= max) {
    in.read(buf, sizeof buf);
    data.append(buf, static_cast<size_t>(in.gcount()));
  }
  return data;
}

bool StartDetached(const std::string& program, const std::string& argument) {
  if (g_starter) return g_starter(program, argument);
  return QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(argument)});
}

}  // namespace

std::string VersionRecord::Text() const {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", major, minor);
  return text;
}

bool ParseVersionRecord(const std::string& bytes, VersionRecord& out) {
  if (bytes.size() < 32) return false;
  auto digit = [&](size_t i, int& value) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b > 9) return false;
    value = b;
    return true;
  };
  int d[11];
  for (size_t i = 0; i < 5; ++i)
    if (!digit(i, d[i])) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!digit(16 + i, d[5 + i])) return false;
  out.major = d[0] * 10 + d[1];
  out.minor = d[2] * 100 + d[3] * 10 + d[4];
  out.installerKb = 0;
  for (int i = 5; i < 11; ++i) out.installerKb = out.installerKb * 10 + d[i];
  return true;
}

int CompareVersions(const std::string& a, const std::string& b) {
  auto parse = [](const std::string& t) {
    int major = 0, minor = 0;
    if (std::sscanf(t.c_str(), "%d.%d", &major, &minor) < 1) return std::pair{0, 0};
    return std::pair{major, minor};
  };
  const auto pa = parse(a), pb = parse(b);
  return pa < pb ? -1 : pa == pb ? 0 : 1;
}

std::string UpdatePublicKey() {
  std::string key = orv::GetProfileString("Update", "PublicKey", "");
  return key.empty() ? std::string(kBuiltInPublicKey) : key;
}

bool VerifyFileSignature(const std::string& file, const std::string& signature, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  if (!key || signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0 && EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount())) != 1)
      return false;
  }
  return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) ==
         1;
}

std::array<std::string, 3> CUpdateCheck::ServerAddresses() {
  if (!g_addressesForTest[0].empty()) return g_addressesForTest;
  return {orv::LoadStr(10225), orv::LoadStr(10226), orv::LoadStr(10227)};
}

void CUpdateCheck::SetAddressesForTest(std::array<std::string, 3> addresses) { g_addressesForTest = std::move(addresses); }

void CUpdateCheck::SetCaFileForTest(const std::string& file) { g_caFile = file; }
void CUpdateCheck::SetStarterForTest(std::function<bool(const std::string&, const std::string&)> starter) {
  g_starter = std::move(starter);
}

std::string CUpdateCheck::GetUpdateFolder() { return GetWorkFolder() + "Orvatell/Update/"; }

bool CUpdateCheck::CreateUpdateFolder() {
  const std::string folder = GetUpdateFolder();
  if (!CreateFolderTree(folder)) return false;
  // Private to the user, whatever the work folder is.
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

int CUpdateCheck::DeleteWorkFolder() { return DeleteFolderTree(GetUpdateFolder()); }

std::string CUpdateCheck::ReadInstalledVersion() {
  std::string version = orv::GetMachineString("Software\\Halvorine\\Orvatell", "Version");
  if (!version.empty()) return version;
  int major = 0, minor = 0;
  std::sscanf(ORVATELL_VERSION, "%d.%d", &major, &minor);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", major, minor);
  return text;
}

int CUpdateCheck::Download(const std::string& address, std::string& localPath, IProgress* progress, int64_t maxBytes) {
  const size_t slash = address.rfind('/');
  const std::string name = slash == std::string::npos ? "index.html" : address.substr(slash + 1);
  localPath.clear();
  if (name.empty() || name == "." || name == ".." || !CreateUpdateFolder()) return kFailed;
  localPath = GetUpdateFolder() + name;
  Sink sink;
  sink.file = std::fopen(localPath.c_str(), "wbx");
  if (!sink.file) {
    std::remove(localPath.c_str());
    sink.file = std::fopen(localPath.c_str(), "wbx");
  }
  if (!sink.file) return kFailed;
  sink.max = maxBytes;
  sink.progress = progress;
  sink.expectedKb = m_record.installerKb;
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(sink.file);
    return kFailed;
  }
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  if (!g_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  const bool closed = std::fclose(sink.file) == 0;
  if (sink.cancelled) {
    std::remove(localPath.c_str());
    return kCancelled;
  }
  if (code != CURLE_OK || status < 200 || status > 299 || !closed) {
    std::remove(localPath.c_str());
    return kFailed;
  }
  if (progress) {
    progress->SetPos(100);
    progress->StepIt();
  }
  return kDownloaded;
}

int CUpdateCheck::ReadVersionRecord(const std::string& path) {
  return ParseVersionRecord(ReadAll(path, 32).substr(0, 32), m_record) ? 1 : 0;
}

bool CUpdateCheck::DownloadSigned(const std::string& address, std::string& localPath, IProgress* progress,
                                  int64_t maxBytes) {
  if (Download(address, localPath, progress, maxBytes) != kDownloaded) return false;
  std::string sigPath;
  if (Download(address + ".sig", sigPath, nullptr, kSignatureMax) != kDownloaded) return false;
  const std::string signature = ReadAll(sigPath, kSignatureMax);
  std::remove(sigPath.c_str());
  return VerifyFileSignature(localPath, signature, UpdatePublicKey());
}

int CUpdateCheck::Run(const std::string& recordAddress, const std::string& installerAddress,
                      const std::string& updaterAddress, const std::string& installedVersion,
                      const std::string& programFolder, const std::string& updaterPath) {
  std::string recordPath;
  const bool gotRecord = Download(recordAddress, recordPath, nullptr, kRecordMax) == kDownloaded;
  const bool readRecord = gotRecord && ReadVersionRecord(recordPath);
  if (!recordPath.empty()) std::remove(recordPath.c_str());
  if (!readRecord) {
    orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (CompareVersions(installedVersion, m_record.Text()) >= 0) {
    orv::ShowMessageBoxId(kMsgNoNewVersion, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  std::string question = orv::LoadStr(kMsgAskUpdate);
  const size_t at = question.find("%1");
  if (at != std::string::npos) question.replace(at, 2, std::to_string(m_record.installerKb));
  for (;;) {
    if (orv::ShowMessageBoxText(kMsgAskUpdate, question, MB_YESNO | MB_ICONQUESTION) == IDYES) break;
    if (orv::ShowMessageBoxId(kMsgGiveUp, MB_YESNO | MB_ICONQUESTION) == IDYES) return 0;
  }
  // The installer: never more than the record says (with a little slack), never beyond the cap.
  const int64_t installerMax =
      m_record.installerKb > 0 ? std::min<int64_t>(kInstallerMax, (m_record.installerKb + 64) * 1024) : kInstallerMax;
  std::string installer, updater;
  std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
  progress->SetMessage(orv::LoadStr(10322));
  progress->SetRange(0, 100);
  progress->SetCountRange(0, 1);
  const int got = Download(installerAddress, installer, progress.get(), installerMax);
  progress->Close();
  if (got == kCancelled) return 0;
  auto fail = [&] {
    if (!installer.empty()) std::remove(installer.c_str());
    if (!updater.empty()) std::remove(updater.c_str());
    orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  };
  if (got != kDownloaded) return fail();
  // Neither program is used unless the maker signed it.
  std::string sigPath;
  if (Download(installerAddress + ".sig", sigPath, nullptr, kSignatureMax) != kDownloaded) return fail();
  const std::string installerSignature = ReadAll(sigPath, kSignatureMax);
  std::remove(sigPath.c_str());
  if (!VerifyFileSignature(installer, installerSignature, UpdatePublicKey())) return fail();
  if (!DownloadSigned(updaterAddress, updater, nullptr, kUpdaterMax)) return fail();

  // The updater goes to exactly the path that is started (the program
  // folder's updater); its start is checked.
  (void)programFolder;
  if (!CopyOneFileWithProgress(updater, updaterPath, nullptr)) return 0;
  ::chmod(updaterPath.c_str(), 0755);
  std::remove(updater.c_str());
  orv::ShowMessageBoxId(kMsgStarting, MB_OK | MB_ICONINFORMATION);
  if (!StartDetached(updaterPath, installer)) {
    orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}
