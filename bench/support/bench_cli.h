// The benchmark programs' command line, held to the project's conventions: `--help` (Google
// Benchmark's usage) and `--version` exit 0; an unknown flag or a bad value prints one line on
// standard error and exits 2 (Google Benchmark alone exits 1, or prints its usage and exits 0).
#pragma once

#include <optional>
#include <string_view>

namespace bench {

// Checks the arguments and initialises Google Benchmark. Null when the program goes on; else the
// status to exit with now.
std::optional<int> InitializeBenchmarks(std::string_view program, int* argc, char** argv);

// A whole benchmark program's main: initialise, run every registered benchmark.
int RunBenchmarks(std::string_view program, int argc, char** argv);

}  // namespace bench
