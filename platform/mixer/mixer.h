// The speakers' master volume and mute: ALSA's simple mixer control
// "Master" of the default card; an in-memory mixer where there is none (and
// when ORV_MIXER=memory is set). Raw control values only: the program's
// percent and step scales are worked out above this layer.
#pragma once
#include <cstdint>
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

// The mixer in use: one installed with SetMasterMixer, else ALSA's "Master"
// (opened once and kept), else a process-wide in-memory mixer.
std::shared_ptr<MasterMixer> GetMasterMixer();
// Installs a mixer (null: the default); returns the one before.
std::shared_ptr<MasterMixer> SetMasterMixer(std::shared_ptr<MasterMixer> mixer);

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
