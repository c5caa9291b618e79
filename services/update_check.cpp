/*
 * Carries an update check from the version record to a started updater, with Run as the driver.
 * Run has Fetch store the record, compares it with the installed version, asks the user, then has
 * DownloadSigned deliver the installer and updater as open, verified descriptors. Fetch opens the
 * update folder on first use and fills its files through two curl callbacks sharing one Sink. The
 * folder handle, parsed record and cancel flag stay in the object between these steps. After
 * verification the updater is copied from its descriptor, and the installer's path is compared
 * with its descriptor just before the start.
 */
#include "services/update_check.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "foundation/private_work_folder.h"
#include "platform/files/files.h"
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

// Every download ends within this: a base for the connection and the
// server's first answer, and a floor of 16 KiB/s for the bytes allowed.
constexpr long kBaseSeconds = 30;
constexpr int64_t kFloorBytesPerSecond = 16 * 1024;

// These test overrides belong to the process, not to one CUpdateCheck: they apply to each object
// and last until set again, so a test has to put them back.
std::string g_caFile;
long g_timeLimitForTest = 0;
std::array<std::string, 3> g_addressesForTest;
std::function<bool(const std::string&, const std::string&)> g_starter;

// State of one transfer, reached by both curl callbacks through their void pointer, so it has to
// outlive curl_easy_perform. An expectedKb of 0 means the size is unknown and no position is
// shown.
struct Sink {
  int fd = -1;
  int64_t total = 0, max = 0, expectedKb = 0;
  IProgress* progress = nullptr;
  bool cancelled = false, tooLarge = false;
  std::chrono::steady_clock::time_point lastCheck{};
};

// The limit follows from the size cap, not from the real size: 4096 bytes round down to 0 extra
// seconds and give 30 s, while the updater's 64 MiB give 30 + 4096 = 4126 s.
long TimeLimitFor(int64_t maxBytes) {
  if (g_timeLimitForTest > 0) return g_timeLimitForTest;
  return kBaseSeconds + static_cast<long>(maxBytes / kFloorBytesPerSecond);
}

// A write may take only part of the data, so the loop advances by what was accepted until nothing
// is left. A signal that interrupts it before any byte is written is retried and not taken for an
// error.
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Called by curl at least once a second, also while nothing arrives: the
// progress window's Cancel ends a download from a server that stalls.
int OnTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Sink& s = *static_cast<Sink*>(user);
  if (!s.progress) return 0;
  const auto now = std::chrono::steady_clock::now();
  // Curl can call this far more often than once a second during a fast transfer; the 50 ms gap
  // keeps the window's work from slowing the download.
  if (now - s.lastCheck < std::chrono::milliseconds(50)) return 0;
  s.lastCheck = now;
  if (s.progress->CheckCancel()) s.cancelled = true;
  // A nonzero return makes curl abort. The flag in the Sink lets Fetch tell this abort from a real
  // failure, since curl reports both as errors.
  return s.cancelled ? 1 : 0;
}

// Returning fewer bytes than curl offered ends the transfer with a write error, which is how both
// the size cap and a full disk stop a download.
size_t Write(char* data, size_t size, size_t count, void* user) {
  Sink& s = *static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before writing, so the file never grows past max, even when the server announces no
  // size or a wrong one.
  if (s.total + static_cast<int64_t>(n) > s.max) {
    s.tooLarge = true;
    return 0;
  }
  if (!WriteAll(s.fd, data, n)) return 0;
  s.total += static_cast<int64_t>(n);
  if (s.progress && s.expectedKb > 0) s.progress->SetPos(static_cast<int>(s.total / 1024.0 / s.expectedKb * 100.0));
  return n;
}

// O_NOFOLLOW refuses a link only in the last part of a path; folders before it are still followed.
// O_CLOEXEC keeps the descriptor out of the updater when it is started.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;

std::string ReadAllFd(int fd, int64_t max) {
  std::string data;
  char buf[4096];
  // The bound is tested before each read, so the result can exceed max by up to one buffer; a
  // caller that needs an exact length has to cut it. A read error ends the loop like the end of
  // the file and returns what came so far.
  while (static_cast<int64_t>(data.size()) <= max) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  return data;
}

// Takes ownership of fd and closes it. A negative fd gives an empty result, so the outcome of an
// open can be passed in directly.
std::string ReadAll(int fd, int64_t max) {
  if (fd < 0) return {};
  std::string data = ReadAllFd(fd, max);
  ::close(fd);
  return data;
}

