/*
 * Holds the rules and widgets of several small controls: filtered edits, a time field, list boxes,
 * a level meter and a short window animation. The functions in ctl are plain calculations on text,
 * keys, states and tiles; the widgets feed them their events and apply the results. What the
 * program has to do about an event, such as taking a new time, renaming an item or showing the
 * main window, goes to the object from ControlsHost, and is skipped when there is none. CAnimeWnd
 * differs from the rest in running on a timer and closing itself at the end.
 */
#include "foundation/controls/smallctrls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "foundation/controls/host.h"
#include "foundation/controls/region.h"
#include "platform/msgbox/msgbox.h"

namespace ctl {

// Each end of the selection moves back by one if it lies after the first backslash, as suits a
// single typed one: "ab\c" with the caret at 3 becomes "abc" with the caret at 2. No backslash
// gives nullopt, and the caller leaves the text alone.
std::optional<EditFix> RemoveBackslashes(const QString& text, int selStart, int selEnd) {
  int first = text.indexOf('\\');
  if (first < 0) return std::nullopt;
  EditFix fix{text, selStart, selEnd};
  if (fix.selStart > first && fix.selStart > 0) --fix.selStart;
  if (fix.selEnd > first && fix.selEnd > 0) --fix.selEnd;
  fix.text.remove('\\');
  return fix;
}

// Keys not listed are swallowed, which takes in Ctrl shortcuts such as Ctrl+V, so letters can't be
// typed or pasted by key.
TimeKeyAction TimeEditKey(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return TimeKeyAction::Commit;
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
    case Qt::Key_Colon:
    case Qt::Key_Semicolon:  // the colon key
    case Qt::Key_Period: return TimeKeyAction::Pass;
    default: break;
  }
  // Digits of the main keys and of the keypad, without a command modifier.
  if (key >= Qt::Key_0 && key <= Qt::Key_9 && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
    return TimeKeyAction::Pass;
  return TimeKeyAction::Swallow;
}

namespace {

// A decimal number in the manner of atoi (leading blanks, a sign, digits;
// anything else ends it), saturating far above every limit it is checked against.
int64_t ReadNumber(const std::string& text, size_t from, size_t to) {
  to = std::min(to, text.size());
  size_t i = from;
  while (i < to && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < to && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The cap keeps a long run of digits from overflowing: ten times 2^40 still fits easily into 64
  // bits.
  int64_t value = 0;
  for (; i < to && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT64_C(1) << 40);
  return negative ? -value : value;
}

// A value outside the limit becomes 0; it is not cut down to the limit.
int64_t InRange(int64_t value, int64_t high) { return value < 0 || value > high ? 0 : value; }

}  // namespace

// Missing parts are filled in from the left, so the last number is always the seconds: "90"
// becomes "00:00:90" and "1:30" becomes "00:1:30", both 90000 ms. Only the first digit after the
// point counts: "1:02.57" gives 62500 ms.
int ParseTimeMs(const std::string& input) {
  std::string text = input;
  size_t colon1 = text.find(':');
  if (colon1 == std::string::npos) text = "00:00:" + text;
  else if (text.find(':', colon1 + 1) == std::string::npos) text = "00:" + text;
  colon1 = text.find(':');
  size_t colon2 = text.find(':', colon1 + 1);
  int64_t hours = ReadNumber(text, 0, colon1);
  int64_t minutes = ReadNumber(text, colon1 + 1, colon2);
  int64_t seconds = 0, tenths = 0;
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    if (dot > colon2) seconds = ReadNumber(text, colon2 + 1, dot);
    if (dot + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[dot + 1]))) tenths = text[dot + 1] - '0';
  } else {
    seconds = ReadNumber(text, colon2 + 1, text.size());
  }
  // Each limit equals 99 hours in its own unit, and minutes or seconds above 59 are allowed. The
  // largest sum is 297 hours and 0.9 seconds, 1069200900 ms, which still fits an int.
  seconds = InRange(seconds, 356400);
  minutes = InRange(minutes, 5940);
  hours = InRange(hours, 99);
  return static_cast<int>(((hours * 60 + minutes) * 60 + seconds) * 1000 + tenths * 100);
}

// The clamp comes first, so a state of 2 in a two-state list counts as 1 and goes to 0. Three
// states run 0, 1, 2, 0.
int NextCheckState(int state, bool threeState) {
  int modulo = threeState ? 3 : 2;
  return (std::clamp(state, 0, modulo - 1) + 1) % modulo;
}

int LevelSegments(int percent) { return std::clamp(percent, 0, 100) * 70 / 100; }

