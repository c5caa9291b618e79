#include "platform/usb/usb_driver.h"

#include <atomic>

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

}  // namespace

IUsbDriver& UsbDriver() {
  if (IUsbDriver* installed = g_installed.load()) return *installed;
  static NoDeviceDriver none;
  return none;
}

IUsbDriver* SetUsbDriver(IUsbDriver* driver) { return g_installed.exchange(driver); }

}  // namespace orv
