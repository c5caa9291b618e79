/*
 * Turns clicks, shortcuts, slider, scroll bar and time edits into calls on the wave engine, and
 * shows the engine's state in the window again through Refresh. An edit that may put a new work
 * file in place goes through Edit, which stops playback, runs it and has OpenPlayer load the file
 * if its path changed. While the window plays, PlayerLink replaces the shared player's host and
 * brings its reports back to the window and the view; ClosePlayer restores the earlier host. The
 * player has to let go of the work file before the engine closes and deletes its folder.
 */
#include "operations/waveedit/wave_edit_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/playback/player_host.h"
#include "media/playback/sound_player.h"
#include "media/playback/volume_mixer.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/wave_view.h"
#include "panes/time_display.h"
#include "platform/msgbox/msgbox.h"
#include "platform/numbers/c_numbers.h"
#include "platform/resources/resources.h"

namespace waveedit {

namespace {
QString Text(int id) { return QString::fromStdString(orv::LoadStr(id)); }

// Where a control sits at the smallest size, and which edges it follows.
enum Anchor { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
// x and y hold for a window of kMinWidth by kMinHeight; Layout adds the extra width to the
// right-hand anchors and the extra height to the bottom ones.
struct Place {
  int id;
  int x, y;
  Anchor anchor;
};
// The two channel switches are missing here because Layout places them itself. The x values 40,
// 135 and 230 of the time edits are repeated in paintEvent for their captions and marks, so move
// both together.
constexpr Place kPlaces[] = {
    {CWaveEditDlg::kSave, 19, 47, kTopLeft},          {CWaveEditDlg::kCut, 59, 47, kTopLeft},
    {CWaveEditDlg::kCopy, 99, 47, kTopLeft},          {CWaveEditDlg::kPaste, 139, 47, kTopLeft},
    {CWaveEditDlg::kTrim, 179, 47, kTopLeft},         {CWaveEditDlg::kUndo, 219, 47, kTopLeft},
    {CWaveEditDlg::kRevert, 264, 47, kTopLeft},       {CWaveEditDlg::kZoomIn, 469, 47, kTopRight},
    {CWaveEditDlg::kZoomOut, 504, 47, kTopRight},     {CWaveEditDlg::kVZoomIn, 544, 47, kTopRight},
    {CWaveEditDlg::kVZoomOut, 579, 47, kTopRight},    {CWaveEditDlg::kFitAll, 619, 47, kTopRight},
    {CWaveEditDlg::kGainUp, 489, 408, kBottomRight},  {CWaveEditDlg::kGainDown, 579, 408, kBottomRight},
    {CWaveEditDlg::kStop, 39, 452, kBottomLeft},      {CWaveEditDlg::kPlay, 84, 452, kBottomLeft},
    {CWaveEditDlg::kPause, 159, 452, kBottomLeft},    {CWaveEditDlg::kRewind, 209, 452, kBottomLeft},
    {CWaveEditDlg::kFastForward, 254, 452, kBottomLeft}, {CWaveEditDlg::kMute, 346, 456, kBottomLeft},
    {CWaveEditDlg::kVolumeDown, 380, 460, kBottomLeft}, {CWaveEditDlg::kVolumeUp, 462, 460, kBottomLeft},
    {CWaveEditDlg::kClose, 579, 454, kBottomRight},   {CWaveEditDlg::kVolume, 398, 457, kBottomLeft},
    {CWaveEditDlg::kStartEdit, 40, 418, kBottomLeft}, {CWaveEditDlg::kEndEdit, 135, 418, kBottomLeft},
    {CWaveEditDlg::kLengthEdit, 230, 418, kBottomLeft},
};

// A hold-to-repeat button whose action is the window's.
class HoldButton : public CRepeatButton {
 public:
  HoldButton(int id, QWidget* parent, std::function<void(int pressed, int repeat)> action)
      : CRepeatButton(id, parent), m_action(std::move(action)) {}

 protected:
  // A release arrives with pressed at 0, which the seek actions need to end a seek.
  void DoAction(int pressed, int repeat) override { m_action(pressed, repeat); }

 private:
  std::function<void(int, int)> m_action;
};
}  // namespace

// The player's host while the editor plays: its reports go to the window
// and the view, and it hands the player the channel choice and the
// selection's start.
class PlayerLink : public CPlayerHost {
 public:
  // The link keeps a plain reference to the dialog; the dialog owns the link and drops it in
  // ClosePlayer, so the reference does not outlive its target.
  explicit PlayerLink(CWaveEditDlg& dlg) : m_dlg(dlg) {}
  void SetPlayState(int state) override { m_dlg.OnPlayState(state); }
  // An end reported by the player becomes kEnded, which OnPlayState and Play treat like kStopped.
  void PlayerStopped() override { m_dlg.OnPlayState(CWaveEditDlg::kEnded); }
  void SyncPlayClock(int ms) override { m_dlg.View()->SyncPlayClock(ms); }
  void SetViewPlayState(int state) override { m_dlg.View()->SetPlayState(state); }

