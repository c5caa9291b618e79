// The speakers' volume and mute as the program shows them: percent of the
// master volume control's range, and the eleven volume steps of the
// sliders (step k is k x 9 + 1 percent, step 11 is 100 percent). Reading
// rounds to the nearest percent, writing truncates, so that a step set
// reads back as the same step. User-interface thread only.
//
// Without a mixer, its speakers line or a control, every function answers 0
// (step 0, not muted) and shows nothing; the mixer is looked for again on
// the next call.
#pragma once

// 1 when the mixer can be used (looked for on every call until found).
int OpenMixer();
// 1 when the control is there. A volume control whose range is empty
// counts as missing.
int FindMuteControl();
int FindVolumeControl();
// 1 and the percent (0 to 100); 0 when the volume cannot be read.
int GetMasterVolume(unsigned& percent);
// The volume step (0..11) a speaker volume in percent has reached: the
// highest step whose level (step x 9 + 1 %) it is at or above.
int VolumeStepOf(unsigned percent);
// Sets minimum + (maximum - minimum) x percent / 100 (percent above 100
// is 100); 1 on success.
int SetMasterVolume(unsigned percent);
// 1 and the state (nonzero muted); 0 when it cannot be read.
int GetMasterMute(int& muted);
int SetMasterMute(int muted);

class CVolumeMixer {
 public:
  static CVolumeMixer& GetInstance();
  virtual ~CVolumeMixer() = default;

  // (percent - 1) / 9 truncated, 0 when below 0 or unreadable.
  int GetVolumeStep();
  // One step up (at most step 11) or down (steps 1 and 0 give 0 percent);
  // on success the speakers are unmuted. Nothing when the volume cannot
  // be read.
  void VolumeUp();
  void VolumeDown();
  // Inverts the mute. The temporary-mute flag marks a mute the player made
  // to run out a paused buffer: a set flag is cleared, else it is set when
  // `temporary` is nonzero.
  void ToggleMute(int temporary);
  // 1 when muted, 0 otherwise or when unreadable.
  int GetMute();
  int IsTemporarilyMuted() const { return m_bOwnMute; }

  // Clears the temporary-mute flag (tests).
  void ResetForTest() { m_bOwnMute = 0; }

 private:
  int m_bOwnMute = 0;
};
