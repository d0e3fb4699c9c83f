// A small synchronous Redis connection over hiredis: commands as argument lists, replies as values,
// reconnection after errors with a short back-off. One thread uses a connection at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace relay::cluster {

struct RedisAddress {
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 6379;
  int Database = 0;
};

// Parses "redis://HOST:PORT[/DB]"; nullopt with a reason in `error` when it is not one.
std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string* error);

struct RedisReply {
  enum class Kind { Nil, Integer, String, Status, Array, Error };
  Kind Type = Kind::Nil;
  long long Integer = 0;
  std::string Text;  // string, status or error text
  std::vector<RedisReply> Elements;

  bool IsNil() const { return Type == Kind::Nil; }
  bool IsError() const { return Type == Kind::Error; }
};

class RedisConnection {
 public:
  explicit RedisConnection(RedisAddress address, int timeoutMs = 500);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // One command. nullopt when the server cannot be reached or the link broke (the connection is
  // dropped and tried again on a later call); an error reply comes back as a reply of kind Error.
  std::optional<RedisReply> Command(const std::vector<std::string>& args);
  // Several commands in one round trip; nullopt as above. One reply per command.
  std::optional<std::vector<RedisReply>> Pipeline(const std::vector<std::vector<std::string>>& commands);

  bool Connected() const { return context_ != nullptr; }
  // Why the last call failed.
  const std::string& LastError() const { return lastError_; }

 private:
  bool Ensure();
  void Drop(const std::string& why);

  RedisAddress address_;
  int timeoutMs_;
  redisContext* context_ = nullptr;
  std::int64_t retryAfterUs_ = 0;
  std::string lastError_;
};

}  // namespace relay::cluster
