// What the wave editor's widget tests run in: playback goes to a null
// device on a clock that moves only when told, and the speakers are a
// mixer in memory.
#pragma once
#include <memory>

#include "platform/clock/clock.h"
#include "platform/mixer/mixer.h"
#include "platform/sound/sound.h"

namespace waveedit::test {

struct EditorTestEnv {
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  orv::ManualClock clock{1000000};
  orv::ScopedClock scopedClock{&clock};
  orv::ScopedMasterMixer mixer{std::make_shared<orv::MemoryMixer>()};
};

}  // namespace waveedit::test
