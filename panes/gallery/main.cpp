// The panes gallery: renders the panes of the main window off screen on a
// small card made for the purpose and writes one PNG file each into the
// folder given on the command line, so that a person can look at them.
//
//   build/bin/orv_panes_gallery <folder>
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/controls/picture.h"
#include "foundation/controls/controls.h"
#include "media/card/alias_list.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/column_setup_dlg.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/pane_host.h"
#include "panes/time_display.h"
#include "panes/tests/card_writer.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/resources/resources.h"

namespace {

QString g_folder;
// Only pictures that were really written count here; the exit status of main depends on it.
int g_written = 0;

// A failed picture is left out of the count but does not stop the run, so the remaining panes are
// still drawn. g_folder has to be set and made before the first call.
void Save(QWidget& widget, const QString& name) {
  if (SaveWidgetPicture(widget, g_folder, name, "orv_panes_gallery")) ++g_written;
}

// Answers for list kind 0 alone; for each other kind the drive, folder and folder list are null.
// The pointers are borrowed from locals of main, which fills them in as those objects come into
// being.
struct GalleryHost : IPaneHost {
  CVoiceDrive* drive = nullptr;
  CVoiceFolder* folder = nullptr;
  CFolderListCtrl* folders = nullptr;
  int channels = 2;
  CVoiceDrive* GetDrive(int kind) override { return kind == 0 ? drive : nullptr; }
  CVoiceFolder* GetCurrentFolder(int kind) override { return kind == 0 ? folder : nullptr; }
  CFolderListCtrl* GetFolderList(int kind) override { return kind == 0 ? folders : nullptr; }
  int GetPlayChannels() override { return channels; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_panes_gallery <folder>\n");
    return 2;
  }
  // This has to come before the QApplication is made, because its constructor picks the platform
  // plugin. A platform already chosen in the environment is kept.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  g_folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(g_folder)) {
    std::fprintf(stderr, "orv_panes_gallery: cannot make %s\n", argv[1]);
    return 1;
  }
  orv::ResourceModule resources;
  std::string programFolder = orv::ProgramFileFolder();
  resources.LoadLibrary(programFolder, "English", "Orv1RES");
  resources.LoadLibrary(programFolder, "Common", "Orv1CMN");
  orv::SetCurrentResources(&resources);

  // A card with two folders, shown as an SD card beside a fixed disk and a CD drive.
  QTemporaryDir temp;
  // The slash at the end matters: the paths below are made by plain concatenation.
  const std::string base = temp.path().toStdString() + "/";
  const std::string root = base + "card/";
  using panetest::Take;
  // The takes differ on purpose: each codec and mode named here, a long title, and an entry with
  // no title and a date of zeros. The second number is the length in milliseconds: 3725000 is the
  // 3725 seconds given to the time display below.
  panetest::WriteCardFolder(root, 10, "Meetings",
                            {Take{"Project kick-off", 754000, kModeHQ, 2024, 3, 4, 9, 15, kCodecAdpcm2, 0, 600000},
                             Take{"Call with the printer", 125000, kModeSP, 2024, 3, 5, 14, 2, kCodecTrc, 1, 62000},
                             Take{"Stereo rehearsal recording of the choir", 3725000, kModeFQ, 2024, 3, 9, 19, 45,
                                  kCodecStrc, 0, 2048000},
                             Take{"", 900, kModeLP, 0, 0, 0, 0, 0, kCodecG726, 0, 4000},
                             Take{"Notes", 61000, kModeSP, 2023, 12, 31, 23, 59, kCodecAdpcm2, 0, 30000}});
  panetest::WriteCardFolder(root, 1, "Ideas", {Take{"Tune", 4000, kModeHQ, 2022, 7, 1, 8, 0, kCodecAdpcm2, 0, 2000}});
  panetest::WriteCardFolder(root, 11, "", {});
  std::filesystem::create_directories(base + "disk");
  std::filesystem::create_directories(base + "cdrom");
  auto volume = [](const std::string& where, orv::DriveType type, bool sd, const char* label) {
    orv::DriveInfo info;
    info.root = where;
    info.type = type;
    info.sdCard = sd;
    info.label = label;
    return info;
  };
  orv::ScopedDriveList drives({volume(base + "disk/", orv::DriveType::Fixed, false, "Data"),
                               volume(root, orv::DriveType::Removable, true, "VOICE"),
                               volume(base + "cdrom/", orv::DriveType::CdRom, false, "")});
  // The alias list is pointed at a file in the temporary folder before the entry is added, so the
  // entry goes with the rest of the made-up data.
  CAliasList::ResetForTest(base + "alias.dat");
  std::filesystem::create_directories(base + "office");
  CAliasList::GetInstance().AddEntry("Office recordings", base + "office", 1);

