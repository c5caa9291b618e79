// CWaveListCtrl: the report list of the PC pane. One row per PCM WAV file
// of one PC folder with channels, name, length, date, size, sample rate,
// sample width and folder name; sorted by any column; a context menu for
// deleting, renaming, copying and pasting files and for the column setup.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "foundation/controls/listctrl.h"
#include "panes/list_columns.h"
#include "panes/voice_list.h"
#include "panes/wave_list_format.h"

// Commands of the WAV list's context menu (menu 3279) and of the PC folder
// tree's (menu 3281).
enum WaveListCommand : int {
  ID_WAVE_DELETE = 10277, ID_WAVE_COPY = 57634, ID_WAVE_PASTE = 57637, ID_WAVE_COLUMNS = 3256,
  ID_WAVE_RENAME = 3280, ID_PCFOLDER_DELETE = 10266, ID_PCFOLDER_NEW = 10267, ID_PCFOLDER_RENAME = 3282,
};

namespace panes {

// What the WAV list's context menu enables.
struct WaveMenuState {
  bool del = false, rename = false, copy = false, paste = false;
  bool operator==(const WaveMenuState&) const = default;
};
WaveMenuState WaveMenuStateFor(int selected, bool readOnly, bool clipboardHasPcFiles);

// What the PC folder tree's context menu enables: the root offers only a
// new folder, any other folder also rename and delete; nothing on a
// write-protected disk or without a selection.
struct PcFolderMenuState {
  bool newFolder = false, rename = false, del = false;
  bool operator==(const PcFolderMenuState&) const = default;
};
PcFolderMenuState PcFolderMenuStateFor(bool selected, bool isRoot, bool readOnly);

}  // namespace panes

class CWaveListCtrl : public MyListCtrl, public IColumnOwner {
  Q_OBJECT
 public:
  explicit CWaveListCtrl(QWidget* parent = nullptr);

  void Create(QWidget* parent, int x, int y, int cx, int cy);
  // Shows the folder's WAV files (an empty path: no rows).
  void SetFolder(const std::string& path);
  const std::string& GetFolder() const { return m_folder; }
  void Refresh();
  // Lists the folder again, sorted by the current key in its direction.
  void FillFromFolder();
  // The system error of the last listing (0 when the folder was read).
  int GetListError() const { return m_nListError; }
  // The ".wav" files of the listing that could not be read, each given out
  // once: a file already reported is not reported again.
  std::vector<std::string> TakeNewUnreadable();
  std::string GetItemName(int row) const;
  std::string GetItemPath(int row) const;
  int FindRow(const std::string& name) const;
  void SetColumnTextIfShown(int row, const QString& text);
  // The text of a logical column of a row ("" when hidden).
  QString GetColumnText(int row, int column) const;
  void UpdateHeaderFormats();
  // Sorts by the n-th shown column (a click on the header): the same
  // column again flips the direction, another one sorts ascending.
  void SortByColumn(int n);
  int GetSortDirection() const { return m_nSortDirection; }
  int GetSortPosition() const { return m_nSortPosition; }
  // Reads back the header after the user dragged a column or divider.
  void SyncColumnLayout();
  void OnCommand(int id);

  // Widths from the profile (or the defaults, widened to show their titles);
  // fitTitles widens the profile's too, after a language switch.
  void LoadColumns(bool fitTitles = false);
  void BuildColumns();
  void RebuildColumns() override;
  void SaveColumns();
  std::vector<ListColumn>& Columns() override { return m_columns; }
  QRect GetTitleEditRect(int item) const override;

  // The position sorted last by any WAV list (process-wide); -1 for none.
  static void ResetLastSortedPosition();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Draws a row: texts by the columns' alignments, the stereo icon for "S".
  void DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const override;

 private:
  int ModelColumnOf(int column) const;
  int LogicalOfModelColumn(int modelColumn) const;
  void AddRow(const panes::WaveFileRow& row);
  void SortRows();
  void MakeActive();

  std::vector<ListColumn> m_columns = std::vector<ListColumn>(kWaveColumnCount);
  std::string m_folder;
  int m_nSortPosition = 1;   // display position of the sorted column
  int m_nSortDirection = 0;  // 0 ascending, 1 descending
  int m_nListError = 0;
  std::vector<std::string> m_unreadable;      // of the last listing (full paths)
  std::set<std::string> m_reportedUnreadable;  // full paths already given out
  QPixmap m_stereoIcon;
};
