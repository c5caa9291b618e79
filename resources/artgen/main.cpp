// Draws the program's art: every bitmap the controls and windows look up by
// number or name, written as PNG files into <out>/<Language>/<Library>/
// bitmaps/<id>.png and named/<name>.png, from which the resource bundles are
// packed. Run through the build target orv_art, which writes into
// resources/art; the files it makes are committed.
//
// The look: a light blue-grey face RGB(168,179,230) framed in deeper blues,
// soft rounded buttons with navy labels, amber RGB(255,194,76) for what is
// active (hover, selection, fills), light lavender lists.
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QFontMetrics>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Colours.
const QColor kFace(168, 179, 230);
const QColor kDark(103, 122, 211);
const QColor kNavy(28, 38, 88);
const QColor kOutline(76, 92, 178);
const QColor kAmber(255, 194, 76);
const QColor kAmberDark(206, 138, 24);
const QColor kLight(246, 248, 255);
const QColor kWhite(255, 255, 255);
// Ground of the slim and cellular bodies, which are cut out where this exact colour stands. A
// pixel that is a blend of it and the body would not match, so those two bodies draw their outline
// before smoothing is switched on.
const QColor kMagenta(255, 0, 255);

// Each constant is the <Language>/<Library> part of an output path. main puts it between the
// output folder and the entry's file, so id 3029 in kCommon becomes
// <out>/Common/Orv1CMN/bitmaps/3029.png. The same id may stand in two bundles without a clash:
// 5269 is 300 pixels wide in kCommon and 468 wide in kRecorder.
constexpr char kCommon[] = "Common/Orv1CMN";
constexpr char kEnglish[] = "English/Orv1RES";
constexpr char kJapanese[] = "Japanese/Orv1RES";
constexpr char kRecorder[] = "English/Halvorine_TapewellRes";
constexpr char kRecorderJapanese[] = "Japanese/Halvorine_TapewellRes";
constexpr char kStdSkin[] = "Common/Halvorine_Std.hvs";
constexpr char kSlimSkin[] = "Common/Halvorine_Slim.hvs";
constexpr char kCellularSkin[] = "Common/Halvorine_Cellular.hvs";

// One image to be written. The Add functions only store these entries; the drawing happens in
// main's last loop, after the function that made the entry has returned.
struct Art {
  std::string bundle;
  // Path below the bundle's folder, with the subfolder and the .png ending already in it.
  std::string file;
  // Runs late, so a drawing must own what it uses: the lambdas capture ids, labels, sizes and
  // local helpers by value, and a captured reference to a local would dangle by the time main
  // calls it.
  std::function<QImage()> draw;
};
// Filled by the Add functions and walked from front to back by main. Nothing checks for two
// entries with the same path; the later one is saved last and so replaces the earlier file. The
// view-mode buttons depend on this to swap their pressed face, so the order of registration has to
// be kept.
std::vector<Art> g_art;

// Stores the drawing without running it. A control with id B takes its four faces from B + 1 to B
// + 4, so the next control in the same bundle needs an id at least 4 higher: 2665 uses 2666 to
// 2669, and 2669 uses 2670 to 2673.
void AddBitmap(const char* bundle, int id, std::function<QImage()> draw) {
  g_art.push_back({bundle, "bitmaps/" + std::to_string(id) + ".png", std::move(draw)});
}

// The name becomes the file name unchanged, so it has to be spelt just as the lookup will ask for
// it, prefix and suffix included.
void AddNamed(const char* bundle, const std::string& name, std::function<QImage()> draw) {
  g_art.push_back({bundle, "named/" + name + ".png", std::move(draw)});
}

// An opaque image: Format_RGB32 keeps no alpha, so smoothed edges are blended with `fill` for
// good. The fill must therefore be the colour the picture will later stand on. Drawings that have
// to lie on varying grounds start from IconCanvas or from a clear RoundButton instead. The fill is
// also needed because a new QImage's pixels are uninitialised.
QImage Canvas(int w, int h, QColor fill) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// Straight blend from a (t = 0) to b (t = 1), channel by channel and rounded. Mix(kFace, kNavy,
// 0.2) gives (140, 151, 202). The clamp keeps t from pushing a channel outside 0 to 255, which
// QColor does not accept. Alpha is not carried over: the result is opaque.
QColor Mix(QColor a, QColor b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * t)),
                static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * t)),
                static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// The two ends are y positions in the painter's coordinates, not fractions of the shape. Callers
// pass the shape's own top and bottom; above and below them the end colours simply continue, so a
// range that misses the shape would show as a flat fill.
QLinearGradient Vertical(double top, double bottom, QColor from, QColor to) {
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  return g;
}

// Sized in pixels, not points, so that a label takes the same room whatever resolution the
// platform reports. The family is one of the fonts main registers before the drawings run; without
// it Qt would pick a substitute with other widths.
QFont LabelFont(int pixelSize, bool bold = true) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// --- Dialog frame, grip, shadow and bevel -----------------------------------

// The frame's colour at a depth from the outer edge (0 to 4).
QColor FrameColor(int depth) {
  // Indexed by depth: a dark outer line, a bright line just inside it, then steadily deeper blues.
  // The bright second line is what makes the frame look raised.
  static const QColor kDepth[5] = {QColor(46, 58, 128), QColor(140, 156, 228), QColor(112, 130, 216),
                                   QColor(94, 112, 202), QColor(64, 80, 164)};
  // Depths outside the table take the nearest end instead of reading past it.
  return kDepth[std::clamp(depth, 0, 4)];
}

// Paints each pixel by its distance from the frame's outer edge, which `depth` works out from (x,
// y). Edges and corners share this one rule and the one colour table, so that the five lines of
// the frame meet without a break where tiles join.
QImage FrameTile(int w, int h, const std::function<int(int, int)>& depth) {
  QImage image = Canvas(w, h, kFace);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, FrameColor(depth(x, y)));
  return image;
}

// The bottom-right corner with the frame and the grip's dots; style 0 idle,
// 1 hover, 2 pressed, 3 disabled.
QImage GripCorner(int style) {
  // The corner is 12 pixels square: the frame takes columns and rows 7 to 11, which leaves a 7 by
  // 7 area at the top left for the grip's dots.
  QImage image = Canvas(12, 12, kFace);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // 99 stands for "not on the frame". Pixel (11, 9) gets 0 from its column and 2 from its row,
      // and the smaller one wins, so the outermost line runs on round the corner. Pixel (6, 6)
      // keeps 99 and so keeps the face colour.
      int d = 99;
      if (x >= 7) d = std::min(d, 11 - x);
      if (y >= 7) d = std::min(d, 11 - y);
      if (d != 99) image.setPixelColor(x, y, FrameColor(d));
    }
  QColor dot = style == 1   ? kAmberDark
               : style == 2 ? QColor(150, 90, 0)
               : style == 3 ? QColor(140, 148, 184)
                            : FrameColor(4);
  // The highlight beside each dot. In the disabled style it is the face colour and so disappears,
  // which leaves the dots flat; hover and pressed share one warm highlight.
  QColor shine = style == 3 ? kFace : style == 0 ? QColor(228, 233, 252) : QColor(255, 226, 150);
  // A triangle of six dots that widens towards the corner. The dots sit on odd coordinates and
  // their highlights one pixel down and right, on even ones, so neither covers the other. The
  // furthest highlight is at (6, 6), just clear of the frame that starts at 7.
  const QPoint dots[] = {{5, 1}, {3, 3}, {5, 3}, {1, 5}, {3, 5}, {5, 5}};
  for (QPoint p : dots) {
    image.setPixelColor(p.x() + 1, p.y() + 1, shine);
    image.setPixelColor(p.x(), p.y(), dot);
  }
  return image;
}

// Shadow strength 0 to 1 blended over the face.
QColor Shade(double strength) { return Mix(kFace, QColor(82, 94, 160), strength * 0.75); }

// Like FrameTile, but with a strength instead of a depth. Shade uses three quarters of the
// strength, so even a strength of 1 would leave some of the face colour in the shadow.
QImage ShadowTile(int w, int h, const std::function<double(int, int)>& strength) {
  QImage image = Canvas(w, h, kFace);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, Shade(strength(x, y)));
  return image;
}

// Strength of a shadow i pixels away from the panel when the shadow is n pixels deep. Dividing by
// n + 1 keeps both ends off the extremes: for n = 7 it runs from 7/8 at i = 0 to 1/8 at i = 6, so
// the shadow ends softly and no pixel in it is wasted on plain face colour.
double Fade(int i, int n) { return static_cast<double>(n - i) / (n + 1); }

// Darkest at the panel's edge and almost the face colour at depth 3, so that the bevel runs out
// into the panel without a visible inner line.
QColor BevelColor(int depth) {
  static const QColor kDepth[4] = {QColor(70, 86, 170), QColor(118, 132, 204), QColor(146, 158, 220),
                                   QColor(160, 171, 227)};
  return kDepth[std::clamp(depth, 0, 3)];
}

void AddFrameArt() {
  // Which side a tile belongs to follows from where its depth is 0. For 3029 that is the bottom
  // row (4 - y at y = 4), so it is the bottom edge; by the same reading 3035 is the top, 3031 the
  // left and 3033 the right.
  AddBitmap(kCommon, 3029, [] { return FrameTile(128, 5, [](int, int y) { return 4 - y; }); });
  AddBitmap(kCommon, 3035, [] { return FrameTile(128, 5, [](int, int y) { return y; }); });
  AddBitmap(kCommon, 3031, [] { return FrameTile(5, 128, [](int x, int) { return x; }); });
  AddBitmap(kCommon, 3033, [] { return FrameTile(5, 128, [](int x, int) { return 4 - x; }); });
  // A corner takes the smaller of the distances to its two outer edges, which mitres the lines. In
  // the top-left tile 3032, pixel (3, 1) gets depth 1, the same as row 1 of the top edge beside
  // it. The bottom-right corner has no tile of this kind; the grip's corner 609 carries that part
  // of the frame.
  AddBitmap(kCommon, 3032, [] { return FrameTile(5, 5, [](int x, int y) { return std::min(x, y); }); });
  AddBitmap(kCommon, 3034, [] { return FrameTile(5, 5, [](int x, int y) { return std::min(4 - x, y); }); });
  AddBitmap(kCommon, 3030, [] { return FrameTile(5, 5, [](int x, int y) { return std::min(x, 4 - y); }); });
  AddBitmap(kCommon, 609, [] { return GripCorner(0); });
  // The grip button of resizable dialogs and of the main view: 2565.
  AddBitmap(kCommon, 2568, [] { return GripCorner(0); });
  // The styles of GripCorner are numbered differently from the bitmaps. From 2565 the offsets run
  // focus, disabled, normal, pressed, so the styles that go with 2566 to 2569 are 1, 3, 0 and 2.
  AddBitmap(kCommon, 2569, [] { return GripCorner(2); });
  AddBitmap(kCommon, 2566, [] { return GripCorner(1); });
  AddBitmap(kCommon, 2567, [] { return GripCorner(3); });

  // A panel's drop shadow: 7 rows below it, 5 columns right of it.
  AddBitmap(kCommon, 3037, [] { return ShadowTile(128, 7, [](int, int y) { return Fade(y, 7); }); });
  // The left end of the shadow below a panel. The factor rises over its three columns through 1/4,
  // 2/4 and 3/4, so the shadow grows in from the left and joins the full strength of 3037 without
  // a step.
  AddBitmap(kCommon, 3036, [] { return ShadowTile(3, 7, [](int x, int y) { return Fade(y, 7) * (x + 1) / 4.0; }); });
  AddBitmap(kCommon, 3039, [] { return ShadowTile(5, 128, [](int x, int) { return Fade(x, 5); }); });
  // The corner where the two shadows meet takes the weaker of them. In its top row Fade(y, 7) is
  // 7/8 and Fade(x, 5) at most 5/6, so that row equals the right-hand strip 3039 exactly and the
  // join cannot be seen.
  AddBitmap(kCommon, 3038,
            [] { return ShadowTile(5, 7, [](int x, int y) { return std::min(Fade(x, 5), Fade(y, 7)); }); });
  // The upper end of the right-hand shadow, growing in over three rows in the same way as the left
  // end of the lower one.
  AddBitmap(kCommon, 3040, [] { return ShadowTile(5, 3, [](int x, int y) { return Fade(x, 5) * (y + 1) / 4.0; }); });

  // A sunken bevel along a panel's top and left edges.
  auto bevel = [](int w, int h, std::function<int(int, int)> depth) {
    QImage image = Canvas(w, h, kFace);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixelColor(x, y, BevelColor(depth(x, y)));
    return image;
  };
  // `bevel` is a local, so each entry carries its own copy of it. The tiles follow the frame's
  // pattern: 3195 is the top edge, 3193 the left, and 3194 the corner that takes the smaller
  // distance of the two.
  AddBitmap(kCommon, 3195, [bevel] { return bevel(128, 4, [](int, int y) { return y; }); });
  AddBitmap(kCommon, 3193, [bevel] { return bevel(4, 128, [](int x, int) { return x; }); });
  AddBitmap(kCommon, 3194, [bevel] { return bevel(4, 4, [](int x, int y) { return std::min(x, y); }); });
}

// --- Buttons ----------------------------------------------------------------

enum Face { kNormal, kPressed, kFocus, kDisabled };

// A rounded push button with a label, on the dialog face.
QImage PushButton(int w, int h, const QString& label, Face face, QColor back = kFace) {
  // `back` is the colour the button will stand on. It has to match, because the rounded corners
  // are blended with it and cannot be cut out afterwards.
  QImage image = Canvas(w, h, back);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offset puts a one-pixel pen on pixel centres. At whole coordinates a smoothed
  // line would be spread over two rows at half strength.
  QRectF body(0.5, 0.5, w - 1.0, h - 1.0);
  struct Look {
    QColor border, top, bottom, text;
  };
  // Picked by the Face value, so the rows must stay in the order of the enum: normal, pressed,
  // focus, disabled.
  const Look looks[] = {
      {kOutline, kLight, QColor(202, 210, 242), kNavy},                                              // normal
      {QColor(52, 66, 142), QColor(160, 173, 228), QColor(204, 212, 244), kNavy},                    // pressed
      {kAmberDark, QColor(255, 250, 236), QColor(255, 216, 138), kNavy},                             // focus
      {QColor(146, 155, 196), QColor(212, 217, 238), QColor(196, 203, 232), QColor(138, 146, 180)},  // disabled
  };
  const auto& [border, top, bottom, text] = looks[face];
  // A soft shadow line under the button, then the body.
  if (face != kPressed) {
    // Drawn before the body, which ends one pixel higher and so covers everything but the shadow's
    // lower rim. A pressed button goes without it, which makes it look pushed down to the surface.
    p.setPen(Qt::NoPen);
    p.setBrush(Mix(back, kNavy, 0.18));
    p.drawRoundedRect(body.translated(0, 1).adjusted(0, 0, 0, -0.5), 5, 5);
  }
  p.setBrush(Vertical(0, h, top, bottom));
  p.setPen(QPen(border, face == kFocus ? 1.6 : 1.0));
  p.drawRoundedRect(body.adjusted(0, 0, 0, -1), 5, 5);
  if (face == kNormal || face == kFocus) {
    // A half-transparent white line along the top, for gloss. Pressed and disabled faces leave it
    // out so that they look sunken or flat.
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
    p.drawLine(QPointF(5, 2.0), QPointF(w - 6, 2.0));
  }
  // A long label (as many Japanese ones are) gets a smaller type to fit.
  int pixels = 12;
  while (pixels > 8 && QFontMetrics(LabelFont(pixels)).horizontalAdvance(label) > w - 8) --pixels;
  // The size found lies between 12 and 8 pixels. It is lowered until the label fits the width less
  // 8, which is 74 pixels on an 82-pixel button. At 8 the search stops, and a label that is still
  // wider is drawn at that size.
  p.setFont(LabelFont(pixels));
  p.setPen(text);
  QRect textRect(0, 0, w, h - 1);
  // The label moves with the press. The text box is one pixel lower than the button is high, so
  // that the label is centred on the body and not on the body and its shadow together.
  if (face == kPressed) textRect.translate(1, 1);
  p.drawText(textRect, Qt::AlignCenter, label);
  return image;
}

