// The shipped movement tunings (content/configs/movement, with the characters' controller tuning in
// content/configs/controller): every file reads as its record, and the records give the feel the levels
// are built for: a jump of about 2.5 units, a dash over a 4-unit gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/fixed/fixed_math.h"
#include "simulation/movement/controller_scene.h"

namespace game::testing {
namespace {

namespace FPMath = lattice::FPMath;
using nlohmann::json;

// Parses JSON keeping each decimal number as its literal text (a string), so that it can be read into
// Fixed exactly, as the content loader does, without passing through floating point.
class ExactNumbers {
 public:
  // With exceptions switched off, a syntax error makes the callbacks return false instead of
  // throwing, and ParseExactly turns that into a discarded value.
  explicit ExactNumbers(json& result) : dom(result, false) {}
  bool null() { return dom.null(); }
  bool boolean(bool value) { return dom.boolean(value); }
  bool number_integer(json::number_integer_t value) { return dom.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return dom.number_unsigned(value); }
  // The parser hands over both the rounded double and the source text; only the text is kept, so
  // 0.45 is stored as the string "0.45". The copy is needed because the DOM builder takes its
  // string by non-const reference. Integers do not come this way and stay numbers.
  bool number_float(json::number_float_t /*value*/, const json::string_t& literal) {
    json::string_t text = literal;
    return dom.string(text);
  }
  bool string(json::string_t& value) { return dom.string(value); }
  bool binary(json::binary_t& value) { return dom.binary(value); }
  bool start_object(std::size_t elements) { return dom.start_object(elements); }
  bool key(json::string_t& value) { return dom.key(value); }
  bool end_object() { return dom.end_object(); }
  bool start_array(std::size_t elements) { return dom.start_array(elements); }
  bool end_array() { return dom.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return dom.parse_error(position, token, error);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom;
};

// Returns a discarded value on any syntax error. A file that could not be opened ends up the same
// way, because its stream yields no characters.
json ParseExactly(std::istream& stream) {
  json result;
  ExactNumbers sax(result);
  if (!json::sax_parse(stream, &sax)) return json(json::value_t::discarded);
  return result;
}

// The records of the folder, read the way the content loader reads them: {"kind": ..., fields}, numbers
// as numbers or decimal texts, vectors as [x, y].
struct MovementContent {
  // Fields that a file leaves out keep the defaults these records are constructed with.
  CustomKCCConfig Controller;
  ControllerScene::ModifierTunings Tunings;
  TeleportPositionsConfig Teleports;
  // Every kind met while loading, used both to notice a second file of the same kind and to
  // compare the whole folder with the expected list.
  std::set<std::string> Kinds;
  // Faults are collected here rather than stopping the load, so one run reports them all. The
  // tests that play a scene first require this to be empty.
  std::vector<std::string> Problems;
};

// Reads one record field by field. Each typed method passes Read a converter that returns false
// for a value of the wrong shape; Read notes the key and reports the failure, and Finish then
// reports keys nobody asked for. It keeps references to the JSON object and the problem list, so
// both must outlive it.
class Reader {
 public:
  Reader(const std::string& fileName, const json& record, std::vector<std::string>& found)
      : file(fileName), object(record), problems(found) {}

  void Number(const char* key, Fixed& out) {
    Read(key, [&](const json& v) { return ToFixed(v, out); });
  }
  void Integer(const char* key, int32_t& out) {
    Read(key, [&](const json& v) {
      // A decimal such as 1.5 arrives as text, so it is refused here instead of being cut to 1.
      if (!v.is_number_integer()) return false;
      out = v.get<int32_t>();
      return true;
    });
  }
  void Byte(const char* key, uint8_t& out) {
    Read(key, [&](const json& v) {
      // The range is checked on the wide value before the cast, since 256 would otherwise wrap to
      // 0.
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255) return false;
      out = static_cast<uint8_t>(v.get<int64_t>());
      return true;
    });
  }
  void Vector(const char* key, FixedVec2& out) {
    Read(key, [&](const json& v) { return ToVector(v, out); });
  }
  void Flag(const char* key, bool& out) {
    Read(key, [&](const json& v) {
      if (!v.is_boolean()) return false;
      out = v.get<bool>();
      return true;
    });
  }
  void Optional(const char* key, std::optional<Fixed>& out) {
    Read(key, [&](const json& v) {
      // An explicit null clears the value, whereas a missing key never gets here and leaves the
      // default in place.
      if (v.is_null()) return out.reset(), true;
      Fixed value;
      if (!ToFixed(v, value)) return false;
      out = value;
      return true;
    });
  }
  void Positions(const char* key, std::vector<LevelPosition>& out) {
    Read(key, [&](const json& v) {
      if (!v.is_array()) return false;
      for (const json& item : v) {
        LevelPosition position;
        // Both fields must be present and the size must be exactly 2. Finish looks only at the
        // record's top-level keys, so an extra field inside an item has to be caught here.
        if (!item.is_object() || !item.contains("Name") || !item["Name"].is_string() ||
            !item.contains("Position") || !ToVector(item["Position"], position.Position) ||
            item.size() != 2) {
          return false;
        }
        position.Name = item["Name"].get<std::string>();
        out.push_back(position);
      }
      return true;
    });
  }
  // Every key of the object must have been read.
  void Finish() {
    // Call this after all the field reads, because a key not yet in the known set counts as
    // unknown. A misspelt field is thus reported instead of quietly leaving a default. The kind is
    // exempt, as the loader reads it directly.
    for (const auto& [key, value] : object.items()) {
      if (key != "kind" && !known.count(key)) problems.push_back(file + ": unknown field " + key);
    }
  }

