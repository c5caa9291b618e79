// Qt's own file dialogs as every program of the suite shows them: with room
// for what they show in the interface language (whose texts
// qt_translation.h installs).
#pragma once
#include <QFileDialog>
#include <QLocale>
#include <QString>
#include <string>

namespace orv {

// An open file dialog, as QFileDialog::getOpenFileName runs it (start: a
// folder or a proposed file; filters separated by ";;"). *selectedFilter,
// when given, is the filter shown first and comes back as the one the user
// chose. Empty when the user cancelled. (Save dialogs are
// ctl::GetSaveFileName, which puts the extension on before it asks about
// replacing a file.)
QString ChooseFileName(QWidget* parent, const QString& start, const QString& filters, QString* selectedFilter,
                       QFileDialog::Options options = {}, const QString& title = {});

// Runs a Qt file dialog modally with its columns fitted once it is shown.
int ExecFileDialog(QFileDialog& dialog);

// Widens the size column of a Qt file dialog's detail view to hold the
// longest size text the locale writes (the dialog writes sizes in the
// system's: "999 バイト" is wider than the column Qt sizes for "128.88 GB"),
// and the type column to hold a folder's type in the interface language.
void FitFileDialogColumns(QFileDialog& dialog, const QLocale& locale = QLocale::system());

}  // namespace orv
