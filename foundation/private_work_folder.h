// The program's own folder inside the work folder the user chose.
//
// The chosen folder may be shared with other users, so the program's own
// files never lie loose in it: they go into a folder of the program's own
// inside it, "Orvatell-<uid>", private to the user (0700) and checked each
// time it is asked for (a real folder, not a link, owned by the user).
// Whoever may rename entries of a folder on the way to it could put another
// folder in its place after that check, so every folder from the root down
// to the chosen one must be one that only the user and root can change
// (orv::files::OpenGuardedFolder: not writable by others, or sticky and the
// user's or root's, as /tmp is).
// `GetWorkFolder` (filetree.h) returns that folder when a folder is chosen
// and systemOnly is 0 (the profile value stays in g_strWorkFolder), and the
// private system temporary folder when the private folder is unfit. The
// system temporary folder is private already: chosen, it is used itself.
#pragma once
#include <string>

#include "platform/files/files.h"

std::string PrivateWorkFolderName();
// That folder inside `chosen` (ending in "/"), made when missing; empty
// when the entry there is unfit (a link, a file, another user's folder),
// `chosen` does not exist or others can change a folder on its path. For
// the system temporary folder, that folder.
std::string PrivateWorkFolder(const std::string& chosen);

// The folder GetWorkFolder names, open: checked as above, and what is made
// through the handle (openat and the *At functions of platform/files) stays
// in the folder that was checked, whatever names change afterwards.
struct WorkFolderHandle {
  std::string path;  // as GetWorkFolder gives it, ending in "/"; empty when there is none
  orv::files::Fd folder;
};
WorkFolderHandle OpenWorkFolder();
// The folder the user chose: the profile value "Profile"/"TempPath" ending
// in "/", else the system's temporary folder.
std::string GetChosenWorkFolder();
