/*
 * Turns the master control's raw volume into percent and slider steps and back, and switches its
 * mute. The free functions ask for the mixer anew on each call and answer 0 when it or the control
 * is missing. CVolumeMixer builds on them: it reads the percent, maps it to a step, moves by one
 * step and writes the new percent. Its only own state is the temporary-mute flag, kept apart from
 * the mixer's mute.
 */
#include "media/playback/volume_mixer.h"

#include <algorithm>
#include <cstdint>

#include "platform/mixer/mixer.h"

namespace {

constexpr int kTopStep = 11;

// The volume control's range; false when it is missing or empty (a range
// of 0 has no percent).
bool VolumeRange(orv::MasterMixer& mixer, int64_t& minimum, int64_t& maximum) {
  return mixer.GetVolumeRange(minimum, maximum) && maximum > minimum;
}

unsigned PercentOfStep(int step) { return step >= kTopStep ? 100u : unsigned(step * 9 + 1); }

// The step of the current volume; false when it cannot be read.
bool ReadStep(int& step) {
  unsigned percent = 0;
  if (!GetMasterVolume(percent)) return false;
  step = VolumeStepOf(percent);
  return true;
}

}  // namespace

// The cast comes before the subtraction because an unsigned 0 - 1 would wrap; here -1 / 9
// truncates to 0. 50 percent gives 49 / 9 = step 5.
int VolumeStepOf(unsigned percent) { return std::clamp((int(percent) - 1) / 9, 0, kTopStep); }

int OpenMixer() { return orv::GetMasterMixer() ? 1 : 0; }

int FindMuteControl() {
  auto mixer = orv::GetMasterMixer();
  int muted = 0;
  return mixer && mixer->GetMute(muted) ? 1 : 0;
}

int FindVolumeControl() {
  auto mixer = orv::GetMasterMixer();
  int64_t minimum = 0, maximum = 0;
  return mixer && VolumeRange(*mixer, minimum, maximum) ? 1 : 0;
}

int GetMasterVolume(unsigned& percent) {
  auto mixer = orv::GetMasterMixer();
  int64_t minimum = 0, maximum = 0, value = 0;
  if (!mixer || !VolumeRange(*mixer, minimum, maximum) || !mixer->GetVolume(value)) return 0;
  int64_t range = maximum - minimum;
  int64_t above = std::clamp(value, minimum, maximum) - minimum;
  // Adding half the range rounds to the nearest: with a range of 65535, a value of 6553 gives
  // 688067 / 65535 = 10 percent, where plain division would give 9.
  percent = static_cast<unsigned>((above * 100 + range / 2) / range);
  return 1;
}

int SetMasterVolume(unsigned percent) {
  auto mixer = orv::GetMasterMixer();
  int64_t minimum = 0, maximum = 0;
  if (!mixer || !VolumeRange(*mixer, minimum, maximum)) return 0;
  int64_t value = minimum + (maximum - minimum) * std::min(percent, 100u) / 100;
  return mixer->SetVolume(value) ? 1 : 0;
}

int GetMasterMute(int& muted) {
  auto mixer = orv::GetMasterMixer();
  return mixer && mixer->GetMute(muted) ? 1 : 0;
}

int SetMasterMute(int muted) {
  auto mixer = orv::GetMasterMixer();
  return mixer && mixer->SetMute(muted) ? 1 : 0;
}

CVolumeMixer& CVolumeMixer::GetInstance() {
  static CVolumeMixer mixer;
  return mixer;
}

int CVolumeMixer::GetVolumeStep() {
  int step = 0;
  return ReadStep(step) ? step : 0;
}

void CVolumeMixer::VolumeUp() {
  int step = 0;
  if (!ReadStep(step)) return;
  // The unmute waits for a successful write, so a failed one leaves the mute alone.
  if (SetMasterVolume(PercentOfStep(std::min(step + 1, kTopStep)))) SetMasterMute(0);
}

void CVolumeMixer::VolumeDown() {
  int step = 0;
  if (!ReadStep(step)) return;
  // Step 1 goes to 0 percent, not to the 1 percent that PercentOfStep gives for step 0.
  if (SetMasterVolume(step <= 1 ? 0u : PercentOfStep(step - 1))) SetMasterMute(0);
}

void CVolumeMixer::ToggleMute(int temporary) {
  if (m_bOwnMute)
    m_bOwnMute = 0;
  else if (temporary)
    m_bOwnMute = 1;
  int muted = 0;
  if (GetMasterMute(muted)) SetMasterMute(muted ? 0 : 1);
}

int CVolumeMixer::GetMute() {
  int muted = 0;
  return GetMasterMute(muted) && muted ? 1 : 0;
}