// The frame follows the width, but the 70 segments don't: at 4 pixels each from x = 10 they end at
// 290, where the second loop stops. Level 35 lights 10 to 149 and leaves 35 dark tiles from 150.
// The last middle tile may run under the right end piece, which is therefore listed after it.
std::vector<Tile> LevelMeterTiles(int width, int level) {
  std::vector<Tile> tiles{{3019, 0, 0, 16, 30}};
  for (int x = 16; x < width - 16; x += 128) tiles.push_back({3020, x, 0, 128, 30});
  tiles.push_back({3021, width - 16, 0, 16, 30});
  for (int i = 0; i < level; ++i) tiles.push_back({3025, 10 + 4 * i, 10, 4, 9});
  for (int x = 10 + 4 * level; x < 290; x += 4) tiles.push_back({3024, x, 10, 4, 9});
  return tiles;
}

// Counts 0 to 8 show a frame and 9 ends the run. Closing goes 0, 1, 2, 3, 4 and holds 4; opening
// holds 4 for counts 0 to 4, then goes 3, 2, 1, 0.
int AnimeFrameIndex(int count, bool closing) {
  if (count > 8) return -1;
  if (closing) return std::min(count, 4);
  return count <= 3 ? 4 : 8 - count;
}

}  // namespace ctl

// MyEdit

MyEdit::MyEdit(QWidget* parent) : QLineEdit(parent) {
  ctl::UseEditLook(this);
  connect(this, &QLineEdit::textChanged, this, &MyEdit::OnUpdate);
  // textEdited comes before textChanged: the check sees the text as it was.
  connect(this, &QLineEdit::textEdited, this, &MyEdit::OnEdited);
  // Connected after OnUpdate and reads text() rather than the signal's argument, so it stores the
  // text as OnUpdate left it.
  connect(this, &QLineEdit::textChanged, this, [this] { m_accepted = text(); });
}

void MyEdit::SetByteLimit(int maxBytes, std::function<int(const QString&)> bytes) {
  m_maxBytes = std::max(0, maxBytes);
  m_bytes = std::move(bytes);
  m_accepted = text();
}

// An edit over the limit still passes if it doesn't raise the count, so a text that was already
// too long can be shortened. Otherwise the caret goes back by the growth: 5 characters edited to 8
// with the caret at 8 puts it at 5. setText doesn't emit textEdited, so this doesn't call itself.
void MyEdit::OnEdited(const QString& edited) {
  if (!m_bytes) return;
  const int count = m_bytes(edited);
  if (count <= m_maxBytes || count <= m_bytes(m_accepted)) return;
  const QString good = m_accepted;
  const int cursor = cursorPosition() - static_cast<int>(edited.size() - good.size());
  setText(good);
  setCursorPosition(std::max(0, cursor));
}

void MyEdit::OnUpdate() {
  IControlsHost* host = ControlsHost();
  // In the Japanese interface the backslash code is the yen sign.
  if (m_bUpdating || !m_bFilter || (host && host->UiLanguage() == 2)) return;
  int start = hasSelectedText() ? selectionStart() : cursorPosition();
  int end = hasSelectedText() ? start + static_cast<int>(selectedText().size()) : start;
  auto fix = ctl::RemoveBackslashes(text(), start, end);
  if (!fix) return;
  // setText emits textChanged and comes straight back here; the flag stops that inner call.
  m_bUpdating = true;
  setText(fix->text);
  m_bUpdating = false;
  orv::ShowMessageBoxId(13663);
  setFocus();
  // Has to come last, because setText moved the caret to the end.
  setSelection(fix->selStart, fix->selEnd - fix->selStart);
}

// MyTimeEdit

MyTimeEdit::MyTimeEdit(QWidget* parent) : QLineEdit(parent) {
  ctl::UseEditLook(this);
  setContextMenuPolicy(Qt::NoContextMenu);
}

int MyTimeEdit::GetTimeMs() const { return ctl::ParseTimeMs(text().toStdString()); }

void MyTimeEdit::Commit() {
  if (IControlsHost* host = ControlsHost()) host->OnTimeEditChanged(*this);
}

// Enter and Escape are accepted here, so they don't go on to the dialog as its OK or Cancel.
// Escape commits as well and differs only in not selecting the text.
void MyTimeEdit::keyPressEvent(QKeyEvent* event) {
  switch (ctl::TimeEditKey(event->key(), event->modifiers())) {
    case ctl::TimeKeyAction::Pass: QLineEdit::keyPressEvent(event); return;
    case ctl::TimeKeyAction::Commit:
      Commit();
      if (event->key() != Qt::Key_Escape) selectAll();
      event->accept();
      return;
    case ctl::TimeKeyAction::Swallow: event->accept(); return;
  }
}

void MyTimeEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  selectAll();
}

void MyTimeEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Leaving the field commits even without a change, so the host may be told the same time twice,
  // as after Enter.
  Commit();
  deselect();
}

void MyTimeEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  m_focusAtPress = QApplication::focusWidget();
  QLineEdit::mousePressEvent(event);
}

void MyTimeEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  // A click that brought the focus here selects the whole time.
  if (m_focusAtPress != this && !hasSelectedText()) selectAll();
}

void MyTimeEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// CNoMenuEdit

CNoMenuEdit::CNoMenuEdit(QWidget* parent) : QLineEdit(parent) {
  ctl::UseEditLook(this);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void CNoMenuEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  QLineEdit::mousePressEvent(event);
}

void CNoMenuEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// Menus

QAction* TrackPopupMenuAt(QMenu* menu, int x, int y, QWidget* window) {
  if (!menu || !window) return nullptr;
  return menu->exec(window->mapToGlobal(QPoint(x, y)));
}

// MyListBox

MyListBox::MyListBox(QWidget* parent) : QListWidget(parent) { ctl::UseListLook(this); }

void MyListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return QListWidget::mousePressEvent(event);
  QMenu menu(this);
  QAction* rename = menu.addAction(ctl::String(kRenameCommand));
  QPoint pt = event->position().toPoint();
  // Closing the menu without a choice gives null, which never equals the rename action.
  if (TrackPopupMenuAt(&menu, pt.x(), pt.y(), this) == rename) OnRename();
}

void MyListBox::OnRename() {
  if (IControlsHost* host = ControlsHost()) host->RenameListBoxItem(*this);
}

// CCheckListBoxEx

