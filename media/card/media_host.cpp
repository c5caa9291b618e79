/*
 * Holds the installed media host and recorder folder factory as plain pointers, which are not
 * owned and must outlive their use here.
 */
#include "media/card/media_host.h"

#include "foundation/filetree.h"

namespace {
IMediaHost g_defaultHost;
IMediaHost* g_host = &g_defaultHost;
IRecorderFolders* g_recorderFolders = nullptr;
}  // namespace

std::string IMediaHost::CdStagingFolder() { return GetWorkFolder(0) + "Orvatell/CD Burning"; }

IMediaHost& MediaHost() { return *g_host; }

IMediaHost* SetMediaHost(IMediaHost* host) {
  // The default host is reported as null, so handing the result back to SetMediaHost restores it.
  IMediaHost* previous = g_host == &g_defaultHost ? nullptr : g_host;
  g_host = host ? host : &g_defaultHost;
  return previous;
}

IRecorderFolders* RecorderFolders() { return g_recorderFolders; }

IRecorderFolders* SetRecorderFolders(IRecorderFolders* factory) {
  IRecorderFolders* previous = g_recorderFolders;
  g_recorderFolders = factory;
  return previous;
}
