/*
 * Offers the recording formats as check boxes and turns the ticks into a bit set and a default
 * kind. Prepare only stores the starting values, so it has to come before the dialog runs, when
 * OnInitDialog copies them to the boxes. OnOK writes the answer into the same members, which the
 * getters then return.
 */
#include "operations/dialogs/codec_choice_dlg.h"

#include <QApplication>
#include <QCloseEvent>

#include "media/card/voice_info.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kTemplate = 112;
constexpr int kBoxG726 = 234, kBoxAdpcm2 = 233, kBoxTrc = 236;
constexpr int kFirstStartNote = 354, kFocusSink = 352;
constexpr int kMsgNoneChosen = 10150;
}  // namespace

// Compares bits as a whole: 4 gives TRC, but 5 (ADPCM2 and TRC) matches no case and hands back
// previousKind.
int codec_choice::DefaultKindFor(int bits, int previousKind) {
  switch (bits) {
    case 1: return kCodecAdpcm2;
    case 2: return kCodecG726;
    case 4: return kCodecTrc;
    default: return previousKind;
  }
}

CCodecChoiceDlg::CCodecChoiceDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  // Three boxes 28 apart leave y at 104, so the note starts at 108 and the dialog is 210 high.
  int y = 20;
  for (auto [box, id] : {std::pair{&m_adpcm2, kBoxAdpcm2}, {&m_g726, kBoxG726}, {&m_trc, kBoxTrc}}) {
    box->setParent(this);
    box->setText(ctl::DialogText(kTemplate, id));
    ctl::SetCtrlId(box, id);
    box->move(28, y);
    box->adjustSize();
    y += 28;
  }
  m_firstStartNote.setParent(this);
  ctl::SetCtrlId(&m_firstStartNote, kFirstStartNote);
  m_firstStartNote.setText(ctl::DialogText(kTemplate, kFirstStartNote));
  m_firstStartNote.setWordWrap(true);
  m_firstStartNote.setGeometry(28, y + 4, 300, 40);
  m_firstStartNote.hide();
  m_focusSink.setParent(this);
  ctl::SetCtrlId(&m_focusSink, kFocusSink);
  // ClickFocus keeps this one-pixel label out of the Tab order.
  m_focusSink.setFocusPolicy(Qt::ClickFocus);
  m_focusSink.setGeometry(0, 0, 1, 1);
  setFixedSize(360, y + 50 + 56);
}

void CCodecChoiceDlg::Prepare(int useCodec, int defaultKind, bool firstStart) {
  m_nUseCodec = useCodec;
  m_nDefaultKind = defaultKind;
  m_bFirstStart = firstStart;
}

QCheckBox* CCodecChoiceDlg::Box(int id) {
  switch (id) {
    case kBoxG726: return &m_g726;
    case kBoxAdpcm2: return &m_adpcm2;
    case kBoxTrc: return &m_trc;
    default: return nullptr;
  }
}

bool CCodecChoiceDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  if (m_bFirstStart)
    m_ok.PlaceCentered();
  else
    m_ok.PlaceFromRight(2);
  m_adpcm2.setChecked(m_nUseCodec & 1);
  m_g726.setChecked(m_nUseCodec & 2);
  m_trc.setChecked(m_nUseCodec & 4);
  if (m_bFirstStart) {
    m_cancel.hide();
    m_firstStartNote.show();
    setWindowFlag(Qt::WindowCloseButtonHint, false);
  }
  return true;
}

// An empty choice returns before the members change and the dialog stays open. G.726 with TRC
// gives 2 + 4 = 6, which keeps the default kind.
void CCodecChoiceDlg::OnOK() {
  int bits = (m_g726.isChecked() ? 2 : 0) | (m_adpcm2.isChecked() ? 1 : 0) | (m_trc.isChecked() ? 4 : 0);
  if (bits == 0) {
    orv::ShowMessageBoxId(kMsgNoneChosen, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_nUseCodec = bits;
  m_nDefaultKind = codec_choice::DefaultKindFor(bits, m_nDefaultKind);
  EndDialog(IDOK);
}

void CCodecChoiceDlg::OnCancel() {
  // At the first start only OK ends the dialog: Escape and Close would
  // leave no choice, and the program would ask again at every start.
  if (m_bFirstStart) return;
  EndDialog(IDCANCEL);
}

void CCodecChoiceDlg::closeEvent(QCloseEvent* event) {
  if (m_bFirstStart) {
    event->ignore();
    return;
  }
  MyDialog::closeEvent(event);
}

// Takes the focus off OK or Cancel once the mouse moves; a focused check box keeps it.
void CCodecChoiceDlg::OnMouseMove(QMouseEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == &m_ok || focus == &m_cancel) m_focusSink.setFocus();
  MyDialog::OnMouseMove(event);
}
