#include "operations/waveedit/wave_edit_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/controls/smallctrls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/waveedit/wave_view.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace waveedit {

namespace {
QString Text(int id) { return QString::fromStdString(orv::LoadStr(id)); }
}  // namespace

CWaveEditDlg::CWaveEditDlg(QWidget* parent) : QDialog(parent), m_engine(std::make_unique<CWaveEditor>()) {
  setWindowTitle(Text(10390));
  setSizeGripEnabled(true);
  setMinimumSize(680, 488);
  resize(680, 488);
  setStyleSheet(QStringLiteral("CWaveEditDlg, waveedit--CWaveEditDlg { background: rgb(141,155,222); }"));
  m_engine->SetHost(this);
  auto readInt = [](int id) { return std::atoi(orv::LoadStr(id).c_str()); };
  auto readDouble = [](int id) { return std::atof(orv::LoadStr(id).c_str()); };
  m_engine->SetTuning(readInt(10372), readInt(10473), readDouble(10373), readDouble(10510), readDouble(10511));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 7, 6, 6);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("timeDisplay"));
  m_title->setStyleSheet(QStringLiteral("background: rgb(0,13,77); color: white; padding: 4px;"));
  outer->addWidget(m_title);

  auto* top = new QHBoxLayout;
  top->addWidget(AddButton(kSave, 10483, [this] { m_engine->Save(); }));
  top->addWidget(AddButton(kCut, 10360, [this] { m_engine->Cut(); }));
  top->addWidget(AddButton(kCopy, 10361, [this] { m_engine->CopySelection(); }));
  top->addWidget(AddButton(kPaste, 10362, [this] { m_engine->Paste(); }));
  top->addWidget(AddButton(kTrim, 10377, [this] { m_engine->Trim(); }));
  top->addWidget(AddButton(kUndo, 10480, [this] { m_engine->Undo(); }));
  top->addWidget(AddButton(kRevert, 10363, [this] { m_engine->Revert(); }));
  top->addStretch(1);
  top->addWidget(AddButton(kZoomIn, 10364, [this] { m_engine->ZoomIn(); }));
  top->addWidget(AddButton(kZoomOut, 10365, [this] { m_engine->ZoomOut(); }));
  top->addWidget(AddButton(kVZoomIn, 10366, [this] { m_engine->VZoomIn(); }));
  top->addWidget(AddButton(kVZoomOut, 10367, [this] { m_engine->VZoomOut(); }));
  top->addWidget(AddButton(kFitAll, 10368, [this] { m_engine->FitAll(); }));
  outer->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* channels = new QVBoxLayout;
  channels->addWidget(AddButton(kRightOnly, 10604, [this] { m_engine->ToggleRightOnly(); }));
  channels->addStretch(1);
  channels->addWidget(AddButton(kLeftOnly, 10605, [this] { m_engine->ToggleLeftOnly(); }));
  Button(kRightOnly)->setCheckable(true);
  Button(kLeftOnly)->setCheckable(true);
  middle->addLayout(channels);
  m_view = new CWaveView(*m_engine, this);
  middle->addWidget(m_view, 1);
  outer->addLayout(middle, 1);
  connect(m_view, &CWaveView::SelectionChanged, this, [this] { Refresh(); });

  m_scroll = new QScrollBar(Qt::Horizontal, this);
  m_scroll->setRange(0, 1000);
  m_scroll->setSingleStep(10);
  outer->addWidget(m_scroll);
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int pos) {
    if (m_bUpdating) return;
    m_engine->SetScrollFromPos(pos, true);
    Refresh();
  });

  auto* bottom = new QGridLayout;
  int column = 0;
  for (auto [id, caption] : {std::pair{kStartEdit, 10374}, {kEndEdit, 10375}, {kLengthEdit, 10376}}) {
    auto* label = new QLabel(Text(caption), this);
    label->setStyleSheet(QStringLiteral("color: white;"));
    auto* edit = new MyTimeEdit(this);
    edit->setMaxLength(20);
    edit->setFixedWidth(90);
    edit->setObjectName(QString::number(id));
    edit->installEventFilter(this);
    m_edits[id] = edit;
    bottom->addWidget(label, 0, column);
    bottom->addWidget(edit, 1, column++);
  }
  bottom->setColumnStretch(column++, 1);
  bottom->addWidget(AddButton(kGainUp, 10507, [this] { m_engine->GainUp(); }), 1, column++);
  bottom->addWidget(AddButton(kGainDown, 10508, [this] { m_engine->GainDown(); }), 1, column++);
  outer->addLayout(bottom);

  auto* transport = new QHBoxLayout;
  // Playback in the editor is not wired to the player yet: its buttons stay off.
  for (auto [id, textId] : {std::pair{kStop, 10060}, {kPlay, 10061}, {kPause, 10062}})
    transport->addWidget(AddButton(id, textId, [] {}));
  transport->addStretch(1);
  transport->addWidget(AddButton(kClose, 10399, [this] { reject(); }));
  outer->addLayout(transport);

  // Accelerators. A time edit with the focus keeps Ctrl+C, Ctrl+X and
  // Ctrl+V for its own text (the line edit claims its standard keys).
  auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, [action] { action(); });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_engine->SelectAll(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { m_engine->CopySelection(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_C), [this] { m_engine->CopySelection(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_X), [this] { m_engine->Cut(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_T), [this] { m_engine->Cut(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_V), [this] { m_engine->Paste(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_P), [this] { m_engine->Paste(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_engine->Save(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { m_engine->Undo(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), [this] { m_engine->Undo(); });
  Refresh();
}

CWaveEditDlg::~CWaveEditDlg() {
  m_engine->SetHost(nullptr);
  m_engine->Close(true);
}

QAbstractButton* CWaveEditDlg::AddButton(int id, int textId, std::function<void()> action) {
  auto* b = new QToolButton(this);
  QString text = Text(textId);
  b->setText(text.section(QStringLiteral(" ("), 0, 0));  // the keys show in the tooltip only
  b->setToolTip(text);
  b->setObjectName(QString::number(id));
  b->setAutoRaise(false);
  connect(b, &QToolButton::clicked, this, [this, action] {
    action();
    Refresh();
  });
  m_buttons[id] = b;
  return b;
}

QAbstractButton* CWaveEditDlg::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

QLineEdit* CWaveEditDlg::TimeEdit(int id) const {
  auto it = m_edits.find(id);
  return it == m_edits.end() ? nullptr : it->second;
}

bool CWaveEditDlg::OpenFile(const std::string& workCopy, const std::string& itemPath, const std::string& title) {
  m_engine->SetItemPath(itemPath);
  m_engine->SetTitle(title);
  if (!m_engine->Open(workCopy)) return false;
  bool stereo = m_engine->Wave().Channels() == 2;
  Button(kRightOnly)->setVisible(stereo);
  Button(kLeftOnly)->setVisible(stereo);
  Refresh();
  return true;
}

void CWaveEditDlg::Refresh() {
  m_bUpdating = true;
  const CWaveEditor& e = *m_engine;
  WaveButtons b = e.Buttons();
  bool open = e.IsOpen();
  std::pair<int, bool> states[] = {
      {kSave, open && e.Modified()}, {kCut, b.cut},          {kCopy, b.copy},       {kPaste, b.paste},
      {kTrim, b.trim},               {kUndo, b.undo},        {kRevert, b.revert},   {kZoomIn, b.zoomIn},
      {kZoomOut, b.zoomOut},         {kVZoomIn, b.vzoomIn},  {kVZoomOut, b.vzoomOut}, {kFitAll, b.fitAll},
      {kGainUp, b.gainUp},           {kGainDown, b.gainDown}, {kRightOnly, open},   {kLeftOnly, open},
      {kStop, false},                {kPlay, false},         {kPause, false},       {kClose, true}};
  for (auto [id, on] : states) Button(id)->setEnabled(on);
  Button(kRightOnly)->setChecked(e.ChannelModeNow() == kRightOnly);
  Button(kLeftOnly)->setChecked(e.ChannelModeNow() == kLeftOnly);
  Button(kCut)->setToolTip(Text(e.ChannelModeNow() ? 10488 : 10360));
  // The bar's positions run 0..1000 with the page inside them.
  m_scroll->setRange(0, std::max(0, 1000 - e.ScrollPage()));
  m_scroll->setPageStep(std::max(1, e.ScrollPage()));
  m_scroll->setValue(e.ScrollPos());
  int64_t tenths = e.IsOpen() ? (e.DurationMs() + 50) / 100 : 0;
  m_title->setText(QStringLiteral("%1   %2 / %3")
                       .arg(QString::fromStdString(e.Title()),
                            QString::fromStdString(CWaveEditor::FormatTime(e.FramesToMs(e.Cursor()))),
                            QString::fromStdString(CWaveEditor::FormatTime(tenths * 100))));
  ShowSelectionTimes();
  m_bUpdating = false;
  m_view->update();
}

void CWaveEditDlg::ShowSelectionTimes() {
  if (!m_engine->IsOpen()) return;
  int64_t s = m_engine->FramesToMs(m_engine->SelStart()), e = m_engine->FramesToMs(m_engine->SelStop());
  for (auto [id, ms] : {std::pair{kStartEdit, s}, {kEndEdit, e}, {kLengthEdit, e - s}})
    if (!m_edits[id]->hasFocus()) m_edits[id]->setText(QString::fromStdString(CWaveEditor::FormatTime(ms)));
}

void CWaveEditDlg::OnTimeCommitted(int which) {
  auto ms = [this](int id) { return static_cast<int64_t>(static_cast<MyTimeEdit*>(m_edits[id])->GetTimeMs()); };
  int64_t s = ms(kStartEdit), e = ms(kEndEdit), l = ms(kLengthEdit);
  m_engine->SetSelectionFromTimes(which, s, e, l);
  for (auto [id, v] : {std::pair{kStartEdit, s}, {kEndEdit, e}, {kLengthEdit, l}})
    m_edits[id]->setText(QString::fromStdString(CWaveEditor::FormatTime(v)));
  Refresh();
}

bool CWaveEditDlg::eventFilter(QObject* watched, QEvent* event) {
  for (auto [id, edit] : m_edits) {
    if (watched != edit) continue;
    int which = id == kStartEdit ? 1 : id == kEndEdit ? 2 : 3;
    if (event->type() == QEvent::FocusOut) {
      OnTimeCommitted(which);
    } else if (event->type() == QEvent::KeyPress) {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        OnTimeCommitted(which);
        return key == Qt::Key_Escape;  // Escape does not close the window from an edit
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CWaveEditDlg::reject() {
  if (!m_engine->QueryClose()) return;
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
  return orv::ShowMessageBoxText(id, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CWaveEditDlg::AskSaveName(std::string& name) {
  if (m_prompt) return m_prompt(name);
  // The name prompt proposes the first free numbered name beside the file.
  CSave2Dialog dlg(this);
  dlg.SetFolder(std::filesystem::path(m_engine->ItemPath()).parent_path().string());
  dlg.SetFileName(name);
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

void CWaveEditDlg::FileSaved(const std::string& path) { emit Saved(QString::fromStdString(path)); }

}  // namespace waveedit
