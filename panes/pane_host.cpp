/*
 * Hands the panes their current host through one shared pointer, with a default instance standing
 * in for null.
 */
#include "panes/pane_host.h"

#include "foundation/strings.h"

namespace {
IPaneHost g_defaultHost;
IPaneHost* g_host = nullptr;
}  // namespace

int IPaneHost::GetUiLanguage() { return g_nUiLanguage; }

IPaneHost& PaneHost() { return g_host ? *g_host : g_defaultHost; }

IPaneHost* SetPaneHost(IPaneHost* host) {
  IPaneHost* previous = g_host;
  g_host = host;
  return previous;
}
