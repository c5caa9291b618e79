// The attached recorder's catalogue as the simulated recorder serves it: a
// recorder of a few recordings whose catalogue fields are then overwritten
// or made to disagree, listed and read as the program does. Input: a
// generation byte, up to four recordings (folder, mode, size, start, title
// length and title, title kinds), then patches of the catalogue (area,
// folder, file, offset, size, value, copies to spoil) up to a 0.
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/attached_recorder/usb_recorder.h"
#include "platform/usb/simulated_recorder.h"

namespace {

std::unique_ptr<orv::SimulatedRecorder> Build(const std::vector<uint8_t>& input) {
  using namespace orv;
  fuzz::Reader in(input);
  SimRecorderContent content;
  content.generation = in.Byte();
  const int type = RecorderTypeOfGeneration(content.generation);
  content.folders.resize(type == 1 ? 4 : 5);
  const int files = in.Byte() % 5;
  for (int i = 0; i < files; ++i) {
    SimRecording recording;
    auto& folder = content.folders[in.Byte() % content.folders.size()];
    recording.modeCode = in.Byte() % 12;
    recording.data.assign(in.Byte() * 37u, static_cast<uint8_t>(i + 1));
    recording.startOffset = in.Byte() % 64;
    recording.year = 2024;
    recording.month = 5;
    recording.day = 1;
    const int titleBytes = in.Byte() % 40;
    for (int c = 0; c < titleBytes; ++c) recording.title.push_back(static_cast<char>(in.Byte()));
    recording.titleKind0 = in.Byte() & 1;
    recording.titleKind1 = in.Byte() & 1;
    folder.push_back(recording);
  }
  std::unique_ptr<SimulatedRecorder> sim;
  try {
    sim = std::make_unique<SimulatedRecorder>(content);
  } catch (const std::exception&) {
    return nullptr;
  }
  for (int patches = 0; patches < 32; ++patches) {
    const uint8_t what = in.Byte();
    if (what == 0) break;
    SimTriple field;
    field.area = static_cast<SimArea>(what % 3);
    field.folder = in.Byte() % 5;
    field.file = in.Byte() % 8;
    field.offset = static_cast<int>(in.Word() % 1536);
    field.size = 1 + in.Byte() % 4;
    const uint32_t value = in.Word();
    try {
      if (what & 0x80) sim->CorruptTriple(field, value & 7);
      else sim->SetTriple(field, value);
    } catch (const std::exception&) {
    }
  }
  return sim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  Init();
  const std::vector<uint8_t> input(data, data + size);
  std::unique_ptr<orv::SimulatedRecorder> sim = Build(input);
  if (!sim) return 0;
  orv::ScopedUsbDriver driver(sim.get());
  CUsbRecorder::ResetForTest();
  CUsbRecorder& recorder = CUsbRecorder::GetInstance();
  if (recorder.Connect()) {
    std::vector<uint8_t> buffer(8 * 528);
    for (int folder = 0; folder < 5; ++folder) {
      const int count = std::min(recorder.GetEntryCount(folder), 100);
      for (int file = 1; file <= count; ++file) {
        CVoiceInfo info;
        recorder.GetInfo(folder, file, info);
        recorder.IsProtected(folder, file);
      }
      if (count > 0 && recorder.StartRead(folder, 1) > 0)
        for (int reads = 0; reads < 16 && recorder.Read(buffer.data(), 8) > 0; ++reads) {
        }
    }
    recorder.HasProtected();
  }
  CUsbRecorder::ResetForTest();
  return 0;
}
