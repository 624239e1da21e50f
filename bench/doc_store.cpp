// 100,000 characters typed at the end of a text object (a commit every 50, each commit
// appended to the log), then the same document loaded cold from its folder.
// Targets: under 5 us per character, load under 300 ms, log under 8 MB.
// The /1 variants commit after every character (a frame per keystroke) for comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace {
namespace fs = std::filesystem;
using namespace vorn_ui;

constexpr int CHARS = 100'000;

using vorn_test::TempDir;

// Types the document into `dir`; returns the log size in bytes.
std::uintmax_t type_document(const fs::path& dir, int commit_every) {
  auto store = std::move(*persist::Store::open_dir(dir));
  auto& d = store->doc();
  auto editor = *d.put_object(doc::ROOT, "editor", doc::ObjKind::Map);
  auto sql = *d.put_object(editor, "sql", doc::ObjKind::Text);
  static const char keys[] = "select name, total from invoices where total > 10 order by 2;\n";
  for (int i = 0; i < CHARS; ++i) {
    (void)d.splice_text(sql, std::size_t(i), 0, std::string_view(&keys[i % (sizeof keys - 1)], 1));
    if ((i + 1) % commit_every == 0) (void)store->commit();
  }
  (void)store->flush();
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(dir)) bytes += e.file_size();
  return bytes;
}

void BM_TypeAtEnd(benchmark::State& state) {
  std::uintmax_t log_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tmp = std::make_unique<TempDir>();
    state.ResumeTiming();
    log_bytes = type_document(tmp->path(), int(state.range(0)));
    state.PauseTiming();
    tmp.reset();  // removing the folder is not typing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * CHARS);
  state.counters["log_MB"] = double(log_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TypeAtEnd)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColdLoad(benchmark::State& state) {
  TempDir tmp;
  auto commit_every = int(state.range(0));
  type_document(tmp.path(), commit_every);
  for (auto _ : state) {
    auto d = persist::load_dir(tmp.path());
    benchmark::DoNotOptimize(d);
    if (!d || d->change_count() != std::size_t(CHARS / commit_every))
      state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_ColdLoad)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenStore(benchmark::State& state) {
  // The same, through the writable store the program opens (watching included).
  TempDir tmp;
  type_document(tmp.path(), 50);
  for (auto _ : state) {
    auto s = persist::Store::open_dir(tmp.path());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
