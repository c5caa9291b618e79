// CSkinDialog: the compact player that stands in for the main window. It
// carries the transport, the volume controls and the display panel; its
// look comes from the loaded skin library. The controller runs it modally
// with the main window hidden.
#pragma once
#include <QDialog>
#include <map>

class CSkinButton;
class CSkinPanel;
class CSkinSlider;
class CVoiceExplorer;

class CSkinDialog : public QDialog {
  Q_OBJECT
 public:
  CSkinDialog(CVoiceExplorer& explorer, int skinMode, QWidget* parent = nullptr);
  ~CSkinDialog() override;

  CSkinPanel* Panel() const { return m_panel; }
  CSkinButton* Button(int id) const;
  CSkinSlider* VolumeSlider() const { return m_volume; }
  int SkinMode() const { return m_nSkinMode; }
  // Whether the user asked to end the program (2015) rather than go back.
  bool ExitRequested() const { return m_bExit; }
  void OnCommand(int id);
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CVoiceExplorer& m_explorer;
  int m_nSkinMode;
  bool m_bExit = false;
  QPixmap m_back;
  CSkinPanel* m_panel = nullptr;
  CSkinSlider* m_volume = nullptr;
  std::map<int, CSkinButton*> m_buttons;
};
