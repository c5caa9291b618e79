// The one way between the player's worker thread and the rest of the
// program. The user-interface thread keeps a snapshot current (speed,
// effect, channels, skip request, section switch, range and markers, the
// wave editor's channel and selection); the worker reads copies of it. What
// the worker reports (position and levels, the end of playback, errors, the
// wave editor's clock and play state) is queued as events to the host,
// which lives on the user-interface thread and handles them there. Play
// states the user-interface thread's own calls cause are handed over
// directly.
//
// The controller, the wave editor and the microphone recorder library each
// have their own host; a host with no overrides ignores the reports and
// shows errors as message boxes.
#pragma once
#include <QObject>
#include <mutex>
#include <string>

#include "platform/msgbox/msgbox.h"

struct PlayerSnapshot {
  double speed = 1.0;          // 0.7, 1.0, 1.4, 2.03 or 2.82
  int effectLevel = 0;         // 1 to 10, 0 when the effect is off
  int channels = 1;            // channels of the recording played (1 or 2)
  int skipRequest = 0;         // -1 previous row, +1 next row, 0 none
  bool sectionRepeat = false;  // the A-B section repeats
  int rangeMin = 0;            // position bar, seconds
  int rangeMax = 0;
  int sectionStart = 0;        // A-B markers, seconds
  int sectionEnd = 0;
  bool firstSelectedPlaying = false;  // the active list's first selected row is its playing row
  int channelMode = 0;         // wave editor: 0 both, 1 the left only, 2 the right only
  int selectionStartMs = 0;    // wave editor: start of its selection
};

class CPlayerHost : public QObject {
 public:
  // The host belongs to the thread that makes it: the user-interface thread.
  CPlayerHost();
  ~CPlayerHost() override;

  // User-interface thread: keeps the snapshot current.
  void SetSnapshot(const PlayerSnapshot& snapshot);
  template <typename Change>
  void UpdateSnapshot(Change&& change) {
    std::lock_guard lock(m_mutex);
    change(m_snapshot);
  }
  // Any thread: a copy of the snapshot.
  virtual PlayerSnapshot Snapshot() const;

  // Play state 1 playing, 4 paused, 0 stopped, reported by the player's
  // calls on the user-interface thread.
  virtual void SetPlayState(int /*state*/) {}
  // The worker's reports, handled on the user-interface thread.
  virtual void SetPlayPosition(int /*second*/, int /*left*/, int /*right*/) {}
  // Playback ended by itself (its end, a limit, a skip request, a failed
  // start).
  virtual void PlayerStopped() {}
  // A box the worker could not show; by default shown here.
  virtual void ShowPlayerMessage(const orv::MessageBoxRequest& request);
  // The wave editor: the play position after a seek, and the view's state
  // when its playback stopped.
  virtual void SyncPlayClock(int /*ms*/) {}
  virtual void SetViewPlayState(int /*state*/) {}

  // Any thread: queue a report to the user-interface thread.
  void QueuePosition(int second, int left, int right);
  void QueueStopped();
  void QueueMessage(const orv::MessageBoxRequest& request);
  void QueueSyncPlayClock(int ms);
  void QueueViewPlayState(int state);

 protected:
  bool event(QEvent* event) override;

 private:
  class Report;
  mutable std::mutex m_mutex;
  PlayerSnapshot m_snapshot;
};
