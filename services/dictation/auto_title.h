// CAutoTitle: new titles for many recordings in one step: a text and a
// running number, a text and each recording's date, or the words spoken in
// its first seconds (WAV-file dictation). The index files of every touched
// card folder are backed up first, so the undo manager can put them back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "media/card/voice_info.h"
#include "operations/undo_manager.h"

class CVoiceFolder;
class CVoiceItem;

struct AutoTitleRow {
  CVoiceFolder* folder = nullptr;
  int number = 0;  // the recording's file number in its folder
  int row = 0;     // its row in the list
};

// What the command hands over from the window.
struct AutoTitleContext {
  std::string driveRoot;  // with a trailing '/'
  std::vector<AutoTitleRow> rows;  // the selection, in selection order
  int uiLanguage = 1;              // 2: Japanese
  int kanaMode = 0, titleMode = 0;
  // Shows a row's new title in the list at once.
  std::function<void(int row, const std::string& shown)> showTitle;
  // Hands the titles as written (title, its second part, reading) to the
  // program's record of its current recording.
  std::function<void(const AutoTitleRow& row, const CVoiceInfo& written)> storeTitles;
};

class CAutoTitle : public IUndoOwner {
 public:
  static constexpr int kMsgProgressTitle = 10396;
  static CAutoTitle* GetInstance();
  static void DeleteInstance();
  ~CAutoTitle() override;

  // Takes the selection, empties the backup folder, decides which modes are
  // offered; the date texts of the selected recordings, in order.
  std::vector<std::string> Prepare(const AutoTitleContext& context);
  bool IsRecognizerUsable() const { return m_bRecognizerUsable; }
  bool AllDated() const { return m_bAllDated; }
  // 0 none, 1 Japanese, 2 Chinese, 3 any other (the default recogniser's name).
  static int GetRecognizerLanguage();
  bool AllSelectedHaveDates() const;

  void ApplyNumberTitles(int start, const std::string& first, const std::string& second);
  void ApplyDateTitles(const std::string& first, const std::string& second);
  // 1 when the run took place, 0 when refused before anything was touched
  // (no recognition profile, or the profile choice was not accepted).
  int ApplyIntroTitles(int seconds);
  // The words of the recording's first seconds ("" when it cannot be exported).
  std::string ExportIntro(int index, CVoiceItem& item, int seconds);

  static std::string FormatDate(int year, int month, int day, int hour, int minute, int uiLanguage);
  int Titled() const { return m_nTitled; }
  const std::string& GetBackupFolder() const { return m_strBackupFolder; }

  // IUndoOwner.
  bool UndoChange(int kind) override;
  void DiscardChange(int kind) override;

 private:
  CAutoTitle();
  // Runs the loop over the selection; write makes the titles of one row
  // (false: skipped). Records the undo kind when a row was processed and
  // every backup succeeded.
  void Apply(const std::function<bool(size_t index, const AutoTitleRow& row, const CVoiceInfo& info)>& write,
             bool intro);
  static CAutoTitle* s_instance;
  AutoTitleContext m_context;
  bool m_bRecognizerUsable = false, m_bAllDated = false;
  std::string m_strWorkFolder, m_strBackupFolder, m_strIntroFolder;
  // What a pending undo restores: the card's root and the folders touched.
  std::string m_strUndoRoot;
  std::vector<CVoiceFolder*> m_touched;
  int m_nTitled = 0;
};
