// A card folder as a card may hold it: the index and order files and a few
// audio files, then listed, read, reordered and deleted from as the
// program does. Input: "\n--\n"-separated parts: the operations (a byte of
// files left out, then three bytes a step), the index file, the order
// file, then MOB001.VM1 onwards.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "media/card/card_files.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  auto parts = Split(data, size, 7);
  parts.resize(7);
  const std::string folder = FreshFolder("card/SD_VOICE/SD_VC001");
  Reader ops(parts[0]);
  // The first byte can leave either index file out.
  const uint8_t missing = ops.Byte();
  if (!(missing & 1)) WriteFile(folder + "/SD_VOICE.TKM", parts[1]);
  if (!(missing & 2)) WriteFile(folder + "/SD_VOICE.PLM", parts[2]);
  for (int n = 1; n <= 4; ++n)
    if (!parts[static_cast<size_t>(n) + 2].empty())
      WriteFile(folder + "/" + media::VoiceFileName(n), parts[static_cast<size_t>(n) + 2]);

  CSdVoiceFolder voices;
  voices.Open(1, folder, 999);
  voices.Reload();
  auto list = [&] {
    const int count = std::min(voices.GetCount(), 64);
    for (int position = 0; position < count; ++position) {
      const int n = voices.NumberAt(position);
      CVoiceItem item;
      item.m_pFolder = &voices;
      item.m_nNumber = n;
      voices.GetInfo(n, item.m_info);
      voices.GetNameKind(n);
      voices.ChainLength(n);
      voices.IsProtected(n);
      ReadVoiceHeaderMarks(media::CardEntryPath(folder, media::VoiceFileName(n)), item);
    }
    voices.CountProtected();
    voices.AllocateNumber();
    voices.GetStoredCount();
  };
  list();
  for (int step = 0; step < 8; ++step) {
    const uint8_t op = ops.Byte();
    const int a = ops.Byte(), b = ops.Byte();
    switch (op % 5) {
      case 0: break;
      case 1: voices.MoveEntry(a % 70, b % 70); break;
      case 2: voices.DeleteEntry(voices.NumberAt(a % 70), b & 1); break;
      case 3: voices.SetTitle(voices.NumberAt(a % 70), "fuzz", b & 1, (b >> 1) & 1, 0); break;
      case 4: voices.Rebuild(); break;
    }
    if (op % 5) list();
  }
  return 0;
}
