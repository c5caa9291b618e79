// The speakers' master volume and mute: ALSA's simple mixer control
// "Master" of the default card, or none where the machine has none. An
// in-memory mixer stands in only when chosen: installed by a test, or with
// ORV_MIXER=memory. Raw control values only: the program's percent and step
// scales are worked out above this layer.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

class MasterMixer {
 public:
  virtual ~MasterMixer() = default;
  // The volume control's range; false when there is no volume control.
  virtual bool GetVolumeRange(int64_t& minimum, int64_t& maximum) = 0;
  virtual bool GetVolume(int64_t& value) = 0;
  // Sets every channel of the control to the value.
  virtual bool SetVolume(int64_t value) = 0;
  // Nonzero when muted; false when there is no mute control.
  virtual bool GetMute(int& muted) = 0;
  virtual bool SetMute(int muted) = 0;
};

// A mixer that keeps its values in memory. Either control can be left out,
// as a card may lack it.
class MemoryMixer : public MasterMixer {
 public:
  explicit MemoryMixer(int64_t minimum = 0, int64_t maximum = 65535, int64_t volume = 65535)
      : minimum_(minimum), maximum_(maximum), volume_(volume) {}

  bool GetVolumeRange(int64_t& minimum, int64_t& maximum) override;
  bool GetVolume(int64_t& value) override;
  bool SetVolume(int64_t value) override;
  bool GetMute(int& muted) override;
  bool SetMute(int muted) override;

  void SetHasVolume(bool has) { hasVolume_ = has; }
  void SetHasMute(bool has) { hasMute_ = has; }
  int64_t Volume() const { return volume_; }
  int Muted() const { return muted_; }

 private:
  int64_t minimum_, maximum_, volume_;
  int muted_ = 0;
  bool hasVolume_ = true, hasMute_ = true;
};

// The mixer in use: one installed with SetMasterMixer, else the machine's
// (what an installed opener gives, else a process-wide in-memory mixer when
// ORV_MIXER=memory, else ALSA's "Master"), found once and kept; null while
// there is none, and the search is made again on the next call.
std::shared_ptr<MasterMixer> GetMasterMixer();
// Installs a mixer (null: the default); returns the one before.
std::shared_ptr<MasterMixer> SetMasterMixer(std::shared_ptr<MasterMixer> mixer);

// How the machine's mixer is opened (ALSA's "Master" when empty; an
// installed opener also takes the place of ORV_MIXER). Tests put in one that
// finds nothing, as on a machine without a sound card. Installing one drops
// the mixer found before. Returns the one before.
using MixerOpener = std::function<std::shared_ptr<MasterMixer>()>;
MixerOpener SetMixerOpener(MixerOpener opener);

class ScopedMixerOpener {
 public:
  explicit ScopedMixerOpener(MixerOpener opener) : previous_(SetMixerOpener(std::move(opener))) {}
  ~ScopedMixerOpener() { SetMixerOpener(std::move(previous_)); }
  ScopedMixerOpener(const ScopedMixerOpener&) = delete;
  ScopedMixerOpener& operator=(const ScopedMixerOpener&) = delete;

 private:
  MixerOpener previous_;
};

class ScopedMasterMixer {
 public:
  explicit ScopedMasterMixer(std::shared_ptr<MasterMixer> mixer) : previous_(SetMasterMixer(std::move(mixer))) {}
  ~ScopedMasterMixer() { SetMasterMixer(std::move(previous_)); }
  ScopedMasterMixer(const ScopedMasterMixer&) = delete;
  ScopedMasterMixer& operator=(const ScopedMasterMixer&) = delete;

 private:
  std::shared_ptr<MasterMixer> previous_;
};

}  // namespace orv
