/*
 * Shows message boxes, notices and a reminder question as skinned dialogs, each laid out in
 * OnInitDialog from its text. A request reaches the registered presenter, which fills a
 * CSkinMessageBox and runs it modally; the type bits select buttons, picture, first focus and the
 * answer to Esc. Clicks and keys end in EndDialog with a result code. In all three dialogs the
 * texts are measured first, the window is then fixed to fit, and the buttons are placed against
 * its final size.
 */
#include "foundation/controls/skinmsgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "platform/msgbox/msgbox.h"

namespace ctl {
namespace {
constexpr int kButtonStep = 92;  // layout width 82 plus margin 10
}

// These are the base numbers that the bitmap offsets are added to: OK has base 1135, so its normal
// bitmap is 1138. A result without art gives 0.
int ButtonBitmapBase(int result) {
  switch (result) {
    case IDOK: return 1135;
    case IDCANCEL: return 2010;
    case IDYES: return 2955;
    case IDNO: return 2960;
    case IDABORT: return 2035;
    case IDRETRY: return 2069;
    case IDIGNORE: return 2050;
    default: return 0;
  }
}

std::vector<BoxButton> MessageBoxButtons(unsigned type, int clientWidth) {
  std::vector<int> results = orv::ButtonsForType(type);
  std::vector<BoxButton> buttons;
  int n = static_cast<int>(results.size());
  for (int k = 0; k < n; ++k) {
    // A single button is centred: in a width of 384 it starts at 192 - 41 = 151. Several are
    // packed to the right in order: two start at 200 and 292.
    int x = n == 1 ? clientWidth / 2 - 41 : clientWidth - (n - k) * kButtonStep;
    buttons.push_back({results[k], ButtonBitmapBase(results[k]), x});
  }
  return buttons;
}

// Every path gives a nonzero code, so Esc and closing can always end the box.
int MessageBoxEscapeResult(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_ABORTRETRYIGNORE:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;  // OK, and any unknown type acting as OK
  }
}

int MessageBoxFocusResult(unsigned type) {
  // The default-button bits matter only for the second button of a Yes/No box; in all other cases
  // the first button gets the focus. front() needs a list that is not empty.
  if ((type & MB_TYPEMASK) == MB_YESNO && (type & MB_DEFMASK) == MB_DEFBUTTON2) return IDNO;
  return orv::ButtonsForType(type).front();
}

int MessageBoxPicture(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return 2153;
    case MB_ICONQUESTION: return 2152;
    case MB_ICONASTERISK: return 2151;
    // Both the exclamation icon and a type without icon bits end here.
    default: return 2154;
  }
}

TextPlacement MessageTextPlacement(const QString& text, int textWidth, int staticWidth) {
  // textWidth is the width on one line. Text that will wrap, or has its own line breaks, starts at
  // the top left; a short single line is centred.
  if (text.contains('\n') || textWidth > staticWidth) return TextPlacement::TopLeft;
  return TextPlacement::Centred;
}

}  // namespace ctl

namespace {

constexpr int kBoxTemplate = 116;
constexpr int kTextStatic = 356, kPictureStatic = 293;
// Control ids of the seven buttons in their order: Retry, Yes, OK, No, Ignore, Cancel, Abort.
constexpr int kButtonIds[7] = {IDRETRY, IDYES, IDOK, IDNO, IDIGNORE, IDCANCEL, IDABORT};
constexpr int kPictureIds[4] = {2154, 2152, 2153, 2151};

// The box's layout: the picture left, the text beside it, the buttons below.
constexpr int kMinWidth = 384, kMaxWidth = 560, kTextLeft = 72, kTextTop = 20, kMargin = 22;

class SkinMessageBoxPresenter : public orv::IMessageBoxPresenter {
 public:
  int Present(const orv::MessageBoxRequest& request) override {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Qt widgets may be used only on the application's own thread. Elsewhere, or without a
    // QApplication, the text goes to stderr and the caller gets the default answer without
    // waiting.
    if (!app || QThread::currentThread() != app->thread()) {
      std::fprintf(stderr, "Orvatell: %s\n", request.text.c_str());
      return orv::DefaultAnswer(request.type);
    }
    CSkinMessageBox box;
    box.SetText(QString::fromStdString(request.text));
    box.SetType(request.type);
    box.SetHelpId(request.helpId);
    box.SetCaption(QString::fromStdString(request.caption));
    return box.DoModal();
  }
};

// Registered by address, so it has static storage and stays valid between RegisterSkinMessageBox
// and UnregisterSkinMessageBox. It holds no widgets; each request creates its own box.
SkinMessageBoxPresenter g_presenter;

}  // namespace

