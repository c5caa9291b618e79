/*
 * Carries captured bytes from a device's thread to a reader through a ring, without a lock. Two
 * running byte totals drive it: their difference is the fill level, and each one modulo the ring
 * size is a cursor, so a full ring and an empty one stay distinct. Write copies the bytes in
 * before it publishes the new total, and the reader goes through Lock, then Release, which hands
 * the space back. When the ring is full the newest bytes are dropped and counted, and the unread
 * ones stay as they are.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/sound/capture/capture.h"

namespace orv {
namespace {

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// A failed exchange reloads seen, so the loop ends once this value is in or another thread has
// stored one at least as large.
void KeepLongest(std::atomic<int64_t>& longest, int64_t ns) {
  int64_t seen = longest.load();
  while (ns > seen && !longest.compare_exchange_weak(seen, ns)) {
  }
}

}  // namespace

CaptureBuffer::CaptureBuffer(const PcmFormat& format, uint32_t bytes) : format_(format), memory_(bytes) {}

CaptureBuffer::~CaptureBuffer() = default;

bool CaptureBuffer::SetNotifications(const std::vector<uint32_t>& offsets) {
  // Every offset is checked before the list is replaced, so a refused list leaves the former one
  // in force. Write walks the list without a lock: set it before capturing starts.
  for (uint32_t offset : offsets)
    if (offset >= Size()) return false;
  offsets_ = offsets;
  return true;
}

void CaptureBuffer::SetEventSink(std::function<void(CaptureEvent)> sink) { sink_ = std::move(sink); }

uint32_t CaptureBuffer::CaptureCursor() const {
  return Size() ? static_cast<uint32_t>(written_.load(std::memory_order_acquire) % Size()) : 0;
}

uint32_t CaptureBuffer::ReadCursor() const {
  return Size() ? static_cast<uint32_t>(read_.load(std::memory_order_acquire) % Size()) : 0;
}

uint32_t CaptureBuffer::Available() const {
  return static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

bool CaptureBuffer::Lock(uint32_t offset, uint32_t bytes, const uint8_t** part1, uint32_t* size1,
                         const uint8_t** part2, uint32_t* size2) const {
  if (!part1 || !size1 || offset != ReadCursor() || bytes > Available()) return false;
  // The part up to the ring's end comes first, the rest from its start. With a ring of 176384
  // bytes, offset 110248 and 88200 bytes, the parts are 66136 and 22064.
  const uint32_t first = std::min(bytes, Size() - offset);
  *part1 = memory_.data() + offset;
  *size1 = first;
  if (part2) *part2 = bytes > first ? memory_.data() : nullptr;
  if (size2) *size2 = bytes - first;
  // A range that wraps fails when the caller gave no place for the second part, though the first
  // has been filled in by then.
  return bytes == first || (part2 && size2);
}

void CaptureBuffer::Release(uint32_t bytes) {
  // Clamped so that the read total cannot pass the written one, which would make the unsigned
  // difference huge.
  read_.fetch_add(std::min(bytes, Available()), std::memory_order_release);
}

void CaptureBuffer::Write(const uint8_t* bytes, uint32_t count) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t startCpu = ThreadCpuNs();
  const uint32_t size = Size();
  const uint64_t written = written_.load(std::memory_order_relaxed);
  // Acquire pairs with the reader's Release: space counted as free here is space the reader has
  // finished with.
  const uint64_t used = written - read_.load(std::memory_order_acquire);
  const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, size - used));
  const uint32_t at = static_cast<uint32_t>(written % size);
  const uint32_t first = std::min(take, size - at);
  if (bytes) {
    std::memcpy(memory_.data() + at, bytes, first);
    std::memcpy(memory_.data(), bytes + first, take - first);
  } else {
    std::memset(memory_.data() + at, 0, first);
    std::memset(memory_.data(), 0, take - first);
  }
  written_.store(written + take, std::memory_order_release);

  bool passed = false;
  // Measures how far each offset lies ahead of the write position, round the ring. With size 100,
  // at 90 and take 20, offset 5 is 15 ahead and passed; offset 10 is 20 ahead and not yet reached.
  for (uint32_t offset : offsets_)
    if ((offset + size - at) % size < take) passed = true;
  bool overran = false;
  if (take < count) {
    lost_.fetch_add(count - take);
    // Only the first short write of a run counts as an overrun. A later write that fits whole and
    // is not empty ends the run.
    if (!overrunning_.exchange(true)) {
      overruns_.fetch_add(1);
      overran = true;
    }
  } else if (take > 0) {
    overrunning_ = false;
  }
  // The sink runs on the writing thread after the total is published, so it can already lock the
  // new bytes. Its time counts towards the longest write.
  if (sink_) {
    if (passed) sink_(CaptureEvent::kBlock);
    if (overran) sink_(CaptureEvent::kOverflow);
  }
  KeepLongest(longestWriteNs_,
              std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  KeepLongest(longestWriteCpuNs_, ThreadCpuNs() - startCpu);
}

}  // namespace orv
