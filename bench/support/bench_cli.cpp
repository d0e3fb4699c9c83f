/*
 * Checks a benchmark program's command line against a table of known flags before Google Benchmark
 * sees it, then runs the registered benchmarks. InitializeBenchmarks answers with an exit code
 * when the program should stop and with nothing when it should go on; RunBenchmarks follows that
 * answer. A bad argument therefore ends the program with a usage error before any benchmark has
 * run.
 */
#include "bench/support/bench_cli.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/cli/cli.h"

namespace bench {
namespace {

enum class Value { Bool, Integer, Decimal, Text, Choice };

struct Flag {
  std::string_view Name;
  Value Kind;
  // Read only for Value::Choice; the other kinds leave it empty.
  std::initializer_list<std::string_view> Choices = {};
};

// Google Benchmark's flags (its --help lists them).
const Flag FLAGS[] = {
    {"benchmark_list_tests", Value::Bool},
    {"benchmark_filter", Value::Text},
    {"benchmark_min_time", Value::Decimal},
    {"benchmark_min_warmup_time", Value::Decimal},
    {"benchmark_repetitions", Value::Integer},
    {"benchmark_enable_random_interleaving", Value::Bool},
    {"benchmark_report_aggregates_only", Value::Bool},
    {"benchmark_display_aggregates_only", Value::Bool},
    {"benchmark_format", Value::Choice, {"console", "json", "csv"}},
    {"benchmark_out", Value::Text},
    {"benchmark_out_format", Value::Choice, {"json", "console", "csv"}},
    {"benchmark_color", Value::Choice, {"auto", "true", "false", "yes", "no", "1", "0"}},
    {"benchmark_counters_tabular", Value::Bool},
    {"benchmark_context", Value::Text},
    {"benchmark_time_unit", Value::Choice, {"ns", "us", "ms", "s"}},
    {"benchmark_perf_counters", Value::Text},
    {"v", Value::Integer},
};

bool Fits(const Flag& flag, std::string_view value) {
  switch (flag.Kind) {
    case Value::Bool:
    // Any text passes here, even an empty one; a Bool flag may also stand without a value.
    case Value::Text:
      return true;
    case Value::Integer: {
      int parsed = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // The number must use up the whole value: "12x" parses as 12 but stops at the x, so it is
      // refused. A number too large for int sets the error.
      return !value.empty() && error == std::errc() && end == value.data() + value.size();
    }
    case Value::Decimal: {
      // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
      const std::string text(value);
      char* end = nullptr;
      std::strtod(text.c_str(), &end);
      return !text.empty() && end == text.c_str() + text.size();
    }
    case Value::Choice:
      for (std::string_view choice : flag.Choices) {
        if (value == choice) return true;
      }
      return false;
  }
  return false;
}

// Null when the argument is one Google Benchmark takes; else what is wrong with it.
std::optional<std::string> Problem(std::string_view argument) {
  if (argument == "--help") return std::nullopt;
  if (argument.substr(0, 2) != "--") return "unexpected argument '" + std::string(argument) + "'";
  const std::string_view body = argument.substr(2);
  const size_t equals = body.find('=');
  // Without '=' the position is npos and the whole body is the name. With several, the first one
  // splits: "benchmark_filter=a=b" has the value "a=b".
  const std::string_view name = body.substr(0, equals);
  for (const Flag& flag : FLAGS) {
    if (flag.Name != name) continue;
    if (equals == std::string_view::npos) {
      if (flag.Kind == Value::Bool) return std::nullopt;
      return "--" + std::string(name) + " needs a value (--" + std::string(name) + "=VALUE)";
    }
    const std::string_view value = body.substr(equals + 1);
    if (Fits(flag, value)) return std::nullopt;
    return "bad value '" + std::string(value) + "' for --" + std::string(name);
  }
  return "unknown flag '" + std::string(argument) + "'";
}

}  // namespace

std::optional<int> InitializeBenchmarks(std::string_view program, int* argc, char** argv) {
  // A pass of its own, so that --version wins even when a bad argument stands before it.
  for (int i = 1; i < *argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::cout << lattice::cli::VersionLine(program) << "\n";
      return 0;
    }
  }
  for (int i = 1; i < *argc; ++i) {
    if (auto problem = Problem(argv[i])) return lattice::cli::UsageError(program, *problem);
  }
  // Initialize removes the flags it consumes from argv and lowers argc, so what is left afterwards
  // is what it did not recognize.
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return lattice::cli::USAGE_ERROR;
  return std::nullopt;
}

int RunBenchmarks(std::string_view program, int argc, char** argv) {
  if (const auto exit = InitializeBenchmarks(program, &argc, argv)) return *exit;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
