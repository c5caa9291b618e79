// CQuillcastApp: the application object of Orvatell. Its start-up decides
// whether this process may run at all (language bundles, single instance,
// sound output), then creates the main window, whose view initialises the
// controller; it shows the About box and lets the splash window see every
// key and click first.
#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/drives/drives.h"
#include "shell/language_manager.h"

class CMainFrame;
class IExplorerDialogs;
namespace orv {
class DriveMonitor;
class InstanceChannel;
}  // namespace orv

// A folder offered as a drive for trying the program (the run command's
// demo card, ORVATELL_DEMO_CARD): it imitates an SD card and is treated as
// one, so its first card folders keep their order as on a real card.
orv::DriveInfo DemoCardDrive(const std::string& folder);

class CQuillcastApp : public QObject {
  Q_OBJECT
 public:
  // The program's name under which a second start finds the first.
  static constexpr char kInstanceName[] = "Orvatell";
  static constexpr char kMutexName[] = "Orvatell is running";

  // dialogs: the controller's dialogs (null: the program's own).
  explicit CQuillcastApp(IExplorerDialogs* dialogs = nullptr);
  ~CQuillcastApp() override;

  // The start-up; false ends the program (the reason was shown) with
  // ExitCode: 0, or 1 when a resource bundle could not be loaded.
  bool InitInstance(const QStringList& arguments);
  int ExitCode() const { return m_nExitCode; }
  int ExitInstance();
  void OnAppAbout();
  void ReadVersionInfo();
  CMainFrame* MainFrame() const { return m_pFrame.get(); }

  // "-hlf" and a study file, exactly; empty otherwise.
  static std::string StudyFileFrom(const QStringList& arguments);
  // The variant whose string 10347 is not "IC".
  static int IsNonIcVariant(const std::string& text);

  std::string m_strFileVersion;
  std::string m_strProductName;
  ResourceHandle m_hResourceModule;
  ResourceHandle m_hCommonModule;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInstanceRequest(const QStringList& request);

  std::unique_ptr<IExplorerDialogs> m_ownDialogs;
  IExplorerDialogs* m_pDialogs;
  std::unique_ptr<CMainFrame> m_pFrame;
  std::unique_ptr<orv::InstanceChannel> m_channel;
  std::unique_ptr<orv::DriveMonitor> m_monitor;
  int m_nExitCode = 0;
};
