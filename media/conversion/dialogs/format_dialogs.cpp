/*
 * Runs the modal dialogs that ask for a target format, for export rates and a file name, or for a
 * go-ahead before TRC is written. CConversionDialogs builds a dialog on the stack, hands it the
 * engine's inputs, runs it and copies the result out. The inputs must be set before the dialog
 * initializes, because OnInitDialog turns them into enabled controls and preselections. One table,
 * kRadios, ties radio ids, formats and codec bits together for both format dialogs; the rate
 * dialog relies on its entry texts and OfferedRates sharing one order.
 */
#include "media/conversion/dialogs/format_dialogs.h"

#include <algorithm>

#include <QApplication>

#include "foundation/controls/skinmsgbox.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "platform/msgbox/msgbox.h"

namespace {

constexpr int kFormatTemplate = 103, kFormat2Template = 11338, kRateTemplate = 130;
constexpr int kRadioAdpcm2 = 316, kRadioG726 = 317, kRadioSame = 318, kRadioTrc = 320;
constexpr int kFocusSink = 356;
constexpr int kNameEdit = 267;
constexpr int kNameHeight = 24;
constexpr int kMsgManyFiles = 10049;  // shown in place of a name when several files are exported
constexpr int kMsgNoName = 10181;

// The radios with their formats and the "Use Codec" bit that enables them
// (0: always enabled).
struct RadioSpec {
  int id, format, bit;
};
// The order here is also the order of the radios from top to bottom. The bits combine: a mask of 3
// enables ADPCM2 (1) and G.726 (2) but not TRC (4).
constexpr RadioSpec kRadios[] = {
    {kRadioAdpcm2, kCodecAdpcm2, 1}, {kRadioG726, kCodecG726, 2}, {kRadioTrc, kCodecTrc, 4}, {kRadioSame, kCodecSameAsSource, 0}};

}  // namespace

namespace convdlg {

int RadioForFormat(int format) {
  for (const RadioSpec& r : kRadios)
    if (r.format == format) return r.id;
  return 0;
}

int FormatForRadio(int radioId) {
  for (const RadioSpec& r : kRadios)
    if (r.id == radioId) return r.format;
  // Not 0 as in RadioForFormat, because 0 is the format of ADPCM2.
  return -1;
}

// CRateDlg::OnOK uses the index picked among these texts on OfferedRates(slot), so adding,
// dropping or moving an entry here needs the same change there. The vectors are static, which
// keeps the returned reference valid.
const std::vector<QString>& RateEntryTexts(int slot) {
  static const std::vector<QString> lp{" 8KHz 16bit"}, sp{"11KHz 16bit", " 8KHz 16bit"},
      hq{"22KHz 16bit", "16KHz 16bit", "11KHz 16bit"}, fq{"22KHz 16bit", "16KHz 16bit", "11KHz 16bit", "8KHz 16bit"};
  switch (slot) {
    case kRateLP: return lp;
    case kRateSP: return sp;
    case kRateHQ: return hq;
    default: return fq;
  }
}

int RateComboId(int slot) {
  switch (slot) {
    case kRateLP: return 240;
    case kRateSP: return 241;
    case kRateHQ: return 243;
    default: return 239;
  }
}

}  // namespace convdlg

// Format dialogs.

CFormatDlgBase::CFormatDlgBase(int templateId, bool withSameKind, QWidget* parent)
    : MyDialog(templateId, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  int y = 20;
  for (const RadioSpec& choice : kRadios) {
    // A skipped radio does not advance y, so no gap is left, and Radio(318) is null in that
    // dialog.
    if (choice.format == kCodecSameAsSource && !withSameKind) continue;
    auto* radio = new QRadioButton(ctl::DialogText(templateId, choice.id), this);
    ctl::SetCtrlId(radio, choice.id);
    radio->move(28, y);
    radio->adjustSize();
    y += 26;
    int format = choice.format;
    connect(radio, &QRadioButton::clicked, this, [this, format] { Choose(format); });
    m_radios.emplace_back(choice.id, radio);
  }
  m_focusSink.setParent(this);
  ctl::SetCtrlId(&m_focusSink, kFocusSink);
  m_focusSink.setFocusPolicy(Qt::ClickFocus);
  m_focusSink.setGeometry(0, 0, 1, 1);
  // Wide enough for the whole title in the window's frame, never narrower
  // than 300.
  setFixedSize(std::max(300, TitleWidth()), y + 20 + 46);
}