 private:
  CWaveEditDlg& m_dlg;
};

CWaveEditDlg::CWaveEditDlg(QWidget* parent) : QDialog(parent), m_engine(std::make_unique<CWaveEditor>()) {
  setWindowTitle(Text(10390));
  setSizeGripEnabled(true);
  setMinimumSize(kMinWidth, kMinHeight);
  // Qt holds back the resize event of a window that is not yet shown, so resizeEvent does not
  // reach Layout before the controls exist. That is also why the constructor calls Layout itself
  // once they do.
  resize(kMinWidth, kMinHeight);
  // Without tracking, Qt sends mouse moves only while a button is down, and mouseMoveEvent could
  // not take the focus off a button the pointer has left.
  setMouseTracking(true);
  m_engine->SetHost(this);
  // The tuning texts are numbers in the C locale's form ("1.25"), whatever
  // the user's locale.
  auto readInt = [](int id) { return std::atoi(orv::LoadStr(id).c_str()); };
  auto readDouble = [](int id) { return orv::LeadingCNumber(orv::LoadStr(id)); };
  // A text that is not a number reads as 0 with atoi, and SetTuning then raises that step to 2.
  m_engine->SetTuning(readInt(10372), readInt(10473), readDouble(10373), readDouble(10510), readDouble(10511));

  m_display = new CTimeDisplay(this);
  m_display->Create(this, 0);
  m_display->setGeometry(6, 7, 668, 30);

  AddButton(kSave, 10483, [this] { m_engine->Save(); });
  AddButton(kCut, 10360, Edit([this] { m_engine->Cut(); }));
  // Copy is not wrapped in Edit, so playback goes on while the selection is copied.
  AddButton(kCopy, 10361, [this] { m_engine->CopySelection(); });
  AddButton(kPaste, 10362, Edit([this] { m_engine->Paste(); }));
  AddButton(kTrim, 10377, Edit([this] { m_engine->Trim(); }));
  AddButton(kUndo, 10480, Edit([this] { m_engine->Undo(); }));
  AddButton(kRevert, 10363, Edit([this] { m_engine->Revert(); }));
  AddButton(kZoomIn, 10364, [this] { m_engine->ZoomIn(); });
  AddButton(kZoomOut, 10365, [this] { m_engine->ZoomOut(); });
  AddButton(kVZoomIn, 10366, [this] { m_engine->VZoomIn(); });
  AddButton(kVZoomOut, 10367, [this] { m_engine->VZoomOut(); });
  // Playback stops first, so StopPlayback puts the cursor on the first frame of the old view
  // before FitAll changes that view.
  AddButton(kFitAll, 10368, [this] {
    StopPlayback();
    m_engine->FitAll();
  });
  AddButton(kGainUp, 10507, Edit([this] { m_engine->GainUp(); }));
  AddButton(kGainDown, 10508, Edit([this] { m_engine->GainDown(); }));
  AddButton(kRightOnly, 10604, [this] {
    m_engine->ToggleRightOnly();
    UpdateSnapshot();
  });
  AddButton(kLeftOnly, 10605, [this] {
    m_engine->ToggleLeftOnly();
    UpdateSnapshot();
  });
  // StopPlayback leaves the cursor at the first visible frame, so GoToStart has to come second to
  // decide the final position.
  AddButton(kStop, 10060, [this] {
    StopPlayback();
    m_engine->GoToStart();
  });
  AddButton(kPlay, 10061, [this] { Play(false); });
  AddButton(kPause, 10062, [this] { Pause(); });
  AddButton(kClose, 0, [this] { reject(); });  // the close box's twin: no tooltip
  AddButton(kMute, 10069, [this] {
    CVolumeMixer::GetInstance().ToggleMute(0);
    if (m_muteFollower) m_muteFollower();
  });
  // Rewind and fast forward act while held; the volume steps on the press
  // and every 250 ms.
  auto hold = [this](int id, int textId, std::function<void(int, int)> action) {
    auto* b = new HoldButton(id, this, std::move(action));
    b->LoadBitmapsForId();
    b->setToolTip(Text(textId));
    b->setObjectName(QString::number(id));
    // Held buttons go into the same map as the clicked ones, so Layout and SetPlayButtons find
    // them by id. No clicked handler is connected, so their actions do not end in Refresh.
    m_buttons[id] = b;
  };
  // A release ends the seek whatever the play state: playback may have
  // ended while the button was held, and the next play must not seek.
  hold(kRewind, 10065, [this](int pressed, int repeat) {
    // Only a press is tested against the play state; a release gets through in any state. Repeats
    // are dropped because the seek is switched on by the press and off by the release.
    if (repeat || !m_player || (pressed && m_nPlayState != kPlaying)) return;
    m_player->SetRewind(pressed);
    m_view->SetRewinding(pressed != 0);
  });
  hold(kFastForward, 10066, [this](int pressed, int repeat) {
    if (repeat || !m_player || (pressed && m_nPlayState != kPlaying)) return;
    m_player->SetFastForward(pressed);
  });
  hold(kVolumeDown, 10070, [this](int pressed, int) {
    // OnVolume takes a step from 0 to 11, so holding the button at the bottom keeps asking for
    // step 0.
    if (pressed) OnVolume(std::max(0, m_volume->GetPos() - 1));
  });
  hold(kVolumeUp, 10071, [this](int pressed, int) {
    if (pressed) OnVolume(std::min(11, m_volume->GetPos() + 1));
  });

  m_volume = new CSkinSlider(this);
  m_volume->setObjectName(QString::number(kVolume));
  m_volume->setToolTip(Text(10134));
  m_volume->setFocusPolicy(Qt::StrongFocus);
  m_volume->LoadDefaultSkin(0);
  m_volume->setGeometry(398, 457, 60, 20);
  m_volume->SetRange(0, 11, true);
  m_volume->SetBarRect({0, 0, 0, 0}, true);
  {
    unsigned percent = 0;
    const bool known = GetMasterVolume(percent) != 0;
    // -1 matches no step on the slider, so if the volume cannot be read now, the first successful
    // poll in FollowMixer differs from it and moves the slider off its provisional 6.
    m_nMixerPos = known ? VolumeStepOf(percent) : -1;
    m_volume->SetPos(known ? m_nMixerPos : 6);
    m_volume->SetMarkers(0, m_volume->GetPos(), true);
  }
  // Changes made to the speakers elsewhere (the main window, the desktop's
  // mixer) show on the slider and the mute button.
  auto* mixerTimer = new QTimer(this);
  mixerTimer->setInterval(kMixerPollMs);
  connect(mixerTimer, &QTimer::timeout, this, [this] { FollowMixer(); });
  mixerTimer->start();
  // The thumb codes carry the position with them; for the other moves the slider is asked where it
  // now stands. The closing SB_ENDSCROLL is ignored, as the move before it has already set the
  // volume.
  connect(m_volume, &CSkinSlider::scrolled, this, [this](int code, int position) {
    if (code == CSkinSlider::SB_THUMBTRACK || code == CSkinSlider::SB_THUMBPOSITION)
      OnVolume(position);
    else if (code != CSkinSlider::SB_ENDSCROLL)
      OnVolume(m_volume->GetPos());
  });

  m_view = new CWaveView(*m_engine, this);
  // The view shares this flag by address: OnScroll sets it when the user scrolls during playback
  // or pause.
  m_view->SetScrolledFlag(&m_bScrolledWhilePlaying);
  m_view->SetPlayEnd([this] { StopPlayback(); });
  // An edit started in the view gets the same stop, edit and reopen sequence as one from a button.
  // Edit only builds the wrapper; the second pair of parentheses runs it.
  m_view->SetEditRunner([this](std::function<void()> edit) {
    Edit(std::move(edit))();
    Refresh();
  });
  connect(m_view, &CWaveView::SelectionChanged, this, [this] { Refresh(); });

  m_scroll = new QScrollBar(Qt::Horizontal, this);
  // This is the range before a file is open; Refresh shortens it by the page. It is set before
  // valueChanged is connected, so it does not reach OnScroll.
  m_scroll->setRange(0, 1000);
  m_scroll->setSingleStep(10);
  m_scroll->setPageStep(100);
  // The thumb is as wide as the view's share of the file, but a click in
  // the trough moves a tenth of the bar whatever the thumb's size.
  connect(m_scroll, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // Qt emits actionTriggered after it has moved the slider position by the page step but before
    // value() follows. Setting the position again from value() therefore replaces the wide jump
    // instead of adding to it.
    if (action == QAbstractSlider::SliderPageStepAdd) m_scroll->setSliderPosition(m_scroll->value() + kScrollPage);
    if (action == QAbstractSlider::SliderPageStepSub) m_scroll->setSliderPosition(m_scroll->value() - kScrollPage);
  });
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int pos) { OnScroll(pos); });

  QFont editFont(Text(10166).isEmpty() ? QStringLiteral("Monospace") : Text(10166));
  editFont.setStyleHint(QFont::TypeWriter);
  editFont.setPointSize(9);
  for (int id : {kStartEdit, kEndEdit, kLengthEdit}) {
    auto* edit = new MyTimeEdit(this);
    edit->setMaxLength(20);
    edit->setFont(editFont);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setObjectName(QString::number(id));
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(219,223,245); border: 1px solid rgb(76,92,178); }"
                                       "QLineEdit:focus { background: rgb(255,194,76); }"));
    // The filter commits the typed time on Enter, Escape or loss of focus, and gives up the
    // accelerator keys.
    edit->installEventFilter(this);
    m_edits[id] = edit;
  }

  // Accelerators; they win over a focused time edit (see eventFilter).
  auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    // The shortcut must be a direct child of the dialog, because IsAccelerator searches only those
    // to decide which keys a time edit gives up.
    auto* s = new QShortcut(keys, this);
    // A shortcut fires whatever the enabled state of the button with the same action, so refusing
    // an edit that cannot be done is left to the engine.
    connect(s, &QShortcut::activated, this, [this, action] {
      action();
      Refresh();
    });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_engine->SelectAll(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { m_engine->CopySelection(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_C), [this] { m_engine->CopySelection(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_X), Edit([this] { m_engine->Cut(); }));
  shortcut(QKeySequence(Qt::ALT | Qt::Key_T), Edit([this] { m_engine->Cut(); }));
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_V), Edit([this] { m_engine->Paste(); }));
  shortcut(QKeySequence(Qt::ALT | Qt::Key_P), Edit([this] { m_engine->Paste(); }));
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_engine->Save(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), Edit([this] { m_engine->Undo(); }));
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), Edit([this] { m_engine->Undo(); }));
  // Layout and Refresh use several buttons without a null test, so they can run only after all the
  // controls above have been created.
  Layout();
  Refresh();
  // The volume slider has the focus at first, so Enter presses no button.
  m_volume->setFocus(Qt::OtherFocusReason);
}

