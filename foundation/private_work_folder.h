// The program's own folder inside the work folder the user chose.
//
// The chosen folder may be shared with other users, so the program's own
// files never lie loose in it: they go into a folder of the program's own
// inside it, "Orvatell-<uid>", private to the user (0700) and checked each
// time it is asked for (a real folder, not a link, owned by the user).
// `GetWorkFolder` (filetree.h) returns that folder when a folder is chosen
// and systemOnly is 0 (the profile value stays in g_strWorkFolder), and the
// private system temporary folder when the private folder is unfit.
#pragma once
#include <string>

std::string PrivateWorkFolderName();
// That folder inside `chosen` (ending in "/"), made when missing; empty
// when the entry there is unfit (a link, a file, another user's folder) or
// `chosen` does not exist.
std::string PrivateWorkFolder(const std::string& chosen);
// The folder the user chose: the profile value "Profile"/"TempPath" ending
// in "/", else the system's temporary folder.
std::string GetChosenWorkFolder();
