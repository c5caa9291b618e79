// File attributes as the card's file system keeps them: read-only, hidden,
// archive. On vfat these are the FAT attribute bits; elsewhere read-only is
// the file's write bits and hidden and archive are not kept. The write bit is
// never taken off a folder.
#pragma once
#include <optional>
#include <string>

namespace orv {

enum FileAttribute : unsigned {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,  // none of the others; used as "clear them all"
};

// The attributes of a file or folder; nothing when it cannot be read (the
// last error is set). kAttrNormal alone when no other attribute is set.
std::optional<unsigned> GetFileAttributesOf(const std::string& path);

// Sets exactly the given attributes (kAttrNormal or 0 clears them).
// kAttrDirectory is ignored. False on failure, with the last error set.
bool SetFileAttributesOf(const std::string& path, unsigned attributes);

// Storage for the attributes a file system does not keep. Tests install an
// emulation of a FAT card with ScopedAttributeBackend.
class IAttributeBackend {
 public:
  virtual ~IAttributeBackend() = default;
  virtual std::optional<unsigned> Get(const std::string& path) = 0;
  virtual bool Set(const std::string& path, unsigned attributes) = 0;
};

// Keeps hidden, archive and system in memory for any path, and read-only as
// the real write bits too, as a FAT card would.
class EmulatedFatAttributes : public IAttributeBackend {
 public:
  EmulatedFatAttributes();
  ~EmulatedFatAttributes() override;
  std::optional<unsigned> Get(const std::string& path) override;
  bool Set(const std::string& path, unsigned attributes) override;

 private:
  struct Impl;
  Impl* impl_;
};

class ScopedAttributeBackend {
 public:
  explicit ScopedAttributeBackend(IAttributeBackend* backend);
  ~ScopedAttributeBackend();
  ScopedAttributeBackend(const ScopedAttributeBackend&) = delete;
  ScopedAttributeBackend& operator=(const ScopedAttributeBackend&) = delete;

 private:
  IAttributeBackend* previous_;
};

}  // namespace orv
