// Puts the recording operations' rules into the conversion engine: the
// copy limits of every copy, paste and import run, and the check for
// recordings the program cannot handle before a transfer.
#pragma once

void RegisterOperationRules();
