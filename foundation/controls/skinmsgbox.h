// CSkinMessageBox: the program's message box as a skinned dialog, with the
// button sets, answers and keys of the standard box and a picture for its
// icon; every orv::ShowMessageBox* goes through it once it is registered.
// Beside it the fixed notices (no card folder, copy limits) and WarnDlg,
// the Yes/No question with a choice of whether to show it again.
#pragma once
#include <QLabel>
#include <QRadioButton>
#include <array>
#include <vector>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

namespace ctl {

struct BoxButton {
  int result;      // IDOK, IDCANCEL, ...
  int bitmapBase;  // the control id whose bitmaps it shows
  int x;           // left edge in the client area
  bool operator==(const BoxButton&) const = default;
};
// The buttons of a box type, left to right, in a client area of the width.
// An unknown type acts as MB_OK.
std::vector<BoxButton> MessageBoxButtons(unsigned type, int clientWidth);
// What Esc answers.
int MessageBoxEscapeResult(unsigned type);
// The button that has the focus when the box opens: the first one, or No
// in a Yes/No question whose second button is the default.
int MessageBoxFocusResult(unsigned type);
// The picture of the icon bits.
int MessageBoxPicture(unsigned type);
// The control id whose bitmaps a result's button shows.
int ButtonBitmapBase(int result);

enum class TextPlacement { TopLeft, Centred };
// A text with a line break, or wider than the static, starts at the top
// left; a short one-line text sits in the middle.
TextPlacement MessageTextPlacement(const QString& text, int textWidth, int staticWidth);

}  // namespace ctl

class CSkinMessageBox : public MyDialog {
  Q_OBJECT
 public:
  explicit CSkinMessageBox(QWidget* parent = nullptr);

  void SetText(const QString& text) { m_strText = text; }
  void SetType(unsigned type) { m_nType = type; }
  void SetHelpId(int id) { m_nHelpId = id; }
  // The window's title; empty keeps the program's name.
  void SetCaption(const QString& caption) { m_strCaption = caption; }
  QString Text() const { return m_strText; }
  unsigned Type() const { return m_nType; }

  // The button of a result (IDOK ... IDNO), and the two statics.
  CSkinButton* Button(int result);
  QLabel* TextStatic() { return &m_text; }
  QLabel* PictureStatic() { return &m_picture; }

  void OnMouseMove(QMouseEvent* event) override;

 protected:
  bool OnInitDialog() override;
  void AdjustTextStyle();
  bool PreTranslateKey(QKeyEvent* event, QWidget* focus) override;
  void OnCancel() override;

 private:
  // Retry, Yes, OK, No, Ignore, Cancel, then Abort.
  std::array<CSkinButton, 7> m_buttons;
  QLabel m_text;
  QLabel m_picture;
  std::array<QPixmap, 4> m_pictures;  // warning, question, error, information
  QString m_strText;
  QString m_strCaption;
  unsigned m_nType = 0;
  int m_nHelpId = 0;
};

// Registers the skinned box as the presenter of every message box (call
// once the language resources are loaded); Unregister goes back to the plain one.
void RegisterSkinMessageBox();
void UnregisterSkinMessageBox();

// A fixed notice: texts and 16 x 16 icons from the resources, OK (and Cancel).
class CNoticeDlg : public MyDialog {
  Q_OBJECT
 public:
  struct Line {
    int iconStatic;  // 0: no icon
    int icon;
    int textItem;  // the template's text item
  };
  CNoticeDlg(int templateId, bool withCancel, std::vector<Line> lines, QWidget* parent);

 protected:
  bool OnInitDialog() override;

 private:
  bool m_bWithCancel;
  std::vector<Line> m_lines;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  std::vector<QLabel*> m_statics;
};

// The notices by their templates.
class CNoCardFolderDlg : public CNoticeDlg {
 public:
  explicit CNoCardFolderDlg(QWidget* parent = nullptr);
};
class CCopyLimitDlg : public CNoticeDlg {
 public:
  explicit CCopyLimitDlg(QWidget* parent = nullptr);
};
class CCopyLimit2Dlg : public CNoticeDlg {
 public:
  explicit CCopyLimit2Dlg(QWidget* parent = nullptr);
};
class CCopyLimitAskDlg : public CNoticeDlg {
 public:
  explicit CCopyLimitAskDlg(QWidget* parent = nullptr);
};
class CCopyLimitAsk2Dlg : public CNoticeDlg {
 public:
  explicit CCopyLimitAsk2Dlg(QWidget* parent = nullptr);
};

// The Yes/No question before an operation, with the choice whether to show
// it again (a ReminderMode: 1 every time, 2 only the first time after the
// program starts, 3 never).
class WarnDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit WarnDlg(QWidget* parent = nullptr);
  void SetText(const QString& text) { m_strText = text; }
  void SetChoice(int choice) { m_nChoice = choice; }
  int GetChoice() const { return m_nChoice; }
  QRadioButton* Radio(int index) { return &m_radios[index]; }
  CSkinButton* YesButton() { return &m_yes; }
  CSkinButton* NoButton() { return &m_no; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  CSkinButton m_yes;
  CSkinButton m_no;
  QString m_strText;
  std::array<QRadioButton, 3> m_radios;
  QLabel m_picture;
  QLabel m_text;
  QPixmap m_bitmap;
  int m_nChoice = 1;
};