CWaveEditDlg::~CWaveEditDlg() {
  // The player goes first because closing the engine with true deletes the folder holding the file
  // it has open. After reject this returns at once, as the link is already gone.
  ClosePlayer();
  // Detached before Close, so the engine cannot call back into a dialog that is being destroyed.
  m_engine->SetHost(nullptr);
  m_engine->Close(true);
}

QAbstractButton* CWaveEditDlg::AddButton(int id, int textId, std::function<void()> action, bool) {
  auto* b = new CSkinButton(id, this);
  b->LoadBitmapsForId();
  if (textId) b->setToolTip(Text(textId));
  b->setObjectName(QString::number(id));
  // Refresh follows each click, so the actions need not call it. It also runs after the close
  // button, when the engine may be closed already, and then leaves the length and time fields
  // alone.
  connect(b, &QAbstractButton::clicked, this, [this, action] {
    action();
    Refresh();
  });
  m_buttons[id] = b;
  return b;
}

// Returns a wrapper and runs nothing yet. For instance, if a cut replaces the work file with a new
// step file, OpenPlayer sees a path unlike m_strPlayerFile and loads it; if the cut fails, the
// paths still match and the player keeps its file.
std::function<void()> CWaveEditDlg::Edit(std::function<void()> edit) {
  return [this, edit] {
    StopPlayback();
    edit();
    OpenPlayer();
  };
}

