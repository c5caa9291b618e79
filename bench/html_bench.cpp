// Web pages to text on hostile pages of growing size: the time per byte
// must stay flat (complexity O(N)) from 128 KiB to 8 MiB, whatever the page
// holds: thousands of unclosed <script> tags, an unclosed comment, a page of
// ampersands, a page of '<' without '>', and an ordinary article for scale.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <functional>
#include <string>

#include "speech/web_text.h"

namespace {

QByteArray Repeat(const std::string& piece, int64_t bytes) {
  std::string page;
  page.reserve(static_cast<size_t>(bytes) + piece.size());
  while (static_cast<int64_t>(page.size()) < bytes) page += piece;
  return QByteArray::fromStdString(page);
}

void Run(benchmark::State& state, const std::function<QByteArray(int64_t)>& make) {
  const QByteArray page = make(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(talvex::HtmlToText(page, "utf-8"));
  state.SetBytesProcessed(state.iterations() * page.size());
  state.SetComplexityN(page.size());
}

void UnclosedScripts(benchmark::State& s) { Run(s, [](int64_t n) { return Repeat("<script>", n); }); }
void UnclosedComment(benchmark::State& s) {
  Run(s, [](int64_t n) { return "<!--" + Repeat("<p>text ", n); });
}
void Ampersands(benchmark::State& s) { Run(s, [](int64_t n) { return Repeat("&", n); }); }
void OpenAngles(benchmark::State& s) { Run(s, [](int64_t n) { return Repeat("<", n); }); }
void Article(benchmark::State& s) {
  Run(s, [](int64_t n) {
    return Repeat("<p class=\"x\">A line of an article with <b>bold</b> &amp; <a href=\"/l\">a link</a>.</p>\n", n);
  });
}

}  // namespace

#define PAGES(fn) BENCHMARK(fn)->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
PAGES(UnclosedScripts);
PAGES(UnclosedComment);
PAGES(Ampersands);
PAGES(OpenAngles);
PAGES(Article);

BENCHMARK_MAIN();