 private:
  // Takes an integer or a decimal text and sends both through the same parser: 6 becomes "6",
  // while 0.45 is already "0.45". On failure the output is left untouched.
  static bool ToFixed(const json& v, Fixed& out) {
    std::string text;
    if (v.is_string()) {
      text = v.get<std::string>();
    } else if (v.is_number_integer()) {
      text = std::to_string(v.get<int64_t>());
    } else {
      return false;
    }
    const lattice::FixedParseResult parsed = lattice::ParseFixed(text);
    if (parsed.Ok) out = parsed.Value;
    return parsed.Ok;
  }
  static bool ToVector(const json& v, FixedVec2& out) {
    return v.is_array() && v.size() == 2 && ToFixed(v[0], out.X) && ToFixed(v[1], out.Y);
  }
  void Read(const char* key, const std::function<bool(const json&)>& read) {
    known.insert(key);
    if (!object.contains(key)) return;  // the record's default
    // Indexing a const json object with a missing key is undefined, so the contains check has to
    // come first.
    if (!read(object[key])) problems.push_back(file + ": bad value for " + key);
  }

  std::string file;
  const json& object;
  std::vector<std::string>& problems;
  std::set<std::string> known;
};

// The characters' controller tuning, which the prototypes reference.
constexpr const char* CHARACTER_CONTROLLER = "content/configs/controller/Character.json";

// Reads every file of the movement folder plus the character's controller file, picks the record
// by its kind and fills it through a Reader. The root comes from LATTICE_SOURCE_DIR, or is the
// working directory when that is unset.
MovementContent LoadMovementContent() {
  MovementContent content;
  const char* root = std::getenv("LATTICE_SOURCE_DIR");
  const std::filesystem::path source = root != nullptr ? root : ".";
  const std::filesystem::path folder = source / "content/configs/movement";
  // Checked first because directory_iterator would throw on a missing folder.
  if (!std::filesystem::is_directory(folder)) {
    content.Problems.push_back("no folder " + folder.string());
    return content;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  // Directory order is unspecified. Sorting fixes the order of the reported problems and which of
  // two files with one kind counts as the second.
  std::sort(files.begin(), files.end());
  files.push_back(source / CHARACTER_CONTROLLER);
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    std::ifstream stream(path);
    const json object = ParseExactly(stream);
    if (object.is_discarded() || !object.is_object() || !object.contains("kind") ||
        !object["kind"].is_string()) {
      content.Problems.push_back(file + ": not an object with a kind");
      continue;
    }
    const std::string kind = object["kind"].get<std::string>();
    // A duplicate is reported but still read, so the fields it names overwrite those of the
    // earlier file.
    if (!content.Kinds.insert(kind).second) content.Problems.push_back(file + ": a second " + kind);
    Reader r(file, object, content.Problems);
    auto& t = content.Tunings;
    if (kind == "CustomKCCConfig") {
      CustomKCCConfig& c = content.Controller;
      r.Number("JumpImpulse", c.JumpImpulse);
      r.Vector("ShapeExtents", c.ShapeExtents);
      r.Vector("Offset", c.Offset);
      r.Number("MaxSpeed", c.MaxSpeed);
      r.Vector("Gravity", c.Gravity);
      r.Number("SlopAngle", c.SlopAngle);
      r.Number("Braking", c.Braking);
      r.Number("AirBraking", c.AirBraking);
      r.Number("AirAcceleration", c.AirAcceleration);
      r.Number("Acceleration", c.Acceleration);
      r.Number("MaxVerticalSpeed", c.MaxVerticalSpeed);
      r.Optional("CCDVelocityThreshold", c.CCDVelocityThreshold);
      r.Flag("DrawDebug", c.DrawDebug);
    } else if (kind == "BetterJumpConfig") {
      r.Number("FallMultiplier", t.BetterJump.FallMultiplier);
      r.Number("LowJumpMultiplier", t.BetterJump.LowJumpMultiplier);
    } else if (kind == "ApexTimeConfig") {
      r.Number("MaxApexPointThreshold", t.ApexTime.MaxApexPointThreshold);
      r.Number("ApexBonus", t.ApexTime.ApexBonus);
    } else if (kind == "JumpInputBufferConfig") {
      r.Integer("JumpTicksThreshold", t.JumpInputBuffer.JumpTicksThreshold);
    } else if (kind == "CoyoteTimeConfig") {
      r.Integer("CoyoteTicksThreshold", t.CoyoteTime.CoyoteTicksThreshold);
    } else if (kind == "DoubleJumpConfig") {
      r.Byte("ExtraJumps", t.DoubleJump.ExtraJumps);
      r.Byte("VerticalLimiarVelocity", t.DoubleJump.VerticalLimiarVelocity);
    } else if (kind == "WallJumpConfig") {
      r.Number("DragVelocity", t.WallJump.DragVelocity);
      r.Number("Impulse", t.WallJump.Impulse);
      r.Number("MinimumAngle", t.WallJump.MinimumAngle);
    } else if (kind == "DashConfig") {
      r.Number("DashForce", t.Dash.DashForce);
      r.Integer("DashDurationInTicks", t.Dash.DashDurationInTicks);
      r.Integer("ReloadTimeTicks", t.Dash.ReloadTimeTicks);
      r.Integer("DashCount", t.Dash.DashCount);
    } else if (kind == "PushConfig") {
      r.Number("Force", t.Push.Force);
    } else if (kind == "TeleportPositionsConfig") {
      r.Positions("Positions", content.Teleports.Positions);
    } else if (kind != "Advanced2DKCC") {
      // Advanced2DKCC matches no branch that reads fields, so Finish accepts it only if it holds
      // nothing but its kind. An unknown kind skips Finish, which would otherwise list each of its
      // fields too.
      content.Problems.push_back(file + ": unknown kind " + kind);
      continue;
    }
    r.Finish();
  }
  return content;
}

TEST(MovementContent, EveryFileReadsAsItsRecordAndEveryRecordIsThere) {
  const MovementContent content = LoadMovementContent();
  EXPECT_TRUE(content.Problems.empty()) << ::testing::PrintToString(content.Problems);
  const std::set<std::string> expected = {"CustomKCCConfig",  "Advanced2DKCC",          "BetterJumpConfig",
                                          "ApexTimeConfig",   "JumpInputBufferConfig",  "CoyoteTimeConfig",
                                          "DoubleJumpConfig", "WallJumpConfig",         "DashConfig",
                                          "PushConfig",       "TeleportPositionsConfig"};
  // Comparing whole sets fails on a missing record as well as on an extra one.
  EXPECT_EQ(content.Kinds, expected);
  std::set<std::string> names;
  for (const LevelPosition& position : content.Teleports.Positions) {
    EXPECT_FALSE(position.Name.empty());
    EXPECT_TRUE(names.insert(position.Name).second) << "two teleports named " << position.Name;
  }
  EXPECT_FALSE(content.Teleports.Positions.empty());
  EXPECT_GT(content.Tunings.Dash.DashCount, 0);
  EXPECT_GT(content.Tunings.Push.Force.Raw, 0);
}

// A scene with the shipped tunings and a character carrying the player's jump modifiers.
struct TunedScene {
  // Use it in this order: construct it to copy the tunings, add the static boxes, then call Start,
  // which builds the scene and adds the character.
  ControllerScene scene;
  EntityHandle character;
  // Centre height for a character on a surface at y = 0, sunk 0.01 into it so that it starts in
  // contact.
  Fixed standingY;

