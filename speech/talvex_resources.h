// The library's own resources: its language bundle, English behind it, its
// art and the common art of the skinned controls, looked up in this module
// only; nothing of the main program's resource state is used or changed.
#pragma once
#include "platform/resources/resources.h"

namespace talvex {
// The chain for a language bundle ("<Language>\\Halvorine_TalvexRes.dll" or
// the path of a bundle file; empty: English), made once per bundle.
orv::ResourceModule& LibraryResources(const char* library);
}  // namespace talvex