// The version record from the first 32 bytes of the open file (closed after).
bool ReadVersionRecordFrom(int fd, VersionRecord& out) {
  // The cut is needed because ReadAll can return more than 32 bytes. A failed open arrives here as
  // an empty string, which ParseVersionRecord rejects as too short.
  return ParseVersionRecord(ReadAll(fd, 32).substr(0, 32), out);
}

// <work>/Orvatell/Update: the work folder opened as checked, and each folder
// below it made private and entered as the entry it is.
orv::files::Fd OpenUpdateFolder(std::string* path) {
  // Each level is opened relative to the handle of the one above, so swapping a folder on the path
  // in between cannot redirect the next step. The path is handed out only when the last folder is
  // open.
  const WorkFolderHandle work = OpenWorkFolder();
  if (!work.folder) return {};
  const orv::files::Fd own = orv::files::OpenPrivateFolderAt(work.folder.get(), "Orvatell");
  if (!own) return {};
  orv::files::Fd update = orv::files::OpenPrivateFolderAt(own.get(), "Update");
  if (update && path) *path = work.path + "Orvatell/Update/";
  return update;
}

// Device and inode together identify a file whatever its name. The comparison holds while one side
// is kept open, because its inode number cannot be reused until then.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the SHA-256 signature of the bytes read from fd (from its start) checks against the key.
bool VerifyFdSignature(int fd, const std::string& signature, const std::string& pem);

// Copies the open file's bytes to a new file beside target and renames it
// over target when complete.
bool CopyFdTo(int fd, const std::string& target) {
  // Signature checking leaves the offset at the end of the file; without this rewind the copy
  // would be empty.
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  // The temporary file sits in the target's own folder so that the rename stays on one file system
  // and replaces the target in one step. A failed copy leaves the old target as it was.
  const std::string temp = target + ".orvnew";
  const int out = orv::files::CreateNewFile(temp, 0755);
  if (out < 0) return false;
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  // The umask can strip bits from the mode given at creation, so the execute bits are set again
  // here. The calls stand before "&& ok" so that the file is closed even after an earlier failure.
  ok = ::fchmod(out, 0755) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool StartDetached(const std::string& program, const std::string& argument) {
  if (g_starter) return g_starter(program, argument);
  // The argument goes to the program as one item without a shell, so blanks in the path need no
  // quoting.
  return QProcess::startDetached(QString::fromStdString(program), {QString::fromStdString(argument)});
}

}  // namespace

std::string VersionRecord::Text() const {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", major, minor);
  return text;
}

// Layout: bytes 0-1 hold the major number, 2-4 the minor and 16-21 the installer size in KB; bytes
// 5-15 are skipped. out is changed only once all the digits have passed.
bool ParseVersionRecord(const std::string& bytes, VersionRecord& out) {
  if (bytes.size() < 32) return false;
  auto digit = [&](size_t i, int& value) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Digits are raw values 0 to 9, not characters: the character '0' is 48 and is rejected.
    if (b > 9) return false;
    value = b;
    return true;
  };
  int d[11];
  for (size_t i = 0; i < 5; ++i)
    if (!digit(i, d[i])) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!digit(16 + i, d[5 + i])) return false;
  // Bytes 1,2,0,3,4 give major 12 and minor 34, which Text prints as "12.034"; size bytes
  // 0,1,2,3,4,5 give 12345 KB.
  out.major = d[0] * 10 + d[1];
  out.minor = d[2] * 100 + d[3] * 10 + d[4];
  out.installerKb = 0;
  for (int i = 5; i < 11; ++i) out.installerKb = out.installerKb * 10 + d[i];
  return true;
}

namespace {
// "major.minor" as "%d.%d" reads it (blanks before a number, a sign, a
// missing minor as 0), each number within an int; a text without a major,
// or with a number out of range, is no version and counts as 0.000.
std::pair<int, int> ParseVersionText(const std::string& text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  // 1 read, 0 no number there, -1 out of range.
  auto number = [&](int& value) {
    while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
    // from_chars takes a minus sign but no plus, while "%d" takes both. The plus is skipped only
    // before a digit, so "+-5" is still no number.
    if (end - at >= 2 && at[0] == '+' && std::isdigit(static_cast<unsigned char>(at[1]))) ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error == std::errc::result_out_of_range) return -1;
    if (error != std::errc()) return 0;
    at = next;
    return 1;
  };
  int major = 0, minor = 0;
  // Both a missing and an out-of-range major end here. For the minor only out of range does: "3"
  // and "3.x" give 3.0, but "3.99999999999" gives 0.0.
  if (number(major) <= 0) return {0, 0};
  if (at < end && *at == '.') {
    ++at;
    if (number(minor) < 0) return {0, 0};
  }
  return {major, minor};
}
}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  const auto pa = ParseVersionText(a), pb = ParseVersionText(b);
  // Pairs compare by major first and then by minor as whole numbers, so "1.20" is below "1.100"
  // and "1.1" equals "1.001".
  return pa < pb ? -1 : pa == pb ? 0 : 1;
}

