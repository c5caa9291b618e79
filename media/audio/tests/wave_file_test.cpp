// WAV files: what is written, what is read back, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <iterator>
#include <optional>

#include "media/audio/wave_file.h"
#include "media/audio/wave_reader.h"
#include "platform/testsupport/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low `size` bytes of `v`, lowest first, as RIFF wants them: 8000 in four bytes is 40
// 1F 00 00.
void Le(Bytes& out, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The body and the size claimed for it are kept apart, so a test can build a header that lies
// about its length.
struct Chunk {
  std::string id;
  Bytes body;
  std::optional<uint32_t> size;  // what the header claims, when not the body's size
};

// A RIFF file of the chunks, each padded to an even length.
Bytes Riff(const std::vector<Chunk>& chunks, const std::string& form = "WAVE") {
  Bytes body(form.begin(), form.end());
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    Le(body, c.size.value_or(static_cast<uint32_t>(c.body.size())), 4);
    body.insert(body.end(), c.body.begin(), c.body.end());
    // The pad byte is left out of the chunk's own size but is part of the body, so the RIFF size
    // counts it.
    if (c.body.size() & 1) body.push_back(0);
  }
  Bytes out{'R', 'I', 'F', 'F'};
  // Counts everything behind this field, the form name included, which makes it the file's length
  // less 8.
  Le(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A negative `extra` gives the 16-byte record; any other value is appended as cbSize and makes it
// 18 bytes. Byte rate and block align are derived from the arguments, so they agree with each
// other even in records that should be refused.
Chunk Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int extra = -1) {
  Bytes b;
  unsigned align = channels * bits / 8;
  Le(b, tag, 2);
  Le(b, channels, 2);
  Le(b, rate, 4);
  Le(b, rate * align, 4);
  Le(b, align, 2);
  Le(b, bits, 2);
  if (extra >= 0) Le(b, static_cast<uint32_t>(extra), 2);
  return {"fmt ", b, {}};
}

// The extensible record: the plain one, cbSize, valid bits, channel mask
// and the sub-format GUID (PCM's unless given). `cut` leaves bytes off the
// end of the chunk.
Chunk FmtExtensible(unsigned channels, unsigned rate, unsigned bits, unsigned validBits, unsigned cbSize = 22,
                    uint8_t subFormat = 0x01, size_t cut = 0) {
  Chunk c = Fmt(0xFFFE, channels, rate, bits, static_cast<int>(cbSize));
  Le(c.body, validBits, 2);
  // The speaker mask: 0x4 is front centre, 0x3 is front left and right.
  Le(c.body, channels == 1 ? 0x4 : 0x3, 4);
  // The first byte of the GUID is the plain format tag (1 PCM, 3 float, 6 A-law); the other
  // fifteen are the same for all of these.
  const uint8_t guid[16] = {subFormat, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  c.body.insert(c.body.end(), std::begin(guid), std::end(guid));
  // The full record has 18 + 2 + 4 + 16 = 40 bytes. Cutting it shortens the chunk size too, while
  // cbSize goes on claiming the whole extension.
  c.body.resize(c.body.size() - cut);
  return c;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so data read from a wrong offset does not
// match. A shorter ramp is the beginning of a longer one, which the layout test relies on.
Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
  return b;
}

Bytes ReadAll(CWaveFile& wave, int chunk = 1000) {
  Bytes out, buffer(static_cast<size_t>(chunk));
  while (int got = wave.Read(buffer.data(), chunk)) {
    // A negative result counts as true in the loop condition, so it has to end the loop here.
    if (got < 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

// A file being written has .orvnew in its name until it is finished; none may be left behind.
bool NoTempFiles(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().string().find(".orvnew") != std::string::npos) return false;
  return true;
}

struct WaveTest : testing::Test {
  orv::test::TempDir dir;
  std::string File(const std::string& name, const Bytes& bytes) { return dir.File(name, bytes); }
};

}  // namespace

TEST_F(WaveTest, CreateWritesTheHeaderOfTheTable) {
  std::string path = dir.Path("stereo.wav");
  CWaveFile wave;
  // The third argument is the bits of a whole frame and not of one sample: 32 for two channels of
  // 16 bits. The last argument is 0 for a new file and 1 to append.
  ASSERT_EQ(wave.Create(path, 8000, 32, 2, 0), 1);
  Bytes samples = Ramp(8);
  ASSERT_EQ(wave.Write(samples.data(), 8), 8);
  ASSERT_EQ(wave.FinishWrite(), 1);
  Bytes fmt = Fmt(1, 2, 8000, 16).body;
  // 32000 bytes a second, block align 4, 16 bits a sample.
  EXPECT_EQ(Bytes(fmt.begin() + 8, fmt.begin() + 16), (Bytes{0x00, 0x7D, 0, 0, 4, 0, 16, 0}));
  // Compares the whole file, so the RIFF and data sizes filled in by FinishWrite are checked as
  // well.
  EXPECT_EQ(orv::test::ReadBytes(path), Riff({Fmt(1, 2, 8000, 16), {"data", samples, {}}}));

  // Odd data gets its pad byte, counted in the RIFF size only.
  std::string odd = dir.Path("odd.wav");
  ASSERT_EQ(wave.Create(odd, 8000, 8, 1, 0), 1);
  ASSERT_EQ(wave.Write(samples.data(), 3), 3);
  ASSERT_EQ(wave.FinishWrite(), 1);
  Bytes bytes = orv::test::ReadBytes(odd);
  // 44 bytes of header, 3 of data and the pad byte. The RIFF size at byte 4 is 48 - 8 = 40, while
  // the data size at byte 40 stays 3.
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes[4], 40);
  EXPECT_EQ(bytes[40], 3);
  EXPECT_EQ(bytes[47], 0);
}

TEST_F(WaveTest, RoundTripsOfEveryFormat) {
  struct Case {
    int rate, bits, channels;
  } cases[] = {{8000, 8, 1}, {16000, 16, 1}, {22050, 8, 2}, {44100, 16, 2}, {11025, 8, 1}};
  for (const Case& c : cases) {
    std::string path = dir.Path("rt" + std::to_string(c.rate) + ".wav");
    const int frame = c.bits / 8 * c.channels;
    // The extra frame takes the duration just past 500 ms: at 8000 Hz, 4001 frames last 500.125
    // ms, which the 501 below expects.
    Bytes samples = Ramp(static_cast<size_t>(frame * c.rate / 2 + frame));  // half a second and a frame
    CWaveFile writer;
    ASSERT_EQ(writer.Create(path, c.rate, c.bits * c.channels, c.channels, 0), 1);
    ASSERT_EQ(writer.Write(samples.data(), static_cast<int>(samples.size())), static_cast<int>(samples.size()));
    ASSERT_EQ(writer.FinishWrite(), 1);

    CWaveFile wave;
    int rate = 0, bits = 0, channels = 0, ms = 0;
    ASSERT_EQ(wave.Open(path, rate, bits, channels, ms), 1) << c.rate;
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(ms, 501);  // rounded up
    // 777 is no multiple of a 2-byte or 4-byte frame, so these reads also stop in the middle of a
    // sample and have to go on from there.
    EXPECT_EQ(ReadAll(wave, 777), samples);
    wave.Close();

    CWaveReader reader;
    ASSERT_EQ(reader.Open(path), S_OK);
    EXPECT_EQ(reader.GetFormat()->nChannels, c.channels);
    EXPECT_EQ(reader.GetFormat()->cbSize, 0);
    // Ten bytes more than the file holds: a read past the end succeeds and reports the smaller
    // count.
    Bytes read(samples.size() + 10);
    uint32_t got = 0;
    EXPECT_EQ(reader.Read(static_cast<uint32_t>(read.size()), read.data(), &got), S_OK);
    read.resize(got);
    EXPECT_EQ(read, samples);
  }
  EXPECT_TRUE(NoTempFiles(dir.path()));
}

TEST_F(WaveTest, ChunkLayoutsThatReadAndThatAreRefused) {
  Bytes data = Ramp(100);
  Chunk pcm16 = Fmt(1, 1, 8000, 16);
  // Both classes open each file and must agree on it. Chunks may come in any order, and a data
  // size that is too large is cut to what the file holds, then to whole samples: 101 bytes of
  // 16-bit mono give 100. The accepted rates run from 1000 to 192000 Hz, both ends included.
  struct Case {
    const char* name;
    Bytes file;
    int dataBytes;  // -1: refused
  } cases[] = {
      {"plain", Riff({pcm16, {"data", data, {}}}), 100},
      {"odd chunk before", Riff({{"LIST", Ramp(5), {}}, pcm16, {"junk", Ramp(3), {}}, {"data", data, {}}}), 100},
      {"list after data", Riff({pcm16, {"data", data, {}}, {"LIST", Ramp(40), {}}}), 100},
      {"data before fmt", Riff({{"data", data, {}}, pcm16}), 100},
      {"size 0xFFFFFFFF", Riff({pcm16, {"data", data, 0xFFFFFFFFu}}), 100},
      {"size past the end", Riff({pcm16, {"data", data, 1000u}}), 100},
      {"half a sample", Riff({pcm16, {"data", Ramp(101), {}}}), 100},
      {"fmt of 18 bytes", Riff({Fmt(1, 1, 8000, 16, 0), {"data", data, {}}}), 100},
      {"empty data", Riff({pcm16, {"data", {}, {}}}), 0},
      {"float", Riff({Fmt(3, 1, 8000, 32, 0), {"data", data, {}}}), -1},
      {"24 bits", Riff({Fmt(1, 1, 8000, 24), {"data", Ramp(99), {}}}), -1},
      {"six channels", Riff({Fmt(1, 6, 8000, 16), {"data", Ramp(120), {}}}), -1},
      {"no data", Riff({pcm16, {"LIST", Ramp(4), {}}}), -1},
      {"no fmt", Riff({{"data", data, {}}}), -1},
      {"short fmt", Riff({{"fmt ", Ramp(14), {}}, {"data", data, {}}}), -1},
      {"not WAVE", Riff({pcm16, {"data", data, {}}}, "AVI "), -1},
      {"cut in the header", Bytes{'R', 'I', 'F', 'F', 0, 0}, -1},
      {"no rate", Riff({Fmt(1, 1, 0, 16), {"data", data, {}}}), -1},
      {"rate 2^31", Riff({Fmt(1, 1, 0x80000000u, 16), {"data", data, {}}}), -1},
      {"1 Hz", Riff({Fmt(1, 1, 1, 16), {"data", data, {}}}), -1},
      {"999 Hz", Riff({Fmt(1, 1, 999, 16), {"data", data, {}}}), -1},
      {"1000 Hz", Riff({Fmt(1, 1, 1000, 16), {"data", data, {}}}), 100},
      {"192 kHz", Riff({Fmt(1, 2, 192000, 16), {"data", data, {}}}), 100},
      {"above 192 kHz", Riff({Fmt(1, 1, 192001, 16), {"data", data, {}}}), -1},
  };
  for (const Case& c : cases) {
    std::string path = File("layout.wav", c.file);
    // A new object for each case, so that no format or message of the last file remains, and the
    // file is closed before its name is written again.
    CWaveFile wave;
    int rate, bits, channels, ms;
    int opened = wave.Open(path, rate, bits, channels, ms);
    CWaveReader reader;
    HRESULT read = reader.Open(path);
    if (c.dataBytes < 0) {
      EXPECT_EQ(opened, 0) << c.name;
      EXPECT_EQ(wave.GetFailureMessage(), 10425) << c.name;
      EXPECT_EQ(read, E_FAIL) << c.name;
      EXPECT_EQ(reader.GetFailureMessage(), 10425) << c.name;
      continue;
    }
    ASSERT_EQ(opened, 1) << c.name;
    // Each accepted file's data starts like `data`, so its first dataBytes bytes are what must
    // come back.
    EXPECT_EQ(ReadAll(wave), Bytes(data.begin(), data.begin() + c.dataBytes)) << c.name;
    ASSERT_EQ(read, S_OK) << c.name;
    EXPECT_EQ(reader.GetDataSize(), static_cast<uint32_t>(c.dataBytes)) << c.name;
  }
  CWaveFile wave;
  int ms;
  EXPECT_EQ(wave.GetInfo(dir.Path("missing.wav"), ms), 0);
  // A missing file has to leave a message too, but which one is left open.
  EXPECT_NE(wave.GetFailureMessage(), 0);
}

// An extensible record of PCM samples (as several recorders and editors
// write it) reads as the plain record; any other encoding, or a record that
// does not hold its whole extension, is refused as before.
TEST_F(WaveTest, ExtensibleRecordsOfPcmReadAsPlainPcm) {
  // 96 is a multiple of every frame size in the table, from 1 byte up to 12 for six channels, so
  // no case is refused for a broken last frame.
  const Bytes data = Ramp(96);
  struct Case {
    const char* name;
    Chunk fmt;
    bool reads;
    // Left at 0 in the refused rows, where they are not looked at.
    int channels, bits;
  } cases[] = {
      {"16-bit mono", FmtExtensible(1, 8000, 16, 16), true, 1, 16},
      {"8-bit stereo", FmtExtensible(2, 22050, 8, 8), true, 2, 8},
      {"16-bit stereo, 12 valid bits", FmtExtensible(2, 8000, 16, 12), true, 2, 16},
      {"cbSize 0", FmtExtensible(1, 8000, 16, 16, 0), false},
      {"cbSize 10", FmtExtensible(1, 8000, 16, 16, 10), false},
      {"extension cut short", FmtExtensible(1, 8000, 16, 16, 22, 0x01, 12), false},
      {"sub-format float", FmtExtensible(1, 8000, 32, 32, 22, 0x03), false},
      {"sub-format A-law", FmtExtensible(1, 8000, 8, 8, 22, 0x06), false},
      {"24 bits", FmtExtensible(2, 8000, 24, 24), false},
      {"no valid bits", FmtExtensible(1, 8000, 16, 0), false},
      {"more valid bits than the sample", FmtExtensible(1, 8000, 16, 20), false},
      {"six channels", FmtExtensible(6, 8000, 16, 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("ext.wav", Riff({c.fmt, {"data", data, {}}}));
    CWaveFile wave;
    int rate = 0, bits = 0, channels = 0, ms = 0;
    const int opened = wave.Open(path, rate, bits, channels, ms);
    CWaveReader reader;
    const HRESULT read = reader.Open(path);
    if (!c.reads) {
      EXPECT_EQ(opened, 0);
      EXPECT_EQ(wave.GetFailureMessage(), 10425);
      EXPECT_EQ(read, E_FAIL);
      EXPECT_EQ(reader.GetFailureMessage(), 10425);
      continue;
    }
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(channels, c.channels);
    // The size a sample takes up in the file, not the number of valid bits: 12 valid bits in 16
    // read as 16.
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(ReadAll(wave), data);
    wave.Close();
    ASSERT_EQ(read, S_OK);
    // The reader hands out the plain tag 1 in place of 0xFFFE, so its callers need to know only
    // one kind of record.
    EXPECT_EQ(reader.GetFormat()->wFormatTag, 1);
    EXPECT_EQ(reader.GetDataSize(), data.size());
  }
}

// WAV files as ffmpeg writes them (tests/wavs): plain PCM with -rf64 never,
// and the extensible record it writes above 48 kHz, for a channel layout
// other than plain mono or stereo, and for samples wider than 16 bits.
TEST_F(WaveTest, FilesWrittenByFfmpegOpenOrAreRefused) {
  struct Case {
    const char* file;
    int rate, bits, channels;  // rate 0: refused
  } cases[] = {
      {"s16_mono_8k.wav", 8000, 16, 1},
      {"ext_s16_stereo_96k.wav", 96000, 16, 2},
      {"ext_u8_mono_left.wav", 8000, 8, 1},
      {"ext_s16_two_channels_8k.wav", 8000, 16, 2},
      {"ext_s24_stereo.wav", 0},
      {"ext_f32_stereo.wav", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The folder comes from the build as a string macro; without it this test does not compile.
    const std::string path = std::string(ORV_WAVE_SAMPLES) + "/" + c.file;
    CWaveFile wave;
    int rate = 0, bits = 0, channels = 0, ms = 0;
    const int opened = wave.Open(path, rate, bits, channels, ms);
    if (c.rate == 0) {
      EXPECT_EQ(opened, 0);
      EXPECT_EQ(wave.GetFailureMessage(), 10425);
      continue;
    }
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    // The samples are the bytes behind the file's "data" chunk header.
    const Bytes file = orv::test::ReadBytes(path);
    const std::string text(file.begin(), file.end());
    // Takes the first place where the four letters occur, so the sample files must not have them
    // in an earlier chunk. The 8 added below skips the name and the size, and the samples must run
    // to the end of the file.
    const size_t at = text.find("data");
    ASSERT_NE(at, std::string::npos);
    const Bytes samples = ReadAll(wave);
    EXPECT_EQ(samples, Bytes(file.begin() + static_cast<long>(at) + 8, file.end()));
    // Adding the byte rate less 1 before the division rounds up.
    EXPECT_EQ(ms, static_cast<int>((samples.size() * 1000 + rate * channels * bits / 8 - 1) / (rate * channels * bits / 8)));
    wave.Close();
    CWaveReader reader;
    ASSERT_EQ(reader.Open(path), S_OK);
    EXPECT_EQ(reader.GetDataSize(), samples.size());
  }
}

// 8-bit mono at 8000 Hz has 8 bytes in a millisecond, so 9 bytes last 1.125 ms and count as 2.
// Rounding up means that no file with samples has a length of 0.
TEST_F(WaveTest, DurationsRoundUp) {
  struct Case {
    size_t bytes;
    int ms;
  } cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {8000, 1000}, {8001, 1001}};
  for (const Case& c : cases) {
    std::string path = File("d.wav", Riff({Fmt(1, 1, 8000, 8), {"data", Ramp(c.bytes), {}}}));
    CWaveFile wave;
    // Starts at -1 so that the 0 of an empty file must have been set by the call.
    int ms = -1;
    ASSERT_EQ(wave.GetInfo(path, ms), 1);
    EXPECT_EQ(ms, c.ms) << c.bytes;
  }
}

TEST_F(WaveTest, WholeFileQueries) {
  std::string path = File("q.wav", Riff({{"LIST", Ramp(7), {}}, Fmt(1, 2, 8000, 16), {"data", Ramp(40), {}}}));
  CWaveFile wave;
  int64_t offset = 0, size = 0;
  ASSERT_EQ(wave.GetDataInfo(path, offset, size), 1);
  // The RIFF header has 12 bytes, the LIST chunk 8 + 7 and a pad byte, the fmt chunk 8 + 16, and
  // the data chunk's own header 8, which makes 60.
  EXPECT_EQ(offset, 12 + 16 + 24 + 8);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(wave.GetDataOffset(path), offset);
  int channels = 0;
  EXPECT_EQ(wave.GetFormat(path, channels), 1);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(wave.SeekFile(path, 4, 0), 4);
  // The last argument chooses the base: 0 is the start of the file, 1 the start of the samples and
  // 2 their end. The result is always a place in the file, so -2 from the end is 60 + 38.
  EXPECT_EQ(wave.SeekFile(path, 4, 1), offset + 4);
  EXPECT_EQ(wave.SeekFile(path, -2, 2), offset + 38);
  EXPECT_EQ(wave.SeekFile(dir.Path("none.wav"), 0, 0), -1);
  EXPECT_EQ(wave.GetDataOffset(dir.Path("none.wav")), -1);
}

TEST_F(WaveTest, PeakAndScaleOverByteRanges) {
  // Samples 0, 100, -30000, 3, 30000, -32768 (12 bytes).
  std::vector<int16_t> values{0, 100, -30000, 3, 30000, -32768};
  Bytes data(values.size() * 2);
  std::memcpy(data.data(), values.data(), data.size());
  std::string path = File("peak.wav", Riff({Fmt(1, 1, 8000, 16), {"data", data, {}}}));
  CWaveFile wave;
  struct Range {
    int64_t start, end;
    int peak;
  } ranges[] = {{0, 0, 32768}, {0, 4, 100}, {6, 4, 30000}, {6, 9, 3}, {8, 100, 32768}, {12, 0, 0}};
  // Ranges are bytes from the start of the samples. An end of 0 means the end of the data, so {12,
  // 0} is empty and has a peak of 0. Other reversed ends are swapped: {6, 4} covers the sample at
  // byte 4, -30000. Half a sample is left out, as in {6, 9}, and an end past the data is cut. The
  // peak of -32768 is 32768, more than 16 bits hold.
  for (const Range& r : ranges) EXPECT_EQ(wave.GetPeak(path, r.start, r.end), r.peak) << r.start << "-" << r.end;
  // -1 for a failure, because 0 is the valid peak of silence.
  EXPECT_EQ(wave.GetPeak(dir.Path("none.wav"), 0, 0), -1);

  // The divisor comes before the multiplier, so 2, 3 scales by 3 / 2: 100 becomes 150, 3 becomes
  // 4, and -30000 would be -45000 and stops at -32768. The first and the last sample lie outside
  // the range and keep their values.
  ASSERT_EQ(wave.ScaleRange(path, 2, 10, 2, 3), 1);  // samples 1 to 4
  Bytes scaled = orv::test::ReadBytes(path);
  std::vector<int16_t> after(values.size());
  std::memcpy(after.data(), scaled.data() + 44, scaled.size() - 44);
  EXPECT_EQ(after, (std::vector<int16_t>{0, 150, -32768, 4, 32767, -32768}));
  EXPECT_EQ(wave.ScaleRange(dir.Path("none.wav"), 0, 0, 1, 2), 0);

  std::vector<int16_t> samples{30000, -30000, 3, -3, 0};
  CWaveFile::ScaleSamples(samples.data(), 5, 2, 3);
  // Fractions are dropped towards zero on both sides: 4.5 becomes 4 and -4.5 becomes -4.
  EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768, 4, -4, 0}));
  samples = {1000, -1000};
  CWaveFile::ScaleSamples(samples.data(), 2, 0, 1);  // a zero divisor clips instead of crashing
  EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768}));
}