CSkinMessageBox::CSkinMessageBox(QWidget* parent) : MyDialog(kBoxTemplate, parent) {
  // All seven buttons exist from the start with their result codes as control ids; OnInitDialog
  // shows those the type asks for.
  for (int i = 0; i < 7; ++i) {
    CSkinButton& b = m_buttons[i];
    b.setParent(this);
    b.SetDlgCtrlID(kButtonIds[i]);
    int result = kButtonIds[i];
    connect(&b, &QAbstractButton::clicked, this, [this, result] {
      // OK and Cancel go through the dialog's own handlers, so a click on Cancel takes the same
      // path as OnCancel; the others end the box directly.
      if (result == IDOK) OnOK();
      else if (result == IDCANCEL) OnCancel();
      else EndDialog(result);
    });
  }
  m_text.setParent(this);
  ctl::SetCtrlId(&m_text, kTextStatic);
  m_text.setWordWrap(true);
  m_picture.setParent(this);
  ctl::SetCtrlId(&m_picture, kPictureStatic);
  for (int i = 0; i < 4; ++i) m_pictures[i] = ctl::Bitmap(kPictureIds[i]);
}

CSkinButton* CSkinMessageBox::Button(int result) {
  for (int i = 0; i < 7; ++i)
    if (kButtonIds[i] == result) return &m_buttons[i];
  return nullptr;
}

bool CSkinMessageBox::OnInitDialog() {
  MyDialog::OnInitDialog();
  if (!m_strCaption.isEmpty()) setWindowTitle(m_strCaption);
  // Size the box to its text: wider for long lines (up to a limit), taller
  // for many lines.
  QFontMetrics fm(m_text.font());
  int natural = 0;
  for (const QString& line : m_strText.split('\n')) natural = std::max(natural, fm.horizontalAdvance(line));
  // A longest line of 200 pixels needs 298 and is raised to 384, leaving 290 for text; one of 600
  // needs 698 and is cut to 560, leaving 466, so it wraps.
  int width = std::clamp(kTextLeft + natural + kMargin + 4, kMinWidth, kMaxWidth);
  int textWidth = width - kTextLeft - kMargin;
  QRect bound = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_strText);
  int textHeight = std::max(40, bound.height());
  // Below the text come a gap of 20 and a button strip of 46. Text 100 high gives 186, and the 66
  // subtracted in the text's geometry leaves it exactly 100; text of 40 gives 126, raised to 140.
  int height = std::max(140, kTextTop + textHeight + 20 + 46);
  setFixedSize(width, height);
  m_text.setGeometry(kTextLeft, kTextTop, textWidth, height - kTextTop - 66);
  // Called after setGeometry because it compares the text with the label's actual width.
  AdjustTextStyle();
  m_text.setText(m_strText);

  int picture = ctl::MessageBoxPicture(m_nType);
  for (int i = 0; i < 4; ++i)
    if (kPictureIds[i] == picture) m_picture.setPixmap(m_pictures[i]);
  m_picture.setGeometry(24, kTextTop + 2, 32, 32);
  m_picture.show();

  // Hiding all first leaves only the buttons of this type visible.
  for (CSkinButton& b : m_buttons) b.hide();
  QWidget* previous = nullptr;
  for (const ctl::BoxButton& shape : ctl::MessageBoxButtons(m_nType, width)) {
    CSkinButton* b = Button(shape.result);
    // The control ids here are result codes, so LoadBitmapsForId would look in the wrong place;
    // the same offsets are added to the table's base instead.
    b->LoadBitmaps(shape.bitmapBase + 3, shape.bitmapBase + 4, shape.bitmapBase + 1, shape.bitmapBase + 2);
    b->SizeToContent();
    b->move(shape.x, height - 36);
    b->show();
    // Chained in display order, so Tab moves through the visible buttons from left to right.
    if (previous) setTabOrder(previous, b);
    previous = b;
  }
  // The first button has the focus, or No where a Yes/No question makes it
  // the default; Enter presses it.
  if (CSkinButton* b = Button(ctl::MessageBoxFocusResult(m_nType))) b->setFocus();
  return true;
}

