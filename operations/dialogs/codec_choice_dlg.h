// Which recording formats the user works with (template 112): ADPCM2,
// G.726 and TRC. The answer is the "Use Codec" bit set (1 ADPCM2, 2 G.726,
// 4 TRC) and, when one format alone is chosen, the default kind of new
// recordings. At the first start the dialog can only be confirmed.
#pragma once
#include <QCheckBox>
#include <QLabel>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

namespace codec_choice {
// The default kind after a choice of bits: ADPCM2, G.726 or TRC for one
// bit alone; with two or three bits (or none) the kind stays.
int DefaultKindFor(int bits, int previousKind);
}  // namespace codec_choice

class CCodecChoiceDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CCodecChoiceDlg(QWidget* parent = nullptr);
  // The bits shown at the start and the default kind; firstStart: the
  // choice has not been made yet (no Cancel, no Close, no Escape).
  void Prepare(int useCodec, int defaultKind, bool firstStart);
  int GetUseCodec() const { return m_nUseCodec; }
  int GetDefaultKind() const { return m_nDefaultKind; }
  QCheckBox* Box(int id);
  void OnMouseMove(QMouseEvent* event) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QCheckBox m_g726;    // 234
  QCheckBox m_adpcm2;  // 233
  QCheckBox m_trc;     // 236
  CSkinButton m_ok;
  CSkinButton m_cancel;
  QLabel m_firstStartNote;  // 354
  QLabel m_focusSink;       // 352
  int m_nUseCodec = 0;
  int m_nDefaultKind = 0;
  bool m_bFirstStart = false;
};
