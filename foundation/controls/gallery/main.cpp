// The control gallery: renders every control and dialog of the skinned
// control library off screen and writes one PNG file each into the folder
// given on the command line, so that a person can look at them.
//
//   build/bin/orv_gallery <folder>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "foundation/controls/picture.h"
#include "foundation/controls/controls.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

// Answers just the deliverable and inherits the do-nothing defaults for the rest. Because it
// reports MainProgram, CurrentHostFeatures turns all four feature flags on, so the controls are
// drawn as the main program shows them.
struct GalleryHost : IControlsHost {
  Deliverable GetDeliverable() const override { return Deliverable::MainProgram; }
};

// Set in main before the first Save and left alone afterwards.
QString g_folder;
// Counts pictures that were really written; main derives the exit code from it.
int g_written = 0;

// A picture that fails is simply not counted and the run goes on with the next one, so one bad
// control does not hide the others.
void Save(QWidget& widget, const QString& name) {
  if (SaveWidgetPicture(widget, g_folder, name, "orv_gallery")) ++g_written;
}

// A skinned dialog that shows what its panels look like: a list panel with
// the drop shadow and a sunken panel with the bevel.
class PanelDialog : public MyDialog {
 public:
  PanelDialog() : MyDialog(607), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
    setWindowTitle("Skinned dialog");
    setFixedSize(440, 250);
    // Labels and lists made with `this` as parent are deleted by the dialog, so nothing here has
    // to free them.
    auto* title = new QLabel("Panels, frame and buttons of a skinned dialog", this);
    title->setGeometry(24, 16, 392, 20);
    m_list = new MyListCtrl(this, true);
    m_list->InsertColumn(0, "Title", 110);
    m_list->InsertColumn(1, "Date", 80);
    for (int i = 0; i < 4; ++i) {
      // The zero in "0%1/05/2024" is literal text. It gives two digits for the four rows here
      // ("01" to "04"); from the tenth row on it would give "010".
      m_list->InsertItem(i, QString("Recording %1").arg(i + 1));
      m_list->SetItemText(i, 1, QString("0%1/05/2024").arg(i + 1));
    }
    m_list->SetSelected(1, true);
    m_list->setGeometry(24, 46, 200, 112);
    auto* note = new QLabel("A sunken panel drawn\nwith the bevel bitmaps.", this);
    note->setGeometry(258, 62, 150, 60);
  }

 protected:
  bool OnInitDialog() override {
    m_ok.PlaceFromRight(2);
    m_cancel.PlaceFromRight(1);
    return true;
  }
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first; the frames have to come after it to lie on top of the dialog's
    // background.
    MyDialog::paintEvent(event);
    QPainter p(this);
    // The four numbers are left, top, right and bottom, not a size. The list at (24, 46), 200 by
    // 112, ends at (224, 158) and so lies inside this frame; if the list moves, these numbers must
    // move with it.
    DrawShadowFrame(p, 20, 42, 232, 172);
    // fillRect takes a size while DrawBevelFrame takes the far corner: 246 + 170 = 416 and 50 + 90
    // = 140, so both calls cover the same panel.
    p.fillRect(246, 50, 170, 90, QColor(186, 195, 236));
    DrawBevelFrame(p, 246, 50, 416, 140);
  }

 private:
  CSkinButton m_ok, m_cancel;
  MyListCtrl* m_list;
};

// Every face of the skinned buttons, grips and named buttons.
class ButtonSheet : public MyDialog {
 public:
  ButtonSheet() : MyDialog(607) {
    setWindowTitle("Skinned buttons");
    setFixedSize(560, 330);
  }

