// The wave editor's window: the skinned edit and zoom buttons, the
// waveform, the scroll bar, the three time edits of the selection, the time
// display, the transport with its hold-to-repeat buttons and the volume
// slider. Every button is a call of the engine or of the player; the window
// is the engine's host for messages, questions and the save dialogs.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/controls/skin.h"
#include "operations/waveedit/wave_edit.h"

class CDSoundPlayer;
class CPlayerHost;
class CSkinSlider;
class CTimeDisplay;
class QAbstractButton;
class QLineEdit;
class QPainter;
class QScrollBar;

namespace waveedit {

class CWaveView;
class PlayerLink;

class CWaveEditDlg : public QDialog, public WaveEditHost {
  Q_OBJECT
 public:
  // Control ids.
  enum {
    kSave = 2615, kCut = 2595, kCopy = 2590, kPaste = 2610, kTrim = 2645, kUndo = 1115, kRevert = 2605,
    kZoomIn = 2620, kZoomOut = 2630, kVZoomIn = 2625, kVZoomOut = 2635, kFitAll = 2640, kGainUp = 2650,
    kGainDown = 2655, kRightOnly = 2660, kLeftOnly = 2665, kStop = 1000, kPlay = 1005, kPause = 1010,
    kRewind = 1015, kFastForward = 1020, kMute = 1035, kVolumeDown = 1040, kVolumeUp = 1045, kClose = 2015,
    kVolume = 378
  };
  enum { kStartEdit = 5003, kEndEdit = 5004, kLengthEdit = 5005 };
  // The player's states as the window shows them.
  enum { kStopped = 0, kPlaying = 1, kPaused = 4, kEnded = 5 };
  static constexpr int kMinWidth = 680, kMinHeight = 488;
  // A click in the scroll bar's trough moves this many of its 1000 positions.
  static constexpr int kScrollPage = 100;
  // How often the window looks at the speakers' volume and mute.
  static constexpr int kMixerPollMs = 500;
  // The marks under the time edits: hours, minutes, seconds.
  enum { kMarkHours = 3240, kMarkMinutes = 3241, kMarkSeconds = 3242 };

  explicit CWaveEditDlg(QWidget* parent = nullptr);
  ~CWaveEditDlg() override;

  CWaveEditor& Engine() { return *m_engine; }
  CWaveView* View() { return m_view; }
  QAbstractButton* Button(int id) const;
  QLineEdit* TimeEdit(int id) const;
  QScrollBar* ScrollBar() const { return m_scroll; }
  CSkinSlider* VolumeSlider() const { return m_volume; }
  CTimeDisplay* TimeDisplay() const { return m_display; }

  // The player the editor plays through (by default the program's own);
  // set before OpenFile.
  void SetPlayer(CDSoundPlayer* player) { m_player = player; }
  // Opens a work copy; `itemPath` is the PC file being edited (empty for a
  // card recording), `title` the name shown.
  bool OpenFile(const std::string& workCopy, const std::string& itemPath, const std::string& title);

  // Playback of the work file from the cursor or the selection.
  void Play(bool resume);
  void Pause();
  void StopPlayback();
  int PlayState() const { return m_nPlayState; }
  bool ScrolledWhilePlaying() const { return m_bScrolledWhilePlaying; }

  // The save dialog of a PC file; by default a name box. Tests put their own answer in.
  using SaveNamePrompt = std::function<bool(std::string& name)>;
  void SetSaveNamePrompt(SaveNamePrompt prompt) { m_prompt = std::move(prompt); }
  // How a card recording is saved (the titles dialog and the converter,
  // through the shell).
  void SetCardSave(std::function<bool(const std::string&)> save) { m_cardSave = std::move(save); }
  // Whether saving can write (by default: the edited file's drive is not
  // write-protected).
  void SetWriteProtectedCheck(std::function<bool()> check) { m_writeProtected = std::move(check); }
  // The main window's volume slider follows this one.
  void SetVolumeFollower(std::function<void(int)> follower) { m_volumeFollower = std::move(follower); }
  // The main window's mute button follows this one.
  void SetMuteFollower(std::function<void()> follower) { m_muteFollower = std::move(follower); }

  // Host.
  void ShowMessage(int id, const std::string& insert) override;
  bool AskYesNo(int id, const std::string& insert) override;
  bool AskSaveName(std::string& name) override;
  bool IsSaveTargetWriteProtected() override;
  bool SaveToCard(const std::string& wav) override { return m_cardSave && m_cardSave(wav); }
  void FileSaved(const std::string& path) override;
  void Refresh() override;

  // Shows the speakers' volume and mute when they were changed elsewhere.
  void FollowMixer();

  // From the player (through its host).
  void OnPlayState(int state);

 signals:
  // A PC file written: its path's bytes (a name need not be UTF-8).
  void Saved(const QByteArray& path);

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool IsAccelerator(const QKeyEvent* key) const;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* AddButton(int id, int textId, std::function<void()> action, bool repeat = false);
  // Edits stop playback first and reopen the player on the new file.
  std::function<void()> Edit(std::function<void()> edit);
  void Layout();
  void OnTimeCommitted(int which);
  void ShowSelectionTimes();
  void OnScroll(int pos);
  void OnVolume(int pos);
  void SetPlayButtons(int state);
  void ShowMute();
  void UpdateSnapshot();
  void OpenPlayer();
  void ClosePlayer();
  // Copies skin bitmaps, loading each the first time it is used.
  void DrawSkinTiles(QPainter& painter, const std::vector<ctl::Tile>& tiles);

  std::unique_ptr<CWaveEditor> m_engine;
  CWaveView* m_view = nullptr;
  QScrollBar* m_scroll = nullptr;
  CTimeDisplay* m_display = nullptr;
  CSkinSlider* m_volume = nullptr;
  std::map<int, QAbstractButton*> m_buttons;
  std::map<int, QLineEdit*> m_edits;
  SaveNamePrompt m_prompt;
  std::function<bool()> m_writeProtected;
  std::function<bool(const std::string&)> m_cardSave;
  std::function<void(int)> m_volumeFollower;
  std::function<void()> m_muteFollower;
  CDSoundPlayer* m_player = nullptr;
  std::unique_ptr<PlayerLink> m_link;
  CPlayerHost* m_pPreviousHost = nullptr;
  std::string m_strPlayerFile;  // the file the player has open
  bool m_bPlayerFailed = false;  // the player could not open: not tried again in this editor
  int m_nPlayState = kStopped;
  bool m_bScrolledWhilePlaying = false;
  bool m_bUpdating = false;
  int m_nShownTenths = -1;  // the length the time display shows
  int m_nShownMute = -1;    // the mute the button shows
  int m_nMixerPos = -1;     // the speaker volume last seen, as a slider position
  std::vector<std::pair<int, QPixmap>> m_skin;
};

}  // namespace waveedit
