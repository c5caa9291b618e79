// The update check against a local HTTPS server on 127.0.0.1 that the test
// starts (python3's http.server over TLS) with a certificate and a signing
// key made here.
#include "services/update_check.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "foundation/filetree.h"
#include "foundation/private_work_folder.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/other_user.h"
#include "platform/testsupport/test_support.h"
#include "services/tests/services_fixture.h"

namespace fs = std::filesystem;
using orv::test::TempDir;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key NewKey() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

std::string PublicPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

// The first EVP_DigestSign, given no buffer, only reports the largest size the signature may have.
// An ECDSA signature can come out shorter, so the second call sets n to the real length and the
// string is cut to it; otherwise zero bytes would trail the signature.
std::string Sign(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  size_t n = 0;
  EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string sig(n, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  sig.resize(n);
  EVP_MD_CTX_free(ctx);
  return sig;
}

// A self-signed certificate for 127.0.0.1; writes cert.pem and key.pem.
void WriteServerCertificate(const std::string& folder) {
  Key key = NewKey();
  X509* x = X509_new();
  // The value 2 means X.509 version 3, the one that allows extensions such as the alternative name
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name and the key signs its own certificate, so cert.pem serves
  // both as the server's certificate and as the CA file given to the check.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // A client that connects to an IP address looks for it among the alternative names of type IP,
  // so the common name alone is not enough.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(x, san, -1);
  X509_EXTENSION_free(san);
  X509_sign(x, key.get(), EVP_sha256());
  FILE* f = std::fopen((folder + "/cert.pem").c_str(), "w");
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen((folder + "/key.pem").c_str(), "w");
  PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(x);
}

// Run by python3 with the site folder, certificate and key as arguments. Port 0 lets the system
// pick a free port, which is printed, and flushed, once the listening socket is wrapped in TLS;
// SetUp waits for that line. Requests run in threads of their own, so a dripping answer does not
// hold up the next one.
constexpr char kServer[] = R"(import http.server, ssl, sys, time
root, cert, key = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        if not self.path.startswith("/drip"):
            return super().do_GET()
        # A server that answers and then drips: one byte a half second.
        self.send_response(200)
        self.send_header("Content-Length", "4096")
        self.end_headers()
        try:
            for _ in range(4096):
                self.wfile.write(b"\0")
                self.wfile.flush()
                time.sleep(0.5)
        except OSError:
            pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// A version record: the five version digits and the six size digits as byte values.
std::string Record(std::vector<int> version, int kb) {
  // The version goes to bytes 0 to 4 and the size to bytes 16 to 21, filled from its last digit:
  // kb 12345 gives 0 1 2 3 4 5. The other bytes stay zero, as do version digits not given.
  std::string r(32, '\0');
  for (size_t i = 0; i < version.size(); ++i) r[i] = static_cast<char>(version[i]);
  for (int i = 5; i >= 0; --i, kb /= 10) r[16 + i] = static_cast<char>(kb % 10);
  return r;
}

// What Publish puts in site is what the server offers, and Check runs the whole update check
// against it. Launches are only recorded in started, while boxes supplies the answers to message
// boxes and keeps their ids.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkFolder(dir.Folder("work") + "/");
    WriteServerCertificate(certs.path());
    orv::WriteProfileString("Update", "PublicKey", PublicPem(signing.get()));
    CUpdateCheck::SetCaFileForTest(certs.Path("cert.pem"));
    CUpdateCheck::SetStarterForTest([this](const std::string& program, const std::string& argument) {
      started.emplace_back(program, argument);
      return true;
    });
    server.setProgram("python3");
    server.setArguments({"-c", kServer, QString::fromStdString(site.path()), QString::fromStdString(certs.Path("cert.pem")),
                         QString::fromStdString(certs.Path("key.pem"))});
    server.start();
    ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
    base = "https://127.0.0.1:" + server.readLine().trimmed().toStdString() + "/";
    Publish("installer.bin", std::string(5000, 'i'), true);
    Publish("updater", "#!/bin/sh\n", true);
    updaterPath = dir.Folder("program") + "/OrvAutoUpdate";
  }
  void TearDown() override {
    // The server loops forever, so it is killed. The overrides are static and outlive the fixture,
    // and the starter captures this, so they are reset here.
    server.kill();
    server.waitForFinished();
    CUpdateCheck::SetCaFileForTest("");
    CUpdateCheck::SetTimeLimitForTest(0);
    CUpdateCheck::SetStarterForTest(nullptr);
    orv::WriteProfileString("Update", "PublicKey", "");
    SetWorkFolder(GetWorkFolder(1));
  }
  // With sign false an earlier .sig file stays as it was. A null key means signing, whose public
  // half SetUp stored in the settings.
  void Publish(const std::string& name, const std::string& data, bool sign, EVP_PKEY* key = nullptr) {
    site.File(name, data);
    if (sign) site.File(name + ".sig", Sign(key ? key : signing.get(), data));
  }
  int Check(const std::string& installed, const std::string& record = "rec.bin") {
    CUpdateCheck check;
    return check.Run(base + record, base + "installer.bin", base + "updater", installed, dir.Path("program") + "/",
                     updaterPath);
  }

  TempDir dir, site, certs;
  Key signing = NewKey();
  QProcess server;
  std::string base, updaterPath;
  std::vector<std::pair<std::string, std::string>> started;
  orv::MessageBoxScript boxes;
};

}  // namespace