 protected:
  // Draws one row of four faces for each button id, then a single line of grips and named bitmaps
  // below. The bitmaps are painted directly, without creating buttons, so the pressed, focus and
  // disabled faces can be shown side by side.
  void paintEvent(QPaintEvent* event) override {
    MyDialog::paintEvent(event);
    QPainter p(this);
    const char* heads[4] = {"normal", "pressed", "focus", "disabled"};
    for (int c = 0; c < 4; ++c) p.drawText(QRect(24 + 96 * c, 12, 82, 18), Qt::AlignCenter, heads[c]);
    const int bases[] = {1135, 2010, 2955, 2960, 2035, 2069, 2050};
    int y = 34;
    for (int base : bases) {
      ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(base, true);
      // The order must match `heads`, since the column number alone ties a face to its heading.
      int faces[4] = {ids.normal, ids.pressed, ids.focus, ids.disabled};
      for (int c = 0; c < 4; ++c) p.drawPixmap(24 + 96 * c, y, ctl::Bitmap(faces[c]));
      y += 32;
    }
    // Grips: the resize grip, the splitter grips, and a named skin button.
    int x = 24;
    // Grip faces differ in size, so x advances by each face's own width plus 6, and the height is
    // centred in a band of 48. After seven button rows y is 34 + 7 * 32 = 258, so a face 20 high
    // starts at 258 + 6 + 14 = 278.
    for (int base : {2565, 2570, 2575}) {
      ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(base, true);
      for (int id : {ids.normal, ids.pressed, ids.focus, ids.disabled}) {
        QPixmap pm = ctl::Bitmap(id);
        p.drawPixmap(x, y + 6 + (48 - pm.height()) / 2, pm);
        x += pm.width() + 6;
      }
      x += 10;
    }
    // Carries on at the x where the grips ended, at a fixed step of 36 whatever the width of the
    // bitmap.
    for (const std::string& name : ctl::NamedBitmapNames("PLAY")) {
      p.drawPixmap(x, y + 14, ctl::NamedBitmap(name));
      x += 36;
    }
  }
};

// Sliders of every built-in skin type, with a hovered, a disabled and a
// volume slider at full level.
class SliderSheet : public MyDialog {
 public:
  // Builds one labelled slider per table row, 32 pixels apart. The eight rows start at y = 20 and
  // the last one at 244, which fits the fixed height of 300; a longer table needs a taller sheet.
  SliderSheet() : MyDialog(607) {
    setWindowTitle("Skinned sliders");
    setFixedSize(540, 300);
    struct Row {
      const char* label;
      int type;
      int min, max, pos;
      bool hover;
      bool disabled;
    };
    const Row rows[] = {
        {"Volume (0 to 11) at 4", 0, 0, 11, 4, false, false},
        {"Volume at 11", 0, 0, 11, 11, false, false},
        {"Speed (0 to 4) at 1", 1, 0, 4, 1, false, false},
        {"Speed, mouse on the thumb", 1, 0, 4, 3, true, false},
        {"Speed, no range (disabled)", 1, 0, 0, 0, false, true},
        {"Compact player volume at 6", 2, 0, 11, 6, false, false},
        {"Speech rate (-10 to 10) at 2", 3, -10, 10, 2, false, false},
        {"Recorder position at 4:00", 4, 0, 600, 240, false, false},
    };
    int y = 20;
    for (const Row& r : rows) {
      auto* label = new QLabel(r.label, this);
      label->setGeometry(24, y, 200, 20);
      auto* slider = new CSkinSlider(this);
      slider->move(220, y);
      slider->LoadDefaultSkin(r.type);
      // The range is set before the position, so that SetPos below works against the row's own
      // limits, for example 2 within -10 to 10.
      slider->SetRange(r.min, r.max, false);
      slider->SetBarRect({0, 0, 0, 0}, true);
      // Markers are set for the recorder row, from 0 up to the position. Its values are seconds:
      // 240 of 600 is the 4:00 named in the label.
      if (r.type == 4) slider->SetMarkers(0, r.pos, false);
      slider->SetPos(r.pos);
      // No real mouse exists off screen, so hovering is imitated by a move event with no button
      // held. The thumb's rectangle is read after SetPos, because the point has to lie on the
      // thumb where it now stands. sendEvent delivers at once and does not take ownership, so the
      // event can live on the stack.
      if (r.hover) {
        ctl::Rect t = slider->ThumbRect();
        QPointF at(t.left + 5, t.top + 8);
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
      }
      y += 32;
    }
  }
};

