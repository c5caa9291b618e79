// View modes, the pane layout and the splitters.
#include <QAbstractItemView>

#include "media/card/voice_drive.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/wave_list.h"
#include "panes/voice_list.h"
#include "shell/explorer.h"
#include "shell/globals.h"

// The result is a copy in the order W, H, W1, W2, H1, H2. A caller changes the copy, and nothing
// lasts until StoreSizes writes it back.
layout::Sizes CVoiceExplorer::CurrentSizes() const {
  return {g_nViewWidth, g_nViewHeight, g_nFolderWidth1, g_nFolderWidth2, g_nFolderHeight1, g_nFolderHeight2};
}

// LayoutPanes and FitPanesToView read these globals again, so new sizes have to be stored before
// either of them runs.
void CVoiceExplorer::StoreSizes(const layout::Sizes& s) {
  g_nViewWidth = s.W, g_nViewHeight = s.H;
  g_nFolderWidth1 = s.W1, g_nFolderWidth2 = s.W2;
  g_nFolderHeight1 = s.H1, g_nFolderHeight2 = s.H2;
}

void CVoiceExplorer::SetModeButtons(int mode) {
  struct ModeButton {
    int id, mode, normal, pressed, focus, disabled;
  };
  // A mode that matches no row, such as the -1 passed when the lower panes close, gives all three
  // buttons their normal look.
  const ModeButton buttons[] = {{2545, 3, 2548, 2549, 2546, 2547},
                                {1095, 4, 1098, 1099, 1096, 1097},
                                {1145, 5, 1148, 1149, 1146, 1147}};
  for (const ModeButton& b : buttons) {
    // The chosen button gets its pressed picture for every state, so focus or disabling does not
    // change how it looks.
    if (b.mode == mode) m_pView->SetButtonBitmaps(b.id, b.pressed, b.pressed, b.pressed, b.pressed);
    else m_pView->SetButtonBitmaps(b.id, b.normal, b.pressed, b.focus, b.disabled);
  }
}

// Each group belongs to exactly one mode, so modes 0 to 2 hide all three.
void CVoiceExplorer::ShowPaneGroup(int mode) {
  for (QWidget* w : {static_cast<QWidget*>(m_secondList), static_cast<QWidget*>(m_secondFolders),
                     static_cast<QWidget*>(m_combos[1])})
    w->setVisible(mode == 3);
  for (QWidget* w : {static_cast<QWidget*>(m_wavList), static_cast<QWidget*>(m_pcTree), static_cast<QWidget*>(m_combos[2])})
    w->setVisible(mode == 4);
  for (QWidget* w :
       {static_cast<QWidget*>(m_cdList), static_cast<QWidget*>(m_cdFolders), static_cast<QWidget*>(m_combos[3])})
    w->setVisible(mode == 5);
}

void CVoiceExplorer::SetUpperFolderSingleSelection(bool single) {
  m_mainFolders->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  if (!single) return;
  std::vector<int> rows = m_mainFolders->GetSelectedItems();
  // The new selection mode does not drop rows that are already selected. With rows 2, 5 and 7
  // reported, the loop starts at the second entry, clears 5 and 7 and leaves 2.
  for (size_t i = 1; i < rows.size(); ++i) m_mainFolders->SetSelected(rows[i], false);
}