TEST(VersionRecords, ParsedWithBounds) {
  VersionRecord r;
  // The first two digits form the number before the point and the last three the one after it: 0 1
  // 0 2 5 reads 1.025.
  ASSERT_TRUE(ParseVersionRecord(Record({0, 1, 0, 2, 5}, 12345), r));
  EXPECT_EQ(r.Text(), "1.025");
  EXPECT_EQ(r.installerKb, 12345);
  std::string ascii = Record({0, 1, 0, 2, 5}, 1);
  ascii[0] = '1';  // a character, not a digit's value
  // In turn: the byte 49 of '1', a 10 where 9 is the highest digit, 31 bytes instead of 32, and
  // nothing at all.
  const std::string refused[] = {ascii, Record({0, 1, 0, 2, 10}, 1), Record({0, 1}, 1).substr(0, 31), ""};
  for (const auto& bytes : refused) EXPECT_FALSE(ParseVersionRecord(bytes, r));
  std::string sizeLie = Record({0, 1, 0, 0, 0}, 1);
  sizeLie[20] = static_cast<char>(200);
  EXPECT_FALSE(ParseVersionRecord(sizeLie, r));

  // The parts compare as whole numbers, not as a decimal fraction: 2.5 equals 2.005, since 5 is
  // 005. An unreadable second part counts as 0, as in 1.x, and an empty text ranks below 0.001.
  const std::tuple<const char*, const char*, int> compared[] = {
      {"1.025", "1.025", 0}, {"1.024", "1.025", -1}, {"2.000", "10.000", -1}, {"10.000", "9.999", 1}, {"", "0.001", -1},
      {" +2.5", "2.005", 0}, {"3", "2.999", 1}, {"1.x", "1.000", 0},
      // A number beyond an int makes the text no version at all.
      {"99999999999.1", "0.001", -1}, {"1.99999999999999999999", "1.000", -1}, {"-99999999999.0", "", 0},
      {"2147483647.0", "2147483646.999", 1}};
  for (const auto& [a, b, expected] : compared) EXPECT_EQ(CompareVersions(a, b), expected) << a << " " << b;
}

// The ids show the path taken: 10234 offers the release, No leads to 10231, No there leads back to
// 10234, and Yes leads through the downloads to 10239. The starter then gets the updater's copy in
// the program folder and the installer's path in the update folder.
TEST_F(UpdateCheck, NewerReleaseIsDownloadedCheckedAndStarted) {
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  boxes.Answer(IDNO);   // not now?
  boxes.Answer(IDNO);   // ... then do not give up
  boxes.Answer(IDYES);  // asked again: yes
  ASSERT_EQ(Check("1.999"), 1);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10234, 10231, 10234, 10239}));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, updaterPath);
  EXPECT_EQ(started[0].second, CUpdateCheck::GetUpdateFolder() + "installer.bin");
  EXPECT_EQ(orv::test::ReadFile(updaterPath), "#!/bin/sh\n");
  struct stat st;
  ASSERT_EQ(::stat(CUpdateCheck::GetUpdateFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // 2.000 installed against 10.000 offered is older: numbers, not texts.
  Publish("rec.bin", Record({1, 0, 0, 0, 0}, 5), false);
  boxes.clear();
  boxes.Answer(IDNO);
  boxes.Answer(IDYES);  // give up
  EXPECT_EQ(Check("2.000"), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10234, 10231}));
}