TEST_F(WaveTest, AnExistingFileIsReplacedOnlyWhenTheNewOneIsFinished) {
  Bytes old = Riff({Fmt(1, 1, 8000, 16), {"data", Ramp(20), {}}});
  std::string path = File("keep.wav", old);
  {
    CWaveFile wave;
    ASSERT_EQ(wave.Create(path, 16000, 16, 1, 0), 1);
    wave.Write(Ramp(10).data(), 10);
    // The new samples go to a temporary file, so the old one stays readable and complete during
    // the write.
    EXPECT_EQ(orv::test::ReadBytes(path), old);
  }  // never finished
  // Going out of scope without FinishWrite gives up the new file and removes its temporary one.
  EXPECT_EQ(orv::test::ReadBytes(path), old);
  EXPECT_TRUE(NoTempFiles(dir.path()));
  CWaveFile wave;
  EXPECT_EQ(wave.Create(dir.Path("no/such/folder.wav"), 8000, 16, 1, 0), 0);
  EXPECT_NE(wave.GetFailureMessage(), 0);
}

TEST_F(WaveTest, AppendingGoesOnBehindTheOldSamples) {
  std::string path = dir.Path("append.wav");
  CWaveFile wave;
  ASSERT_EQ(wave.Create(path, 8000, 16, 1, 0), 1);
  Bytes first = Ramp(30), second = Ramp(14);
  wave.Write(first.data(), 30);
  ASSERT_EQ(wave.FinishWrite(), 1);
  // The 1 at the end opens the finished file again and goes on behind its samples.
  ASSERT_EQ(wave.Create(path, 8000, 16, 1, 1), 1);
  wave.Write(second.data(), 14);
  ASSERT_EQ(wave.FinishWrite(), 1);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  // The same bytes as if both parts had been written at once: 44 bytes of samples under one
  // header, with both sizes brought up to date.
  EXPECT_EQ(orv::test::ReadBytes(path), Riff({Fmt(1, 1, 8000, 16), {"data", both, {}}}));

  // A file with a chunk behind its data is not grown over it, nor a missing one.
  Bytes tagged = Riff({Fmt(1, 1, 8000, 16), {"data", first, {}}, {"LIST", Ramp(8), {}}});
  std::string taggedPath = File("tagged.wav", tagged);
  // New samples would have to overwrite the LIST chunk, so the call is refused and the file is
  // left as it was.
  EXPECT_EQ(wave.Create(taggedPath, 8000, 16, 1, 1), 0);
  EXPECT_EQ(orv::test::ReadBytes(taggedPath), tagged);
  EXPECT_EQ(wave.Create(dir.Path("absent.wav"), 8000, 16, 1, 1), 0);
}

