// Qt's own dialogs (file dialogs, the buttons of plain message boxes) as
// every program of the suite shows them: in the interface language, with
// room for what they show in it.
#pragma once
#include <QFileDialog>
#include <QString>
#include <string>

namespace orv {

// Installs Qt's translation of its own texts for the interface language
// named by its folder ("Japanese", "German", ...), replacing the one
// installed before; English, or a language Qt has no translation for,
// leaves Qt's texts English. True when Qt's texts now follow the language.
bool InstallQtTranslation(const std::string& languageFolder);

// The language whose Qt texts are installed ("English" when none is).
std::string InstalledQtTranslation();

// An open or save file dialog, as QFileDialog::getOpenFileName and
// getSaveFileName run it (start: a folder or a proposed file; filters
// separated by ";;"). *selectedFilter, when given, is the filter shown
// first and comes back as the one the user chose. A default suffix is put
// on a name typed without an extension before the dialog asks about
// replacing a file. Empty when the user cancelled.
QString ChooseFileName(QWidget* parent, bool save, const QString& start, const QString& filters,
                       QString* selectedFilter, QFileDialog::Options options = {}, const QString& title = {},
                       const QString& defaultSuffix = {});

// Widens the size column of a Qt file dialog's detail view to hold the
// longest size text in the interface language ("1023 バイト" is wider than
// the column Qt sizes for English).
void FitFileDialogColumns(QFileDialog& dialog);

}  // namespace orv
