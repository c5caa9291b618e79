// CSkinDialog: the compact player that stands in for the main window. It
// carries the transport, the volume controls and the display panel; its
// look and layout come from the loaded skin: each control's text in the
// skin's player template names its bitmaps and place, the display's gives
// the skin mode and its place. The controller runs it modally with the
// main window hidden.
#pragma once
#include <QDialog>
#include <QPointer>
#include <array>
#include <map>
#include <optional>

#include "foundation/controls/smallctrls.h"
#include "foundation/skin_text.h"
class CSkinButton;
class CSkinPanel;
class CSkinSlider;
class CVoiceExplorer;

namespace skin {
// The window's shape: the background's pixels that differ from its top-left
// pixel (the skin's transparent key); null for a missing bitmap.
std::optional<QRegion> SkinWindowRegion(const QImage& back);
// The speaker volume in percent for a player slider position (0 to 11).
inline unsigned VolumePercent(int position) { return position <= 0 ? 0u : static_cast<unsigned>(position * 9 + 1); }
// Bitmap names of the play, pause and mute buttons, lit or not.
std::array<std::string, 4> PlayBitmaps(bool lit);
std::array<std::string, 4> PauseBitmaps(bool lit);
std::array<std::string, 4> MuteBitmaps(bool muted);
}  // namespace skin

class CSkinDialog : public QDialog {
  Q_OBJECT
 public:
  // The skin mode comes from the loaded skin's template.
  explicit CSkinDialog(CVoiceExplorer& explorer, QWidget* parent = nullptr);
  ~CSkinDialog() override;

  CSkinPanel* Panel() const { return m_panel; }
  CSkinButton* Button(int id) const;
  CSkinSlider* VolumeSlider() const { return m_volume; }
  int SkinMode() const { return m_nSkinMode; }
  // Whether the user asked to end the program (2015) rather than go back.
  bool ExitRequested() const { return m_bExit; }
  // The animation that brings the main window back (cellular skin), while it runs.
  CAnimeWnd* ClosingAnimation() const { return m_closing; }
  CAnimeWnd* OpeningAnimation() const { return m_opening; }
  void OnCommand(int id);
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnVolumeScrolled(int code);
  void BackToMainWindow();

  CVoiceExplorer& m_explorer;
  int m_nSkinMode = 1;
  bool m_bExit = false;
  bool m_bOpened = false;
  QPixmap m_back;
  CSkinPanel* m_panel = nullptr;
  CSkinSlider* m_volume = nullptr;
  std::map<int, CSkinButton*> m_buttons;
  QPointer<CAnimeWnd> m_opening, m_closing;
  std::optional<QPoint> m_dragOffset;
};