std::string UpdatePublicKey() {
  std::string key = orv::GetProfileString("Update", "PublicKey", "");
  return key.empty() ? std::string(kBuiltInPublicKey) : key;
}

bool VerifyFileSignature(const std::string& file, const std::string& signature, const std::string& pem) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = VerifyFdSignature(fd, signature, pem);
  ::close(fd);
  return ok;
}

namespace {
// Feeds the file to the digest in 64 KiB pieces, so a large installer is never held in memory
// whole. An unreadable key, an empty signature or a read error counts as not verified. The
// descriptor stays open for the caller, with its offset moved.
bool VerifyFdSignature(int fd, const std::string& signature, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  if (!key || signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<size_t>(got)) != 1) return false;
  }
  // The result is 1 for a match, 0 for a mismatch and can be negative for other errors, so it has
  // to be compared with 1 and not used as a truth value.
  return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) ==
         1;
}
}  // namespace

std::array<std::string, 3> CUpdateCheck::ServerAddresses(int nonIc) {
  // Only the first test address decides; when it is set, all three are taken from the test,
  // including empty ones.
  if (!g_addressesForTest[0].empty()) return g_addressesForTest;
  if (nonIc) return {orv::LoadStr(13654), orv::LoadStr(13653), orv::LoadStr(13655)};
  return {orv::LoadStr(13651), orv::LoadStr(13650), orv::LoadStr(13652)};
}

void CUpdateCheck::SetAddressesForTest(std::array<std::string, 3> addresses) { g_addressesForTest = std::move(addresses); }

void CUpdateCheck::SetCaFileForTest(const std::string& file) { g_caFile = file; }
void CUpdateCheck::SetTimeLimitForTest(long seconds) { g_timeLimitForTest = seconds; }
void CUpdateCheck::SetStarterForTest(std::function<bool(const std::string&, const std::string&)> starter) {
  g_starter = std::move(starter);
}

std::string CUpdateCheck::GetUpdateFolder() { return GetWorkFolder() + "Orvatell/Update/"; }

bool CUpdateCheck::CreateUpdateFolder() { return static_cast<bool>(OpenUpdateFolder(nullptr)); }

bool CUpdateCheck::OpenFolder() {
  // The handle and its path are set together and kept for the life of the object, so later
  // downloads land in the same folder even if the path has come to lead elsewhere. After a failure
  // the next call tries again.
  if (!m_folder) m_folder = OpenUpdateFolder(&m_strFolder);
  return static_cast<bool>(m_folder);
}

int CUpdateCheck::OpenDownloaded(const std::string& name) const {
  return ::openat(m_folder.get(), name.c_str(), kReadFlags);
}

// Clears the name even when the unlink fails, so a second call does nothing. That lets cleanup
// code call it for files that may already be gone.
void CUpdateCheck::RemoveDownloaded(std::string& name) const {
  if (!name.empty() && m_folder) ::unlinkat(m_folder.get(), name.c_str(), 0);
  name.clear();
}

bool CUpdateCheck::PathStillLeadsTo(const std::string& name, int fd) const {
  // The path is walked afresh, then two things must match: the folder reached is the one held
  // open, and its entry is a regular file identical to fd. fd must still be open when this is
  // called.
  const orv::files::Fd again = orv::files::OpenGuardedFolder(m_strFolder);
  struct stat checked {}, then {}, now {}, entry {};
  return again && ::fstat(fd, &checked) == 0 && ::fstat(m_folder.get(), &then) == 0 &&
         ::fstat(again.get(), &now) == 0 && SameFile(then, now) &&
         ::fstatat(again.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode) &&
         SameFile(entry, checked);
}

int CUpdateCheck::DeleteWorkFolder() { return DeleteFolderTree(GetUpdateFolder()); }

