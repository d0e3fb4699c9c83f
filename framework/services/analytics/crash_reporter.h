// CrashReporter: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or an uncaught exception
// writes a small report beside the saved data: the signal, the build code, the version with its commit,
// the exception's text, the last lines of the log and a backtrace (glibc's backtrace()). The handler
// only writes to a file opened by path with memory prepared beforehand, then lets the default action
// end the process. The next start sends the report as the analytics event "crash" (CrashPayload) and
// removes the file once the event is queued (while analytics is unavailable the file waits).
//
// Report file: "key: value" lines, then "log:" and "backtrace:" sections whose lines start with two
// spaces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "framework/data/record_fields.h"

namespace Foundry::Proto {

struct CrashPayload {
  std::string Signal;
  int64_t BuildCode = 0;
  std::string Version;
  std::string Exception;
  std::string Log;
  std::string Backtrace;

  static constexpr auto Fields() {
    using P = CrashPayload;
    return std::tuple{Field("Signal", &P::Signal),   Field("BuildCode", &P::BuildCode),
                      Field("Version", &P::Version), Field("Exception", &P::Exception),
                      Field("Log", &P::Log),         Field("Backtrace", &P::Backtrace)};
  }
};

class CrashReporter {
 public:
  static constexpr const char* FILE_NAME = "crash-report.txt";
  static constexpr size_t LOG_LINES = 20;

  struct Settings {
    std::filesystem::path ReportFile;
    int64_t BuildCode = 0;
    std::string Version;  // the program's version text, with its commit
  };
  // Installs the handlers (once per process; a second call only changes the settings).
  static void Install(const Settings& settings);
  static bool Installed();

  // The report a crash left at `file`, if one is there and reads.
  static std::optional<CrashPayload> ReadReport(const std::filesystem::path& file);
  // Sends the report of the installed file (if any) as the event "crash", then removes the file. True
  // when a report was sent.
  static bool SendPendingReport();
  static bool SendPendingReport(const std::filesystem::path& file);
};

}  // namespace Foundry::Proto
