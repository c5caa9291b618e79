// Folder trees deeper than any path, for tests of code that must remove them.
#pragma once
#include <string>

namespace orv::test {

// Makes `depth` folders named `name`, each inside the one before, below
// `top` (created), through folder handles: the tree can reach far past the
// path limit. False when a folder cannot be made.
bool MakeDeepTree(const std::string& top, int depth, const std::string& name = "d");

}  // namespace orv::test
