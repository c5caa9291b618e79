/*
 * Hands a selection of recordings or PC WAV files to a separate dictation program. SetSource
 * stores the selection and empties the wave list; SendToPad then fills that list with paths, links
 * or converted files, checks for a profile, lets the user confirm it and calls LaunchPad. The
 * paths travel in a list file, while the command line says only whether they are temporary. Static
 * functions tell whether the other program runs, from its lock, and whether it is dictating, from
 * a setting.
 */
#include "services/dictation/dictation_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "foundation/system.h"
#include "media/audio/codec.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_blocks.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "platform/asr/asr.h"
#include "platform/errors/errors.h"
#include "platform/instance/lock_watch.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

namespace {

// Answers while no prompts are registered: the notice shows nothing, and the profile choice
// returns 1 and leaves the reminder unchanged.
IDictationPrompts g_defaultPrompts;
IDictationPrompts* g_prompts = nullptr;
// Becomes null by itself when the watch is destroyed with its owner; IsPadRunning then goes back
// to testing the lock directly.
QPointer<orv::LockWatch> g_padLock;

const char* LanguageFolder(int language) {
  static const char* const kNames[] = {"", "English", "Japanese", "German", "French", "Italian", "Spanish"};
  return language >= 1 && language <= 6 ? kNames[language] : "";
}

}  // namespace

// Returns the previous pointer so that a caller can put it back. The prompts are not owned here
// and must outlive their registration; null brings back the defaults.
IDictationPrompts* SetDictationPrompts(IDictationPrompts* prompts) {
  IDictationPrompts* old = g_prompts;
  g_prompts = prompts;
  return old;
}

IDictationPrompts& DictationPrompts() { return g_prompts ? *g_prompts : g_defaultPrompts; }

// For example, "/a;b.wav" and "/c.wav" become "/a;;b.wav;/c.wav;".
std::string EncodeWaveList(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    for (char c : path) text += c == ';' ? std::string(";;") : std::string(1, c);
    text += ';';
  }
  return text;
}

// Reads from left to right and takes ';;' as a pair before looking for an end. A path "/a;" is
// stored as "/a;;;": the first two give its ';' and the third closes the entry. A last entry
// without a closing ';' is still accepted.
std::vector<std::string> DecodeWaveList(const std::string& text) {
  std::vector<std::string> paths;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ';') {
      current += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == ';') {
      current += ';';
      ++i;
    } else {
      if (!current.empty()) paths.push_back(current);  // empty entries are skipped
      current.clear();
    }
  }
  if (!current.empty()) paths.push_back(current);
  return paths;
}

CDictationLink* CDictationLink::s_instance = nullptr;

CDictationLink* CDictationLink::GetInstance() {
  if (!s_instance) s_instance = new CDictationLink;
  return s_instance;
}

void CDictationLink::DeleteInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CDictationLink::CDictationLink() {
  // The '::' is needed because the member GetWorkFolder hides the global function of that name.
  m_strWorkFolder = ::GetWorkFolder() + "OrvatellV1/dictation/";
  programPath = ProgramPath();
  m_nReminder = orv::GetProfileInt("Profile", "Notavox Message Type", kRemindEveryTime);
  startProgram = [](const std::string& program, const QStringList& args) {
    return QProcess::startDetached(QString::fromStdString(program), args);
  };
}

CDictationLink::~CDictationLink() {
  DeleteWorkFolder();
  ResetPadFolders();
  if (s_instance == this) s_instance = nullptr;
}

// Must be called before each SendToPad, which only appends to the wave list. The rows hold plain
// folder pointers, so the folders must stay alive until the conversion is over.
bool CDictationLink::SetSource(const DictationSource& source) {
  m_source = source;
  m_waveList.clear();
  m_bTemporary = false;
  return true;
}

bool CDictationLink::HasRecoProfiles() const { return !orv::asr::ProfileStore::List().empty(); }

bool CDictationLink::HasRecognizers() const { return !orv::asr::ListRecognizers().empty(); }

bool CDictationLink::CanWriteSpeechKey() {
  // -1 means not yet tested. The first answer, 0 or 1, is kept for the life of this object, so a
  // later change of the folder's permissions goes unnoticed.
  if (m_nSpeechKey < 0) {
    const std::string folder = orv::asr::DataFolder() + "Speech";
    CreateFolderTree(folder);
    m_nSpeechKey = ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0 ? 1 : 0;
  }
  return m_nSpeechKey == 1;
}

