// Draws the dictation window's button art: the file and edit buttons take
// the speech dialog's faces (same pictures, the window's own ids), the
// microphone, word and help buttons are drawn here. Four faces per button
// at id + 1..4: focus, disabled, normal, pressed.
// The Close button takes the speech dialog's, which is labelled per language.
//   orv_notavox_artgen <resources/art folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

const QColor kBand(103, 122, 211);
const QColor kInk(28, 38, 88);

enum Face { kFocus = 1, kDisabled = 2, kNormal = 3, kPressed = 4 };

QImage Draw(int w, int h, Face face, bool lit, const std::function<void(QPainter&, QColor)>& picture) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(kBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = lit ? QColor(255, 214, 120) : QColor(236, 239, 252);
  QColor edge = kInk, ink = kInk;
  if (face == kFocus) edge = QColor(206, 138, 24);
  if (face == kDisabled) fill = QColor(190, 196, 220), ink = edge = QColor(128, 134, 168);
  if (face == kPressed && !lit) fill = QColor(200, 208, 240);
  p.setBrush(fill);
  p.setPen(QPen(edge, face == kFocus ? 2 : 1));
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 6, 6);
  if (face == kPressed) p.translate(1, 1);
  picture(p, lit && face != kDisabled ? QColor(176, 30, 30) : ink);
  return img;
}

void Save(const QString& folder, int id, const QImage& image) { image.save(folder + "/" + QString::number(id) + ".png"); }

void Microphone(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 2));
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(16, 5, 8, 13), 4, 4);
  p.setBrush(Qt::NoBrush);
  QPainterPath cup;
  cup.moveTo(12, 13);
  cup.cubicTo(12, 22, 28, 22, 28, 13);
  p.drawPath(cup);
  p.drawLine(20, 21, 20, 26);
  p.drawLine(15, 26, 25, 26);
}

void Sliders(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1.6));
  for (int i = 0; i < 3; ++i) {
    const int y = 7 + 6 * i, knob = i == 1 ? 20 : (i == 0 ? 12 : 24);
    p.drawLine(8, y, 28, y);
    p.setBrush(ink);
    p.drawRect(QRectF(knob - 2, y - 2.5, 4, 5));
  }
}

bool Copy(const QString& from, const QString& to) {
  QFile::remove(to);
  return QFile::copy(from, to);
}

void Lettering(QPainter& p, QColor ink, int w, int h, const QString& text, int px) {
  QFont f("DejaVu Sans");
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
}

// The icons of the file types the programs register: a page with a
// folded corner and the type's emblem on it.
QImage FileIcon(const std::function<void(QPainter&)>& emblem) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath page;
  page.moveTo(6.5, 1.5);
  page.lineTo(20.5, 1.5);
  page.lineTo(26.5, 7.5);
  page.lineTo(26.5, 30.5);
  page.lineTo(6.5, 30.5);
  page.closeSubpath();
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(250, 251, 255));
  p.drawPath(page);
  p.setBrush(QColor(206, 212, 240));
  p.drawPolygon(QPolygonF({QPointF(20.5, 1.5), QPointF(20.5, 7.5), QPointF(26.5, 7.5)}));
  emblem(p);
  return img;
}

void SaveIcon(const QString& folder, const QString& name, const QImage& image) {
  QDir().mkpath(folder);
  image.save(folder + "/" + name + ".png");
}

void AddFileIcons(const QString& art) {
  // Study files: two lines of a pair, the question and its answer.
  SaveIcon(art + "/Common/Halvorine_TalvexRes/named", "learningfile_32", FileIcon([](QPainter& p) {
             p.setPen(QPen(QColor(176, 30, 30), 2));
             p.drawLine(QPointF(10, 12), QPointF(22, 12));
             p.setPen(QPen(kBand, 2));
             p.drawLine(QPointF(10, 18), QPointF(22, 18));
             p.drawLine(QPointF(10, 24), QPointF(18, 24));
           }));
  // Dictation files: a microphone.
  SaveIcon(art + "/Common/Halvorine_NotavoxRes/named", "dictationfile_32", FileIcon([](QPainter& p) {
             p.translate(-3.5, 5);
             p.scale(0.8, 0.8);
             Microphone(p, kBand);
           }));
  // Profile packages: a person.
  SaveIcon(art + "/Common/Halvorine_NotavoxRes/named", "userfile_32", FileIcon([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kBand);
             p.drawEllipse(QPointF(16.5, 13), 4, 4);
             p.drawChord(QRectF(9.5, 18, 14, 14), 0, 180 * 16);
           }));
}

// The program's icon (2): the microphone, white on the window's blue band.
QImage ProgramIcon() {
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 2));
  p.setBrush(kBand);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.translate(-8, 0);
  p.scale(2, 2);
  Microphone(p, Qt::white);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString art = argv[1];
  const QString out = art + "/Common/Halvorine_NotavoxRes/bitmaps";
  QDir().mkpath(out);
  // New, Open, Save, Cut, Copy, Paste: the speech dialog's 12000..12025.
  for (int button = 0; button < 6; ++button)
    for (int face = 1; face <= 4; ++face)
      if (!Copy(art + "/Common/Halvorine_TalvexRes/bitmaps/" + QString::number(12000 + 5 * button + face) + ".png",
                out + "/" + QString::number(11000 + 5 * button + face) + ".png"))
        return 1;
  for (const char* language : {"English", "Japanese"}) {
    const QString folder = art + "/" + language + "/Halvorine_NotavoxRes/bitmaps";
    QDir().mkpath(folder);
    for (int id = 2016; id <= 2019; ++id)
      if (!Copy(art + "/" + language + "/Halvorine_TalvexRes/bitmaps/" + QString::number(id) + ".png",
                folder + "/" + QString::number(id) + ".png"))
        return 1;
  }
  // The microphone: 11033 off, 11034 on (also its pressed face), 11031
  // focus, 11032 disabled.
  Save(out, 11031, Draw(40, 32, kFocus, false, Microphone));
  Save(out, 11032, Draw(40, 32, kDisabled, false, Microphone));
  Save(out, 11033, Draw(40, 32, kNormal, false, Microphone));
  Save(out, 11034, Draw(40, 32, kNormal, true, Microphone));
  for (int face = 1; face <= 4; ++face) {
    Save(out, 1195 + face, Draw(36, 26, static_cast<Face>(face), false, Sliders));
    Save(out, 11035 + face, Draw(36, 26, static_cast<Face>(face), false, [](QPainter& p, QColor ink) {
           Lettering(p, ink, 36, 26, "A+", 12);
         }));
    Save(out, 11040 + face, Draw(36, 26, static_cast<Face>(face), false, [](QPainter& p, QColor ink) {
           Lettering(p, ink, 36, 26, "?", 15);
         }));
  }
  Save(out, 2, ProgramIcon());
  AddFileIcons(art);
  return 0;
}