void AddLabelledButtonTo(const char* bundle, int id, const QString& label) {
  // Bitmaps of control id B: focus B + 1, disabled B + 2, normal B + 3, pressed B + 4.
  AddBitmap(bundle, id + 1, [label] { return PushButton(82, 26, label, kFocus); });
  AddBitmap(bundle, id + 2, [label] { return PushButton(82, 26, label, kDisabled); });
  AddBitmap(bundle, id + 3, [label] { return PushButton(82, 26, label, kNormal); });
  AddBitmap(bundle, id + 4, [label] { return PushButton(82, 26, label, kPressed); });
}

// A labelled button in English and, given its label, in Japanese (a
// Japanese bundle without the button shows the English art).
void AddLabelledButton(int id, const QString& label, const QString& japanese = {}) {
  AddLabelledButtonTo(kEnglish, id, label);
  if (!japanese.isEmpty()) AddLabelledButtonTo(kJapanese, id, japanese);
}

// A splitter grip: a rounded ridge with three notches.
QImage SplitterGrip(int w, int h, Face face) {
  // One drawing serves both directions: a grip higher than it is wide gets its notches across it,
  // the other kind gets them upright.
  QImage image = Canvas(w, h, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  bool vertical = h > w;
  QColor fill = face == kFocus      ? QColor(255, 226, 160)
                : face == kPressed  ? kAmber
                : face == kDisabled ? QColor(190, 197, 228)
                                    : QColor(196, 205, 240);
  QColor edge = face == kDisabled ? QColor(150, 158, 196) : face == kNormal ? kOutline : kAmberDark;
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 3, 3);
  // Smoothing goes off for the notches, since lines at whole coordinates would otherwise blur over
  // two pixel rows.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(face == kDisabled ? QColor(150, 158, 196) : kNavy);
  // Three notches 4 pixels apart around the middle. On the 7 by 48 grip they lie at y = 20, 24 and
  // 28 and run from x = 2 to x = 4, clear of the outline.
  for (int i = -1; i <= 1; ++i) {
    if (vertical) p.drawLine(2, h / 2 + 4 * i, w - 3, h / 2 + 4 * i);
    else p.drawLine(w / 2 + 4 * i, 2, w / 2 + 4 * i, h - 3);
  }
  return image;
}

void AddButtonArt() {
  // The labels turn into QStrings through the constructor that reads UTF-8, so this source has to
  // stay stored in UTF-8 for the Japanese text to survive. The id given is the control's own; no
  // image is written for that number itself, only for the four after it.
  AddLabelledButton(1135, "OK", "OK");
  AddLabelledButton(2010, "Cancel", "キャンセル");
  AddLabelledButton(2955, "Yes", "はい");
  AddLabelledButton(2960, "No", "いいえ");
  AddLabelledButton(2035, "Abort", "中止");
  AddLabelledButton(2069, "Retry", "再試行");
  AddLabelledButton(2050, "Ignore", "無視");
  // The dictation dialogs.
  AddLabelledButton(11065, "Import...", "インポート...");
  AddLabelledButton(11070, "Export...", "エクスポート...");
  AddLabelledButton(11075, "Training", "トレーニング");
  AddLabelledButton(11080, "Mic Setup", "マイク設定");
  AddLabelledButton(11085, "Input Level", "入力レベル");
  AddLabelledButton(2940, "Apply", "適用");
  AddLabelledButton(1195, "Properties", "プロパティ");
  AddLabelledButton(2700, "OK", "OK");
  AddLabelledButton(11090, "Pause", "一時停止");
  AddLabelledButton(11095, "Resume", "再開");
  // The main view's splitter grips: 2570 (also 2580) between the panes side
  // by side, 2575 between the upper and lower panes; 2585 the save sheet's.
  for (auto [base, w, h] : {std::tuple{2570, 7, 48}, std::tuple{2575, 48, 7}, std::tuple{2585, 7, 48}}) {
    // The names bound by the loop are structured bindings, which C++17 does not let a lambda
    // capture by plain name. Writing w = w makes a copy under the same name, which the late
    // drawing needs in any case.
    AddBitmap(kCommon, base + 1, [w = w, h = h] { return SplitterGrip(w, h, kFocus); });
    AddBitmap(kCommon, base + 2, [w = w, h = h] { return SplitterGrip(w, h, kDisabled); });
    AddBitmap(kCommon, base + 3, [w = w, h = h] { return SplitterGrip(w, h, kNormal); });
    AddBitmap(kCommon, base + 4, [w = w, h = h] { return SplitterGrip(w, h, kPressed); });
  }
}

// --- Sliders ----------------------------------------------------------------

// The thumb shape, 11 x 20; outside it the image is white (it is combined
// by AND over the track after the mask made the thumb's place white).
QPainterPath ThumbShape() {
  // Shared by Thumb and ThumbMask. The face is laid into the place that the mask has cleared, so
  // both must have one outline; a change of shape belongs here and not in either of them.
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, 9, 18), 3, 3);
  return path;
}

// On a bitwise AND the white ground leaves the track as it was, and only the thumb itself changes
// it. The ground must therefore stay pure white. `marker` chooses between the pointer and the
// three grip lines.
QImage Thumb(Face face, bool marker) {
  QImage image = Canvas(11, 20, kWhite);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The rows follow the order of the Face enum; the columns are border, top and bottom colour.
  const QColor looks[4][3] = {
      {QColor(52, 66, 142), kLight, QColor(186, 196, 238)},                   // normal
      {kNavy, QColor(255, 214, 128), QColor(232, 160, 40)},                   // pressed
      {kAmberDark, QColor(255, 246, 222), QColor(255, 204, 104)},             // focus
      {QColor(150, 156, 186), QColor(222, 225, 238), QColor(204, 208, 226)},  // disabled
  };
  const QColor &border = looks[face][0], &top = looks[face][1], &bottom = looks[face][2];
  p.setPen(QPen(border, 1));
  // The gradient runs over y = 1 to 19, which is the height of ThumbShape.
  p.setBrush(Vertical(1, 19, top, bottom));
  p.drawPath(ThumbShape());
  p.setRenderHint(QPainter::Antialiasing, false);
  // The lines on an enabled thumb are the border colour lightened by a quarter towards the thumb's
  // top colour, so they fit each face without a table of their own.
  QColor line = face == kDisabled ? QColor(170, 175, 200) : Mix(border, top, 0.25);
  if (marker) {
    // The recorder's position thumb: a small pointer instead of grip lines.
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    const QPoint tri[3] = {{3, 8}, {7, 8}, {5, 12}};
    p.drawPolygon(tri, 3);
  } else {
    // Each grip line is a dark row with a white row right under it, which reads as an engraved
    // groove.
    for (int y : {7, 10, 13}) {
      p.setPen(line);
      p.drawLine(3, y, 7, y);
      p.setPen(QColor(255, 255, 255));
      p.drawLine(3, y + 1, 7, y + 1);
    }
  }
  return image;
}

// The reverse of the face's ground: white where the thumb goes and black around it. Combined by
// OR, white clears the thumb's place and black leaves the track untouched; after that the face can
// be laid in by AND.
QImage ThumbMask() {
  QImage image = Canvas(11, 20, Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawPath(ThumbShape());
  return image;
}

// A volume wedge rising to the right; filled (amber) or empty.
QImage VolumeWedge(int w, int h, bool filled, QColor back) {
  // The empty and the filled wedge have the same corners and differ in colour alone, so a part of
  // one can take the place of the same part of the other without a jump in the outline. For a
  // height of 20 the base lies at y = 14.5 and the right side rises to 3.5.
  QImage image = Canvas(w, h, back);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF wedge;
  wedge << QPointF(2, h - 5.5) << QPointF(w - 2.5, h - 5.5) << QPointF(w - 2.5, 3.5);
  p.setPen(QPen(filled ? kAmberDark : QColor(84, 100, 182), 1));
  if (filled) p.setBrush(Vertical(3, h - 5, QColor(255, 222, 146), QColor(240, 168, 48)));
  else p.setBrush(Vertical(3, h - 5, QColor(188, 197, 236), QColor(214, 220, 246)));
  p.drawPolygon(wedge);
  return image;
}

// A groove with tick marks at the thumb's stops; active (navy) or greyed.
QImage Groove(int w, int h, int stops, bool active, QColor fillColour = QColor()) {
  // `stops` is the number of thumb positions to mark. With 0 the groove is drawn without ticks, as
  // the recorder's position tracks are.
  QImage image = Canvas(w, h, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor edge = active ? QColor(52, 66, 142) : QColor(146, 152, 186);
  // A colour passed by the caller wins. The default argument is an invalid QColor, which is how
  // "none given" is told from a real colour; the fill then depends on `active`.
  QColor fill = fillColour.isValid() ? fillColour : active ? QColor(120, 136, 212) : QColor(196, 200, 222);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(3.5, 7.5, w - 7.0, 4.0), 2, 2);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(active ? kNavy : QColor(146, 152, 186));
  for (int i = 0; i < stops && stops > 1; ++i) {
    // Ticks stand where the middle of the 11-pixel thumb comes to rest: the first at 5, the last
    // at w - 6. For 142 pixels and five stops the whole-number division gives 5, 37, 70, 103 and
    // 136. The test for more than one stop in the loop keeps the divisor from being zero.
    int x = 5 + (w - 11) * i / (stops - 1);
    p.drawLine(x, 14, x, 17);
  }
  return image;
}

void AddSliderArt() {
  AddBitmap(kCommon, 3049, [] { return ThumbMask(); });
  AddBitmap(kCommon, 2413, [] { return Thumb(kNormal, false); });
  AddBitmap(kCommon, 2414, [] { return Thumb(kPressed, false); });
  AddBitmap(kCommon, 2411, [] { return Thumb(kFocus, false); });
  AddBitmap(kCommon, 2412, [] { return Thumb(kDisabled, false); });
  // The faces of the marker thumb are numbered in another order than those above: 3045 disabled,
  // 3046 normal, 3047 pressed, 3048 focus, where the plain thumb has focus, disabled, normal,
  // pressed from 2411 on.
  AddBitmap(kCommon, 3046, [] { return Thumb(kNormal, true); });
  AddBitmap(kCommon, 3047, [] { return Thumb(kPressed, true); });
  AddBitmap(kCommon, 3048, [] { return Thumb(kFocus, true); });
  AddBitmap(kCommon, 3045, [] { return Thumb(kDisabled, true); });
  // Volume (main view, wave editor): empty and filled wedge.
  AddBitmap(kCommon, 2217, [] { return VolumeWedge(60, 20, false, kFace); });
  AddBitmap(kCommon, 2218, [] { return VolumeWedge(60, 20, true, kFace); });
  // Playback speed, five stops: greyed and active.
  AddBitmap(kCommon, 2415, [] { return Groove(142, 20, 5, false); });
  AddBitmap(kCommon, 2416, [] { return Groove(142, 20, 5, true); });
  // Speech rate, 21 stops.
  AddBitmap(kCommon, 12153, [] { return Groove(120, 20, 21, false); });
  AddBitmap(kCommon, 12154, [] { return Groove(120, 20, 21, true); });
  // The recorder's position: the range between the markers in amber.
  AddBitmap(kCommon, 5269, [] { return Groove(300, 20, 0, true, kAmber); });
  AddBitmap(kCommon, 5270, [] { return Groove(300, 20, 0, true); });
  // The compact player's volume (standard skin).
  AddBitmap(kStdSkin, 4006, [] { return VolumeWedge(40, 20, false, kFace); });
  AddBitmap(kStdSkin, 4004, [] { return VolumeWedge(40, 20, true, kFace); });
}

// --- Level meter ------------------------------------------------------------

const QColor kWell(22, 28, 62);

// The meter's well: a dark rounded trough; part 0 left cap, 1 middle, 2 right cap.
QImage MeterPart(int part) {
  // The caps are 16 pixels wide and the middle 128. The trough's corners have a radius of 6, so
  // the rounding stays within the caps.
  int w = part == 1 ? 128 : 16;
  QImage image = Canvas(w, 30, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Draw the whole trough wide and cut out the part's window of it.
  int total = 16 + 128 + 16;
  // Shifts the drawing so that the wanted part falls on the image. The whole trough is 160 wide;
  // the left cap shows its columns 0 to 15, the middle 16 to 143 and the right cap 144 to 159.
  // Since the three are windows on one drawing, their edges fit.
  int offset = part == 0 ? 0 : part == 1 ? -16 : -(16 + 128);
  p.translate(offset, 0);
  QRectF outer(1.5, 3.5, total - 3.0, 23.0);
  p.setPen(QPen(QColor(52, 66, 142), 1));
  p.setBrush(Vertical(3, 27, QColor(12, 16, 40), kWell));
  p.drawRoundedRect(outer, 6, 6);
  p.setPen(QPen(QColor(236, 240, 253, 160), 1));
  p.drawLine(QPointF(6, 27.5), QPointF(total - 6, 27.5));
  if (part == 1) {
    // The middle tile repeats; its window is one uniform slice of the trough.
    QImage slice = image.copy(64, 0, 1, 30);
    // `slice` is a copy of its own, so it can be read while the image is being overwritten.
    // Copying one column everywhere makes the tile's first and last columns equal, and repeated
    // tiles then show no seam.
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 30; ++y) image.setPixel(x, y, slice.pixel(0, y));
  }
  return image;
}

// The picture is 4 wide but only columns 0 to 2 are painted. The last keeps the well's colour and
// forms the gap to the next segment. The lit shade runs from light at y = 0 to deep amber at y =
// 8, where y / 8.0 reaches 1.
QImage Segment(bool lit) {
  QImage image = Canvas(4, 9, kWell);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 3; ++x)
      image.setPixelColor(x, y, lit ? Mix(QColor(255, 226, 150), QColor(236, 156, 30), y / 8.0) : QColor(44, 56, 102));
  return image;
}

void AddMeterArt() {
  AddBitmap(kCommon, 3019, [] { return MeterPart(0); });
  AddBitmap(kCommon, 3020, [] { return MeterPart(1); });
  AddBitmap(kCommon, 3021, [] { return MeterPart(2); });
  AddBitmap(kCommon, 3024, [] { return Segment(false); });
  AddBitmap(kCommon, 3025, [] { return Segment(true); });
}