  CVoiceDrive drive;
  drive.Load(root);
  GalleryHost host;
  // The panes ask PaneHost() while they are filled and painted (CInfoBar::SetSize asks for the
  // active pane, for one), so the host is put in place before the first of them is made.
  ScopedPaneHost scope(&host);
  host.drive = &drive;
  host.folder = drive.GetFolder(1);

  std::printf("orv_panes_gallery: writing into %s\n", argv[1]);
  // The panes given this widget as parent are locals declared after it, so they are destroyed
  // first and take themselves off its list of children. Declared before it, they would be deleted
  // by the parent as well.
  QWidget view;
  view.setFixedSize(780, 420);
  view.setAutoFillBackground(true);
  QPalette pal = view.palette();
  pal.setColor(QPalette::Window, ctl::DialogBackground());
  view.setPalette(pal);
  CTimeDisplay time;
  time.Create(&view, 1);
  time.setGeometry(5, 7, 600, 30);
  time.SetLengthAndStatus(3725, "Stereo rehearsal recording of the choir");
  time.SetTime(1234);
  time.SetLevels(14000, 9000);
  CDriveComboBox combo(&view);
  ctl::SetCtrlId(&combo, IDC_COMBO_MAIN);
  combo.setGeometry(10, 50, 170, 22);
  combo.SetListFont(1);
  combo.Init(kComboVoicePane, root);
  CFolderListCtrl folders;
  folders.Create(&view, 10, 76, 170, 300, 0);
  host.folders = &folders;
  folders.SetDeviceMode(1);
  for (int i = 0; i < drive.GetFolderCount(); ++i) folders.AddFolder(drive.GetFolder(i));
  folders.SetSelected(1, true);
  CVoiceListCtrl list;
  list.Create(&view, 190, 50, 580, 326, 0);
  // Each row goes in with an empty text and is tied to its folder at once; the rows are refreshed
  // when all of them have one.
  for (int p = 0; p < host.folder->GetCount(); ++p) list.SetRowFolder(list.InsertItem(p, QString()), host.folder);
  list.RefreshAllRows();
  list.SetSelected(2, true);
  CInfoBar info(&view);
  info.setGeometry(8, 400, 760, 12);
  // CInfoBar hides itself in its constructor, so without this call it would be absent from the
  // picture. The view itself is not shown yet, so the setters below only store their values.
  info.show();
  // The empty second text leaves the size text alone; SetSize fills it below.
  info.SetTexts("1,234 MB", "");
  info.SetListCount(list.GetItemCount());
  info.SetFolderFileCount(host.folder->GetStoredCount());
  // The five lengths in "Meetings" add up to 4,665,900 ms, rounded here to 4666 seconds, which the
  // bar shows as 01:17:46. The figure is typed in, so other takes need another figure.
  info.SetTotalSeconds(4666);
  info.SetSize(2724000);
  Save(view, "panes_main");

  // Sorted by length, descending.
  list.SortByLogicalColumn(kColLength);
  // The second call on the same column turns the order round.
  list.SortByLogicalColumn(kColLength);
  Save(view, "panes_sorted");

  {
    // The drive combo's drop-down list, drawn by the combo's own delegate.
    QListView popup;
    // A view owns neither its model nor its delegate, so the combo keeps both when the popup goes
    // at the end of the block.
    popup.setModel(combo.model());
    popup.setItemDelegate(combo.itemDelegate());
    popup.setFont(combo.font());
    popup.setFrameShape(QFrame::NoFrame);
    popup.setFixedSize(300, 16 * combo.count());
    // Makes the third entry current, so that the picture also shows how the delegate draws a
    // selected row.
    popup.setCurrentIndex(combo.model()->index(2, 0));
    Save(popup, "drive_combo_list");
  }
  {
    CTimeDisplay tenths;
    tenths.Create(nullptr, 0);
    tenths.resize(560, 30);
    tenths.SetLengthAndStatus(1234, "Wave editor");
    tenths.SetTime(567);
    Save(tenths, "time_display_tenths");
  }
  {
    CColumnSetupDlg dialog(0, list);
    // Called directly instead of through exec(), which would wait for a user.
    dialog.InitDialog();
    Save(dialog, "column_setup");
  }
  {
    CDriveSelectDlg dialog;
    dialog.InitDialog();
    Save(dialog, "drive_select");
  }
  // The global pointer is cleared while the module still exists. The panes are destroyed later, at
  // the end of main, so their destructors run with no resources set.
  orv::SetCurrentResources(nullptr);
  std::printf("orv_panes_gallery: %d pictures\n", g_written);
  // One picture out of the six is enough for success; a run that wrote none returns 1.
  return g_written > 0 ? 0 : 1;
}
