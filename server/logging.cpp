#include "server/logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iterator>
#include <memory>

#include "engine/net/log_fields.h"
#include "engine/text/utf8.h"

namespace relay::server {

namespace {

// Appends `text` as the contents of a JSON string: quotes, backslashes and control characters escaped.
void AppendJsonText(std::string_view text, spdlog::memory_buf_t& dest) {
  static constexpr char HEX[] = "0123456789abcdef";
  for (const char c : text) {
    switch (c) {
      case '"':
        dest.append(std::string_view("\\\""));
        break;
      case '\\':
        dest.append(std::string_view("\\\\"));
        break;
      case '\n':
        dest.append(std::string_view("\\n"));
        break;
      case '\r':
        dest.append(std::string_view("\\r"));
        break;
      case '\t':
        dest.append(std::string_view("\\t"));
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          const char escaped[] = {'\\', 'u', '0', '0', HEX[(c >> 4) & 0xf], HEX[c & 0xf]};
          dest.append(escaped, escaped + sizeof escaped);
        } else {
          dest.push_back(c);
        }
    }
  }
}

// The message as the contents of a JSON string.
class JsonMessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm& /*tm*/,
              spdlog::memory_buf_t& dest) override {
    // Bytes that are not UTF-8 (a peer's room name, say) would make the line invalid JSON.
    AppendJsonText(lattice::ReplaceInvalidUtf8({msg.payload.data(), msg.payload.size()}), dest);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<JsonMessageFlag>();
  }
};

// The line's structured fields (room, peer, code) as further members of the JSON object; nothing for a
// line without them.
class JsonFieldsFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& /*msg*/, const std::tm& /*tm*/,
              spdlog::memory_buf_t& dest) override {
    const relay::LogFields& fields = relay::CurrentLogFields();
    if (!fields.Room.empty()) {
      dest.append(std::string_view(",\"room\":\""));
      AppendJsonText(fields.Room, dest);
      dest.push_back('"');
    }
    if (fields.Peer >= 0) fmt::format_to(std::back_inserter(dest), ",\"peer\":{}", fields.Peer);
    if (fields.Code) fmt::format_to(std::back_inserter(dest), ",\"code\":{}", *fields.Code);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<JsonFieldsFlag>(); }
};

}  // namespace

void ConfigureLogging(const std::string& format) {
  auto logger = std::make_shared<spdlog::logger>("relay", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  if (format == "json") {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<JsonMessageFlag>('*').add_flag<JsonFieldsFlag>('&').set_pattern(
        R"({"time":"%Y-%m-%dT%H:%M:%S.%e%z","level":"%l","message":"%*"%&})");
    logger->set_formatter(std::move(formatter));
  } else {
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
  }
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace relay::server