// --- Pictures and icons -----------------------------------------------------

QImage Badge(QColor base, const QString& glyph, bool triangle) {
  // `glyph` may be empty, which leaves a bare badge for the caller to draw on. `triangle` switches
  // the outline, the type size and the place of the glyph together.
  QImage image = Canvas(32, 32, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // A soft shadow, then the badge.
  p.setPen(Qt::NoPen);
  p.setBrush(Mix(kFace, kNavy, 0.22));
  if (triangle) {
    const QPointF shadow[3] = {{16, 4}, {31, 30}, {2, 30}};
    p.drawPolygon(shadow, 3);
  } else {
    p.drawEllipse(QRectF(2.5, 3.5, 28, 28));
  }
  // QColor's factors are percentages: darker(150) divides the brightness by 1.5 and lighter(135)
  // raises it by about a third. The outline and the gradient thus follow from the one base colour.
  p.setPen(QPen(base.darker(150), 1.2));
  p.setBrush(Vertical(2, 30, base.lighter(135), base));
  if (triangle) {
    const QPointF tri[3] = {{16, 2.5}, {30, 28.5}, {2, 28.5}};
    p.drawPolygon(tri, 3);
  } else {
    p.drawEllipse(QRectF(1.5, 1.5, 28, 28));
  }
  p.setFont(LabelFont(triangle ? 18 : 20));
  p.setPen(triangle ? kNavy : kWhite);
  // In the triangle the glyph's box starts at y = 6 instead of 1, because the room is in the lower
  // part of the shape. The letter is navy there, since white would hardly show on amber.
  p.drawText(QRect(1, triangle ? 6 : 1, 29, triangle ? 23 : 29), Qt::AlignCenter, glyph);
  return image;
}

// Takes a badge without a glyph and draws a cross on it, centred on (15.5, 15.5) like the circle.
// Badge's painter has gone by the time it returns, which matters because an image can have only
// one active painter.
QImage ErrorBadge() {
  QImage image = Badge(QColor(214, 64, 60), QString(), false);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kWhite, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10.5, 10.5), QPointF(20.5, 20.5));
  p.drawLine(QPointF(20.5, 10.5), QPointF(10.5, 20.5));
  return image;
}

// A 16 x 16 folder; with a card on it when card is set.
QImage FolderIcon(QColor body, bool card) {
  // An opaque version for places with the plain face colour behind it. PaneFolder repeats the same
  // shape on a clear ground, so a change to the folder's form has to be made in both.
  QImage image = Canvas(16, 16, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor edge = body.darker(160);
  p.setPen(QPen(edge, 1));
  p.setBrush(body.lighter(115));
  // The tab comes first so that the body drawn next covers its lower part and the two read as one
  // folder.
  p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
  p.setBrush(Vertical(4, 14, body.lighter(125), body));
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1.2, 1.2);
  if (card) {
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kLight);
    QPolygonF sd;
    // A rectangle whose top right corner is cut off. The two short lines drawn after it stand for
    // the card's contacts.
    sd << QPointF(8.5, 7.5) << QPointF(12.5, 7.5) << QPointF(13.5, 8.5) << QPointF(13.5, 13.5) << QPointF(8.5, 13.5);
    p.drawPolygon(sd);
    p.setPen(kNavy);
    p.drawLine(QPointF(10, 9), QPointF(10, 10.5));
    p.drawLine(QPointF(11.5, 9), QPointF(11.5, 10.5));
  }
  return image;
}

// A 23 x 16 voice file crossed out: a recording the program cannot use.
QImage UnsupportedFileIcon() {
  QImage image = Canvas(23, 16, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kNavy, 1));
  p.setBrush(kLight);
  QPolygonF page;
  page << QPointF(3.5, 1.5) << QPointF(12.5, 1.5) << QPointF(15.5, 4.5) << QPointF(15.5, 14.5) << QPointF(3.5, 14.5);
  p.drawPolygon(page);
  p.setPen(QPen(kOutline, 1.2));
  for (int i = 0; i < 4; ++i) {
    // Four bars in turn high and low, 6 and 3.5 pixels, at x = 6, 8.4, 10.8 and 13.2. They are
    // centred on y = 8, so that they look like a small sound wave.
    double x = 6 + 2.4 * i, h = i % 2 ? 3.5 : 6;
    p.drawLine(QPointF(x, 8 - h / 2), QPointF(x, 8 + h / 2));
  }
  p.setPen(QPen(QColor(214, 64, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 7), QPointF(21, 13));
  p.drawLine(QPointF(21, 7), QPointF(15, 13));
  return image;
}

QImage DiscIcon() {
  QImage image = Canvas(16, 16, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The colour goes round the centre of the disc. The first and the last stop are the same colour,
  // since otherwise a hard line would show where the turn closes.
  QConicalGradient shine(8, 8, 30);
  shine.setColorAt(0, QColor(236, 240, 252));
  shine.setColorAt(0.25, QColor(196, 204, 236));
  shine.setColorAt(0.5, QColor(250, 236, 204));
  shine.setColorAt(0.75, QColor(190, 200, 234));
  shine.setColorAt(1, QColor(236, 240, 252));
  p.setPen(QPen(kOutline, 1));
  p.setBrush(shine);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  // The hole is painted in the face colour, because an opaque image cannot have a real one.
  p.setBrush(kFace);
  p.drawEllipse(QRectF(6, 6, 4, 4));
  return image;
}

void AddPictureArt() {
  AddBitmap(kCommon, 2151, [] { return Badge(QColor(64, 112, 214), "i", false); });
  AddBitmap(kCommon, 2152, [] { return Badge(QColor(64, 112, 214), "?", false); });
  AddBitmap(kCommon, 2153, [] { return ErrorBadge(); });
  AddBitmap(kCommon, 2154, [] { return Badge(kAmber, "!", true); });
  AddBitmap(kEnglish, 3289, [] { return FolderIcon(kAmber, true); });
  AddBitmap(kEnglish, 60, [] { return FolderIcon(QColor(120, 140, 222), true); });
  AddBitmap(kEnglish, 59, [] { return DiscIcon(); });
  AddBitmap(kEnglish, 27, [] { return UnsupportedFileIcon(); });
}

// --- Skins ------------------------------------------------------------------

// A round button of the compact player with its glyph drawn by `glyph`
// (in a 32 by 32 box, already shifted when pressed). On a clear ground the
// corners let the skin's body show; `size` scales the 32 by 32 drawing.
QImage RoundButton(Face face, const std::function<void(QPainter&)>& glyph, bool clear = false, int size = 32) {
  // With `clear` the image gets an alpha channel and the smoothed rim fades into whatever lies
  // below; otherwise it is blended with the face colour for good.
  QImage image(size, size, clear ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(clear ? QColor(Qt::transparent) : kFace);
  QPainter p(&image);
  // From here on coordinates are in the 32 by 32 box, whatever the size. At size 24 a unit is 0.75
  // pixel, so pens, the ring and the one-unit shift of a pressed glyph all shrink together.
  p.scale(size / 32.0, size / 32.0);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = face == kFocus ? kAmberDark : face == kDisabled ? QColor(146, 155, 196) : QColor(52, 66, 142);
  QColor top = face == kPressed ? QColor(160, 173, 228) : face == kFocus ? QColor(255, 250, 236) : kLight;
  QColor bottom = face == kPressed ? QColor(204, 212, 244)
                  : face == kFocus ? QColor(255, 214, 132)
                                   : QColor(198, 206, 240);
  // A disabled button is flat: both ends of the gradient are set to one colour, over the choices
  // made above.
  if (face == kDisabled) top = bottom = QColor(206, 212, 236);
  p.setPen(QPen(border, 1.2));
  p.setBrush(Vertical(2, 30, top, bottom));
  p.drawEllipse(QRectF(1.5, 1.5, 28.5, 28.5));
  double shift = face == kPressed ? 1 : 0;
  p.translate(shift, shift);
  p.setPen(Qt::NoPen);
  // The glyph finds no pen and a brush in the ink for this face. One that draws with strokes takes
  // the colour back from the brush, as MUTE and EXIT do, and so turns grey with a disabled button.
  p.setBrush(face == kDisabled ? QColor(146, 155, 196) : kNavy);
  glyph(p);
  return image;
}

void PlayGlyph(QPainter& p) {
  QPolygonF play;
  play << QPointF(12.5, 9.5) << QPointF(22.5, 16) << QPointF(12.5, 22.5);
  p.drawPolygon(play);
}


// The glyphs of the compact player's buttons by the name in their bitmaps.
std::function<void(QPainter&)> PlayerGlyph(const std::string& name) {
  // A name that matches none of these tests falls through to the small window at the end, so a
  // misspelt name yields MAIN's picture and no error. The names come from the list in
  // AddSkinButtons.
  if (name == "PLAY") return PlayGlyph;
  // An arrow head with its upright side at x. `dir` gives both direction and length: 1 makes it
  // point 6 units to the right, -1.3 makes it point 7.8 to the left. It is captured by copy below,
  // because the returned functions outlive this call.
  auto tri = [](QPainter& p, double x, double dir) {
    QPolygonF t;
    t << QPointF(x, 10.5) << QPointF(x + 6 * dir, 16) << QPointF(x, 21.5);
    p.drawPolygon(t);
  };
  if (name == "STOP") return [](QPainter& p) { p.drawRect(QRectF(10.5, 10.5, 11, 11)); };
  if (name == "PAUSE")
    return [](QPainter& p) {
      p.drawRect(QRectF(10.5, 10, 4, 12));
      p.drawRect(QRectF(17.5, 10, 4, 12));
    };
  // Two heads one behind the other: the first runs from 9.5 to 15.5, the second from 16 to 22.
  if (name == "FF") return [tri](QPainter& p) { tri(p, 9.5, 1), tri(p, 16, 1); };
  if (name == "REW") return [tri](QPainter& p) { tri(p, 22.5, -1), tri(p, 16, -1); };
  if (name == "NEXT")
    return [tri](QPainter& p) {
      // With the factor 1.3 the head spans 11 to 18.8 and ends just before the bar at 19.5.
      tri(p, 11, 1.3);
      p.drawRect(QRectF(19.5, 10.5, 2.5, 11));
    };
  if (name == "PREV")
    return [tri](QPainter& p) {
      tri(p, 21, -1.3);
      p.drawRect(QRectF(10, 10.5, 2.5, 11));
    };
  if (name == "MUTE")
    return [](QPainter& p) {
      QPolygonF horn;
      horn << QPointF(9, 13) << QPointF(13, 13) << QPointF(18, 9) << QPointF(18, 23) << QPointF(13, 19)
           << QPointF(9, 19);
      p.drawPolygon(horn);
      p.setPen(QPen(p.brush().color(), 1.4));
      // QPainter counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at -50 and sweeping 100 degrees gives the curve to the right of the horn.
      p.drawArc(QRectF(16, 11, 8, 10), -50 * 16, 100 * 16);
    };
  if (name == "VOLDOWN") return [](QPainter& p) { p.drawRect(QRectF(9.5, 14.5, 13, 3)); };
  if (name == "VOLUP")
    return [](QPainter& p) {
      p.drawRect(QRectF(9.5, 14.5, 13, 3));
      p.drawRect(QRectF(14.5, 9.5, 3, 13));
    };
  if (name == "EXIT")
    return [](QPainter& p) {
      p.setPen(QPen(p.brush().color(), 2.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(11, 11), QPointF(21, 21));
      p.drawLine(QPointF(21, 11), QPointF(11, 21));
    };
  if (name == "MIN") return [](QPainter& p) { p.drawRect(QRectF(10, 19.5, 12, 3)); };
  // MAIN: back to the main window, a small window.
  return [](QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kNavy, 1.6));
    p.drawRect(QRectF(9.5, 10.5, 13, 11));
    p.drawLine(QPointF(9.5, 13.5), QPointF(22.5, 13.5));
  };
}

// The standard skin's body: a rounded panel the player's controls sit on.
QImage PlayerBody(int w, int h) {
  // The face colour fills the corners outside the rounded panel, so this body is not cut out like
  // the other two skins'.
  QImage image = Canvas(w, h, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kOutline, 2));
  p.setBrush(Vertical(0, h, QColor(190, 200, 240), kDark));
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 14, 14);
  return image;
}

// The colons between a display's digit pairs: two dots in each gap.
void ColonDots(QImage& image, const std::vector<QPoint>& tops, int gap, QColor ink) {
  // Opens a painter of its own, so a caller that has been painting on the image must end its
  // painter first.
  QPainter p(&image);
  for (QPoint t : tops) {
    // `gap` is both the side of a dot and the unit of distance. A colon at (227, 7) with a gap of
    // 2 has its dots on rows 7 to 8 and 13 to 14. fillRect on whole pixels keeps them sharp.
    p.fillRect(t.x(), t.y(), gap, gap, ink);
    p.fillRect(t.x(), t.y() + gap * 3, gap, gap, ink);
  }
}

// The liquid-crystal display of the standard skin.
QImage PlayerPanel(int w, int h) {
  // The ground is written out here and again as stdWell in AddSkinArt. The two must stay equal, or
  // each digit would show as a box on the display.
  QImage image = Canvas(w, h, QColor(20, 26, 60));
  QPainter p(&image);
  p.setPen(QPen(QColor(70, 86, 170), 1));
  // A rectangle drawn with a one-pixel pen covers one pixel more than its size, hence the - 1:
  // without it the right and bottom lines would fall outside the image.
  p.drawRect(0, 0, w - 1, h - 1);
  p.setPen(QPen(QColor(44, 54, 104), 1));
  p.drawLine(202, 3, 202, h - 4);
  p.setPen(QColor(120, 104, 40));
  p.setFont(LabelFont(9, false));
  p.drawText(QRect(279, 4, 16, 14), Qt::AlignCenter, "/");
  // Releases the image before ColonDots starts to paint on it.
  p.end();
  ColonDots(image, {{227, 7}, {253, 7}, {318, 7}, {344, 7}}, 2, QColor(255, 223, 64));
  return image;
}

// A display digit ("0" to "9" or "-") of w by h pixels: seven segments
// set on whole pixels (small digits stay sharp), the unlit ones faint, a
// column of ground on the right between neighbours.
QImage PanelDigit(int w, int h, char c, QColor ink, QColor ground, QColor faint) {
  static const int kMask[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // Bit i of the mask lights seg[i] below. The hyphen is 0x40, bit 6 alone, which is the middle
  // bar. c has to be '-' or a digit, since it is used as an index into the table without a check.
  const int mask = c == '-' ? 0x40 : kMask[c - '0'];
  QImage image = Canvas(w, h, ground);
  QPainter p(&image);
  // Strokes are two pixels thick from a height of 12 on, and one pixel below that.
  const int t = h >= 12 ? 2 : 1;
  // First and last column of the figure. A digit 9 wide uses columns 1 to 7, one 5 wide uses 0 to
  // 3 and one 12 wide uses 2 to 9. In each case the columns right of r stay ground, which keeps
  // neighbours apart.
  const int l = w >= 12 ? 2 : w >= 9 ? 1 : 0, r = w - 2 - (w >= 12 ? 1 : 0);
  const int top = 0, bottom = h - 1, mid = (h - t) / 2;
  // A QRect made from two points includes both of them, so the numbers passed are the first and
  // last pixel and not a size.
  auto span = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };
  // In the order of the mask bits: top, upper right, lower right, bottom, lower left, upper left,
  // middle. The upright bars start and end a stroke away from the level ones, so no two segments
  // share a pixel.
  const QRect seg[7] = {span(l + t, top, r - t, top + t - 1),           span(r - t + 1, top + t, r, mid - 1),
                        span(r - t + 1, mid + t, r, bottom - t),         span(l + t, bottom - t + 1, r - t, bottom),
                        span(l, mid + t, l + t - 1, bottom - t),         span(l, top + t, l + t - 1, mid - 1),
                        span(l + t, mid, r - t, mid + t - 1)};
  for (int i = 0; i < 7; ++i) {
    // An invalid `faint` means that unlit segments are not drawn at all. The slim skin passes
    // QColor() for this; the other two show them in a pale tone.
    if (!(mask >> i & 1) && !faint.isValid()) continue;
    p.fillRect(seg[i], mask >> i & 1 ? ink : faint);
  }
  return image;
}

