// CSpeakingFaceWnd: the face in the speech dialog whose mouth follows the
// speech. The dialog passes the mouth shape (viseme 0..21) of the
// synthesiser's events; the face is bitmap 12160 with one of the mouth
// pictures 12161..12174 of the resources over it.
#pragma once
#include <QWidget>
#include <array>
#include <vector>

namespace talvex {
// The images drawn for a viseme, bottom first (image numbers of the list:
// 0 the face, 1..12 bitmaps 12163..12174, 13 bitmap 12162, 14 bitmap 12161).
std::vector<int> FaceLayers(int viseme);
// The bitmap of an image number.
int FaceBitmapId(int image);
}  // namespace talvex

class CSpeakingFaceWnd : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 87;
  static constexpr int kHeight = 74;

  CSpeakingFaceWnd() = default;
  // Hidden child of the dialog; loads the pictures of the current resources.
  bool Create(QWidget* parent);
  void SetViseme(int viseme);
  int GetViseme() const { return m_nViseme; }
  int PaintCount() const { return m_nPaints; }
  // The face as it is drawn now.
  QImage Compose() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nViseme = 0;
  int m_nPaints = 0;
  std::array<QImage, 15> m_images;
};
