// The notices of the recording operations as skinned dialogs: the two
// unsupported-recording notices, and the presenter that shows every notice
// (these and the copy-limit notices of the control library) by template.
#pragma once
#include "foundation/controls/skinmsgbox.h"

// What both unsupported-recording notices share: OK and a 23 x 16 icon.
class CUnsupportedNoticeDlg : public CNoticeDlg {
  Q_OBJECT
 public:
  CUnsupportedNoticeDlg(int templateId, QWidget* parent);

 protected:
  bool OnInitDialog() override;
};

// Template 127: recordings the program cannot handle are selected.
class CUnsupportedFileDlg : public CUnsupportedNoticeDlg {
  Q_OBJECT
 public:
  explicit CUnsupportedFileDlg(QWidget* parent = nullptr);
};

// Template 128: the same among ADPCM or G.726 recordings.
class CUnsupportedFileDlg2 : public CUnsupportedNoticeDlg {
  Q_OBJECT
 public:
  explicit CUnsupportedFileDlg2(QWidget* parent = nullptr);
};

// Shows the notice of a template modally; IDOK or IDCANCEL (an unknown
// template shows nothing and answers IDCANCEL).
int ShowNoticeDialog(int templateId);

// Makes the operations show their notices with these dialogs.
void RegisterNoticeDialogs();
