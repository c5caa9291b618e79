// The speech dialog's document list: documents dropped onto it become rows
// (name, size, type, date) with a work copy each, and are spoken in the
// order of the list, one selected document after the other and round
// again until stopped; previous and next step between them.
#include <QApplication>
#include <utility>
#include <QDateTime>
#include <QFileIconProvider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QTreeWidget>
#include <sys/stat.h>

#include "foundation/controls/progressdlg.h"
#include "foundation/controls/skin.h"
#include "foundation/file_names.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/private_work_folder.h"
#include "foundation/rtf.h"
#include "platform/msgbox/msgbox.h"
#include "speech/develop_dlg.h"
#include "speech/document_import.h"
#include "speech/document_list.h"
#include "speech/popups.h"
#include "speech/rich_text.h"
#include "speech/talvex_app.h"
#include "speech/talvex_dlg.h"
#include "tools/converter.h"

using namespace talvex;

namespace {
// Turns dropped files into list rows backed by work copies, and feeds those copies to the speech
// engine or into the text pad. A drop runs through HandleDocumentDrop, DropDocuments and
// AddAndImport, which keeps the source path in m_documentPaths and puts the copy's path and the
// source's index on the row. Speaking goes through SpeakCurrentDocument, which takes its file from
// ReadyWorkFile; ContinueDocuments then picks the next row and queues the next call.
// m_nContinueDirection ties these together: once it is zero, nothing more follows.
constexpr int kPathRole = Qt::UserRole;
// Index into m_documentPaths, also used to name the work copy. It stays with the item when rows
// shift: after row 1 of documents 0, 1, 2 is deleted, row 1 carries number 2.
constexpr int kNumberRole = Qt::UserRole + 1;
}  // namespace

// Meant to run once for the dialog: a second call would connect the signal handlers again, and one
// double click would then be handled twice.
void TalvexDlg::SetupDocumentList() {
  m_pDocumentList->SetJapaneseDates(m_pApp && m_pApp->m_nUiLanguage == 2);
  m_pDocumentList->setAcceptDrops(true);
  m_pDocumentList->viewport()->setAcceptDrops(true);
  // Drag and drop events of an item view arrive at its viewport, and HandleDocumentDrop compares
  // the watched object with exactly that widget.
  m_pDocumentList->viewport()->installEventFilter(this);
  // Word-processor documents need a converter: looked for once, up front.
  m_bConverterFound = !converter::FindConverter().isEmpty();
  m_pDocumentList->onCommand = [this](int id) { OnDocumentCommand(id); };
  // A click drops the current row, so that the next SpeakCurrentDocument starts from the selection
  // instead of where the reading stood.
  m_pDocumentList->onLeftClick = [this] {
    if (m_pEngine && !m_pEngine->IsStopped()) OnStop();
    SetCurrentDocument(-1);
  };
  connect(m_pDocumentList, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!m_pEngine || m_pEngine->IsStopped()) UpdateControls();
  });
  // The selection is cut down to the clicked row before speaking starts, so that ContinueDocuments
  // finds a single selected document and ends after it.
  connect(m_pDocumentList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    OnStop();
    m_pDocumentList->clearSelection();
    item->setSelected(true);
    SetCurrentDocument(m_pDocumentList->indexOfTopLevelItem(item));
    OnSpeak();
  });
}

int TalvexDlg::CurrentDocument() const { return m_pDocumentList->CurrentItemRow(); }

void TalvexDlg::OnDocumentCommand(int id) {
  switch (id) {
    case ID_DOC_SPEAK_WAVE: OnCommand(IDC_SPEAK_WAVE); break;
    case ID_DOC_DELETE: DeleteSelectedDocuments(); break;
    case ID_DOC_TO_PAD: SendDocumentsToPad(); break;
    case ID_DOC_SELECT_ALL:
      m_pDocumentList->selectAll();
      // Refreshed by hand, because the selection handler set up in SetupDocumentList does so only
      // while the engine is stopped or absent.
      UpdateControls();
      break;
    case ID_DOC_INVERT:
      m_pDocumentList->InvertSelection();
      UpdateControls();
      break;
    default: break;
  }
}

// Returns true when the event has been dealt with here and false to leave it to other handling.
bool TalvexDlg::HandleDocumentDrop(QObject* watched, QEvent* event) {
  if (!m_pDocumentList || watched != m_pDocumentList->viewport()) return false;
  auto paths = [](const QMimeData* mime) {
    std::vector<std::string> list;
    if (mime && mime->hasUrls())
      for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) list.push_back(orv::LocalFilePath(url));
    return list;
  };
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Drag enter and drag move events both derive from QDropEvent, so one cast serves the two
      // cases.
      auto* drag = static_cast<QDropEvent*>(event);
      const std::vector<std::string> files = paths(drag->mimeData());
      // One acceptable file is enough to allow the drop; DropDocuments sorts out the others and
      // reports them.
      const bool any = std::any_of(files.begin(), files.end(), [](const std::string& p) { return IsAcceptedFile(p); });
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

