// Mails and rich text on hostile documents of growing size: the time per
// byte must stay flat (complexity O(N)) from 32 KiB to 2 MiB. A mail subject
// of words that never close, one of thousands of closed words, an RTF face
// name as long as the document with text behind it, and a document of
// thousands of fonts written out again.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "foundation/mail_text.h"
#include "foundation/rtf.h"

namespace {

std::string Repeat(const std::string& piece, int64_t bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes) + piece.size());
  while (static_cast<int64_t>(out.size()) < bytes) out += piece;
  return out;
}

void Run(benchmark::State& state, const std::function<std::string(int64_t)>& make,
         const std::function<void(const std::string&)>& work) {
  const std::string input = make(state.range(0));
  for (auto _ : state) work(input);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.SetComplexityN(static_cast<int64_t>(input.size()));
}

std::string Mail(const std::string& subject) { return "From: a@b\r\nSubject: " + subject + "\r\n\r\nbody\r\n"; }
void ToText(const std::string& mail) { benchmark::DoNotOptimize(MailToText(mail, ".")); }
void Read(const std::string& rtf) { benchmark::DoNotOptimize(ReadRtf(rtf)); }

void UnclosedWords(benchmark::State& s) { Run(s, [](int64_t n) { return Mail(Repeat("=?a?Q? ", n)); }, ToText); }
void ClosedWords(benchmark::State& s) {
  Run(s, [](int64_t n) { return Mail(Repeat("=?shift_jis?B?gqA=?= ", n)); }, ToText);
}
void LongFaceName(benchmark::State& s) {
  Run(s, [](int64_t n) {
    return "{\\rtf1{\\fonttbl{\\f1 " + Repeat("Face", n / 2) + ";}}\\f1 " + Repeat("text ", n / 2) + "}";
  }, Read);
}
void ManyFonts(benchmark::State& s) {
  // Read, then written out: every run in a font of its own.
  Run(s, [](int64_t n) {
    std::string table, body;
    for (int i = 0; static_cast<int64_t>(table.size() + body.size()) < n; ++i) {
      table += "{\\f" + std::to_string(i) + " Font" + std::to_string(i) + ";}";
      body += "{\\f" + std::to_string(i) + " x}";
    }
    return "{\\rtf1{\\fonttbl" + table + "}" + body + "}";
  }, [](const std::string& rtf) {
    const RtfReadResult read = ReadRtf(rtf);
    if (read.document) benchmark::DoNotOptimize(WriteRtf(*read.document));
  });
}

}  // namespace

#define DOCUMENTS(fn) \
  BENCHMARK(fn)->RangeMultiplier(4)->Range(32 << 10, 2 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
DOCUMENTS(UnclosedWords);
DOCUMENTS(ClosedWords);
DOCUMENTS(LongFaceName);
DOCUMENTS(ManyFonts);

BENCHMARK_MAIN();
