// A private home for a test or fuzz run, so that it never touches the
// user's settings or files.
#pragma once
#include <string>

namespace orv::test {

// Makes <temp>/<prefix>-XXXXXX with config, data, cache, runtime, home and
// tmp folders (private to the user) and points HOME, the XDG folders,
// TMPDIR and the offscreen platform at them. Its path; "" when it cannot
// be made.
std::string MakePrivateHome(const std::string& prefix);
// Removes a folder tree, whatever permissions were left on it.
void RemoveTree(const std::string& path);

}  // namespace orv::test