CCheckListBoxEx::CCheckListBoxEx(QWidget* parent) : QListWidget(parent) {
  ctl::UseListLook(this);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

int CCheckListBoxEx::AddString(const QString& text) {
  auto* item = new QListWidgetItem(text, this);
  // The check mark is drawn from the item's state; the box itself decides
  // when it changes, not the view.
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  item->setData(Qt::CheckStateRole, Qt::Unchecked);
  return row(item);
}

int CCheckListBoxEx::GetCheck(int index) const {
  QListWidgetItem* it = item(index);
  if (!it) return 0;
  // Qt numbers partly checked as 1 and checked as 2, the reverse of the states used here, so a
  // plain cast would swap them.
  switch (it->data(Qt::CheckStateRole).toInt()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void CCheckListBoxEx::SetCheck(int index, int state) {
  if (QListWidgetItem* it = item(index))
    it->setData(Qt::CheckStateRole, state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CCheckListBoxEx::SetItemData(int index, qintptr data) {
  if (QListWidgetItem* it = item(index)) it->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

qintptr CCheckListBoxEx::GetItemData(int index) const {
  QListWidgetItem* it = item(index);
  return it ? static_cast<qintptr>(it->data(Qt::UserRole).toLongLong()) : 0;
}

void CCheckListBoxEx::Enable(int index, bool enabled) {
  if (QListWidgetItem* it = item(index))
    it->setFlags(enabled ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}

QRect CCheckListBoxEx::CheckRect(int index) const {
  QListWidgetItem* it = item(index);
  if (!it) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualItemRect(it);
  // The option is filled for the view, not for one item, so the check box has to be requested for
  // the style to give it a place.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

// Under multiple selection the index must be a valid row. Disabled items in the selection keep
// their state.
void CCheckListBoxEx::ApplyCheck(int index, int state) {
  // In a list of several selections a selected item's change goes to every selected item.
  bool multi =
      selectionMode() == QAbstractItemView::MultiSelection || selectionMode() == QAbstractItemView::ExtendedSelection;
  if (multi && item(index)->isSelected()) {
    for (QListWidgetItem* it : selectedItems())
      if (it->flags() & Qt::ItemIsEnabled) SetCheck(row(it), state);
  } else {
    SetCheck(index, state);
  }
}

void CCheckListBoxEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  QPoint pt = event->position().toPoint();
  QListWidgetItem* it = itemAt(pt);
  int index = it ? row(it) : -1;
  bool inCheck = it && CheckRect(index).contains(pt);
  m_nLastX = pt.x();
  m_nLastY = pt.y();
  m_bChecked = inCheck ? 1 : 0;
  if (it && !(it->flags() & Qt::ItemIsEnabled)) return;
  if (!IsAutomatic() || !inCheck) return QListWidget::mousePressEvent(event);
  int state = ctl::NextCheckState(GetCheck(index), IsThreeState());
  bool multi =
      selectionMode() == QAbstractItemView::MultiSelection || selectionMode() == QAbstractItemView::ExtendedSelection;
  // The base class is left out here because its handling of the click could change the selection
  // that has just been checked together.
  if (multi && it->isSelected()) ApplyCheck(index, state);
  else {
    SetCheck(index, state);
    QListWidget::mousePressEvent(event);
  }
  // Sent once with the clicked row, even if several rows changed; a receiver that needs them all
  // has to read them again.
  emit checkChanged(index);
}

void CCheckListBoxEx::keyPressEvent(QKeyEvent* event) {
  int index = currentRow();
  if (event->key() == Qt::Key_Space) {
    m_bChecked = 1;
    if (index < 0) return;
    // A negative m_spaceWarningData turns the warning off; 0 would also match rows without data,
    // since GetItemData returns 0 for them.
    if (m_spaceWarningData >= 0 && GetItemData(index) == m_spaceWarningData) {
      orv::ShowMessageBoxId(10194);
      SetCheck(index, 1);
    }
    if (IsAutomatic() && (item(index)->flags() & Qt::ItemIsEnabled)) {
      ApplyCheck(index, ctl::NextCheckState(GetCheck(index), IsThreeState()));
      emit checkChanged(index);
    }
    return;
  }
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) m_bChecked = 0;
  QListWidget::keyPressEvent(event);
}

// CLevelMeter

CLevelMeter::CLevelMeter() {
  for (int id : {3019, 3020, 3021, 3024, 3025}) m_bitmaps.emplace_back(id, ctl::Bitmap(id));
}

// The meter starts hidden at a nominal size; the caller has to place and show it.
bool CLevelMeter::Create(QWidget* parent) {
  setParent(parent);
  setGeometry(10, 10, 10, 10);
  hide();
  return parent != nullptr;
}

void CLevelMeter::SetLevel(int percent) {
  m_nLevel = ctl::LevelSegments(percent);
  repaint();
}

void CLevelMeter::paintEvent(QPaintEvent*) {
  // Composed off-screen and copied in one step.
  QPixmap buffer(size());
  buffer.fill(Qt::black);
  {
    // The inner block ends this painter before the pixmap is drawn to the widget.
    QPainter p(&buffer);
    ctl::DrawTiles(p, ctl::LevelMeterTiles(width(), m_nLevel), m_bitmaps);
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, buffer);
}

// CAnimeWnd

namespace {
constexpr int kMagenta = 0xFF00FF;
}

CAnimeWnd::CAnimeWnd() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
  // close() in OnTimer also deletes the window, so it must be created with new and not used after
  // the run.
  setAttribute(Qt::WA_DeleteOnClose);
  for (int i = 0; i < 5; ++i) m_frames[i] = ctl::NamedBitmapImage("IDB_S_ANIME" + std::to_string(i + 1));
  m_timer.setInterval(kPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, &CAnimeWnd::OnTimer);
}

void CAnimeWnd::Start(QWidget* target, QPoint targetPos, bool closing) {
  m_target = target;
  m_targetPos = targetPos;
  m_bClosing = closing;
  m_nCount = 0;
  m_timer.start();
}

// Every tick shows one frame, and the tenth ends the run: closing asks the host for the main
// window, opening places, enables and shows the target.
void CAnimeWnd::OnTimer() {
  int frame = ctl::AnimeFrameIndex(m_nCount, m_bClosing);
  if (frame < 0) {
    m_timer.stop();
    if (m_bClosing) {
      if (IControlsHost* host = ControlsHost()) host->ShowMainWindow();
    } else if (m_target) {
      m_target->move(m_targetPos);
      QImage back = ctl::NamedBitmapImage("IDB_S_BACK");
      if (!back.isNull()) m_target->resize(back.size());
      m_target->setEnabled(true);
      m_target->show();
    }
    close();
    return;
  }
  m_nFrame = frame;
  if (auto region = CreateRegionFromBitmap(m_frames[frame], kMagenta)) setMask(*region);
  // Shown only after the first mask is set, so the bare rectangle doesn't appear.
  if (m_nCount == 0) show();
  repaint();
  ++m_nCount;
}

void CAnimeWnd::paintEvent(QPaintEvent*) {
  if (m_nFrame < 0 || m_frames[m_nFrame].isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, m_frames[m_nFrame]);
}
