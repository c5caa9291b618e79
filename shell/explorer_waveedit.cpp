// The wave editor command: the selected card recording is decoded into the
// editor's work copy and opened in the editor window, which keeps the
// main window from input while it is open.
#include <QPointer>
#include <filesystem>

#include "foundation/filetree.h"
#include "media/converter.h"
#include "media/converter_links.h"
#include "operations/waveedit/wave_edit_dlg.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"
#include "shell/explorer_view.h"

namespace {

// The converter works on "the current recording": the one selected here.
class CurrentItemHost : public IConverterHost {
 public:
  explicit CurrentItemHost(CVoiceItem& item) : item_(item), previous_(SetConverterHost(this)) {}
  ~CurrentItemHost() override { SetConverterHost(previous_); }
  CVoiceItem& CurrentItem() override { return item_; }
  int IsWaveEditorOpen() override { return 1; }

 private:
  CVoiceItem& item_;
  IConverterHost* previous_;
};

QPointer<waveedit::CWaveEditDlg> g_editor;

}  // namespace

waveedit::CWaveEditDlg* CVoiceExplorer::OpenWaveEditor() {
  if (g_editor && g_editor->isVisible()) return g_editor;
  delete g_editor;  // closed but not yet deleted
  if (!m_pView || m_nActiveKind == 2 || GetSelectedCount() != 1 || !m_current.m_pFolder) return nullptr;
  Stop(0, 0);
  DeleteWaveEditWorkFolder();
  std::string folder = GetWorkFolder(0) + "Orvatell/WaveEdit";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string work = folder + "/waveedit.wav";
  {
    CurrentItemHost host(m_current);
    if (!CConverter::GetInstance()->ExportCurrentToWav(work)) {
      DeleteWaveEditWorkFolder();
      return nullptr;
    }
  }
  auto* dlg = new waveedit::CWaveEditDlg(m_pView->PaneParent()->window());
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowModality(Qt::ApplicationModal);
  dlg->SetCardSave([this](const std::string& wav) {
    CurrentItemHost host(m_current);
    if (!CConverter::GetInstance()->SaveWavToCurrent(wav)) return false;
    SelectFolder(m_nActiveKind, 1, 1);
    return true;
  });
  std::string title = ShownTitle(m_current.m_info);
  if (title.empty()) title = orv::LoadStr(10100);
  if (!dlg->OpenFile(work, {}, title)) {
    delete dlg;
    DeleteWaveEditWorkFolder();
    return nullptr;
  }
  g_editor = dlg;
  dlg->show();
  return dlg;
}
