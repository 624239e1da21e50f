// Search catalog at the scale of a large database: 200,000 column documents (schema, table,
// column, declared type) published at once, then the per-query latency of a 3-letter and an
// 8-letter text (and one with a typo), reported as 50th and 95th percentiles.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "vorn_ui/search.h"

namespace {

using vorn_ui::SearchCatalog;
using vorn_ui::SearchDocument;

constexpr size_t kDocuments = 200'000;

// The six fixed words come first so that texts like "cus" and "customer" are sure to occur. The
// rest join two to four random syllables and may repeat. A count below six still returns the six
// fixed words.
std::vector<std::string> make_words(std::mt19937& rng, size_t count) {
  static const char* syllables[] = {
      "al", "bum", "ar",   "tist",  "in",  "voice", "li", "ne",  "tra",  "ck",   "me",   "dia",
      "ge", "re",  "play", "em",    "plo", "yee",   "or", "der", "pro",  "duct", "ship", "ment",
      "sa", "les", "ac",   "count", "pay", "ro",    "lo", "ca",  "tion", "sto",  "ck"};
  std::uniform_int_distribution<size_t> syl(0, std::size(syllables) - 1);
  std::uniform_int_distribution<int> parts(2, 4);
  std::vector<std::string> words = {"customer", "customers", "invoice", "album", "track", "genre"};
  while (words.size() < count) {
    std::string w;
    for (int p = parts(rng); p > 0; --p) w += syllables[syl(rng)];
    words.push_back(std::move(w));
  }
  return words;
}

std::vector<SearchDocument> make_documents() {
  // Fixed seed 42, with the lists drawn in the same order, so every run indexes the same corpus.
  std::mt19937 rng(42);
  const auto schemas = make_words(rng, 40);
  const auto tables = make_words(rng, 4000);
  const auto columns = make_words(rng, 6000);
  static const char* types[] = {"integer",   "text",    "varchar(255)", "numeric(10,2)",
                                "timestamp", "boolean", "jsonb",        "bytea"};
  std::uniform_int_distribution<size_t> s(0, schemas.size() - 1), t(0, tables.size() - 1),
      c(0, columns.size() - 1), ty(0, std::size(types) - 1);
  std::vector<SearchDocument> docs;
  docs.reserve(kDocuments);
  for (size_t i = 0; i < kDocuments; ++i) {
    const std::string& schema = schemas[s(rng)];
    // The suffix i % 97 spreads each table word over up to 97 names.
    const std::string table = tables[t(rng)] + "_" + std::to_string(i % 97);
    const std::string& column = columns[c(rng)];
    const char* type = types[ty(rng)];
    // The id ends in the running index i, so it stays unique even when schema, table and column
    // repeat.
    const std::string id =
        "column/conn/" + schema + "/" + table + "/" + column + "/" + std::to_string(i);
    SearchDocument d;
    d.id = id;
    d.search_text = schema + " " + table + " " + column + " " + type;
    d.result.title = column;
    d.result.section = "Database";
    d.result.detail = schema + "." + table + " \xc2\xb7 " + type;
    d.result.command = vorn_actions::action_command({id, "browse"});
    docs.push_back(std::move(d));
  }
  return docs;
}

// Built once and shared by all benchmarks; publish receives copies of it.
const std::vector<SearchDocument>& documents() {
  static const auto docs = make_documents();
  return docs;
}

// CPU time of the calling thread only, in ms: 2 s plus 500,000,000 ns gives 2500.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_Publish200k(benchmark::State& state) {
  SearchCatalog catalog("Database");
  double worst_cpu = 0;
  for (auto _ : state) {
    // The copy is made while timing is paused, since publish takes the documents by move and needs
    // a fresh set each iteration.
    state.PauseTiming();
    auto copy = documents();
    state.ResumeTiming();
    const double cpu_start = thread_cpu_ms();
    auto r = catalog.publish(std::move(copy));
    // Keeps the largest thread CPU time of the three publishes.
    worst_cpu = std::max(worst_cpu, thread_cpu_ms() - cpu_start);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.counters["max_cpu_ms"] = worst_cpu;
  state.counters["documents"] = static_cast<double>(kDocuments);
  // Token count from the catalog's statistics after the last publish.
  state.counters["tokens"] = static_cast<double>(catalog.stats().tokens);
}
BENCHMARK(BM_Publish200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each benchmark iteration runs the query 500 times and reports the percentiles of those runs,
// in wall time and in this thread's CPU time (the second is steady on a busy machine).
void query_percentiles(benchmark::State& state, const char* text) {
  // One catalog, shared by the four query benchmarks and published only on the first call. A
  // failed publish makes this and every later query benchmark skip.
  static SearchCatalog catalog("Database");
  static const bool published = catalog.publish(documents()).has_value();
  if (!published) {
    state.SkipWithError("publish failed");
    return;
  }
  std::vector<double> ms, cpu;
  size_t found = 0;
  // With Iterations(1) the loop body runs once, giving 500 samples. After sorting, p50 is element
  // 250 and p95 is element 475.
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) {
      const double cpu_start = thread_cpu_ms();
      const auto start = std::chrono::steady_clock::now();
      auto page = catalog.query_page(text, "", 256);
      const auto end = std::chrono::steady_clock::now();
      cpu.push_back(thread_cpu_ms() - cpu_start);
      // found keeps the result count of the last query only; a failed query counts as 0.
      found = page ? page->results.size() : 0;
      benchmark::DoNotOptimize(page);
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
  state.counters["p95_cpu_ms"] = cpu[cpu.size() * 95 / 100];
  state.counters["results"] = static_cast<double>(found);
}

void BM_Query3Letters(benchmark::State& state) { query_percentiles(state, "cus"); }
void BM_Query8Letters(benchmark::State& state) { query_percentiles(state, "customer"); }
void BM_Query8LettersTypo(benchmark::State& state) { query_percentiles(state, "custmoer"); }
// "voi" occurs inside the seed word invoice and the syllable voice, not at a word start.
void BM_QueryInnerGrams(benchmark::State& state) { query_percentiles(state, "voi"); }
BENCHMARK(BM_Query3Letters)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Query8Letters)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Query8LettersTypo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QueryInnerGrams)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
