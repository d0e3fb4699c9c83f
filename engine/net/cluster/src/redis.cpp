/*
 * Talks to Redis over one blocking hiredis connection, opened on first use. Command wraps a
 * one-entry Pipeline, Pipeline calls Ensure, and Ensure connects and selects the database. A
 * transport failure goes through Drop, which closes the connection and makes calls fail at once
 * for 250 ms; an error reply to a caller's command is an ordinary result and leaves the connection
 * open. There is no lock, so a connection serves one thread at a time.
 */
#include "engine/net/cluster/redis.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <csignal>
#include <mutex>

#include "engine/net/detail/enet_support.h"

namespace relay::cluster {

namespace {

constexpr std::int64_t RETRY_BACKOFF_US = 250'000;

// Copies the whole reply tree, arrays recursively, so that the hiredis object can be freed
// afterwards. Nil and other unlisted types keep RedisReply's default Type.
RedisReply Convert(const redisReply* reply) {
  RedisReply out;
  switch (reply->type) {
    case REDIS_REPLY_INTEGER:
      out.Type = RedisReply::Kind::Integer;
      out.Integer = reply->integer;
      break;
    case REDIS_REPLY_STRING:
      out.Type = RedisReply::Kind::String;
      out.Text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_STATUS:
      out.Type = RedisReply::Kind::Status;
      out.Text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_ERROR:
      out.Type = RedisReply::Kind::Error;
      out.Text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.Type = RedisReply::Kind::Array;
      for (std::size_t i = 0; i < reply->elements; ++i)
        out.Elements.push_back(Convert(reply->element[i]));
      break;
    default:
      break;
  }
  return out;
}

// 1500 ms becomes 1 s and 500000 us.
timeval ToTimeval(int ms) {
  return timeval{ms / 1000, (ms % 1000) * 1000};
}

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string* error) {
  const std::string scheme = "redis://";
  const auto fail = [&](const std::string& why) -> std::optional<RedisAddress> {
    if (error) *error = "'" + url + "' is not redis://HOST:PORT[/DB]: " + why;
    return std::nullopt;
  };
  if (url.rfind(scheme, 0) != 0) return fail("it does not start with redis://");
  std::string rest = url.substr(scheme.size());
  RedisAddress address;
  if (const auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    const auto [end, ec] = std::from_chars(db.data(), db.data() + db.size(), address.Database);
    if (db.empty() || ec != std::errc() || end != db.data() + db.size() || address.Database < 0 ||
        address.Database > 15)
      return fail("the database is not a number 0..15");
    // The database is cut off first, so that only the port follows the last colon.
    rest.resize(slash);
  }
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return fail("no host and port");
  address.Host = rest.substr(0, colon);
  const std::string port = rest.substr(colon + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first non-digit, so the end check refuses 6379x; the wide `value` lets
  // 70000 be refused rather than cut to 16 bits.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
    return fail("the port is not 1..65535");
  address.Port = static_cast<std::uint16_t>(value);
  return address;
}

RedisConnection::RedisConnection(RedisAddress address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs) {
  // hiredis writes with plain send(): a write to a Redis that just went away would raise SIGPIPE and
  // end the process, where an error return is what we handle.
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
}

RedisConnection::~RedisConnection() {
  if (context_ != nullptr) redisFree(context_);
}

void RedisConnection::Drop(const std::string& why) {
  lastError_ = why;
  if (context_ != nullptr) redisFree(context_);
  context_ = nullptr;
  // Without this pause, each call during an outage could block for the whole connect timeout.
  retryAfterUs_ = detail::NowUs() + RETRY_BACKOFF_US;
}

bool RedisConnection::Ensure() {
  if (context_ != nullptr) return true;
  if (detail::NowUs() < retryAfterUs_) return false;
  redisContext* context =
      redisConnectWithTimeout(address_.Host.c_str(), address_.Port, ToTimeval(timeoutMs_));
  if (context == nullptr || context->err != 0) {
    // Copied before redisFree, because errstr lives inside the context.
    const std::string why = context != nullptr ? context->errstr : "out of memory";
    if (context != nullptr) redisFree(context);
    Drop("cannot reach redis at " + address_.Host + ":" + std::to_string(address_.Port) + ": " + why);
    return false;
  }
  // The connect timeout does not cover later reads and writes.
  redisSetTimeout(context, ToTimeval(timeoutMs_));
  // Set before SELECT: Command comes back through Ensure, which must find context_ or it would
  // connect again without end.
  context_ = context;
  if (address_.Database != 0) {
    const auto reply = Command({"SELECT", std::to_string(address_.Database)});
    if (!reply || reply->IsError()) {
      Drop("cannot select database " + std::to_string(address_.Database));
      return false;
    }
  }
  return true;
}

// Returns one reply per command, in order, or nullopt when the connection fails; Redis may have
// run some of the commands by then.
std::optional<std::vector<RedisReply>> RedisConnection::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
  if (!Ensure()) return std::nullopt;
  for (const auto& args : commands) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& arg : args) {
      argv.push_back(arg.data());
      lengths.push_back(arg.size());
    }
    // This only fills the output buffer; the first redisGetReply sends it, so the batch does not
    // wait for a reply between commands. The lengths let arguments hold zero bytes.
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) !=
        REDIS_OK) {
      Drop(std::string("redis: ") + context_->errstr);
      return std::nullopt;
    }
  }
  std::vector<RedisReply> replies;
  // Each reply must be read here, since one left over would be taken for the answer to the next
  // command.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
      Drop(std::string("redis: ") + (context_->errstr[0] != '\0' ? context_->errstr : "no reply"));
      return std::nullopt;
    }
    replies.push_back(Convert(static_cast<redisReply*>(raw)));
    freeReplyObject(raw);
  }
  return replies;
}

std::optional<RedisReply> RedisConnection::Command(const std::vector<std::string>& args) {
  auto replies = Pipeline({args});
  if (!replies) return std::nullopt;
  return std::move(replies->front());
}

}  // namespace relay::cluster
