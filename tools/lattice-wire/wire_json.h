// JSON forms of the wire records, for the lattice-wire developer tool. Keys are the records' field
// names; Fixed values and asset references are raw integers; texts are strings or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wire {

struct Result {
  std::vector<uint8_t> Bytes;  // encoded record
  std::string Text;            // JSON (decode) or the error
  bool Ok = false;
};

// Record kinds: "runtime-config", "runtime-player", "input".
bool IsKnownRecord(const std::string& record);
Result EncodeJson(const std::string& record, const std::string& json);
Result DecodeBytes(const std::string& record, const std::vector<uint8_t>& bytes);

std::string ToHex(const std::vector<uint8_t>& bytes);
// Lowercase or uppercase hex digits, an even count; whitespace is not allowed.
std::optional<std::vector<uint8_t>> FromHex(const std::string& hex, std::string* error);

}  // namespace wire
