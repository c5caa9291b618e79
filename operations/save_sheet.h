// The rules behind the save sheet, where the user says where and how audio
// that comes in (from the text-to-speech or the microphone recorder
// library) is stored: which formats and qualities a device offers, the
// kind stored on the attached recorder, the names proposed for a new
// recording or WAV file, and the card folders the sheet can make.
// Widget-free; the sheet itself is CSaveSheetDlg in operations/dialogs.
#pragma once
#include <array>
#include <string>
#include <vector>

class CVoiceFolder;

namespace save_sheet {

// Where the audio comes from.
enum SourceKind : int {
  kSourceSpeech = 0,      // one WAV file of the text-to-speech library
  kSourceBatch = 1,       // a batch of WAV files that bring their own titles
  kSourceMicrophone = 2,  // the microphone recorder library's WAV file
};

// Recordings a card folder takes; the sheet offers no name for a full folder.
constexpr int kFolderCapacity = 999;
// Highest card folder number.
constexpr int kMaxFolderNumber = 999;

constexpr int kMsgWriteProtected = 10044;
constexpr int kMsgNoSdVoice = 10014;
constexpr int kMsgNoCardFolder = 10056;
constexpr int kMsgCannotCreate = 10020;
constexpr int kMsgNoFreeFolder = 10345;
constexpr int kMsgTitleNotSingleByte = 12412;
constexpr int kMsgNameEmpty = 10210;
constexpr int kMsgDoubleByteText = 10038;

// The kinds the type list offers, in order (STRC, TRC, ADPCM2, G.726):
// on the attached recorder by its type, elsewhere by the "Use Codec" bits
// (1 ADPCM2, 2 G.726, 4 TRC); STRC only for the microphone's audio.
std::vector<int> OfferedKinds(bool recorder, int recorderType, int useCodec, int sourceKind);
// The resource string naming a kind in the type list (0 for none).
int KindNameId(int kind);

// The qualities (recording modes) the quality list offers for a kind, in order.
std::vector<int> OfferedModes(int kind);
// The quality kept when the kind changes: the same when the kind offers
// it, else the kind's first.
int KeptMode(int kind, int mode);

// The kind stored: on the attached recorder the chosen kind becomes the
// recorder's own (type 1: ADPCM; type 4: TRC; type 8: TRC for TRC, else STRC).
int StoredKind(bool recorder, int recorderType, int kind);

// "<base>_<n>" with n in three digits, backslashes dropped from the base.
std::string NumberedTitle(const std::string& base, int n);
// The title and reading proposed for the next recording of a folder
// (title first); both empty when the folder is full.
std::array<std::string, 2> ProposedNames(CVoiceFolder& folder, int uiLanguage);

// The next numbered WAV file name: speech.wav -> speech(1).wav,
// speech(1).wav -> speech(2).wav; a name with no number (or number 0)
// after its first "(" gets "(1)" after the part before its first dot.
std::string NextWavName(const std::string& name);
// The first numbered name after `start` that is no file in `folder`.
std::string FreeWavName(const std::string& folder, const std::string& start);
// The next numbered title: Memo -> Memo(1), Memo(4) -> Memo(5), (7) -> (8);
// what follows the number is dropped. Empty text gives empty.
std::string NextNumberedName(const std::string& text);
// A typed file name as a name: \ / : ; * ? " < > | and control characters
// become underscores; "." and ".." become "_" and "__". Empty when the
// text is empty or blank.
std::string SafeFileName(const std::string& text);

// The root's SD_VOICE folder (root ends with "/").
std::string SdVoicePath(const std::string& root);
// Numbers of the card folders SD_VCnnn (nnn not 0) below the root.
std::vector<int> CardFolderNumbers(const std::string& root);
// The first folder number from 1 to limit that no card folder bears; 0 when none is free.
int FindFreeFolderNumber(const std::string& root, int limit);
// Makes SD_VOICE/SD_VCnnn below the root as an empty card folder with a
// title and reading, and SD_VOICE first when it is missing; 1 when done.
int CreateCardFolder(const std::string& root, int number, const std::string& title, const std::string& reading);
// Makes a card medium: SD_VOICE and its first four card folders. 0 (after
// message 10020) when SD_VOICE cannot be made. A card folder that cannot
// be made does not stop the others, but is reported (the failed write's
// message, or 10020 with its path) and the result is 0.
int CreateCardMedium(const std::string& root, const std::array<std::string, 4>& titles,
                     const std::array<std::string, 4>& readings);

}  // namespace save_sheet
