// The update check's version record as the server could send it, read from
// memory and from a downloaded file, and its version compared with another
// record's and with an installed version text (the machine key's, which a
// user can change). The comparison must agree with the records' numbers and
// be antisymmetric. Input: two 32-byte records, then the installed version text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/update_check.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s: \"%s\" \"%s\"\n", what, a.c_str(), b.c_str());
  std::abort();
}

void CheckComparison(const std::string& a, const std::string& b) {
  if (CompareVersions(a, a) != 0) Fail("a version is not equal to itself", a, a);
  if (Sign(CompareVersions(a, b)) != -Sign(CompareVersions(b, a))) Fail("the comparison is not antisymmetric", a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string first = input.substr(0, 32), second = size > 32 ? input.substr(32, 32) : std::string();
  const std::string installed = size > 64 ? input.substr(64) : std::string();

  VersionRecord a, b;
  const bool readA = ParseVersionRecord(first, a), readB = ParseVersionRecord(second, b);
  // The downloaded file holds the whole answer; only its first 32 bytes count.
  const std::string path = FreshFolder("update_record") + "/version.dat";
  WriteFile(path, std::vector<uint8_t>(data, data + size));
  CUpdateCheck check;
  if ((check.ReadVersionRecord(path) == 1) != readA) Fail("the file and the bytes read differently", first, path);

  for (const VersionRecord* r : {readA ? &a : nullptr, readB ? &b : nullptr}) {
    if (!r) continue;
    if (r->major < 0 || r->major > 99 || r->minor < 0 || r->minor > 999 || r->installerKb < 0 || r->installerKb > 999999)
      Fail("a record's numbers are out of range", r->Text(), std::to_string(r->installerKb));
    CheckComparison(r->Text(), installed);
  }
  if (readA && readB) {
    const int expected = a.major != b.major ? Sign(a.major - b.major) : Sign(a.minor - b.minor);
    if (Sign(CompareVersions(a.Text(), b.Text())) != expected) Fail("two records compare wrongly", a.Text(), b.Text());
    if (check.Record().Text() != a.Text()) Fail("the file's record differs", check.Record().Text(), a.Text());
  }
  CheckComparison(installed, second);
  return 0;
}