// The digits' ground must be the colour of the panel they are placed on, because each picture is
// an opaque box.
void AddPanelDigits(const char* bundle, const std::string& prefix, int w, int h, QColor ink, QColor ground,
                    QColor faint) {
  for (char c = '0'; c <= '9'; ++c)
    AddNamed(bundle, prefix + c, [=] { return PanelDigit(w, h, c, ink, ground, faint); });
  // The hyphen's name is not built from the prefix: "IDB_S_NO_" gives one name and every other
  // prefix the title's. A third set of digits would therefore overwrite the title's hyphen unless
  // this choice is extended.
  AddNamed(bundle, prefix == "IDB_S_NO_" ? "IDB_S_HYPHEN" : "IDB_S_TITLE_HYPHEN",
           [=] { return PanelDigit(w, h, '-', ink, ground, faint); });
}

// A segment of a level bar or volume gauge: the lit or unlit colour with a
// one-pixel gap of ground on its right (or top) side.
QImage GaugeSegment(int w, int h, QColor colour, QColor ground, bool gapOnTop) {
  // With the gap on the right, a 4 by 3 segment is coloured in columns 0 to 2. With the gap on
  // top, a 9 by 4 one is coloured in rows 1 to 3. That suits bars growing sideways and bars
  // growing upwards.
  QImage image = Canvas(w, h, ground);
  QPainter p(&image);
  // The else branch keeps at least one coloured column, so that a segment one pixel wide does not
  // vanish into its gap.
  if (gapOnTop) p.fillRect(0, 1, w, h - 1, colour);
  else p.fillRect(0, 0, std::max(1, w - 1), h, colour);
  return image;
}

// The slim skin: a tall narrow body on magenta (cut away), its display a
// small dark well.
const QColor kSlimWell(16, 22, 48);
QImage SlimBody() {
  const int w = 92, h = 262;
  QImage image = Canvas(w, h, kMagenta);
  QPainter p(&image);
  // No smoothing at the outline: the window is cut at the key colour.
  p.setPen(QPen(QColor(40, 50, 116), 2));
  // The outline and the body are drawn with smoothing still off. It is switched on after them, for
  // the display's frame, which lies wholly inside the body and cannot touch the magenta.
  p.setBrush(Vertical(0, h, QColor(176, 188, 238), QColor(86, 104, 196)));
  p.drawRoundedRect(QRectF(1, 1, w - 3, h - 3), 20, 20);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(52, 66, 142), 1.5));
  p.setBrush(QColor(36, 44, 92));
  p.drawRoundedRect(QRectF(19.5, 10.5, 53, 107), 5, 5);
  return image;
}

QImage SlimPanel() {
  QImage image = Canvas(46, 100, kSlimWell);
  QPainter p(&image);
  p.setPen(QColor(60, 70, 128));
  p.drawLine(2, 20, 43, 20);
  p.drawLine(2, 44, 43, 44);
  p.drawLine(2, 85, 43, 85);
  p.setFont(LabelFont(7, false));
  p.setPen(QColor(120, 130, 190));
  p.drawText(QRect(20, 24, 24, 10), Qt::AlignLeft | Qt::AlignVCenter, "No.");
  p.end();
  // Two rows of figures, at y = 51 and 75, with two colons each. The previous painter has been
  // ended just before for the same reason as on the standard panel.
  ColonDots(image, {{14, 51}, {28, 51}, {14, 75}, {28, 75}}, 1, QColor(255, 223, 64));
  return image;
}

// The cellular skin: a rounded phone body on magenta (cut away); below
// 0.4 of its size the animation frames leave out the screen.
const QColor kLcd(214, 226, 200);
const QColor kLcdInk(39, 59, 82);
const QColor kLcdFaint(196, 210, 184);
QImage PhoneBody(double scale) {
  const int w = 160, h = 300;
  QImage image = Canvas(w, h, kMagenta);
  QPainter p(&image);
  // The image keeps its size of 160 by 300 for each scale and only the phone shrinks, around the
  // centre. At full scale it is 152 by 292 with 4 pixels left on each side.
  double bw = (w - 8) * scale, bh = (h - 8) * scale;
  QRectF body((w - bw) / 2, (h - bh) / 2, bw, bh);
  // The outline is drawn without smoothing: the window is cut at the key
  // colour, and blended edge pixels would show as a fringe.
  p.setPen(QPen(QColor(40, 50, 116), 2));
  p.setBrush(Vertical(body.top(), body.bottom(), QColor(132, 148, 222), QColor(70, 86, 170)));
  // The constant 4 keeps the corners visibly round when the phone is small: the radius is 26 at
  // full size and about 11 at a scale of 0.32.
  p.drawRoundedRect(body, 22 * scale + 4, 22 * scale + 4);
  p.setRenderHint(QPainter::Antialiasing);
  // The animation's scales are 1.0, 0.83, 0.66, 0.49 and 0.32, so only the smallest frame goes
  // without the screen and the earpiece.
  if (scale > 0.4) {
    // The screen's bezel: the display panel sits at (24, 20) of the full size.
    QRectF screen(body.left() + bw * (16.0 / 152), body.top() + bh * (12.0 / 292), bw * (120.0 / 152),
                  bh * (148.0 / 292));
    p.setPen(QPen(kNavy, 1));
    p.setBrush(QColor(34, 42, 88));
    p.drawRoundedRect(screen, 8 * scale, 8 * scale);
    p.setPen(Qt::NoPen);
    p.setBrush(kLcd);
    // All places are fractions of the full body, so they shrink with it. At scale 1 this light
    // area starts at (24, 20) and is 112 by 140, exactly the size of PhonePanel, so the panel
    // covers it without a rim.
    p.drawRect(QRectF(body.left() + bw * (20.0 / 152), body.top() + bh * (16.0 / 292), bw * (112.0 / 152),
                      bh * (140.0 / 292)));
    // The earpiece.
    p.setBrush(QColor(40, 50, 116));
    p.drawRoundedRect(QRectF(w / 2.0 - 14 * scale, body.top() + 6 * scale, 28 * scale, 4 * scale), 2, 2);
  }
  return image;
}

QImage PhonePanel() {
  QImage image = Canvas(112, 140, kLcd);
  QPainter p(&image);
  p.setPen(QColor(150, 170, 150));
  p.drawLine(4, 33, 107, 33);
  p.drawLine(4, 95, 107, 95);
  p.setFont(LabelFont(7, false));
  p.setPen(kLcdInk);
  p.drawText(QRect(16, 5, 34, 12), Qt::AlignLeft | Qt::AlignVCenter, "TRACK");
  p.end();
  ColonDots(image, {{41, 104}, {68, 104}, {41, 126}, {68, 126}}, 1, kLcdInk);
  return image;
}

// The cellular display's 50 by 50 picture of the transport state.
QImage PhoneFrame(const std::function<void(QPainter&)>& draw) {
  // Sets up what the pictures have in common: the display's ground, smoothing, no pen and a brush
  // in ink. Filled shapes can be drawn at once; outline drawings such as the cassette set a pen
  // and drop the brush themselves.
  QImage image = Canvas(50, 50, kLcd);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kLcdInk);
  draw(p);
  return image;
}

// Play: a cassette whose reels turn one step a second (twenty steps a turn).
QImage PhonePlayFrame(int frame) {
  return PhoneFrame([frame](QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kLcdInk, 2));
    p.drawRoundedRect(QRectF(4, 10, 42, 28), 3, 3);
    p.drawRect(QRectF(15, 30, 20, 8));
    for (double cx : {16.0, 34.0}) {
      p.setPen(QPen(kLcdInk, 1.6));
      p.drawEllipse(QPointF(cx, 21), 6, 6);
      // Each frame turns the reels by 18 degrees, so twenty frames make 360 and frame 19 leads on
      // to frame 0 without a jump. The right-hand reel is 30 degrees ahead, which keeps the two
      // from looking like copies.
      const double a = (frame * 18.0 + (cx > 20 ? 30 : 0)) * M_PI / 180;
      // Three spokes a third of a turn apart, from the centre to one pixel short of the reel's
      // rim.
      for (int k = 0; k < 3; ++k) {
        const double b = a + k * 2 * M_PI / 3;
        p.drawLine(QPointF(cx, 21), QPointF(cx + 5 * std::cos(b), 21 + 5 * std::sin(b)));
      }
    }
  });
}

// Winding: two arrow heads that move a step each frame.
QImage PhoneWindFrame(int frame, bool forward) {
  return PhoneFrame([frame, forward](QPainter& p) {
    const double shift = frame * 2.4;
    for (int k = 0; k < 2; ++k) {
      // The heads start at 4 and 24, move 2.4 pixels a frame and come in again at 0 after reaching
      // 40. In frame 7 they stand at 20.8 and 0.8.
      double x = std::fmod(4 + shift + k * 20, 40);
      // Rewinding mirrors the place as well as the direction: in frame 0 the heads stand at 42 and
      // 22 with their tips at 28 and 8.
      if (!forward) x = 46 - x;
      const double dir = forward ? 1 : -1;
      QPolygonF t;
      t << QPointF(x, 13) << QPointF(x + 14 * dir, 25) << QPointF(x, 37);
      p.drawPolygon(t);
    }
  });
}

void AddPhoneFrames(const char* bundle) {
  // Pads the number to two digits, so that the names run 01, 02 up to 20. The frames are named
  // from 1 but drawn from 0, hence the i - 1 in the calls below.
  auto two = [](int i) { return (i < 10 ? "0" : "") + std::to_string(i); };
  for (int i = 1; i <= 20; ++i) AddNamed(bundle, "IDB_S_C_PLAY_" + two(i), [i] { return PhonePlayFrame(i - 1); });
  for (int i = 1; i <= 10; ++i) {
    AddNamed(bundle, "IDB_S_C_FF_" + two(i), [i] { return PhoneWindFrame(i - 1, true); });
    AddNamed(bundle, "IDB_S_C_REW_" + two(i), [i] { return PhoneWindFrame(i - 1, false); });
  }
  AddNamed(bundle, "IDB_S_C_STOP", [] { return PhoneFrame([](QPainter& p) { p.drawRect(QRectF(13, 13, 24, 24)); }); });
  AddNamed(bundle, "IDB_S_C_PAUSE", [] {
    return PhoneFrame([](QPainter& p) {
      p.drawRect(QRectF(14, 12, 8, 26));
      p.drawRect(QRectF(28, 12, 8, 26));
    });
  });
  AddNamed(bundle, "IDB_S_C_NEXT", [] {
    return PhoneFrame([](QPainter& p) {
      QPolygonF t;
      t << QPointF(11, 12) << QPointF(31, 25) << QPointF(11, 38);
      p.drawPolygon(t);
      p.drawRect(QRectF(33, 12, 5, 26));
    });
  });
  AddNamed(bundle, "IDB_S_C_PREV", [] {
    return PhoneFrame([](QPainter& p) {
      QPolygonF t;
      t << QPointF(39, 12) << QPointF(19, 25) << QPointF(39, 38);
      p.drawPolygon(t);
      p.drawRect(QRectF(12, 12, 5, 26));
    });
  });
}

// The time dialog's step buttons (back, forward) and its return to the
// first value.
void AddTimeDialogArt() {
  const struct {
    int normal, pressed, focus, disabled;
    // Selects the drawing by name. "RESET" is not compared with anything below; it is what remains
    // when neither step matches.
    const char* glyph;
  } sets[] = {{3091, 3092, 3089, 3090, "STEPBACK"}, {3087, 3088, 3085, 3086, "STEPFWD"}, {3095, 3096, 3093, 3094, "RESET"}};
  for (const auto& b : sets) {
    const std::string g = b.glyph;
    auto glyph = [g](QPainter& p) {
      QPolygonF t;
      if (g == "STEPBACK") t << QPointF(20, 9.5) << QPointF(11, 16) << QPointF(20, 22.5);
      else if (g == "STEPFWD") t << QPointF(12, 9.5) << QPointF(21, 16) << QPointF(12, 22.5);
      // A step button has filled the polygon and is finished here. For the reset the polygon is
      // still empty, and the drawing goes on to the curved arrow.
      if (!t.isEmpty()) return p.drawPolygon(t);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kNavy, 2.2));
      // Starts at 60 degrees and runs anticlockwise for 270. The head that follows sits at the
      // starting point, at the upper right.
      p.drawArc(QRectF(9.5, 9.5, 13, 13), 60 * 16, 270 * 16);
      QPolygonF head;
      head << QPointF(19, 6.5) << QPointF(22.5, 11.5) << QPointF(16.5, 12);
      p.setBrush(kNavy);
      p.setPen(Qt::NoPen);
      p.drawPolygon(head);
    };
    AddBitmap(kCommon, b.normal, [glyph] { return RoundButton(kNormal, glyph); });
    AddBitmap(kCommon, b.pressed, [glyph] { return RoundButton(kPressed, glyph); });
    AddBitmap(kCommon, b.focus, [glyph] { return RoundButton(kFocus, glyph); });
    AddBitmap(kCommon, b.disabled, [glyph] { return RoundButton(kDisabled, glyph); });
  }
}

// The buttons of a skin: four faces of every transport and window button,
// the lit mute (_S) and the lit play and pause of a running player (_R).
void AddSkinButtons(const char* bundle, bool clear, int size) {
  // The names serve twice, as part of the file name and as the key for PlayerGlyph. A new one
  // needs a drawing there, or it gets the small window of MAIN.
  const char* names[] = {"PLAY", "STOP", "PAUSE", "FF", "REW", "NEXT", "PREV", "MUTE", "VOLDOWN", "VOLUP", "EXIT", "MIN", "MAIN"};
  const Face faces[4] = {kNormal, kPressed, kFocus, kDisabled};
  // Goes by position with `faces` above: _N normal, _P pressed, _F focus, _G disabled. Both lists
  // have to be changed together.
  const char* suffix[4] = {"_N", "_P", "_F", "_G"};
  for (const char* name : names) {
    const std::string n = name;
    for (int i = 0; i < 4; ++i)
      AddNamed(bundle, "IDB_S_" + n + suffix[i],
               [=, f = faces[i]] { return RoundButton(f, PlayerGlyph(n), clear, size); });
  }
  // The lit variants use the focus face, so the picture is the same as that of the _F file; only
  // the name differs, which lets the player ask for each state separately.
  AddNamed(bundle, "IDB_S_MUTE_S", [=] { return RoundButton(kFocus, PlayerGlyph("MUTE"), clear, size); });
  AddNamed(bundle, "IDB_S_PLAY_R", [=] { return RoundButton(kFocus, PlayerGlyph("PLAY"), clear, size); });
  AddNamed(bundle, "IDB_S_PAUSE_R", [=] { return RoundButton(kFocus, PlayerGlyph("PAUSE"), clear, size); });
}

