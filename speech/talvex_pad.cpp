// The speech dialog's documents: the text pad's files and edit commands,
// the study files and the study page buttons.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "foundation/controls/file_dialogs.h"
#include "foundation/controls/skin.h"
#include "foundation/paths.h"
#include "foundation/rtf.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_dialogs.h"
#include "platform/settings/settings.h"
#include "speech/document_import.h"
#include "speech/document_list.h"
#include "speech/rich_text.h"
#include "speech/study_file.h"
#include "speech/web_text.h"
#include "speech/talvex_app.h"
#include "speech/talvex_dlg.h"
#include "speech/web_import_dlg.h"

using namespace talvex;

namespace {

// Moves text between files and the dialog's editors: the pad as RTF or plain text, the study sheet
// as pairs of RTF blobs. The commands branch on m_nMode, where 1 is the pad, 2 the study sheet and
// 3 the document list. Open and save pass through ChooseFile, then a load or write method, and
// remember the new file name only after success. Study data lives in m_pairs while the editors
// show one page of it, so SaveStudyPage has to run before m_pairs is written out or the page
// changes.
const char kTextFilter[] = "RTF files (*.rtf);;Text files (*.txt)";
const char kStudyFilter[] = "Halvorine Language Files (*.hlf)";

// An empty file gives an empty string, not nullopt: copying no characters sets the fail bit of
// data, but only the input stream is tested.
std::optional<std::string> ReadWholeFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return data.str();
}

// The old file stays whole until the new one is complete beside it.
bool WriteWholeFile(const QString& path, const std::string& bytes) {
  return orv::ReplaceFileContents(QFile::encodeName(path).toStdString(), bytes);
}

QString Folder(const QString& path) { return QFileInfo(path).absolutePath(); }

