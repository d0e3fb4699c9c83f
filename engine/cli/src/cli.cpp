/*
 * Wraps CLI11 parsing so that its outcome is either an exit status or leave to go on, with usage
 * errors cut to one line.
 */
#include "engine/cli/cli.h"

#include <iostream>

#include "engine/cli/version_text.h"

namespace lattice::cli {

std::string_view Version() {
  return VERSION_TEXT;
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + std::string(Version());
}

std::string OneLine(std::string_view message) {
  std::string line;
  for (const char c : message) {
    // Only the first of a run of breaks adds a separator, because the separator ends in a space:
    // "a\r\nb" becomes "a; b".
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += "; ";
    } else {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
    line.pop_back();
  return line;
}

int UsageError(std::string_view program, std::string_view message) {
  std::cerr << program << ": " << OneLine(message) << " (see --help)\n";
  return USAGE_ERROR;
}

std::optional<int> Parse(std::string_view program, CLI::App& app, int argc, const char* const* argv) {
  app.set_version_flag("--version", VersionLine(program), "Print the version and exit");
  try {
    // The help and version exceptions derive from ParseError, so they must be caught before it, or
    // --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(program, e.what());
  }
  return std::nullopt;
}

}  // namespace lattice::cli