bool CDictationLink::DeleteWorkFolder() {
  if (!m_strWorkFolder.empty()) DeleteFolderTree(m_strWorkFolder);
  return true;
}

void CDictationLink::ResetPadFolders() {
  if (auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Halvorine_Notavox")) {
    key->DeleteValue("Dir", "hdc");
    key->DeleteValue("Dir", "hud");
  }
}

bool CDictationLink::IsPadRunning() {
  if (g_padLock) return g_padLock->IsHeld();
  return TestSingleInstanceMutex(kRunningLock, 1);
}

void CDictationLink::WatchPadLock(QObject* owner) {
  // The first watch stays in force while its owner lives, and further calls are ignored until
  // then.
  if (g_padLock) return;
  g_padLock = new orv::LockWatch(SingleInstanceLockName(kRunningLock, 1), owner);
}

bool CDictationLink::IsPadDictating() {
  // The lock is asked first because the "dictating" setting can stay at 1 after the program has
  // crashed.
  if (!IsPadRunning()) return false;
  auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Halvorine_Notavox");
  return key && key->GetInt("Profile", "dictating").value_or(0) == 1;
}

std::string CDictationLink::ListFilePath() { return ::GetWorkFolder(1) + kListFileName; }

std::string CDictationLink::ProgramPath() {
  std::string folder = GetProgramFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kProgramName;
}

// On a failure after the work folder is made, the folder is deleted again. On success it stays,
// since the list may name files in it that the started program has yet to read.
bool CDictationLink::SendToPad() {
  CreateFolderTree(m_strWorkFolder);
  if (m_source.kind == 2) {
    // A path holding ';' goes as a link without one, so every list entry
    // reads back as it was meant; the links are the temporary files then.
    bool semicolon = false;
    for (const std::string& p : m_source.pcPaths) semicolon |= p.find(';') != std::string::npos;
    // One flag covers the whole list, so a single path with ';' turns every entry into a link.
    // With three paths of which the second has a ';', the list holds 000001.wav to 000003.wav in
    // the work folder.
    m_bTemporary = semicolon;
    int n = 0;
    for (const std::string& p : m_source.pcPaths) {
      if (!semicolon) {
        m_waveList.push_back(p);
        continue;
      }
      char name[32];
      std::snprintf(name, sizeof name, "%06d.wav", ++n);
      std::string link = m_strWorkFolder + name;
      ::unlink(link.c_str());
      // symlink fails if the name exists, hence the unlink just before it.
      if (::symlink(p.c_str(), link.c_str()) != 0) {
        // The error is saved before DeleteWorkFolder, whose own system calls could change errno.
        ShowHandOverFailure(orv::SaveErrno());
        DeleteWorkFolder();
        return false;
      }
      m_waveList.push_back(link);
    }
  } else {
    m_bTemporary = true;
    if (!ConvertSelectionToWav()) {
      DeleteWorkFolder();
      return false;
    }
  }
  if (!HasRecoProfiles()) {
    DictationPrompts().ShowNoProfile(parentWindow);
    DeleteWorkFolder();
    return false;
  }
  if (!ConfirmProfile() || !LaunchPad()) {
    DeleteWorkFolder();
    return false;
  }
  return true;
}

// Returns true without asking for kRemindNever, and for kRemindOncePerRun once the dialog has been
// shown in this run. The reminder chosen in the dialog is kept and stored even if the user
// cancels; the cancel itself only makes the result false, which stops the hand-over.
bool CDictationLink::ConfirmProfile() {
  if (m_nReminder == kRemindNever || (m_nReminder == kRemindOncePerRun && !m_bFirstTime)) return true;
  int reminder = m_nReminder;
  int result = DictationPrompts().ChooseProfile(parentWindow, reminder);
  m_nReminder = reminder;
  if (m_nReminder == kRemindOncePerRun) m_bFirstTime = false;
  orv::WriteProfileInt("Profile", "Notavox Message Type", m_nReminder);
  return result == IDOK;
}

