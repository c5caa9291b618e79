// What the pane tests share: a controller stand-in that records what the
// panes asked of it, and tiny card trees written with the media code.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QColor>
#include <QEvent>
#include <QPoint>

#include "media/card/voice_drive.h"
#include "media/card/voice_info.h"
#include "panes/pane_host.h"
#include "panes/tests/card_writer.h"
#include "platform/drives/drives.h"
#include "platform/testsupport/test_support.h"

class MyListCtrl;
class QMimeData;
class QWidget;

namespace panetest {

struct FakePaneHost : IPaneHost {
  int activeKind = 0, viewMode = 1, calendar = 0, modal = 0, rescan = 0, rowErrorShown = 0;
  int recorderState = 0, modelFlag = 0, activeRecorder = 0, uiLanguage = 1, titleMode = 0, channels = 1;
  std::array<CVoiceDrive*, 5> drives{};
  std::array<CFolderListCtrl*, 5> folderLists{};
  std::array<CVoiceFolder*, 5> folders{};
  std::array<CVoiceListCtrl*, 5> lists{};
  std::vector<int> rowTable;
  ISkinPanel* panel = nullptr;
  std::string cdRoot;
  int discPresent = 0;
  int dropResult = 1;
  const CVoiceItem* currentPath = nullptr;
  // What the panes asked.
  std::vector<int> activated, foldersChosen, filled, selected, emptied, columnSetups, dropped, viewModes;
  std::vector<CVoiceFolder*> undoFolders;
  int rescanRequests = 0, updates = 0, plays = 0;

  ScopedPaneHost scope{this};

  int GetActiveKind() override { return activeKind; }
  int GetViewMode() override { return viewMode; }
  int IsCalendarMode() override { return calendar; }
  int GetCalendarRowNumber(int row) override {
    return row >= 0 && row < static_cast<int>(rowTable.size()) ? rowTable[row] : -1;
  }
  void SwapCalendarRows(int a, int b) override { std::swap(rowTable[a], rowTable[b]); }
  int IsModalRunning() override { return modal; }
  int IsRescanRequested() override { return rescan; }
  void RequestRescan() override {
    rescan = 1;
    ++rescanRequests;
  }
  int IsRowErrorShown() override { return rowErrorShown; }
  void SetRowErrorShown(int shown) override { rowErrorShown = shown; }
  int GetRecorderState() override { return recorderState; }
  int GetRecorderModelFlag() override { return modelFlag; }
  int IsActiveDriveRecorder() override { return activeRecorder; }
  CVoiceDrive* GetDrive(int kind) override { return kind >= 0 && kind < 5 ? drives[kind] : nullptr; }
  CFolderListCtrl* GetFolderList(int kind) override { return kind >= 0 && kind < 5 ? folderLists[kind] : nullptr; }
  CVoiceFolder* GetCurrentFolder(int kind) override { return kind >= 0 && kind < 5 ? folders[kind] : nullptr; }
  CVoiceListCtrl* GetFileList(int kind) override { return kind >= 0 && kind < 5 ? lists[kind] : nullptr; }
  int GetUiLanguage() override { return uiLanguage; }
  int GetTitleMode() override { return titleMode; }
  int GetPlayChannels() override { return channels; }
  ISkinPanel* GetMiniPlayerPanel() override { return panel; }
  std::string GetCdWriterRoot() override { return cdRoot; }
  int IsWritableDiscPresent() override { return discPresent; }
  const CVoiceItem* GetCurrentPath() override { return currentPath; }
  void SetActiveList(int kind, int, int) override {
    activeKind = kind;
    activated.push_back(kind);
  }
  void OnFolderSelected(int kind) override { foldersChosen.push_back(kind); }
  void SelectFolder(int kind, int, int) override { selected.push_back(kind); }
  void FillFileList(int kind, int) override { filled.push_back(kind); }
  void UpdateButtons() override { ++updates; }
  void EmptyPaneLists(int kind) override { emptied.push_back(kind); }
  void BeginReorderUndo(CVoiceFolder* folder) override { undoFolders.push_back(folder); }
  void Play(int) override { ++plays; }
  void RunColumnSetup(int kind) override { columnSetups.push_back(kind); }
  int DropRecordings(int kind) override {
    dropped.push_back(kind);
    return dropResult;
  }
  void SetViewMode(int mode, int) override { viewModes.push_back(mode); }
};

// A card root (a temporary folder, ending in "/") whose card folders are
// made with the media code.
class TinyCard {
 public:
  TinyCard();
  const std::string& root() const { return root_; }
  // Creates SD_VOICE/SD_VCnnn with its index files and the recordings in order.
  std::string AddFolder(int number, const std::string& name, const std::vector<Take>& takes);
  // The file numbers in the folder's order file, as a fresh folder object reads them.
  std::vector<int> Order(int number) const;
  std::string FolderPath(int number) const;

 private:
  orv::test::TempDir dir_;
  std::string root_;
};

// Delivers a drag event to a list's viewport as a drag would: the drag
// enters first, then the move or drop goes where the enter was taken.
// Whether the event was accepted.
bool SendDragEvent(QWidget* viewport, QEvent::Type type, QPoint pos, const QMimeData* data);

// What a list shows of one row, read from a picture of its face: the
// background beside the first column's text, and whether any pixel between
// the viewport x positions [left, right) has the colour (each channel within
// 40, as antialiased text reaches it). Text is told from a light background
// only when the two are far apart: white text on a selected row.
QColor RowBackground(QAbstractItemView& list, int row);
bool RowHasColour(QAbstractItemView& list, int row, int left, int right, QColor colour);
// Checks how a shown list of three rows or more draws them: alternating
// backgrounds, orange or grey selection by the active flag, black text and
// white in the current row in the given model column, and that column left
// empty at widestBlank pixels but not at 40.
void ExpectRowsDrawnInTheirColours(MyListCtrl& list, int column, int widestBlank);

// A drive list holding the card's root (an SD card when sd is set).
orv::DriveInfo DriveAt(const std::string& root, orv::DriveType type = orv::DriveType::Fixed, bool sd = false,
                       const std::string& label = "");

}  // namespace panetest