std::string CUpdateCheck::ReadInstalledVersion() {
  std::string version = orv::GetMachineString("Software\\Halvorine\\Orvatell", "Version");
  if (!version.empty()) return version;
  int major = 0, minor = 0;
  // Only the first two numbers of the build's version are kept: "0.1.0" becomes "0.001", the form
  // the version record's Text uses.
  std::sscanf(ORVATELL_VERSION, "%d.%d", &major, &minor);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", major, minor);
  return text;
}

int CUpdateCheck::Download(const std::string& address, std::string& localPath, IProgress* progress, int64_t maxBytes) {
  std::string name;
  const int result = Fetch(address, name, progress, maxBytes);
  localPath = name.empty() ? std::string() : m_strFolder + name;
  return result;
}

int CUpdateCheck::Fetch(const std::string& address, std::string& name, IProgress* progress, int64_t maxBytes) {
  const size_t slash = address.rfind('/');
  // Cutting at the last slash leaves a name without any slash, so the file cannot land outside the
  // folder: "x/setup.run" gives "setup.run". An address ending in a slash gives an empty name and
  // is refused below, as are the two dot names.
  name = slash == std::string::npos ? "index.html" : address.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !OpenFolder()) {
    name.clear();
    return kFailed;
  }
  Sink sink;
  sink.fd = orv::files::CreateNewFileAt(m_folder.get(), name, 0600);
  if (sink.fd < 0) {
    name.clear();
    return kFailed;
  }
  sink.max = maxBytes;
  sink.progress = progress;
  sink.expectedKb = m_record.installerKb;
  CURL* curl = curl_easy_init();
  if (!curl) {
    ::close(sink.fd);
    return kFailed;
  }
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Makes curl fail on answers of 400 and above, so an error page is not stored as the file. Other
  // answers outside 2xx are caught by the status test after the transfer.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to match the host's name; checking the chain alone would accept a
  // valid certificate of another host.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // Gives up after 60 seconds below one byte per second. This matters for the large downloads; the
  // small ones reach their 30 s overall limit first.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, TimeLimitFor(maxBytes));
  // Curl calls the transfer callback only while this is off, so without it Cancel would have no
  // effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTransfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
  // Keeps curl from using signals for its timeouts, which could disturb other threads of the
  // process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Lets curl refuse at once when the server announces too large a size; Write still counts the
  // bytes that really arrive.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  if (!g_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Closing can report a write error that was held back, so a failed close counts as a failed
  // download.
  const bool closed = ::close(sink.fd) == 0;
  // Looked at before the curl code, because a cancelled transfer also ends with an error and would
  // otherwise be reported as a failure.
  if (sink.cancelled) {
    RemoveDownloaded(name);
    m_bCancelled = true;
    return kCancelled;
  }
  if (code != CURLE_OK || status < 200 || status > 299 || !closed) {
    RemoveDownloaded(name);
    return kFailed;
  }
  if (progress) {
    progress->SetPos(100);
    progress->StepIt();
  }
  return kDownloaded;
}

int CUpdateCheck::ReadVersionRecord(const std::string& path) {
  return ReadVersionRecordFrom(::open(path.c_str(), kReadFlags), m_record) ? 1 : 0;
}

// On false the downloaded file may still be in the folder with name set; the caller removes it. A
// cancelled download also returns false and is told apart by m_bCancelled.
bool CUpdateCheck::DownloadSigned(const std::string& address, std::string& name, IProgress* progress,
                                  int64_t maxBytes, int* fd) {
  *fd = -1;
  if (Fetch(address, name, progress, maxBytes) != kDownloaded) return false;
  std::string sigName;
  // The signature is stored under the file's own name plus ".sig", so the two cannot collide in
  // the folder.
  if (Fetch(address + ".sig", sigName, progress, kSignatureMax) != kDownloaded) return false;
  const std::string signature = ReadAll(OpenDownloaded(sigName), kSignatureMax);
  RemoveDownloaded(sigName);
  // What is checked is what is used: the open file, never its name again.
  *fd = OpenDownloaded(name);
  if (*fd >= 0 && VerifyFdSignature(*fd, signature, UpdatePublicKey())) return true;
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
  return false;
}