// Converts the rows in order into numbered WAV files, row 0 becoming 000001.wav. The first row
// that fails ends the whole conversion; SendToPad then removes the files already made.
bool CDictationLink::ConvertSelectionToWav() {
  if (!CreateFolderTree(m_strWorkFolder)) {
    ShowHandOverFailure(orv::SaveErrno());
    return false;
  }
  CConverter* engine = CConverter::GetInstance();
  const int count = static_cast<int>(m_source.rows.size());
  engine->SetupProgress(0, count, 0, 1);
  engine->GetProgress().SetMessage(orv::LoadStr(5));
  // One item serves all rows: the drive root is set once, while folder, number and info are
  // replaced for each row.
  CVoiceItem item;
  item.m_strPath = m_source.driveRoot;
  for (int n = 0; n < count; ++n) {
    engine->GetProgress().SetCountPos(n);
    const DictationSource::Row& row = m_source.rows[static_cast<size_t>(n)];
    bool ok = row.folder != nullptr;
    int rate = 0, channels = 1;
    if (ok) {
      item.m_pFolder = row.folder;
      item.m_nNumber = row.number;
      row.folder->GetInfo(row.number, item.m_info);
      const int kind = item.m_info.m_nCodecKind;
      std::unique_ptr<CCodec> codec;
      std::unique_ptr<CVoiceStream> stream;
      // Any other kind gets no stream, so ok becomes false and the conversion stops at this row.
      if (kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 7 || kind == 8)
        engine->CreateCodecPair(conv::StreamKind(kind, item), codec, stream);
      ok = stream != nullptr;
      // The stream is opened here just to learn the sample rate. It is destroyed with the codec at
      // the end of this block, before ExportToWav starts on the same item.
      if (ok) rate = stream->Init(item);
      channels = conv::ChannelsOf(kind);
      ok = ok && rate > 0;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%06d.wav", n + 1);
    const std::string path = m_strWorkFolder + name;
    // A file an earlier hand-over left under this name (or a link made for
    // a PC file) goes first: it is never asked about, never handed over in
    // place of this recording, and a link is not written through.
    ::unlink(path.c_str());
    // ExportToWav closes the progress window itself when it fails.
    if (!ok || !engine->ExportToWav(path, item, rate, 16 * channels, channels, 0, 0, 0)) {
      engine->CloseProgress();
      return false;
    }
    m_waveList.push_back(path);
  }
  engine->GetProgress().SetCountPos(count);
  engine->CloseProgress();
  return true;
}

bool CDictationLink::WriteListFile() {
  const std::string path = ListFilePath();
  // With no private folder the path would be the bare file name, and the list would land in the
  // current directory. The error is set to 0 so that the caller does not report a leftover one.
  if (::GetWorkFolder(1).empty()) {
    orv::SetLastError(0);
    return false;
  }
  // The folder is private to the user. The list is made whole beside its
  // name and renamed there: what was at the name (a link as the link) is
  // replaced, nothing is written through a link, and a failure leaves no
  // list cut short.
  return orv::ReplaceFileContents(path, EncodeWaveList(m_waveList), 0600);
}

void CDictationLink::ShowHandOverFailure(int error) {
  const int id = orv::MessageIdForSystemError(error);
  orv::ShowMessageBoxId(id ? id : kMsgCannotStart, MB_OK | MB_ICONHAND);
}

// The program is checked first, so a missing one gets its own message and no list file is written
// for it. With an empty wave list it is started without a list switch.
bool CDictationLink::LaunchPad() {
  const std::string& program = programPath;
  if (::access(program.c_str(), X_OK) != 0) {
    orv::ShowMessageBoxId(kMsgNotInstalled, MB_OK | MB_ICONHAND);
    return false;
  }
  QStringList args;
  if (!m_waveList.empty()) {
    if (!WriteListFile()) {
      ShowHandOverFailure(orv::LastError());
      return false;
    }
    // The paths are not on the command line; "dummy" only fills the place of the switch's value.
    args << (m_bTemporary ? "-wavetmp" : "-wave") << "dummy";
  }
  // A language outside 1 to 6 gives an empty string, which is still passed so that "-lang" keeps
  // its value.
  args << "-lang" << LanguageFolder(uiLanguage);
  // Calling an empty std::function would throw, so it is tested first. True means the process was
  // started, not that it has read the list.
  if (!startProgram || !startProgram(program, args)) {
    orv::ShowMessageBoxId(kMsgCannotStart, MB_OK | MB_ICONHAND);
    return false;
  }
  return true;
}