  explicit TunedScene(const MovementContent& content) {
    scene.Config = content.Controller;
    scene.Tunings = content.Tunings;
    standingY = content.Controller.ShapeExtents.Y - F("0.01");
  }
  void Start(FixedVec2 position) {
    scene.Build();
    EXPECT_TRUE(scene.Tick());
    character = scene.AddCharacter(0, position);
    // Neither double jump nor wall jump is given, so the measured height comes from a single jump.
    scene.Give<BetterJump>(character);
    scene.Give<ApexTime>(character);
    scene.Give<CoyoteTime>(character);
    scene.Give<JumpInputBuffer>(character);
    // One dash is in hand from the start, so the dash test can spend it at the edge.
    scene.Give<Dash>(character).DashRemaining = 1;
  }
};

TEST(MovementContent, AHeldJumpRisesAboutTwoAndAHalfUnitsAndATappedOneFarLess) {
  const MovementContent content = LoadMovementContent();
  ASSERT_TRUE(content.Problems.empty());
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "tapped");
    TunedScene tuned(content);
    tuned.scene.AddFloor();
    tuned.Start({Fixed{}, tuned.standingY});
    // Lets the character settle, so the height is measured from where it really rests and not from
    // where it was placed.
    ASSERT_TRUE(tuned.scene.Tick(5));
    const Fixed start = tuned.scene.Position(tuned.character).Y;
    tuned.scene.Hold(0, WithJump(IDLE));
    ASSERT_TRUE(tuned.scene.Tick());
    // The tapped case holds the button for exactly one tick; the held case never lets go.
    if (!held) tuned.scene.Hold(0, IDLE);
    Fixed apex = start;
    // 90 ticks at 60 a second are the second and a half in which the character must rise and land
    // again.
    for (int i = 0; i < 90; ++i) {
      ASSERT_TRUE(tuned.scene.Tick());
      apex = FPMath::Max(apex, tuned.scene.Position(tuned.character).Y);
    }
    const Fixed height = apex - start;
    if (held) {
      EXPECT_GE(height, F("2.4"));
      EXPECT_LE(height, F("2.65"));
    } else {
      EXPECT_LT(height, F("1.5"));
    }
    EXPECT_TRUE(tuned.scene.Kcc(tuned.character).IsGrounded) << "back down within a second and a half";
  }
}