void AddSkinArt() {
  AddTimeDialogArt();
  // Standard: a wide bar with a one-line display.
  AddSkinButtons(kStdSkin, false, 32);
  // Must be the same colour as the ground in PlayerPanel, since the digits and level segments are
  // opaque and lie on it.
  const QColor stdWell(20, 26, 60);
  AddNamed(kStdSkin, "IDB_S_BACK", [] { return PlayerBody(520, 92); });
  AddNamed(kStdSkin, "IDB_S_PANEL", [] { return PlayerPanel(372, 26); });
  AddPanelDigits(kStdSkin, "IDB_S_NO_", 9, 14, QColor(255, 223, 64), stdWell, QColor(36, 44, 86));
  // The colours captured here include the local stdWell, so the copy made by [=] is needed;
  // drawings that use only namespace constants capture nothing.
  AddNamed(kStdSkin, "IDB_S_LEVEL_P", [=] { return GaugeSegment(4, 3, kAmber, stdWell, false); });
  AddNamed(kStdSkin, "IDB_S_LEVEL_N", [=] { return GaugeSegment(4, 3, QColor(54, 64, 116), stdWell, false); });
  AddNamed(kStdSkin, "IDB_S_VOLUME_P", [] { return Canvas(3, 8, QColor(120, 220, 120)); });
  AddNamed(kStdSkin, "IDB_S_VOLUME_N", [] { return Canvas(3, 8, QColor(60, 70, 110)); });

  // Slim: a tall narrow body, numbers only.
  AddSkinButtons(kSlimSkin, true, 24);
  AddNamed(kSlimSkin, "IDB_S_BACK", [] { return SlimBody(); });
  AddNamed(kSlimSkin, "IDB_S_PANEL", [] { return SlimPanel(); });
  // The invalid last colour leaves out the unlit segments. At 5 by 9 pixels the faint bars would
  // make the figures hard to read.
  AddPanelDigits(kSlimSkin, "IDB_S_NO_", 5, 9, QColor(255, 223, 64), kSlimWell, QColor());
  AddNamed(kSlimSkin, "IDB_S_LEVEL_P", [] { return GaugeSegment(2, 7, kAmber, kSlimWell, false); });
  AddNamed(kSlimSkin, "IDB_S_LEVEL_N", [] { return GaugeSegment(2, 7, QColor(50, 60, 110), kSlimWell, false); });
  AddNamed(kSlimSkin, "IDB_S_VOLUME_P", [] { return Canvas(1, 5, QColor(120, 220, 120)); });
  AddNamed(kSlimSkin, "IDB_S_VOLUME_N", [] { return Canvas(1, 5, QColor(50, 60, 110)); });

  // Cellular: a phone with a light display, the transport pictured.
  AddSkinButtons(kCellularSkin, true, 26);
  AddNamed(kCellularSkin, "IDB_S_BACK", [] { return PhoneBody(1.0); });
  AddNamed(kCellularSkin, "IDB_S_PANEL", [] { return PhonePanel(); });
  AddPanelDigits(kCellularSkin, "IDB_S_NO_", 12, 9, kLcdInk, kLcd, kLcdFaint);
  // The title's digits look just like the others but are looked up by names of their own, and this
  // prefix also gives them a hyphen of their own.
  AddPanelDigits(kCellularSkin, "IDB_S_TITLE_NO_", 12, 9, kLcdInk, kLcd, kLcdFaint);
  // The gap is on top here, so that the phone's bars can be stacked from the bottom up, unlike the
  // sideways bars of the other two skins.
  AddNamed(kCellularSkin, "IDB_S_LEVEL_P", [] { return GaugeSegment(9, 4, kLcdInk, kLcd, true); });
  AddNamed(kCellularSkin, "IDB_S_LEVEL_N", [] { return GaugeSegment(9, 4, kLcdFaint, kLcd, true); });
  AddNamed(kCellularSkin, "IDB_S_VOLUME_P", [] { return GaugeSegment(9, 4, QColor(40, 110, 60), kLcd, true); });
  AddNamed(kCellularSkin, "IDB_S_VOLUME_N", [] { return GaugeSegment(9, 4, kLcdFaint, kLcd, true); });
  AddPhoneFrames(kCellularSkin);
  // The opening animation runs from frame 5 to frame 1, then the player
  // shows; closing runs the other way.
  for (int i = 1; i <= 5; ++i)
    AddNamed(kCellularSkin, "IDB_S_ANIME" + std::to_string(i), [i] { return PhoneBody(1.0 - 0.17 * (i - 1)); });
}


// --- Panes of the main window -------------------------------------------------

// The time display's digits: amber seven-segment figures in the dark well.
const QColor kDigitOn(255, 214, 96);
const QColor kDigitOff(40, 48, 92);

// A cell of the time display, 17 pixels high on the same dark well as the level meter. The cells
// are opaque and are set side by side, so height and ground have to be the same for figures,
// colon, point and separator.
QImage DigitCell(int w, const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas(w, 17, kWell);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return image;
}

QImage SevenSegment(int digit) {
  // Segments a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
  static const int kMask[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // Uses the table by index without a check, so digit must be 0 to 9. The larger figures are drawn
  // as smoothed lines with round ends, unlike PanelDigit, which fills whole pixels.
  return DigitCell(11, [digit](QPainter& p) {
    // The order is that of the mask's bits. If one of the lines moves to another place in the
    // list, the wrong bars light up.
    const QLineF seg[7] = {{3, 2, 8, 2},  {9, 3, 9, 7},   {9, 10, 9, 14}, {3, 15, 8, 15},
                           {2, 10, 2, 14}, {2, 3, 2, 7}, {3, 8.5, 8, 8.5}};
    for (int i = 0; i < 7; ++i) {
      bool on = kMask[digit] >> i & 1;
      p.setPen(QPen(on ? kDigitOn : kDigitOff, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(seg[i]);
    }
  });
}

QImage ColonCell() {
  return DigitCell(9, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kDigitOn);
    p.drawEllipse(QPointF(4.5, 5.5), 1.3, 1.3);
    p.drawEllipse(QPointF(4.5, 11.5), 1.3, 1.3);
  });
}

QImage PointCell() {
  return DigitCell(7, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kDigitOn);
    p.drawEllipse(QPointF(3.5, 14.5), 1.3, 1.3);
  });
}

QImage SeparatorCell() {
  return DigitCell(11, [](QPainter& p) {
    p.setPen(QPen(Mix(kDigitOn, kWell, 0.35), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7.5, 2.5), QPointF(3.5, 14.5));
  });
}

QImage StereoSign() {
  QImage image = Canvas(7, 16, kWell);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(LabelFont(9));
  p.setPen(kDigitOn);
  p.drawText(QRect(0, 0, 7, 8), Qt::AlignCenter, "L");
  p.drawText(QRect(0, 8, 7, 8), Qt::AlignCenter, "R");
  return image;
}

QImage MeterBackground() {
  QImage image = Canvas(79, 6, kWell);
  // Places a short unlit bar in every fourth column, from 1 to 77. The loop's last x is 76, so x +
  // 1 stays within the 79 columns.
  for (int x = 0; x < 79; x += 4)
    for (int y = 1; y < 5; ++y) image.setPixelColor(x + 1, y, QColor(54, 64, 116));
  return image;
}

// A 16-pixel-high icon on a transparent ground.
QImage IconCanvas(int w) {
  // For pictures that appear on changing grounds, such as a selected row. The alpha channel keeps
  // the smoothed edges correct on each of them.
  QImage image(w, 16, QImage::Format_ARGB32);
  // Needed, as the pixels of a new QImage are uninitialised; the untouched parts of the icon would
  // otherwise show whatever was in memory.
  image.fill(Qt::transparent);
  return image;
}

// A codec letter: a small rounded tag with the kind's letter; card kinds
// staged for the CD are pale (lower case).
QImage CodecTag(const QString& letter, QColor colour, bool pale) {
  QImage image = IconCanvas(23);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A pale tag is the same colour mixed with 60 percent white. Its letter then changes from white
  // to a dark shade of the colour, to keep the contrast.
  QColor fill = pale ? Mix(colour, kWhite, 0.6) : colour;
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(Vertical(1, 15, fill.lighter(120), fill));
  p.drawRoundedRect(QRectF(2.5, 1.5, 18, 13), 3, 3);
  p.setFont(LabelFont(10));
  p.setPen(pale ? colour.darker(160) : kWhite);
  p.drawText(QRect(2, 1, 19, 14), Qt::AlignCenter, letter);
  return image;
}

QImage StereoIcon() {
  QImage image = IconCanvas(18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kNavy, 1));
  p.setBrush(Vertical(3, 13, QColor(150, 170, 240), kDark));
  p.drawEllipse(QRectF(1.5, 3.5, 8, 8));
  p.drawEllipse(QRectF(8.5, 3.5, 8, 8));
  return image;
}

QImage LockIcon() {
  QImage image = IconCanvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(96, 100, 120), 1.6));
  p.setBrush(Qt::NoBrush);
  // The upper half of an ellipse: from 0 degrees over 180, in sixteenths. Two short lines carry it
  // down to the body, which is drawn afterwards and covers their ends.
  p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
  p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
  p.setPen(QPen(kAmberDark, 1));
  p.setBrush(Vertical(7, 15, QColor(255, 226, 150), kAmber));
  p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
  p.setPen(kNavy);
  p.drawLine(QPointF(8, 10), QPointF(8, 12.5));
  return image;
}

// A folder on a transparent ground, with a mark: 0 none, 1 card, 2 a
// crossed disc (missing from the CD), 3 a disc with a dot (not yet on it).
QImage PaneFolder(QColor body, int mark) {
  // Repeats FolderIcon's shapes on a clear ground. The mark is drawn last, over the lower right
  // part of the folder.
  QImage image = IconCanvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(body.darker(160), 1));
  p.setBrush(body.lighter(115));
  p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
  p.setBrush(Vertical(4, 14, body.lighter(125), body));
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1.2, 1.2);
  if (mark == 1) {
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kLight);
    QPolygonF sd;
    sd << QPointF(8.5, 7.5) << QPointF(12.5, 7.5) << QPointF(13.5, 8.5) << QPointF(13.5, 13.5) << QPointF(8.5, 13.5);
    p.drawPolygon(sd);
  } else if (mark >= 2) {
    // Marks 2 and 3 share the small disc and differ in what lies on it: a red stroke or an amber
    // dot.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(236, 240, 252));
    p.drawEllipse(QRectF(8, 8, 7, 7));
    p.setPen(QPen(mark == 2 ? QColor(214, 64, 60) : kAmberDark, 1.4));
    if (mark == 2) {
      p.drawLine(QPointF(9, 9), QPointF(14, 14));
    } else {
      p.setBrush(kAmberDark);
      p.drawEllipse(QPointF(11.5, 11.5), 1, 1);
    }
  }
  return image;
}

// A drive: a flat box with a light, or a disc.
QImage DriveIcon(QColor body, bool removable) {
  QImage image = IconCanvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(body.darker(170), 1));
  p.setBrush(Vertical(5, 13, body.lighter(130), body));
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 7), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  // The light tells the two kinds apart by colour as well, amber for a removable drive and green
  // for a fixed one. Only the removable kind gets the light card on top.
  p.setBrush(removable ? kAmber : QColor(90, 200, 110));
  p.drawEllipse(QPointF(12, 9), 1, 1);
  if (removable) {
    p.setBrush(kLight);
    p.drawRect(QRectF(3.5, 3.5, 5, 3));
  }
  return image;
}

QImage CdDriveIcon() {
  QImage image = IconCanvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The same shine as DiscIcon, with equal first and last stops to hide the seam, but on a clear
  // ground. The hole is painted white and is therefore not see-through.
  QConicalGradient shine(8, 8, 30);
  shine.setColorAt(0, QColor(236, 240, 252));
  shine.setColorAt(0.25, QColor(196, 204, 236));
  shine.setColorAt(0.5, QColor(250, 236, 204));
  shine.setColorAt(0.75, QColor(190, 200, 234));
  shine.setColorAt(1, QColor(236, 240, 252));
  p.setPen(QPen(kOutline, 1));
  p.setBrush(shine);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(6, 6, 4, 4));
  return image;
}

// The recorder: a slim upright body with a grille; amber for the model
// with its own mark.
QImage RecorderIcon(QColor body) {
  QImage image = IconCanvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(body.darker(170), 1));
  p.setBrush(Vertical(1, 15, body.lighter(130), body));
  p.drawRoundedRect(QRectF(4.5, 0.5, 7, 15), 2, 2);
  p.setPen(QPen(kNavy, 1));
  // Three grille lines at y = 3.5, 5.5 and 7.5; the half pixel centres each on a pixel row so that
  // it stays thin.
  for (int y = 3; y <= 7; y += 2) p.drawLine(QPointF(6, y + 0.5), QPointF(10, y + 0.5));
  p.setBrush(kLight);
  p.drawRect(QRectF(6, 9, 4, 3));
  return image;
}

// The program's icon: a voice recorder with a card going in.
QImage ProgramIcon() {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The card, behind the recorder's top edge.
  p.setPen(QPen(kAmberDark, 1.2));
  // The card is painted before the body. The body starts at y = 9 and hides the card's lower part,
  // which makes it look as if it were going in.
  p.setBrush(Vertical(2, 20, QColor(255, 226, 160), kAmber));
  QPolygonF card;
  card << QPointF(27.5, 2.5) << QPointF(39.5, 2.5) << QPointF(39.5, 20) << QPointF(24.5, 20) << QPointF(24.5, 5.5);
  p.drawPolygon(card);
  // The body.
  p.setPen(QPen(kNavy, 1.6));
  p.setBrush(Vertical(8, 46, QColor(150, 166, 236), QColor(64, 82, 176)));
  p.drawRoundedRect(QRectF(11, 9, 26, 37), 7, 7);
  // The speaker grille and the record button.
  p.setPen(QPen(kLight, 2, Qt::SolidLine, Qt::RoundCap));
  for (int y = 16; y <= 26; y += 5) p.drawLine(QPointF(17, y), QPointF(31, y));
  p.setPen(QPen(QColor(150, 20, 20), 1));
  p.setBrush(QColor(226, 48, 48));
  p.drawEllipse(QPointF(24, 36.5), 4.5, 4.5);
  return image;
}

QImage AliasIcon() {
  // Starts from a finished folder without a mark and adds the arrow with a second painter. That is
  // allowed because the first one ended when PaneFolder returned.
  QImage image = PaneFolder(QColor(120, 140, 222), 0);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kWhite, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath arrow;
  arrow.moveTo(5, 12);
  arrow.quadTo(5, 8.5, 10, 8.5);
  p.drawPath(arrow);
  p.drawLine(QPointF(8.5, 7), QPointF(10, 8.5));
  p.drawLine(QPointF(8.5, 10), QPointF(10, 8.5));
  return image;
}

