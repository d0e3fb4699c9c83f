// LogCapture: keeps the lines written to the default logger while it lives (the in-game log console
// and tests read them). Level names are spdlog's ("info", "warning", "error").
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog::sinks {
class sink;
}

namespace lattice {

struct LogLine {
  std::string Level;
  std::string Message;
};

class LogCapture {
 public:
  explicit LogCapture(size_t maxLines = 1000);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // Whether some line of that level ("" for any) contains the text.
  bool Contains(std::string_view level, std::string_view text) const;
  size_t Count(std::string_view level) const;
  void Clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> sink;
};

}  // namespace lattice
