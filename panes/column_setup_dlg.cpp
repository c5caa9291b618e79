/*
 * Lets the user choose which columns of a list show and in what order. The checklist is filled
 * from the owner's columns in display order, and each row's item data carries the column's index,
 * which ties the row to its column through moves. Moves, checks and defaults change just the
 * checklist; OnOK writes widths, orders and positions back and has the owner rebuild. A column's
 * width also tells its visibility: a negative width means hidden, so 120 is kept as -120 until the
 * column is shown again.
 */
#include "panes/column_setup_dlg.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int IDC_CHECKLIST = 326;
constexpr int IDC_NOTE = 327;
constexpr int IDC_UP = 1185;
constexpr int IDC_DOWN = 1180;
constexpr int IDC_DEFAULTS = 2025;
// The dialog's width when its title is short; a longer title widens it,
// and the list with it.
constexpr int kWidth = 340;
constexpr int kListWidth = 236;
constexpr int kMoveX = 268;
}  // namespace

CColumnSetupDlg::CColumnSetupDlg(int mode, IColumnOwner& list, QWidget* parent)
    : MyDialog(122, parent),
      m_nMode(mode),
      m_owner(list),
      m_list(new CCheckListBoxEx(this)),
      m_up(new CSkinButton(IDC_UP, this)),
      m_down(new CSkinButton(IDC_DOWN, this)),
      m_defaults(new CSkinButton(IDC_DEFAULTS, this)),
      m_ok(new CSkinButton(IDC_SKIN_OK, this)),
      m_cancel(new CSkinButton(IDC_SKIN_CANCEL, this)),
      m_note(new QLabel(this)),
      m_timer(new QTimer(this)) {
  ctl::SetCtrlId(m_list, IDC_CHECKLIST);
  // The dialog refuses unchecking its mandatory column itself, once, for
  // either kind of list.
  m_list->SetSpaceWarningData(-1);
  ctl::SetCtrlId(m_note, IDC_NOTE);
  resize(kWidth, 340);
  m_list->setGeometry(16, 16, kListWidth, 246);
  m_note->setGeometry(16, 266, kWidth - 32, 20);
  connect(m_list, &CCheckListBoxEx::checkChanged, this, &CColumnSetupDlg::OnCheckChanged);
  connect(m_list, &QListWidget::currentRowChanged, this, &CColumnSetupDlg::UpdateButtons);
  connect(m_up, &QAbstractButton::clicked, this, &CColumnSetupDlg::OnMoveUp);
  connect(m_down, &QAbstractButton::clicked, this, &CColumnSetupDlg::OnMoveDown);
  connect(m_defaults, &QAbstractButton::clicked, this, &CColumnSetupDlg::OnDefaults);
  m_timer->setInterval(500);
  connect(m_timer, &QTimer::timeout, this, &CColumnSetupDlg::OnTimer);
}

CColumnSetupDlg::~CColumnSetupDlg() = default;

bool CColumnSetupDlg::OnInitDialog() {
  const int title = m_nMode == 0 ? 10418 : m_nMode == 1 ? 10419 : m_nMode == 3 ? 10502 : 10420;
  setWindowTitle(ctl::String(title));
  // The whole title shows in the window's frame: what it needs beyond the
  // usual width goes to the list.
  const int extra = std::max(0, TitleWidth() - kWidth);
  // A title needing 400 pixels gives an extra of 60: the dialog becomes 400 wide, the list 296,
  // and the move buttons start at 328. A shorter title gives 0, so the dialog never goes below
  // kWidth.
  resize(kWidth + extra, height());
  m_list->resize(kListWidth + extra, m_list->height());
  m_note->resize(kWidth - 32 + extra, m_note->height());
  m_defaults->PlaceFromRight(1);
  m_cancel->PlaceFromRight(2);
  m_ok->PlaceFromRight(3);
  m_up->LoadBitmapsForId(kMoveX + extra, 90);
  m_down->LoadBitmapsForId(kMoveX + extra, 90 + 46);
  m_up->setEnabled(false);
  m_down->setEnabled(false);

  // The columns in display order; a recordings list's number column is
  // always first and not offered.
  std::vector<ListColumn>& columns = m_owner.Columns();
  const int first = IsWaveList() ? 0 : 1;
  const int count = static_cast<int>(columns.size());
  // Looks for one order value at a time, so the rows come out in display order. A column whose
  // order lies outside first to count - 1 gets no row.
  for (int order = first; order < count; ++order) {
    for (int c = 0; c < count; ++c) {
      if (columns[c].order != order) continue;
      int row = m_list->AddString(columns[c].title);
      m_list->SetItemData(row, c);
      m_list->SetCheck(row, columns[c].width >= 0 ? 1 : 0);
    }
  }
  if (m_nMode == 2) m_note->setText(ctl::String(10417));
  m_timer->start();
  UpdateButtons();
  return true;
}

