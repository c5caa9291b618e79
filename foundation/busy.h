// The busy state of the program: how many long operations run now (a
// progress window, the player's worker thread, a CD write). While any runs,
// the main view holds back drive rescans and device changes.
//
// It is a count, not a flag: each holder keeps its own CBusyGuard, so one
// holder ending never clears the busy state another one set. Safe to use
// from the player's worker thread.
#pragma once

// Number of holders keeping the program busy.
int GetBusyCount();
// Nonzero while any holder keeps the program busy.
int IsBusy();

// Keeps the program busy while it lives.
class CBusyGuard {
 public:
  CBusyGuard();
  ~CBusyGuard();
  CBusyGuard(const CBusyGuard&) = delete;
  CBusyGuard& operator=(const CBusyGuard&) = delete;
};

// A device change that arrived while a progress window let events through:
// the event was held back and the view's next drive poll rescans.
void SetRescanPending(int pending);
int IsRescanPending();

// The event type the drive monitor posts when drives come or go. A progress
// window that lets events through holds these back and only marks a rescan
// as pending.
int DeviceChangeEventType();
