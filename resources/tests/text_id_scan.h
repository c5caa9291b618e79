// Finds the text ids the C++ sources name, as a lint does: it reads the
// sources (comments, strings and preprocessor lines left out) and takes the
// ids from the ways the code names them:
// - the resource calls LoadStr(id), String(id), ShowMessageBoxId(id, ...)
//   and MessageIdError(id);
// - every function or named lambda that hands one of its whole-number
//   parameters, or a sum of them and constants, to one of those (or to
//   another such function) becomes one more such call, for the files that
//   see it (its own file, and the includers of its header when that header
//   declares it): ShowErrorMessage(id), DialogText(template, control), ...;
// - functions that only return a sum of their parameters and constants
//   (DialogTextId, MenuTextId, ...) are worked out where they are called;
// - an argument counts when it is a number, a named constant (constexpr or
//   const, at any scope, or an enumerator), a sum or product of those, or a
//   choice `c ? a : b` of them (both are named); anything that depends on a
//   variable is not a name of an id and is passed over;
// - a constant named kMsg... is a message id wherever it is used.
// Each id is checked in the string tables of the module whose code names it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace textids {

// The program or library whose string tables a source file's texts come from.
// Any: a string of a module the code loads itself (texts.String(id)), which
// may be any of them.
enum class Module { Main, Talvex, Tapewell, Notavox, Any };
const char* ModuleName(Module module);
// The modules a source file (its path from the source root) runs in.
std::vector<Module> ModulesOf(const std::string& path);

// One id as the code names it.
struct NamedId {
  int64_t id;
  Module module;
  std::string where;  // file:line
  std::string how;    // the call or constant that names it
};

// The sources by path from the source root (".cpp" and ".h").
using Sources = std::map<std::string, std::string>;
// Every id the sources name, once per module and id (the first place).
std::vector<NamedId> ScanTextIds(const Sources& sources);

// Reads the sources under root, leaving out tests, fuzz targets,
// benchmarks and build folders.
Sources ReadSources(const std::string& root);

}  // namespace textids