// Problems are only noted inside the loop and reported after it, so that ten refused files bring
// up one message and not ten.
void TalvexDlg::DropDocuments(const std::vector<std::string>& files) {
  if (files.empty()) return;
  bool refused = false, failed = false, noConverter = false;
  std::vector<std::string> tooLarge;
  CProgressDlg progress;
  progress.Create(false, this);
  progress.SetTitle(ctl::String(kStrAddingDocuments).toStdString());
  progress.SetRange(0, static_cast<int>(files.size()));
  for (const std::string& file : files) {
    // Cancelling ends the loop only: rows already added stay, and problems met so far are still
    // reported.
    if (progress.CheckCancel()) break;
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name; "/a/b.txt" gives "b.txt".
    const std::string name = file.substr(file.find_last_of('/') + 1);
    progress.SetMessage(ctl::String(kMsgAddingDocument).arg(orv::ShownName(name)).toStdString());
    if (!IsAcceptedFile(file)) {
      refused = true;
      continue;
    }
    // Tested before the size, so a Word document without a converter counts as not converted even
    // when it is also too large.
    if (KindOfDocument(file) == DocumentKind::Word && !m_bConverterFound) {
      noConverter = true;  // no converter is installed: not even tried
    } else if (IsTooLargeDocument(file)) {
      tooLarge.push_back(name);
    } else if (AddAndImport(file) < 0) {
      failed = true;
    }
    progress.StepIt();
  }
  progress.Close();
  if (failed || noConverter) orv::ShowMessageBoxId(kMsgDocumentNotConverted, MB_OK | MB_ICONEXCLAMATION);
  if (refused) orv::ShowMessageBoxId(kMsgDocumentsRefused, MB_OK | MB_ICONEXCLAMATION);
  if (!tooLarge.empty()) MessageBoxWithList(kMsgDocumentsTooLarge, tooLarge, MB_OK | MB_ICONEXCLAMATION);
  UpdateControls();
}

// Returns the new row, or -1 when the source is not a regular file or the import fails. No row is
// added on failure.
int TalvexDlg::AddAndImport(const std::string& source) {
  struct stat st {};
  // Folders, devices and missing files leave here before a number is taken.
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const QString name = orv::ShownName(source.substr(source.find_last_of('/') + 1));
  // The size before the push is the index the source is about to get. A failed import keeps its
  // entry, so its number is not given out again: if document 3 fails, the next one is 4.
  const int n = static_cast<int>(m_documentPaths.size());
  m_documentPaths.push_back(source);
  const DocumentKind kind = KindOfDocument(source);
  const WorkFolderHandle folder = OpenWorkFolder();
  const QString work = WorkCopyPath(QString::fromStdString(folder.path), n, kind);
  const ImportResult r =
      ImportDocument(source, folder.folder.get(), WorkCopyName(n, kind), QString::fromStdString(m_strLanguageName));
  if (!r.ok) {
    // Kept for later use; DropDocuments itself sees only the -1 and shows a general message.
    m_strLastImportError = r.message;
    return -1;
  }
  const int typeId = kind == DocumentKind::Word ? 12422 : kind == DocumentKind::Text ? 12423 : 12424;
  const bool japanese = m_pApp->m_nUiLanguage == 2;
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
  auto* item = new QTreeWidgetItem({name, FormatSizeKb(static_cast<uint64_t>(st.st_size)), ctl::String(typeId),
                                    modified.toString(japanese ? "yyyy/MM/dd HH:mm" : "dd/MM/yyyy HH:mm")});
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  // The row holds the work copy, not the source, so later changes to the source are not spoken
  // while the copy exists.
  item->setData(0, kPathRole, work);
  item->setData(0, kNumberRole, n);
  item->setIcon(0, QFileIconProvider().icon(QFileInfo(orv::ShownName(source))));  // by its kind only
  // The list owns the item from here on.
  m_pDocumentList->addTopLevelItem(item);
  return m_pDocumentList->indexOfTopLevelItem(item);
}

// A row outside the list gives an empty string, since topLevelItem returns null for it.
QString TalvexDlg::DocumentWorkFile(int row) const {
  QTreeWidgetItem* item = m_pDocumentList->topLevelItem(row);
  return item ? item->data(0, kPathRole).toString() : QString();
}

// Row -1 means that no document is current. This is separate from the selection.
void TalvexDlg::SetCurrentDocument(int row) { m_pDocumentList->SetCurrentItem(row); }