void CSkinMessageBox::AdjustTextStyle() {
  QFontMetrics fm(m_text.font());
  ctl::TextPlacement placement = ctl::MessageTextPlacement(m_strText, fm.horizontalAdvance(m_strText), m_text.width());
  m_text.setAlignment(placement == ctl::TextPlacement::Centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

bool CSkinMessageBox::PreTranslateKey(QKeyEvent* event, QWidget* focus) {
  // The event type is not tested, so a press and its release are both turned into Space, which a
  // button needs for a full click. Enter is consumed even when nothing has the focus.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter presses the focused button, as Space does.
    if (focus) SendKeyInstead(focus, event, Qt::Key_Space);
    return true;
  }
  // Only the press of Esc ends the box; its release goes on to MyDialog.
  if (event->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress) {
    if (int result = ctl::MessageBoxEscapeResult(m_nType)) EndDialog(result);
    return true;
  }
  return MyDialog::PreTranslateKey(event, focus);
}

void CSkinMessageBox::OnCancel() {
  // Cancel, and closing the window, answer as Esc does.
  if (int result = ctl::MessageBoxEscapeResult(m_nType)) EndDialog(result);
}

// The counterpart of the hover focus in CSkinButton: when the mouse moves over the box itself, a
// focused button hands the focus to the text and so loses its hover image.
void CSkinMessageBox::OnMouseMove(QMouseEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  for (CSkinButton& b : m_buttons)
    if (focus == &b) {
      m_text.setFocus();
      break;
    }
  MyDialog::OnMouseMove(event);
}

void RegisterSkinMessageBox() { orv::SetMessageBoxPresenter(&g_presenter); }

void UnregisterSkinMessageBox() { orv::SetMessageBoxPresenter(nullptr); }

// Notices.

namespace {
constexpr int kNoticeWidth = 420;
}

CNoticeDlg::CNoticeDlg(int templateId, bool withCancel, std::vector<Line> lines, QWidget* parent)
    : MyDialog(templateId, parent),
      m_bWithCancel(withCancel),
      m_lines(std::move(lines)),
      m_ok(IDC_SKIN_OK, this),
      m_cancel(IDC_SKIN_CANCEL, this) {
  m_cancel.setVisible(withCancel);
}

bool CNoticeDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  int y = 22;
  for (const Line& line : m_lines) {
    int x = 24;
    // A line with an icon starts its text at 50 and leaves 346 pixels for it; without one it
    // starts at 24 and has 372.
    if (line.iconStatic) {
      auto* icon = new QLabel(this);
      ctl::SetCtrlId(icon, line.iconStatic);
      icon->setPixmap(ctl::Bitmap(line.icon));
      icon->setGeometry(x, y + 1, 16, 16);
      m_statics.push_back(icon);
      x += 26;
    }
    auto* text = new QLabel(ctl::DialogText(TemplateId(), line.textItem), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    int textWidth = kNoticeWidth - x - 24;
    // Word wrap must be set before this, as a label has no height for a width without it. Short
    // texts still get 18 pixels, enough for the icon beside them.
    int h = std::max(18, text->heightForWidth(textWidth));
    text->setGeometry(x, y, textWidth, h);
    m_statics.push_back(text);
    y += h + 10;
  }
  setFixedSize(kNoticeWidth, std::max(120, y + 8 + 46));
  if (m_bWithCancel) {
    // Counted from the right, OK is second and Cancel first: they start at 236 and 328 in the
    // width of 420.
    m_ok.PlaceFromRight(2);
    m_cancel.PlaceFromRight(1);
    setTabOrder(&m_ok, &m_cancel);
  } else {
    m_ok.PlaceCentered();
  }
  m_ok.setFocus();
  return true;
}

CNoCardFolderDlg::CNoCardFolderDlg(QWidget* parent)
    : CNoticeDlg(5085, false, {{0, 0, 11}, {5083, 60, 12}, {5084, 59, 13}}, parent) {}
// The copy notices share text item 11 but not its wording, since the string number includes the
// template: 117 gives 101170011 and 118 gives 101180011.
CCopyLimitDlg::CCopyLimitDlg(QWidget* parent) : CNoticeDlg(117, false, {{404, 3289, 11}}, parent) {}
CCopyLimit2Dlg::CCopyLimit2Dlg(QWidget* parent) : CNoticeDlg(3112, false, {{405, 3289, 11}}, parent) {}
CCopyLimitAskDlg::CCopyLimitAskDlg(QWidget* parent) : CNoticeDlg(118, true, {{344, 3289, 11}}, parent) {}
CCopyLimitAsk2Dlg::CCopyLimitAsk2Dlg(QWidget* parent) : CNoticeDlg(3113, true, {{344, 3289, 11}}, parent) {}

// The reminder question.

namespace {
constexpr int kWarnTemplate = 3192;
constexpr int kRadioIds[3] = {3264, 3265, 3266};
constexpr int kWarnWidth = 440;
}  // namespace

// Unlike in the message box, the buttons' control ids are the bitmap bases themselves, so
// LoadBitmapsForId finds their art and the result codes are given in the click handlers.
WarnDlg::WarnDlg(QWidget* parent) : MyDialog(kWarnTemplate, parent), m_yes(2955, this), m_no(2960, this) {
  connect(&m_yes, &QAbstractButton::clicked, this, [this] { EndDialog(IDYES); });
  connect(&m_no, &QAbstractButton::clicked, this, [this] { EndDialog(IDNO); });
  for (int i = 0; i < 3; ++i) {
    m_radios[i].setParent(this);
    ctl::SetCtrlId(&m_radios[i], kRadioIds[i]);
    m_radios[i].setText(ctl::DialogText(kWarnTemplate, kRadioIds[i]));
    connect(&m_radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // toggled also fires for the radio being switched off; taking only the one switched on keeps
      // the choice at 1 to 3.
      if (on) m_nChoice = i + 1;
    });
  }
  m_picture.setParent(this);
  ctl::SetCtrlId(&m_picture, 5000);
  m_text.setParent(this);
  ctl::SetCtrlId(&m_text, 5008);
  m_text.setWordWrap(true);
  m_text.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_bitmap = ctl::Bitmap(2154);
}

