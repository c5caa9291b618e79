/*
 * Installs the copy limits and turns CheckUnsupportedFiles' nonzero result into the hook's true.
 */
#include "operations/register.h"

#include "media/conversion/converter_copy.h"
#include "operations/copy_limit.h"
#include "operations/unsupported.h"

void RegisterOperationRules() {
  RegisterCopyLimitCheck();
  SetUnsupportedCheck([](const VoiceRows& rows) { return CheckUnsupportedFiles(rows) != 0; });
}
