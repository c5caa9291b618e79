// The main window's service commands: mail packages, the card-folder list,
// the options, the maker's web page and the update check. The view asks
// here whether such a command is enabled and hands it over to run.
#pragma once

class CVoiceExplorer;
class QWidget;

namespace shellsvc {

// Whether the command is one of the services'; *enabled tells whether it
// can run now.
bool IsServiceCommand(int id, CVoiceExplorer& explorer, bool* enabled);
// Runs a service command; false when the command is not one of them.
bool RunServiceCommand(int id, CVoiceExplorer& explorer, QWidget* parent);
// The view was made, or is going: the services' remembered values.
void OnViewCreated(QWidget* view);
void OnViewDestroyed();

}  // namespace shellsvc