// The run without a dash is the control: it shows that the gap is too wide for running alone, so
// the crossing can be credited to the dash.
TEST(MovementContent, ADashFromTheEdgeCrossesAFourUnitGapThatRunningDoesNot) {
  const MovementContent content = LoadMovementContent();
  ASSERT_TRUE(content.Problems.empty());
  for (const bool dash : {true, false}) {
    SCOPED_TRACE(dash ? "dash" : "run");
    TunedScene tuned(content);
    // Centre -10 with half width 10 spans -20 to 0, and centre -1 with half height 1 puts the top
    // at y = 0. The second box spans 4 to 24 at the same height.
    tuned.scene.AddBox(V("-10", "-1"), V("10", "1"));  // ends at x = 0
    tuned.scene.AddBox(V("14", "-1"), V("10", "1"));   // starts at x = 4
    tuned.Start({F("-4"), tuned.standingY});
    ControllerScene& scene = tuned.scene;
    scene.Hold(0, RIGHT);
    // Run up to the edge, at full speed by then; dash on the last tick the character still stands.
    int guard = 0;
    // At 6 units a second a tick covers 0.1. The loop ends once one more such step would carry the
    // centre half a box width past the edge: with a half width of 0.35, at x = 0.25 or beyond. The
    // guard ends the loop if the character gets stuck.
    while (scene.Position(tuned.character).X + Fixed::FromInt(6) * Fixed::FromRatio(1, 60) <
               content.Controller.ShapeExtents.X &&
           guard++ < 200) {
      ASSERT_TRUE(scene.Tick());
    }
    ASSERT_TRUE(scene.Kcc(tuned.character).IsGrounded);
    if (dash) {
      scene.Hold(0, WithDash(RIGHT));
      ASSERT_TRUE(scene.Tick());
      ASSERT_EQ(scene.Events<EventOnDash>().size(), 1u);
      // Dash is held for one tick only, while right stays held through the flight.
      scene.Hold(0, RIGHT);
    }
    ASSERT_TRUE(scene.Tick(60));
    const FixedVec2 position = scene.Position(tuned.character);
    if (dash) {
      // The far box begins at x = 4, so 4.5 means well onto it and not hanging at its corner.
      EXPECT_GT(position.X, F("4.5"));
      EXPECT_TRUE(scene.Kcc(tuned.character).IsGrounded);
      EXPECT_LE(FPMath::Abs(position.Y - tuned.standingY), F("0.05"))
          << "landed on the far side, not in the gap";
    } else {
      // Both tops are at y = 0, so a centre below -1 cannot be standing on either box.
      EXPECT_LT(position.Y, F("-1")) << "fell into the gap";
    }
  }
}

}  // namespace
}  // namespace game::testing
