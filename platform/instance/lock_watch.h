// Whether a named lock is held, followed as it changes instead of asked
// again and again: the lock folder is watched for a holder taking the lock
// (NamedLock marks its file when it takes it) and for a holder letting it go
// (its descriptor closed, however the holder ended). Asking the lock itself
// makes neither event, so the watch never wakes itself.
#pragma once
#include <QObject>
#include <string>

class QSocketNotifier;

namespace orv {

class LockWatch : public QObject {
  Q_OBJECT
 public:
  explicit LockWatch(const std::string& name, QObject* parent = nullptr);
  ~LockWatch() override;

  // Whether some holder has the lock, as last seen. Without a watch (the
  // folder cannot be watched) every call asks the lock.
  bool IsHeld() const;
  // Whether the folder is watched.
  bool watching() const { return fd_ >= 0; }

 signals:
  void heldChanged(bool held);

 private:
  void OnEvents();
  void Look();
  std::string name_, file_;
  int fd_ = -1;
  bool held_ = false;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orv
