/*
 * Turns calls made on the worker into handler calls on the thread the host lives on: a Queue
 * function packs its arguments into a heap-allocated event and posts it, and event() unpacks it
 * there and calls the matching virtual. The settings go the other way as a whole struct, copied in
 * and out under one mutex, so a reader gets no half-changed set.
 */
#include "media/playback/player_host.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

int ReportEventType() {
  // Registered once, on the first call; posting and recognising must use the same number.
  static const int type = QEvent::registerEventType();
  return type;
}

enum class Kind { kPosition, kStopped, kMessage, kSyncClock, kViewState };

}  // namespace

// One report of the worker, carried to the user-interface thread.
class CPlayerHost::Report : public QEvent {
 public:
  Report(Kind kind, int a = 0, int b = 0, int c = 0)
      : QEvent(static_cast<QEvent::Type>(ReportEventType())), kind(kind), a(a), b(b), c(c) {}
  Kind kind;
  int a, b, c;
  orv::MessageBoxRequest message;
};

CPlayerHost::CPlayerHost() = default;

CPlayerHost::~CPlayerHost() = default;

void CPlayerHost::SetSnapshot(const PlayerSnapshot& snapshot) {
  std::lock_guard lock(m_mutex);
  m_snapshot = snapshot;
}

PlayerSnapshot CPlayerHost::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_snapshot;
}

void CPlayerHost::ShowPlayerMessage(const orv::MessageBoxRequest& request) {
  if (!request.caption.empty()) orv::ShowMessageBoxCaption(request.text, request.caption, request.type);
  else orv::ShowMessageBoxText(request.id, request.text, request.type, request.helpId);
}

void CPlayerHost::QueuePosition(int second, int left, int right) {
  // postEvent takes the event over and deletes it after delivery, so it must come from the heap.
  QCoreApplication::postEvent(this, new Report(Kind::kPosition, second, left, right));
}

void CPlayerHost::QueueStopped() { QCoreApplication::postEvent(this, new Report(Kind::kStopped)); }

void CPlayerHost::QueueMessage(const orv::MessageBoxRequest& request) {
  auto* report = new Report(Kind::kMessage);
  // Filled in before posting; afterwards the event may be handled and deleted at any moment.
  report->message = request;
  QCoreApplication::postEvent(this, report);
}

void CPlayerHost::QueueSyncPlayClock(int ms) { QCoreApplication::postEvent(this, new Report(Kind::kSyncClock, ms)); }

void CPlayerHost::QueueViewPlayState(int state) {
  QCoreApplication::postEvent(this, new Report(Kind::kViewState, state));
}

bool CPlayerHost::event(QEvent* event) {
  if (event->type() != ReportEventType()) return QObject::event(event);
  // The registered type number has identified the event as a Report, so this cast needs no runtime
  // check.
  auto* report = static_cast<Report*>(event);
  switch (report->kind) {
    case Kind::kPosition: SetPlayPosition(report->a, report->b, report->c); break;
    case Kind::kStopped: PlayerStopped(); break;
    case Kind::kMessage: ShowPlayerMessage(report->message); break;
    case Kind::kSyncClock: SyncPlayClock(report->a); break;
    case Kind::kViewState: SetViewPlayState(report->a); break;
  }
  return true;
}
