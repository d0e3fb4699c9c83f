/*
 * Records a crash in one run and reports it in the next. Install copies the path and header into a
 * static CrashState, and from then on RingSink keeps the latest log lines there. A fatal signal
 * makes WriteReport put that state and a backtrace into the file; an uncaught exception first
 * stores its text and then takes the same way through SIGABRT. At a later start SendPendingReport
 * parses the file, sends it as an event and removes it, which needs the analytics provider to be
 * available.
 */
#include "framework/services/analytics/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "framework/services/analytics/analytics.h"
#include "framework/services/analytics/analytics_provider_beacon.h"

namespace Foundry::Proto {

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Includes the terminating zero, so at most 239 characters of a line are kept.
constexpr size_t LINE_BYTES = 240;
constexpr size_t MAX_FRAMES = 64;

// Everything the handler reads is prepared here beforehand: it allocates nothing and takes no lock.
struct CrashState {
  char path[4096] = {};
  char header[512] = {};  // "build: ...\nversion: ...\n"
  char exception[LINE_BYTES] = {};
  std::array<std::array<char, LINE_BYTES>, CrashReporter::LOG_LINES> lines{};
  // Counts all lines logged so far; the slot is this number modulo LOG_LINES.
  std::atomic<size_t> nextLine{0};
  std::atomic<bool> writing{false};
  bool installed = false;
};

// Constructed on the first call, which Install makes before any handler is set, so the handler
// finds it ready.
CrashState& State() {
  static CrashState state;
  return state;
}

// Keeps the last lines of the log in the fixed ring the handler reads.
struct RingSink : spdlog::sinks::base_sink<std::mutex> {
  // base_sink calls this with its mutex held, so two logging threads never write a slot together.
  // The handler reads without that mutex.
  void sink_it_(const spdlog::details::log_msg& message) override {
    CrashState& state = State();
    const size_t slot = state.nextLine.load(std::memory_order_relaxed) % CrashReporter::LOG_LINES;
    auto& line = state.lines[slot];
    const auto level = spdlog::level::to_string_view(message.level);
    // The payload has no terminating zero, hence the explicit length. Longer lines are cut to fit
    // the slot.
    const int written =
        std::snprintf(line.data(), line.size(), "[%.*s] %.*s", static_cast<int>(level.size()), level.data(),
                      static_cast<int>(message.payload.size()), message.payload.data());
    if (written < 0) line[0] = '\0';
    // The report is read line by line, so a line break inside a message would split it and leave
    // the rest without its indent.
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    // Raised after the text is in place; the release pairs with the acquire load in WriteReport,
    // so a line that is counted is also complete.
    state.nextLine.fetch_add(1, std::memory_order_release);
  }
  void flush_() override {}
};

// write() may take only part of the text, so the rest is tried again. On an error the text is
// given up, as the handler has no one to tell.
void WriteText(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(fd, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void WriteReport(int signal) {
  CrashState& state = State();
  // Also stops a second thread that crashes meanwhile, or a different fatal signal raised while
  // the report is being written, from truncating the file.
  if (state.writing.exchange(true)) return;  // one report per process
  // O_TRUNC replaces an earlier report that was not sent yet. Mode 0600 keeps a newly created file
  // readable by its owner only.
  const int fd = open(state.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteText(fd, "signal: ");
  WriteText(fd, SignalName(signal));
  WriteText(fd, "\n");
  WriteText(fd, state.header);
  WriteText(fd, "exception: ");
  WriteText(fd, state.exception);
  WriteText(fd, "\nlog:\n");
  const size_t next = state.nextLine.load(std::memory_order_acquire);
  const size_t count = next < CrashReporter::LOG_LINES ? next : CrashReporter::LOG_LINES;
  // Goes from the oldest kept line to the newest. After 23 lines, i runs from 3 to 22, which reads
  // slots 3 to 19 and then 0 to 2; after 5 lines it reads slots 0 to 4.
  for (size_t i = next - count; i < next; ++i) {
    WriteText(fd, "  ");
    WriteText(fd, state.lines[i % CrashReporter::LOG_LINES].data());
    WriteText(fd, "\n");
  }
  WriteText(fd, "backtrace:\n");
  void* frames[MAX_FRAMES];
  const int depth = backtrace(frames, static_cast<int>(MAX_FRAMES));
  // backtrace_symbols_fd writes one line per frame with no allocation; the lines get their indent from
  // a second pass when the report is read.
  backtrace_symbols_fd(frames, depth, fd);
  close(fd);
}

void OnFatalSignal(int signal) {
  WriteReport(signal);
  // The handler was installed with SA_RESETHAND: raising again takes the default action (a core, the
  // exit status of the signal).
  raise(signal);
}

[[noreturn]] void OnTerminate() {
  CrashState& state = State();
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is the way to reach the object behind an exception_ptr and read its text.
      std::rethrow_exception(current);
    } catch (const std::exception& problem) {
      std::snprintf(state.exception, sizeof state.exception, "%s", problem.what());
      // Keeps the text on its one "exception: " line; the reader would take a second line for
      // another key.
      for (char& c : state.exception) {
        if (c == '\n') c = ' ';
      }
    } catch (...) {
      std::snprintf(state.exception, sizeof state.exception, "%s", "an exception of an unknown type");
    }
  } else {
    std::snprintf(state.exception, sizeof state.exception, "%s", "std::terminate without an exception");
  }
  std::abort();  // the SIGABRT handler writes the report
}

// Static because the kernel keeps using this memory after Install returns.
std::array<char, 64 * 1024>& AlternateStack() {
  static std::array<char, 64 * 1024> stack;
  return stack;
}

}  // namespace

void CrashReporter::Install(const Settings& settings) {
  CrashState& state = State();
  // Done before the `installed` check, so a second call still changes the settings. The copies
  // spare the handler from touching strings owned by others.
  std::snprintf(state.path, sizeof state.path, "%s", settings.ReportFile.c_str());
  std::snprintf(state.header, sizeof state.header, "build: %lld\nversion: %s\n",
                static_cast<long long>(settings.BuildCode), settings.Version.c_str());
  if (state.installed) return;
  state.installed = true;
  // The first backtrace() loads the unwinder (which allocates): do it now rather than in the handler.
  void* warmUp[1];
  (void)backtrace(warmUp, 1);
  stack_t alternate{};
  alternate.ss_sp = AlternateStack().data();
  alternate.ss_size = AlternateStack().size();
  // Holds for the calling thread only, so Install belongs on the thread whose stack overflow
  // should be reported.
  sigaltstack(&alternate, nullptr);  // a stack overflow still gets its report
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
  // the process instead of looping. SA_ONSTACK makes the handler use the alternate stack.
  action.sa_flags = static_cast<int>(static_cast<unsigned>(SA_RESETHAND) | static_cast<unsigned>(SA_ONSTACK));
  sigemptyset(&action.sa_mask);
  for (int signal : FATAL_SIGNALS)
    sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
  // Only lines that pass through the logger that is the default at this moment reach the ring. The
  // sink list has no lock of its own, so no other thread should be logging during this call.
  spdlog::default_logger()->sinks().push_back(std::make_shared<RingSink>());
}

bool CrashReporter::Installed() {
  return State().installed;
}

std::optional<CrashPayload> CrashReporter::ReadReport(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  CrashPayload report;
  std::string line;
  std::string* section = nullptr;
  bool any = false;
  while (std::getline(in, line)) {
    // A logged message that reads "log:" or "backtrace:" cannot match here, because WriteReport
    // indents log lines.
    if (line == "log:") {
      section = &report.Log;
      continue;
    }
    if (line == "backtrace:") {
      section = &report.Backtrace;
      continue;
    }
    // Backtrace lines are taken with or without indent, since backtrace_symbols_fd writes none.
    // Log lines need it.
    if (section == &report.Backtrace || (section != nullptr && line.starts_with("  "))) {
      const std::string text = line.starts_with("  ") ? line.substr(2) : line;
      if (!section->empty()) *section += '\n';
      *section += text;
      continue;
    }
    // "build: 42" splits at 5 into "build" and "42". Without ": " the whole line is the key and
    // the value is empty.
    const size_t colon = line.find(": ");
    const std::string key = line.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    if (key == "signal") {
      report.Signal = value;
      any = true;
    } else if (key == "build") {
      report.BuildCode = std::atoll(value.c_str());
    } else if (key == "version") {
      report.Version = value;
    } else if (key == "exception") {
      report.Exception = value;
    }
  }
  // The signal line comes first in the file and marks it as a report: one cut short after it still
  // counts, an empty file does not.
  if (!any) return std::nullopt;
  return report;
}

bool CrashReporter::SendPendingReport() {
  if (!State().installed || State().path[0] == '\0') return false;
  return SendPendingReport(State().path);
}

bool CrashReporter::SendPendingReport(const std::filesystem::path& file) {
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) return false;
  // Checked before the file is read or removed, so the report is still there for a later start.
  if (!AnalyticsProviderBeacon::Instance().IsAvailable()) {
    spdlog::warn("crash report: analytics is not available; the report waits for the next start");
    return false;
  }
  const std::optional<CrashPayload> report = ReadReport(file);
  if (!report) {
    spdlog::warn("crash report: {} does not read; removed", file.string());
  } else {
    spdlog::warn("crash report: the last run ended with {}; sending it", report->Signal);
    Analytics::Send(ProtoAnalyticsEvents::Crash, *report);
  }
  // Comes after the send, so a process that ends in between reports the crash twice rather than
  // not at all. An unreadable file goes too, or each start would stumble over it again.
  std::filesystem::remove(file, ignored);
  return report.has_value();
}

}  // namespace Foundry::Proto
