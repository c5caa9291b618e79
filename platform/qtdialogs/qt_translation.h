// Qt's own texts (its file dialogs, the buttons of plain message boxes) in
// the interface language. QtCore only: the language manager of the engine
// build installs it too.
#pragma once
#include <string>

namespace orv {

// Installs Qt's translation of its own texts for the interface language
// named by its folder ("Japanese", "German", ...), replacing the one
// installed before; English, or a language Qt has no translation for,
// leaves Qt's texts English. True when Qt's texts now follow the language.
// The few texts Qt's translation lacks (the file dialog's types: drive,
// folder, unknown) come from the current resources (`LoadStr`), which are
// to be the language's already.
bool InstallQtTranslation(const std::string& languageFolder);

// The language whose Qt texts are installed ("English" when none is).
std::string InstalledQtTranslation();

}  // namespace orv
