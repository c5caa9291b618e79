/*
 * Runs Qt file dialogs modally and widens the size and type columns of their detail view. An event
 * filter that lives as long as the modal run does the fitting at each show event. The file chooser
 * sets up its dialog, goes through that same run and hands back the path and filter.
 */
#include "platform/qtdialogs/qt_dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <functional>

namespace orv {

namespace {

// Calls back each time the watched widget is shown.
class ShowWatcher : public QObject {
 public:
  explicit ShowWatcher(std::function<void()> shown) : shown_(std::move(shown)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) shown_();
    // The base class returns false, so the show event still reaches the dialog.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> shown_;
};

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog, const QLocale& locale) {
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  if (!tree) return;  // the desktop's own dialog
  QHeaderView* header = tree->header();
  if (header->count() < 2) return;
  // The widest size text: the most digits before each unit.
  const QFontMetrics metrics(tree->font());
  int widest = 0;
  // Each step stays just under 1000 of the next unit: 999, then 999 * 1024 + 1023 = 1023999, and
  // so on. The value after the fifth step is about 1.1e18, which still fits a qint64.
  qint64 bytes = 999;
  for (int unit = 0; unit < 5; ++unit, bytes = bytes * 1024 + 1023)
    widest = std::max(widest, metrics.horizontalAdvance(locale.formattedDataSize(bytes)));
  const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 8;
  // Taking the present width into the maximum means a repeated show never narrows a column.
  header->resizeSection(1, std::max({header->sectionSize(1), header->sectionSizeHint(1), widest + margins}));
  // The type column holds a folder's type whole, in the language's words.
  if (header->count() < 3) return;
  // Context and source text are the lookup key and must match the entry in kSuppliedTexts, or the
  // English word is measured.
  const QString folder = QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
  header->resizeSection(2, std::max(header->sectionSize(2), metrics.horizontalAdvance(folder) + margins));
}

int ExecFileDialog(QFileDialog& dialog) {
  // Qt makes the dialog's widgets when it is first shown.
  ShowWatcher watcher([&dialog] { FitFileDialogColumns(dialog); });
  dialog.installEventFilter(&watcher);
  const int result = dialog.exec();
  dialog.removeEventFilter(&watcher);
  return result;
}

QString ChooseFileName(QWidget* parent, const QString& start, const QString& filters, QString* selectedFilter,
                       QFileDialog::Options options, const QString& title) {
  QFileDialog dialog(parent, title, start, filters);
  dialog.setOptions(options);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  // A cancelled dialog returns before *selectedFilter is written, so the caller's filter stays as
  // it was.
  if (ExecFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles().first();
}

}  // namespace orv
