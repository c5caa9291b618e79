/*
 * Finds the installed speech model, keeps voice profiles on disk and turns 16-bit audio into
 * recognition events. A profile is a token.ini in a folder of its own plus the data files it
 * lists, among them the user's words and an adaptation matrix; Recognizer::Open gathers both,
 * forms a key from them and takes a matching idle decoder from a shared pool or loads one. Audio
 * of another rate or channel count goes through ToRecognizerFormat first, then through Feed in as
 * many calls as needed, then Finish; events are appended to the caller's list. The destructor
 * hands the decoder back to the pool.
 */
#include "platform/asr/asr.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/asr/profile_swap.h"
#include "platform/numbers/c_numbers.h"

namespace orv::asr {

namespace {

constexpr const char* kRecognizerId = "pocketsphinx-en-us";
constexpr const char* kRecognizerName = "English US Recognizer";
constexpr const char* kSystemModels = "/usr/share/pocketsphinx/model/en-us";

std::string g_modelFolder;  // tests' override

std::string ModelFolder() { return g_modelFolder.empty() ? kSystemModels : g_modelFolder; }

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A small text file holding one value (the defaults).
std::string ReadOneLine(const std::string& path) {
  QFile f(Q(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readLine(4096).trimmed().toStdString();
}

bool WriteOneLine(const std::string& path, const std::string& text) {
  QDir().mkpath(QFileInfo(Q(path)).absolutePath());
  // QSaveFile writes to a temporary file and renames it on commit(), so a reader finds the old
  // value or the new one and no half-written line.
  QSaveFile f(Q(path));
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QByteArray::fromStdString(text));
  return f.commit();
}

std::string TokenFolder(const std::string& id) { return DataFolder() + ProfileTokensPath() + id; }

}  // namespace

// --- Recognisers ----------------------------------------------------------------

void SetModelFolderForTests(const std::string& folder) {
  // Idle decoders were loaded from the folder used so far, so the pool is emptied as well. A
  // Recognizer that is still open keeps its decoder.
  g_modelFolder = folder;
  ReleaseModels();
}

std::vector<RecognizerInfo> ListRecognizers() {
  const std::string folder = ModelFolder();
  // The acoustic model, the language model and the dictionary must all be there, since LoadDecoder
  // passes the three together; a partial installation gives an empty list.
  if (!IsFile(folder + "/en-us/mdef") || !IsFile(folder + "/en-us.lm.bin") || !IsFile(folder + "/cmudict-en-us.dict"))
    return {};
  return {{kRecognizerId, kRecognizerName, folder}};
}

std::optional<RecognizerInfo> FindRecognizer(const std::string& id) {
  for (const RecognizerInfo& r : ListRecognizers())
    if (r.id == id) return r;
  return std::nullopt;
}

std::string DefaultRecognizerId() {
  std::vector<RecognizerInfo> all = ListRecognizers();
  if (all.empty()) return {};
  std::string chosen = ReadOneLine(DataFolder() + "Speech/Recognizers/default");
  for (const RecognizerInfo& r : all)
    if (r.id == chosen) return chosen;
  return all.front().id;
}

std::string AudioInputName() { return ReadOneLine(DataFolder() + "Speech/AudioInput/default"); }

bool SetAudioInputName(const std::string& name) {
  // ReadOneLine gives back the first line alone, so a name with a line break would not come back
  // as it was stored.
  if (name.find_first_of("\r\n") != std::string::npos) return false;
  return WriteOneLine(DataFolder() + "Speech/AudioInput/default", name);
}

bool SetDefaultRecognizerId(const std::string& id) {
  if (!FindRecognizer(id)) return false;
  return WriteOneLine(DataFolder() + "Speech/Recognizers/default", id);
}

// --- Profiles ----------------------------------------------------------------------

std::string DataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return (base + "/Halvorine/").toStdString();
}

std::string ProfileTokensPath() { return "Speech/RecoProfiles/Tokens/"; }

std::string ProfileKeyPath(const std::string& tokenId) { return ProfileTokensPath() + tokenId; }

bool IsValidTokenId(const std::string& id) {
  // The id becomes a folder name, so nothing but hex digits and hyphens between braces passes: no
  // slash or dot can lead to another folder. "{}" is too short with its 2 characters.
  if (id.size() < 3 || id.size() > 64 || id.front() != '{' || id.back() != '}') return false;
  return std::all_of(id.begin() + 1, id.end() - 1, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

std::string UserLanguageValueName() {
  // The language ids of the languages the program speaks.
  static const std::map<QLocale::Language, int> kIds = {
      {QLocale::English, 0x409}, {QLocale::Japanese, 0x411}, {QLocale::German, 0x407},
      {QLocale::French, 0x40C},  {QLocale::Italian, 0x410},  {QLocale::Spanish, 0x40A}};
  auto it = kIds.find(QLocale::system().language());
  char text[16];
  std::snprintf(text, sizeof text, "%X", it == kIds.end() ? 0x409 : it->second);
  return text;
}

std::string ProfileStore::TokenFile(const std::string& id) { return TokenFolder(id) + "/token.ini"; }

namespace {

std::vector<std::string> ListTokens() {
  QDir dir(Q(DataFolder() + ProfileTokensPath()));
  std::vector<std::pair<qint64, std::string>> found;
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::string id = name.toStdString();
    if (!IsValidTokenId(id) || !IsFile(ProfileStore::TokenFile(id))) continue;
    QSettings token(Q(ProfileStore::TokenFile(id)), QSettings::IniFormat);
    found.emplace_back(token.value("Created", 0).toLongLong(), id);
  }
  // Pairs sort by creation time and, where the times are equal, by id, so the oldest profile comes
  // first. A token without a time counts as 0 and leads the list.
  std::sort(found.begin(), found.end());
  std::vector<std::string> ids;
  for (auto& f : found) ids.push_back(f.second);
  return ids;
}

}  // namespace

// A swap a stopped process left is finished first, and none runs while the
// store is read: a profile being replaced is never missing from the list.
std::vector<std::string> ProfileStore::List() {
  RecoverProfileSwaps();
  ProfileStoreLock store(false);
  return ListTokens();
}

std::string ProfileStore::Create() {
  std::string id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
  if (!QDir().mkpath(Q(TokenFolder(id)))) return {};
  static qint64 last = 0;
  // Two profiles made in the same millisecond still get different times: if the clock says 1000
  // for both, the second is stored as 1001, and ListTokens keeps their order. last is remembered
  // for as long as the process runs.
  qint64 created = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
  last = created;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  token.setValue("Created", created);
  // sync() writes now and not when the object is destroyed, so that status() can tell whether the
  // value reached the file.
  token.sync();
  if (token.status() != QSettings::NoError) {
    QDir(Q(TokenFolder(id))).removeRecursively();
    return {};
  }
  return id;
}

bool ProfileStore::Exists(const std::string& id) { return IsValidTokenId(id) && IsFile(TokenFile(id)); }

std::optional<std::string> ProfileStore::Value(const std::string& id, const std::string& name) {
  if (!Exists(id)) return std::nullopt;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  QString key = "Description/" + Q(name);
  if (!token.contains(key)) return std::nullopt;
  return token.value(key).toString().toStdString();
}

bool ProfileStore::SetValue(const std::string& id, const std::string& name, const std::string& text) {
  if (!Exists(id)) return false;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  token.setValue("Description/" + Q(name), Q(text));
  token.sync();
  return token.status() == QSettings::NoError;
}

std::optional<std::string> ProfileStore::Description(const std::string& id) {
  if (auto v = Value(id, UserLanguageValueName())) return v;
  return Value(id, "Default");
}

std::vector<std::string> ProfileStore::DataFiles(const std::string& id) {
  std::vector<std::string> files;
  if (!Exists(id)) return files;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  token.beginGroup("Files");
  QStringList keys = token.childKeys();
  // The keys are numbers kept as text; compared as text, "10" would come before "2".
  std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  for (const QString& key : keys) files.push_back(token.value(key).toString().toStdString());
  return files;
}

bool ProfileStore::AddDataFile(const std::string& id, const std::string& relativePath) {
  if (!Exists(id)) return false;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  token.beginGroup("Files");
  int next = 0;
  // One above the highest key in use, so gaps left by RemoveDataFile are not filled: keys 0 and 2
  // give 3, and a new file comes last in the order of DataFiles.
  for (const QString& key : token.childKeys()) next = std::max(next, key.toInt() + 1);
  token.setValue(QString::number(next), Q(relativePath));
  token.endGroup();
  token.sync();
  return token.status() == QSettings::NoError;
}

bool ProfileStore::RemoveDataFile(const std::string& id, const std::string& relativePath) {
  if (!Exists(id)) return false;
  QSettings token(Q(TokenFile(id)), QSettings::IniFormat);
  token.beginGroup("Files");
  // Each entry with this path goes, duplicates included, while the file itself stays on disk.
  // childKeys() returns a list made before the loop, so removing keys inside it does not disturb
  // the walk.
  for (const QString& key : token.childKeys())
    if (token.value(key).toString().toStdString() == relativePath) token.remove(key);
  token.endGroup();
  token.sync();
  return token.status() == QSettings::NoError;
}

std::string AdaptationFile(const std::string& id) {
  for (const std::string& file : ProfileStore::DataFiles(id))
    if (QFileInfo(Q(file)).fileName() == "mllr_matrix" && IsFile(DataFolder() + file)) return file;
  return {};
}

bool IsAdaptationUsed(const std::string& id) {
  if (!ProfileStore::Exists(id)) return false;
  QSettings token(Q(ProfileStore::TokenFile(id)), QSettings::IniFormat);
  return token.value("Settings/UseAdaptation", 1).toInt() != 0;
}

bool SetAdaptationUsed(const std::string& id, bool use) {
  if (!ProfileStore::Exists(id)) return false;
  QSettings token(Q(ProfileStore::TokenFile(id)), QSettings::IniFormat);
  token.setValue("Settings/UseAdaptation", use ? 1 : 0);
  token.sync();
  return token.status() == QSettings::NoError;
}

bool ProfileStore::Remove(const std::string& id) {
  if (!Exists(id)) return false;
  if (!QDir(Q(TokenFolder(id))).removeRecursively()) return false;
  if (DefaultId() == id) QFile::remove(Q(DataFolder() + "Speech/RecoProfiles/default"));
  return true;
}

std::string ProfileStore::DefaultId() {
  RecoverProfileSwaps();
  ProfileStoreLock store(false);
  std::string id = ReadOneLine(DataFolder() + "Speech/RecoProfiles/default");
  // The stored default counts while its profile exists; otherwise the oldest profile stands in,
  // and an empty store gives an empty id. ListTokens takes no lock of its own, so it can be called
  // under the one held here.
  if (Exists(id)) return id;
  std::vector<std::string> all = ListTokens();
  return all.empty() ? std::string() : all.front();
}

bool ProfileStore::SetDefaultId(const std::string& id) {
  if (!Exists(id)) return false;
  return WriteOneLine(DataFolder() + "Speech/RecoProfiles/default", id);
}

// --- The user's own words ------------------------------------------------------------

namespace {

// The phones of the US English model.
const std::set<std::string>& ModelPhones() {
  static const std::set<std::string> phones = {
      "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
      "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S", "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
  return phones;
}

std::string WordsFile(const std::string& profileId) { return "Speech/Files/" + profileId + "/words.dict"; }

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// Gives the one spelling under which words are stored, compared and looked up: trimmed and in
// lower case. An empty result means the word is refused. White space inside would break it apart
// in words.dict, where a tab parts word and phones, and in the dictionary, where a space does.
std::string NormalizeWord(const std::string& word) {
  QString w = Q(Trim(word)).toLower();
  if (w.isEmpty() || w.size() > 100) return {};
  for (QChar c : w)
    if (c.isSpace() || c.category() == QChar::Other_Control) return {};
  // "word(2)" is how the dictionary names a word's other pronunciations.
  if (w.endsWith(')') && w.contains('(')) return {};
  return w.toStdString();
}

std::string NormalizePhones(const std::string& phones) {
  std::string out;
  for (const QString& part : Q(phones).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
    const std::string phone = part.toUpper().toStdString();
    // One unknown phone empties the whole result, so that no word is kept with a phone missing.
    // "hh ah l ow" gives "HH AH L OW", while "AH0" with its stress digit is refused.
    if (!ModelPhones().count(phone)) return {};
    out += (out.empty() ? "" : " ") + phone;
  }
  return out;
}

std::vector<UserWord> UserWords(const std::string& profileId) {
  std::vector<UserWord> words;
  if (!IsValidTokenId(profileId)) return words;
  QFile f(Q(DataFolder() + WordsFile(profileId)));
  if (!f.open(QIODevice::ReadOnly)) return words;
  std::set<std::string> seen;
  while (!f.atEnd()) {
    // A damaged line is skipped; the good ones still count.
    const QList<QByteArray> parts = f.readLine(4096).trimmed().split('\t');
    if (parts.size() != 2) continue;
    UserWord w{NormalizeWord(parts[0].toStdString()), NormalizePhones(parts[1].toStdString())};
    // insert().second is false for a word already seen, so the first of two lines for the same
    // word wins.
    if (w.word.empty() || w.phones.empty() || !seen.insert(w.word).second) continue;
    words.push_back(std::move(w));
  }
  return words;
}

bool SetUserWords(const std::string& profileId, const std::vector<UserWord>& words) {
  if (!ProfileStore::Exists(profileId)) return false;
  const std::string relative = WordsFile(profileId), path = DataFolder() + relative;
  QDir().mkpath(QFileInfo(Q(path)).absolutePath());
  QSaveFile f(Q(path));
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (const UserWord& w : words) {
    const std::string word = NormalizeWord(w.word), phones = NormalizePhones(w.phones);
    // Leaving without commit() drops the temporary file, so one bad entry leaves the stored list
    // as it was.
    if (word.empty() || phones.empty()) return false;
    f.write((word + "\t" + phones + "\n").c_str());
  }
  if (!f.commit()) return false;
  // The file is one of the profile's data files, so packages carry it.
  std::vector<std::string> files = ProfileStore::DataFiles(profileId);
  if (std::find(files.begin(), files.end(), relative) == files.end()) return ProfileStore::AddDataFile(profileId, relative);
  return true;
}

std::string DictionaryPronunciation(const std::string& recognizerId, const std::string& word) {
  std::optional<RecognizerInfo> r = FindRecognizer(recognizerId);
  const std::string wanted = NormalizeWord(word);
  if (!r || wanted.empty()) return {};
  QFile f(Q(r->modelFolder + "/cmudict-en-us.dict"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The closing space ends the word, so "read" matches neither "reading" nor "read(2)", and the
  // pronunciation returned is that of the plain entry.
  const QByteArray key = QByteArray::fromStdString(wanted) + ' ';
  while (!f.atEnd()) {
    QByteArray line = f.readLine();
    if (line.startsWith(key)) return NormalizePhones(line.mid(key.size()).toStdString());
  }
  return {};
}

std::string PhonesFromIpa(const std::string& ipa) {
  // espeak-ng's US English phonemes; longer ones are tried first.
  static const std::vector<std::pair<QString, const char*>> kMap = [] {
    std::vector<std::pair<QString, const char*>> m = {
        {"aɪɚ", "AY ER"}, {"aɪə", "AY ER"}, {"ɑːɹ", "AA R"}, {"ɔːɹ", "AO R"}, {"oːɹ", "AO R"}, {"ɛɹ", "EH R"},
        {"ɪɹ", "IH R"},   {"ʊɹ", "UH R"},   {"iə", "IY AH"}, {"aɪ", "AY"},   {"aʊ", "AW"},     {"eɪ", "EY"},
        {"oʊ", "OW"},     {"əʊ", "OW"},     {"ɔɪ", "OY"},   {"tʃ", "CH"},   {"dʒ", "JH"},     {"ɑː", "AA"},
        {"ɔː", "AO"},     {"iː", "IY"},     {"uː", "UW"},   {"ɜː", "ER"},   {"əl", "AH L"},   {"n̩", "AH N"},
        {"l̩", "AH L"},    {"ɑ", "AA"},      {"æ", "AE"},    {"ʌ", "AH"},    {"ə", "AH"},      {"ɐ", "AH"},
        {"ɚ", "ER"},      {"ɝ", "ER"},      {"ɔ", "AO"},    {"ɛ", "EH"},    {"e", "EH"},      {"ɪ", "IH"},
        {"ᵻ", "IH"},      {"i", "IY"},      {"ʊ", "UH"},    {"u", "UW"},    {"o", "OW"},      {"a", "AE"},
        {"b", "B"},       {"d", "D"},       {"ð", "DH"},    {"f", "F"},     {"ɡ", "G"},       {"g", "G"},
        {"h", "HH"},      {"k", "K"},       {"l", "L"},     {"m", "M"},     {"n", "N"},       {"ŋ", "NG"},
        {"p", "P"},       {"ɹ", "R"},       {"r", "R"},     {"s", "S"},     {"ʃ", "SH"},      {"t", "T"},
        {"ɾ", "T"},       {"ʔ", "T"},       {"θ", "TH"},    {"v", "V"},     {"w", "W"},       {"ʍ", "W"},
        {"j", "Y"},       {"z", "Z"},       {"ʒ", "ZH"},    {"x", "K"}};
    // The search below takes the first entry the text starts with, so length decides. With "a"
    // ahead of "aɪ", that sound would come out as "AE IH" and not as "AY".
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return m;
  }();
  std::string out;
  // Underscores part the sounds, and a match cannot reach across one. "h_ə_l_ˈoʊ" splits into four
  // units, loses its stress mark and gives "HH AH L OW".
  for (QString unit : Q(ipa).split(QRegularExpression("[_\\s]+"), Qt::SkipEmptyParts)) {
    unit.remove(QChar(0x02C8)).remove(QChar(0x02CC)).remove(QChar(0x02D1));  // stress marks, half-long
    while (!unit.isEmpty()) {
      auto it = std::find_if(kMap.begin(), kMap.end(), [&](const auto& e) { return unit.startsWith(e.first); });
      if (it == kMap.end()) {
        unit.remove(0, 1);  // a mark the model has no phone for
        continue;
      }
      out += (out.empty() ? "" : " ") + std::string(it->second);
      unit.remove(0, it->first.size());
    }
  }
  return out;
}

std::string GuessPronunciation(const std::string& word) {
  const std::string w = NormalizeWord(word);
  const QString program = QStandardPaths::findExecutable("espeak-ng");
  if (w.empty() || program.isEmpty()) return {};
  // The word goes in on standard input, never as an argument.
  QProcess espeak;
  espeak.start(program, {"-q", "-v", "en-us", "--ipa", "--sep=_", "--stdin"});
  // The waits block the caller, up to 5 seconds for the start and 10 for the answer, so a call can
  // hold up its thread for that long.
  if (!espeak.waitForStarted(5000)) return {};
  espeak.write(QByteArray::fromStdString(w + "\n"));
  // espeak-ng reads its input to the end; with the channel left open it would go on waiting for
  // more text.
  espeak.closeWriteChannel();
  if (!espeak.waitForFinished(10000) || espeak.exitCode() != 0) {
    espeak.kill();
    espeak.waitForFinished(1000);
    return {};
  }
  return PhonesFromIpa(QString::fromUtf8(espeak.readAllStandardOutput()).trimmed().toStdString());
}

// --- Recognition -----------------------------------------------------------------------

namespace {

struct DecoderDeleter {
  void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

// Loaded models by recogniser and adaptation file, idle ones kept for reuse:
// loading the language model takes about a second.
std::mutex g_poolLock;
// A multimap, since several recognisers with the same key can be open at once and each hands its
// decoder back. Open takes an entry out of the pool, so a decoder has one user at a time.
// g_poolLock must be held for each access.
std::multimap<std::string, Decoder> g_pool;

Decoder LoadDecoder(const RecognizerInfo& r, const std::string& mllr) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  const std::string hmm = r.modelFolder + "/en-us", lm = r.modelFolder + "/en-us.lm.bin",
                    dict = r.modelFolder + "/cmudict-en-us.dict";
  // The pointers reach into hmm, lm, dict and mllr, so those strings have to live until the parse
  // is done. The first entry stands where a command line has the program's name.
  std::vector<const char*> argv = {"orvatell", "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str()};
  if (!mllr.empty()) argv.insert(argv.end(), {"-mllr", mllr.c_str()});
  // The model's files and the adaptation matrix are read with the C
  // library's scanf: under a decimal-comma locale "0.5" would read as 0.
  orv::ScopedCNumericLocale cNumbers;
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (!config) return nullptr;
  Decoder ps(ps_init(config));
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  return ps;
}

// A word of the dictionary as the user reads it: no alternate-pronunciation
// mark, no fillers.
bool CleanWord(const char* raw, std::string& word) {
  if (!raw || !*raw) return false;
  std::string w = raw;
  if (w == "<s>" || w == "</s>" || w == "<sil>" || w.front() == '[' || w.front() == '+') return false;
  if (auto paren = w.find('('); paren != std::string::npos && paren > 0) w.erase(paren);
  word = w;
  return true;
}

}  // namespace

struct Recognizer::Impl {
  std::string key;
  Decoder ps;
  bool hypotheses = false;
  bool inSpeech = false;
  int64_t uttStart = 0;  // the sample the phrase's frames count from
  std::string lastHyp;
};

Recognizer::Recognizer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Recognizer::~Recognizer() {
  if (!m_impl || !m_impl->ps) return;
  // Open starts an utterance on the decoder it hands out, pooled or new, so this one is ended
  // before the decoder goes back.
  ps_end_utt(m_impl->ps.get());
  std::lock_guard<std::mutex> lock(g_poolLock);
  g_pool.emplace(m_impl->key, std::move(m_impl->ps));
}

void ReleaseModels() {
  std::lock_guard<std::mutex> lock(g_poolLock);
  g_pool.clear();
}

// --- Speaker adaptation --------------------------------------------------------------

std::vector<int> ModelStreamLengths(const std::string& recognizerId) {
  std::optional<RecognizerInfo> r = FindRecognizer(recognizerId);
  if (!r) return {};
  // The means file: an "s3" text header up to "endhdr", a byte-order word,
  // then the counts of codebooks, streams and densities and each stream's
  // vector length.
  QFile f(Q(r->modelFolder + "/en-us/means"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = f.read(1 << 16);
  const qsizetype end = head.indexOf("endhdr\n");
  if (!head.startsWith("s3\n") || end < 0) return {};
  qsizetype at = end + 7;
  bool swap = false;
  auto word = [&](uint32_t& v) {
    if (at + 4 > head.size()) return false;
    std::memcpy(&v, head.constData() + at, 4);
    at += 4;
    if (swap) v = __builtin_bswap32(v);
    return true;
  };
  uint32_t magic = 0, codebooks = 0, streams = 0, densities = 0;
  if (!word(magic)) return {};
  // The byte-order word is read while swap is still off. 0x44332211 means the file was written in
  // the other byte order, so the counts after it are turned round; 0x11223344 means it fits; with
  // any other value the file is refused.
  if (magic == 0x44332211u) swap = true;
  else if (magic != 0x11223344u) return {};
  if (!word(codebooks) || !word(streams) || !word(densities) || streams < 1 || streams > 32) return {};
  std::vector<int> lengths;
  for (uint32_t i = 0; i < streams; ++i) {
    uint32_t n = 0;
    if (!word(n) || n < 1 || n > 1024) return {};
    lengths.push_back(static_cast<int>(n));
  }
  return lengths;
}

// Walks the text as one flat run of tokens: the number of classes, the number of streams, then for
// each stream its length n, n * n matrix values, n offsets and n scales, and after that nothing
// more. The stream count and each n must equal the model's before they serve as loop bounds, so a
// damaged file cannot ask for an endless read.
AdaptationFault CheckAdaptation(const std::string& recognizerId, const std::string& matrixPath) {
  // A real matrix of this model is a few kilobytes.
  constexpr qint64 kMaxBytes = 4 << 20;
  QFile f(Q(matrixPath));
  if (!IsFile(matrixPath) || f.size() > kMaxBytes || !f.open(QIODevice::ReadOnly)) return AdaptationFault::Unreadable;
  const std::string text = f.readAll().toStdString();
  const std::vector<int> model = ModelStreamLengths(recognizerId);
  if (model.empty()) return AdaptationFault::NoModel;

  size_t at = 0;
  auto token = [&](std::string& out) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return false;
    size_t end = text.find_first_of(" \t\r\n", at);
    if (end == std::string::npos) end = text.size();
    out = text.substr(at, end - at);
    at = end;
    return true;
  };
  std::string t;
  // A count: a plain decimal number.
  auto count = [&](long long& v) {
    if (!token(t)) return AdaptationFault::Truncated;
    // A number of up to 18 digits fits in a long long, so strtoll cannot overflow. A sign, a point
    // or an exponent is refused.
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
      return AdaptationFault::NotANumber;
    v = std::strtoll(t.c_str(), nullptr, 10);
    return AdaptationFault::None;
  };
  long long classes = 0, streams = 0;
  if (AdaptationFault e = count(classes); e != AdaptationFault::None) return e;
  if (classes != 1) return AdaptationFault::WrongClasses;
  if (AdaptationFault e = count(streams); e != AdaptationFault::None) return e;
  if (streams != static_cast<long long>(model.size())) return AdaptationFault::WrongStreams;
  for (long long s = 0; s < streams; ++s) {
    long long n = 0;
    if (AdaptationFault e = count(n); e != AdaptationFault::None) return e;
    if (n != model[static_cast<size_t>(s)]) return AdaptationFault::WrongLength;
    // The matrix, the offsets and the variance scales.
    for (long long i = 0; i < n * n + 2 * n; ++i) {
      if (!token(t)) return AdaptationFault::Truncated;
      // Written by the training tools in the C locale, whatever the user's.
      const std::optional<double> v = orv::ParseCNumber(t);
      if (!v) return AdaptationFault::NotANumber;
      if (!std::isfinite(*v)) return AdaptationFault::NotFinite;
    }
  }
  if (token(t)) return AdaptationFault::TrailingData;
  return AdaptationFault::None;
}

std::string AdaptationTarget(const std::string& profileId) {
  return IsValidTokenId(profileId) ? "Speech/Files/" + profileId + "/mllr_matrix" : std::string();
}

bool AdaptationLoads(const std::string& recognizerId, const std::string& matrixPath) {
  std::optional<RecognizerInfo> r = FindRecognizer(recognizerId);
  if (!r || CheckAdaptation(recognizerId, matrixPath) != AdaptationFault::None) return false;
  // Builds a whole decoder with the matrix and drops it at once, so the call takes as long as a
  // normal load; AdaptationJob makes it on a worker thread.
  return LoadDecoder(*r, matrixPath) != nullptr;
}

bool SetProfileAdaptation(const std::string& profileId, const std::string& recognizerId, const std::string& matrixPath) {
  // The new matrix is checked and loaded before anything is written, so a failure here leaves the
  // profile with the one it had.
  if (!ProfileStore::Exists(profileId) || !AdaptationLoads(recognizerId, matrixPath)) return false;
  const std::string relative = AdaptationTarget(profileId), target = DataFolder() + relative;
  if (!QDir().mkpath(QFileInfo(Q(target)).absolutePath())) return false;
  QFile in(Q(matrixPath));
  QSaveFile out(Q(target));
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  out.write(in.readAll());
  if (!out.commit()) return false;
  {
    // Decoders pooled with the old matrix of that file are not used again.
    std::lock_guard<std::mutex> lock(g_poolLock);
    // The key holds the path of the matrix and not its contents, so an idle decoder with the old
    // matrix would still match after the file is replaced. The bars on both sides keep the path
    // from matching as part of a longer one.
    const std::string part = "|" + target + "|";
    for (auto it = g_pool.begin(); it != g_pool.end();) it = it->first.find(part) != std::string::npos ? g_pool.erase(it) : std::next(it);
  }
  std::vector<std::string> files = ProfileStore::DataFiles(profileId);
  if (std::find(files.begin(), files.end(), relative) == files.end()) return ProfileStore::AddDataFile(profileId, relative);
  return true;
}

std::unique_ptr<Recognizer> Recognizer::Open(const std::string& recognizerId, const std::string& profileId,
                                             bool hypotheses) {
  std::optional<RecognizerInfo> r = FindRecognizer(recognizerId);
  if (!r) return nullptr;
  std::string mllr;
  if (!profileId.empty())
    for (const std::string& file : ProfileStore::DataFiles(profileId))
      if (QFileInfo(Q(file)).fileName() == "mllr_matrix" && IsFile(DataFolder() + file)) mllr = DataFolder() + file;
  // A matrix that does not fit the model would take the decoder down: the
  // profile is then heard without its adaptation.
  if (!mllr.empty() && CheckAdaptation(recognizerId, mllr) != AdaptationFault::None) mllr.clear();
  if (!mllr.empty() && !IsAdaptationUsed(profileId)) mllr.clear();  // the profile turned it off
  auto impl = std::make_unique<Impl>();
  std::vector<UserWord> words = profileId.empty() ? std::vector<UserWord>() : UserWords(profileId);
  std::string wordKey;
  for (const UserWord& w : words) wordKey += w.word + "\t" + w.phones + "\n";
  // What shapes a loaded decoder goes into the key: the model folder, the matrix path and the word
  // list. hypotheses is left out because it changes what Feed reports and not the decoder, so
  // recognisers with and without it share decoders.
  impl->key = r->modelFolder + "|" + mllr + "|" + wordKey;
  impl->hypotheses = hypotheses;
  {
    std::lock_guard<std::mutex> lock(g_poolLock);
    auto it = g_pool.find(impl->key);
    if (it != g_pool.end()) {
      impl->ps = std::move(it->second);
      g_pool.erase(it);
    }
  }
  if (!impl->ps) {
    {
      // Decoders made for an earlier word list of this model are not used again.
      std::lock_guard<std::mutex> lock(g_poolLock);
      // base is the key without its word list, so idle decoders of the same model and matrix go
      // whatever their words; those with another matrix stay.
      const std::string base = r->modelFolder + "|" + mllr + "|";
      for (auto it = g_pool.begin(); it != g_pool.end();)
        it = it->first.rfind(base, 0) == 0 ? g_pool.erase(it) : std::next(it);
    }
    impl->ps = LoadDecoder(*r, mllr);
    // Added words stay in a decoder for good, so it is kept only for this
    // word list; a removed word goes with the next one loaded.
    std::vector<const UserWord*> missing;
    for (const UserWord& w : words) {
      if (!impl->ps) break;
      // The answer is memory the caller has to free, or null for an unknown word. A word the
      // dictionary knows keeps the pronunciation it has there, and the phones of the user's list
      // are not used for it.
      char* known = ps_lookup_word(impl->ps.get(), w.word.c_str());
      if (known) ckd_free(known);  // the dictionary has it already
      else missing.push_back(&w);
    }
    // The last argument asks the decoder to update its search, which is costly, so it is true for
    // the last word alone. After a failed load missing is empty and the loop does not run, so ps
    // is not null inside it.
    for (size_t i = 0; i < missing.size(); ++i)
      ps_add_word(impl->ps.get(), missing[i]->word.c_str(), missing[i]->phones.c_str(), i + 1 == missing.size());
  }
  // If the utterance cannot be started, impl goes out of scope with its decoder, which is then
  // freed and not pooled.
  if (!impl->ps || ps_start_utt(impl->ps.get()) < 0) return nullptr;
  return std::unique_ptr<Recognizer>(new Recognizer(std::move(impl)));
}

// Closes the utterance, turns its segments into one phrase with times and opens the next
// utterance, so that on success the decoder is ready for more audio. Segments refused by CleanWord
// take no part, and a phrase with no words left adds no event.
bool Recognizer::EndPhrase(std::vector<Event>& events) {
  ps_decoder_t* ps = m_impl->ps.get();
  if (ps_end_utt(ps) < 0) return false;
  Phrase phrase;
  // A phrase counted from sample 32000 has the offset 32000 * 1000 / 16000 = 2000 ms; a word in
  // frames 10 to 34 then runs from 2100 to 2350 ms. The end frame belongs to the word, hence the +
  // 1 below.
  const int offsetMs = static_cast<int>(m_impl->uttStart * 1000 / kSampleRate);
  for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
    std::string word;
    if (!CleanWord(ps_seg_word(seg), word)) continue;
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    // 100 frames a second.
    phrase.words.push_back({word, offsetMs + sf * 10, offsetMs + (ef + 1) * 10});
  }
  for (const Word& w : phrase.words) phrase.text += (phrase.text.empty() ? "" : " ") + w.text;
  if (!phrase.words.empty()) {
    phrase.startMs = phrase.words.front().startMs;
    phrase.endMs = phrase.words.back().endMs;
    events.push_back({EventKind::Recognition, std::move(phrase)});
  }
  // The next utterance counts its frames from 0 again, so its offset moves up to the samples fed
  // so far. With lastHyp cleared, the next phrase can report a hypothesis even if its text is the
  // same.
  m_impl->uttStart = m_samples;
  m_impl->lastHyp.clear();
  return ps_start_utt(ps) >= 0;
}

bool Recognizer::Feed(const int16_t* samples, size_t count, std::vector<Event>& events) {
  ps_decoder_t* ps = m_impl->ps.get();
  // A tenth of a second at a time, so phrases end at the pause that ends them.
  constexpr size_t kPiece = kSampleRate / 10;
  for (size_t done = 0; done < count;) {
    size_t n = std::min(kPiece, count - done);
    // A piece is 1600 samples at 16 kHz, the last one perhaps shorter. On failure the events of
    // the earlier pieces are already in the list.
    if (ps_process_raw(ps, samples + done, n, FALSE, FALSE) < 0) return false;
    done += n;
    m_samples += static_cast<int64_t>(n);
    // Events come from a change between two pieces: silence to speech gives SoundStart, and speech
    // to silence gives the phrase's Recognition first and then SoundEnd.
    const bool inSpeech = ps_get_in_speech(ps) != 0;
    if (inSpeech && !m_impl->inSpeech) {
      events.push_back({EventKind::SoundStart, {}});
    } else if (!inSpeech && m_impl->inSpeech) {
      if (!EndPhrase(events)) return false;
      events.push_back({EventKind::SoundEnd, {}});
    }
    m_impl->inSpeech = inSpeech;
    if (inSpeech && m_impl->hypotheses) {
      const char* hyp = ps_get_hyp(ps, nullptr);
      std::string text = hyp ? hyp : "";
      if (!text.empty() && text != m_impl->lastHyp) {
        m_impl->lastHyp = text;
        Phrase p;
        p.text = text;
        events.push_back({EventKind::Hypothesis, std::move(p)});
      }
    }
  }
  return true;
}

bool Recognizer::Finish(std::vector<Event>& events) {
  // Speech still going on when the audio ends gets its Recognition and SoundEnd here. EndOfStream
  // closes the list even when EndPhrase fails.
  bool ok = EndPhrase(events);
  if (m_impl->inSpeech) events.push_back({EventKind::SoundEnd, {}});
  m_impl->inSpeech = false;
  events.push_back({EventKind::EndOfStream, {}});
  return ok;
}

std::vector<int16_t> ToRecognizerFormat(const int16_t* in, size_t frames, int rate, int channels) {
  std::vector<int16_t> out;
  if (!in || rate <= 0 || channels <= 0 || frames == 0) return out;
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += in[i * channels + c];
    // The average and not the sum, so the result stays within 16 bits: 30000 and 20000 give 25000.
    mono[i] = static_cast<float>(sum) / channels;
  }
  const double step = static_cast<double>(rate) / Recognizer::kSampleRate;
  // step is the distance between two output samples, counted in input samples. At 48000 Hz it is
  // 3, so 48000 frames become 16000; at 8000 Hz it is 0.5, so 8000 frames become 16000. A fraction
  // of a frame is dropped.
  const size_t outFrames = static_cast<size_t>(frames / step);
  out.reserve(outFrames);
  if (rate == Recognizer::kSampleRate) {
    for (float v : mono) out.push_back(static_cast<int16_t>(std::lround(v)));
    return out;
  }
  // Cut-off at the lower of the two Nyquist frequencies, a little below.
  // The filter's taps are tabled for 512 phases between two input samples.
  const double cutoff = 0.95 * std::min(1.0, 1.0 / step);
  constexpr int kPhases = 512;
  // The filter reaches 16 zero crossings of the sinc to each side and grows wider as the cut-off
  // falls. At 48000 Hz cutoff is 0.95 / 3, about 0.317, so half is 51 and taps is 103.
  const int half = static_cast<int>(std::ceil(16 / cutoff));
  const int taps = 2 * half + 1;
  std::vector<float> table(static_cast<size_t>(kPhases) * taps);
  for (int p = 0; p < kPhases; ++p) {
    double sum = 0;
    for (int t = 0; t < taps; ++t) {
      // Tap number half sits on the input sample at or before the output position, and p / 512 is
      // how far the position lies beyond it. The window brings the taps down to 0 at both ends.
      const double x = (t - half - static_cast<double>(p) / kPhases) * cutoff;
      const double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      const double window = std::abs(x) >= 16 ? 0.0 : 0.5 + 0.5 * std::cos(M_PI * x / 16);
      table[static_cast<size_t>(p) * taps + t] = static_cast<float>(sinc * window);
      sum += sinc * window;
    }
    // Each phase is scaled to a sum of 1, so a constant level passes through unchanged.
    for (int t = 0; t < taps; ++t) table[static_cast<size_t>(p) * taps + t] /= static_cast<float>(sum);
  }
  for (size_t j = 0; j < outFrames; ++j) {
    const double centre = j * step;
    const long base = static_cast<long>(std::floor(centre));
    // Rounds to the nearest tabled phase. A fraction of 0.9995 would round to 512, one past the
    // table, hence the cap at 511.
    const int phase = std::min(kPhases - 1, static_cast<int>((centre - base) * kPhases + 0.5));
    const float* w = &table[static_cast<size_t>(phase) * taps];
    double acc = 0, weight = 0;
    for (int t = 0; t < taps; ++t) {
      const long k = base - half + t;
      if (k < 0 || k >= static_cast<long>(frames)) continue;
      acc += w[t] * mono[static_cast<size_t>(k)];
      weight += w[t];
    }
    // Near the start and the end some taps fall outside the input and are skipped; dividing by the
    // weight of the rest keeps the level from fading there.
    const double v = weight != 0 ? acc / weight : 0;
    // The filter can overshoot at steep edges, so values past the 16-bit range are clipped and do
    // not wrap round.
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)));
  }
  return out;
}

}  // namespace orv::asr
