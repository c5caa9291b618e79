// What the control tests share: a host that records the calls the controls
// make up into their program, the skin bundles as current resources, and
// showing a window as the active one.
#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "foundation/controls/host.h"
#include "platform/resources/resources.h"

struct RecordingHost : IControlsHost {
  Deliverable deliverable = Deliverable::MainProgram;
  bool modal = false;
  bool hasHeights = false;
  int upper = 0, lower = 0;
  int language = 1;
  int headerKind = 2;
  std::vector<std::string> calls;

  Deliverable GetDeliverable() const override { return deliverable; }
  bool IsModalOperationRunning() override { return modal; }
  void MoveUpperSplitter(int dx) override { calls.push_back("upper " + std::to_string(dx)); }
  void MoveLowerSplitter(int dx) override { calls.push_back("lower " + std::to_string(dx)); }
  void MoveHorizontalSplitter(int dy) override { calls.push_back("horizontal " + std::to_string(dy)); }
  bool GetFolderHeights(int& u, int& l) override {
    u = upper;
    l = lower;
    return hasHeights;
  }
  void DoRepeatAction(CRepeatButton&, int pressed, int repeat) override {
    calls.push_back("action " + std::to_string(pressed) + " " + std::to_string(repeat));
  }
  int HeaderKind(const MyHeaderCtrl&) override { return headerKind; }
  void OnHeaderReleased(int kind) override { calls.push_back("released " + std::to_string(kind)); }
  void RefreshAllRows(int kind) override { calls.push_back("refresh " + std::to_string(kind)); }
  void OnTimeEditChanged(MyTimeEdit&) override { calls.push_back("time edit"); }
  void RenameListBoxItem(MyListBox&) override { calls.push_back("rename"); }
  void ShowMainWindow() override { calls.push_back("main window"); }
  int UiLanguage() override { return language; }
};

// The English, common and skin bundles as the current resources while it lives.
class ScopedSkinResources {
 public:
  ScopedSkinResources();
  ~ScopedSkinResources();

 private:
  orv::ResourceModule module_;
  orv::ResourceModule* previous_;
};

// Shows a window and makes it the active one, so that focus works.
void ShowActive(QWidget& window);
