// CCdBurner: writes staged recordings onto a CD. Recordings are first
// copied into a staging copy of a card's SD_VOICE tree below the work folder
// ("Orvatell/CD Burning", private to the user); a burn copies that tree into
// our own image folder ("Orvatell/CD Image"), makes an ISO 9660 image of it
// (with Rock Ridge and Joliet names) and writes the image to the CD writer
// through libburn. The writer is a libburn drive address: the setting
// "Profile"/"CD Writer", else the first CD drive of the drive list; tests
// use libburn's "stdio:" pseudo-drive, an image file.
//
// A disc that holds a session already gets a new session whose tree is the
// earlier session's with the staged files added (the staged index files take
// the place of the disc's, which they extend). A CD is left open for further
// sessions; media written in place (an image file, rewritable DVD/BD) get the
// new session behind the earlier one and the volume descriptors at their
// start rewritten to point at it.
//
// Clearing the image folder or the staging tree deletes only those folders
// of our own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class IProgress;

class CCdBurner {
 public:
  // The libburn address of the CD writer; empty when there is none.
  static std::string WriterAddress();
  static bool IsBurnerConfigured();
  // Where the CD writer's disc is mounted (the drive list's CD drive whose
  // device is the writer); empty when it is not mounted or not listed.
  static std::string GetDriveRoot();
  // Reads the warning setting and starts libburn; 1 when it could be started.
  static int Initialize();
  // CD writing is set up (the controller's ready flag).
  static void SetReady(bool ready);
  static bool IsReady();
  // A writable disc is in the writer.
  static bool IsMediaPresent();
  // True when the answer of IsMediaPresent changed since the last call.
  static bool MediaChanged();
  static void ResetFreeSpaceCache();
  // Free MB for staging: the disc's free space (at most 650 MB) less what is
  // staged and a 15 MB margin, never below 0; -1 without a disc.
  static int GetFreeMB();
  static std::string GetStagingFolder();
  // Our image folder: the staged tree is copied here and the image made from it.
  static std::string GetBurnArea();
  static void ClearBurnArea();
  // Copies the card's folder structure and index files into the staging tree.
  static void StageCardFolders(const std::string& cardRoot);
  // The same from the disc in the writer itself (read through libburn), for
  // a disc that is not mounted: the index files of its newest session.
  static void StageDiscFolders();
  // Empties the staging tree.
  static void ResetStaging();
  static bool HasStagedRecordings();
  // The CD warning with its reminder choice; false unless the user said Yes.
  static bool ConfirmWarning();
  // Waits for a writable disc; false when the user cancels (isCancelled is
  // asked between the polls, every 500 ms of the clock).
  static bool WaitForMedia(const std::function<bool()>& isCancelled);
  // Writes the staged recordings: 0 burned, 1 nothing to burn, 2 not enough
  // room on the image folder's disk (10716 shown), 3 copy failed or
  // cancelled, 4 the writer failed (no disc, disc full, write error; 10007
  // or 10040 shown). The staging tree stays unless the burn succeeded.
  static int Burn(IProgress* progress);

  // The forgotten cached paths (the work folder changed).
  static void ForgetPaths();
  // Listens for work-folder changes: staged recordings are not discarded
  // without asking (message 10610).
  static void WatchWorkFolder();
};
