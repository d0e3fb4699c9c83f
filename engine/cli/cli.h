// The command-line conventions every program of the project follows: `--help` prints the usage and
// exits 0, `--version` prints one line and exits 0, and a usage error (unknown flag, bad value, missing
// argument) prints one line on standard error and exits USAGE_ERROR.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lattice::cli {

inline constexpr int USAGE_ERROR = 2;

// The build's version: the project version and, when built from a git checkout, `git describe`.
std::string_view Version();
// "<program> <version>": what `--version` prints.
std::string VersionLine(std::string_view program);

// Adds `--version` and parses. Null when the program goes on; else the status to exit with now: 0
// after --help or --version (printed on standard output), USAGE_ERROR after a usage error (printed
// as one line on standard error).
std::optional<int> Parse(std::string_view program, CLI::App& app, int argc, const char* const* argv);

// Prints "<program>: <message>" as one line on standard error and returns USAGE_ERROR.
int UsageError(std::string_view program, std::string_view message);

// The message with its line breaks folded into "; ".
std::string OneLine(std::string_view message);

}  // namespace lattice::cli