TEST_F(WaveTest, ReaderSeeksCountWhatIsLeftFromTheNewPlace) {
  Bytes data = Ramp(100);
  std::string path = File("r.wav", Riff({Fmt(1, 1, 8000, 16, 0), {"data", data, {}}, {"LIST", Ramp(30), {}}}));
  CWaveReader reader;
  ASSERT_EQ(reader.Open(path), S_OK);
  EXPECT_EQ(reader.GetFormat()->wFormatTag, 1);
  EXPECT_EQ(reader.GetFormat()->cbSize, 0);
  Bytes buffer(200);
  uint32_t got = 0;
  ASSERT_EQ(reader.SeekData(60), S_OK);
  // Counted from the new place: 100 - 60 = 40.
  EXPECT_EQ(reader.GetBytesLeft(), 40u);
  ASSERT_EQ(reader.Read(200, buffer.data(), &got), S_OK);
  EXPECT_EQ(got, 40u);  // up to the end of the data, not into the LIST chunk
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 40), Bytes(data.begin() + 60, data.end()));
  // Reading at the end is no error; S_OK with a count of 0 is how a caller sees that the data is
  // over.
  EXPECT_EQ(reader.Read(200, buffer.data(), &got), S_OK);
  EXPECT_EQ(got, 0u);
  // Goes back to the first sample, so the 30 bytes read next leave 70.
  ASSERT_EQ(reader.ResetToData(), S_OK);
  ASSERT_EQ(reader.Read(30, buffer.data(), &got), S_OK);
  EXPECT_EQ(got, 30u);
  EXPECT_EQ(reader.GetBytesLeft(), 70u);
  ASSERT_EQ(reader.SeekData(500), S_OK);  // past the end: nothing left
  EXPECT_EQ(reader.GetBytesLeft(), 0u);
  reader.Close();
  // Once closed, a read fails instead of reporting the end of the data.
  EXPECT_EQ(reader.Read(10, buffer.data(), &got), E_FAIL);
}

