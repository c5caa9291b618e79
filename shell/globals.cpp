/*
 * Gives the state shared by the main program its start values. The reset for tests writes its
 * numbers a second time by hand, so a default changed here must change there too. It also puts
 * back g_nUiLanguage and g_bKanaMode, which are not defined here.
 */
#include "shell/globals.h"


int g_nTitleMode = 0;
std::string g_strStudyFile;
int g_bNonIcVariant = 0;
int g_nUseCodec = 0;
int g_bCdWriterReady = 0;
int g_bExplorerReady = 0;
int g_nPlayChannels = 1;
int g_bKeepUndo = 0;
int g_bTimer2Pending = 0;
int g_bClosing = 0;
int g_nViewWidth = 792, g_nViewHeight = 386;
int g_nFolderWidth1 = 141, g_nFolderWidth2 = 141;
int g_nFolderHeight1 = 142, g_nFolderHeight2 = 130;
int g_bSpeechDefaultText = 1;

void ResetShellGlobalsForTest() {
  g_nUiLanguage = 1;
  g_bKanaMode = 1;
  g_nTitleMode = 0;
  g_strStudyFile.clear();
  g_bNonIcVariant = 0;
  g_nUseCodec = 0;
  g_bCdWriterReady = 0;
  g_bExplorerReady = 0;
  g_bKeepUndo = 0;
  g_bTimer2Pending = 0;
  g_bClosing = 0;
  g_nViewWidth = 792, g_nViewHeight = 386;
  g_nFolderWidth1 = 141, g_nFolderWidth2 = 141;
  g_nFolderHeight1 = 142, g_nFolderHeight2 = 130;
  g_bSpeechDefaultText = 1;
}
