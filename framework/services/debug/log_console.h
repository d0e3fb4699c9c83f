// LogConsole: the on-screen log of development builds. It keeps the last lines of the platform log (its
// three levels: information, warning, error) from the moment it is made; drawn collapsed as a small tab
// with the count of warnings and errors, expanded as a scrolling list coloured by level.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/app/log_capture.h"

namespace Foundry::Proto {

class LogConsole {
 public:
  static constexpr size_t MAX_LINES = 300;

  LogConsole();
  ~LogConsole();
  LogConsole(const LogConsole&) = delete;
  LogConsole& operator=(const LogConsole&) = delete;

  static LogConsole* Instance() { return instance; }

  std::vector<lattice::LogLine> Lines() const { return capture.Lines(); }
  size_t Warnings() const { return capture.Count("warning"); }
  size_t Errors() const { return capture.Count("error"); }
  bool Expanded = false;
  bool Visible = true;

 private:
  static inline LogConsole* instance = nullptr;
  lattice::LogCapture capture{MAX_LINES};
};

}  // namespace Foundry::Proto
