/*
 * Reads and writes file attributes through a replaceable backend. The public functions normalise
 * the flags and pass the call to the current backend; the default one asks on each call whether
 * the path lies on vfat, then uses either the FAT ioctls or the ordinary write bits. The emulation
 * combines real write bits with flags held in memory. The current backend is a plain global
 * without a lock, so install one before other threads use attributes.
 */
#include "platform/attributes/attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/errors/errors.h"

namespace orv {
namespace {

constexpr unsigned kFatKept = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// A failed statfs counts as not vfat, so a missing path goes on to the stat branch, which records
// the error.
bool IsVfat(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

// Read-only as write bits; folders always keep theirs.
std::optional<unsigned> GetModeAttributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SaveErrno();
    return std::nullopt;
  }
  unsigned attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

bool SetModeAttributes(const std::string& path, unsigned attributes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SaveErrno();
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  // Read-only takes away all three write bits, but clearing it gives back only the owner's: 0664
  // becomes 0444, then 0644.
  if (attributes & kAttrReadOnly) mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  // Skipping a needless chmod lets an unchanged mode succeed even where the caller may not change
  // it.
  if (mode == (st.st_mode & 07777)) return true;
  if (::chmod(path.c_str(), mode) != 0) {
    SaveErrno();
    return false;
  }
  return true;
}

std::optional<unsigned> GetFatAttributes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SaveErrno();
    return std::nullopt;
  }
  __u32 raw = 0;
  int rc = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &raw);
  // Saved before close, which may overwrite errno.
  if (rc != 0) SaveErrno();
  ::close(fd);
  if (rc != 0) return std::nullopt;
  return static_cast<unsigned>(raw) & (kFatKept | kAttrDirectory);
}

bool SetFatAttributes(const std::string& path, unsigned attributes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SaveErrno();
    return false;
  }
  __u32 raw = 0;
  bool ok = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &raw) == 0;
  if (ok) {
    // The ioctl replaces the whole attribute byte, so the current one is read first and bits
    // outside kFatKept, such as the directory bit, are carried over.
    raw = (raw & ~kFatKept) | (attributes & kFatKept);
    ok = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &raw) == 0;
  }
  if (!ok) SaveErrno();
  ::close(fd);
  return ok;
}

class RealAttributes : public IAttributeBackend {
 public:
  std::optional<unsigned> Get(const std::string& path) override {
    return IsVfat(path) ? GetFatAttributes(path) : GetModeAttributes(path);
  }
  bool Set(const std::string& path, unsigned attributes) override {
    return IsVfat(path) ? SetFatAttributes(path, attributes) : SetModeAttributes(path, attributes);
  }
};

RealAttributes g_real;
IAttributeBackend* g_backend = &g_real;

// Resolves links and dot segments so that different spellings of a path share one entry; if that
// fails, the path is used as given.
std::string Key(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : absolute.string();
}

}  // namespace

struct EmulatedFatAttributes::Impl {
  std::mutex mutex;
  std::map<std::string, unsigned> kept;  // hidden, archive, system
};

EmulatedFatAttributes::EmulatedFatAttributes() : impl_(new Impl) {}
EmulatedFatAttributes::~EmulatedFatAttributes() { delete impl_; }

std::optional<unsigned> EmulatedFatAttributes::Get(const std::string& path) {
  auto mode = GetModeAttributes(path);
  if (!mode) return std::nullopt;
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->kept.find(Key(path));
  return *mode | (it == impl_->kept.end() ? 0u : it->second);
}

bool EmulatedFatAttributes::Set(const std::string& path, unsigned attributes) {
  // The write bits go first, so a failure leaves the remembered flags as they were.
  if (!SetModeAttributes(path, attributes)) return false;
  std::lock_guard lock(impl_->mutex);
  impl_->kept[Key(path)] = attributes & (kAttrHidden | kAttrArchive | kAttrSystem);
  return true;
}

// previous_ is taken before the global changes. Nested scopes must end in reverse order, or an
// older backend is put back too early.
ScopedAttributeBackend::ScopedAttributeBackend(IAttributeBackend* backend) : previous_(g_backend) {
  g_backend = backend ? backend : &g_real;
}
ScopedAttributeBackend::~ScopedAttributeBackend() { g_backend = previous_; }

std::optional<unsigned> GetFileAttributesOf(const std::string& path) {
  auto attributes = g_backend->Get(path);
  if (attributes && *attributes == 0) return kAttrNormal;
  return attributes;
}

bool SetFileAttributesOf(const std::string& path, unsigned attributes) {
  // Removing kAttrNormal turns "clear them all" into 0, which the backends treat as no flags set.
  return g_backend->Set(path, attributes & ~(kAttrDirectory | kAttrNormal));
}

}  // namespace orv
