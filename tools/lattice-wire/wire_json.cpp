/*
 * Converts the three wire records between JSON text and bytes, and bytes to and from hex. Encoding
 * parses the text, lets a Reader copy known keys into a record that starts with its defaults,
 * refuses leftover keys and then serialises the record; decoding rebuilds the record from its
 * bytes and writes its fields in a fixed order. A bad field travels as a thrown BadValue, which
 * EncodeJson turns into a failed Result, so the caller gets a message and not an exception.
 */
#include "tools/lattice-wire/wire_json.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/text/json_nesting.h"
#include "simulation/model/input.h"
#include "simulation/model/runtime_config.h"

namespace wire {
namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;  // decode output keeps the records' field order

struct BadValue {
  std::string message;
};

// Reads one field of a JSON object: a missing key keeps the record's default.
class Reader {
 public:
  explicit Reader(const json& source) : object(source) {}

  template <typename T>
  void Integer(const char* key, T& field) {
    seen.insert(key);
    const auto it = object.find(key);
    if (it == object.end()) return;
    // A number written with a fraction or an exponent is a float to the parser, so 3.0 is refused
    // here.
    if (!it->is_number_integer()) throw BadValue{std::string("'") + key + "' must be an integer"};
    if constexpr (std::is_unsigned_v<T>) {
      // The parser stores non-negative integers as unsigned and negative ones as signed. For a
      // uint8_t, 255 is accepted, while 300 fails the limit and -1 fails this test; both fall
      // through to the throw at the end.
      if (it->is_number_unsigned() || it->get<int64_t>() >= 0) {
        const uint64_t value = it->get<uint64_t>();
        if (value <= std::numeric_limits<T>::max()) {
          field = static_cast<T>(value);
          return;
        }
      }
    } else {
      // An unsigned value is compared before it is read as int64_t, where a huge one would wrap:
      // 18446744073709551615 would turn into -1 and pass the range check.
      if (!it->is_number_unsigned() ||
          it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        const int64_t value = it->get<int64_t>();
        if (value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max()) {
          field = static_cast<T>(value);
          return;
        }
      }
    }
    throw BadValue{std::string("'") + key + "' is out of range: " + it->dump()};
  }
  // Takes the raw fixed-point integer, not a decimal: a JSON 3 sets Raw to 3, and 1.5 is refused.
  void Fixed(const char* key, lattice::Fixed& field) { Integer(key, field.Raw); }
  void Ref(const char* key, lattice::AssetRef& field) { Integer(key, field.Id); }
  void Boolean(const char* key, bool& field) {
    seen.insert(key);
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_boolean()) throw BadValue{std::string("'") + key + "' must be true or false"};
    field = it->get<bool>();
  }
  void Text(const char* key, std::optional<std::string>& field) {
    seen.insert(key);
    const auto it = object.find(key);
    if (it == object.end()) return;
    // null clears the field even where the record has a default, whereas a missing key leaves it;
    // an empty string is kept as text and stays distinct from null.
    if (it->is_null()) {
      field.reset();
    } else if (it->is_string()) {
      field = it->get<std::string>();
    } else {
      throw BadValue{std::string("'") + key + "' must be a string or null"};
    }
  }
  // Must run after every field of the record has been read, since a key counts as known only once
  // a read has asked for it.
  void RejectUnknownKeys() const {
    for (const auto& [key, value] : object.items()) {
      if (seen.count(key) == 0)  // quoted as JSON: a key may hold any character, a line break too
        throw BadValue{"unknown key " + json(key).dump(-1, ' ', false, json::error_handler_t::replace)};
    }
  }

 private:
  // Only a reference: the parsed object must outlive the Reader.
  const json& object;
  std::set<std::string> seen;
};

// The keys must match those in WriteConfig: one written there but not read here would make decoded
// output fail as an unknown key.
void ReadConfig(Reader& r, game::RuntimeConfig& c) {
  r.Integer("Seed", c.Seed);
  r.Ref("Map", c.Map);
  r.Ref("SimulationConfig", c.SimulationConfig);
  r.Fixed("PlayerJoinTimeout", c.PlayerJoinTimeout);
  r.Fixed("QualifiedShowingTime", c.QualifiedShowingTime);
  r.Fixed("MapShowingTime", c.MapShowingTime);
  r.Fixed("CountDownTime", c.CountDownTime);
  r.Ref("BotPrototype", c.BotPrototype);
  r.Ref("Map2", c.Map2);
  r.Ref("Map3", c.Map3);
  r.Ref("Map4", c.Map4);
  r.Integer("MapsToPlay", c.MapsToPlay);
  r.Integer("RealPlayers", c.RealPlayers);
  r.Integer("PlayersOutRound1", c.PlayersOutRound1);
  r.Integer("PlayersOutRound2", c.PlayersOutRound2);
  r.Integer("PlayersOutRound3", c.PlayersOutRound3);
  r.Integer("MatchTimeout", c.MatchTimeout);
  r.Boolean("IsTutorial", c.IsTutorial);
  r.Fixed("RoundEndDelay", c.RoundEndDelay);
}