TEST_F(UpdateCheck, NothingNewerOrABadRecord) {
  site.File("same.bin", Record({0, 1, 0, 2, 5}, 5));
  // Longer than the 32 bytes of a record, so its content is what fails: '<' is 60, not a digit
  // from 0 to 9. In short.bin the bytes would pass and the length fails.
  site.File("garbage.bin", "<html>Not found, but said with 200</html>                  ");
  site.File("short.bin", std::string(8, '\0'));
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.025", "same.bin", 10230},   {"1.100", "same.bin", 10230},  {"1.000", "garbage.bin", 10229},
      {"1.000", "short.bin", 10229},  {"1.000", "missing.bin", 10229},
  };
  for (const auto& [installed, record, message] : cases) {
    boxes.clear();
    EXPECT_EQ(Check(installed, record), 0) << record;
    EXPECT_EQ(boxes.ids(), std::vector<int>{message}) << record;
  }
  // Plain HTTP is never used.
  CUpdateCheck check;
  boxes.clear();
  std::string base80 = base;
  // same.bin holds 1.025, newer than 1.000, so a record read over this address would bring up
  // 10234 instead of 10229.
  base80.replace(0, 5, "http");
  EXPECT_EQ(check.Run(base80 + "same.bin", "", "", "1.000", "", updaterPath), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10229});
  EXPECT_TRUE(started.empty());
}

TEST_F(UpdateCheck, UnsignedOrWronglySignedProgramsAreNeverRun) {
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  Key stranger = NewKey();
  // The cases run in order on the same site and build on one another; each leaves one thing wrong
  // when its check starts.
  struct Case {
    const char* label;
    std::function<void()> prepare;
  } cases[] = {
      {"installer unsigned", [&] { fs::remove(site.Path("installer.bin.sig")); }},
      {"installer signed by another key", [&] { Publish("installer.bin", std::string(5000, 'i'), true, stranger.get()); }},
      {"installer changed after signing",
       [&] {
         Publish("installer.bin", std::string(5000, 'i'), true);
         site.File("installer.bin", std::string(5000, 'X'));
       }},
      {"updater unsigned",
       [&] {
         Publish("installer.bin", std::string(5000, 'i'), true);
         fs::remove(site.Path("updater.sig"));
       }},
  };
  for (const auto& c : cases) {
    c.prepare();
    boxes.clear();
    boxes.Answer(IDYES);
    EXPECT_EQ(Check("1.000"), 0) << c.label;
    EXPECT_EQ(boxes.ids(), (std::vector<int>{10234, 10229})) << c.label;
    EXPECT_TRUE(started.empty()) << c.label;
    // Nothing may stay behind: the updater must not reach the program folder, and the downloads
    // go, even one that was rightly signed.
    EXPECT_FALSE(fs::exists(updaterPath)) << c.label;
    EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "installer.bin")) << c.label;
    EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "updater")) << c.label;
  }
  // An installer larger than its record says is cut off.
  Publish("installer.bin", std::string(300 * 1024, 'i'), true);
  // Puts back the signature the last case removed. Both programs are now rightly signed, so only
  // the size is wrong: 307200 bytes against the record's 5 KB.
  Publish("updater", "#!/bin/sh\n", true);
  boxes.clear();
  boxes.Answer(IDYES);
  EXPECT_EQ(Check("1.000"), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10234, 10229}));
}

namespace {

// Progress windows whose Cancel is pressed in the n-th window made (1: the
// version record's, 2: the installer's), at its first look.
class CancelInWindow {
 public:
  explicit CancelInWindow(int window) {
    SetProgressFactory([this, window](QWidget*, bool) {
      struct P : IProgress {
        bool cancel = false;
        bool CheckCancel() override { return cancel; }
      };
      auto p = std::make_unique<P>();
      // Counts first, then compares: for window 2 the first window made gets false and the second
      // true, and each keeps its answer at every look.
      p->cancel = ++made == window;
      return p;
    });
  }
  ~CancelInWindow() { SetProgressFactory(nullptr); }
  int made = 0;
};

}  // namespace

