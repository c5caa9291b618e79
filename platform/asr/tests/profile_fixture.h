// Profile fixtures for the programs' start-up tests.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "platform/asr/asr.h"
#include "platform/asr/profile_swap.h"

namespace asrfix {

// A profile of that name whose replacement (by a copy of itself) was cut
// short as soon as its token had made way: until the swap is settled no
// token of its id is in place. Its id.
inline std::string LeaveHalfSwappedProfile(const std::string& name) {
  using orv::asr::ProfileStore;
  const std::string id = ProfileStore::Create();
  ProfileStore::SetValue(id, "Default", name);
  orv::asr::ProfileSwap swap;
  const std::string key = orv::asr::ProfileKeyPath(id);
  const QString token = QString::fromStdString(swap.StagedPath(key) + "/token.ini");
  QDir().mkpath(QFileInfo(token).absolutePath());
  QFile::copy(QString::fromStdString(ProfileStore::TokenFile(id)), token);
  swap.MoveAside(key);
  swap.MoveIn(key);
  orv::asr::SetProfileSwapStepHook([id] { return ProfileStore::Exists(id); });
  swap.Commit();
  orv::asr::SetProfileSwapStepHook(nullptr);
  return id;
}

}  // namespace asrfix
