// Draws the speech dialog's art: its tool, mode, page and close buttons
// (four images each: focus, disabled, normal, pressed at id + 1..4), the
// rate strip and the speaking face with its mouth shapes.
//   orv_talvex_artgen <common bitmaps folder> [<English bitmaps folder> [<Japanese bitmaps folder>]]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QColor kFace(168, 179, 230);
const QColor kDark(103, 122, 211);
const QColor kNavy(28, 38, 88);
const QColor kLight(246, 248, 255);
const QColor kAmber(255, 194, 76);
const QColor kMagenta(255, 0, 255);

// Each value is added to a button's base id to form the file name, so renumbering would move the
// images.
enum class State { Focus = 1, Disabled = 2, Normal = 3, Pressed = 4 };

QString g_common, g_english, g_japanese;

// The id alone names the file, such as 12003.png. The folder is made first because QImage::save
// creates no directories.
void Save(const QString& folder, int id, const QImage& image) {
  QDir().mkpath(folder);
  image.save(folder + "/" + QString::number(id) + ".png");
}

// A rounded button face with a drawing on it.
QImage Button(int w, int h, State state, const std::function<void(QPainter&, QColor)>& draw) {
  QImage img(w, h, QImage::Format_ARGB32);
  // The corners outside the rounded face keep exactly this colour, and the greying loop below
  // recognises them by it.
  img.fill(kDark);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor top = kLight, bottom = kFace, ink = kNavy;
  if (state == State::Pressed) top = kFace, bottom = QColor(140, 152, 214);
  if (state == State::Focus) bottom = QColor(255, 226, 160);
  if (state == State::Disabled) top = QColor(200, 204, 222), bottom = QColor(176, 182, 210), ink = QColor(130, 136, 170);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.setPen(QPen(state == State::Focus ? QColor(206, 138, 24) : kNavy, 1));
  // The half-pixel offset puts the 1-pixel outline on pixel centres: from 0.5 to w - 0.5 it fills
  // the edge pixels without being cut off.
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
  const int shift = state == State::Pressed ? 1 : 0;
  // Moves the drawing but not the face, which is already painted, so a pressed button's picture
  // sinks by one pixel.
  p.translate(shift, shift);
  draw(p, ink);
  p.end();
  if (state == State::Disabled) {
    // Greyed out and faded towards the face colour, pictures included.
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        // Keeps the corners as they are. Smoothed edge pixels are blends, not exactly kDark, and
        // are greyed with the rest.
        if (QColor(line[x]) == kDark) continue;
        const int g = qGray(line[x]);
        // Squeezes the grey range 0 to 255 into 150 to 230, which fades the contrast; with 14 more
        // in blue, black becomes (150, 150, 164) and white (230, 230, 244).
        const int v = 150 + g * 80 / 255;
        line[x] = qRgb(v, v, std::min(255, v + 14));
      }
    }
  }
  return img;
}

// Runs draw once per state before returning, so lambdas may capture the caller's locals by
// reference. Base 12000 writes 12001 to 12004 and no file for 12000 itself; base ids must lie at
// least four apart.
void AddButton(const QString& folder, int id, int w, int h, const std::function<void(QPainter&, QColor)>& draw) {
  for (State s : {State::Focus, State::Disabled, State::Normal, State::Pressed})
    Save(folder, id + static_cast<int>(s), Button(w, h, s, draw));
}

void Text(QPainter& p, QColor ink, const QRect& r, const QString& text, int px = 11) {
  QFont f("DejaVu Sans");
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(r, Qt::AlignCenter, text);
}

// Small pictograms on a 36 x 32 tool button.
void Page(QPainter& p, QColor ink, int x, int y) {
  p.setPen(QPen(ink, 1.4));
  p.setBrush(Qt::white);
  QPainterPath path;
  path.moveTo(x, y);
  path.lineTo(x + 11, y);
  path.lineTo(x + 15, y + 4);
  path.lineTo(x + 15, y + 19);
  path.lineTo(x, y + 19);
  path.closeSubpath();
  p.drawPath(path);
  for (int i = 0; i < 3; ++i) p.drawLine(x + 3, y + 8 + 4 * i, x + 12, y + 8 + 4 * i);
}

