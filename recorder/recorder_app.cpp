/*
 * Gives access to the library's stored settings through one key, opened when the application
 * object is built. Without a key, reads give the fallback value and writes return false.
 * StringNumber is separate: it turns a resource string into a number.
 */
#include "recorder/recorder_app.h"

#include <cstdlib>

#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

CRecorderApp& CRecorderApp::GetInstance() {
  static CRecorderApp app;
  return app;
}

CRecorderApp::CRecorderApp() : m_key(orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, kKey)) {}

CRecorderApp::~CRecorderApp() = default;

int CRecorderApp::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const {
  auto value = m_key ? m_key->GetInt(section, entry) : std::nullopt;
  return value ? static_cast<int>(*value) : defaultValue;
}

std::string CRecorderApp::GetProfileString(const std::string& section, const std::string& entry) const {
  auto value = m_key ? m_key->GetString(section, entry) : std::nullopt;
  // A missing entry and a stored empty string give the same result.
  return value ? *value : std::string();
}

bool CRecorderApp::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  return m_key && m_key->SetInt(section, entry, value);
}

int StringNumber(int id) { return std::atoi(orv::LoadStr(id).c_str()); }