// Gives nullptr for an unknown id. Layout tests for that, but Refresh and SetPlayButtons do not,
// so each id they name has to be created in the constructor.
QAbstractButton* CWaveEditDlg::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

QLineEdit* CWaveEditDlg::TimeEdit(int id) const {
  auto it = m_edits.find(id);
  return it == m_edits.end() ? nullptr : it->second;
}

void CWaveEditDlg::Layout() {
  // With a window 100 pixels wider and 50 taller than the minimum, the close button moves from
  // 579, 454 to 679, 504, while the stop button keeps its x of 39 and only moves down. Negative
  // differences count as 0.
  int dw = std::max(0, width() - kMinWidth), dh = std::max(0, height() - kMinHeight);
  for (const Place& p : kPlaces) {
    // count() is asked before m_edits[] because operator[] would insert an empty entry for an id
    // that is not a time edit, and the loops over m_edits use their pointers untested.
    QWidget* w = p.id == kVolume ? static_cast<QWidget*>(m_volume)
                 : m_edits.count(p.id) ? static_cast<QWidget*>(m_edits[p.id])
                                       : static_cast<QWidget*>(Button(p.id));
    if (!w) continue;
    int x = p.x + (p.anchor == kTopRight || p.anchor == kBottomRight ? dw : 0);
    int y = p.y + (p.anchor == kBottomLeft || p.anchor == kBottomRight ? dh : 0);
    w->move(x, y);
    if (m_edits.count(p.id))
      w->resize(90, 15);
    else if (p.id != kVolume)
      w->resize(w->sizeHint());
  }
  // The channel switches sit beside their bands: the upper one stays, the
  // lower one follows the bottom edge.
  Button(kRightOnly)->move(11, 164);
  Button(kLeftOnly)->move(11, 302 + dh);
  Button(kRightOnly)->resize(Button(kRightOnly)->sizeHint());
  Button(kLeftOnly)->resize(Button(kLeftOnly)->sizeHint());
  m_display->setGeometry(6, 7, 668 + dw, 30);
  m_scroll->setGeometry(46, 383 + dh, 564 + dw, 17);
  // The margins are 37 left, 6 right, 84 above and 105 below: a window of 780 by 600 gives a view
  // of 737 by 411.
  m_view->setGeometry(37, 84, width() - 6 - 37, height() - 105 - 84);
}

void CWaveEditDlg::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button and does nothing elsewhere (the time
  // edits take it themselves); it never closes the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled()) button->click();
    return;
  }
  // The base class turns Escape into reject(), so that key also passes the question about unsaved
  // edits.
  QDialog::keyPressEvent(event);
}

void CWaveEditDlg::mouseMoveEvent(QMouseEvent* event) {
  // A button shows its focus face while hovered; off the buttons the focus
  // goes to the volume slider so none keeps it (a time edit keeps its own).
  bool editing = false;
  for (auto [id, edit] : m_edits) editing = editing || edit->hasFocus();
  if (!editing) m_volume->setFocus(Qt::MouseFocusReason);
  QDialog::mouseMoveEvent(event);
}

void CWaveEditDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// Loads each bitmap the first time a tile names it and keeps it in m_skin, so later repaints do
// not load it again. DrawTiles runs after the loop, when the bitmaps of all its tiles are present.
void CWaveEditDlg::DrawSkinTiles(QPainter& painter, const std::vector<ctl::Tile>& tiles) {
  for (const ctl::Tile& tile : tiles)
    if (std::none_of(m_skin.begin(), m_skin.end(), [&](const auto& b) { return b.first == tile.bitmap; }))
      m_skin.emplace_back(tile.bitmap, ctl::Bitmap(tile.bitmap));
  ctl::DrawTiles(painter, tiles, m_skin);
}

void CWaveEditDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int w = width(), h = height();
  p.fillRect(rect(), ctl::DialogBackground());
  DrawSkinTiles(p, ctl::FrameTiles(w, h));
  // A QRect built from two points includes both corners: at a width of 680 this fills columns 5 to
  // 674. The two darker bands are painted over it afterwards, so the order matters.
  p.fillRect(QRect(QPoint(5, 41), QPoint(w - 6, h - 46)), QColor(141, 155, 222));
  p.fillRect(QRect(QPoint(5, 41), QPoint(w - 6, 79)), ctl::DialogDark());
  p.fillRect(QRect(QPoint(5, h - 88), QPoint(w - 6, h - 46)), ctl::DialogDark());
  // The panel casts a shadow to the right and below; the waveform sits in
  // a bevel.
  DrawSkinTiles(p, ctl::ShadowTiles({5, 41, w, h - 38}));
  DrawSkinTiles(p, ctl::BevelTiles({6, 80, w - 6, h - 88}));
  // Outlines inside (left, top)-(right, bottom), right and bottom excluded.
  p.setPen(QColor(233, 236, 249));
  auto outline = [&p](int left, int top, int right, int bottom) {
    // A one-pixel pen covers one pixel more than the width and height given to drawRect, hence the
    // -1. At a width of 680 the first outline spans columns 5 to 674 and rows 41 to 79, the edge
    // of the upper band.
    p.drawRect(left, top, right - left - 1, bottom - top - 1);
  };
  outline(5, 41, w - 5, 80);
  outline(5, h - 88, w - 5, h - 45);
  outline(5, 41, w - 5, h - 45);
  // Hours, minutes and seconds marks under each time edit.
  for (int edit = 0; edit < 3; ++edit)
    for (int mark = 0; mark < 3; ++mark)
      DrawSkinTiles(p, {{kMarkHours + mark, 54 + 95 * edit + 24 * mark, h - 55, 5, 7}});
  // Captions over the three time edits, shadowed.
  // Fixed pitch, in the face of the time edits.
  QFont font = this->font();
  if (!Text(10166).isEmpty()) font.setFamily(Text(10166));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  int pixels = std::atoi(orv::LoadStr(10427).c_str());
  // A missing or non-numeric size text reads as 0 and falls back to 12 pixels; setPixelSize needs
  // a value above 0.
  font.setPixelSize(pixels > 0 ? pixels : 12);
  p.setFont(font);
  const std::pair<int, int> captions[] = {{40, 10374}, {135, 10375}, {230, 10376}};
  for (auto [x, id] : captions) {
    QRect box(x, h - 84, 90, 12);
    p.setPen(Qt::black);
    // The black copy, one pixel right and down, has to be drawn before the white one that covers
    // it.
    p.drawText(box.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom, Text(id));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, Text(id));
  }
}

bool CWaveEditDlg::OpenFile(const std::string& workCopy, const std::string& itemPath, const std::string& title) {
  m_engine->SetItemPath(itemPath);
  m_engine->SetTitle(title);
  // On failure the player has not been touched, so playback in the main window keeps its host.
  if (!m_engine->Open(workCopy)) return false;
  bool stereo = m_engine->Wave().Channels() == 2;
  Button(kRightOnly)->setVisible(stereo);
  Button(kLeftOnly)->setVisible(stereo);
  if (!m_player) m_player = &CDSoundPlayer::GetInstance();
  // Cleared for each file opened, so a sound output that failed for an earlier file is tried again
  // once.
  m_bPlayerFailed = false;
  OpenPlayer();
  Refresh();
  return true;
}

void CWaveEditDlg::OpenPlayer() {
  if (!m_player || !m_engine->IsOpen()) return;
  if (!m_link) {
    m_link = std::make_unique<PlayerLink>(*this);
    // The old host is remembered and the player closed while that host is still set; only then
    // does the link take over, so the end of earlier playback is not reported to this window.
    m_pPreviousHost = &m_player->Host();
    m_player->Close();
    m_player->SetHost(m_link.get());
  }
  // The path tells whether the work file changed: a failed edit leaves it the same and the player
  // stays as it is.
  if (m_strPlayerFile == m_engine->WorkFile()) return;
  m_player->Close();
  // Cleared before the attempt, so after a failed open the name stays empty, which turns Play off
  // in SetPlayButtons and makes Play return at once.
  m_strPlayerFile.clear();
  // Without a sound output the editor still edits with Play off. The user is
  // told once, when the editor opens, not again after every edit.
  if (!m_bPlayerFailed) {
    if (m_player->OpenWaveFile(m_engine->WorkFile(), 1))
      m_strPlayerFile = m_engine->WorkFile();
    else
      m_bPlayerFailed = true;
  }
  UpdateSnapshot();
}

void CWaveEditDlg::ClosePlayer() {
  if (!m_link) return;
  // The player is closed and given its old host back before the link is destroyed, since it would
  // otherwise hold a pointer to a deleted host.
  m_player->Close();
  m_player->SetHost(m_pPreviousHost);  // the main window's playback reports to it again
  m_link.reset();
  m_strPlayerFile.clear();
}

void CWaveEditDlg::UpdateSnapshot() {
  if (!m_link) return;
  // The player side reads the channel choice and selection start from this snapshot, not from the
  // engine. Without a selection the start is 0.
  m_link->UpdateSnapshot([this](PlayerSnapshot& s) {
    s.channels = m_engine->Wave().Channels();
    s.channelMode = m_engine->ChannelModeNow();
    s.selectionStartMs = m_engine->SelStop() > m_engine->SelStart()
                             ? static_cast<int>(m_engine->FramesToMs(m_engine->SelStart()))
                             : 0;
  });
}

