// CInfoBar: the one-line status strip of the main window: free space, rows
// and files, total playing time and size of the listed recordings, and the
// title or kana mode. The controller computes every value; the bar stores
// it and repaints at once.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace panes {

// "%d KB" grouped by thousands; in the CD pane "%10.2f MB".
QString FormatInfoSize(int64_t bytes, bool cdPane);
// A free space of kb kilobytes: " %d KB" below one megabyte, else whole
// megabytes, both grouped by thousands with ",".
QString FormatFreeSpace(uint64_t kb);

// One piece of the bar: a label or a value between two x edges.
struct InfoBarItem {
  int stringId = 0;   // label text id; 0 for a value
  int value = 0;      // which value: 1 free space, 2 counts, 3 time, 4 size, 5 mode
  int left = 0, right = 0;
  bool leftAligned = false;
  bool operator==(const InfoBarItem&) const = default;
};
// The pieces left to right for a language and a client width.
std::vector<InfoBarItem> InfoBarLayout(int uiLanguage, int width);
// Moves the last label and its value left as far as needed for a value
// text valueWidth pixels wide to end inside the bar (the layout places the
// pair partly past the bar's right edge).
void FitLastPair(std::vector<InfoBarItem>& items, int width, int valueWidth);
// The mode text's string id: kana mode (Japanese) or title mode.
int InfoBarModeStringId(int uiLanguage, int kanaMode, int titleMode);

}  // namespace panes

class CInfoBar : public QWidget {
  Q_OBJECT
 public:
  // Made hidden in the parent; the controller's layout places and shows it.
  explicit CInfoBar(QWidget* parent = nullptr);
  ~CInfoBar() override;

  void SetListCount(int n);
  void SetFolderFileCount(int n);
  void SetTotalSeconds(int seconds);
  void SetTexts(const QString& first, const QString& second);
  void SetSize(int64_t bytes);

  QString GetFreeSpaceText() const { return m_freeSpaceText; }
  QString GetSizeText() const { return m_sizeText; }
  int GetFileCount() const { return m_fileCount; }
  int GetRowCount() const { return m_rowCount; }
  int GetTotalSeconds() const { return m_totalSeconds; }
  // The value texts as painted: 1 free space, 2 counts, 3 time, 4 size, 5 mode.
  QString ValueText(int value) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RepaintNow();
  QString m_freeSpaceText;
  QString m_sizeText;
  int m_fileCount = 0;
  int m_rowCount = 0;
  int m_totalSeconds = 0;
};