ordered WriteConfig(const game::RuntimeConfig& c) {
  ordered j = ordered::object();
  j["Seed"] = c.Seed;
  j["Map"] = c.Map.Id;
  j["SimulationConfig"] = c.SimulationConfig.Id;
  j["PlayerJoinTimeout"] = c.PlayerJoinTimeout.Raw;
  j["QualifiedShowingTime"] = c.QualifiedShowingTime.Raw;
  j["MapShowingTime"] = c.MapShowingTime.Raw;
  j["CountDownTime"] = c.CountDownTime.Raw;
  j["BotPrototype"] = c.BotPrototype.Id;
  j["Map2"] = c.Map2.Id;
  j["Map3"] = c.Map3.Id;
  j["Map4"] = c.Map4.Id;
  j["MapsToPlay"] = c.MapsToPlay;
  j["RealPlayers"] = c.RealPlayers;
  j["PlayersOutRound1"] = c.PlayersOutRound1;
  j["PlayersOutRound2"] = c.PlayersOutRound2;
  j["PlayersOutRound3"] = c.PlayersOutRound3;
  j["MatchTimeout"] = c.MatchTimeout;
  j["IsTutorial"] = c.IsTutorial;
  j["RoundEndDelay"] = c.RoundEndDelay.Raw;
  return j;
}

ordered TextJson(const std::optional<std::string>& text) {
  return text ? ordered(*text) : ordered(nullptr);
}

Result Fail(std::string message) {
  return {{}, std::move(message), false};
}

}  // namespace

// The same names select the branches in EncodeJson and DecodeBytes, so a new record needs a change
// in all three.
bool IsKnownRecord(const std::string& record) {
  return record == "runtime-config" || record == "runtime-player" || record == "input";
}

Result EncodeJson(const std::string& record, const std::string& text) {
  // Runs before the parser so that text nested too deeply is refused without building a tree from
  // it.
  if (auto tooDeep = lattice::CheckJsonDepth(text)) return Fail("bad JSON: " + *tooDeep);
  json object;
  try {
    object = json::parse(text);
  } catch (const json::exception& e) {  // a syntax error, or a number past every range (1e999)
    return Fail(std::string("bad JSON: ") + e.what());
  }
  if (!object.is_object()) return Fail("bad JSON: expected an object");
  try {
    Reader reader(object);
    // Filled by ToByteArray when a record cannot be serialised; empty means success. The input
    // branch never sets it.
    std::string error;
    std::vector<uint8_t> bytes;
    if (record == "runtime-config") {
      game::RuntimeConfig config;
      ReadConfig(reader, config);
      reader.RejectUnknownKeys();
      bytes = game::RuntimeConfig::ToByteArray(config, &error);
    } else if (record == "runtime-player") {
      game::RuntimePlayer player;
      reader.Ref("EntityPrototype", player.EntityPrototype);
      reader.Text("NickName", player.NickName);
      reader.Text("SkinId", player.SkinId);
      reader.Boolean("IsAi", player.IsAi);
      reader.RejectUnknownKeys();
      bytes = game::RuntimePlayer::ToByteArray(player, &error);
    } else if (record == "input") {
      game::WireInput input;
      reader.Integer("EncodedMovementDirection", input.EncodedMovementDirection);
      reader.Boolean("Dash", input.Dash);
      reader.Boolean("Jump", input.Jump);
      reader.Boolean("Push", input.Push);
      reader.RejectUnknownKeys();
      const auto encoded = game::EncodeWireInput(input);
      bytes.assign(encoded.begin(), encoded.end());
    } else {
      return Fail("unknown record '" + record + "'");
    }
    if (!error.empty()) return Fail("cannot encode: " + error);
    return {bytes, {}, true};
  } catch (const BadValue& bad) {
    return Fail(bad.message);
  }
}

Result DecodeBytes(const std::string& record, const std::vector<uint8_t>& bytes) {
  std::string error;
  ordered j;
  if (record == "runtime-config") {
    const auto config = game::RuntimeConfig::FromByteArray(bytes, &error);
    if (!config) return Fail("cannot decode runtime-config: " + error);
    j = WriteConfig(*config);
  } else if (record == "runtime-player") {
    const auto player = game::RuntimePlayer::FromByteArray(bytes, &error);
    if (!player) return Fail("cannot decode runtime-player: " + error);
    j = ordered::object();
    j["EntityPrototype"] = player->EntityPrototype.Id;
    j["NickName"] = TextJson(player->NickName);
    j["SkinId"] = TextJson(player->SkinId);
    j["IsAi"] = player->IsAi;
  } else if (record == "input") {
    // Eleven bits need two bytes: a single byte gives "data ends at bit 8, 11 bits needed". Only
    // the lower bound is tested, so further bytes do not fail here.
    if (bytes.size() < 2)
      return Fail("cannot decode input: data ends at bit " + std::to_string(bytes.size() * 8) +
                  ", 11 bits needed");
    const game::WireInput input = game::DecodeWireInput(bytes);
    j = ordered::object();
    j["EncodedMovementDirection"] = input.EncodedMovementDirection;
    j["Dash"] = input.Dash;
    j["Jump"] = input.Jump;
    j["Push"] = input.Push;
  } else {
    return Fail("unknown record '" + record + "'");
  }
  // Indent -1 keeps the JSON on one line. Decoded text may hold invalid UTF-8, on which dump would
  // throw by default; replace puts in the replacement character instead.
  return {bytes, j.dump(-1, ' ', false, ordered::error_handler_t::replace), true};
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first: 0xaf splits into 10 and 15, which gives "af".
    hex.push_back(DIGITS[b >> 4]);
    hex.push_back(DIGITS[b & 15]);
  }
  return hex;
}

// error must not be null, as each failure writes to it. An empty string has an even length and
// gives an empty vector, not an error.
std::optional<std::vector<uint8_t>> FromHex(const std::string& hex, std::string* error) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) {
    *error = "bad hex: odd number of digits";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // Positions count from 0, and the first bad digit of a pair is the one reported: "1g" names g
    // at position 1. A good pair such as "2f" gives 2 * 16 + 15 = 47.
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) {
      *error = "bad hex: '" + hex.substr(high < 0 ? i : i + 1, 1) + "' at position " +
               std::to_string(high < 0 ? i : i + 1);
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace wire