// Renders one box for each button set in the table. Text and type are set before InitDialog, so
// the box is initialised with both known. A new box is made per entry, so nothing carries over
// from the one before.
void RenderMessageBoxes() {
  struct Box {
    const char* name;
    const char* text;
    unsigned type;
  };
  const Box boxes[] = {
      {"msgbox_info", "The recordings were exported.", MB_OK | MB_ICONINFORMATION},
      {"msgbox_error", "The card or disk is write-protected.", MB_OK | MB_ICONHAND},
      {"msgbox_question", "Delete the 3 selected recordings?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
      {"msgbox_yesnocancel", "The recording was changed. Save the changes before closing?",
       MB_YESNOCANCEL | MB_ICONEXCLAMATION},
      {"msgbox_abortretryignore", "The file could not be read.\nCheck the card and choose what to do.",
       MB_ABORTRETRYIGNORE | MB_ICONHAND},
      {"msgbox_retrycancel",
       "The recorder does not answer. Check that it is attached by USB and switched on, then try again. "
       "Recordings that were already copied stay on the card.",
       MB_RETRYCANCEL | MB_ICONEXCLAMATION},
  };
  for (const Box& b : boxes) {
    CSkinMessageBox box;
    box.SetText(b.text);
    box.SetType(b.type);
    box.InitDialog();
    Save(box, b.name);
  }
}

// Renders the warning dialog, which needs a text and a choice first, and then the notices, which
// need nothing but InitDialog.
void RenderNotices() {
  {
    WarnDlg dlg;
    dlg.SetText("Writing a CD takes several minutes, and the CD cannot be written again. Write the CD now?");
    dlg.SetChoice(2);
    dlg.InitDialog();
    Save(dlg, "warn_dialog");
  }
  // The notices are held through pointers to their common base so that one loop can handle them
  // all. They are all constructed before the first is rendered and stay alive until the function
  // returns.
  std::pair<std::unique_ptr<MyDialog>, const char*> notices[] = {
      {std::make_unique<CNoCardFolderDlg>(), "notice_no_card_folder"},
      {std::make_unique<CCopyLimitDlg>(), "notice_copy_limit"},
      {std::make_unique<CCopyLimit2Dlg>(), "notice_copy_limit2"},
      {std::make_unique<CCopyLimitAskDlg>(), "notice_copy_limit_ask"},
      {std::make_unique<CCopyLimitAsk2Dlg>(), "notice_copy_limit_ask2"},
  };
  // Bound by reference because a pair holding a unique_ptr cannot be copied.
  for (auto& [dlg, name] : notices) {
    dlg->InitDialog();
    Save(*dlg, name);
  }
}

// Renders the progress dialog in its two forms, chosen by the first argument of Create. Create
// comes before the setters, and Close after the picture has been taken.
void RenderProgress() {
  CProgressDlg one;
  one.Create(false, nullptr);
  one.SetTitle("Export");
  one.SetMessage("Exporting Recording 2 of 3...");
  one.SetCountRange(0, 3);
  // The file index counts from 0, so index 1 goes with "Recording 2 of 3" in the message.
  one.SetFileIndex(1);
  one.SetPos(50);
  Save(one, "progress_single");
  one.Close();

  CProgressDlg two;
  two.Create(true, nullptr);
  two.SetTitle("Copy");
  two.SetMessage("Copying MOB004.VM1 to SD_VC002...");
  two.SetRange(0, 200);
  // The two bars get different fractions so they can be told apart: 150 of 200 is three quarters,
  // 4 of 12 is one third.
  two.SetPos(150);
  two.SetCountRange(0, 12);
  two.SetCountPos(4);
  Save(two, "progress_two_bars");
  two.Close();
}

// Shows two lists with the same rows and selection, one active and one not, so that the two
// selection colours can be compared. The first title is too long for its column of 130 and shows
// how text is cut with dots.
class ListSheet : public MyDialog {
 public:
  ListSheet() : MyDialog(607) {
    setWindowTitle("Lists");
    setFixedSize(560, 250);
    auto make = [this](int x, bool active, const char* caption) {
      auto* label = new QLabel(caption, this);
      label->setGeometry(x, 14, 250, 18);
      auto* list = new MyListCtrl(this, true);
      list->InsertColumn(0, "Title", 130);
      list->InsertColumn(1, "Length", 58);
      list->InsertColumn(2, "Mode", 48);
      const char* titles[] = {"Meeting with the design team on Tuesday morning",
                              "Memo",
                              "Lecture part 1",
                              "Lecture part 2",
                              "Shopping list",
                              "Call back Mrs. Ellery"};
      for (int i = 0; i < 6; ++i) {
        list->InsertItem(i, titles[i]);
        // Makes lengths that differ from row to row: row 2 gives 10 + 14 = 24 and so "0:24:12".
        // The "1" before %2 is literal.
        list->SetItemText(i, 1, QString("0:%1:1%2").arg(10 + 7 * i).arg(i));
        list->SetItemText(i, 2, i % 2 ? "SP" : "HQ");
      }
      // One even and one odd row are selected, which shows that the selection colour replaces the
      // alternating row colours.
      list->SetSelected(2, true);
      list->SetSelected(3, true);
      list->SetCurrentItem(3);
      list->SetActive(active);
      list->setGeometry(x, 36, 252, 170);
    };
    // The columns take 130 + 58 + 48 = 236 of the 252 pixels, so the rows' ends past the last
    // column can be seen too.
    make(20, true, "The active pane");
    make(288, false, "Another pane");
  }
};

class SmallSheet : public MyDialog {
 public:
  SmallSheet() : MyDialog(607) {
    setWindowTitle("Small controls");
    setFixedSize(560, 330);
    auto label = [this](const char* text, int x, int y) {
      auto* l = new QLabel(text, this);
      l->setGeometry(x, y, 240, 18);
    };
    label("Title (no backslashes)", 24, 16);
    auto* edit = new MyEdit(this);
    edit->setText("Interview with the mayor");
    edit->setGeometry(24, 36, 230, 24);
    label("Time (h:mm:ss.t)", 24, 70);
    auto* time = new MyTimeEdit(this);
    time->setText("0:01:23.4");
    time->setGeometry(24, 90, 120, 24);
    label("Recognition profiles", 24, 126);
    auto* box = new MyListBox(this);
    box->addItems({"Default profile", "Office (quiet)", "Car"});
    box->setCurrentRow(1);
    box->setGeometry(24, 146, 230, 70);
    label("Card folders shown as drives", 290, 16);
    auto* checks = new CCheckListBoxEx(this);
    for (const char* name : {"Interviews 2023", "Lectures", "Family", "Old card (missing)"}) checks->AddString(name);
    // Rows 0 and 2 are checked while row 1 is the current one, so the current row's look is not
    // mixed up with a check mark.
    checks->SetCheck(0, 1);
    checks->SetCheck(2, 1);
    checks->setCurrentRow(1);
    checks->setGeometry(290, 36, 246, 96);
    label("Level meter at 35 % and at 100 %", 24, 232);
    for (int i = 0; i < 2; ++i) {
      auto* meter = new CLevelMeter;
      meter->Create(this);
      // Both meters start at x = 24, with tops at 254 and 290. Each is 30 high, so the second ends
      // at 320, just inside the sheet's 330.
      meter->setGeometry(24 + 0 * i, 254 + 36 * i - 0, 300, 30);
      meter->SetLevel(i ? 100 : 35);
      meter->show();
    }
    // Gives the edit and list boxes the background of the skinned lists. Each palette is copied
    // and only its Base colour changed, so the other colours stay as they were. The casts give the
    // four pointers one common type, which the braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(time), static_cast<QWidget*>(box),
                       static_cast<QWidget*>(checks)}) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::Base, ctl::ListBackground());
      w->setPalette(pal);
    }
  }
};

