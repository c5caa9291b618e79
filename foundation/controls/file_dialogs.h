// The save dialog of every program of the suite.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace ctl {

// The extension a filter names: "HUD Files (*.hud)" gives "hud"; empty for
// "All files (*)".
QString FilterSuffix(const QString& filter);

// How a name typed into the save dialog gets its extension.
enum class SaveSuffix {
  WhenNone,  // only a name without any extension gets the filter's
  Filter,    // a name whose extension is not the filter's gets it too ("a.txt" -> "a.txt.rtf")
};

// The name `typed` becomes under `filter` (done inside the dialog).
QString SaveName(const QString& typed, const QString& filter, SaveSuffix rule);

// Asks for the name of a file to write. `filters` are "Name (*.ext)";
// `*filterIndex` (from 1) picks the one shown first and tells which one the
// user left chosen. The chosen filter's extension is the dialog's default
// suffix: a typed name gets it (by `rule`) inside the dialog, so the
// question whether to replace an existing file (asked when `askReplace`)
// is about the name that will be written, and the name returned is final.
// Empty when cancelled.
QString GetSaveFileName(QWidget* parent, const QString& title, const QString& start, const QStringList& filters,
                        int* filterIndex, bool askReplace, SaveSuffix rule = SaveSuffix::WhenNone);

}  // namespace ctl
