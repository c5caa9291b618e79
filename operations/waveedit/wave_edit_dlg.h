// The wave editor's window: the edit and zoom buttons, the waveform, the
// scroll bar, the three time edits of the selection and the time display.
// Every button is a call of the engine; the window is the engine's host for
// messages, questions and the save dialog.
#pragma once
#include <QDialog>
#include <functional>
#include <map>
#include <memory>

#include "operations/waveedit/wave_edit.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace waveedit {

class CWaveView;

class CWaveEditDlg : public QDialog, public WaveEditHost {
  Q_OBJECT
 public:
  // Button ids.
  enum {
    kSave = 2615, kCut = 2595, kCopy = 2590, kPaste = 2610, kTrim = 2645, kUndo = 1115, kRevert = 2605,
    kZoomIn = 2620, kZoomOut = 2630, kVZoomIn = 2625, kVZoomOut = 2635, kFitAll = 2640, kGainUp = 2650,
    kGainDown = 2655, kRightOnly = 2660, kLeftOnly = 2665, kStop = 1000, kPlay = 1005, kPause = 1010,
    kClose = 2015
  };
  enum { kStartEdit = 5003, kEndEdit = 5004, kLengthEdit = 5005 };

  explicit CWaveEditDlg(QWidget* parent = nullptr);
  ~CWaveEditDlg() override;

  CWaveEditor& Engine() { return *m_engine; }
  CWaveView* View() { return m_view; }
  QAbstractButton* Button(int id) const;
  QLineEdit* TimeEdit(int id) const;
  QScrollBar* ScrollBar() const { return m_scroll; }

  // Opens a work copy; `itemPath` is the PC file being edited (empty for a
  // card recording), `title` the name shown.
  bool OpenFile(const std::string& workCopy, const std::string& itemPath, const std::string& title);

  // The save dialog; by default a name box. Tests put their own answer in.
  using SaveNamePrompt = std::function<bool(std::string& name)>;
  void SetSaveNamePrompt(SaveNamePrompt prompt) { m_prompt = std::move(prompt); }
  // How a card recording is saved (the converter, through the shell).
  void SetCardSave(std::function<bool(const std::string&)> save) { m_cardSave = std::move(save); }
  // Whether saving can write (by default: the edited file's drive is not
  // write-protected).
  void SetWriteProtectedCheck(std::function<bool()> check) { m_writeProtected = std::move(check); }

  // Host.
  void ShowMessage(int id, const std::string& insert) override;
  bool AskYesNo(int id, const std::string& insert) override;
  bool AskSaveName(std::string& name) override;
  bool IsSaveTargetWriteProtected() override;
  bool SaveToCard(const std::string& wav) override { return m_cardSave && m_cardSave(wav); }
  void FileSaved(const std::string& path) override;
  void Refresh() override;

 signals:
  void Saved(const QString& path);

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* AddButton(int id, int textId, std::function<void()> action);
  void OnTimeCommitted(int which);
  void ShowSelectionTimes();

  std::unique_ptr<CWaveEditor> m_engine;
  CWaveView* m_view = nullptr;
  QScrollBar* m_scroll = nullptr;
  QLabel* m_title = nullptr;
  std::map<int, QAbstractButton*> m_buttons;
  std::map<int, QLineEdit*> m_edits;
  SaveNamePrompt m_prompt;
  std::function<bool()> m_writeProtected;
  std::function<bool(const std::string&)> m_cardSave;
  bool m_bUpdating = false;
};

}  // namespace waveedit