// Each drawing sets its own pen and brush, because Button hands over the painter with the face's
// outline pen and gradient still set.
void AddToolButtons() {
  const int w = 36, h = 32;
  AddButton(g_common, 12000, w, h, [](QPainter& p, QColor ink) { Page(p, ink, 10, 6); });
  AddButton(g_common, 12005, w, h, [](QPainter& p, QColor ink) {
    p.setPen(QPen(ink, 1.4));
    p.setBrush(kAmber);
    p.drawRect(7, 11, 22, 14);
    p.drawLine(7, 11, 11, 7);
    p.drawLine(11, 7, 18, 7);
  });
  AddButton(g_common, 12010, w, h, [](QPainter& p, QColor ink) {
    p.setPen(QPen(ink, 1.4));
    p.setBrush(QColor(90, 110, 200));
    p.drawRect(9, 7, 18, 18);
    p.setBrush(Qt::white);
    p.drawRect(13, 8, 10, 6);
    p.drawRect(12, 18, 12, 7);
  });
  AddButton(g_common, 12015, w, h, [](QPainter& p, QColor ink) {
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(13, 22), 3.5, 3.5);
    p.drawEllipse(QPointF(23, 22), 3.5, 3.5);
    p.drawLine(15, 19, 24, 6);
    p.drawLine(21, 19, 12, 6);
  });
  AddButton(g_common, 12020, w, h, [](QPainter& p, QColor ink) {
    Page(p, ink, 8, 4);
    // Drawn second, so its white fill hides part of the first page and the two look stacked.
    Page(p, ink, 14, 9);
  });
  AddButton(g_common, 12025, w, h, [](QPainter& p, QColor ink) {
    p.setPen(QPen(ink, 1.4));
    p.setBrush(QColor(190, 150, 100));
    p.drawRect(8, 7, 16, 20);
    Page(p, ink, 15, 10);
  });
  AddButton(g_common, 12030, w, h, [](QPainter& p, QColor ink) {
    p.setPen(QPen(ink, 1.4));
    p.setBrush(QColor(140, 190, 250));
    p.drawEllipse(QPointF(18, 16), 10, 10);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(18, 16), 4, 10);
    p.drawLine(8, 16, 28, 16);
  });
  // Speak into a sound file: a page and a wave.
  AddButton(g_common, 12035, 40, 32, [](QPainter& p, QColor ink) {
    Page(p, ink, 5, 6);
    p.setPen(QPen(ink, 1.6));
    QPainterPath wave;
    wave.moveTo(22, 16);
    // The sine runs about two periods (14 * 0.9 = 12.6 radians) while the last factor shrinks the
    // height from 6 towards an eighth of it at x = 14. Dividing by 16.0 matters: with an integer
    // 16 the factor would stay 1.
    for (int x = 0; x <= 14; ++x) wave.lineTo(22 + x, 16 - 6 * std::sin(x * 0.9) * (1 - x / 16.0));
    p.drawPath(wave);
  });
  // Page buttons: first, previous, next, last.
  const int pw = 36, ph = 28;
  // The down arrow is the up arrow mirrored about y = 14, the middle of the 28-pixel height: the
  // tip moves from 8 to 20, the base from 18 to 10. The bar lies just beyond the tip and marks the
  // first and last page.
  auto arrow = [](QPainter& p, QColor ink, bool up, bool bar) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPolygonF tri;
    if (up) tri << QPointF(18, 8) << QPointF(26, 18) << QPointF(10, 18);
    else tri << QPointF(18, 20) << QPointF(26, 10) << QPointF(10, 10);
    p.drawPolygon(tri);
    if (bar) p.drawRect(10, up ? 5 : 21, 16, 2);
  };
  AddButton(g_common, 12060, pw, ph, [arrow](QPainter& p, QColor ink) { arrow(p, ink, true, true); });
  AddButton(g_common, 12065, pw, ph, [arrow](QPainter& p, QColor ink) { arrow(p, ink, true, false); });
  AddButton(g_common, 12070, pw, ph, [arrow](QPainter& p, QColor ink) { arrow(p, ink, false, false); });
  AddButton(g_common, 12075, pw, ph, [arrow](QPainter& p, QColor ink) { arrow(p, ink, false, true); });
}

struct Labels {
  QString text, study, documents, web, close;
};

// Writes the same ids into whichever folder it is given, so the languages differ only in their
// captions.
void AddLabelledButtons(const QString& folder, const Labels& l) {
  const QRect mode(0, 0, 110, 24);
  AddButton(folder, 12040, 110, 24, [&](QPainter& p, QColor ink) { Text(p, ink, mode, l.text); });
  AddButton(folder, 12045, 110, 24, [&](QPainter& p, QColor ink) { Text(p, ink, mode, l.study); });
  AddButton(folder, 12050, 110, 24, [&](QPainter& p, QColor ink) { Text(p, ink, mode, l.documents); });
  AddButton(folder, 12055, 136, 22, [&](QPainter& p, QColor ink) { Text(p, ink, QRect(0, 0, 136, 22), l.web, 9); });
  AddButton(folder, 2015, 82, 26, [&](QPainter& p, QColor ink) { Text(p, ink, QRect(0, 0, 82, 26), l.close); });
}

