// The default output device through PortAudio, and the choice of device.
#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/sound/loop_renderer.h"
#include "platform/sound/sound.h"

namespace orv {
namespace {

// ALSA reports every missing card on standard error while PortAudio looks
// for devices; a machine without sound is not an error here.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Plays the ring through a stream that runs from Open until destruction; playing_ only decides
// whether the callback renders the loop or silence. Format and rate differences are left to the
// renderer, so the stream itself is always float.
class PortAudioBuffer : public SoundBuffer {
 public:
  PortAudioBuffer(const PcmFormat& format, uint32_t bytes, int deviceRate, int deviceChannels)
      : SoundBuffer(format, bytes), renderer_(format, deviceRate, deviceChannels), channels_(deviceChannels) {}

  // Closing the stream ends the callbacks before the renderer and the ring they use are destroyed.
  ~PortAudioBuffer() override {
    if (stream_) {
      Pa_AbortStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  // Opens and starts the stream; it plays silence until Play.
  bool Open(PaDeviceIndex device, int deviceRate) {
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = channels_;
    out.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    // In seconds. The high setting trades delay for fewer dropouts.
    out.suggestedLatency = info ? info->defaultHighOutputLatency : 0.1;
    if (Pa_OpenStream(&stream_, nullptr, &out, deviceRate, paFramesPerBufferUnspecified, paNoFlag, &Callback, this) !=
        paNoError) {
      stream_ = nullptr;
      return false;
    }
    // If starting fails stream_ stays set, so the destructor still closes it.
    return Pa_StartStream(stream_) == paNoError;
  }

 private:
  static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioBuffer*>(user);
    auto* out = static_cast<float*>(output);
    // Held from reading the cursor until it has been advanced, so that no other holder of the
    // mutex can move it or stop playback in between.
    std::lock_guard lock(self->mutex_);
    if (!self->playing_) {
      // The output has to be filled in either case; zero bytes are silence in float samples.
      std::memset(out, 0, frames * self->channels_ * sizeof(float));
      return paContinue;
    }
    uint32_t moved = self->renderer_.Render(self->memory_.data(), self->Size(), self->cursor_, out, frames);
    // A move can exceed the whole loop when the loop is short, so it is made in steps smaller than
    // the ring. With 1000 bytes and a move of 2500, the steps are 999, 999 and 502.
    while (moved > 0) {
      uint32_t step = std::min(moved, self->Size() - 1);
      self->AdvanceLocked(step);
      moved -= step;
    }
    return paContinue;
  }

  // Keeps the fraction of a source frame from one callback to the next, so playback has no jump
  // where they meet.
  LoopRenderer renderer_;
  int channels_;
  PaStream* stream_ = nullptr;
};

class PortAudioDevice : public SoundDevice {
 public:
  explicit PortAudioDevice(PaDeviceIndex device) : device_(device) {}

  std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) override {
    if (!format.IsValid() || bytes == 0 || bytes % format.BlockAlign() != 0) return nullptr;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device_);
    int fallbackRate = info ? static_cast<int>(info->defaultSampleRate) : 48000;
    // The buffer's own rate and channels where the device takes them; else
    // the device's rate (resampled here), else two channels.
    const int tries[4][2] = {{format.sampleRate, format.channels},
                             {fallbackRate, format.channels},
                             {format.sampleRate, 2},
                             {fallbackRate, 2}};
    // The first pair that is both reported as supported and really opens is used; a buffer that
    // fails to open is destroyed and the next pair tried. Mono at 22050 Hz on an output that takes
    // only stereo at its default 48000 Hz gets through on the fourth.
    for (const auto& [rate, channels] : tries) {
      PaStreamParameters out{};
      out.device = device_;
      out.channelCount = channels;
      out.sampleFormat = paFloat32;
      out.suggestedLatency = info ? info->defaultHighOutputLatency : 0.1;
      if (Pa_IsFormatSupported(nullptr, &out, rate) != paFormatIsSupported) continue;
      auto buffer = std::make_unique<PortAudioBuffer>(format, bytes, rate, channels);
      if (buffer->Open(device_, rate)) return buffer;
    }
    // No output opens: the caller tells the user.
    return nullptr;
  }

 private:
  PaDeviceIndex device_;
};

// Guards both the installed device and the opener.
std::mutex g_mutex;
std::shared_ptr<SoundDevice> g_installed;
SoundOutputOpener g_opener;

std::shared_ptr<SoundDevice> PacedNullDevice() {
  // Played bytes are not kept, because this device lasts as long as the process and the record
  // would keep growing.
  static auto device = std::make_shared<NullSoundDevice>(NullSoundDevice::Pacing::kPaced, false);
  return device;
}

// The default output through PortAudio, set up once and kept for the
// process; null when the machine has none.
std::shared_ptr<SoundDevice> PortAudioOutput() {
  static std::shared_ptr<SoundDevice> device = []() -> std::shared_ptr<SoundDevice> {
    // Has to come before Pa_Initialize, during which ALSA reports the cards it misses.
    snd_lib_error_set_handler(&QuietAlsa);
    // A null result is kept too, so the set-up is not tried again.
    if (Pa_Initialize() != paNoError) return nullptr;
    PaDeviceIndex index = Pa_GetDefaultOutputDevice();
    if (index == paNoDevice) return nullptr;
    return std::make_shared<PortAudioDevice>(index);
  }();
  return device;
}

// Asks the opener first, then the environment, then PortAudio.
std::shared_ptr<SoundDevice> DefaultDevice() {
  SoundOutputOpener opener;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that it is called without the lock; an opener that itself sets a device or an
    // opener would otherwise deadlock.
    opener = g_opener;
  }
  // The opener's answer is final: a null from it does not fall through to PortAudio.
  if (opener) return opener();
  const char* choice = std::getenv("ORV_SOUND");
  if (choice && std::strcmp(choice, "null") == 0) return PacedNullDevice();
  return PortAudioOutput();
}

}  // namespace

// An installed device comes before the opener and every default.
std::shared_ptr<SoundDevice> OpenSoundDevice() {
  {
    std::lock_guard lock(g_mutex);
    if (g_installed) return g_installed;
  }
  return DefaultDevice();
}

// The former device leaves through the return value, so it is not destroyed while the lock is
// held. Null brings the default choice back.
std::shared_ptr<SoundDevice> SetSoundDevice(std::shared_ptr<SoundDevice> device) {
  std::lock_guard lock(g_mutex);
  std::swap(g_installed, device);
  return device;
}

// Swaps like SetSoundDevice. An empty opener hands the choice back to the environment and
// PortAudio; devices already opened are not touched.
SoundOutputOpener SetSoundOutputOpener(SoundOutputOpener opener) {
  std::lock_guard lock(g_mutex);
  std::swap(g_opener, opener);
  return opener;
}

}  // namespace orv