void CVoiceExplorer::SetLowerFolderSingleSelection(bool single) {
  for (CFolderListCtrl* list : {m_secondFolders, m_cdFolders})
    list->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

// Returns 1 after a switch and 0 when the request is refused or changes nothing.
int CVoiceExplorer::SetViewMode(int mode, int force) {
  // Without a CD writer the CD pane cannot open: its place goes to the
  // second card pane.
  if (!g_bCdWriterReady) mode = mode == 5 ? 3 : mode == 2 ? 0 : mode;
  // The test comes after the replacement above: without a CD writer, asking for mode 5 while mode
  // 3 is shown ends here. With force set, the same mode is built again.
  if (mode == m_nViewMode && !force) return 0;
  if (mode < 0 || mode > 5) return 0;
  // A forced change (the saved mode at start) neither waits for a disc nor
  // warns; the CD pane's scan goes back to mode 3 when there is no disc.
  if (mode == 5 && m_nViewMode != 5 && !force && !EnterCdView()) return 0;
  // Both states are taken before m_nViewMode changes. Going from one open mode to another, such as
  // 3 to 4, runs neither resize branch below, so the window keeps its height and only the pane
  // group is swapped.
  const bool open = layout::IsOpen(mode), wasOpen = layout::IsOpen(m_nViewMode);
  layout::Sizes s = CurrentSizes();
  if (open) {
    ShowPaneGroup(mode);
    SetModeButtons(mode);
    // The main pane has to be active first, because OnSelectionChanged below reads the rows of the
    // active pane.
    SetActiveList(0, 0, 1);
    if (m_mainList->GetSelectedCount() == 0 && !force) {
      m_mainList->SelectAll();
      OnSelectionChanged(1);
    }
    m_secondList->DeselectAll();
    m_wavList->DeselectAll();
    m_cdList->DeselectAll();
    m_pView->EnableControl(2535, IsTransferEnabled(1));
  }
  if (wasOpen && !open) {
    // Set before the window is resized, since OnViewResized lays the panes out by m_nViewMode.
    m_nViewMode = mode;
    // The replacement control is shown and focused before 2000 is hidden, so the focus does not
    // rest on a control that disappears.
    m_pView->ShowControl(2005, true);
    m_pView->FocusControl(2005);
    for (int id : {2000, 2535, 2530, 2575}) m_pView->ShowControl(id, false);
    ShowPaneGroup(mode);
    SetModeButtons(-1);
    // Closing takes the lower part off the height: 700 with H2 at 250 becomes 450. H2 itself
    // stays, so opening can add it again. A forced change keeps the stored height as it is.
    if (!force) s.H -= s.H2;
    StoreSizes(s);
    layout::PlaceBottomStrip(m_geometry, s);
    ApplyGeometry();
    m_pView->ResizeWindow(s.W, s.H);
    SetActiveList(0, 0, 1);
    m_secondList->DeselectAll();
    m_wavList->DeselectAll();
    m_cdList->DeselectAll();
    SetUpperFolderSingleSelection(false);
    SetLowerFolderSingleSelection(false);
    FitPanesToView();
  } else if (!wasOpen && open) {
    m_nViewMode = mode;
    m_pView->ShowControl(2000, true);
    m_pView->FocusControl(2000);
    m_pView->ShowControl(2005, false);
    for (int id : {2530, 2535, 2575}) m_pView->ShowControl(id, true);
    if (!force) s.H += s.H2;
    StoreSizes(s);
    layout::PlaceBottomStrip(m_geometry, s);
    ApplyGeometry();
    m_pView->ResizeWindow(s.W, s.H);
    SetUpperFolderSingleSelection(true);
    SetLowerFolderSingleSelection(true);
    FitPanesToView();
  }
  // Needed for a change between two open or two closed modes, where neither branch above has set
  // it.
  m_nViewMode = mode;
  m_pActiveListWnd = nullptr;
  if (open) {
    m_pView->FitIntoWorkArea();
    if (mode == 3) {
      bool bothRecorder = m_pMainDrive && m_pMainDrive->IsRecorder() && m_pSecondDrive && m_pSecondDrive->IsRecorder();
      // With both card panes on the recorder, the second combo is filled anew from the sound
      // drive. If that fails, the pane is emptied instead of rescanned.
      if (bothRecorder && !m_combos[1]->FillDrives(m_strSoundDrive)) {
        EmptyPaneLists(1);
        OnSelectionChanged(1);
      } else {
        if (!bothRecorder && m_combos[1]->currentIndex() < 0) m_combos[1]->FillDrives(m_strSoundDrive);
        RescanDrive(1, 1, 1);
      }
    }
    if (mode == 5) ShowCdPane();
    if (mode == 4) {
      // The PC pane opens on the folder it showed last (at first the Sound
      // Drive's), its combo on that folder's drive. The main list keeps its
      // selection, ready for the transfer down.
      const std::string shown = m_pcTree->GetSelectedPath();
      m_combos[2]->FillDrives(shown.empty() ? m_strSoundDrive : shown);
      ShowPcDriveOf(shown);
      m_wavList->Refresh();
      // The list is refreshed first because activating the pane reads its rows. The 0 leaves the
      // main list's selection alone; a 1 would clear it.
      SetActiveList(2, 0, 1);
    }
    UpdateButtons();
  }
  m_pView->Redraw();
  return 1;
}

void CVoiceExplorer::FitPanesToView() {
  // The window may keep another size than the one asked for (a maximised
  // window keeps its own): the panes share the size the view really has.
  QWidget* view = m_pView->PaneParent();
  if (view && (view->width() != g_nViewWidth || view->height() != g_nViewHeight))
    OnViewResized(view->width(), view->height());
}

void CVoiceExplorer::OnViewResized(int cx, int cy) {
  // Until the view and its geometry exist, a resize leaves the stored sizes untouched.
  if (!m_pView || m_geometry.empty()) return;
  layout::Sizes s = CurrentSizes();
  layout::SizeChange change = layout::ResizeView(s, m_nViewMode, cx, cy);
  StoreSizes(s);
  LayoutPanes(change);
}

void CVoiceExplorer::LayoutPanes(const layout::SizeChange& change) {
  layout::LayoutPanes(m_geometry, CurrentSizes(), m_nViewMode, change);
  ApplyGeometry();
  m_pView->EnableControl(2575, layout::HorizontalGripEnabled(CurrentSizes()));
}

// Returns the distance the layout answers with, which may differ from the one asked for, so a
// caller should go by the result. SetCalendarMode uses the same layout function but does not store
// its copy, which preserves the folder list's own width.
int CVoiceExplorer::MoveUpperSplitter(int dx) {
  layout::Sizes s = CurrentSizes();
  dx = layout::MoveUpperSplitter(m_geometry, s, dx, m_bCalendarMode != 0);
  StoreSizes(s);
  ApplyGeometry();
  return dx;
}

int CVoiceExplorer::MoveLowerSplitter(int dx) {
  layout::Sizes s = CurrentSizes();
  dx = layout::MoveLowerSplitter(m_geometry, s, dx);
  StoreSizes(s);
  ApplyGeometry();
  return dx;
}

int CVoiceExplorer::MoveHorizontalSplitter(int dy) {
  layout::Sizes s = CurrentSizes();
  dy = layout::MoveHorizontalSplitter(m_geometry, s, dy);
  StoreSizes(s);
  ApplyGeometry();
  // The heights have just changed, so whether the grip can be used is decided again from the new
  // sizes.
  m_pView->EnableControl(2575, layout::HorizontalGripEnabled(s));
  return dy;
}
