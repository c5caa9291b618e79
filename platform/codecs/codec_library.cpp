/*
 * Keeps a process-wide multiset of library names that are currently taken away, guarded by one
 * mutex; a name counts as present when it has no entry there.
 */
#include "platform/codecs/codec_library.h"

#include <mutex>
#include <set>

namespace orv {
namespace {

std::mutex& MissingLock() {
  static std::mutex lock;
  return lock;
}

std::multiset<std::string, std::less<>>& Missing() {
  static std::multiset<std::string, std::less<>> names;
  return names;
}

}  // namespace

bool IsCodecLibraryPresent(std::string_view name) {
  std::lock_guard<std::mutex> guard(MissingLock());
  return Missing().find(name) == Missing().end();
}

ScopedMissingCodecLibrary::ScopedMissingCodecLibrary(std::string name) : name_(std::move(name)) {
  std::lock_guard<std::mutex> guard(MissingLock());
  Missing().insert(name_);
}

ScopedMissingCodecLibrary::~ScopedMissingCodecLibrary() {
  std::lock_guard<std::mutex> guard(MissingLock());
  // Erasing through the iterator drops one entry; erasing by name would drop the duplicates too
  // and end an outer scope early.
  auto it = Missing().find(name_);
  if (it != Missing().end()) Missing().erase(it);
}

}  // namespace orv
