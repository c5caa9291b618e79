// The default input through PortAudio, and the choice of capture device.
#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sound/capture/capture.h"

namespace orv {
namespace {

// Takes ALSA's error messages and drops them, so that looking for devices prints nothing.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// PortAudio's callback hands its input straight to the ring: one copy, no
// lock, no allocation.
class PortAudioCaptureBuffer : public CaptureBuffer {
 public:
  PortAudioCaptureBuffer(const PcmFormat& format, uint32_t bytes, PaDeviceIndex device)
      : CaptureBuffer(format, bytes), device_(device) {}
  // The stream is closed here, while the ring in the base class still exists, because the callback
  // writes into it. Clearing the flag first makes a callback in between discard its input.
  ~PortAudioCaptureBuffer() override {
    SetCapturing(false);
    if (stream_) {
      Pa_AbortStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  // Opens the stream without starting it. After a failure stream_ is null, which makes Start fail
  // and the destructor skip the close.
  bool Open() {
    PaStreamParameters in{};
    in.device = device_;
    in.channelCount = Format().channels;
    // The stream uses the buffer's own sample size and channel count, so the callback can pass its
    // bytes on unconverted.
    in.sampleFormat = Format().bitsPerSample == 8 ? paUInt8 : paInt16;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    in.suggestedLatency = info ? info->defaultHighInputLatency : 0.1;
    if (Pa_OpenStream(&stream_, &in, nullptr, Format().sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                      &Callback, this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    return true;
  }

  bool Start() override {
    if (!stream_) return false;
    if (IsCapturing()) return true;
    // Set before the stream starts, so the first callback's input is not dropped; taken back if
    // starting fails.
    SetCapturing(true);
    if (Pa_StartStream(stream_) != paNoError) {
      SetCapturing(false);
      return false;
    }
    return true;
  }

  void Stop() override {
    if (!stream_) return;
    // Cleared first, so callbacks that run while Pa_StopStream waits write nothing. Bytes already
    // in the ring stay there for the reader.
    SetCapturing(false);
    Pa_StopStream(stream_);
  }

 private:
  // Runs on PortAudio's thread. It returns paContinue even when not capturing, leaving Stop to end
  // the stream. Frames become bytes by the block size: 512 frames of 16-bit stereo are 2048 bytes.
  static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioCaptureBuffer*>(user);
    if (self->IsCapturing())
      self->Write(static_cast<const uint8_t*>(input),
                  static_cast<uint32_t>(frames * static_cast<unsigned long>(self->Format().BlockAlign())));
    return paContinue;
  }

  PaDeviceIndex device_;
  PaStream* stream_ = nullptr;
};

class PortAudioCaptureDevice : public CaptureDevice {
 public:
  explicit PortAudioCaptureDevice(PaDeviceIndex device) : device_(device) {}

  std::unique_ptr<CaptureBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) override {
    // The ring must hold whole frames, so that no frame is split where it wraps.
    if (!format.IsValid() || bytes == 0 || bytes % format.BlockAlign() != 0) return nullptr;
    auto buffer = std::make_unique<PortAudioCaptureBuffer>(format, bytes, device_);
    if (!buffer->Open()) return nullptr;
    return buffer;
  }

 private:
  PaDeviceIndex device_;
};

// Guards g_installed alone; the default devices are function statics, which the language
// initialises once even with several threads.
std::mutex g_mutex;
std::shared_ptr<CaptureDevice> g_installed;

// The environment is read at each call, but each device is made at its first use and then kept. A
// failed set-up is kept as well: an input plugged in later is not found by this process.
std::shared_ptr<CaptureDevice> DefaultDevice() {
  const char* choice = std::getenv("ORV_SOUND");
  if (choice && std::strcmp(choice, "null") == 0) {
    static auto device = std::make_shared<NullCaptureDevice>(NullCaptureDevice::Pacing::kPaced);
    return device;
  }
  static std::shared_ptr<CaptureDevice> device = []() -> std::shared_ptr<CaptureDevice> {
    // Set before Pa_Initialize, which is when ALSA gets probed.
    snd_lib_error_set_handler(&QuietAlsa);
    if (Pa_Initialize() != paNoError) return nullptr;
    PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice) return nullptr;
    return std::make_shared<PortAudioCaptureDevice>(index);
  }();
  return device;
}

}  // namespace

// An installed device comes before the environment's choice. The lock is dropped before the
// default is made, since PortAudio's set-up can take long.
std::shared_ptr<CaptureDevice> OpenCaptureDevice() {
  {
    std::lock_guard lock(g_mutex);
    if (g_installed) return g_installed;
  }
  return DefaultDevice();
}

namespace {
// PortAudio's devices with input, by index (none before it is initialised).
std::vector<std::pair<PaDeviceIndex, std::string>> Inputs() {
  std::vector<std::pair<PaDeviceIndex, std::string>> inputs;
  // Pa_GetDeviceCount is negative on an error, and then the loop does not run.
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
    if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && info->maxInputChannels > 0 && info->name)
      inputs.emplace_back(i, info->name);
  return inputs;
}
}  // namespace

std::vector<std::string> ListCaptureDevices() {
  std::vector<std::string> names;
  const char* choice = std::getenv("ORV_SOUND");
  // The call to DefaultDevice also initialises PortAudio, without which Inputs would find nothing.
  // A machine with no default input gives an empty list.
  if ((choice && std::strcmp(choice, "null") == 0) || !DefaultDevice()) return names;
  for (const auto& input : Inputs()) names.push_back(input.second);
  return names;
}

std::shared_ptr<CaptureDevice> OpenCaptureDevice(const std::string& name) {
  // Called before the name is looked at, because it sets PortAudio up for Inputs below.
  std::shared_ptr<CaptureDevice> device = OpenCaptureDevice();
  if (name.empty() || !device) return device;
  {
    std::lock_guard lock(g_mutex);
    // An installed device wins over any name.
    if (g_installed) return g_installed;
  }
  // The first input with the name is taken, as a new device object for each call. An unknown name
  // falls back to the default.
  for (const auto& input : Inputs())
    if (input.second == name) return std::make_shared<PortAudioCaptureDevice>(input.first);
  return device;
}

// Hands back the device installed before, so a caller can restore it; null takes the installed one
// away.
std::shared_ptr<CaptureDevice> SetCaptureDevice(std::shared_ptr<CaptureDevice> device) {
  std::lock_guard lock(g_mutex);
  std::swap(g_installed, device);
  return device;
}

}  // namespace orv
