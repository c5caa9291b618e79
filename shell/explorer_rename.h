// CRenameEdit: renames a recording's title, a card folder's title, a PC WAV
// file or a PC folder in place. A small edit box is shown over the item in
// its list or tree, a local loop runs until Enter, Esc, a click elsewhere or
// a loss of focus, and the text is then checked and written: titles through
// the card folder (with one undo step), names with a file-system rename.
//
// The program counts as busy while an edit runs, so a drive rescan cannot
// free the folder being renamed under the edit, and no other command of
// the main window starts until the rename is written.
#pragma once
#include <QPointer>
#include <functional>
#include <string>

class CVoiceFolder;
class MyEdit;
class MyListCtrl;
class QTreeWidget;
class QWidget;

namespace rename_edit {

// The field of a recording's record the edit changes, and its byte limit.
struct TitleField {
  int isTitle = 1;  // 1 the title (or its second part), 0 the reading
  int isPart2 = 0;  // the title's second part
  int limit = 0;    // bytes the new text may take (never negative)
};
// The edited field of a recording's record by the interface language and
// the title modes; the other fields' lengths are in stored bytes.
TitleField TitleFieldFor(int uiLanguage, int kanaMode, int titleMode, int titleBytes, int title2Bytes,
                         int readingBytes);
// The byte limits of PC names: 253 less the folder path for a WAV file, 255
// less the parent folder's path for a folder; never negative.
int PcFileNameLimit(const std::string& folderPath);
int PcFolderNameLimit(const std::string& parentPath);
// The message of a PC file or folder name the rename refuses (0 when none):
// empty or blanks 10181, a character no file name may hold, a separator,
// "." or ".." 10010.
int CheckPcName(const std::string& name);
// Renames `from` to `to`. A target that already exists (another file, not
// `from` itself under another letter case) refuses with 10028 and moves
// nothing. 1 when renamed, 0 when not (the message shown where one applies).
int MovePath(const std::string& from, const std::string& to);
// The parent folder of a folder path (no trailing separator; "/" for a
// folder at the top).
std::string ParentFolder(const std::string& folderPath);

}  // namespace rename_edit

class CRenameEdit {
 public:
  // The edit loop's answer in tests: given the old text and the byte limit,
  // sets the new text and answers 1 (accepted) or 0 (cancelled).
  using EditScript = std::function<int(const std::string& oldText, int limit, std::string& text)>;
  // Installs a script in place of the edit box (empty: the box); returns
  // the one before.
  static EditScript SetEditScript(EditScript script);

  // Nonzero while a rename edits or writes: the main window starts no
  // other command meanwhile (the rename holds the folder it writes to).
  static int IsRunning();

  CRenameEdit();
  virtual ~CRenameEdit();
  CRenameEdit(const CRenameEdit&) = delete;
  CRenameEdit& operator=(const CRenameEdit&) = delete;

  // The edit box over the first selected item of a list; nothing when more
  // than one item is selected.
  void BeginListItemEdit(MyListCtrl& list);
  // The edit box over the tree's selected item.
  void BeginTreeItemEdit(QTreeWidget& tree);
  // How the edit's limit is counted: a card text in the bytes the card
  // stores it in (its code page), a PC name in the bytes of its UTF-8 name.
  enum class LimitUnit { kCardBytes, kPcBytes };
  // Runs the edit: 1 accepted (Enter, a click elsewhere, the wheel), 0
  // cancelled (Esc, the box lost the focus). Typing past the limit is not
  // taken.
  int RunEditLoop(int maxLength, LimitUnit unit = LimitUnit::kPcBytes);

  // 1 when the title was written (also when it did not change), else 0.
  int RenameRecording(CVoiceFolder* folder, int number) { return RenameItem(folder, number, 1); }
  int RenameFolder(CVoiceFolder* folder) { return RenameItem(folder, 0, 2); }
  // kind 1 a recording's title, 2 a card folder's title.
  int RenameItem(CVoiceFolder* folder, int number, int kind);
  // 1 when the file or folder was renamed or keeps its name.
  int RenamePcWaveFile(const std::string& folderPath, const std::string& name);
  int RenamePcFolder(const std::string& folderPath, const std::string& name);
  // The new text as entered and checked (a WAV file's with ".wav").
  std::string GetNewText() const { return m_strNew; }

 private:
  QPointer<MyEdit> m_edit;
  std::string m_strOld;
  std::string m_strNew;
};
