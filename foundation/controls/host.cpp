/*
 * Keeps the registered host in one global pointer without owning it, so the caller must keep it
 * alive; with none registered, the features are Dictation's, all false.
 */
#include "foundation/controls/host.h"

namespace {
IControlsHost* g_host = nullptr;
}

HostFeatures FeaturesOf(Deliverable deliverable) {
  if (deliverable == Deliverable::MainProgram) return {true, true, true, true};
  return {false, false, false, false};
}

IControlsHost* ControlsHost() { return g_host; }

IControlsHost* SetControlsHost(IControlsHost* host) {
  IControlsHost* previous = g_host;
  g_host = host;
  return previous;
}

HostFeatures CurrentHostFeatures() {
  return g_host ? FeaturesOf(g_host->GetDeliverable()) : FeaturesOf(Deliverable::Dictation);
}
