// Speech recognition: the recognisers the machine has, the user's
// recognition profiles, and recognition of 16 kHz mono 16-bit PCM into
// phrases of words with their times.
//
// The recogniser is pocketsphinx with the US English model of the Debian
// package. Profiles are our own token store below the user's data folder
// ($XDG_DATA_HOME/Halvorine): one folder per profile,
//   Speech/RecoProfiles/Tokens/{GUID}/token.ini
// holding its descriptions (one per language, "Default" as the fallback) and
// the list of its data files (paths relative to the data folder, all below
// Speech/Files/{GUID}/). A profile whose files hold "mllr_matrix" has the
// recogniser's speaker adaptation applied (made by platform/asr/adaptation).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::asr {

// --- Recognisers -------------------------------------------------------------
struct RecognizerInfo {
  std::string id;           // "pocketsphinx-en-us"
  std::string description;  // the name the user sees
  std::string modelFolder;  // the acoustic model, language model and dictionary
};
// The recognisers whose model files are installed (empty when none is).
std::vector<RecognizerInfo> ListRecognizers();
// The default recogniser's id ("" when none is installed); a default that
// is no longer installed falls back to the first.
std::string DefaultRecognizerId();
bool SetDefaultRecognizerId(const std::string& id);
std::optional<RecognizerInfo> FindRecognizer(const std::string& id);
// Tests point the recognisers at another model folder (empty: the system's).
void SetModelFolderForTests(const std::string& folder);

// The sound input dictation listens to ("" the default input), shared by
// the programs like the recogniser choice.
std::string AudioInputName();
bool SetAudioInputName(const std::string& name);

// --- Profiles --------------------------------------------------------------------
// The user's data folder, with a trailing '/': the base every profile file
// path is relative to.
std::string DataFolder();
// "Speech/RecoProfiles/Tokens/" below the data folder.
std::string ProfileTokensPath();
// The key path of a profile below the data folder ("Speech/RecoProfiles/Tokens/{GUID}").
std::string ProfileKeyPath(const std::string& tokenId);
// True for a token id of our own form: "{" + hex digits and dashes + "}".
bool IsValidTokenId(const std::string& tokenId);

class ProfileStore {
 public:
  // Token ids in the order they were made.
  static std::vector<std::string> List();
  // A new token with a fresh GUID; "" when it cannot be made.
  static std::string Create();
  static bool Exists(const std::string& tokenId);
  // The description under a value name ("409" for the user's language, or
  // "Default"); nullopt when the value does not exist.
  static std::optional<std::string> Value(const std::string& tokenId, const std::string& name);
  static bool SetValue(const std::string& tokenId, const std::string& name, const std::string& text);
  // The description the user sees: the language's value, else "Default".
  static std::optional<std::string> Description(const std::string& tokenId);
  // The profile's data files, relative to the data folder, as listed in
  // its token (whether or not they exist).
  static std::vector<std::string> DataFiles(const std::string& tokenId);
  static bool AddDataFile(const std::string& tokenId, const std::string& relativePath);
  // Takes a path off the list (the file itself stays).
  static bool RemoveDataFile(const std::string& tokenId, const std::string& relativePath);
  // Removes the token folder (not its data files).
  static bool Remove(const std::string& tokenId);
  static std::string DefaultId();
  static bool SetDefaultId(const std::string& tokenId);
  // The token's own file, saved and restored whole by the profile packages.
  static std::string TokenFile(const std::string& tokenId);
};

// The profile's speaker adaptation: the data file named "mllr_matrix" that
// exists, relative to the data folder ("" when it has none); and whether the
// recogniser applies it (yes unless the profile's setting turned it off).
std::string AdaptationFile(const std::string& tokenId);
bool IsAdaptationUsed(const std::string& tokenId);
bool SetAdaptationUsed(const std::string& tokenId, bool use);

// The value name of the user's language: the upper-case hexadecimal of the
// language id ("409" US English, "411" Japanese), from the locale.
std::string UserLanguageValueName();

