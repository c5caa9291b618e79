#include "platform/usb/usb_driver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/settings/settings.h"
#include "platform/usb/simulated_recorder.h"

namespace orv {
namespace {

// No recorder driver on this system: nothing is ever found or opened.
class NoDeviceDriver : public IUsbDriver {
 public:
  std::vector<std::string> EnumerateInterfaces(const std::string&) override { return {}; }
  UsbHandle Open(const std::string&) override { return kInvalidUsbHandle; }
  void Close(UsbHandle) override {}
  bool Control(UsbHandle, uint32_t, const uint8_t*, size_t, uint8_t*, size_t, size_t* returned) override {
    if (returned) *returned = 0;
    return false;
  }
  bool Read(UsbHandle, uint8_t*, size_t, size_t* got) override {
    if (got) *got = 0;
    return false;
  }
  bool Write(UsbHandle, const uint8_t*, size_t, size_t* written) override {
    if (written) *written = 0;
    return false;
  }
};

std::atomic<IUsbDriver*> g_installed{nullptr};

std::string SimulatorSetting() {
  // A variable that is set but empty counts as unset, so the profile value is used.
  if (const char* env = std::getenv("ORV_RECORDER_SIMULATOR"); env && *env) return env;
  return GetProfileString("Recorder", "Simulator");
}

}  // namespace

IUsbDriver& UsbDriver() {
  // Looked up on each call, so installing or removing a driver takes effect at the next call and
  // leaves the default choice untouched.
  if (IUsbDriver* installed = g_installed.load()) return *installed;
  static std::once_flag once;
  static std::unique_ptr<IUsbDriver> chosen;
  std::call_once(once, [] {
    if (std::string path = SimulatorSetting(); !path.empty()) {
      std::string error;
      chosen = LoadSimulatedRecorder(path, &error);
      if (!chosen) std::fprintf(stderr, "Simulated recorder not started: %s\n", error.c_str());
    }
    // A description that fails to load also ends here, and call_once keeps that result: the load
    // is not tried again.
    if (!chosen) chosen = std::make_unique<NoDeviceDriver>();
  });
  return *chosen;
}

IUsbDriver* SetUsbDriver(IUsbDriver* driver) { return g_installed.exchange(driver); }

}  // namespace orv