// A program folder the checked updater cannot be copied into ends the
// check without a message; nothing downloaded stays.
TEST_F(UpdateCheck, AnUpdaterThatCannotBeCopiedEndsTheCheckQuietly) {
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  // The parent folder does not exist, so the copy fails after the downloads. The single box 10234
  // shows that neither 10229 nor 10239 came up.
  updaterPath = dir.Path("no such folder/OrvAutoUpdate");
  boxes.Answer(IDYES);
  EXPECT_EQ(Check("1.000"), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10234});
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "installer.bin"));
  EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "updater"));
}

// The three addresses are the variant's strings: version record, installer, updater.
TEST(UpdateAddresses, AreTheStringsOfTheVariant) {
  CUpdateCheck::SetAddressesForTest({});
  const std::pair<int, std::array<int, 3>> cases[] = {{0, {13651, 13650, 13652}}, {1, {13654, 13653, 13655}}};
  for (const auto& [nonIc, ids] : cases) {
    const auto addresses = CUpdateCheck::ServerAddresses(nonIc);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(addresses[i].empty()) << ids[i];
      EXPECT_EQ(addresses[i], orv::LoadStr(ids[i])) << ids[i];
    }
  }
  EXPECT_NE(CUpdateCheck::ServerAddresses(0), CUpdateCheck::ServerAddresses(1));
}

TEST_F(UpdateCheck, CancelledDownloadsEndQuietly) {
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  // Cancelling window 1 stops the record's download, before there is anything to offer, so no box
  // appears. Window 2 comes after Yes to 10234. Neither is followed by 10229, since cancelling
  // does not count as a failure.
  const std::pair<int, std::vector<int>> cases[] = {{1, {}}, {2, {10234}}};
  for (const auto& [window, expected] : cases) {
    CancelInWindow cancel(window);
    boxes.clear();
    boxes.Answer(IDYES);
    EXPECT_EQ(Check("1.000"), 0) << window;
    EXPECT_EQ(boxes.ids(), expected) << window;
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "installer.bin"));
  }
}

// A server that answers and then sends a byte now and then: the overall time
// limit ends the download, and Cancel works while nothing arrives.
TEST_F(UpdateCheck, DrippingServerIsCutOffOrCancelled) {
  // At a byte each half second the 4096 bytes would take 2048 seconds, so it is the limit of 2
  // that ends this within 8. That counts as a failure and shows 10229.
  CUpdateCheck::SetTimeLimitForTest(2);
  const auto before = std::chrono::steady_clock::now();
  boxes.clear();
  EXPECT_EQ(Check("1.000", "drip/rec.bin"), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10229});
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8));

  // With the limit at 60 seconds, an end within 10 must come from the Cancel at the third check.
  // The empty list of boxes also tells it from a timeout, which shows 10229.
  CUpdateCheck::SetTimeLimitForTest(60);
  svctest::CancellingProgress cancel(3);
  const auto start = std::chrono::steady_clock::now();
  boxes.clear();
  EXPECT_EQ(Check("1.000", "drip/rec.bin"), 0);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(CUpdateCheck::GetUpdateFolder() + "rec.bin"));
}

// The update folder is swapped after the signatures were checked (while the
// "starting" box is up): the installer that is not the checked file is never
// handed to the updater.
TEST_F(UpdateCheck, SwappedUpdateFolderIsNeverStarted) {
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  const std::string update = CUpdateCheck::GetUpdateFolder();
  const std::string planted = dir.File("planted/installer.bin", "#!/bin/sh\necho evil\n");
  struct Case {
    const char* what;
    std::function<void()> swap;
  } cases[] = {
      {"the folder renamed and another put in its place",
       [&] {
         fs::rename(update, dir.Path("moved"));
         // The update folder's path ends in a slash, which is cut because the link needs the bare
         // name. The rename comes first to free that name.
         fs::create_directory_symlink(dir.Path("planted"), update.substr(0, update.size() - 1));
       }},
      {"another installer renamed over it",
       [&] {
         fs::copy_file(planted, update + "other.bin");
         // The rename replaces the directory entry: the path stays the same but now leads to a
         // file that was never checked.
         fs::rename(update + "other.bin", update + "installer.bin");
       }},
  };
  for (const Case& c : cases) {
    // Clears what the round before left: a filled folder called moved would make the rename above
    // fail.
    DeleteFolderTree(dir.Path("moved"));
    DeleteFolderTree(update);
    // Answers Yes to the offer and swaps while 10239 is up, after the signatures passed and before
    // the start.
    auto previous = orv::SetMessageBoxHook([&](const orv::MessageBoxRequest& r) {
      if (r.id == 10239) c.swap();
      return r.id == 10234 ? IDYES : IDOK;
    });
    EXPECT_EQ(Check("1.000"), 0) << c.what;
    orv::SetMessageBoxHook(previous);
    EXPECT_TRUE(started.empty()) << c.what;
    // The planted file must keep its content, so neither the check nor its cleaning up may write
    // or delete through the link.
    EXPECT_EQ(orv::test::ReadFile(planted), "#!/bin/sh\necho evil\n") << c.what;
  }
  // A link planted where the update folder goes is never used.
  DeleteFolderTree(update);
  fs::create_directory_symlink(dir.Path("planted"), update.substr(0, update.size() - 1));
  EXPECT_FALSE(CUpdateCheck::CreateUpdateFolder());
  fs::remove(update.substr(0, update.size() - 1));
  EXPECT_TRUE(CUpdateCheck::CreateUpdateFolder());
}

