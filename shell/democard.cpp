// orv_democard <folder>: makes the folder a card for the run command: an
// SD_VOICE tree whose first card folder holds a few recordings of spoken
// words, spoken by espeak-ng and encoded by our own codecs. A card that
// already holds recordings is left as it is.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "platform/resources/resources.h"

namespace {

struct DemoRecording {
  const char* title;
  const char* words;
  int kind;
  int mode;
};

// One of each kind a card holds, in a mode each.
const DemoRecording kRecordings[] = {
    {"Welcome", "Welcome to Orvatell. These recordings live on a demo card.", 0, 0},
    {"Meeting notes", "Meeting notes. Call the printer on Monday, and send the draft by Friday.", 0, 1},
    {"Shopping list", "Shopping list: bread, apples, coffee and batteries for the recorder.", 2, 1},
    {"Idea for the garden", "An idea for the garden: plant the tomatoes by the south wall.", 3, 0},
};

// Speaks the words into a WAV file; false when espeak-ng is not there.
bool Speak(const std::string& words, const QString& wav) {
  QProcess espeak;
  espeak.start("espeak-ng", {"-v", "en", "-w", wav, QString::fromStdString(words)});
  return espeak.waitForFinished(60000) && espeak.exitStatus() == QProcess::NormalExit && espeak.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_democard <folder>\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  // Never destroyed: at exit Qt's resource registry may be gone before it.
  static orv::ResourceModule& texts = *new orv::ResourceModule;
  texts.LoadLibrary(orv::ProgramFileFolder(), "English", "Orv1RES");
  orv::SetCurrentResources(&texts);
  std::string root = argv[1];
  if (!CreateFolderTree(root) || !CreateDefaultCardFolder(root)) {
    std::fprintf(stderr, "orv_democard: cannot make a card in %s\n", argv[1]);
    return 1;
  }

  std::string folderPath = root + "/" + media::kSdVoiceName + "/" + media::CardFolderName(1);
  CSdVoiceFolder folder;
  folder.Open(1, folderPath, 999);
  if (folder.GetCount() > 0) return 0;

  QTemporaryDir work;
  if (!work.isValid()) return 1;
  CConverter* engine = CConverter::GetInstance();
  int made = 0;
  for (const auto& demo : kRecordings) {
    QString wav = work.filePath("words.wav");
    if (!Speak(demo.words, wav)) {
      std::fprintf(stderr, "orv_democard: espeak-ng could not speak; the demo card stays empty\n");
      break;
    }
    CVoiceItem item;
    item.m_pFolder = &folder;
    item.m_strPath = root;
    item.m_info.m_nCodecKind = demo.kind;
    item.m_info.m_nMode = demo.mode;
    item.m_info.m_strTitle = demo.title;
    // The Japanese interface lists readings (single-byte text): the title
    // serves, so the list is not a column of "no title".
    item.m_info.m_strReading = demo.title;
    int number = folder.AllocateNumber();
    engine->SetupProgress(demo.kind, 1, 0, 1);
    int ok = engine->ConvertWavToRecording(wav.toStdString(), item, number, 0, 1);
    engine->CloseProgress();
    if (!ok) {
      std::fprintf(stderr, "orv_democard: the recording \"%s\" could not be made\n", demo.title);
      return 1;
    }
    ++made;
  }
  std::printf("orv_democard: %d recordings on the demo card in %s\n", made, argv[1]);
  return 0;
}
