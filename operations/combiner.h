// Combining two recordings of one card folder into one new recording: both
// are decoded into one WAV work file, their levels matched, and the result
// coded back into the folder with the same kind and mode, titled from the
// dialog and dated now. With Delete After the two sources go. Undo (kind
// 11) takes the new recording out and puts the sources back, byte for byte.
//
// When the level matching leaves both parts as they are and the parts are
// ADPCM2, whose every block carries its own coder state, the new recording
// is the two parts' coded blocks joined as they are: no coding again, no
// loss. Otherwise the work file is coded.
//
// The new recording, its texts and the deletion of the sources reach the
// index files as one change, after the room for all of it was found on the
// card: a failure or a kill anywhere leaves the card as it was or combined,
// and going back needs no room. Every index file and source is saved
// before the card changes, for the undo.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "media/conversion/converter_links.h"
#include "media/card/voice_info.h"
#include "operations/undo_manager.h"

class CVoiceDrive;
class CVoiceFolder;

namespace combine {
// The factors of the level matching of two parts with peaks p1 and p2:
// both are scaled to their mean. A part of zero length or zero peak is
// left as it is (factor 1), and so is the other one then.
struct Levels {
  double first = 1, second = 1;
};
Levels MatchLevels(int peak1, int64_t length1, int peak2, int64_t length2);
// Bytes an edit may take: in Japanese 250 - other (at most 200), else 199 - other.
int TitleLimit(int otherBytes, int uiLanguage);
}  // namespace combine

class CCombiner : public IUndoOwner {
 public:
  static CCombiner* GetInstance();
  static void DeleteInstance();
  ~CCombiner() override;

  // The enable test: a card drive that is not write-protected, a folder,
  // and exactly two supported rows of the same kind and mode.
  static bool CanCombine(const CVoiceDrive* drive, bool folderSelected, const VoiceRows& rows);
  // Takes the two selected rows (list order) and the profile's choices.
  void Init(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive);
  // The texts of row i (0, 1): first and second, as the dialog shows them.
  const std::string& FirstText(int i) const { return m_first[static_cast<size_t>(i)]; }
  const std::string& SecondText(int i) const { return m_second[static_cast<size_t>(i)]; }
  void SetTitle1(const std::string& textB) { m_strTextB = textB; }
  void SetTitle2(const std::string& textA) { m_strTextA = textA; }
  void SetOrder(int order) { m_nOrder = order; }
  int GetOrder() const { return m_nOrder; }
  void ToggleDeleteAfter() { m_bDeleteAfter = !m_bDeleteAfter; }
  int GetDeleteAfter() const { return m_bDeleteAfter; }
  void SetDeleteAfter(int on) { m_bDeleteAfter = on; }
  bool HasProtected() const { return m_bProtected; }
  int GetTitleLimit(const std::string& other) const;
  bool CheckCapacity();
  // The record of the new recording with the confirmed texts.
  CVoiceInfo NewTexts() const;
  bool CheckFileLimit(int filesNeeded);
  // Whether the card has room for everything the combine writes: the new
  // recording, the index files written anew and the journal.
  bool HasRoom();

  // Runs the combine; nonzero on success.
  int Combine();
  int GetSuccess() const { return m_nSuccess; }
  int GetNewNumber() const { return m_nNewNumber; }
  // Removes the work file.
  void Cleanup();

  // Takes the combine back.
  bool Undo();
  void Discard();
  bool UndoChange(int) override { return Undo(); }
  void DiscardChange(int) override { Discard(); }

  const std::string& GetWorkFile() const { return m_strWorkFile; }

 private:
  CCombiner();
  bool Backup();
  bool DecodeParts();
  // Whether the coded blocks of the two parts can be joined unchanged.
  bool CanJoinBlocks(const combine::Levels& levels) const;
  // Writes the new recording from the coded blocks of the two parts; 1 on
  // success, 0 with nothing left behind.
  int JoinBlocks(CVoiceItem& item);
  std::string SourcePath(int which) const;
  // The files of the new recording's chain.
  std::vector<int> NewFiles();

  int m_nSuccess = 0;
  CFolderRef m_pFolder;  // found again after a reload of its drive
  CVoiceDrive* m_pDrive = nullptr;
  std::string m_strWorkFolder;
  std::string m_strBackupFolder;
  std::string m_strWorkFile;
  std::string m_strTextA, m_strTextB;
  int m_nNewNumber = 0;
  int m_bDeleteAfter = 1;
  bool m_bProtected = false;
  int m_nLanguage = 1;
  std::string m_strFolderPath;
  std::array<std::string, 2> m_first, m_second;
  std::array<int, 2> m_positions{}, m_numbers{};
  std::array<CVoiceInfo, 2> m_records;
  int m_nOrder = 1;
  std::vector<int> m_newFiles;
  bool m_bSourcesDeleted = false;
  bool m_bJoinBlocks = false;
};