void AddStrip() {
  QImage img(192, 12, QImage::Format_ARGB32);
  img.fill(kDark);
  QPainter p(&img);
  p.setPen(QColor(233, 236, 249));
  for (int i = 0; i <= 20; ++i) {
    // Multiplying before dividing keeps the 8.8-pixel step from drifting: ticks fall at 8, 16, 25
    // and so on up to 184, which leaves 8 pixels at either end.
    const int x = 8 + i * 176 / 20;
    // Ticks 0, 5, 10, 15 and 20 start higher and are the long ones.
    p.drawLine(x, i % 5 == 0 ? 2 : 6, x, 10);
  }
  Save(g_common, 12156, img);
}

// The face: a round head with eyes and a closed mouth; the mouth pictures
// lie over it on the transparent colour.
void AddFace() {
  const int w = 87, h = 74;
  QImage face(w, h, QImage::Format_ARGB32);
  face.fill(kDark);
  {
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kNavy, 1.5));
    p.setBrush(QColor(255, 222, 186));
    // The head, the pair of eyes and the mouth are all centred on x = 43.5, half the width of 87.
    // The overlays below rely on that centre and on the mouth's height of 52.
    p.drawEllipse(QRectF(14, 3, 59, 68));
    p.setBrush(kNavy);
    p.drawEllipse(QRectF(29, 24, 7, 8));
    p.drawEllipse(QRectF(51, 24, 7, 8));
    p.setPen(QPen(QColor(200, 90, 80), 2));
    p.drawLine(36, 52, 51, 52);
  }
  Save(g_common, 12160, face);
  // Mouth shapes: width and opening (pixels) of each overlay 1..13.
  struct Mouth {
    double width, open;
    bool round;
  };
  // Entry 0 is a filler that the loop skips, so an index equals its shape number.
  const Mouth mouths[14] = {{0, 0, false},   {18, 9, false}, {20, 13, false}, {14, 12, true}, {20, 7, false},
                            {14, 7, true},   {22, 4, false}, {9, 7, true},    {12, 11, true}, {18, 12, false},
                            {13, 9, true},   {20, 11, false}, {16, 5, false}, {12, 6, true}};
  for (int i = 1; i <= 13; ++i) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(kMagenta);
    QPainter p(&img);
    // No smoothing: the transparent colour must stay exact around the mouth.
    const Mouth& m = mouths[i];
    // The same skin colour as the head, for the outline too, so the patch shows no edge on the
    // face.
    p.setPen(QPen(QColor(255, 222, 186), 1));
    p.setBrush(QColor(255, 222, 186));
    p.drawRect(33, 48, 21, 9);  // covers the closed mouth
    p.setPen(QPen(QColor(150, 50, 50), 1));
    p.setBrush(QColor(120, 30, 40));
    // Centred on the closed mouth at (43.5, 52): shape 1, 18 wide and 9 open, starts at (34.5,
    // 47.5).
    const QRectF r(43.5 - m.width / 2, 52 - m.open / 2, m.width, m.open);
    if (m.round) p.drawEllipse(r);
    else p.drawRoundedRect(r, 3, 3);
    // Shapes 1 to 12 become 12163 to 12174, and shape 13 takes the id just before them, 12162.
    const int id = i <= 12 ? 12162 + i : 12162;
    Save(g_common, id, img);
  }
  // Image 14: the teeth shown over the open vowels.
  QImage teeth(w, h, QImage::Format_ARGB32);
  teeth.fill(kMagenta);
  {
    QPainter p(&teeth);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Without a pen this fills exactly 11 by 3 pixels, again centred on x = 43.5.
    p.drawRect(38, 47, 11, 3);
  }
  Save(g_common, 12161, teeth);
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before a caption is drawn, since Qt's fonts need the application object.
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  g_common = QString::fromLocal8Bit(argv[1]);
  // A missing language folder is derived from the common one, three levels up:
  // art/Common/Res/bitmaps leads to art/English/Halvorine_TalvexRes/bitmaps.
  g_english = argc > 2 ? QString::fromLocal8Bit(argv[2]) : g_common + "/../../../English/Halvorine_TalvexRes/bitmaps";
  g_japanese = argc > 3 ? QString::fromLocal8Bit(argv[3]) : g_common + "/../../../Japanese/Halvorine_TalvexRes/bitmaps";
  AddToolButtons();
  AddLabelledButtons(g_english, {"Text pad", "Study pairs", "Documents", "More voices on the web", "Close"});
  AddLabelledButtons(g_japanese, {QString::fromUtf8("テキスト"), QString::fromUtf8("学習ペア"), QString::fromUtf8("文書"),
                                  QString::fromUtf8("Web で音声を探す"), QString::fromUtf8("閉じる")});
  AddStrip();
  AddFace();
  return 0;
}
