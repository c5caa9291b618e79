/*
 * Reads and sets master volume and mute through one interface with two backings, plain fields in
 * memory and an ALSA mixer element, and decides which of them a caller gets. GetMasterMixer looks
 * at the installed mixer first, then at an opener, the environment and ALSA. What an opener or
 * ALSA finds is cached until another opener is put in. One mutex covers this choice, but not the
 * later calls on the mixer handed out.
 */
#include "platform/mixer/mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orv {

bool MemoryMixer::GetVolumeRange(int64_t& minimum, int64_t& maximum) {
  if (!hasVolume_) return false;
  minimum = minimum_;
  maximum = maximum_;
  return true;
}

bool MemoryMixer::GetVolume(int64_t& value) {
  if (!hasVolume_) return false;
  value = volume_;
  return true;
}

bool MemoryMixer::SetVolume(int64_t value) {
  if (!hasVolume_) return false;
  // Out-of-range values are pulled to the nearest end and still count as set: with a range of 10
  // to 100, 500 stores 100 and 0 stores 10.
  volume_ = std::clamp(value, minimum_, maximum_);
  return true;
}

bool MemoryMixer::GetMute(int& muted) {
  if (!hasMute_) return false;
  muted = muted_;
  return true;
}

bool MemoryMixer::SetMute(int muted) {
  if (!hasMute_) return false;
  // Any nonzero value is stored as 1, so setting 7 reads back as 1.
  muted_ = muted ? 1 : 0;
  return true;
}

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// "Master" of the default card. ALSA's playback switch is on when sound
// passes, so muted is the switch off.
class AlsaMixer : public MasterMixer {
 public:
  ~AlsaMixer() override {
    if (handle_) snd_mixer_close(handle_);
  }

  static std::shared_ptr<AlsaMixer> Open() {
    // ALSA's own handler prints to standard error; since a failed search is repeated, each try
    // would print again.
    snd_lib_error_set_handler(&QuietAlsa);
    auto mixer = std::make_shared<AlsaMixer>();
    if (snd_mixer_open(&mixer->handle_, 0) < 0) {
      mixer->handle_ = nullptr;
      return nullptr;
    }
    // The order matters: load can only find elements once a card is attached and the simple
    // element class is registered. An early return drops the last reference, and the destructor
    // closes the handle.
    if (snd_mixer_attach(mixer->handle_, "default") < 0 || snd_mixer_selem_register(mixer->handle_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer->handle_) < 0)
      return nullptr;
    snd_mixer_selem_id_t* id = nullptr;
    // This is stack memory, gone when Open returns, so there is nothing to free.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    // The element belongs to the handle and is valid only until the handle is closed.
    mixer->element_ = snd_mixer_find_selem(mixer->handle_, id);
    return mixer->element_ ? mixer : nullptr;
  }

  bool GetVolumeRange(int64_t& minimum, int64_t& maximum) override {
    if (!snd_mixer_selem_has_playback_volume(element_)) return false;
    long lo = 0, hi = 0;
    if (snd_mixer_selem_get_playback_volume_range(element_, &lo, &hi) < 0) return false;
    minimum = lo;
    maximum = hi;
    return true;
  }

  bool GetVolume(int64_t& value) override {
    Refresh();
    long v = 0;
    if (!snd_mixer_selem_has_playback_volume(element_) ||
        snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
      return false;
    value = v;
    return true;
  }

  bool SetVolume(int64_t value) override {
    return snd_mixer_selem_has_playback_volume(element_) &&
           snd_mixer_selem_set_playback_volume_all(element_, static_cast<long>(value)) >= 0;
  }

  bool GetMute(int& muted) override {
    Refresh();
    int on = 1;
    if (!snd_mixer_selem_has_playback_switch(element_) ||
        snd_mixer_selem_get_playback_switch(element_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
      return false;
    muted = on ? 0 : 1;
    return true;
  }

  bool SetMute(int muted) override {
    return snd_mixer_selem_has_playback_switch(element_) &&
           snd_mixer_selem_set_playback_switch_all(element_, muted ? 0 : 1) >= 0;
  }

 private:
  // Takes in the changes other programs made since the last look.
  void Refresh() { snd_mixer_handle_events(handle_); }

  snd_mixer_t* handle_ = nullptr;
  snd_mixer_elem_t* element_ = nullptr;
};

std::mutex g_mutex;
std::shared_ptr<MasterMixer> g_installed;
MixerOpener g_opener;
std::shared_ptr<MasterMixer> g_opened;  // the machine's mixer once found

std::shared_ptr<MasterMixer> MemoryChoice() {
  static auto mixer = std::make_shared<MemoryMixer>();
  return mixer;
}

}  // namespace

std::shared_ptr<MasterMixer> GetMasterMixer() {
  // The lock is held while the opener runs, so an opener must not call GetMasterMixer or the two
  // setters: the mutex is not recursive.
  std::unique_lock lock(g_mutex);
  if (g_installed) return g_installed;
  if (!g_opener) {
    const char* choice = std::getenv("ORV_MIXER");
    if (choice && std::strcmp(choice, "memory") == 0) return MemoryChoice();
  }
  // Found once and kept; a failed search is made again on the next call.
  if (!g_opened) g_opened = g_opener ? g_opener() : AlsaMixer::Open();
  return g_opened;
}

std::shared_ptr<MasterMixer> SetMasterMixer(std::shared_ptr<MasterMixer> mixer) {
  std::lock_guard lock(g_mutex);
  std::swap(g_installed, mixer);
  return mixer;
}

MixerOpener SetMixerOpener(MixerOpener opener) {
  std::lock_guard lock(g_mutex);
  std::swap(g_opener, opener);
  // Callers that still hold the old mixer keep it alive; only the next search goes to the new
  // opener.
  g_opened.reset();
  return opener;
}

}  // namespace orv