bool WarnDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_picture.setPixmap(m_bitmap);
  m_picture.setGeometry(24, 22, 32, 32);
  m_text.setText(m_strText);
  int textWidth = kWarnWidth - 72 - 24;
  int textHeight = std::max(36, m_text.heightForWidth(textWidth));
  m_text.setGeometry(72, 20, textWidth, textHeight);
  // The radios start below whichever reaches lower, text or picture. Text 36 high gives y = 70,
  // radios at 70, 94 and 118, a height of 198 and buttons at 162.
  int y = std::max(20 + textHeight, 56) + 14;
  for (int i = 0; i < 3; ++i) {
    m_radios[i].adjustSize();
    m_radios[i].move(72, y + 24 * i);
  }
  int height = y + 3 * 24 + 10 + 46;
  setFixedSize(kWarnWidth, height);
  // Yes and No sit where the template puts them: the right end of the bottom edge.
  m_yes.LoadBitmapsForId(kWarnWidth - 184, height - 36);
  m_no.LoadBitmapsForId(kWarnWidth - 92, height - 36);
  // Setting a radio reports through toggled, so the choice is kept aside.
  int choice = m_nChoice;
  for (auto& radio : m_radios) {
    // An exclusive group does not let its checked radio be cleared, so exclusivity is lifted for a
    // moment to start with none checked.
    radio.setAutoExclusive(false);
    radio.setChecked(false);
    radio.setAutoExclusive(true);
  }
  // Any choice other than 2 or 3 checks the first radio. Its toggled handler writes 1, and the
  // next line puts the kept value back, so an initial 0 stays 0 here.
  m_radios[choice == 2 ? 1 : choice == 3 ? 2 : 0].setChecked(true);
  m_nChoice = choice;
  m_yes.setFocus();
  return true;
}

// There is no Cancel button, so cancelling the question counts as No.
void WarnDlg::OnCancel() { EndDialog(IDNO); }