// Starts with the current row if it is valid, otherwise with the first selected item. With nothing
// selected it selects the whole list and starts at row 0, so ContinueDocuments then goes through
// all of it.
void TalvexDlg::SpeakCurrentDocument() {
  const int rows = m_pDocumentList->topLevelItemCount();
  if (rows == 0 || !m_pEngine) return;
  int row = CurrentDocument();
  if (row < 0 || row >= rows) {
    const auto selected = m_pDocumentList->selectedItems();
    if (selected.isEmpty()) {
      m_pDocumentList->selectAll();
      row = 0;
    } else {
      row = m_pDocumentList->indexOfTopLevelItem(selected.first());
    }
  }
  // ContinueDocuments gives up when no row is current, so the row must be set before speaking
  // starts.
  SetCurrentDocument(row);
  const QString work = ReadyWorkFile(row);
  // RTF has to be turned into plain text first; other work copies are handed to the engine by
  // path.
  if (IsRtfWork(work))
    m_pEngine->Speak(RtfWorkText(work), false, nullptr);
  else
    m_pEngine->SpeakFile(work.toStdString());
}

// Returns the path of the row's work copy, importing the source again if the file no longer
// exists. The row must be in the list.
QString TalvexDlg::ReadyWorkFile(int row) {
  QString work = DocumentWorkFile(row);
  if (!QFileInfo::exists(work)) {
    // The work copy has gone: made again from the source.
    QTreeWidgetItem* item = m_pDocumentList->topLevelItem(row);
    // The number, not the row, finds the source, because deletions shift the rows but leave
    // m_documentPaths alone.
    const int n = item->data(0, kNumberRole).toInt();
    const std::string source =
        n >= 0 && n < static_cast<int>(m_documentPaths.size()) ? m_documentPaths[static_cast<size_t>(n)] : std::string();
    const DocumentKind kind = KindOfDocument(source);
    const WorkFolderHandle folder = OpenWorkFolder();
    ImportDocument(source, folder.folder.get(), WorkCopyName(n, kind), QString::fromStdString(m_strLanguageName));
    work = WorkCopyPath(QString::fromStdString(folder.path), n, kind);
    // Stored again so that DocumentWorkFile gives the path just built.
    item->setData(0, kPathRole, work);
  }
  return work;
}

// A file that cannot be opened and one that does not parse as RTF both give an empty string.
std::string TalvexDlg::RtfWorkText(const QString& work) {
  QFile file(work);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const RtfReadResult rtf = ReadRtf(file.readAll().toStdString());
  return rtf.document ? rtf.document->PlainText() : std::string();
}

// Walks the list instead of using selectedItems(), whose order need not be that of the rows.
// SendDocumentsToPad depends on the ascending order.
std::vector<int> TalvexDlg::SelectedDocumentRows() const {
  std::vector<int> rows;
  for (int row = 0; row < m_pDocumentList->topLevelItemCount(); ++row)
    if (m_pDocumentList->topLevelItem(row)->isSelected()) rows.push_back(row);
  return rows;
}

QString TalvexDlg::DocumentTitle(int row) const {
  QString name = m_pDocumentList->topLevelItem(row)->text(kColName);
  // "a.txt" becomes "a", while a name of four characters or fewer is left whole.
  if (name.size() > 4) name.chop(4);  // the extension
  return name.left(200);
}

bool TalvexDlg::IsRtfWork(const QString& path) { return path.endsWith(".rtf", Qt::CaseInsensitive); }

void TalvexDlg::ContinueDocuments() {
  // Taken and cleared in one go, so that a step set by StepDocument counts once; 0 means that the
  // document was not left by a step.
  const int step = std::exchange(m_nListStep, 0);
  if (m_bPauseFlag || m_nContinueDirection == 0 || CurrentDocument() < 0) {
    m_nContinueDirection = 0;
    return;
  }
  // Several selected documents are read round and round, back to the first
  // after the last, until the reading is stopped; a single one is read once
  // unless previous or next moved on from it.
  const qsizetype selected = m_pDocumentList->selectedItems().size();
  // Three selected with step 0 go on, one selected with step 0 ends, one selected with step 1 goes
  // on.
  if (selected >= 2 || (selected == 1 && step != 0)) {
    m_pDocumentList->SelectStep(step);
    // Queued so that the caller returns to the event loop before the next document starts. A stop
    // in between clears the direction, which is why it is tested again, and the call is dropped if
    // the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] {
          if (m_nContinueDirection != 0) SpeakCurrentDocument();  // not stopped meanwhile
        },
        Qt::QueuedConnection);
    return;
  }
  m_nContinueDirection = 0;
  SetCurrentDocument(-1);
}