QRadioButton* CFormatDlgBase::Radio(int id) {
  for (auto& [radioId, radio] : m_radios)
    if (radioId == id) return radio;
  return nullptr;
}

// Sets the starting state from m_nUseCodec, so SetUseCodec has to come first. The derived dialogs
// call this before they preselect, since it clears the choice.
bool CFormatDlgBase::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  for (auto& [id, radio] : m_radios) {
    // Qt does not let a checked auto-exclusive radio be unchecked on its own, so exclusivity is
    // lifted for the reset and then restored.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
    int bit = 0;
    for (const RadioSpec& choice : kRadios)
      if (choice.id == id) bit = choice.bit;
    radio->setEnabled(bit == 0 || (m_nUseCodec & bit));
  }
  // Nothing is chosen until a radio is: OK waits for it.
  m_nFormat = -1;
  m_ok.setEnabled(false);
  return true;
}

// Serves radio clicks and preselection alike. setChecked does not emit clicked, so the call below
// does not lead back into Choose.
void CFormatDlgBase::Choose(int format) {
  if (QRadioButton* radio = Radio(convdlg::RadioForFormat(format))) radio->setChecked(true);
  m_nFormat = format;
  m_ok.setEnabled(format >= 0);
}

void CFormatDlgBase::OnOK() {
  if (m_nFormat < 0) return;  // Return with no format chosen does nothing
  MyDialog::OnOK();
}

void CFormatDlgBase::OnMouseMove(QMouseEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == &m_ok || focus == &m_cancel) m_focusSink.setFocus();
  MyDialog::OnMouseMove(event);
}

CFormatSelectDlg::CFormatSelectDlg(QWidget* parent) : CFormatDlgBase(kFormatTemplate, true, parent) {}

bool CFormatSelectDlg::OnInitDialog() {
  CFormatDlgBase::OnInitDialog();
  Choose(kCodecSameAsSource);
  return true;
}

CFormatSelect2Dlg::CFormatSelect2Dlg(QWidget* parent) : CFormatDlgBase(kFormat2Template, false, parent) {}

bool CFormatSelect2Dlg::OnInitDialog() {
  CFormatDlgBase::OnInitDialog();
  if (m_bPreset) {
    // The result is negative when there is no codec to start on, as with a mask of 0; the dialog
    // then keeps no choice and OK stays disabled.
    int format = PresetTargetFormat(m_nUseCodec, m_bNonIc);
    if (format >= 0) Choose(format);
  }
  return true;
}

// Rate dialog.

CRateDlg::CRateDlg(QWidget* parent)
    : MyDialog(kRateTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  // Top to bottom as the modes are usually read: LP, SP, HQ, FQ.
  int y = 20;
  for (int slot : {kRateLP, kRateSP, kRateHQ, kRateFQ}) {
    int id = convdlg::RateComboId(slot);
    QLabel& label = m_labels[static_cast<size_t>(slot)];
    label.setParent(this);
    label.setText(ctl::DialogText(kRateTemplate, id));
    label.setGeometry(24, y + 3, 90, 20);
    QComboBox& combo = m_combos[static_cast<size_t>(slot)];
    combo.setParent(this);
    ctl::SetCtrlId(&combo, id);
    combo.setGeometry(120, y, 150, 24);
    y += 32;
  }
  m_nameLabel.setParent(this);
  m_nameLabel.setText(ctl::DialogText(kRateTemplate, kNameEdit));
  m_nameLabel.setGeometry(24, y + 3, 90, 20);
  m_name.setParent(this);
  ctl::SetCtrlId(&m_name, kNameEdit);
  m_name.setGeometry(120, y, 250, kNameHeight);
  // Several files take names of their own: the note saying so is longer than
  // the name box, so it stands there wrapped, never cut.
  m_manyNote.setParent(this);
  m_manyNote.setWordWrap(true);
  m_manyNote.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_manyNote.setGeometry(124, y + 3, 246, kNameHeight);
  m_manyNote.hide();
  setFixedSize(400, y + 36 + 56);
}

