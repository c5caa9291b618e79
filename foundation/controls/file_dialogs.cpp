#include "foundation/controls/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include "platform/qtdialogs/qt_dialogs.h"

namespace ctl {

namespace {

// Qt's own save dialog, which adds the extension the filter asks for to
// the typed name before it checks that name.
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const QString& title, const QString& start, const QStringList& filters, SaveSuffix rule)
      : QFileDialog(parent, title, start, filters.join(";;")), rule_(rule) {}

  void accept() override {
    if (rule_ == SaveSuffix::Filter)
      if (auto* edit = findChild<QLineEdit*>("fileNameEdit"); edit && !edit->text().trimmed().isEmpty()) {
        const QString typed = edit->text().trimmed();
        // A name with a folder part ("notes/a.txt", "/home/x/a.txt") names
        // a file as much as a plain one does; only a folder typed in (an
        // existing one, or one ending in "/") is entered as before.
        if (!typed.endsWith('/') && !QFileInfo(directory().filePath(typed)).isDir())
          edit->setText(SaveName(typed, selectedNameFilter(), rule_));
      }
    QFileDialog::accept();
  }

 private:
  SaveSuffix rule_;
};

}  // namespace

QString FilterSuffix(const QString& filter) {
  static const QRegularExpression pattern(R"(\(\*\.([A-Za-z0-9_]+)[ ;)])");
  const QRegularExpressionMatch m = pattern.match(filter);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString SaveName(const QString& typed, const QString& filter, SaveSuffix rule) {
  const QString suffix = FilterSuffix(filter);
  if (suffix.isEmpty() || typed.isEmpty()) return typed;
  const QString own = QFileInfo(typed).suffix();
  if (own.isEmpty() || (rule == SaveSuffix::Filter && own.compare(suffix, Qt::CaseInsensitive) != 0))
    return typed + '.' + suffix;
  return typed;
}

QString GetSaveFileName(QWidget* parent, const QString& title, const QString& start, const QStringList& filters,
                        int* filterIndex, bool askReplace, SaveSuffix rule) {
  // Qt's own dialog: not every platform's native one adds the suffix before
  // it asks about replacing.
  SaveDialog dialog(parent, title, start, filters, rule);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !askReplace);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const int first = filterIndex ? *filterIndex - 1 : 0;
  const QString shown = filters.value(first >= 0 ? first : 0, filters.value(0));
  if (!shown.isEmpty()) dialog.selectNameFilter(shown);
  dialog.setDefaultSuffix(FilterSuffix(shown));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
  if (orv::ExecFileDialog(dialog) != QDialog::Accepted) return QString();
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (filterIndex && chosen >= 0) *filterIndex = chosen + 1;
  return dialog.selectedFiles().value(0);
}

}  // namespace ctl
