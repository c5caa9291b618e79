// Dividing a card recording at the play position into two recordings: the
// part before stays under its number, the part after becomes a new
// recording directly behind it. The audio is not coded again: the file
// holding the split point is cut at a block boundary and its tail written
// into a new file behind a copy of its header. Undo (kind 4) puts the
// audio and the index back byte for byte.
//
// The room for the whole divide is found first. The new file is written
// and put in place, then the index files change in one write batch whose
// commit cuts the old file once both are in place; a failure or a kill at
// any step leaves the card as it was or divided, and going back needs no
// room.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "media/card/voice_info.h"
#include "media/audio/voice_stream.h"
#include "operations/undo_manager.h"

class CVoiceDrive;
class CVoiceFolder;

// What the divide command takes from the window.
struct DivideRequest {
  CVoiceFolder* folder = nullptr;
  int number = 0;          // the selected recording's file number
  int seconds = 0;         // the play position
  int barMinimum = 0;      // the position bar's range, seconds
  int barMaximum = 0;
  int listKind = 0;        // the active pane
  CVoiceDrive* drive = nullptr;
  int listRow = 0;         // the selected row, for the reselection after undo
};

namespace divide {
// TRC framing of the tail: payload and trailer sizes, 0 when the kind and
// mode carry no trailers.
struct Framing {
  int payload = 0, trailer = 0;
};
Framing FramingFor(int codecKind, int mode);
// The new file's audio from the tail (the bytes behind the split point):
// the trailers after payloads 0 and 31 of every 32 become 0xFF filler, the
// others are copied.
std::vector<uint8_t> FrameTail(const std::vector<uint8_t>& tail, int codecKind, int mode);
// The date `ms` (whole seconds) later, in local time; the fields in place.
void AddSeconds(CVoiceInfo& date, int seconds);
}  // namespace divide

class CDivide : public IUndoOwner {
 public:
  static CDivide* GetInstance();
  static void DeleteInstance();
  ~CDivide() override;

  // 1 when the recording was divided, 0 otherwise (refused, cancelled or
  // failed; the card is then as it was).
  int Divide(const DivideRequest& request);
  // Puts the divided recording back; false when something could not be
  // restored (the undo then stays pending).
  bool Undo();
  void Discard();
  bool UndoChange(int) override { return Undo(); }
  void DiscardChange(int) override { Discard(); }

  const SplitPoint& GetSplit() const { return m_split; }
  int GetNewNumber() const { return m_split.cutFile ? m_split.newNumber : 0; }
  // The row to select after an undo.
  int GetListRow() const { return m_nListRow; }

 private:
  CDivide();
  void Reset();
  bool ReadHeadAndTail();
  bool WriteNewPart();
  bool UpdateIndex();
  // Whether the card has room for the new file, the index files written
  // anew and the journal.
  bool HasRoom();

  std::string m_strWorkFolder;
  std::string m_strBackupFolder;
  CFolderRef m_pFolder;  // found again after a reload of its drive
  CVoiceInfo m_cutRecord;
  CVoiceInfo m_record;
  std::string m_strCardRoot;
  std::string m_strFolderPath;
  SplitPoint m_split;
  int m_nNumber = 0;
  int m_nPosition = 0;
  std::string m_strCutPath;
  std::string m_strNewPath;
  int m_nListRow = 0;
  std::vector<uint8_t> m_head;
  // Read from the card whole: no bytes are set before the read fills them.
  struct UninitAllocator : std::allocator<uint8_t> {
    template <class U>
    struct rebind {
      using other = UninitAllocator;
    };
    template <class U>
    void construct(U* /*p*/) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  std::vector<uint8_t, UninitAllocator> m_tail;
  bool m_bCut = false;  // the old file was cut; the tail is what came off
};
