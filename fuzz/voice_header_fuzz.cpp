// A recording's audio file as a card may hold it: its 512-byte header with
// the marks, read and written as the program does, and its audio read and
// decoded through the stream and codec of its kind. Input: the record's
// kind, mode, header size, data size and length (one byte each for the
// first two, four for the rest), then the file's bytes.
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/card/card_files.h"
#include "media/audio/codec.h"
#include "media/conversion/converter.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  const std::vector<uint8_t> input(data, data + size);
  Reader in(input);
  CVoiceInfo info;
  static const int kKinds[] = {kCodecAdpcm2, kCodecG726, kCodecTrc, kCodecStrc};
  info.m_nCodecKind = kKinds[in.Byte() % 4];
  info.m_nMode = in.Byte() % 4;
  info.m_nHeaderSize = static_cast<int>(in.Word() % 1024);
  info.m_nDataSize = static_cast<int>(in.Word() & 0x7FFFFFFF);
  info.m_nLength = static_cast<int>(in.Word() & 0x7FFFFFF);
  info.m_strTitle = "fuzz";
  const std::string folder = FreshFolder("voice/SD_VOICE/SD_VC001");
  CSdVoiceFolder voices;
  if (!voices.CreateFolder(folder, "F", "F", 1)) return 0;
  voices.Open(1, folder, 999);
  const std::string path = folder + "/" + media::VoiceFileName(1);
  WriteFile(path, in.Rest());
  if (!voices.AddEntry(1, info, 0)) return 0;

  CVoiceItem item;
  item.m_pFolder = &voices;
  item.m_nNumber = 1;
  item.m_strPath = folder;
  voices.GetInfo(1, item.m_info);
  ReadVoiceHeaderMarks(path, item);

  std::unique_ptr<CCodec> codec;
  std::unique_ptr<CVoiceStream> stream;
  CConverter::GetInstance()->CreateCodecPair(item.m_info.m_nCodecKind, codec, stream);
  if (codec && stream && codec->InitDecoder(item.m_info.m_nMode) && stream->Init(item) > 0 && stream->StartRead(0)) {
    std::vector<uint8_t> block(8192);
    std::vector<int16_t> samples(44000);
    for (int reads = 0; reads < 64; ++reads) {
      const int got = stream->Read(block.data(), 0);
      if (got <= 0) break;
      codec->Decode(block.data(), samples.data(), got);
    }
    stream->Close();
  }
  item.m_marks[0] = 1000;
  item.m_marks[15] = 0xFFFFFFFFu;
  WriteVoiceHeaderMarks(path, item, 1);
  ReadVoiceHeaderMarks(path, item);
  return 0;
}
