// The speech dialog's document list: documents dropped onto it become rows
// (name, size, type, date) with a work copy each, and are spoken in the
// order of the list, one selected document after the other.
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QShortcut>
#include <QTreeWidget>

#include "foundation/controls/skin.h"
#include "foundation/filetree.h"
#include "foundation/rtf.h"
#include "platform/msgbox/msgbox.h"
#include "speech/document_import.h"
#include "speech/talvex_app.h"
#include "speech/talvex_dlg.h"

using namespace talvex;

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kNumberRole = Qt::UserRole + 1;
}  // namespace

void TalvexDlg::SetupDocumentList() {
  m_pDocumentList->setColumnCount(4);
  QStringList titles = ctl::String(kStrDocumentColumns).split(',');
  while (titles.size() < 4) titles << QString();
  m_pDocumentList->setHeaderLabels(titles.mid(0, 4));
  m_pDocumentList->setRootIsDecorated(false);
  m_pDocumentList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pDocumentList->setSortingEnabled(false);
  m_pDocumentList->header()->setSectionsClickable(true);
  m_pDocumentList->setColumnWidth(0, 260);
  m_pDocumentList->setAcceptDrops(true);
  m_pDocumentList->viewport()->setAcceptDrops(true);
  m_pDocumentList->viewport()->installEventFilter(this);
  auto* remove = new QShortcut(QKeySequence::Delete, m_pDocumentList, nullptr, nullptr, Qt::WidgetShortcut);
  connect(remove, &QShortcut::activated, this, [this] { DeleteSelectedDocuments(); });
  connect(m_pDocumentList, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!m_pEngine || m_pEngine->IsStopped()) UpdateControls();
  });
  connect(m_pDocumentList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    OnStop();
    m_pDocumentList->clearSelection();
    item->setSelected(true);
    SetCurrentDocument(m_pDocumentList->indexOfTopLevelItem(item));
    OnSpeak();
  });
}

bool TalvexDlg::HandleDocumentDrop(QObject* watched, QEvent* event) {
  if (!m_pDocumentList || watched != m_pDocumentList->viewport()) return false;
  auto paths = [](const QMimeData* mime) {
    QStringList list;
    if (mime && mime->hasUrls())
      for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) list << url.toLocalFile();
    return list;
  };
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      const QStringList files = paths(drag->mimeData());
      const bool any = std::any_of(files.begin(), files.end(), [](const QString& p) { return IsAcceptedFile(p); });
      if (any) drag->acceptProposedAction();
      else drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      DropDocuments(paths(drop->mimeData()));
      drop->acceptProposedAction();
      return true;
    }
    default: return false;
  }
}

void TalvexDlg::DropDocuments(const QStringList& files) {
  bool refused = false, failed = false;
  for (const QString& file : files) {
    if (!IsAcceptedFile(file)) {
      refused = true;
      continue;
    }
    if (AddAndImport(file) < 0) failed = true;
  }
  if (failed) orv::ShowMessageBoxId(kMsgDocumentNotConverted, MB_OK | MB_ICONEXCLAMATION);
  if (refused) orv::ShowMessageBoxId(kMsgDocumentsRefused, MB_OK | MB_ICONEXCLAMATION);
  UpdateControls();
}

int TalvexDlg::AddAndImport(const QString& source) {
  const QFileInfo info(source);
  if (!info.isFile()) return -1;
  const int n = static_cast<int>(m_documentPaths.size());
  m_documentPaths.push_back(source);
  const DocumentKind kind = KindOfDocument(source);
  const QString work = WorkCopyPath(QString::fromStdString(GetWorkFolder()), n, kind);
  const ImportResult r = ImportDocument(source, work, QString::fromStdString(m_strLanguageName));
  if (!r.ok) {
    m_strLastImportError = r.message;
    return -1;
  }
  const int typeId = kind == DocumentKind::Word ? 12422 : kind == DocumentKind::Text ? 12423 : 12424;
  const bool japanese = m_pApp->m_nUiLanguage == 2;
  auto* item = new QTreeWidgetItem(
      {info.fileName(), FormatSizeKb(static_cast<uint64_t>(info.size())), ctl::String(typeId),
       info.lastModified().toString(japanese ? "yyyy/MM/dd HH:mm" : "dd/MM/yyyy HH:mm")});
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  item->setData(0, kPathRole, work);
  item->setData(0, kNumberRole, n);
  m_pDocumentList->addTopLevelItem(item);
  return m_pDocumentList->indexOfTopLevelItem(item);
}

