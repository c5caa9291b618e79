// The in-place rename editor of the main window's lists and the PC tree.
#include "shell/explorer_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>

#include "foundation/busy.h"
#include "foundation/codepage.h"
#include "foundation/file_names.h"
#include "foundation/controls/listctrl.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/index_text.h"
#include "media/card/voice_folder.h"
#include "operations/folder_names.h"
#include "operations/undo_manager.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "shell/globals.h"

namespace rename_edit {

namespace {
int StoredBytes(const std::string& text) {
  return static_cast<int>(media::EncodeStored(text, text.size() * 4 + 4).size());
}
}  // namespace

TitleField TitleFieldFor(int uiLanguage, int kanaMode, int titleMode, int titleBytes, int title2Bytes,
                         int readingBytes) {
  TitleField f;
  if (uiLanguage == kUiJapanese) {
    f.isTitle = kanaMode ? 1 : 0;
    f.limit = std::min(200, 250 - (kanaMode ? readingBytes : titleBytes));
  } else if (titleMode == 1) {
    f.isPart2 = 1;
    f.limit = 199 - titleBytes;
  } else {
    f.limit = title2Bytes == 0 ? 200 : 199 - title2Bytes;
  }
  f.limit = std::max(0, f.limit);
  return f;
}

int PcFileNameLimit(const std::string& folderPath) { return std::max(0, 253 - static_cast<int>(folderPath.size())); }

int PcFolderNameLimit(const std::string& parentPath) {
  return std::max(0, 255 - static_cast<int>(parentPath.size()));
}

int CheckPcName(const std::string& name) {
  if (name.empty() || IsAllSpaces(name)) return 10181;
  if (HasInvalidFileNameChars(name) || name.find('/') != std::string::npos || name == "." || name == "..")
    return 10010;
  for (unsigned char c : name)
    if (c < 32) return 10010;
  return 0;
}

std::string ParentFolder(const std::string& folderPath) {
  std::string path = folderPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int MovePath(const std::string& from, const std::string& to) {
  struct stat source {}, target {};
  if (::lstat(to.c_str(), &target) == 0) {
    // The same file under another letter case (a file system that ignores
    // case) may take its new spelling; anything else is in the way.
    const bool same = ::lstat(from.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
                      source.st_ino == target.st_ino;
    if (!same) {
      ShowErrorMessage(10028);
      return 0;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return 1;
  } else {
    // Never over a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno == EEXIST) {
      ShowErrorMessage(10028);
      return 0;
    }
    if ((errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0) return 1;
  }
  const int id = orv::MessageIdForSystemError(errno);
  MessageBoxWithPath(id ? id : 10045, from);
  return 0;
}

}  // namespace rename_edit

namespace {

CRenameEdit::EditScript g_script;

int LimitBytes(const QString& text, CRenameEdit::LimitUnit unit) {
  if (unit == CRenameEdit::LimitUnit::kCardBytes)
    return static_cast<int>(LegacyLength(text.toStdString(), CurrentLegacyCodePage()));
  return static_cast<int>(text.toUtf8().size());
}

// How many renames run now (one at a time in practice).
int g_running = 0;

// A rename in progress: the rest of the window takes no command meanwhile.
class RunningGuard {
 public:
  RunningGuard() { ++g_running; }
  ~RunningGuard() { --g_running; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;
};

// The local loop of an edit box: Enter and a click elsewhere accept, Esc and
// a loss of focus cancel. While it runs the box holds the mouse: moves over
// other windows go nowhere (a list would take the focus and end the edit),
// and no accelerator, context menu or drop starts another command.
class EditLoopFilter : public QObject {
 public:
  EditLoopFilter(MyEdit& edit, QEventLoop& loop) : edit_(&edit), loop_(loop) {}
  int result = 0;
  void End(int r) {
    if (done_) return;
    done_ = true;
    result = r;
    loop_.exit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Every key goes to the box as it is: no accelerator runs.
        event->accept();
        return true;
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        break;
    }
    if (!edit_ || done_) return false;
    switch (event->type()) {
      case QEvent::MouseMove:
        return watched != edit_ && watched->isWidgetType();
      case QEvent::KeyPress:
        if (watched == edit_) {
          const int key = static_cast<QKeyEvent*>(event)->key();
          if (key == Qt::Key_Return || key == Qt::Key_Enter) return End(1), true;
          if (key == Qt::Key_Escape) return End(0), true;
        }
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (watched != edit_ && watched->isWidgetType()) {
          edit_->hide();
          End(1);  // the click still acts on what it hit
        }
        break;
      case QEvent::Wheel:
        End(1);
        return true;
      case QEvent::FocusOut:
        if (watched == edit_ && edit_->isVisible()) End(0);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<MyEdit> edit_;
  QEventLoop& loop_;
  bool done_ = false;
};

}  // namespace

CRenameEdit::EditScript CRenameEdit::SetEditScript(EditScript script) {
  EditScript previous = std::move(g_script);
  g_script = std::move(script);
  return previous;
}

int CRenameEdit::IsRunning() { return g_running; }

CRenameEdit::CRenameEdit() = default;

CRenameEdit::~CRenameEdit() { delete m_edit.data(); }

void CRenameEdit::BeginListItemEdit(MyListCtrl& list) {
  if (list.GetSelectedCount() != 1) return;
  const int item = list.GetSelectedItem(0);
  QRect rect = list.GetTitleEditRect(item);
  delete m_edit.data();
  m_edit = new MyEdit(list.viewport());
  m_edit->setFont(list.font());
  m_edit->setGeometry(rect.isValid() ? rect : QRect(0, 0, list.viewport()->width(), 20));
}

void CRenameEdit::BeginTreeItemEdit(QTreeWidget& tree) {
  QTreeWidgetItem* item = tree.currentItem();
  delete m_edit.data();
  m_edit = new MyEdit(tree.viewport());
  m_edit->setFont(tree.font());
  QRect rect = item ? tree.visualItemRect(item) : QRect(0, 0, tree.viewport()->width(), 20);
  m_edit->setGeometry(rect);
}

int CRenameEdit::RunEditLoop(int maxLength, LimitUnit unit) {
  maxLength = std::max(0, maxLength);
  m_strNew = m_strOld;
  if (g_script) return g_script(m_strOld, maxLength, m_strNew);
  if (!m_edit) return 0;
  MyEdit& edit = *m_edit;
  // The limit counts the bytes of the text, not its characters. Only an
  // edit that makes the text longer than the limit allows is refused: a
  // name already past it (a long name in a folder with a long path) can
  // always be made shorter.
  edit.setText(QString::fromStdString(m_strOld));
  edit.SetByteLimit(maxLength, [unit](const QString& text) { return LimitBytes(text, unit); });
  edit.selectAll();
  edit.show();
  edit.setFocus();
  QEventLoop loop;
  EditLoopFilter filter(edit, loop);
  // The list or tree may go away under the edit (the window closes): the
  // edit ends as cancelled.
  QObject::connect(&edit, &QObject::destroyed, &loop, [&filter] { filter.End(0); });
  qApp->installEventFilter(&filter);
  loop.exec();
  qApp->removeEventFilter(&filter);
  if (m_edit) m_strNew = m_edit->text().toStdString();
  if (m_edit) m_edit->hide();
  return filter.result;
}

int CRenameEdit::RenameItem(CVoiceFolder* folder, int number, int kind) {
  if (!folder) return 0;
  CBusyGuard busy;
  RunningGuard running;  // no rescan may replace the folder while it is edited
  const bool japanese = g_nUiLanguage == kUiJapanese;
  rename_edit::TitleField field;
  if (kind == 1) {
    CVoiceInfo info;
    folder->GetInfo(number, info);
    field = rename_edit::TitleFieldFor(g_nUiLanguage, g_bKanaMode, g_nTitleMode,
                                       rename_edit::StoredBytes(info.m_strTitle),
                                       rename_edit::StoredBytes(info.m_strTitle2),
                                       rename_edit::StoredBytes(info.m_strReading));
    m_strOld = !field.isTitle ? info.m_strReading : field.isPart2 ? info.m_strTitle2 : info.m_strTitle;
  } else {
    m_strOld = folder->GetTitle(g_bKanaMode);
    field.limit = 32;
  }
  if (m_edit) m_edit->SetBackslashFilter(false);
  if (!RunEditLoop(field.limit, LimitUnit::kCardBytes)) return 0;
  std::string text = m_strNew;
  if (japanese && g_bKanaMode) {
    if (HasDoubleByteChars(text)) {
      ShowErrorMessage(10038);
      return 0;
    }
  } else if (!japanese && kind == 1 && text.find('\\') != std::string::npos) {
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
    orv::ShowMessageBoxId(13663, MB_OK);
  }
  m_strNew = text;
  // Undo is recorded only for a title that was written.
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.Discard();
  undo.SetFolder(folder);
  undo.SetOldName(m_strOld);
  if (kind == 1) {
    undo.SetNumber(number);
    undo.SetOldStoredTexts(folder->GetStoredTexts(number));
    undo.SetRenamedField(field.isTitle, field.isPart2);
    if (!folder->SetTitle(number, text, field.isTitle, field.isPart2, 0)) return 0;
    undo.SetType(kUndoTitle);
  } else {
    const int nameA = g_bKanaMode;
    undo.SetOldStoredTexts(folder->GetStoredFolderTitles());
    undo.SetRenamedField(nameA);
    if (!folder->SetFolderTitle(text, nameA)) return 0;
    undo.SetType(kUndoFolderTitle);
  }
  return 1;
}

int CRenameEdit::RenamePcWaveFile(const std::string& folderPath, const std::string& name) {
  CBusyGuard busy;
  RunningGuard running;
  std::string folder = folderPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  m_strOld = name;
  const std::string existing = folder_names::JoinPath(folder, name);
  if (m_edit) m_edit->SetBackslashFilter(false);
  if (!RunEditLoop(rename_edit::PcFileNameLimit(folder))) return 0;
  // A name left as it was shown keeps its bytes (a name in another
  // encoding is shown with replacement characters, not as it is).
  m_strNew = orv::KeptOrTyped(name, m_strNew);
  if (m_strNew == name) return 1;
  std::string text = m_strNew;
  if (int id = rename_edit::CheckPcName(text)) {
    ShowErrorMessage(id);
    return 0;
  }
  auto endsWithWav = [](const std::string& t) {
    if (t.size() < 4) return false;
    std::string tail = t.substr(t.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".wav";
  };
  if (!endsWithWav(text)) text += ".wav";
  m_strNew = text;
  const std::string target = folder_names::JoinPath(folder, text);
  if (target == existing) return 1;
  return rename_edit::MovePath(existing, target);
}

int CRenameEdit::RenamePcFolder(const std::string& folderPath, const std::string& name) {
  CBusyGuard busy;
  RunningGuard running;
  m_strOld = name;
  std::string full = folderPath;
  if (std::string longPath; GetLongPathByFind(folderPath, longPath)) full = longPath;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  const std::string parent = rename_edit::ParentFolder(full);
  if (m_edit) m_edit->SetBackslashFilter(false);
  if (!RunEditLoop(rename_edit::PcFolderNameLimit(parent))) return 0;
  m_strNew = orv::KeptOrTyped(name, m_strNew);
  if (m_strNew == name) return 1;
  // A folder's new name is held to what a WAV file's is: no separators, no "..".
  if (int id = rename_edit::CheckPcName(m_strNew)) {
    ShowErrorMessage(id);
    return 0;
  }
  const std::string target = folder_names::JoinPath(parent, m_strNew);
  if (target == full) return 1;
  return rename_edit::MovePath(full, target);
}
