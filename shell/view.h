// CQuillcastView: the only view of the main window. It owns the skinned
// buttons, sliders and grips, loads and saves the window's settings, paints
// the skinned background, runs the polling timers and routes every command
// to the controller, which owns the panes.
#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "shell/explorer_view.h"

class CSkinButton;
class CSkinSlider;
class CVoiceExplorer;
class QSpinBox;
class QTimer;
namespace orv {
class DriveMonitor;
}

namespace view {
// The tooltip text of a control (0 when it has none).
int TooltipStringId(int controlId);
// The ids of the view's buttons that give a command (the held ones too).
std::vector<int> ButtonIds();
// The interface language a language menu item chooses (0 for other commands).
int LanguageOfCommand(int id);
// The controller's ListKind of a drive combo (-1 for other controls).
int ComboKind(int controlId);
// Profile values as read: clamped to what the view can use.
int ClampEffectLevel(int level);           // 1 to 10, else 1
int ClampVolumeStep(int step, int current);  // -1: from the current volume (0-100), else 0 to 11
int VolumeForStep(int step);               // the master volume (0 to 100) of a step
int StepForVolume(int volume);             // and back
}  // namespace view

class CQuillcastView : public QWidget, public IExplorerView {
  Q_OBJECT
 public:
  explicit CQuillcastView(QWidget* parent = nullptr);
  ~CQuillcastView() override;

  // Lays the window out and initialises the controller. False when the
  // user ended the first start.
  bool OnInitialUpdate(IExplorerDialogs* dialogs);
  // Saves everything at exit (the frame calls it when the window closes).
  void OnDestroy();
  // A command of a button, a menu item or an accelerator.
  void OnCommand(int id);
  // Whether a menu command is enabled now.
  bool IsCommandEnabled(int id) const;
  // The view's timers: 2 drive poll, 3 mixer, 4 the dictation program.
  void OnTimer(int id);

  CVoiceExplorer* Explorer() const { return m_pExplorer; }
  CSkinButton* Button(int id) const;
  // Horizontal and vertical allowance of the frame around the view.
  int FrameWidthAllowance() const { return m_nFrameX; }
  int FrameHeightAllowance() const { return m_nFrameY; }
  // Where the window goes (a frame sets it; by default the view's window).
  std::function<void(int, int)> resizeWindow;
  std::function<void(int, bool)> checkMenu;
  std::function<void(int)> deleteMenu;
  std::function<void()> rebuildMenu;

  // IExplorerView.
  QWidget* PaneParent() override { return this; }
  void PlaceControl(int id, const layout::Box& box) override;
  void ShowControl(int id, bool show) override;
  void EnableControl(int id, bool enable) override;
  void FocusControl(int id) override;
  void SetButtonBitmaps(int id, int normal, int pressed, int focus, int disabled) override;
  void ResizeWindow(int width, int height) override;
  void FitIntoWorkArea() override;
  void CheckMenuItem(int command, bool checked) override;
  void DeleteMenuItem(int command) override;
  void ReloadLanguage() override;
  void RebuildMenu() override {
    if (rebuildMenu) rebuildMenu();
  }
  void Redraw() override { update(); }
  int EffectLevel() override { return m_nEffectLevel; }
  int GetControlPos(int id) override;
  void SetControlPos(int id, int pos) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Audio handed back by the companion libraries (ImportWaveEvent).
  bool event(QEvent* event) override;
  // The pane whose context menu the context-menu key opens from this focus.
  QWidget* ContextMenuTarget(QWidget* focus) const;
  bool OpenContextMenuByKey(QWidget* focus);

 private:
  void CreateControls();
  QWidget* Control(int id) const;
  // The grip of splitter kind 1, 2 or 3 (none for 0).
  QWidget* SplitterGrip(int kind) const;

  CVoiceExplorer* m_pExplorer = nullptr;
  // The drives as the drive poll saw them last. It follows the mount table
  // between two polls too, so a card taken out and another put in at the
  // same place meanwhile is a change (m_bDrivesChanged) for the next poll.
  orv::DriveMonitor* m_drives = nullptr;
  bool m_bDrivesChanged = false;
  int m_nEffectLevel = 1;
  int m_nSplitterKind = 0;
  bool m_bDragging = false;
  int m_nLastX = 0, m_nLastY = 0;
  int m_nFrameX = 0, m_nFrameY = 0;
  std::map<int, QWidget*> m_controls;
  std::map<int, QPixmap> m_skin;
  QSpinBox* m_effectSpin = nullptr;
  QTimer* m_timers[3] = {};
  int m_nInitialVolume = -1;
  int m_bInitialMute = 0;
  bool m_bDestroyed = false;
};
