// The recorder's codec libraries as the program finds them. The program
// was built against four outside libraries; here they are our own code in
// this folder, so a library is "present" unless a test took it away.
#pragma once
#include <string>
#include <string_view>

namespace orv {

inline constexpr char kAdpcmLibrary[] = "ADPCM_DLL.dll";
inline constexpr char kMl2302Library[] = "ML2302.dll";
inline constexpr char kTrcLeftLibrary[] = "trcL.dll";
inline constexpr char kTrcRightLibrary[] = "trcR.dll";

// Whether the library of that name can be loaded.
bool IsCodecLibraryPresent(std::string_view name);

// While it lives, the named library cannot be loaded (every open of it
// answers null). Scopes nest.
class ScopedMissingCodecLibrary {
 public:
  explicit ScopedMissingCodecLibrary(std::string name);
  ~ScopedMissingCodecLibrary();
  ScopedMissingCodecLibrary(const ScopedMissingCodecLibrary&) = delete;
  ScopedMissingCodecLibrary& operator=(const ScopedMissingCodecLibrary&) = delete;

 private:
  std::string name_;
};

}  // namespace orv
