#include "services/old_version.h"

#include <unistd.h>

#include "platform/settings/settings.h"

COldVersionRemover& COldVersionRemover::GetInstance() {
  static COldVersionRemover instance;
  return instance;
}

int COldVersionRemover::RegisterExePath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return 0;
  auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Orvatell");
  return key && key->SetString("", "exec", std::string(buffer, static_cast<size_t>(n))) ? 1 : 0;
}

int COldVersionRemover::RunAtStart() {
  // Nothing to remove and no driver to set up; a failed registration does
  // not stop the program (it only matters to the companion programs).
  RegisterExePath();
  return 1;
}