// Asks before an existing file is replaced; true when it may be written.
bool ConfirmReplace(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  const QString text = ctl::String(kMsgReplaceFile).arg(QFileInfo(path).fileName());
  return orv::ShowMessageBoxText(kMsgReplaceFile, text.toStdString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The text pad's file always ends in its filter's extension ("a.txt" saved
// as RTF is "a.txt.rtf"); a study file keeps an extension of its own.
ctl::SaveSuffix SaveRule(const QString& filter) {
  return filter == kTextFilter ? ctl::SaveSuffix::Filter : ctl::SaveSuffix::WhenNone;
}

// Only the space character is ignored, so a tab or line break counts as content. An empty string
// gives true.
bool EmptyWithoutSpaces(const QString& text) {
  for (QChar c : text)
    if (c != ' ') return false;
  return true;
}

}  // namespace

QString TalvexDlg::ChooseFile(bool save, const QString& filter, const QString& folder, const QString& proposed,
                              int* filterIndex) {
  // filterIndex counts from 1 on the way in and out: for the pad, 1 is RTF and 2 is text. An empty
  // result means that nothing was chosen.
  const QStringList filters = filter.split(";;");
  QString selected = filters.value(*filterIndex - 1);
  const QString start = proposed.isEmpty() ? folder : proposed;
  // The pad asks about replacing itself, with its own words.
  if (save) return ctl::GetSaveFileName(this, QString(), start, filters, filterIndex, false, SaveRule(filter));
  const QString path = orv::ChooseFileName(this, start, filter, &selected);
  const int index = static_cast<int>(filters.indexOf(selected));
  // A filter that is not in the list gives -1, and the caller's index then stays as it was.
  if (index >= 0) *filterIndex = index + 1;
  return path;
}

// ---------------------------------------------------------------------------
// Text pad files

bool TalvexDlg::LoadPadFile(const QString& path) {
  // A file far beyond what the pad holds is not read into memory at all.
  if (QFileInfo(path).size() > kDocumentLimit) {
    orv::ShowMessageBoxText(kMsgPadFileTooLarge, ctl::String(kMsgPadFileTooLarge).arg(path).toStdString(), MB_OK);
    return false;
  }
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    orv::ShowMessageBoxText(kMsgFileUnreadable, ctl::String(kMsgFileUnreadable).arg(path).toStdString(), MB_OK);
    return false;
  }
  QTextDocument* doc = m_pTextPad->document();
  if (IsRtfPath(path)) {
    const RtfReadResult rtf = ReadRtf(*bytes);
    // The RTF is parsed before the pad is touched, so a bad file leaves the present text in place.
    if (!rtf.document) {
      orv::ShowMessageBoxText(kMsgFileUnreadable, ctl::String(kMsgFileUnreadable).arg(path).toStdString(), MB_OK);
      return false;
    }
    SetTextDocumentFromRtf(*doc, *rtf.document);
  } else {
    m_pTextPad->setPlainText(DecodeTextFile(*bytes));
  }
  // A text file's lines end as they did when it is saved again.
  m_bCrLfLines = !IsRtfPath(path) && bytes->find("\r\n") != std::string::npos;
  // A load cannot be undone.
  doc->setUndoRedoEnabled(false);
  doc->setUndoRedoEnabled(true);
  return true;
}

// The path's extension decides the format, not the filter number. Returns false when nothing was
// written.
bool TalvexDlg::SavePadFile(const QString& path) {
  std::string bytes;
  if (IsRtfPath(path)) {
    bytes = WriteRtf(RtfFromTextDocument(*m_pTextPad->document()));
  } else {
    QString text = PlainTextOf(*m_pTextPad->document());
    if (m_bCrLfLines) text.replace("\n", "\r\n");
    bytes = text.toStdString();
    if (bytes.empty()) return false;  // nothing written counts as a failed save
  }
  if (!WriteWholeFile(path, bytes)) {
    orv::ShowMessageBoxId(kMsgWriteFailed, MB_OK);
    return false;
  }
  return true;
}

bool TalvexDlg::OpenTextFile() {
  int filter = m_nTextFilter;
  const QString path = ChooseFile(false, kTextFilter, QString::fromStdString(m_pApp->m_strLastTextFolder), {}, &filter);
  if (path.isEmpty()) return false;
  // The folder is remembered even if loading then fails, whereas the file name and filter change
  // only after success and so keep matching the text in the pad.
  m_pApp->m_strLastTextFolder = Folder(path).toStdString();
  if (!LoadPadFile(path)) return false;
  m_pTextPad->document()->setModified(false);
  m_strTextFile = path;
  m_nTextFilter = filter;
  return true;
}

// Asks for a name each time, proposing the present file. Cancelling, declining to replace and a
// failed write all return false and leave the modified mark as it was.
bool TalvexDlg::SaveTextFile() {
  int filter = m_nTextFilter;
  QString path = ChooseFile(true, kTextFilter, QString::fromStdString(m_pApp->m_strLastTextFolder), m_strTextFile,
                            &filter);
  if (path.isEmpty()) return false;
  m_pApp->m_strLastTextFolder = Folder(path).toStdString();
  if (!ConfirmReplace(path)) return false;
  if (!SavePadFile(path)) return false;
  m_strTextFile = path;
  m_pTextPad->document()->setModified(false);
  m_nTextFilter = filter;
  return true;
}

// ---------------------------------------------------------------------------
// Sample texts and study files ("Orvatell/Speech/Speech" and
// "Orvatell/Speech/Study" in the user's documents folder)

namespace {
// The result ends in a slash, so callers can append a file name directly.
QString SampleFolder(const char* leaf) {
  QString documents = QString::fromStdString(GetMyDocumentsFolder());
  if (!documents.endsWith('/')) documents += '/';
  return documents + "Orvatell/Speech/" + leaf + "/";
}
// The code of a language display name among the given strings, empty for none.
QString LanguageCode(const QString& name, std::initializer_list<std::pair<int, const char*>> codes) {
  // Names are compared with the strings of the current resources, so the name must be in that same
  // display language. The test for an empty name keeps it from matching a string that is itself
  // empty.
  for (const auto& [id, code] : codes)
    if (!name.isEmpty() && name == ctl::String(id)) return code;
  return {};
}
}  // namespace

QString talvex::SampleTextName(const QString& languageName) {
  const QString code = LanguageCode(languageName, {{12437, "jpn"}, {12438, "eng"}, {12439, "fre"}, {12440, "ger"},
                                                   {12441, "ita"}, {12442, "spa"}, {12443, "chi"}, {12445, "kor"},
                                                   {12446, "rus"}});
  // A language outside the table gets the English sample.
  return "Speech_" + (code.isEmpty() ? QString("eng") : code) + ".rtf";
}

QString talvex::SampleStudyName(const QString& uiLanguageName, const QString& voiceLanguageName) {
  const QString ui = LanguageCode(uiLanguageName, {{12437, "jpn"}, {12438, "eng"}, {12439, "fre"}, {12440, "ger"},
                                                   {12441, "ita"}, {12442, "spa"}});
  const QString voice = LanguageCode(voiceLanguageName, {{12438, "eng"}, {12439, "fre"}, {12440, "ger"},
                                                         {12441, "ita"}, {12442, "spa"}, {12446, "rus"}});
  // One unknown side replaces the whole pair: German with an unlisted voice language gives
  // "eng_eng", not "ger_eng". Japanese is listed only for the interface and Russian only for the
  // voice.
  if (ui.isEmpty() || voice.isEmpty()) return "Study_Speech_eng_eng.hlf";
  return "Study_Speech_" + ui + "_" + voice + ".hlf";
}

void TalvexDlg::LoadSampleText(const QString& languageName) {
  const QString path = SampleFolder("Speech") + SampleTextName(languageName);
  if (QFileInfo(path).isFile()) LoadPadFile(path);  // a missing sample is no error
}

void TalvexDlg::LoadSampleStudyFile(const QString& uiLanguageName, const QString& voiceLanguageName) {
  const QString path = SampleFolder("Study") + SampleStudyName(uiLanguageName, voiceLanguageName);
  // Read with false, so the sample does not become m_strStudyFile and is not proposed as the name
  // when saving.
  if (QFileInfo(path).isFile()) ReadStudyFile(path, false);
}

void TalvexDlg::LoadAtStart() {
  if (!m_bLoadAtStart) return;
  // A file to open takes precedence over the mode, so no sample is loaded beside it.
  if (!m_strFileToOpen.empty()) {
    // The user's file, read or refused: the sample never comes over what
    // the user then does on the study page.
    m_bSampleStudyLoaded = 1;
    ReadStudyFile(QString::fromStdString(m_strFileToOpen), true);
  } else if (m_nMode == 1) {
    LoadSampleText(QString::fromStdString(m_strLanguageName));
    // The sample is not the user's work, so it must not count as a change.
    m_pTextPad->document()->setModified(false);
    // Set even if the sample was missing, since LoadSampleText does not report that.
    m_bSampleTextLoaded = 1;
  } else if (m_nMode == 2) {
    LoadSampleStudyFile(UiLanguageName(), QString::fromStdString(m_strLanguageName));
    m_bSampleStudyLoaded = 1;
  }
}

QString TalvexDlg::UiLanguageName() const {
  // Without an application object, language 1 is assumed.
  return ctl::String(UiLanguageNameStringId(m_pApp ? m_pApp->m_nUiLanguage : 1));
}

// ---------------------------------------------------------------------------
// New, open, save

void TalvexDlg::OnNew() {
  OnStop();
  if (m_nMode == 1) {
    // Cancel keeps the text, but the pad gets the focus either way.
    if (QuerySave() != IDCANCEL) {
      m_pTextPad->clear();
      m_bCrLfLines = false;
      m_pTextPad->document()->setModified(false);
    }
    m_pTextPad->setFocus();
  } else if (m_nMode == 2) {
    if (QuerySave() == IDCANCEL) return;
    ClearPairs();
    ShowStudyPage(0);
    // Cleared after ShowStudyPage, so that filling the editors cannot leave the new sheet marked
    // as changed.
    m_bStudyModified = false;
    SelectStudyItem(0);
  } else if (m_nMode == 3 && m_pDocumentList->topLevelItemCount() > 0) {
    if (orv::ShowMessageBoxId(kMsgClearDocuments, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      // m_documentPaths is not emptied either, so documents dropped later get higher numbers and
      // do not write over the old copies.
      m_pDocumentList->clear();  // the work copies stay until the dialog closes
      m_pDocumentList->SetCurrentItem(-1);
    }
  }
  UpdateControls();
}

void TalvexDlg::OnOpen() {
  OnStop();
  if (m_nMode == 1) {
    if (QuerySave() != IDCANCEL) OpenTextFile();
    m_pTextPad->setFocus();
  } else if (m_nMode == 2) {
    if (QuerySave() != IDCANCEL) OpenStudyFile();
  }
  UpdateControls();
}

void TalvexDlg::OnSave() {
  OnStop();
  if (m_nMode == 1) {
    SaveTextFile();
    m_pTextPad->setFocus();
  } else if (m_nMode == 2) {
    SaveStudyFileAs();
  }
  UpdateControls();
}

// ---------------------------------------------------------------------------
// Edit commands

QTextEdit* TalvexDlg::EditTarget(bool button) const {
  if (m_nMode == 1) return m_pTextPad;
  if (m_nMode != 2) return nullptr;
  // Clicking a button can take the focus away from the editor, so the remembered one is used;
  // other commands go to the editor that has the focus. The result is null if none has it, or
  // outside modes 1 and 2.
  if (button) return m_pCurrentStudyEdit;
  for (int row = 0; row < kStudyRows; ++row)
    for (QTextEdit* e : {m_studyLeft[row], m_studyRight[row]})
      if (e->hasFocus()) return e;
  return nullptr;
}

void TalvexDlg::OnEditCommand(int id) {
  // The three IDC_ ids count as button commands. 5034, 5035 and 5036 do the same work but act on
  // the focused study editor.
  const bool button = id == IDC_CUT || id == IDC_COPY || id == IDC_PASTE;
  // Handled before EditTarget, which returns null in mode 3.
  if (id == 5030 && m_nMode == 3) {
    m_pDocumentList->selectAll();
    UpdateControls();
    return;
  }
  QTextEdit* edit = EditTarget(button);
  if (!edit) return;
  switch (id) {
    case IDC_CUT: case 5034: edit->cut(); break;
    case IDC_COPY: case 5035: edit->copy(); break;
    case IDC_PASTE: case 5036:
      if (edit->canPaste()) edit->paste();  // the editors take plain text only
      break;
    case 5030: edit->selectAll(); break;
    case 5039:
      if (edit->document()->isUndoAvailable()) edit->undo();
      break;
    default: break;
  }
  UpdateControls();
}

// ---------------------------------------------------------------------------
// Study files

std::string TalvexDlg::PairRtf(QTextEdit* edit) {
  return WriteRtf(RtfFromTextDocument(*edit->document()));
}

void TalvexDlg::ClearPairs() {
  // Clears the data and page numbers but not the editors. OnNew and ReadStudyFile therefore call
  // ShowStudyPage(0) next; a SaveStudyPage in between could bring the old text back.
  for (Pair& p : m_pairs) p = Pair{};
  m_nCurrentPage = m_nLastUsedPage = 0;
}

bool TalvexDlg::WriteStudyFile(const QString& path) {
  // Brings the page still being edited into m_pairs before anything is counted or written.
  SaveStudyPage();
  int n = 0;
  // n ends just past the last used pair, and gaps before it are written too, so items keep their
  // places: with items 0 and 4 filled, n is 5. An empty sheet gives 0.
  for (int i = 0; i < kStudyItems; ++i)
    if (!EmptyWithoutSpaces(m_pairs[i].left) || !EmptyWithoutSpaces(m_pairs[i].right)) n = i + 1;
  std::vector<StudyPairBlobs> pairs(n);
  for (int i = 0; i < n; ++i) {
    // The RTF goes into the file; the plain text serves only for the emptiness test above.
    pairs[i].left = m_pairs[i].leftRtf;
    pairs[i].right = m_pairs[i].rightRtf;
  }
  return WriteWholeFile(path, WriteStudyBytes(m_pApp->m_nUiLanguage, pairs));
}

// Returns false with the sheet untouched if the file cannot be read, has no header or is refused.
// Only a refusal shows a message here.
bool TalvexDlg::ReadStudyFile(const QString& path, bool setAsCurrent) {
  const std::optional<std::string> bytes = ReadStudyFileBytes(QFile::encodeName(path).toStdString());
  if (!bytes) return false;
  const StudyReadResult r = ReadStudyBytes(*bytes, m_pApp->m_nUiLanguage);
  if (r.status == StudyReadStatus::NoHeader) return false;
  if (r.status == StudyReadStatus::Refused) {
    orv::ShowMessageBoxId(kMsgStudyRefused, MB_OK);
    return false;
  }
  // The file is sound: only now is the sheet replaced.
  ClearPairs();
  m_bStudyModified = false;
  // The user's own study file: no sample is loaded over it later in the run.
  if (setAsCurrent) {
    m_strStudyFile = path;
    m_bSampleStudyLoaded = 1;
  }
  QTextDocument scratch;
  auto plain = [&scratch](const std::optional<std::string>& blob) -> QString {
    if (!blob) return {};
    const RtfReadResult rtf = ReadRtf(*blob);
    // A side that is not RTF is taken as plain text up to its first zero
    // byte (a side starting with one is empty).
    if (!rtf.document) return QString::fromStdString(blob->substr(0, blob->find('\0')));
    SetTextDocumentFromRtf(scratch, *rtf.document);
    return scratch.toPlainText();
  };
  // Relies on ReadStudyBytes returning no more pairs than m_pairs holds.
  for (size_t i = 0; i < r.pairs.size(); ++i) {
    Pair& p = m_pairs[i];
    // The blobs are kept as read, beside the plain text made from them, so the formatting is still
    // there when the sheet is saved.
    p.leftRtf = r.pairs[i].left;
    p.rightRtf = r.pairs[i].right;
    p.left = plain(p.leftRtf);
    p.right = plain(p.rightRtf);
  }
  m_nLastUsedPage = StudyLastUsedPage(static_cast<int>(r.pairs.size()));
  ShowStudyPage(0);
  for (int row = 0; row < kStudyRows; ++row)
    for (QTextEdit* e : {m_studyLeft[row], m_studyRight[row]}) {
      // Done after ShowStudyPage has filled the editors; otherwise undo could bring back text of
      // the sheet just replaced.
      e->document()->setModified(false);
      e->document()->setUndoRedoEnabled(false);
      e->document()->setUndoRedoEnabled(true);
    }
  // Cleared a second time, in case filling the editors has set it.
  m_bStudyModified = false;
  if (m_nMode == 2) SelectStudyItem(0);
  UpdateControls();
  return true;
}

void TalvexDlg::OpenStudyFile() {
  // The study filter has a single entry, so the index is fixed at 1 and not remembered.
  int filter = 1;
  const QString path =
      ChooseFile(false, kStudyFilter, QString::fromStdString(m_pApp->m_strLastStudyFolder), {}, &filter);
  if (path.isEmpty()) return;
  m_pApp->m_strLastStudyFolder = Folder(path).toStdString();
  ReadStudyFile(path, true);
}

bool TalvexDlg::SaveStudyFileAs() {
  int filter = 1;
  QString path = ChooseFile(true, kStudyFilter, QString::fromStdString(m_pApp->m_strLastStudyFolder), m_strStudyFile,
                            &filter);
  if (path.isEmpty()) return false;
  m_pApp->m_strLastStudyFolder = Folder(path).toStdString();
  if (!ConfirmReplace(path)) return false;
  if (!WriteStudyFile(path)) {
    // The sheet stays as it is, still marked as changed.
    orv::ShowMessageBoxId(kMsgWriteFailed, MB_OK);
    return false;
  }
  // Reached only after a successful write, so a failed save does not change the name proposed next
  // time.
  m_strStudyFile = path;
  m_bStudyModified = false;
  // The sheet's own flag and the mark of each editor are separate, and both have to be cleared.
  for (int row = 0; row < kStudyRows; ++row) {
    m_studyLeft[row]->document()->setModified(false);
    m_studyRight[row]->document()->setModified(false);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Study pages

void TalvexDlg::OnPageCommand(int id) {
  // All pages share the same editors, so the shown page must be stored before another one is
  // loaded into them.
  SaveStudyPage();
  int page = m_nCurrentPage;
  switch (id) {
    case IDC_FIRST_PAGE:
      page = 0;
      // Recounted here, which drops empty pages that were only passed through with the next
      // button.
      m_nLastUsedPage = LastUsedPage();
      break;
    case IDC_PREVIOUS_PAGE:
      if (page > 0) --page;
      // Never below the page about to be shown: if LastUsedPage() gives 1 and page 4 is left for
      // page 3, the result is 3.
      m_nLastUsedPage = std::max(LastUsedPage(), page);
      break;
    case IDC_NEXT_PAGE:
      if (page < kStudyPages - 1) ++page;
      // Moving forward makes an empty page reachable by the last page button: from page 4 to 5,
      // the value becomes 5.
      m_nLastUsedPage = std::max(m_nLastUsedPage, page);
      break;
    case IDC_LAST_PAGE: page = m_nLastUsedPage; break;
    // An unknown id has still stored the page, but shows nothing new.
    default: return;
  }
  ShowStudyPage(page);
  // Items are numbered across all pages, so this is the first item of the page.
  SelectStudyItem(page * kStudyRows);
  UpdateControls();
}

void TalvexDlg::UpdatePageButtons() {
  const bool study = m_nMode == 2;
  m_buttons[IDC_FIRST_PAGE]->setEnabled(study && m_nCurrentPage > 0);
  m_buttons[IDC_PREVIOUS_PAGE]->setEnabled(study && m_nCurrentPage > 0);
  m_buttons[IDC_NEXT_PAGE]->setEnabled(study && m_nCurrentPage < kStudyPages - 1);
  // Compares with m_nLastUsedPage, so this must run after that value and the current page have
  // been updated.
  m_buttons[IDC_LAST_PAGE]->setEnabled(study && m_nCurrentPage < m_nLastUsedPage);
}

// ---------------------------------------------------------------------------
// Web

void TalvexDlg::OnWebImport() {
  OnStop();
  if (m_nMode == 1) {
    // The web dialog stands alone while the speech dialog is minimised.
    HpDlg web([this](const QString& text) {
      // One step for undo, whatever the text held.
      QTextCursor cursor = m_pTextPad->textCursor();
      cursor.beginEditBlock();
      cursor.insertText(text);
      cursor.endEditBlock();
      // textCursor() returned a copy, so the editor's own cursor moves behind the new text only
      // when the copy is set back.
      m_pTextPad->setTextCursor(cursor);
      m_pTextPad->document()->setModified(true);
    });
    // A dialog that was already minimised before the import is not restored afterwards.
    const bool wasMinimized = isMinimized();
    showMinimized();
    RunWebDialog(web);
    if (!wasMinimized) showNormal();
    activateWindow();
    m_pTextPad->ensureCursorVisible();
  }
  UpdateControls();
}

void TalvexDlg::OnOpenUrl() {
  OnStop();
  const QUrl url(ctl::String(kStrVoicesAddress));
  // The address comes from the resources and is tested first; anything that is not a web address
  // does not reach the browser and gives the same message as a failed start.
  if (!IsWebAddress(url.toString()) || !OpenInBrowser(url)) orv::ShowMessageBox("Can't run Web browser.", MB_OK);
  UpdateControls();
}