bool CRateDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  for (int slot = 0; slot < 4; ++slot) {
    QComboBox& combo = m_combos[static_cast<size_t>(slot)];
    combo.clear();
    for (const QString& text : convdlg::RateEntryTexts(slot)) combo.addItem(text);
    combo.setCurrentIndex(DefaultRateEntry(slot));
    combo.setEnabled(m_request.present[static_cast<size_t>(slot)] != 0);
  }
  const bool one = m_request.rowCount == 1;
  m_name.setReadOnly(!one);
  m_name.setText(one ? QString::fromStdString(m_request.proposedName) : ctl::String(kMsgManyFiles));
  m_name.setEnabled(one);
  m_name.setVisible(one);
  // The note needs its text before heightForWidth is asked below, since the height follows from
  // how that text wraps.
  m_manyNote.setText(m_name.text());
  m_manyNote.setVisible(!one);
  // The dialog grows by the note's extra lines; the buttons stay below it.
  const int noteHeight = one ? kNameHeight : std::max(kNameHeight, m_manyNote.heightForWidth(m_manyNote.width()));
  m_manyNote.resize(m_manyNote.width(), noteHeight);
  // The name row is at y = 148, so a note of one line gives 148 + 36 + 56 + 24 - 24 = 240, the
  // constructor's height; a note 48 high gives 264.
  setFixedSize(width(), m_name.y() + 36 + 56 + noteHeight - kNameHeight);
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  return true;
}

// Reads the disabled boxes too, so slots absent from the selection still deliver their preselected
// rate. Rates are stored before the name is checked; when a name is refused the dialog stays open
// and the next OK stores them again.
void CRateDlg::OnOK() {
  for (int slot = 0; slot < 4; ++slot) {
    int entry = m_combos[static_cast<size_t>(slot)].currentIndex();
    const std::vector<int>& rates = OfferedRates(slot);
    // A box with no current entry gives -1; its slot then keeps what m_choice already holds.
    if (entry < 0 || entry >= static_cast<int>(rates.size())) continue;
    m_choice.rates[static_cast<size_t>(slot)] = rates[static_cast<size_t>(entry)];
    m_choice.bits[static_cast<size_t>(slot)] = 16;
  }
  if (m_request.rowCount != 1) {
    EndDialog(IDOK);
    return;
  }
  std::string name = m_name.text().toStdString();
  if (!IsAllSpaces(name)) {
    m_choice.name = name;
    EndDialog(IDOK);
    return;
  }
  ShowErrorMessage(kMsgNoName);
}

// The engine's chooser.

bool CConversionDialogs::ChooseTargetFormat(int useCodec, int preset, int& format) {
  QWidget* parent = QApplication::activeWindow();
  if (preset == 0) {
    CFormatSelectDlg dlg(parent);
    dlg.SetUseCodec(useCodec);
    if (dlg.DoModal() != IDOK) return false;
    format = dlg.GetFormat();
    return true;
  }
  CFormatSelect2Dlg dlg(parent);
  dlg.SetUseCodec(useCodec);
  dlg.SetPreset(preset);
  dlg.SetNonIcVariant(m_bNonIc);
  if (dlg.DoModal() != IDOK) return false;
  format = dlg.GetFormat();
  return true;
}

bool CConversionDialogs::ChooseExportRates(const RateRequest& request, RateChoice& choice) {
  CRateDlg dlg(QApplication::activeWindow());
  dlg.Prepare(request);
  if (dlg.DoModal() != IDOK) return false;
  choice = dlg.GetChoice();
  return true;
}

bool CConversionDialogs::ConfirmTrcWarning(const std::string& text, int& reminderMode) {
  WarnDlg dlg(QApplication::activeWindow());
  dlg.SetText(QString::fromStdString(text));
  dlg.SetChoice(reminderMode);
  int answer = dlg.DoModal();
  // Written back whatever the answer, so a reminder setting changed before No is kept too.
  reminderMode = dlg.GetChoice();
  return answer == IDYES;
}

// The instance is a function static, made on the first call and alive until the program ends, so
// the registered pointer stays valid. Another call registers the same object again.
CConversionDialogs& RegisterConversionDialogs() {
  static CConversionDialogs dialogs;
  SetConversionChooser(&dialogs);
  return dialogs;
}