// Searches by item data, not by a fixed row, because the mandatory column may have been moved up
// or down.
void CColumnSetupDlg::OnTimer() {
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->GetItemData(row) == MandatoryColumn()) m_list->SetCheck(row, 1);
}

void CColumnSetupDlg::OnCheckChanged(int) {
  const int row = m_list->currentRow();
  if (row >= 0 && m_list->GetItemData(row) == MandatoryColumn() && m_list->LastChangeWasCheck()) {
    orv::ShowMessageBoxId(10194);
    m_list->SetCheck(row, 1);
  }
  UpdateButtons();
}

// Exchanges the contents of two rows, not the items, so the current row stays behind and the
// callers must move it along. The column index has to travel with the text and the check, or OnOK
// would apply a row's settings to the wrong column.
void CColumnSetupDlg::Swap(int a, int b) {
  QString textA = m_list->item(a)->text(), textB = m_list->item(b)->text();
  int dataA = m_list->GetItemData(a), dataB = m_list->GetItemData(b);
  int checkA = m_list->GetCheck(a), checkB = m_list->GetCheck(b);
  m_list->item(a)->setText(textB);
  m_list->item(b)->setText(textA);
  m_list->SetItemData(a, dataB);
  m_list->SetItemData(b, dataA);
  m_list->SetCheck(a, checkB);
  m_list->SetCheck(b, checkA);
}

void CColumnSetupDlg::OnMoveUp() {
  const int row = m_list->currentRow();
  if (row <= 0) return;
  Swap(row, row - 1);
  m_list->setCurrentRow(row - 1);
  UpdateButtons();
}

void CColumnSetupDlg::OnMoveDown() {
  const int row = m_list->currentRow();
  if (row < 0 || row + 1 >= m_list->count()) return;
  Swap(row, row + 1);
  m_list->setCurrentRow(row + 1);
  UpdateButtons();
}

// Lists the columns in logical order with the last one unchecked. Of the 8 wave columns, row 7
// holds column 7, unchecked; a recordings list starts at column 1, so its row 0 holds column 1.
void CColumnSetupDlg::FillDefaults() {
  m_list->clear();
  const int first = IsWaveList() ? 0 : 1;
  const int count = IsWaveList() ? 8 : kVoiceColumnCount;
  std::vector<QString> titles = panes::SplitCommaList(ctl::String(IsWaveList() ? 10244 : 10243), count);
  for (int c = first; c < count; ++c) {
    int row = m_list->AddString(titles[c]);
    m_list->SetItemData(row, c);
    m_list->SetCheck(row, c + 1 < count ? 1 : 0);
  }
}

void CColumnSetupDlg::OnDefaults() {
  FillDefaults();
  m_up->setEnabled(false);
  m_down->setEnabled(false);
  UpdateButtons();
}

void CColumnSetupDlg::UpdateButtons() {
  const int row = m_list->currentRow();
  const int count = m_list->count();
  m_up->setEnabled(row > 0);
  m_down->setEnabled(row >= 0 && row + 1 < count);
  const int first = IsWaveList() ? 0 : 1;
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    // The list is at its defaults when row i holds column i + first and just the last row is
    // unchecked. This must agree with FillDefaults, or the defaults button would stay enabled
    // right after its use.
    if (m_list->GetItemData(i) != i + first || (!last && !m_list->GetCheck(i)) || (last && m_list->GetCheck(i)))
      changed = true;
  }
  m_defaults->setEnabled(changed);
}

void CColumnSetupDlg::OnOK() {
  std::vector<ListColumn>& columns = m_owner.Columns();
  const int first = IsWaveList() ? 0 : 1;
  int shown = 0;
  if (!IsWaveList()) {
    ListColumn& number = columns[0];
    // The number column has no row in the checklist, so it is made visible here and takes position
    // 0; the shown rows count on from 1.
    if (number.width < 0) number.width = -number.width;
    if (number.width == 0) number.width = 40;
    number.order = 0;
    number.position = shown++;
  }
  for (int row = 0; row < m_list->count(); ++row) {
    const int c = m_list->GetItemData(row);
    if (c < 0 || c >= static_cast<int>(columns.size())) continue;
    ListColumn& column = columns[c];
    const bool show = m_list->GetCheck(row) == 1;
    // A column hidden when it was 0 wide (kept as -1) comes back at the default width.
    if (show && column.width < 0) column.width = column.width == -1 ? 0 : -column.width;
    if (!show && column.width >= 0) column.width = column.width ? -column.width : -1;
    // The order counts hidden columns too, the position just the shown ones. In the WAV list, rows
    // shown, hidden, shown get orders 0, 1, 2 and positions 0, -1, 1, so the hidden column keeps
    // its place for later.
    column.order = row + first;
    if (show) {
      if (column.width == 0) column.width = 80;
      column.position = shown++;
    } else {
      column.position = -1;
    }
  }
  m_owner.RebuildColumns();
  m_timer->stop();
  EndDialog(IDOK);
}