int CUpdateCheck::Run(const std::string& recordAddress, const std::string& installerAddress,
                      const std::string& updaterAddress, const std::string& installedVersion,
                      const std::string& programFolder, const std::string& updaterPath) {
  // Fetch only ever sets this flag, so it has to be cleared here or an earlier cancelled run would
  // silence this one.
  m_bCancelled = false;
  std::string recordName;
  std::unique_ptr<IProgress> fetching = CreateProgress(nullptr, false);
  fetching->SetMessage(orv::LoadStr(10322));
  const int gotRecord = Fetch(recordAddress, recordName, fetching.get(), kRecordMax);
  fetching->Close();
  fetching.reset();
  const bool readRecord = gotRecord == kDownloaded && ReadVersionRecordFrom(OpenDownloaded(recordName), m_record);
  // Removed before any of the outcomes below is handled, so no return leaves the record behind.
  RemoveDownloaded(recordName);
  if (gotRecord == kCancelled) return 0;
  if (!readRecord) {
    orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // An equal version and an older one both stop here: with 2.001 installed, a record of 2.000 is
  // not offered.
  if (CompareVersions(installedVersion, m_record.Text()) >= 0) {
    orv::ShowMessageBoxId(kMsgNoNewVersion, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  std::string question = orv::LoadStr(kMsgAskUpdate);
  const size_t at = question.find("%1");
  if (at != std::string::npos) question.replace(at, 2, std::to_string(m_record.installerKb));
  // The loop has two ways out: Yes to the update, or No followed by Yes to giving up. No to both
  // asks the first question again.
  for (;;) {
    if (orv::ShowMessageBoxText(kMsgAskUpdate, question, MB_YESNO | MB_ICONQUESTION) == IDYES) break;
    if (orv::ShowMessageBoxId(kMsgGiveUp, MB_YESNO | MB_ICONQUESTION) == IDYES) return 0;
  }
  // The installer: never more than the record says (with a little slack), never beyond the cap.
  const int64_t installerMax =
      m_record.installerKb > 0 ? std::min<int64_t>(kInstallerMax, (m_record.installerKb + 64) * 1024) : kInstallerMax;
  std::string installer, updater;
  int installerFd = -1, updaterFd = -1;
  std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
  progress->SetMessage(orv::LoadStr(10322));
  progress->SetRange(0, 100);
  progress->SetCountRange(0, 1);
  // Neither program is used unless the maker signed it.
  const bool installerOk = DownloadSigned(installerAddress, installer, progress.get(), installerMax, &installerFd);
  const bool cancelled = m_bCancelled;
  const bool updaterOk =
      installerOk && DownloadSigned(updaterAddress, updater, progress.get(), kUpdaterMax, &updaterFd);
  progress->Close();
  // Can be called at any stage: descriptors of -1 and empty names are skipped. Each descriptor
  // closed further down is therefore set back to -1, since its number could by then belong to
  // another file.
  auto fail = [&](bool quiet) {
    if (installerFd >= 0) ::close(installerFd);
    if (updaterFd >= 0) ::close(updaterFd);
    RemoveDownloaded(installer);
    RemoveDownloaded(updater);
    if (!quiet) orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  };
  // Cancelling also leaves the results false, so it is tested first; a user who cancelled gets no
  // failure message.
  if (cancelled || m_bCancelled) return fail(true);
  if (!installerOk || !updaterOk) return fail(false);

  // The updater goes to exactly the path that is started (the program
  // folder's updater), copied from the file that was checked.
  (void)programFolder;
  const bool copied = CopyFdTo(updaterFd, updaterPath);
  ::close(updaterFd);
  updaterFd = -1;
  RemoveDownloaded(updater);
  // A program folder the updater cannot be copied into (a write-protected
  // one) ends the check without a word.
  if (!copied) return fail(true);
  // Shown before the path is checked, so the time the message stays open does not fall between
  // that check and the start.
  orv::ShowMessageBoxId(kMsgStarting, MB_OK | MB_ICONINFORMATION);
  // The updater opens the installer by its path. It is handed over only
  // while that path, every folder on it one that no one but the user and
  // root can change, leads to the file that was checked: no one else can
  // then make it lead elsewhere.
  const bool same = PathStillLeadsTo(installer, installerFd);
  ::close(installerFd);
  installerFd = -1;
  if (!same) return fail(false);  // what the handle names is still ours to remove
  // The installer is left in the folder on purpose here, because the updater still has to open it
  // by this path.
  if (!StartDetached(updaterPath, m_strFolder + installer)) {
    orv::ShowMessageBoxId(kMsgDownloadFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}
