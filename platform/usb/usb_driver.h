// The recorder's USB driver as the transport sees it: find the recorder's
// device interface, open its two pipes as handles, send requests and read
// status through control codes, and move data with pipe reads and writes
// (a write of 0 bytes is a zero-length packet).
//
// No recorder driver exists on Linux. The driver the program talks to is a
// simulated recorder when one is installed (tests) or named by the setting
// (see UsbDriver()); otherwise a driver that finds no device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// A handle of an opened interface or pipe; kInvalidUsbHandle when closed.
using UsbHandle = int;
constexpr UsbHandle kInvalidUsbHandle = -1;

// The driver's device-interface class: the recorder's interfaces are
// enumerated under it.
inline constexpr char kRecorderInterfaceClass[] = "{5c2f3a8e-6b1d-4e27-9a40-7d3e0f1b8c62}";

// Pipe names, appended to an interface path.
inline constexpr char kReadPipeName[] = "/if000pipe000";   // control codes and reads
inline constexpr char kWritePipeName[] = "/if000pipe001";  // bulk writes

// Control codes.
enum UsbControlCode : uint32_t {
  kUsbSendRequest = 0x220010,  // request in, no output
  kUsbReadStatus = 0x22000C,   // request (command 0x83) in, 2 status bytes out
  kUsbPing = 0x220018,         // no input, 4 bytes out: presence test
};

class IUsbDriver {
 public:
  virtual ~IUsbDriver() = default;

  // Paths of the present device interfaces of `interfaceClass`, in
  // enumeration order; empty when no device is there.
  virtual std::vector<std::string> EnumerateInterfaces(const std::string& interfaceClass) = 0;
  // Opens an interface path, or an interface path followed by a pipe name,
  // for reading and writing (shared, existing only). kInvalidUsbHandle
  // when it does not open.
  virtual UsbHandle Open(const std::string& path) = 0;
  virtual void Close(UsbHandle handle) = 0;
  // Device I/O control: `in` holds the request (may be empty), up to
  // `outSize` bytes come back into `out` and `*returned` tells how many.
  // False when the call failed.
  virtual bool Control(UsbHandle handle, uint32_t code, const uint8_t* in, size_t inSize,
                       uint8_t* out, size_t outSize, size_t* returned) = 0;
  // Reads up to `size` bytes from a pipe into `buffer`; `*got` tells how
  // many came. False when the read failed.
  virtual bool Read(UsbHandle handle, uint8_t* buffer, size_t size, size_t* got) = 0;
  // Writes one packet on a pipe; `size` 0 writes a zero-length packet.
  // False when the write failed.
  virtual bool Write(UsbHandle handle, const uint8_t* data, size_t size, size_t* written) = 0;
};

// "The device": the installed driver if a test installed one; else a
// simulated recorder built from the description file the setting names
// (environment variable ORV_RECORDER_SIMULATOR, else profile section
// "Recorder", value "Simulator"); else a driver that finds no device.
// The choice from the setting is made once per process.
IUsbDriver& UsbDriver();
// Installs a driver (null restores the default choice). Returns the one before.
IUsbDriver* SetUsbDriver(IUsbDriver* driver);

// Installs a driver for the lifetime of a scope.
class ScopedUsbDriver {
 public:
  explicit ScopedUsbDriver(IUsbDriver* driver) : previous_(SetUsbDriver(driver)) {}
  ~ScopedUsbDriver() { SetUsbDriver(previous_); }
  ScopedUsbDriver(const ScopedUsbDriver&) = delete;
  ScopedUsbDriver& operator=(const ScopedUsbDriver&) = delete;

 private:
  IUsbDriver* previous_;
};

}  // namespace orv
