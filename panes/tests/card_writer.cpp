/*
 * Builds test card folders on disk through the media code's own folder class. The folder is
 * created first, then each recording in turn gets a number, an audio file of silence, an index
 * entry and a date. That one number ties the file name, the entry and the date together, so the
 * recordings keep the order of the list.
 */
#include "panes/tests/card_writer.h"

#include <cstdio>
#include <filesystem>

#include "media/card/card_files.h"
#include "media/card/voice_folder.h"

namespace panetest {

std::string CardFolderPath(const std::string& root, int number) {
  return root + media::kSdVoiceName + "/" + media::CardFolderName(number);
}

std::string WriteCardFolder(const std::string& root, int number, const std::string& name,
                            const std::vector<Take>& takes) {
  std::string path = CardFolderPath(root, number);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  CSdVoiceFolder folder;
  folder.Open(number, path, 999);
  folder.CreateFolder(path, name, name, 0);
  for (const Take& take : takes) {
    int n = folder.AllocateNumber();
    // The audio file: a 512-byte header naming the codec (stereo TRC is
    // TRC too), then silence.
    std::string bytes(512 + static_cast<size_t>(take.dataSize), '\0');
    const char* codec = take.kind == kCodecTrc || take.kind == kCodecStrc ? "TRC" : "ADPCM2";
    // Overwrites zero bytes from offset 26 without changing the length: a take of 1024 data bytes
    // gives a file of 512 + 1024 = 1536 bytes, in step with the header and data sizes put in the
    // entry below.
    bytes.replace(26, std::char_traits<char>::length(codec), codec);
    if (FILE* f = std::fopen((path + "/" + media::VoiceFileName(n)).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    CVoiceInfo info;
    info.m_nCodecKind = take.kind;
    info.m_nMode = take.mode;
    info.m_nHeaderSize = 512;
    info.m_nDataSize = take.dataSize;
    info.m_nLength = take.lengthMs;
    info.m_strTitle = info.m_strReading = take.title;
    info.m_bProtected = take.protectedFlag;
    folder.AddEntry(n, info, 0);
    folder.SetDate(n, take.year, take.month, take.day, take.hour, take.minute, 0);
  }
  return path;
}

}  // namespace panetest