// Icons go to the named folder like other named art. The separate function marks at the call that
// the picture is an icon; it adds no size or format check.
void AddIcon(const char* bundle, const std::string& name, std::function<QImage()> draw) {
  AddNamed(bundle, name, std::move(draw));
}

void AddPaneArt() {
  // Time display.
  for (int d = 0; d < 10; ++d) AddBitmap(kCommon, 3007 + d, [d] { return SevenSegment(d); });
  // The figures registered just before take 3007 plus the digit, 3007 to 3016, so the colon
  // follows at 3018 and not directly after the nine.
  AddBitmap(kCommon, 3018, [] { return ColonCell(); });
  AddBitmap(kCommon, 3124, [] { return PointCell(); });
  AddBitmap(kCommon, 3006, [] { return SeparatorCell(); });
  AddBitmap(kCommon, 3005, [] { return StereoSign(); });
  AddBitmap(kCommon, 3022, [] { return MeterBackground(); });
  // Recordings list.
  AddIcon(kCommon, "ICON_31", [] { return StereoIcon(); });
  AddIcon(kCommon, "ICON_25", [] { return LockIcon(); });
  // Each codec colour serves a full tag and, apart from the unknown one, a pale tag. Changing it
  // here keeps the pair together.
  const QColor adpcm(64, 112, 214), g726(60, 150, 110), trc(196, 120, 40), unknown(140, 146, 170);
  AddIcon(kEnglish, "ICON_24", [=] { return CodecTag("A", adpcm, false); });
  AddIcon(kEnglish, "ICON_28", [=] { return CodecTag("G", g726, false); });
  AddIcon(kEnglish, "ICON_42", [=] { return CodecTag("T", trc, false); });
  AddIcon(kEnglish, "ICON_27", [=] { return CodecTag("?", unknown, false); });
  AddIcon(kEnglish, "ICON_57", [=] { return CodecTag("a", adpcm, true); });
  AddIcon(kEnglish, "ICON_58", [=] { return CodecTag("g", g726, true); });
  AddIcon(kEnglish, "ICON_59", [=] { return CodecTag("t", trc, true); });
  // Folder list.
  AddIcon(kCommon, "ICON_41", [] { return PaneFolder(kAmber, 1); });
  // The numbers 3289 and 60 also occur as bitmaps in the English bundle. These are separate files
  // under named/, with a clear ground instead of the face colour.
  AddIcon(kCommon, "ICON_3289", [] { return PaneFolder(QColor(120, 140, 222), 1); });
  AddIcon(kCommon, "ICON_60", [] { return PaneFolder(QColor(120, 140, 222), 2); });
  AddIcon(kCommon, "ICON_61", [] { return PaneFolder(QColor(120, 140, 222), 3); });
  AddIcon(kCommon, "SHELL_FOLDER", [] { return PaneFolder(QColor(236, 200, 96), 0); });
  // Drive combo.
  AddIcon(kCommon, "ICON_18", [] { return RecorderIcon(QColor(120, 140, 222)); });
  AddIcon(kCommon, "ICON_17", [] { return RecorderIcon(kAmber); });
  AddIcon(kCommon, "ICON_11", [] { return AliasIcon(); });
  AddIcon(kCommon, "ICON_128", [] { return ProgramIcon(); });
  AddIcon(kCommon, "SHELL_DRIVE_FIXED", [] { return DriveIcon(QColor(170, 176, 200), false); });
  AddIcon(kCommon, "SHELL_DRIVE_REMOVABLE", [] { return DriveIcon(QColor(150, 164, 226), true); });
  AddIcon(kCommon, "SHELL_DRIVE_CD", [] { return CdDriveIcon(); });
  // Column setup: move up, move down, defaults.
  for (auto [base, label] : {std::pair{1185, "\u25B2"}, std::pair{1180, "\u25BC"}}) {
    // The arrow is a character and not a drawn shape, so its form comes from the font and
    // PushButton can centre it like a label. The loop's names are copied into each lambda, because
    // structured bindings cannot be captured directly in C++17.
    AddBitmap(kEnglish, base + 1, [label = label] { return PushButton(36, 36, label, kFocus); });
    AddBitmap(kEnglish, base + 2, [label = label] { return PushButton(36, 36, label, kDisabled); });
    AddBitmap(kEnglish, base + 3, [label = label] { return PushButton(36, 36, label, kNormal); });
    AddBitmap(kEnglish, base + 4, [label = label] { return PushButton(36, 36, label, kPressed); });
  }
  AddLabelledButton(2025, "Defaults", "既定値");
  // The services' dialogs.
  for (auto [id, label, japanese] :
       {std::tuple{1170, "Browse...", "参照..."}, std::tuple{2030, "New folder", "新規フォルダ"},
        std::tuple{1175, "Dictation...", "音声入力..."}, std::tuple{1155, "Add...", "追加..."},
        std::tuple{1160, "Delete", "削除"}, std::tuple{1165, "Edit...", "編集..."}, std::tuple{1190, "OK", "OK"},
        std::tuple{2800, "Save", "保存"}})
    AddLabelledButton(id, label, QString::fromUtf8(japanese));
}


// --- The main view's buttons and control panel ------------------------------

using Glyph = std::function<void(QPainter&, const QRectF&, QColor)>;

// A rounded tool button of the main view with a drawn glyph.
QImage ViewButton(int w, int h, Face face, const Glyph& glyph, bool lit = false) {
  QImage image = Canvas(w, h, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // One pixel lower in height than the push button's box: the body ends at h - 1.5, which leaves
  // the last row for the shadow.
  QRectF body(0.5, 0.5, w - 1.0, h - 2.0);
  QColor border = face == kFocus ? kAmberDark : face == kDisabled ? QColor(146, 155, 196) : kOutline;
  QColor top = face == kPressed ? QColor(160, 173, 228) : face == kFocus ? QColor(255, 250, 236) : kLight;
  QColor bottom = face == kPressed   ? QColor(204, 212, 244)
                  : face == kFocus    ? QColor(255, 216, 138)
                  : face == kDisabled ? QColor(200, 206, 234)
                                      : QColor(198, 206, 240);
  // Replaces the face's gradient but not its border, so a lit button under the mouse keeps its
  // amber rim.
  if (lit) top = QColor(255, 236, 190), bottom = kAmber;
  if (face == kDisabled) top = QColor(214, 219, 240);
  if (face != kPressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(Mix(kFace, kNavy, 0.2));
    p.drawRoundedRect(body.translated(0, 1), 4, 4);
  }
  p.setPen(QPen(border, face == kFocus ? 1.5 : 1.0));
  p.setBrush(Vertical(0, h, top, bottom));
  p.drawRoundedRect(body, 4, 4);
  // The room for the glyph. A pressed button moves it by one pixel, and the glyph follows because
  // it draws by this rectangle alone. The ink is handed over as an argument here, not through the
  // brush as in RoundButton.
  QRectF area = body.adjusted(3, 2, -3, -2);
  if (face == kPressed) area.translate(1, 1);
  glyph(p, area, face == kDisabled ? QColor(150, 158, 192) : kNavy);
  return image;
}

// Numbered like the labelled buttons: focus, disabled, normal, pressed from id + 1 on. Each entry
// holds its own copy of the glyph, so a temporary can be passed.
void AddViewButton(const char* bundle, int id, int w, int h, Glyph glyph) {
  AddBitmap(bundle, id + 1, [=] { return ViewButton(w, h, kFocus, glyph); });
  AddBitmap(bundle, id + 2, [=] { return ViewButton(w, h, kDisabled, glyph); });
  AddBitmap(bundle, id + 3, [=] { return ViewButton(w, h, kNormal, glyph); });
  AddBitmap(bundle, id + 4, [=] { return ViewButton(w, h, kPressed, glyph); });
}

// Glyph helpers: shapes in a box of 16 x 16 units centred in the area.
QTransform Units(const QRectF& a, double size = 16) {
  // Scales by the shorter side and centres the box, so a glyph is never stretched. On a 42 by 30
  // button the area is 35 by 24, the scale is 1.5, and the box's middle (8, 8) lands on (21,
  // 14.5).
  double scale = std::min(a.width(), a.height()) / size;
  QTransform t;
  t.translate(a.center().x() - size * scale / 2, a.center().y() - size * scale / 2);
  t.scale(scale, scale);
  return t;
}

// Turns a path in the 16-unit box into a glyph, filled or as an outline. The path is built anew
// for each drawing. Filled paths follow Qt's default odd-even rule, by which an area covered by
// two subpaths is left empty; shapes that are meant to overlap solidly belong in separate Shapes
// joined by Both.
Glyph Shape(std::function<void(QPainterPath&)> make, bool stroke = false) {
  return [make, stroke](QPainter& p, const QRectF& a, QColor ink) {
    QPainterPath path;
    make(path);
    p.save();
    // `true` adds the scaling to the transform already set instead of replacing it. save and
    // restore keep it from reaching a second glyph drawn by Both, which works out its own.
    p.setTransform(Units(a), true);
    if (stroke) {
      // The width is in units of the box, so the stroke grows with the button: at a scale of 1.5
      // it is 2.7 pixels.
      p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
    }
    p.drawPath(path);
    p.restore();
  };
}

// Draws in the button's pixel coordinates, without the 16-unit box. The size is fixed and not
// fitted to the width as in PushButton, so the caller has to choose one that suits the button.
Glyph Label(const QString& text, int pixels) {
  return [text, pixels](QPainter& p, const QRectF& a, QColor ink) {
    p.setFont(LabelFont(pixels));
    p.setPen(ink);
    p.drawText(a, Qt::AlignCenter, text);
  };
}

// Draws a and then b in the same area and ink. Its use is to join a filled and an outlined part,
// or a label and a stroke, since one Shape can be only one of these.
Glyph Both(Glyph a, Glyph b) {
  return [a, b](QPainter& p, const QRectF& r, QColor ink) {
    a(p, r, ink);
    b(p, r, ink);
  };
}

// Adds a closed subpath. Its moveTo starts afresh, so several can be put in one path without lines
// between them.
void Triangle(QPainterPath& path, QPointF a, QPointF b, QPointF c) {
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
}

void Speaker(QPainterPath& path) {
  path.moveTo(2, 6);
  path.lineTo(5, 6);
  path.lineTo(9, 2.5);
  path.lineTo(9, 13.5);
  path.lineTo(5, 10);
  path.lineTo(2, 10);
  path.closeSubpath();
}

void Folder(QPainterPath& path) {
  path.moveTo(1.5, 4);
  path.lineTo(6, 4);
  path.lineTo(7.5, 5.5);
  path.lineTo(14.5, 5.5);
  path.lineTo(14.5, 13.5);
  path.lineTo(1.5, 13.5);
  path.closeSubpath();
}

// x is the left side of the pole; the pennant reaches to x + 7.5. At x = 2 that leaves the units
// from 10 on free for the sign beside it.
void Flag(QPainterPath& path, double x) {
  path.addRect(x, 2, 1.4, 12);
  Triangle(path, {x + 1.4, 2}, {x + 7.5, 4.5}, {x + 1.4, 7});
}

// A panel of rounded ends and a middle that repeats: part 0 the left end
// (16 wide), 1 the middle (128), 2 the right end (16).
QImage PanelPart(int part, int height) {
  int w = part == 1 ? 128 : 16;
  QImage image = Canvas(w, height, kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  int total = 16 + 128 + 16;
  // The same method as in MeterPart: one wide panel is drawn and shifted, so that each part shows
  // its own window of it. The corner radius of 8 stays within the 16-pixel ends.
  p.translate(part == 0 ? 0 : part == 1 ? -16 : -(16 + 128), 0);
  QRectF body(0.5, 0.5, total - 1.0, height - 2.0);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Vertical(0, height, QColor(196, 205, 240), QColor(150, 164, 224)));
  p.drawRoundedRect(body, 8, 8);
  p.setPen(QPen(QColor(236, 240, 253, 170), 1));
  p.drawLine(QPointF(8, 2), QPointF(total - 8, 2));
  if (part == 1) {
    // The middle is made from one column repeated, so that tiles set side by side show no seam.
    // Gradient and top line do not change along x there, so the copy loses nothing.
    QImage slice = image.copy(64, 0, 1, height);
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < height; ++y) image.setPixel(x, y, slice.pixel(0, y));
  }
  return image;
}

