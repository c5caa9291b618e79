// Changing the recording date of one card recording, with the folder's
// index files saved first so that the undo manager can put them back
// (kind 15).
#pragma once
#include <memory>
#include <string>

#include "operations/undo_manager.h"

class CVoiceDrive;
class CVoiceFolder;

class CDateChange : public IUndoOwner {
 public:
  static CDateChange* GetInstance();
  static void DeleteInstance();
  ~CDateChange() override;

  // The enable test: not the PC pane, exactly one row, not the attached
  // recorder, not write-protected.
  static bool CanChange(int listKind, int selectedRows, const CVoiceDrive* drive);
  // Reads the recording's date into the fields; true when it has one.
  bool ReadDate(CVoiceFolder* folder, int number);
  // Saves the folder's index, then writes the date of the fields. 1 when
  // the date was written with a backup for undo; 0 when it could not be
  // written (the card is then as before; the user was told) or was written
  // without a backup.
  int Change(const std::string& root, CVoiceFolder* folder, int number);
  // True after Change when the new date is on the card.
  bool Written() const { return m_bWritten; }

  bool Undo();
  void Discard();
  bool UndoChange(int) override { return Undo(); }
  void DiscardChange(int) override { Discard(); }

  int GetYear() const { return m_nYear; }
  int GetMonth() const { return m_nMonth; }
  int GetDay() const { return m_nDay; }
  int GetHour() const { return m_nHour; }
  int GetMinute() const { return m_nMinute; }
  int GetSecond() const { return m_nSecond; }
  void SetYear(int v) { m_nYear = v; }
  void SetMonth(int v) { m_nMonth = v; }
  void SetDay(int v) { m_nDay = v; }
  void SetHour(int v) { m_nHour = v; }
  void SetMinute(int v) { m_nMinute = v; }
  void SetSecond(int v) { m_nSecond = v; }
  const std::string& GetBackupFolder() const { return m_strBackupFolder; }

 private:
  CDateChange();
  int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0, m_nSecond = 0;
  std::string m_strWorkFolder;
  std::string m_strBackupFolder;
  std::string m_strCardRoot;
  CFolderRef m_pFolder;  // found again after a reload of its drive
  bool m_bWritten = false;
};