void TalvexDlg::StepDocument(int step) {
  if (!m_pEngine || m_pEngine->IsStopped()) {
    m_pDocumentList->SelectStep(step);
    return;
  }
  // The step must be set before ContinueDocuments reads it, and the direction must still be
  // non-zero after StopSpeaking, or nothing further is spoken.
  m_nListStep = step;
  StopSpeaking();
  ContinueDocuments();
}

void TalvexDlg::DeleteSelectedDocuments() {
  // This list is a copy, so deleting items in the loop below does not disturb the iteration.
  const QList<QTreeWidgetItem*> selected = m_pDocumentList->selectedItems();
  if (selected.isEmpty()) return;
  const QString question = selected.size() == 1 ? ctl::String(kMsgRemoveDocument).arg(selected.front()->text(0))
                                                : ctl::String(kMsgRemoveDocuments).arg(selected.size());
  const int id = selected.size() == 1 ? kMsgRemoveDocument : kMsgRemoveDocuments;
  // The second button, No, is the default, so a stray Enter deletes nothing.
  if (orv::ShowMessageBoxText(id, question.toStdString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  const QString work = QString::fromStdString(GetWorkFolder());
  for (QTreeWidgetItem* item : selected) {
    const int n = item->data(0, kNumberRole).toInt();
    // The row does not record its kind, so both names are tried; removing a file that is not there
    // just returns false.
    for (DocumentKind kind : {DocumentKind::Text, DocumentKind::Word}) QFile::remove(WorkCopyPath(work, n, kind));
    delete item;  // the source path keeps its number
  }
  // The remaining rows have moved up, so an old row number could now point at another document.
  SetCurrentDocument(-1);
  UpdateControls();
}

void TalvexDlg::SendDocumentsToPad() {
  std::vector<int> rows = SelectedDocumentRows();
  if (rows.empty()) return;
  OnStop();
  // An empty pad has nothing to lose, so the choice is skipped and the documents simply go in.
  int mode = CTalvexDevelopDlg::kReplace;
  if (!m_pTextPad->document()->isEmpty()) {
    CTalvexDevelopDlg choice(this);
    // Leaving is still simple here: the wait cursor and the edit block below must each be closed
    // again at the end of the method.
    if (RunModal(choice) != IDOK) return;
    mode = choice.GetChoice();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Everything sent (and the text it replaces) is one step for undo.
  QTextCursor cursor(m_pTextPad->document());
  cursor.beginEditBlock();
  if (mode == CTalvexDevelopDlg::kReplace) {
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Without this reset, text inserted next could take over the format of the text just removed.
    cursor.setCharFormat(QTextCharFormat());
  }
  if (mode == CTalvexDevelopDlg::kAppend) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("\n\n");
  }
  // Inserted at the top, the last document goes in first, so that the
  // documents stand in list order above the earlier text.
  if (mode == CTalvexDevelopDlg::kInsertAtTop) std::reverse(rows.begin(), rows.end());
  for (int row : rows) {
    const QString work = ReadyWorkFile(row);
    QFile file(work);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const std::string bytes = file.readAll().toStdString();
    if (mode == CTalvexDevelopDlg::kInsertAtTop) {
      // Puts a line break at the top and steps back in front of it, so that the document is kept
      // apart from the text below.
      cursor.movePosition(QTextCursor::Start);
      cursor.insertText("\n");
      cursor.movePosition(QTextCursor::Start);
    } else {
      cursor.movePosition(QTextCursor::End);
    }
    if (IsRtfWork(work)) {
      // A converted document keeps its formatting; it goes in directly, not through the clipboard.
      const RtfReadResult rtf = ReadRtf(bytes);
      if (!rtf.document) continue;
      QTextDocument converted;
      SetTextDocumentFromRtf(converted, *rtf.document);
      cursor.insertFragment(QTextDocumentFragment(&converted));
      cursor.insertText("\n");
    } else {
      // "a\r\nb\r\n" splits into "a", "b" and an empty piece. The empty piece is removed, or the
      // text would gain a line.
      QStringList lines = DecodeTextFile(bytes).remove('\r').split('\n');
      if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();  // the last line's end
      for (const QString& line : lines) cursor.insertText(line + "\n");
    }
    if (mode != CTalvexDevelopDlg::kInsertAtTop) {
      // An extra line break keeps this document apart from the next one.
      cursor.movePosition(QTextCursor::End);
      cursor.insertText("\n");
    }
  }
  cursor.endEditBlock();
  m_pTextPad->document()->setModified(true);
  if (m_bLoadAtStart) m_bSampleTextLoaded = 1;  // the documents, not the sample, fill the pad
  QApplication::restoreOverrideCursor();
  OnCommand(IDC_MODE_TEXT);
}