void AddMainViewArt() {
  // The transport.
  AddViewButton(kCommon, 1000, 42, 30, Shape([](QPainterPath& s) { s.addRoundedRect(4, 4, 8, 8, 1, 1); }));
  Glyph play = Shape([](QPainterPath& s) { Triangle(s, {4.5, 2.5}, {13, 8}, {4.5, 13.5}); });
  AddViewButton(kCommon, 1005, 70, 30, play);
  // The lit picture of a running playback. Its number is outside the button's four, so it is
  // registered on its own with the normal face and the same glyph.
  AddBitmap(kCommon, 3043, [play] { return ViewButton(70, 30, kNormal, play, true); });
  Glyph pause = Shape([](QPainterPath& s) {
    s.addRect(4, 3, 3, 10);
    s.addRect(9, 3, 3, 10);
  });
  AddViewButton(kCommon, 1010, 46, 30, pause);
  // The lit pause, kept apart from the button's four numbers in the same way as the lit play.
  AddBitmap(kCommon, 3044, [pause] { return ViewButton(46, 30, kNormal, pause, true); });
  AddViewButton(kCommon, 1015, 42, 30, Shape([](QPainterPath& s) {
                  Triangle(s, {8, 3}, {1, 8}, {8, 13});
                  Triangle(s, {15, 3}, {8, 8}, {15, 13});
                }));
  AddViewButton(kCommon, 1020, 42, 30, Shape([](QPainterPath& s) {
                  Triangle(s, {1, 3}, {8, 8}, {1, 13});
                  Triangle(s, {8, 3}, {15, 8}, {8, 13});
                }));
  AddViewButton(kCommon, 1025, 42, 30, Shape([](QPainterPath& s) {
                  s.addRect(3, 3, 2, 10);
                  Triangle(s, {13, 3}, {5.5, 8}, {13, 13});
                }));
  AddViewButton(kCommon, 1030, 42, 30, Shape([](QPainterPath& s) {
                  Triangle(s, {3, 3}, {10.5, 8}, {3, 13});
                  s.addRect(11, 3, 2, 10);
                }));
  // Speaker, volume and effect.
  Glyph speaker = Both(Shape(Speaker), Shape(
                                           [](QPainterPath& s) {
                                             // arcMoveTo goes to the start of the arc without
                                             // drawing; plain arcTo would add a line from the
                                             // path's last point. Angles are whole degrees here,
                                             // unlike in QPainter's drawArc: from 60 clockwise
                                             // over 120 to -60, which opens the waves to the
                                             // right.
                                             s.arcMoveTo(6, 4, 6, 8, 60);
                                             s.arcTo(6, 4, 6, 8, 60, -120);
                                             s.arcMoveTo(6, 1.5, 9, 13, 60);
                                             s.arcTo(6, 1.5, 9, 13, 60, -120);
                                           },
                                           true));
  Glyph muted = Both(Shape(Speaker), Shape(
                                         [](QPainterPath& s) {
                                           s.moveTo(11, 5.5);
                                           s.lineTo(15, 10.5);
                                           s.moveTo(15, 5.5);
                                           s.lineTo(11, 10.5);
                                         },
                                         true));
  AddViewButton(kCommon, 1035, 30, 24, speaker);
  AddBitmap(kCommon, 3042, [muted] { return ViewButton(30, 24, kNormal, muted, true); });
  AddViewButton(kCommon, 1040, 16, 16, Shape([](QPainterPath& s) { s.addRect(3, 7, 10, 2.4); }));
  AddViewButton(kCommon, 1045, 16, 16, Shape([](QPainterPath& s) {
                  s.addRect(3, 6.8, 10, 2.4);
                  s.addRect(6.8, 3, 2.4, 10);
                }));
  AddViewButton(kCommon, 1050, 40, 28, Label("FX", 12));
  AddBitmap(kCommon, 3041, [] { return ViewButton(40, 28, kNormal, Label("FX", 12), true); });
  // Sections and index marks.
  AddViewButton(kCommon, 1055, 46, 26, Label("A-B", 11));
  AddBitmap(kCommon, 3114, [] { return ViewButton(46, 26, kNormal, Label("A-B", 11), true); });
  AddViewButton(kCommon, 1060, 40, 26, Label("A", 13));
  AddViewButton(kCommon, 1065, 40, 26, Label("B", 13));
  AddViewButton(kCommon, 1070, 40, 26, Both(Shape([](QPainterPath& s) { Flag(s, 2); }), Shape([](QPainterPath& s) {
                                             s.addRect(10, 9.8, 6, 1.6);
                                             s.addRect(12.2, 7.6, 1.6, 6);
                                           })));
  AddViewButton(kCommon, 1075, 40, 26, Both(Shape([](QPainterPath& s) { Flag(s, 2); }),
                                            Shape([](QPainterPath& s) { s.addRect(10, 9.8, 6, 1.6); })));
  AddViewButton(kCommon, 1080, 40, 26, Both(Shape([](QPainterPath& s) { Flag(s, 1); }), Shape([](QPainterPath& s) {
                                             Triangle(s, {10, 7}, {15.5, 10.5}, {10, 14});
                                           })));
  AddViewButton(kCommon, 1085, 46, 26, Shape([](QPainterPath& s) {
                  s.addRect(7.3, 1, 1.4, 14);
                  Triangle(s, {1, 4}, {6, 8}, {1, 12});
                  Triangle(s, {15, 4}, {10, 8}, {15, 12});
                }));
  // Editing.
  AddViewButton(kCommon, 1090, 38, 26, Shape(
                                           [](QPainterPath& s) {
                                             s.addRoundedRect(2.5, 1.5, 8, 10, 1, 1);
                                             s.addRoundedRect(5.5, 4.5, 8, 10, 1, 1);
                                           },
                                           true));
  AddViewButton(kCommon, 1130, 38, 26, Both(Shape([](QPainterPath& s) { s.addRoundedRect(3, 2.5, 10, 12, 1, 1); }, true),
                                            Shape([](QPainterPath& s) { s.addRect(5.5, 1, 5, 3); })));
  AddViewButton(kCommon, 1100, 38, 26, Both(Shape(Folder), Shape([](QPainterPath& s) {
                                             s.addEllipse(QPointF(8, 9.5), 2.2, 2.2);
                                           })));
  AddViewButton(kCommon, 1105, 38, 26, Shape([](QPainterPath& s) {
                  Folder(s);
                  s.addRect(11, 0.5, 1.6, 5);
                  s.addRect(9.3, 2.2, 5, 1.6);
                }));
  AddViewButton(kCommon, 1110, 38, 26, Shape(
                                           [](QPainterPath& s) {
                                             s.moveTo(3.5, 3.5);
                                             s.lineTo(12.5, 12.5);
                                             s.moveTo(12.5, 3.5);
                                             s.lineTo(3.5, 12.5);
                                           },
                                           true));
  AddViewButton(kCommon, 1115, 38, 26, Both(Shape(
                                                [](QPainterPath& s) {
                                                  s.moveTo(4, 7);
                                                  s.cubicTo(7, 2, 14, 3, 13, 10);
                                                },
                                                true),
                                            Shape([](QPainterPath& s) { Triangle(s, {1, 4.5}, {7, 6}, {3, 10}); })));
  AddViewButton(kCommon, 2540, 56, 26, Shape([](QPainterPath& s) {
                  s.addRect(1, 3, 5, 4);
                  s.addRect(1, 9, 5, 4);
                  Triangle(s, {7, 4}, {11, 8}, {7, 12});
                  s.addRect(11, 5, 4, 6);
                }));
  AddViewButton(kCommon, 1140, 46, 26, Shape(
                                           [](QPainterPath& s) {
                                             s.moveTo(0.5, 8);
                                             for (int i = 0; i < 8; ++i) {
                                               // Swings above and below the middle by changing
                                               // amounts. The first four values of h are 2, -5, 3
                                               // and -6, which gives y = 6, 13, 5 and 14.
                                               double x = 1 + i * 2, h = (i % 2 ? -1 : 1) * (2 + (i * 3) % 5);
                                               s.lineTo(x + 1, 8 - h);
                                             }
                                             s.lineTo(15.5, 8);
                                           },
                                           true));
  AddViewButton(kCommon, 1125, 46, 26, Shape([](QPainterPath& s) {
                  // Four lines of text, the last of them 7 units long instead of 12 to leave room
                  // for the arrow head in the corner.
                  for (int i = 0; i < 4; ++i) s.addRect(2, 3 + i * 3, i == 3 ? 7 : 12, 1.4);
                  Triangle(s, {11, 10}, {15.5, 12.5}, {11, 15});
                }));
  // Folder and date modes.
  Glyph folders = Shape(Folder);
  Glyph calendar = Shape([](QPainterPath& s) {
    s.addRect(2, 3, 12, 2.5);
    // Three rows of four days under the header bar. The columns start 3.2 units apart and the last
    // ends at 13.8, inside the header's right edge at 14.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) s.addRect(2 + c * 3.2, 7 + r * 2.8, 2.2, 2);
  });
  AddViewButton(kCommon, 2550, 28, 26, folders);
  AddViewButton(kCommon, 2790, 28, 26, calendar);
  AddViewButton(kCommon, 2555, 36, 18, Label("1-31", 9));
  AddViewButton(kCommon, 2560, 36, 18, Label("CLR", 9));
  // The launchers.
  AddViewButton(kCommon, 2685, 56, 28, Shape([](QPainterPath& s) {
                  s.addRoundedRect(6, 1, 4, 8, 2, 2);
                  s.addRect(7.3, 11, 1.4, 3);
                  s.addRect(4.5, 14, 7, 1.4);
                  s.moveTo(4, 6.5);
                  s.addRect(3.6, 6, 1.2, 3);
                  s.addRect(11.2, 6, 1.2, 3);
                  s.addRect(4, 9.8, 8, 1.3);
                }));
  AddViewButton(kCommon, 2690, 56, 28, Shape([](QPainterPath& s) {
                  s.addRoundedRect(1, 2, 14, 9, 3, 3);
                  Triangle(s, {4, 10}, {8, 10}, {3, 15});
                }));
  AddViewButton(kCommon, 2680, 56, 28, Both(Shape([](QPainterPath& s) { s.addRoundedRect(2, 1, 10, 14, 1, 1); }, true),
                                            Shape([](QPainterPath& s) {
                                              for (int i = 0; i < 3; ++i) s.addRect(4, 4 + i * 3, 6, 1.2);
                                              s.addRoundedRect(11, 8, 4, 6, 2, 2);
                                            })));
  // The lower area.
  AddViewButton(kCommon, 2005, 20, 20, Shape([](QPainterPath& s) { Triangle(s, {3, 5}, {13, 5}, {8, 11}); }));
  AddViewButton(kCommon, 2000, 20, 20, Shape([](QPainterPath& s) { Triangle(s, {3, 11}, {13, 11}, {8, 5}); }));
  AddViewButton(kCommon, 2535, 44, 20, Shape([](QPainterPath& s) {
                  s.addRect(6.5, 1, 3, 7);
                  Triangle(s, {2.5, 8}, {13.5, 8}, {8, 15});
                }));
  AddViewButton(kCommon, 2530, 44, 20, Shape([](QPainterPath& s) {
                  s.addRect(6.5, 8, 3, 7);
                  Triangle(s, {2.5, 8}, {13.5, 8}, {8, 1});
                }));
  // The view-mode buttons: the mode in force shows the pressed face, lit so
  // that it reads as "on" beside the others.
  auto modeButton = [](const char* bundle, int id, const QString& label) {
    AddViewButton(bundle, id, 80, 22, Label(label, 11));
    // A second entry for id + 4. AddViewButton has already registered the plain pressed face under
    // this number; being later in the list, the lit one is saved over it. The two lines must not
    // change places.
    AddBitmap(bundle, id + 4, [label] { return ViewButton(80, 22, kPressed, Label(label, 11), true); });
  };
  modeButton(kEnglish, 2545, "Card 2");
  modeButton(kEnglish, 1095, "PC");
  modeButton(kEnglish, 1145, "CD");
  AddViewButton(kEnglish, 1150, 50, 22, Label("Write", 10));
  modeButton(kJapanese, 2545, "\u30AB\u30FC\u30C92");  // "card 2"
  modeButton(kJapanese, 1095, "PC");
  modeButton(kJapanese, 1145, "CD");
  AddViewButton(kJapanese, 1150, 50, 22, Label("\u66F8\u8FBC", 10));  // "write"

  // The control panel behind the playback buttons: 77 pixels high, its two
  // rounded ends and a middle that repeats.
  AddBitmap(kCommon, 3027, [] { return PanelPart(0, 77); });
  // Left end 3027, middle 3028, right end 3026: the numbers do not follow the parts' order.
  AddBitmap(kCommon, 3028, [] { return PanelPart(1, 77); });
  AddBitmap(kCommon, 3026, [] { return PanelPart(2, 77); });
  // The playback speed scale under its label strip.
  auto scale = [] {
    QImage image = Canvas(170, 12, kFace);
    QPainter p(&image);
    p.setFont(LabelFont(9, false));
    p.setPen(kNavy);
    // Over the speed slider's five stops (the slider starts 18 pixels to
    // the right of the strip, its stops 5 + 131 * i / 4 into it).
    const char* marks[] = {"0.7", "1.0", "1.4", "2.0", "2.8"};
    // Each label is centred in a box 28 wide on its stop: the first centre is at 23 and the last
    // at 154, so the last box ends at 168 of the 170 pixels. The step matches Groove with a width
    // of 142; a change to the slider's width or to its stops has to be repeated here.
    for (int i = 0; i < 5; ++i) p.drawText(QRectF(18 + 5 + 131 * i / 4.0 - 14, 0, 28, 12), Qt::AlignCenter, marks[i]);
    return image;
  };
  // Both numbers get the same picture. The lambda captures nothing, so it can be registered twice
  // as it is.
  AddBitmap(kCommon, 2422, scale);
  AddBitmap(kCommon, 2421, scale);

  // The small dialogs: About's information button, the information
  // dialog's OK, the language confirmation's OK and Cancel.
  AddLabelledButton(2020, "Info", "情報");
  AddLabelledButton(2015, "OK", "OK");
  AddLabelledButton(3284, "OK", "OK");
  AddLabelledButton(3268, "Cancel", "キャンセル");
  // The combine dialog's two recordings: a sound wave on a card tag with
  // its number (bitmaps 3267 and 3268; the Cancel above draws from 3269).
  for (int i = 0; i < 2; ++i) {
    // i is captured by value, as each drawing runs long after the loop has ended and must still
    // know which recording it stands for.
    AddBitmap(kCommon, 3267 + i, [i] {
      QImage image = Canvas(29, 22, kFace);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(kNavy, 1));
      p.setBrush(kWhite);
      p.drawRoundedRect(QRectF(0.5, 1.5, 28, 19), 3, 3);
      p.setPen(QPen(kNavy, 1.4));
      for (int x = 0; x < 7; ++x) {
        // Full heights of the seven bars are 5, 12, 5, 8, 12, 8 and 5 pixels, halved because each
        // is drawn up and down from y = 11. The last bar stands at 14.9, just left of the number's
        // tag at 16.5.
        const double h = (x % 3 == 1 ? 12 : x % 2 ? 8 : 5) / 2.0;
        p.drawLine(QPointF(3.5 + x * 1.9, 11 - h), QPointF(3.5 + x * 1.9, 11 + h));
      }
      p.setBrush(kAmber);
      p.setPen(QPen(kAmberDark, 1));
      p.drawEllipse(QRectF(16.5, 3.5, 11, 15));
      p.setFont(LabelFont(10));
      p.setPen(kNavy);
      p.drawText(QRectF(16.5, 3.5, 11, 15), Qt::AlignCenter, QString::number(i + 1));
      return image;
    });
  }
  // The splash window.
  AddBitmap(kEnglish, 3303, [] {
    QImage image = Canvas(360, 180, kFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Covers the plain fill with a gradient over the full height.
    p.fillRect(image.rect(), Vertical(0, 180, QColor(196, 205, 240), kDark));
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::NoBrush);
    // The two-pixel pen is centred on this rectangle, so with an inset of 1 the border just
    // touches the image's edge and none of it is cut off.
    p.drawRect(QRectF(1, 1, 358, 178));
    p.setFont(LabelFont(34));
    p.setPen(kWhite);
    p.drawText(QRect(0, 40, 360, 60), Qt::AlignCenter, "Orvatell");
    p.setFont(LabelFont(13, false));
    p.setPen(kLight);
    p.drawText(QRect(0, 104, 360, 24), Qt::AlignCenter, "Recordings of your IC voice recorder");
    return image;
  });
}

