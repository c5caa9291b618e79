// Below the framework: the system-version test, the single-instance lock,
// privileges, and saving and restoring a settings key to and from a file
// (the recognition-profile packages carry one).
//
// On Linux the version test answers as the newest system of the family the
// program was designed for, privileges are always granted (settings files
// need none), and a key is saved in our own checked text format.
#pragma once
#include <string>

#include "platform/instance/instance.h"
#include "platform/settings/settings.h"

// A program is a window: picks Qt's platform for the desktop it runs on
// (QT_QPA_PLATFORM overrides). Without a desktop it says so on standard
// error and answers false, so that the program ends rather than waiting,
// unseen, for answers nobody can give.
bool SelectGraphicalPlatform(const char* programName);

// The version this system answers as: the NT family, version 10.0, no
// service pack. Every "at least" test of the NT family up to that holds;
// tests of the 9x family never do.
int IsWindowsVersionAtLeast(int major9x, int minor9x, int majorNT, int minorNT, int servicePack);

// The single-instance lock of this process, held until the process ends.
extern orv::NamedLock g_hSingleInstanceMutex;
// 0 when this call took the lock "name" ("Global\" + name with useGlobal),
// 1 when another instance holds it, -1 when the lock could not be made
// (which is not "already running").
int CreateSingleInstanceMutex(const std::string& name, int useGlobal);
// Whether a process holds the lock CreateSingleInstanceMutex takes under
// that name. A program that ended, however it ended, holds none.
bool TestSingleInstanceMutex(const std::string& name, int useGlobal);

// The lock's own name for a single-instance name (what a LockWatch follows).
std::string SingleInstanceLockName(const std::string& name, int useGlobal);

// 1 for the privileges the program asks for ("SeBackupPrivilege",
// "SeRestorePrivilege"), which need nothing here; 0 for an unknown name.
int EnablePrivilege(const std::string& name, int enable);

// Copies the values of source (or of its subkey) into target, and the
// subkeys of source recursively below target. 0 on success.
int CopyRegValues(orv::SettingsKey& source, const std::string& subKey, orv::SettingsKey& target,
                  const std::string& targetSub = {});
int CopyRegTree(orv::SettingsKey& target, const std::string& targetSub, orv::SettingsKey& source,
                const std::string& sourceSub);

// The line that ends a saved key: the count of values and the checksum of
// the text before it (header line included).
std::string SavedKeyEndLine(const std::string& text, size_t values);
// Saves a key with its values and subkeys into a file, replacing the file
// only once the new one is complete. 0, with nothing written, when the key
// does not exist.
int SaveRegKeyToFile(orv::SettingsRoot root, const std::string& subKey, const std::string& path);
// Replaces a key's values and subkeys with those saved in the file. The file
// is read and checked whole first: a damaged or foreign file changes nothing.
// Restores are serialised between processes.
int RestoreRegKeyFromFile(orv::SettingsRoot root, const std::string& subKey, const std::string& path);

// The desktop's control of the recording levels (the sound mixer's input
// page), where one is installed: whether there is one, and opening it (false
// when none could be started).
bool HasRecordingLevelControl();
bool OpenRecordingLevelControl();