// With resume false a selection plays from its start, with true from the cursor. When stopped with
// frames 1000 to 5000 selected and the cursor at 3000, Play(false) starts at 1000 and Play(true)
// at 3000; a cursor at 5000 starts at 1000 either way.
void CWaveEditDlg::Play(bool resume) {
  if (!m_player || m_strPlayerFile.empty()) return;
  CWaveEditor& e = *m_engine;
  bool selection = e.SelStop() > e.SelStart();
  if (m_nPlayState == kPaused) {
    // The cursor is saved first because ending the paused playback can report a stop, and
    // OnPlayState then sets it to 0.
    int64_t cursor = e.Cursor();
    if (!resume && selection && cursor < e.SelStart()) cursor = e.SelStart();
    m_player->PlayAndWait();
    e.SetCursor(cursor);
    resume = true;
  }
  // After a pause this lets the start go ahead only if the call above has brought the state to
  // stopped or ended.
  if (m_nPlayState != kStopped && m_nPlayState != kEnded) return;
  int64_t cursor = e.Cursor();
  if (!resume && selection) cursor = e.SelStart();
  if (selection && cursor >= e.SelStop()) cursor = e.SelStart();  // nothing left of the selection to play
  if (!selection && cursor >= e.TotalFrames()) cursor = 0;
  UpdateSnapshot();
  // The player counts in bytes: frame 1000 of 16-bit stereo, at 4 bytes a frame, is position 4000.
  m_player->SetPosition(static_cast<uint64_t>(cursor) * e.Wave().BlockAlign());
  e.SetCursor(cursor);
  if (m_player->Start()) m_view->SetPlayState(CWaveView::kPlaying);
  Refresh();
}

void CWaveEditDlg::Pause() {
  if (!m_player) return;
  CWaveEditor& e = *m_engine;
  if (m_nPlayState == kPaused) {
    // Pause again plays on from the cursor (or the selection's start when
    // the cursor lies before it).
    int64_t cursor = e.Cursor();
    if (e.SelStop() > e.SelStart() && cursor < e.SelStart()) cursor = e.SelStart();
    m_player->PlayAndWait();
    // The view leaves its paused state here; Play sets it to playing again only if the player
    // starts.
    m_view->SetPlayState(CWaveView::kStopped);
    e.SetCursor(cursor);
    Play(true);
    return;
  }
  if (m_nPlayState != kPlaying) return;
  m_view->SetPlayState(CWaveView::kPaused);
  m_player->TogglePause();
  Refresh();
}

void CWaveEditDlg::StopPlayback() {
  m_view->SetPlayState(CWaveView::kStopped);
  // Without the link the player still belongs to the earlier host, whose playback must not be
  // stopped from here.
  if (m_player && m_link) m_player->PlayAndWait();
  m_nPlayState = kStopped;
  // Comes after the player has stopped, because OnPlayState sets the cursor to 0 on a stop. With
  // the view starting at frame 5000, the cursor ends at 5000.
  m_engine->SetCursor(m_engine->FirstFrame());
  Refresh();
}

void CWaveEditDlg::OnPlayState(int state) {
  m_nPlayState = state;
  if (state == kStopped || state == kEnded) {
    m_engine->SetCursor(0);
    m_view->SetPlayState(CWaveView::kStopped);
    m_view->SetRewinding(false);
  }
  SetPlayButtons(state);
}

void CWaveEditDlg::SetPlayButtons(int state) {
  // Play depends only on a file being loaded, not on the state, so it can also be pressed during
  // playback, where Play() returns without doing anything.
  Button(kPlay)->setEnabled(!m_strPlayerFile.empty());
  auto* play = static_cast<CSkinButton*>(Button(kPlay));
  auto* pause = static_cast<CSkinButton*>(Button(kPause));
  const bool stopped = state == kStopped || state == kEnded;
  // Any other state value leaves stop, pause and the seek buttons as they were.
  if (stopped || state == kPlaying || state == kPaused) {
    Button(kStop)->setEnabled(!stopped);
    Button(kPause)->setEnabled(!stopped);
    // A rewind or fast forward held when playback stops or pauses ends
    // there: disabling a held button lets it go.
    for (int id : {kRewind, kFastForward}) Button(id)->setEnabled(state == kPlaying);
  }
  // While paused the play button keeps the face it had while playing.
  if (stopped)
    play->LoadBitmaps(1008, 1009, 1006, 1007);
  else if (state == kPlaying)
    play->LoadBitmaps(3043, 1009, 3043, 1007);
  if (stopped || state == kPlaying)
    pause->LoadBitmaps(1013, 1014, 1011, 1012);
  else if (state == kPaused)
    pause->LoadBitmaps(3044, 1014, 3044, 1012);
  pause->update();
  update();
}

void CWaveEditDlg::OnScroll(int pos) {
  // Refresh moves the bar itself, and the resulting valueChanged would otherwise scroll the engine
  // and call Refresh again from within.
  if (m_bUpdating) return;
  bool playing = m_nPlayState == kPlaying || m_nPlayState == kPaused;
  if (playing) m_bScrolledWhilePlaying = true;
  m_view->ResetFollowTicks();
  // During playback or pause the cursor marks the playing position, so scrolling then moves only
  // the view.
  m_engine->SetScrollFromPos(pos, !playing);
  Refresh();
}