TEST_F(WaveTest, RecordFileCreatesCutsAndAppends) {
  std::string path = dir.Path("rec.wav");
  WaveFormat format = wave::PcmFormat(44100, 16, 1);
  ASSERT_EQ(format.nAvgBytesPerSec, 88200u);
  // One second of audio: 44100 samples of 2 bytes.
  Bytes second = Ramp(88200);
  {
    CWaveRecordFile file;
    ASSERT_EQ(file.Open(path, &format, CWaveRecordFile::kCreate), S_OK);
    uint32_t written = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(file.Write(88200, second.data(), &written), S_OK);
    // The count of the last call alone, not the total of both.
    EXPECT_EQ(written, 88200u);
    EXPECT_EQ(file.Write(10, nullptr, &written), E_INVALIDARG);
    ASSERT_EQ(file.Close(), S_OK);
  }
  Bytes bytes = orv::test::ReadBytes(path);
  // 44 + 2 x 88200. The RIFF size checked next is 8 less; it fits in three bytes, so the fourth is
  // not looked at.
  ASSERT_EQ(bytes.size(), 176444u);
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, 176436);

  CWaveRecordFile file;
  // No format is passed for an existing file; it is taken from the file's own header, as the check
  // of 44100 further down shows.
  ASSERT_EQ(file.Open(path, nullptr, CWaveRecordFile::kUpdate), S_OK);
  ASSERT_EQ(file.SetWritePosition(1, 0), S_OK);
  // The first argument is a time in seconds. Everything behind it is cut off at once and not only
  // on Close: 44 + 88200 = 88244.
  EXPECT_EQ(fs::file_size(path), 88244u);
  uint32_t written = 0;
  ASSERT_EQ(file.Write(4, Ramp(4).data(), &written), S_OK);
  ASSERT_EQ(file.Close(), S_OK);
  // The 4 new bytes follow the second that was kept. The size can still be asked for after Close.
  EXPECT_EQ(file.GetDataSize(), 88204u);

  ASSERT_EQ(file.Open(path, nullptr, CWaveRecordFile::kUpdate), S_OK);
  // With a second argument of 1 the position is the end of the data and nothing is cut, so the 6
  // bytes make it 88210.
  ASSERT_EQ(file.SetWritePosition(0, 1), S_OK);
  ASSERT_EQ(file.Write(6, Ramp(6).data(), &written), S_OK);
  ASSERT_EQ(file.Close(), S_OK);
  ASSERT_EQ(file.Open(path, nullptr, CWaveRecordFile::kRead), S_OK);
  EXPECT_EQ(file.GetDataSize(), 88210u);
  EXPECT_EQ(file.GetFormat()->nSamplesPerSec, 44100u);
  EXPECT_EQ(file.Close(), S_OK);

  CWaveRecordFile none;
  // An object that was never opened answers with its own code, which differs from the E_FAIL of a
  // file that cannot be opened.
  EXPECT_EQ(none.Write(1, second.data(), &written), CO_E_NOTINITIALIZED);
  EXPECT_EQ(none.Close(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(none.Open(dir.Path("missing.wav"), nullptr, CWaveRecordFile::kUpdate), E_FAIL);
}
