// The small pieces of the shell: the splash window, the About box with its
// information dialog, the check that sound output can be opened (in place
// of the system's sound-library version test) and the dialog that confirms
// a change of the display language.
#pragma once
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/controls/mydialog.h"

class CSkinButton;
class QLabel;
class QTimer;

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  static void EnableSplash(bool enable);
  static bool IsEnabled();
  // Shows the splash (bitmap 3303) centred on the screen; nothing when the
  // splash is not enabled, already shown, or the bitmap is missing.
  static void ShowSplashScreen(QWidget* parent);
  static void HideSplashScreen();
  static CSplashWnd* Current();
  // A key or a mouse press anywhere hides the splash and is eaten.
  static bool PreTranslateAppMessage(QEvent* event);
  // The timer (750 ms).
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit CSplashWnd(QPixmap bitmap);
  QPixmap m_bitmap;
  QTimer* m_timer;
};

// Whether sound output can be opened. The sound layer installs its test;
// without one, output counts as available (a null device serves).
enum class SoundOutput { Available, Unavailable, InstallPending };
class CDirectXCheck {
 public:
  static CDirectXCheck& GetInstance();
  int IsVersionOk();
  int IsInstallPending();
  // Installs the test (null: output is available).
  static void SetProbe(std::function<SoundOutput()> probe);

 private:
  SoundOutput Probe();
};

class CInfoDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CInfoDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  CSkinButton* m_ok;
  QLabel* m_text;
};

class CAboutDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  QString m_strVersion;
  QLabel* VersionLabel() const { return m_version; }

 protected:
  bool OnInitDialog() override;
  void OnMouseMove(QMouseEvent* event) override;

 private:
  CSkinButton* m_ok;
  CSkinButton* m_info;
  QLabel* m_version;
};

class ViewLangDlg : public MyDialog {
  Q_OBJECT
 public:
  explicit ViewLangDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  CSkinButton* m_ok;
  CSkinButton* m_cancel;
  QLabel* m_text;  // 257: the question, in the language just switched to
};