void CWaveEditDlg::OnVolume(int pos) {
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  if (mixer.GetMute()) {
    SetMasterMute(0);
    if (m_muteFollower) m_muteFollower();
  }
  pos = std::clamp(pos, 0, 11);
  // Noted before the volume is set, so that FollowMixer does not take this change for one made
  // elsewhere.
  m_nMixerPos = pos;
  m_volume->SetPos(pos);
  m_volume->SetMarkers(0, pos, true);
  ShowMute();
  if (m_volumeFollower) m_volumeFollower(pos);
  // Step 0 is silence; the others give 9 per cent a step plus 1: step 1 is 10, step 6 is 55 and
  // step 11 is 100.
  SetMasterVolume(pos <= 0 ? 0 : static_cast<unsigned>(std::min(pos * 9 + 1, 100)));
}

void CWaveEditDlg::ShowMute() {
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  // A mute of the program's own (while seeking) is not the user's.
  if (mixer.IsTemporarilyMuted()) return;
  // m_nShownMute records the face on show. The early return above leaves it alone, so FollowMixer
  // keeps comparing and catches up once the temporary mute ends.
  m_nShownMute = mixer.GetMute() != 0 ? 1 : 0;
  static_cast<CSkinButton*>(Button(kMute))
      ->LoadBitmaps(m_nShownMute ? 3042 : 1038, 1039, m_nShownMute ? 3042 : 1036, 1037);
}

void CWaveEditDlg::FollowMixer() {
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  if ((mixer.GetMute() != 0 ? 1 : 0) != m_nShownMute) ShowMute();
  unsigned percent = 0;
  if (!GetMasterVolume(percent)) return;
  const int pos = VolumeStepOf(percent);
  // Compared with the last step seen on the mixer rather than with the slider, so the slider moves
  // only when the mixer itself changes. It is moved directly, not through OnVolume, so the value
  // read is not written back.
  if (pos == m_nMixerPos) return;
  m_nMixerPos = pos;
  if (pos == m_volume->GetPos()) return;
  m_volume->SetPos(pos);
  m_volume->SetMarkers(0, pos, true);
}

void CWaveEditDlg::Refresh() {
  // Holds off OnScroll until the bar has its new range and value; it is cleared near the end, so
  // an early return added between would leave scrolling dead.
  m_bUpdating = true;
  const CWaveEditor& e = *m_engine;
  WaveButtons b = e.Buttons();
  bool open = e.IsOpen();
  std::pair<int, bool> states[] = {
      {kSave, open},                 {kCut, b.cut},          {kCopy, b.copy},         {kPaste, b.paste},
      {kTrim, b.trim},               {kUndo, b.undo},        {kRevert, b.revert},     {kZoomIn, b.zoomIn},
      {kZoomOut, b.zoomOut},         {kVZoomIn, b.vzoomIn},  {kVZoomOut, b.vzoomOut}, {kFitAll, b.fitAll},
      {kGainUp, b.gainUp},           {kGainDown, b.gainDown}, {kRightOnly, open},     {kLeftOnly, open},
      {kClose, true}};
  for (auto [id, on] : states) Button(id)->setEnabled(on);
  // The cut button silences one channel while one is chosen; the channel
  // switches are lit while their channel alone is chosen.
  int mode = e.ChannelModeNow();
  auto* cut = static_cast<CSkinButton*>(Button(kCut));
  if (mode)
    cut->LoadBitmaps(2672, 2673, 2670, 2671);
  else
    cut->LoadBitmaps(2598, 2599, 2596, 2597);
  cut->setToolTip(Text(mode ? 10488 : 10360));
  const bool rightOnly = mode == waveedit::kRightOnly, leftOnly = mode == waveedit::kLeftOnly;
  static_cast<CSkinButton*>(Button(kRightOnly))->LoadBitmaps(rightOnly ? 2663 : 2664, 2664, rightOnly ? 2661 : 2664, 2662);
  static_cast<CSkinButton*>(Button(kLeftOnly))->LoadBitmaps(leftOnly ? 2668 : 2669, 2669, leftOnly ? 2666 : 2669, 2667);
  SetPlayButtons(m_nPlayState);
  ShowMute();
  // The bar's positions run 0..1000 with the page inside them.
  m_scroll->setRange(0, std::max(0, 1000 - e.ScrollPage()));
  // Qt sizes the thumb by the page against range plus page: a page of 250 gives positions 0 to 750
  // and a thumb a quarter of the bar long.
  m_scroll->setPageStep(std::max(1, e.ScrollPage()));
  m_scroll->setValue(e.ScrollPos());
  if (open) {
    // The length is shown to the tenth: an edit that changes it by less than
    // a second shows too.
    int tenths = static_cast<int>((e.DurationMs() + 50) / 100);
    // The display is set only when the length or title differs, since Refresh runs after nearly
    // every action. The length is rounded: 1949 ms shows as 19 tenths, 1950 ms as 20.
    if (m_nShownTenths != tenths || m_display->GetStatusText() != QString::fromStdString(e.Title())) {
      m_display->SetLengthAndStatus(tenths, QString::fromStdString(e.Title()));
      m_nShownTenths = tenths;
    }
    // Cut, not rounded: a cursor at 1990 ms shows 19 tenths, so the clock does not run ahead of
    // it.
    m_display->SetTime(static_cast<int>(e.FramesToMs(e.Cursor()) / 100));
  }
  ShowSelectionTimes();
  // Sent with each refresh, so a new selection or channel choice reaches the player while it
  // plays.
  UpdateSnapshot();
  m_bUpdating = false;
  m_view->update();
}

