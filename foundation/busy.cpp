/*
 * Guards on any thread move one atomic count up and down, while a separate atomic flag holds the
 * rescan mark.
 */
#include "foundation/busy.h"

#include <QEvent>
#include <atomic>

namespace {
std::atomic<int> g_busyCount{0};
std::atomic<int> g_rescanPending{0};
}  // namespace

int GetBusyCount() { return g_busyCount.load(); }

int IsBusy() { return g_busyCount.load() > 0 ? 1 : 0; }

CBusyGuard::CBusyGuard() { g_busyCount.fetch_add(1); }

CBusyGuard::~CBusyGuard() { g_busyCount.fetch_sub(1); }

void SetRescanPending(int pending) { g_rescanPending.store(pending ? 1 : 0); }

int IsRescanPending() { return g_rescanPending.load(); }

int DeviceChangeEventType() {
  // The static registers the type once, so later calls return the same number.
  static const int type = QEvent::registerEventType();
  return type;
}