// The microphone recorder's window: its own buttons and the band behind the
// position slider (35 pixels high: two ends and a middle that repeats).
void AddRecorderArt() {
  AddViewButton(kRecorder, 13000, 36, 28, Shape([](QPainterPath& s) {
                  s.addRect(3, 3, 10, 1.6);
                  s.addRect(6, 1.5, 4, 1.6);
                  s.addRoundedRect(4, 5.5, 8, 9, 1, 1);
                }));
  AddViewButton(kRecorder, 13005, 36, 28, Shape([](QPainterPath& s) {
                  s.addRect(1, 6.5, 8, 3);
                  Triangle(s, {8.5, 3}, {14, 8}, {8.5, 13});
                }));
  Glyph record = Shape([](QPainterPath& s) { s.addEllipse(QPointF(8, 8), 5.5, 5.5); });
  AddViewButton(kRecorder, 13010, 64, 30, record);
  // The lit picture for a running recording, on a number of its own like the lit play and pause of
  // the main view.
  AddBitmap(kRecorder, 13028, [record] { return ViewButton(64, 30, kNormal, record, true); });
  AddViewButton(kRecorder, 1195, 36, 26, Shape([](QPainterPath& s) {
                  // Three slider lines with their knobs further right on each one, at 4, 7.5 and
                  // 11. Line and knob overlap within one path, so by the odd-even rule the line is
                  // cut out of its knob.
                  for (int i = 0; i < 3; ++i) {
                    s.addRect(2, 3.3 + i * 4.5, 12, 1.4);
                    s.addRect(4 + i * 3.5, 2 + i * 4.5, 2.4, 4);
                  }
                }));
  AddViewButton(kRecorder, 13020, 36, 26, Shape([](QPainterPath& s) {
                  s.addRoundedRect(6, 1, 4, 8, 2, 2);
                  s.addRect(7.3, 11, 1.4, 3);
                  s.addRect(4.5, 14, 7, 1.4);
                  s.addRect(3.6, 6, 1.2, 3);
                  s.addRect(11.2, 6, 1.2, 3);
                  s.addRect(4, 9.8, 8, 1.3);
                }));
  AddViewButton(kRecorder, 13305, 46, 26, Shape([](QPainterPath& s) { Triangle(s, {4, 2.5}, {13, 8}, {4, 13.5}); }));
  // Plain data for the loop below. These buttons go into the recorder's own bundles, which
  // AddLabelledButton does not write to.
  struct Labelled {
    const char* bundle;
    int id;
    const char* label;
  };
  // The number 2015 is also the OK button in the main bundles. Here it is "Close", which works
  // because the bundle is part of the path.
  for (const Labelled& b : {Labelled{kRecorder, 2015, "Close"}, Labelled{kRecorder, 2805, "Guide"},
                            Labelled{kRecorderJapanese, 2015, "\u9589\u3058\u308B"},  // "close"
                            Labelled{kRecorderJapanese, 2805, "\u30AC\u30A4\u30C9"}}) {  // "guide"
    // Converted once and then copied into each lambda. `b` itself refers to the loop's temporary
    // list and must not be captured by reference.
    const QString label = QString::fromUtf8(b.label);
    AddBitmap(b.bundle, b.id + 1, [label] { return PushButton(82, 26, label, kFocus); });
    AddBitmap(b.bundle, b.id + 2, [label] { return PushButton(82, 26, label, kDisabled); });
    AddBitmap(b.bundle, b.id + 3, [label] { return PushButton(82, 26, label, kNormal); });
    AddBitmap(b.bundle, b.id + 4, [label] { return PushButton(82, 26, label, kPressed); });
  }
  // The position slider's track, as long as the recorder's slider.
  AddBitmap(kRecorder, 5269, [] { return Groove(468, 20, 0, true, kAmber); });
  // The same number as the 300-pixel track in kCommon, in another bundle and 468 wide. The amber
  // and the plain track have one size, so that a section of the one can lie over the other.
  AddBitmap(kRecorder, 5270, [] { return Groove(468, 20, 0, true); });
  // The ends and the middle run downwards from 13027: left, middle, right.
  AddBitmap(kRecorder, 13027, [] { return PanelPart(0, 35); });
  AddBitmap(kRecorder, 13026, [] { return PanelPart(1, 35); });
  AddBitmap(kRecorder, 13025, [] { return PanelPart(2, 35); });
}

// The wave editor's buttons: the edits, the zooms, the gains and the
// channel switches (the transport and volume share the main view's art).
void AddWaveEditorArt() {
  // Builds the four zoom glyphs. `plus` adds the upright stroke that turns a minus into a plus.
  // `vertical` replaces the lens with an upright double arrow and moves the sign from its centre
  // at 6.5 to the right, at 11. Both flags are copied into the glyph, which outlives this
  // function.
  auto magnifier = [](bool plus, bool vertical) {
    return Both(Shape(
                    [vertical](QPainterPath& s) {
                      if (vertical) {
                        s.moveTo(4, 1);
                        s.lineTo(4, 15);
                      } else {
                        s.addEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
                        s.moveTo(10, 10);
                        s.lineTo(14.5, 14.5);
                      }
                    },
                    true),
                Shape([plus, vertical](QPainterPath& s) {
                  double cx = vertical ? 11 : 6.5, cy = vertical ? 8 : 6.5;
                  s.addRect(cx - 3, cy - 0.8, 6, 1.6);
                  if (plus) s.addRect(cx - 0.8, cy - 3, 1.6, 6);
                  if (vertical) {
                    // The arrow heads at the two ends of the upright line, in the filled part
                    // because a stroke of this width would blunt them.
                    Triangle(s, {1.5, 4}, {4, 0.5}, {6.5, 4});
                    Triangle(s, {1.5, 12}, {4, 15.5}, {6.5, 12});
                  }
                }));
  };
  AddViewButton(kCommon, 2615, 36, 30, Both(Shape([](QPainterPath& s) { s.addRoundedRect(2, 2, 12, 12, 1.5, 1.5); }, true),
                                            Shape([](QPainterPath& s) {
                                              s.addRect(5, 2, 6, 4);
                                              s.addRect(4.5, 9, 7, 5);
                                            })));
  // Kept in a variable because two buttons use it, the plain cut and the cut on one channel.
  Glyph scissors = Shape(
      [](QPainterPath& s) {
        s.addEllipse(QPointF(4, 12), 2.3, 2.3);
        s.addEllipse(QPointF(12, 12), 2.3, 2.3);
        s.moveTo(5.5, 10.3);
        s.lineTo(11.5, 1.5);
        s.moveTo(10.5, 10.3);
        s.lineTo(4.5, 1.5);
      },
      true);
  AddViewButton(kCommon, 2595, 36, 30, scissors);
  // Cut with one channel chosen: the scissors over a silent line.
  AddViewButton(kCommon, 2669, 36, 30, Both(scissors, Shape([](QPainterPath& s) { s.addRect(0.5, 7.4, 15, 1.2); })));
  AddViewButton(kCommon, 2590, 36, 30, Shape(
                                           [](QPainterPath& s) {
                                             s.addRoundedRect(2.5, 1.5, 8, 10, 1, 1);
                                             s.addRoundedRect(5.5, 4.5, 8, 10, 1, 1);
                                           },
                                           true));
  AddViewButton(kCommon, 2610, 36, 30, Both(Shape([](QPainterPath& s) { s.addRoundedRect(3, 2.5, 10, 12, 1, 1); }, true),
                                            Shape([](QPainterPath& s) {
                                              s.addRect(5.5, 1, 5, 3);
                                              s.addRect(5.5, 7, 5, 1.2);
                                              s.addRect(5.5, 10, 5, 1.2);
                                            })));
  AddViewButton(kCommon, 2645, 36, 30, Shape([](QPainterPath& s) {
                  s.addRect(1, 2, 1.6, 12);
                  s.addRect(1, 2, 4, 1.6);
                  s.addRect(1, 12.4, 4, 1.6);
                  s.addRect(13.4, 2, 1.6, 12);
                  s.addRect(11, 2, 4, 1.6);
                  s.addRect(11, 12.4, 4, 1.6);
                  s.addRect(5, 6, 6, 4);
                }));
  AddViewButton(kCommon, 2605, 40, 30, Both(Shape(
                                                [](QPainterPath& s) {
                                                  // Begins at 140 degrees and runs clockwise over 300,
                                                  // which leaves a gap at the left. The filled head
                                                  // lies over the starting point, so the arrow turns
                                                  // back anticlockwise.
                                                  s.arcMoveTo(2.5, 2.5, 11, 11, 140);
                                                  s.arcTo(2.5, 2.5, 11, 11, 140, -300);
                                                },
                                                true),
                                            Shape([](QPainterPath& s) { Triangle(s, {0.5, 2.5}, {6, 3.5}, {2, 8.5}); })));
  AddViewButton(kCommon, 2620, 32, 30, magnifier(true, false));
  AddViewButton(kCommon, 2630, 32, 30, magnifier(false, false));
  AddViewButton(kCommon, 2625, 32, 30, magnifier(true, true));
  AddViewButton(kCommon, 2635, 32, 30, magnifier(false, true));
  AddViewButton(kCommon, 2640, 40, 30, Shape([](QPainterPath& s) {
                  s.addRect(1, 7.2, 14, 1.6);
                  Triangle(s, {0.5, 8}, {4, 4.5}, {4, 11.5});
                  Triangle(s, {15.5, 8}, {12, 4.5}, {12, 11.5});
                  s.addRect(0.5, 1, 1.4, 14);
                  s.addRect(14.1, 1, 1.4, 14);
                }));
  auto gain = [](bool up) {
    return Shape([up](QPainterPath& s) {
      for (int i = 0; i < 4; ++i) {
        // Four bars standing on y = 14: 3, 5.5, 8 and 10.5 high for louder, and the same in
        // reverse for softer. The small triangle at the right points the same way as the change.
        double h = up ? 3 + 2.5 * i : 10.5 - 2.5 * i;
        s.addRect(1 + 3.2 * i, 14 - h, 2.2, h);
      }
      if (up) Triangle(s, {13, 6}, {15.5, 1}, {15.5, 6});
      else Triangle(s, {13, 10}, {15.5, 15}, {15.5, 10});
    });
  };
  AddViewButton(kCommon, 2650, 64, 24, gain(true));
  AddViewButton(kCommon, 2655, 64, 24, gain(false));
  // The channel switches, each beside the band it switches off: the top
  // one ("right channel only") beside the left channel's band, the bottom
  // one beside the right's. Each shows its band's letter struck through and
  // is lit while that band is off.
  for (auto [id, letter] : {std::pair{2660, "L"}, std::pair{2665, "R"}}) {
    // The letter is drawn first and the slanting stroke over it, both in the ink of the face.
    Glyph g = Both(Label(letter, 11), Shape([](QPainterPath& s) {
                     s.moveTo(0.5, 15.5);
                     s.lineTo(15.5, 0.5);
                   }, true));
    AddBitmap(kCommon, id + 1, [g] { return ViewButton(22, 44, kFocus, g, true); });
    AddBitmap(kCommon, id + 2, [g] { return ViewButton(22, 44, kDisabled, g); });
    AddBitmap(kCommon, id + 3, [g] { return ViewButton(22, 44, kNormal, g, true); });
    // The number for the pressed face gets the normal one, unlit. The switch's two states
    // therefore differ in their light alone, and the letter does not move by a pixel between them.
    AddBitmap(kCommon, id + 4, [g] { return ViewButton(22, 44, kNormal, g); });
  }

  // The waveform's cursor handle, 7 x 10: a tab with a point at the bottom.
  // The mask is white on the shape and black around it (combined by OR);
  // the faces are coloured on the shape and white around it (by AND), so
  // that the ruler shows through around the shape.
  auto inHandle = [](int x, int y) { return x >= 0 && x < 7 && (y < 6 || std::abs(x - 3) <= (10 - y) / 2); };
  // A pixel belongs to the edge if one of its four neighbours is outside the shape. inHandle has
  // no upper limit, so y = -1 counts as inside; the test for y == 0 is what gives the top row its
  // border.
  auto edgeOfHandle = [inHandle](int x, int y) {
    return !inHandle(x - 1, y) || !inHandle(x + 1, y) || !inHandle(x, y - 1) || !inHandle(x, y + 1) || x == 0 ||
           x == 6 || y == 0;
  };
  AddBitmap(kCommon, 3251, [inHandle] {
    QImage image = Canvas(7, 10, Qt::black);
    // The first six rows are the full 7 wide. Below them the whole-number division by two gives
    // widths of 5, 3, 3 and 1, which makes the point at the bottom.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 7; ++x)
        if (inHandle(x, y)) image.setPixelColor(x, y, kWhite);
    return image;
  });
  // Works in two steps: the call below only fixes the colours and returns a drawing, which main
  // runs later. The copy made by [=] takes both helper lambdas along with the colours.
  auto handleFace = [inHandle, edgeOfHandle](QColor fill, QColor edge) {
    return [=] {
      QImage image = Canvas(7, 10, kWhite);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7; ++x)
          if (inHandle(x, y)) image.setPixelColor(x, y, edgeOfHandle(x, y) ? edge : fill);
      return image;
    };
  };
  AddBitmap(kCommon, 3248, handleFace(QColor(255, 0, 0), QColor(120, 0, 0)));   // normal
  AddBitmap(kCommon, 3247, handleFace(kAmber, QColor(150, 90, 0)));             // under the mouse
  AddBitmap(kCommon, 3249, handleFace(QColor(255, 212, 0), QColor(120, 0, 0)));  // dragged

  // The 5 x 7 marks under the time edits: h, m and s over the hours,
  // minutes and seconds, white on the panel's band.
  const std::pair<int, const char*> marks[] = {{3240,
                                                 "#...."
                                                 "#...."
                                                 "#.##."
                                                 "##..#"
                                                 "#...#"
                                                 "#...#"
                                                 "#...#"},
                                                {3241,
                                                 "....."
                                                 "....."
                                                 "##.#."
                                                 "#.#.#"
                                                 "#.#.#"
                                                 "#.#.#"
                                                 "#.#.#"},
                                                {3242,
                                                 "....."
                                                 "....."
                                                 ".###."
                                                 "#...."
                                                 ".###."
                                                 "....#"
                                                 "###.."}};
  for (auto [id, rows] : marks) {
    // Turned into a string so that the lambda owns its text; `rows` is a structured binding and
    // could not be captured as it is.
    std::string pattern = rows;
    AddBitmap(kCommon, id, [pattern] {
      QImage image = Canvas(5, 7, kDark);
      // The pattern is read row by row, five characters each: the pixel at (1, 3) is character 16.
      // A pattern has to have all 35 characters, since the index is not checked.
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
          if (pattern[y * 5 + x] == '#') image.setPixelColor(x, y, kWhite);
      return image;
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage ends the program with 2 before Qt is started, which keeps it apart from 1, the
  // result when images could not be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_artgen <output folder>\n");
    return 2;
  }
  // Has to exist before the fonts are registered and before text is measured or drawn, as Qt's
  // font handling needs the application object.
  QGuiApplication app(argc, argv);
  for (const char* file :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"})
    QFontDatabase::addApplicationFont(file);

  // These calls fill g_art and draw nothing yet. Their order decides only which entry is saved
  // last if two have the same path.
  AddFrameArt();
  AddButtonArt();
  AddSliderArt();
  AddMeterArt();
  AddPictureArt();
  AddSkinArt();
  AddPaneArt();
  AddMainViewArt();
  AddRecorderArt();
  AddWaveEditorArt();

  QString out = QString::fromLocal8Bit(argv[1]);
  int failures = 0;
  for (const Art& art : g_art) {
    QString path = out + "/" + QString::fromStdString(art.bundle + "/" + art.file);
    // Creates the missing folders down to the file's own and does nothing if they exist. Its
    // result is not looked at, because a folder that could not be made shows up as a failed save
    // on the next line.
    QDir().mkpath(QFileInfo(path).path());
    // Draws and writes in one step, so only one image is held at a time. An existing file is
    // overwritten. A failure is reported and counted, and the loop goes on, so one run names each
    // path that could not be written.
    if (!art.draw().save(path, "PNG")) {
      std::fprintf(stderr, "orv_artgen: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  // Counts the entries in the list. The pressed mode buttons are entered twice, so the number is
  // higher than the count of different files.
  std::printf("orv_artgen: %zu images in %s\n", g_art.size(), argv[1]);
  return failures ? 1 : 0;
}
