#pragma once
// Shared by the engine benchmarks that time a command-line client beside our engine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace bench_util {

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Runs `args` once per iteration with its output thrown away. The password goes
// through `password_var` in the child's environment, never the command line.
inline void time_client(benchmark::State& state, std::vector<std::string> args,
                        const char* password_var, const std::string& password) {
  const vorn_test::ProcessSpec spec{
      .argv = std::move(args), .env = {{password_var, password}}, .err = {}};
  for (auto _ : state) {
    int status = vorn_test::run(spec);
    if (status < 0) {
      state.SkipWithError(("cannot start " + spec.argv[0]).c_str());
      break;
    }
    if (status != 0) {
      state.SkipWithError((spec.argv[0] + " failed").c_str());
      break;
    }
  }
}

// Keeps each benchmark's mean wall time ("name" or "name/arg") so main can print ratios.
class MeanTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      ms[name] = run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms;
};

}  // namespace bench_util