QString TalvexDlg::DocumentWorkFile(int row) const {
  QTreeWidgetItem* item = m_pDocumentList->topLevelItem(row);
  return item ? item->data(0, kPathRole).toString() : QString();
}

void TalvexDlg::SetCurrentDocument(int row) {
  for (int i = 0; i < m_pDocumentList->topLevelItemCount(); ++i) {
    QFont font = m_pDocumentList->font();
    font.setBold(i == row);
    for (int c = 0; c < 4; ++c) m_pDocumentList->topLevelItem(i)->setFont(c, font);
  }
  m_nCurrentDocument = row;
  if (row >= 0) m_pDocumentList->scrollToItem(m_pDocumentList->topLevelItem(row));
}

void TalvexDlg::SpeakCurrentDocument() {
  const int rows = m_pDocumentList->topLevelItemCount();
  if (rows == 0 || !m_pEngine) return;
  int row = m_nCurrentDocument;
  if (row < 0 || row >= rows) {
    const auto selected = m_pDocumentList->selectedItems();
    if (selected.isEmpty()) {
      m_pDocumentList->selectAll();
      row = 0;
    } else {
      row = m_pDocumentList->indexOfTopLevelItem(selected.first());
    }
  }
  SetCurrentDocument(row);
  const QString work = DocumentWorkFile(row);
  if (!QFileInfo::exists(work)) {
    // The work copy has gone: made again from the source.
    const int n = m_pDocumentList->topLevelItem(row)->data(0, kNumberRole).toInt();
    ImportDocument(m_documentPaths.value(n), work, QString::fromStdString(m_strLanguageName));
  }
  if (IsRtfWork(work)) {
    QFile file(work);
    std::string text;
    if (file.open(QIODevice::ReadOnly)) {
      const RtfReadResult rtf = ReadRtf(file.readAll().toStdString());
      if (rtf.document) text = rtf.document->PlainText();
    }
    m_pEngine->Speak(text, false, nullptr);
  } else {
    m_pEngine->SpeakFile(work.toStdString());
  }
}

bool TalvexDlg::IsRtfWork(const QString& path) { return path.endsWith(".rtf", Qt::CaseInsensitive); }

void TalvexDlg::ContinueDocuments() {
  if (m_bPauseFlag || m_nContinueDirection == 0) {
    m_nContinueDirection = 0;
    return;
  }
  // On through the selected rows in list order; the reading ends after the
  // last one (or the first, going back) instead of starting over for ever.
  const int rows = m_pDocumentList->topLevelItemCount();
  const int step = m_nContinueDirection > 0 ? 1 : -1;
  for (int row = m_nCurrentDocument + step; row >= 0 && row < rows; row += step) {
    if (m_pDocumentList->topLevelItem(row)->isSelected()) {
      m_nCurrentDocument = row;
      QMetaObject::invokeMethod(this, [this] { SpeakCurrentDocument(); }, Qt::QueuedConnection);
      return;
    }
  }
  m_nContinueDirection = 0;
  SetCurrentDocument(-1);
}

void TalvexDlg::DeleteSelectedDocuments() {
  for (QTreeWidgetItem* item : m_pDocumentList->selectedItems()) {
    QFile::remove(item->data(0, kPathRole).toString());
    delete item;
  }
  SetCurrentDocument(-1);
  UpdateControls();
}
