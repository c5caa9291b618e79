// The journal of a card folder: SD_VOICE.ORVJ beside the index files,
// holding what the next load needs to leave the folder as it was before an
// interrupted change of this program, or as the change made it.
//
// - Audio notes. A new MOBnnn.VM1 is noted (its name and size) before it
//   appears, and the audio of a recording before it loses its record. A
//   noted file of its noted size that neither index file lists is what an
//   interrupted change left, and goes; a listed one is the change's own and
//   stays. A file moved in from another card folder is noted with where it
//   came from; its note stays until that folder no longer lists it, so that
//   a move stopped in between is taken back (UnfinishedMoves). Files the notes do not name, or of another size, are never
//   touched (they may be another device's).
// - A change of the index and order files as one (CommitFolderChange):
//   digests of both files before and after. The old files stay beside the
//   new ones (SD_VOICE.TKM.ORVOLD, SD_VOICE.PLM.ORVOLD) until both new ones
//   are in place, so that going back renames them and needs no room on the
//   card. A load that finds the new index beside the old order file
//   renames the old index back.
// - Cuts: a file cut to a length once the new files are in place, or when
//   the change is taken back.
//
// The journal goes once nothing in it is needed. A load of a writable
// card settles every folder's journal (CheckCommitJournal); one that cannot
// be settled, or a write-protected card, is left as it is and the folder
// named (13671).
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/card/card_files.h"

namespace media {

inline constexpr const char* kJournalName = "SD_VOICE.ORVJ";
inline constexpr const char* kAsideSuffix = ".ORVOLD";

// Notes a card audio file (folder/MOBnnn.VM1 of a card folder; other paths
// are not noted) and its size before it appears or loses its record; a
// file that is to be moved there from elsewhere names where it comes from,
// and goes back there instead of being removed. False when the note could
// not be written: the change must then not be made.
bool NoteCardAudio(const std::string& path, int64_t size, const std::string& from = {});
// Drops the notes of a folder's files that are gone or that the index files
// on the card list, and the journal once nothing is left in it.
void SettleCardAudio(const std::string& folder);
// The numbers of the files this folder lists that were moved here from a
// card folder that still lists them (and no longer holds them): a move
// stopped before it took the recording out of its old folder. The folder
// takes them out of its index again (CSdVoiceFolder::TakeBackUnfinishedMoves)
// and ReturnMovedAudio then moves them back.
std::vector<int> UnfinishedMoves(const std::string& folder);
// Moves the files noted as moved here that no index of the folder lists
// back where they came from (or removes such a copy of a file still
// there), and drops their notes.
void ReturnMovedAudio(const std::string& folder);
// Removes a new audio file that is not to be (its read-only attribute
// cleared first), and its note.
void RemoveCardAudio(const std::string& path);

// A file cut to `length` bytes once the change is in place (onNew), or when
// it is taken back (!onNew).
struct AudioCut {
  std::string path;
  int64_t length = 0;
  bool onNew = true;
};

// A change of a folder's index and order files made as one.
struct FolderChange {
  bool indexChanges = false, indexExisted = false;
  std::vector<uint8_t> oldIndex, newIndex;
  bool orderChanges = false, orderExisted = false;
  std::vector<uint8_t> oldOrder, newOrder;
  // Audio files that lose their record: removed once both files are in place.
  std::vector<std::string> doomed;
  std::vector<AudioCut> cuts;
  // A change of audio files where they lie that the cuts take back, made
  // once the journal is written and before the index files; false stops
  // the change.
  std::function<bool()> beforeFiles;

  // What failed (for the message), and whether the card could not be put
  // back (the journal then stays for the next load).
  enum class Step { None, Journal, Index, Order, Audio } failed = Step::None;
  WriteFailure failure = WriteFailure::None;
  int error = 0;
  bool stuck = false;
};
// Makes the change; true when it is whole. False leaves the card as before
// (the audio cuts taken back) unless `stuck`.
bool CommitFolderChange(const std::string& folder, FolderChange& change);

// The room a change of a card folder needs while it is made: new audio
// files of the given sizes, the index file (of `indexSize` bytes) and the
// order file written anew beside the old ones, and the journal, each in
// whole blocks of the card.
int64_t RoomForFolderChange(const std::string& folder, const std::vector<int64_t>& newAudio, int64_t indexSize);
// Whether the card has that room for a change that writes index records up
// to number `highestRecord` (the index file as long as it is now, or as
// that record makes it).
bool HasRoomForFolderChange(const std::string& folder, const std::vector<int64_t>& newAudio, int64_t highestRecord);

enum class JournalCheck {
  None,      // no journal, or one the card's files no longer need
  Repaired,  // the index was put back to the state before the change
  Refused,   // the files disagree and could not be (or may not be) put back
};
// Settles a folder's journal when its card is loaded: with `writable`, the
// index goes back when only the interrupted change explains the two files,
// cuts and noted files are dealt with, and the journal goes; else (or when
// it cannot) the user is told which folder it is (13671) and nothing is
// written.
JournalCheck CheckCommitJournal(const std::string& folder, bool writable);

// The audio files (by number) an index and an order file list, in use by a
// record or an order entry. Files that cannot be read whole, or an order
// file that is not whole, prove nothing: they list everything.
struct CardListing {
  bool all = false;
  std::bitset<1000> listed;
  bool Lists(int n) const { return all || (n >= 1 && n <= 999 && listed.test(static_cast<size_t>(n))); }
};
// index: null when the folder has no index file.
CardListing ListingOf(const std::vector<uint8_t>* index, const std::vector<uint8_t>& order);
CardListing ListingOfFolder(const std::string& folder);

uint64_t Digest(const uint8_t* data, size_t size);

// For tests that kill the program (a forked copy of it): from now on the
// n-th write step, or the n-th removal of an audio file (a KillPoint),
// ends the process at once with kKilledExit (platform/files/write_faults.h).
using orv::InjectKill;
using orv::KillPoint;
using orv::kKilledExit;

}  // namespace media
