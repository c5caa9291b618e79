// The small modal dialogs the conversion engine asks through: the format
// of new recordings (CFormatSelectDlg, with "same as the source", and
// CFormatSelect2Dlg, without it, for imported WAV files), the sample rates
// and name of exported WAV files (CRateDlg), and the warning before TRC
// recordings are written to a card. CConversionDialogs answers the
// engine's questions with them.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "media/conversion/converter_links.h"

namespace convdlg {
// The radio of a format and back: 316 ADPCM2 (0), 317 G.726 (2), 320 TRC
// (3), 318 the source's own kind (6); 0 and -1 for anything else.
int RadioForFormat(int format);
int FormatForRadio(int radioId);
// The texts of a rate box's entries, in the order of OfferedRates (slot).
const std::vector<QString>& RateEntryTexts(int slot);
// The combo box of a slot: LP 240, SP 241, FQ 239, HQ 243.
int RateComboId(int slot);
}  // namespace convdlg

// What both format dialogs share: the radios the "Use Codec" bits enable,
// the chosen format, and the focus kept off OK and Cancel while the mouse
// moves over the dialog.
class CFormatDlgBase : public MyDialog {
  Q_OBJECT
 public:
  CFormatDlgBase(int templateId, bool withSameKind, QWidget* parent);
  void SetUseCodec(int bits) { m_nUseCodec = bits; }
  void SetPreset(int preset) { m_bPreset = preset; }
  // The chosen format; -1 while none is (OK stays disabled until one is).
  int GetFormat() const { return m_nFormat; }
  QRadioButton* Radio(int id);
  CSkinButton* OkButton() { return &m_ok; }
  CSkinButton* CancelButton() { return &m_cancel; }
  void OnMouseMove(QMouseEvent* event) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // Checks the radio of a format and takes it as the choice.
  void Choose(int format);

  int m_nUseCodec = 0;
  int m_bPreset = 0;
  int m_nFormat = kCodecSameAsSource;

 private:
  std::vector<std::pair<int, QRadioButton*>> m_radios;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  QLabel m_focusSink;  // 356
};

// Template 103: ADPCM2, G.726, TRC and "same as the source", which it starts on.
class CFormatSelectDlg : public CFormatDlgBase {
  Q_OBJECT
 public:
  explicit CFormatSelectDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};

// Template 11338: ADPCM2, G.726 and TRC; with the preset flag it starts on
// the first codec in use (TRC, ADPCM2, G.726; for the non-IC variant
// G.726, TRC, ADPCM2).
class CFormatSelect2Dlg : public CFormatDlgBase {
  Q_OBJECT
 public:
  explicit CFormatSelect2Dlg(QWidget* parent = nullptr);
  void SetNonIcVariant(int nonIc) { m_bNonIc = nonIc; }

 protected:
  bool OnInitDialog() override;

 private:
  int m_bNonIc = 0;
};

// Template 130: one rate box per recording mode in the selection, and the
// file name when one recording is exported.
class CRateDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CRateDlg(QWidget* parent = nullptr);
  // Row count, the slots present (by RateSlot) and, for one row, the name proposed.
  void Prepare(const RateRequest& request) { m_request = request; }
  const RateChoice& GetChoice() const { return m_choice; }
  QComboBox* Combo(int slot) { return &m_combos[static_cast<size_t>(slot)]; }
  MyEdit* NameEdit() { return &m_name; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  RateRequest m_request;
  RateChoice m_choice;
  std::array<QComboBox, 4> m_combos;  // by RateSlot
  std::array<QLabel, 4> m_labels;
  MyEdit m_name;                      // 267
  QLabel m_nameLabel;
  QLabel m_manyNote;                  // in the name's place, wrapped, when several files go
  CSkinButton m_ok;
  CSkinButton m_cancel;
};

// The engine's questions answered with these dialogs.
class CConversionDialogs : public IConversionChooser {
 public:
  bool ChooseTargetFormat(int useCodec, int preset, int& format) override;
  bool ChooseExportRates(const RateRequest& request, RateChoice& choice) override;
  bool ConfirmTrcWarning(const std::string& text, int& reminderMode) override;
  // The program's variant for the non-IC recorders (G.726 first).
  void SetNonIcVariant(int nonIc) { m_bNonIc = nonIc; }

 private:
  int m_bNonIc = 0;
};

// Makes the engine ask through these dialogs; returns the program's instance.
CConversionDialogs& RegisterConversionDialogs();