// The folder that holds the work folder becomes another user's while the
// check runs (after the downloads were checked): that user may now rename
// what lies on the installer's path, so the path is never handed over,
// whether they have swapped the folders yet or not.
TEST_F(UpdateCheck, APathAnotherUserCanChangeIsNeverHandedOver) {
  using orv::test::OtherUser;
  if (!OtherUser::Available()) GTEST_SKIP() << "needs root to act as another user";
  Publish("rec.bin", Record({0, 2, 0, 0, 0}, 5), false);
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swapped" : "not swapped yet");
    orv::test::SharedTempDir area;
    const std::string shared = area.Path("shared"), planted = area.Path("planted");
    fs::create_directory(shared);
    fs::create_directory(planted);
    ASSERT_EQ(::chown(planted.c_str(), OtherUser::Uid(), OtherUser::Uid()), 0);
    SetWorkFolder(shared + "/");
    const std::string own = shared + "/" + PrivateWorkFolderName();
    auto previous = orv::SetMessageBoxHook([&](const orv::MessageBoxRequest& r) {
      if (r.id == 10239) {
        EXPECT_EQ(::chown(shared.c_str(), OtherUser::Uid(), OtherUser::Uid()), 0);
        ::chmod(shared.c_str(), 01777);
        // In a sticky folder an entry may be renamed by its own owner or by the folder's owner, so
        // after the chown the other user can move the private folder although it is not theirs.
        // The tree in planted mirrors the one below that folder, so through the link the
        // installer's old path leads to the copy of /bin/true.
        if (swap) {
          EXPECT_TRUE(OtherUser::Run({"mkdir", "-p", planted + "/Orvatell/Update"}));
          EXPECT_TRUE(OtherUser::Run({"cp", "/bin/true", planted + "/Orvatell/Update/installer.bin"}));
          EXPECT_TRUE(OtherUser::Run({"mv", own, shared + "/moved"}));
          EXPECT_TRUE(OtherUser::Run({"ln", "-s", planted, own}));
        }
      }
      return r.id == 10234 ? IDYES : IDOK;
    });
    EXPECT_EQ(Check("1.000"), 0);
    orv::SetMessageBoxHook(previous);
    // With swap false the files are still the checked ones, so there the path is refused only
    // because of who may change it.
    EXPECT_TRUE(started.empty());
  }
}

// The local name is what follows the address's last "/": an address ending
// in "/" names no file, and the download fails.
TEST_F(UpdateCheck, TheLocalNameIsTheAddresssLastPart) {
  CUpdateCheck check;
  std::string local;
  // The part after the last slash is empty, so local gets no name. The size limit of 1048576 bytes
  // plays no part in either call, as the installer has 5000.
  EXPECT_EQ(check.Download(base + "sub/", local, nullptr, 1 << 20), CUpdateCheck::kFailed);
  EXPECT_TRUE(local.empty());
  ASSERT_EQ(check.Download(base + "installer.bin", local, nullptr, 1 << 20), CUpdateCheck::kDownloaded);
  EXPECT_EQ(fs::path(local).filename(), "installer.bin");
  EXPECT_EQ(orv::test::ReadFile(local), std::string(5000, 'i'));
}
