// The journal of a folder's index commit. A write batch replaces
// SD_VOICE.TKM and then SD_VOICE.PLM; each replacement is whole, but a kill
// between the two, or a failure of the second followed by a failure to put
// the first back, leaves an index the order file does not match. Before
// the first replacement the folder gets SD_VOICE.ORVJ: the order file as it
// was, the index records the commit changes as they were, and digests of
// both files before and after. It goes once both files are in place (or
// both are back). A folder that still holds one is put back, when a
// writable card is loaded, to the state before that commit, the newest
// state both files agreed on; audio files are never touched by it (a
// commit removes or cuts audio only after both files are written).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TkmFile;
class CPlmFile;

namespace media {

inline constexpr const char* kJournalName = "SD_VOICE.ORVJ";

// Writes the journal of a commit that replaces the index `oldIndex` (absent
// when !indexExisted) by `newIndex` and the order file `oldOrder` by one
// whose digest is newOrderDigest. False when it could not be written (the
// commit must then not start).
bool WriteCommitJournal(const std::string& folder, bool indexExisted, const std::vector<uint8_t>& oldIndex,
                        const std::vector<uint8_t>& newIndex, const std::vector<uint8_t>& oldOrder,
                        const std::vector<uint8_t>& newOrder);
// Removes it (the commit is whole, or both files are back).
void RemoveCommitJournal(const std::string& folder);

enum class JournalCheck {
  None,      // no journal, or one the card's files no longer need
  Repaired,  // the index was put back to the state before the commit
  Refused,   // the files disagree and could not be (or may not be) put back
};
// Looks at a folder's journal: with `writable`, removes what it no longer
// needs and puts the index back when only the interrupted commit explains
// the two files; else (or when it cannot) tells the user which folder it
// is (13671) and writes nothing.
JournalCheck CheckCommitJournal(const std::string& folder, bool writable);

uint64_t Digest(const uint8_t* data, size_t size);

// For tests that kill the program (a forked copy of it): from now on the
// n-th write step, or the n-th removal of an audio file (KillPoint, counted
// only while a kill is armed), ends the process at once with kKilledExit.
inline constexpr int kKilledExit = 86;
void InjectKill(int n);
void KillPoint();

// Audio files in flight. A new MOBnnn.VM1 in a card folder is listed by
// the folder's index only after it is complete, and a deleted recording's
// file goes only after the index no longer lists it: a kill in between
// leaves a complete file no index lists. Before such a file appears (or
// loses its record) its path and size are noted in the user's work folder
// (Orvatell/InFlight), not on the card; when a writable card is loaded, a
// noted file of that size that neither index file mentions is what this
// program's interrupted operation left, and goes. Nothing else is touched:
// a file the notes do not name, or of another size, may be another
// device's.
void NoteAudioInFlight(const std::string& path, int64_t size);
// Drops the notes of a card folder's files that are gone or that `mentioned`
// (file number) says an index lists; with removeOrphans, also removes
// every other noted file of its noted size (and drops its note). Returns
// the number of files removed.
// Whether the index or the order file of a folder holds file n in use.
bool IndexMentions(TkmFile& index, CPlmFile& order, int n);
int SettleAudioInFlight(const std::string& folder, const std::function<bool(int)>& mentioned, bool removeOrphans);

}  // namespace media