// --- The user's own words --------------------------------------------------------
// Words a profile adds to the recogniser's dictionary, each with its
// pronunciation in the model's phones ("HH AH L OW"). They are kept in the
// profile's data file Speech/Files/{GUID}/words.dict, one "word<TAB>phones"
// a line, and added to the recogniser each time it is opened for the
// profile (a change applies from the next opening).
struct UserWord {
  std::string word, phones;
  bool operator==(const UserWord&) const = default;
};
std::vector<UserWord> UserWords(const std::string& profileId);
bool SetUserWords(const std::string& profileId, const std::vector<UserWord>& words);
// The word as the dictionary keeps it (trimmed, lower case); "" when it
// cannot be one (empty, holding a blank or a control character, or
// looking like an alternate pronunciation "word(2)").
std::string NormalizeWord(const std::string& word);
// The phones upper-cased and joined by single blanks; "" when there is none
// or one of them is not a phone of the model.
std::string NormalizePhones(const std::string& phones);
// The word's first pronunciation in the recogniser's own dictionary ("" when
// it is not there).
std::string DictionaryPronunciation(const std::string& recognizerId, const std::string& word);
// A pronunciation made from espeak-ng's US English reading of the word; ""
// when espeak-ng is missing or gives nothing the model can use.
std::string GuessPronunciation(const std::string& word);
// IPA phonemes separated by '_' (espeak-ng's form) into the model's phones.
std::string PhonesFromIpa(const std::string& ipa);

// --- Recognition --------------------------------------------------------------
struct Word {
  std::string text;
  int startMs = 0, endMs = 0;
};
struct Phrase {
  std::string text;  // the words joined by blanks
  std::vector<Word> words;
  int startMs = 0, endMs = 0;
};

enum class EventKind { SoundStart, SoundEnd, Hypothesis, Recognition, EndOfStream };
struct Event {
  EventKind kind;
  Phrase phrase;  // the hypothesis or the recognised phrase
};

// One recognition over a stream of 16 kHz mono 16-bit samples. The stream
// is cut into phrases at pauses; each phrase gives a Recognition event
// (and, when asked for, Hypothesis events while it is spoken).
class Recognizer {
 public:
  static constexpr int kSampleRate = 16000;
  ~Recognizer();
  // Opens the recogniser with a profile's adaptation ("" for none). Null
  // when the recogniser is not installed or its model cannot be loaded.
  // The loaded model is kept for the process and shared by later opens.
  static std::unique_ptr<Recognizer> Open(const std::string& recognizerId, const std::string& profileId,
                                          bool hypotheses = false);
  // Feeds samples; the events they complete are appended to events.
  bool Feed(const int16_t* samples, size_t count, std::vector<Event>& events);
  // Ends the stream: the last phrase and EndOfStream.
  bool Finish(std::vector<Event>& events);
  int64_t SamplesFed() const { return m_samples; }

 private:
  struct Impl;
  explicit Recognizer(std::unique_ptr<Impl> impl);
  bool EndPhrase(std::vector<Event>& events);
  std::unique_ptr<Impl> m_impl;
  int64_t m_samples = 0;
};

// Mixes interleaved 16-bit PCM of any rate and channel count down to the
// recogniser's 16 kHz mono (a windowed-sinc low-pass, so nothing folds back).
std::vector<int16_t> ToRecognizerFormat(const int16_t* interleaved, size_t frames, int rate, int channels);

// --- Speaker adaptation -------------------------------------------------------
// A profile's "mllr_matrix" is a text file: the number of classes, the
// number of feature streams, then for each stream its vector length n and
// per class an n x n matrix, n offsets and n variance scales. The decoder
// trusts those numbers, so a file is checked against the model before it is
// ever handed over.
enum class AdaptationFault {
  None,
  Unreadable,    // missing, not a file, or too large to be a matrix
  NotANumber,    // a count or a value that does not parse
  WrongClasses,  // not exactly one class
  WrongStreams,  // a stream count other than the model's
  WrongLength,   // a vector length other than the model's
  Truncated,     // fewer values than the counts say
  NotFinite,     // an infinite or NaN value
  TrailingData,  // more than the counts say
  NoModel,       // the recogniser's model cannot be read
};
// The vector length of each feature stream of the recogniser's model (from
// its "means" file); empty when it cannot be read.
std::vector<int> ModelStreamLengths(const std::string& recognizerId);
AdaptationFault CheckAdaptation(const std::string& recognizerId, const std::string& matrixPath);
// Where voice training puts the profile's adaptation, relative to the data
// folder, whether or not it exists yet ("" for no profile).
std::string AdaptationTarget(const std::string& profileId);
// True when the recogniser loads with the matrix applied (checked first).
bool AdaptationLoads(const std::string& recognizerId, const std::string& matrixPath);
// The profile's adaptation becomes the given matrix, which must pass the
// check and load; the old one stays when it does not. Removing ("") makes
// the profile unadapted.
bool SetProfileAdaptation(const std::string& profileId, const std::string& recognizerId, const std::string& matrixPath);

// Drops the models kept for the process (tests, and the end of the program).
void ReleaseModels();

}  // namespace orv::asr