// The compact player's animation frames (cellular skin), cut to their regions.
class AnimeSheet : public QWidget {
 public:
  AnimeSheet() {
    // Six frames of 170 pixels each plus the left margin of 10; a further frame needs a wider
    // sheet.
    setFixedSize(6 * 170 + 10, 320);
    setWindowTitle("Animation frames");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ctl::DialogBackground());
    std::vector<QImage> frames;
    frames.push_back(ctl::NamedBitmapImage("IDB_S_BACK"));
    for (int i = 1; i <= 5; ++i) frames.push_back(ctl::NamedBitmapImage("IDB_S_ANIME" + std::to_string(i)));
    int x = 10;
    for (const QImage& frame : frames) {
      // The region is in the frame's own coordinates, so it is moved by the same (x, 10) as the
      // image. Pixels outside it keep the background painted above. A frame without a region
      // leaves its place empty, and x still advances, so the later frames do not shift.
      if (auto region = CreateRegionFromBitmap(frame, 0xFF00FF)) {
        p.save();
        p.setClipRegion(region->translated(x, 10));
        p.drawImage(x, 10, frame);
        p.restore();
      }
      x += 170;
    }
  }
};

}  // namespace

// Prepares the platform, the output folder, the resources and the host in that order, then renders
// sheet by sheet. Returns 2 for a wrong command line, 1 when the folder cannot be made or no
// picture was written, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv_gallery <folder for the PNG files>\n");
    return 2;
  }
  // Must happen before QApplication is constructed, which is when Qt picks its platform plugin. A
  // value already in the environment wins, so the gallery can also be run on a real display.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Orvatell");
  g_folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also makes missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(g_folder)) {
    std::fprintf(stderr, "orv_gallery: cannot make %s\n", argv[1]);
    return 1;
  }

  orv::ResourceModule resources;
  std::string folder = orv::ProgramFileFolder();
  resources.LoadLibrary(folder, "English", "Orv1RES");
  resources.LoadLibrary(folder, "Common", "Orv1CMN");
  resources.LoadLibrary(folder, "Common", "Halvorine_Std.hvs");
  resources.LoadLibrary(folder, "Common", "Halvorine_Cellular.hvs");
  // Has to come before the first dialog, since the controls take their bitmaps from the current
  // resources.
  orv::SetCurrentResources(&resources);
  GalleryHost host;
  // Declared after `host`, so it is destroyed first and the registration is gone before the host
  // is.
  ScopedControlsHost scope(&host);

  std::printf("orv_gallery: writing into %s\n", argv[1]);
  {
    // Each sheet has its own block and is destroyed before the next one is built.
    PanelDialog dlg;
    Save(dlg, "dialog_frame");
  }
  {
    ResizeDialog dlg(607);
    dlg.setWindowTitle("Resizable dialog");
    // The size limits are set before InitDialog, so that they are in place when the dialog is
    // initialised.
    dlg.m_nMinWidth = 300;
    dlg.m_nMinHeight = 160;
    dlg.m_nCurWidth = 360;
    dlg.m_nCurHeight = 200;
    auto* text = new QLabel("Drag the grip in the corner to resize.", &dlg);
    text->setGeometry(24, 20, 300, 20);
    dlg.InitDialog();
    Save(dlg, "resize_dialog");
  }
  {
    ButtonSheet sheet;
    Save(sheet, "buttons");
  }
  {
    SliderSheet sheet;
    Save(sheet, "sliders");
  }
  RenderMessageBoxes();
  RenderNotices();
  RenderProgress();
  {
    ListSheet sheet;
    Save(sheet, "lists");
  }
  {
    SmallSheet sheet;
    Save(sheet, "small_controls");
  }
  {
    AnimeSheet sheet;
    Save(sheet, "animation_frames");
  }
  // `resources` is a local variable, so the global pointer is cleared before it goes out of scope.
  // By now every dialog that drew from it has been destroyed.
  orv::SetCurrentResources(nullptr);
  // A complete run writes 21 pictures. Since one is enough for exit code 0, this printed count is
  // what shows a partly failed run.
  std::printf("orv_gallery: %d pictures\n", g_written);
  return g_written > 0 ? 0 : 1;
}
