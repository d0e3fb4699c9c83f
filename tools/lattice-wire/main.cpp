// lattice-wire: encodes and decodes the game's wire records for developers.
//   lattice-wire encode runtime-config|runtime-player|input   < JSON   -> hex
//   lattice-wire decode runtime-config|runtime-player|input HEX        -> JSON
//   lattice-wire direction encode X Y | direction decode CODE
// Errors print one line on standard error and exit with status 2.
#include <iostream>
#include <iterator>

#include "engine/cli/cli.h"
#include "engine/fixed/fixed_math.h"
#include "engine/fixed/fixed_parse.h"
#include "simulation/model/input.h"
#include "tools/lattice-wire/wire_json.h"

namespace {

constexpr int BAD_INPUT = 2;

// Puts the message on one line, since it may quote user text or a parser's error, and returns the
// exit status so that callers can return the call itself.
int Fail(const std::string& message) {
  std::cerr << "lattice-wire: " << lattice::cli::OneLine(message) << "\n";
  return BAD_INPUT;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Encodes and decodes the game's wire records (RuntimeConfig, RuntimePlayer, input)."};
  app.require_subcommand(1);
  // encode and decode share record, as exactly one subcommand runs. The numbers stay text here, so
  // that the code below parses them and words its own errors.
  std::string record, hex, x, y, code;

  auto* encode =
      app.add_subcommand("encode", "Read a JSON object on standard input and print the bytes as hex");
  encode->add_option("record", record, "runtime-config, runtime-player or input")->required();
  auto* decode = app.add_subcommand("decode", "Print the JSON of hex-encoded bytes");
  decode->add_option("record", record, "runtime-config, runtime-player or input")->required();
  decode->add_option("hex", hex, "the encoded bytes")->required();
  auto* direction = app.add_subcommand("direction", "Movement direction codes");
  direction->require_subcommand(1);
  auto* directionEncode = direction->add_subcommand("encode", "Print the code of the direction (X, Y)");
  directionEncode->add_option("X", x, "decimal number")->required();
  directionEncode->add_option("Y", y, "decimal number")->required();
  auto* directionDecode = direction->add_subcommand("decode", "Print the decoded X and Y of a code");
  directionDecode->add_option("code", code, "0..180")->required();

  if (const auto exit = lattice::cli::Parse("lattice-wire", app, argc, argv)) return *exit;

  // The record name is checked before standard input is read, so a mistyped name fails at once
  // instead of waiting for input.
  if (*encode || *decode) {
    if (!wire::IsKnownRecord(record))
      return Fail("unknown record '" + record + "' (runtime-config, runtime-player, input)");
  }
  if (*encode) {
    const std::string json((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const wire::Result result = wire::EncodeJson(record, json);
    // Text holds the reason on failure; after a successful decode the same field holds the JSON.
    if (!result.Ok) return Fail(result.Text);
    std::cout << wire::ToHex(result.Bytes) << "\n";
    return 0;
  }
  if (*decode) {
    std::string error;
    const auto bytes = wire::FromHex(hex, &error);
    if (!bytes) return Fail(error);
    const wire::Result result = wire::DecodeBytes(record, *bytes);
    if (!result.Ok) return Fail(result.Text);
    std::cout << result.Text << "\n";
    return 0;
  }
  if (*directionEncode) {
    const auto px = lattice::ParseFixed(x), py = lattice::ParseFixed(y);
    if (!px.Ok) return Fail(px.Error);
    if (!py.Ok) return Fail(py.Error);
    // Made an int so that the stream prints a number and not a character.
    std::cout << int{game::Input::EncodeDirection({px.Value, py.Value})} << "\n";
    return 0;
  }
  if (*directionDecode) {
    // stoi stops at the first character that is no digit, so used must reach the end: 12x gives 12
    // with used at 2 of 3 and is refused. When stoi throws, value is still -1, which refuses an
    // empty code too, although used then equals its size.
    size_t used = 0;
    int value = -1;
    try {
      value = std::stoi(code, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != code.size() || value < 0 || value > 180)
      return Fail("bad code '" + code + "': expected 0..180");
    const lattice::FixedVec2 v = game::Input::DecodeDirection(static_cast<uint8_t>(value));
    std::cout << v.X.FloorToInt() << " " << v.Y.FloorToInt() << "\n";
    return 0;
  }
  // Parse already demands a subcommand, so this is only a fallback.
  return Fail("nothing to do");
}
