/*
 * Keeps the cursor, event bits and bytes of a looping buffer and lets threads wait for its events.
 * Derived classes move the cursor through AdvanceLocked, which turns passed offsets into bits of
 * pending_; WaitForEvent takes one bit per call. Play state, cursor and events share mutex_ and
 * the single condition variable changed_, so a woken thread must check its own condition again.
 */
#include <algorithm>
#include <chrono>

#include "platform/sound/sound.h"

namespace orv {

bool PcmFormat::IsValid() const {
  return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) && sampleRate >= 1000 &&
         sampleRate <= 192000;
}

SoundBuffer::SoundBuffer(const PcmFormat& format, uint32_t bytes)
    : format_(format), memory_(bytes, format.bitsPerSample == 8 ? 0x80 : 0) {}

SoundBuffer::~SoundBuffer() = default;

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* size1, uint8_t** part2,
                       uint32_t* size2) {
  uint32_t size = Size();
  if (offset >= size || bytes > size || !part1 || !size1) return false;
  // In 8000 bytes, a range of 4000 at 6000 gives 2000 here and leaves 2000 for the buffer's start.
  uint32_t first = std::min(bytes, size - offset);
  *part1 = memory_.data() + offset;
  *size1 = first;
  if (part2) *part2 = bytes > first ? memory_.data() : nullptr;
  if (size2) *size2 = bytes - first;
  // A caller that takes one part only gets no more than fits in it.
  return part2 || bytes == first;
}

bool SoundBuffer::SetNotifications(const std::vector<SoundNotification>& notifications) {
  // The whole list is checked before it is stored, so a refused one leaves the old notifications
  // in force.
  for (const auto& n : notifications)
    if (n.event < 0 || n.event >= 32 || (n.offset != kNotifyAtStop && n.offset >= Size())) return false;
  std::lock_guard lock(mutex_);
  notifications_ = notifications;
  return true;
}

bool SoundBuffer::Play() {
  std::lock_guard lock(mutex_);
  if (playing_) return true;
  playing_ = true;
  OnPlayLocked();
  changed_.notify_all();
  return true;
}

void SoundBuffer::Stop() {
  std::lock_guard lock(mutex_);
  if (!playing_) return;
  playing_ = false;
  for (const auto& n : notifications_)
    if (n.offset == kNotifyAtStop) pending_ |= 1u << n.event;
  changed_.notify_all();
}

bool SoundBuffer::IsPlaying() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

uint32_t SoundBuffer::GetCurrentPosition() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void SoundBuffer::SetCurrentPosition(uint32_t offset) {
  std::lock_guard lock(mutex_);
  uint32_t align = static_cast<uint32_t>(format_.BlockAlign());
  // Rounding down keeps the cursor on a whole frame: with 4-byte frames, 4003 becomes 4000.
  cursor_ = offset < Size() ? offset - offset % align : 0;
}

int SoundBuffer::WaitForEvent(int timeoutMs) {
  std::unique_lock lock(mutex_);
  ++waiters_;
  // One more waiter can make SettledLocked true, so threads waiting for that must wake.
  changed_.notify_all();
  auto ready = [this] { return pending_ != 0; };
  if (timeoutMs < 0)
    changed_.wait(lock, ready);
  else
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  --waiters_;
  if (!pending_) return -1;
  // With events 1 and 2 pending, this returns 1 and leaves 2 for the next call.
  int event = __builtin_ctz(pending_);
  pending_ &= ~(1u << event);
  changed_.notify_all();
  return event;
}

void SoundBuffer::SignalEvent(int event) {
  if (event < 0 || event >= 32) return;
  std::lock_guard lock(mutex_);
  pending_ |= 1u << event;
  changed_.notify_all();
}

void SoundBuffer::AdvanceLocked(uint32_t bytes) {
  // From cursor 6000 of 8000, a move of 4000 leaves offset 0 (distance 2000) but not 4000
  // (distance 6000). An offset the cursor just lands on fires with the next move.
  uint32_t size = Size();
  bool fired = false;
  for (const auto& n : notifications_) {
    if (n.offset == kNotifyAtStop) continue;
    // The cursor leaves the offsets within [cursor, cursor + bytes).
    if ((n.offset + size - cursor_) % size < bytes) {
      pending_ |= 1u << n.event;
      fired = true;
    }
  }
  cursor_ = static_cast<uint32_t>((uint64_t(cursor_) + bytes) % size);
  if (fired) changed_.notify_all();
}

uint32_t SoundBuffer::BytesToNextOffsetLocked() const {
  uint32_t size = Size();
  uint32_t next = size;
  for (const auto& n : notifications_) {
    if (n.offset == kNotifyAtStop) continue;
    uint32_t distance = (n.offset + size - cursor_) % size;
    // An offset under the cursor has distance 0 and is not ahead, so it is passed over.
    if (distance > 0) next = std::min(next, distance);
  }
  return next;
}

}  // namespace orv