void CWaveEditDlg::ShowSelectionTimes() {
  if (!m_engine->IsOpen()) return;
  int64_t s = m_engine->FramesToMs(m_engine->SelStart()), e = m_engine->FramesToMs(m_engine->SelStop());
  // An edit with the focus is skipped, so a refresh does not overwrite a time being typed. The
  // length is the difference of the two times in ms, so the three agree.
  for (auto [id, ms] : {std::pair{kStartEdit, s}, {kEndEdit, e}, {kLengthEdit, e - s}})
    if (!m_edits[id]->hasFocus()) m_edits[id]->setText(QString::fromStdString(CWaveEditor::FormatTime(ms)));
}

void CWaveEditDlg::OnTimeCommitted(int which) {
  auto ms = [this](int id) { return static_cast<int64_t>(static_cast<MyTimeEdit*>(m_edits[id])->GetTimeMs()); };
  int64_t s = ms(kStartEdit), e = ms(kEndEdit), l = ms(kLengthEdit);
  // The engine gets all three values but is told which one was committed, and changes them in
  // place to fit. They are then written back even to the focused edit, unlike in
  // ShowSelectionTimes.
  m_engine->SetSelectionFromTimes(which, s, e, l);
  for (auto [id, v] : {std::pair{kStartEdit, s}, {kEndEdit, e}, {kLengthEdit, l}})
    m_edits[id]->setText(QString::fromStdString(CWaveEditor::FormatTime(v)));
  Refresh();
}

bool CWaveEditDlg::IsAccelerator(const QKeyEvent* key) const {
  QKeySequence pressed(key->keyCombination());
  for (const QShortcut* s : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
    if (s->key() == pressed) return true;
  return false;
}

bool CWaveEditDlg::eventFilter(QObject* watched, QEvent* event) {
  for (auto [id, edit] : m_edits) {
    if (watched != edit) continue;
    int which = id == kStartEdit ? 1 : id == kEndEdit ? 2 : 3;
    // The event is not consumed: it goes on to the edit, which needs it to drop its cursor and
    // focus look.
    if (event->type() == QEvent::FocusOut) {
      OnTimeCommitted(which);
    } else if (event->type() == QEvent::ShortcutOverride && IsAccelerator(static_cast<QKeyEvent*>(event))) {
      // The editor's keys act on the audio whatever has the focus: the edit
      // does not keep Ctrl+C and the others for its own text.
      event->ignore();
      // Returning true keeps the event from the line edit, which could accept it; Qt would then
      // deliver the key as plain typing and the shortcut would not fire.
      return true;
    } else if (event->type() == QEvent::KeyPress) {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        OnTimeCommitted(which);
        return true;  // neither Enter nor Escape closes the window from an edit
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CWaveEditDlg::reject() {
  // Asked before anything is stopped, so a user who decides to stay finds the editor and its
  // playback as they were.
  if (!m_engine->QueryClose()) return;
  StopPlayback();
  // Must come before the engine's Close, which deletes the folder with the work file the player
  // has open.
  ClosePlayer();
  m_engine->Close(true);
  QDialog::reject();
}

void CWaveEditDlg::ShowMessage(int id, const std::string& insert) {
  if (insert.empty()) {
    orv::ShowMessageBoxId(id, MB_OK | MB_ICONEXCLAMATION);
  } else {
    std::string text;
    FormatMessageWithPath(text, id, insert);
    orv::ShowMessageBoxText(id, text, MB_OK | MB_ICONEXCLAMATION);
  }
}

bool CWaveEditDlg::AskYesNo(int id, const std::string& insert) {
  std::string text;
  FormatMessageWithPath(text, id, insert);
  // Any result other than IDYES counts as No.
  return orv::ShowMessageBoxText(id, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CWaveEditDlg::AskSaveName(std::string& name) {
  // A prompt function, when set, takes the place of the dialog.
  if (m_prompt) return m_prompt(name);
  // The name prompt proposes the first free numbered name beside the file.
  CSave2Dialog dlg(this);
  dlg.SetFolder(std::filesystem::path(m_engine->ItemPath()).parent_path().string());
  dlg.SetFileName(name);
  // Cancelling leaves name as it was proposed.
  if (dlg.DoModal() != IDOK) return false;
  name = dlg.GetFileName();
  return true;
}

bool CWaveEditDlg::IsSaveTargetWriteProtected() {
  if (m_writeProtected) return m_writeProtected();
  if (m_engine->ItemPath().empty()) return false;  // the converter checks the card itself
  std::string folder = std::filesystem::path(m_engine->ItemPath()).parent_path().string();
  return IsDriveWriteProtected(folder) != 0;
}

// The path is sent as raw bytes because a file name need not be valid UTF-8, and converting it to
// a QString could change it.
void CWaveEditDlg::FileSaved(const std::string& path) { emit Saved(QByteArray::fromStdString(path)); }

}  // namespace waveedit
