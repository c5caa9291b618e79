// The recorder library's resource chain: its language bundle first, then
// the main program's language and common bundles (the shared button and
// counter art, the player's tool tips), then the English versions.
#pragma once
#include <string>

namespace orv {
class ResourceModule;
}

// `bundlePath` is ".../resources/<Language>/Halvorine_TapewellRes.rcc";
// an empty path means English beside the program. The bundles are added
// after any the module holds. False when nothing could be loaded.
bool LoadRecorderResources(orv::ResourceModule& module, const std::string& bundlePath);
