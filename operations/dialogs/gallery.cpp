// The operations' dialogs gallery: renders each dialog off screen in English
// and Japanese into the folder given on the command line, one PNG each, so
// that a person can look at them.
//
//   build/bin/orv_operations_gallery <folder>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "foundation/controls/controls.h"
#include "foundation/controls/picture.h"
#include "foundation/strings.h"
#include "operations/date_change.h"
#include "operations/dialogs/codec_choice_dlg.h"
#include "operations/dialogs/combine_dlg.h"
#include "operations/dialogs/date_change_dlg.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/save_sheet.h"
#include "platform/drives/drives.h"
#include "platform/resources/resources.h"

namespace {

QString g_folder;
// Counts over both languages; main derives the exit code from it.
int g_written = 0;

// Initialises the dialog without a modal loop, so whatever OnInitDialog reads must be set before
// this call.
void Save(MyDialog& dlg, const QString& name) {
  dlg.InitDialog();
  if (SaveWidgetPicture(dlg, g_folder, name, "orv_operations_gallery")) ++g_written;
}

// The suffix keeps the two languages' pictures apart, as in "new_card_folder_english".
void RenderAll(const QString& suffix) {
  CNewCardFolderDlg card;
  card.SetFolderNumber(5);
  Save(card, "new_card_folder_" + suffix);
  CNewPcFolderDlg pc;
  pc.SetParentFolder(QDir::tempPath().toStdString());
  Save(pc, "new_pc_folder_" + suffix);
  CFolderNamesDlg names;
  Save(names, "folder_names_" + suffix);
  CCodecChoiceDlg first;
  first.Prepare(4, 3, true);
  Save(first, "codec_choice_first_" + suffix);
  CCodecChoiceDlg later;
  later.Prepare(5, 3, false);
  Save(later, "codec_choice_" + suffix);
  CDateChange& date = *CDateChange::GetInstance();
  // A year other than 0 makes the picker show this date instead of the current time, so the
  // picture does not change from run to run.
  date.SetYear(2005), date.SetMonth(3), date.SetDay(1), date.SetHour(14), date.SetMinute(30);
  CDateChangeDlg picker(date);
  Save(picker, "date_change_" + suffix);
  CCombineDlg combine;
  Save(combine, "combine_" + suffix);

  // The save sheet on a small card of four folders.
  QTemporaryDir medium;
  std::string root = medium.path().toStdString() + "/";
  std::array<std::string, 4> titles{"Meetings", "Lectures", "Ideas", "Calls"};
  // The card's folders must be on disk before the sheet opens and lists them. The same texts serve
  // as titles and readings.
  save_sheet::CreateCardMedium(root, titles, titles);
  orv::DriveInfo drive;
  drive.root = root;
  drive.label = "VOICE";
  drive.type = orv::DriveType::Removable;
  drive.sdCard = true;
  // Makes the temporary folder appear as a removable card; the list is cleared again before the
  // folder is deleted at the end of this function.
  orv::SetExtraDrives({drive});
  SaveSheetRequest request;
  request.startRoot = root;
  request.useCodec = 7;
  CSaveSheetDlg sheet;
  sheet.SetRequest(request);
  Save(sheet, "save_sheet_" + suffix);
  orv::SetExtraDrives({});
  CSave2Dialog wav;
  wav.SetFolder(medium.path().toStdString());
  wav.SetFileName("speech.wav");
  Save(wav, "save_wav_name_" + suffix);
  CSaveDialog cardNames;
  CVoiceInfo source;
  source.m_strTitle = "Memo(4)";
  // Used in the Japanese picture only: in English the dialog takes its reading from m_strTitle2.
  source.m_strReading = "MEMO";
  cardNames.SetSource(source);
  Save(cardNames, "save_card_names_" + suffix);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_operations_gallery <folder>\n");
    return 2;
  }
  // Qt chooses its platform plugin when QApplication is constructed, so this has to come first. A
  // value already in the environment wins.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  g_folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also succeeds when the folder exists already.
  if (!QDir().mkpath(g_folder)) return 1;
  RegisterSkinnedControls();
  std::string programFolder = orv::ProgramFileFolder();
  for (const char* language : {"English", "Japanese"}) {
    orv::ResourceModule resources;
    resources.LoadLibrary(programFolder, language, "Orv1RES");
    resources.LoadLibrary(programFolder, "Common", "Orv1CMN");
    orv::SetCurrentResources(&resources);
    // Set before rendering, because the dialogs read the language while they are built and
    // initialised.
    g_nUiLanguage = std::string(language) == "Japanese" ? 2 : 1;
    RenderAll(QString(language).toLower());
    // The module is local to this pass, so the global pointer is cleared before it goes out of
    // scope.
    orv::SetCurrentResources(nullptr);
  }
  std::printf("orv_operations_gallery: %d pictures in %s\n", g_written, argv[1]);
  // One saved picture is enough for exit code 0; the printed count tells how many there were.
  return g_written > 0 ? 0 : 1;
}
