// The combine dialog (template 131): the texts of the two recordings, the
// order, the texts of the result and the Delete After choice; its OK runs
// the combine.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <functional>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "media/conversion/converter_links.h"

class CCombiner;
class CVoiceDrive;
class CVoiceFolder;

class CCombineDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CCombineDlg(QWidget* parent = nullptr);
  void SetCombiner(CCombiner* combiner) { m_pCombiner = combiner; }
  MyEdit* Edit(int id) { return id == 510 ? &m_textA : &m_textB; }
  QRadioButton* Radio(int id) { return id == 3262 ? &m_order1 : &m_order2; }
  QCheckBox* DeleteAfter() { return &m_deleteAfter; }
  QLabel* Static(int id) { return &m_statics[static_cast<size_t>(id - 503)]; }
  QLabel* Picture(int id) { return &m_pictures[static_cast<size_t>(id - 5010)]; }
  QLabel* EditLabel(int id) { return &m_labels[static_cast<size_t>(id - 510)]; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillEdits(int order);
  CCombiner* m_pCombiner = nullptr;
  std::array<QLabel, 4> m_statics;  // 503 to 506
  std::array<QLabel, 2> m_heads;
  std::array<QLabel, 2> m_pictures;  // 5010 and 5011
  std::array<QLabel, 2> m_labels;    // name edits 510 and 511
  MyEdit m_textA;                   // 510
  MyEdit m_textB;                   // 511
  QString m_goodA, m_goodB;         // their last texts within the limit
  QCheckBox m_deleteAfter;          // 500
  QRadioButton m_order1;            // 3262
  QRadioButton m_order2;            // 3263
  CSkinButton m_ok;
  CSkinButton m_cancel;
};

// The combine command on the active pane's two selected rows: 1 when the
// combine ran and succeeded. The dialog runs through `run` (DoModal unless
// a test drives it).
int RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive, QWidget* parent = nullptr,
               const std::function<int(CCombineDlg&)>& run = {});
