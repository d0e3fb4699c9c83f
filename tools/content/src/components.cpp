/*
 * Turns the authored "components" object of an entity into a list of lattice::ComponentData.
 * ReadComponents looks up the name of each member in the Readers table and runs the reader found
 * there on the member's value; a name without a reader is reported, with a reason if RuntimeOnly
 * lists it. Readers are built from RecordFields descriptions, and the one for Collider2D passes
 * its shape on to ReadShape. Problems are reported through the Place handed down with the value,
 * so one pass can report several. Both tables are function-local statics, built on first use and
 * constant afterwards.
 */
#include "tools/content/components.h"

#include <algorithm>
#include <map>

#include "engine/physics/frame/physics_frame.h"
#include "simulation/model/model.h"

namespace content {
namespace {

using ComponentReader = std::function<bool(const Place&, const JsonValue&, lattice::ComponentData&)>;

// Wraps the field list of T in a type-erased function, so that readers for different component
// types fit in one map. The list is moved into the closure and lives as long as the map entry.
template <typename T>
ComponentReader Reads(RecordFields<T> fields) {
  return
      [fields = std::move(fields)](const Place& place, const JsonValue& value, lattice::ComponentData& out) {
        // The record starts value-initialised, and out is assigned after a successful read, so a
        // failed read leaves out as it was.
        T record{};
        if (!fields.Read(place, value, record)) return false;
        out = lattice::ComponentData::Of(record);
        return true;
      };
}

// A modifier whose only authored field is its tuning record.
template <typename T>
ComponentReader ConfigOnly(std::string kind) {
  // The kind is the asset kind that Config may refer to, spelled like the key of its builder in
  // configs.cpp: Dash refers to "DashConfig", which is also a key there. Renaming one side means
  // renaming the other.
  return Reads(RecordFields<T>().Ref("Config", &T::Config, {std::move(kind)}));
}

// A new component that can be authored needs an entry here; the lookup and the list of names in
// the error message both follow from this map. An entry with an empty field list, such as Agent,
// describes a component that has no authored data.
const std::map<std::string, ComponentReader, std::less<>>& Readers() {
  using namespace game;
  static const std::map<std::string, ComponentReader, std::less<>> readers = {
      {"Transform2D", Reads(RecordFields<lattice::Transform2D>()
                                .Value("Position", &lattice::Transform2D::Position)
                                .Value("Rotation", &lattice::Transform2D::Rotation))},
      {"Collider2D",
       Reads(RecordFields<lattice::Collider2D>()
                 .Add("Shape", [](const Place& p, const JsonValue& v,
                                  lattice::Collider2D& c) { return ReadShape(p, "Shape", v, c.Shape); })
                 .Value("Offset", &lattice::Collider2D::Offset)
                 .Add("Layer",
                      [](const Place& p, const JsonValue& v, lattice::Collider2D& c) {
                        // ReadInteger works on int64_t here while the field is narrower. The upper
                        // bound is the last layer index, not the number of layers, and the range
                        // check comes before the cast so that the cast cannot change the value.
                        int64_t layer = 0;
                        if (!ReadInteger(p, "Layer", v, 0, lattice::MAX_COLLISION_LAYERS - 1, layer))
                          return false;
                        c.Layer = static_cast<int32_t>(layer);
                        return true;
                      })
                 .Value("IsTrigger", &lattice::Collider2D::IsTrigger)
                 .Value("IsDisabled", &lattice::Collider2D::IsDisabled))},
      {"PhysicsBody2D", Reads(RecordFields<lattice::PhysicsBody2D>()
                                  .Value("Velocity", &lattice::PhysicsBody2D::Velocity)
                                  .Value("Mass", &lattice::PhysicsBody2D::Mass)
                                  .Value("GravityScale", &lattice::PhysicsBody2D::GravityScale)
                                  .Value("Drag", &lattice::PhysicsBody2D::Drag)
                                  .Value("Friction", &lattice::PhysicsBody2D::Friction)
                                  .Value("Flags", &lattice::PhysicsBody2D::Flags))},
      {"Agent", Reads(RecordFields<Agent>())},
      {"Bot", Reads(RecordFields<Bot>())},
      {"PlayerLink", Reads(RecordFields<PlayerLink>())},
      {"Damaging", Reads(RecordFields<Damaging>())},
      {"TwoWayPlatform", Reads(RecordFields<TwoWayPlatform>())},
      {"DropPlatform", Reads(RecordFields<DropPlatform>())},
      {"CustomKCC", Reads(RecordFields<CustomKCC>()
                              .Ref("Config", &CustomKCC::Config, {"CustomKCCConfig"})
                              .Ref("Behavior", &CustomKCC::Behavior, {"Simple2DKCC", "Advanced2DKCC"}))},
      {"ApexTime", ConfigOnly<ApexTime>("ApexTimeConfig")},
      {"CoyoteTime", ConfigOnly<CoyoteTime>("CoyoteTimeConfig")},
      {"Dash", ConfigOnly<Dash>("DashConfig")},
      {"DoubleJump", ConfigOnly<DoubleJump>("DoubleJumpConfig")},
      {"JumpInputBuffer", ConfigOnly<JumpInputBuffer>("JumpInputBufferConfig")},
      {"Push", ConfigOnly<Push>("PushConfig")},
      {"WallJump", ConfigOnly<WallJump>("WallJumpConfig")},
      {"BetterJump",
       Reads(RecordFields<BetterJump>()
                 .Ref("Config", &BetterJump::Config, {"BetterJumpConfig"})
                 .Ref("AirKCCConfig", &BetterJump::AirKCCConfig, {"CustomKCCConfig"})
                 .Ref("GroundedKCCConfig", &BetterJump::GroundedKCCConfig, {"CustomKCCConfig"}))},
      {"MovingPlatform",
       Reads(RecordFields<MovingPlatform>().Ref("Config", &MovingPlatform::Config, {"PlatformConfig"}))},
      {"SpinPlatform",
       Reads(RecordFields<SpinPlatform>().Ref("Config", &SpinPlatform::Config, {"SpinPlatformConfig"}))},
      {"BotWait", Reads(RecordFields<BotWait>()
                            .Ref("Zone1", &BotWait::Zone1, {"BotWaitConfig"})
                            .Ref("Zone2", &BotWait::Zone2, {"BotWaitConfig"})
                            .Ref("Zone3", &BotWait::Zone3, {"BotWaitConfig"})
                            .Ref("Zone4", &BotWait::Zone4, {"BotWaitConfig"}))},
      {"DestructiblePlatform", Reads(RecordFields<DestructiblePlatform>().Ref(
                                   "Config", &DestructiblePlatform::Config, {"DestructiblePlatformConfig"}))},
  };
  return readers;
}

// Kinds that are registered but never authored, and why.
const std::map<std::string, std::string, std::less<>>& RuntimeOnly() {
  // The text is appended to "cannot be authored: " in ReadComponents, so it is written as a clause
  // without a capital or a full stop.
  static const std::map<std::string, std::string, std::less<>> kinds = {
      {"HFSMAgent", "it is added when a character becomes a bot"},
      {"AIBlackboardComponent", "it is not used by the game"},
      {"BTAgent", "it is not used by the game"},
      {"CompoundBTAgent", "it is not used by the game"},
      {"GOAPAgent", "it is not used by the game"},
      {"UTAgent", "it is not used by the game"},
  };
  return kinds;
}

std::string KnownNames() {
  // The map is ordered by key, so the list comes out alphabetically: "Agent, ApexTime, BetterJump,
  // ...".
  std::string names;
  for (const auto& [name, reader] : Readers())
    names += (names.empty() ? "" : ", ") + name;
  return names;
}

// Reads the points without judging how many there are; ReadShape knows how many its shape needs.
// If a point fails, out keeps the points read before it, so callers drop it on false.
bool ReadPoints(const Place& place, std::string_view field, const JsonValue& value,
                std::vector<lattice::FixedVec2>& out) {
  if (!value.IsArray())
    return place.Fail(field, "expected a list of points [[x, y], ...], found " + value.Describe());
  out.clear();
  for (const JsonValue& item : value.Items) {
    lattice::FixedVec2 point;
    if (!ReadVec2(place, field, item, point)) return false;
    out.push_back(point);
  }
  return true;
}

}  // namespace

// Expects an object with exactly one member, whose key picks the shape: {"Circle": 2} gives a
// circle of radius 2, while {"Circle": 2, "Box": [1, 1]} is refused because it names two. The
// result is built in a local and copied to out at the very end, so out is unchanged on failure.
bool ReadShape(const Place& place, std::string_view field, const JsonValue& value, lattice::Shape2D& out) {
  if (!value.IsObject() || value.Members.size() != 1) {
    return place.Fail(field,
                      "expected one of {\"Box\": [hx, hy]}, {\"Circle\": r}, {\"Polygon\": [...]}, "
                      "{\"Segment\": [...]}, found " +
                          value.Describe());
  }
  const auto& [type, body] = value.Members.front();
  lattice::Shape2D shape;
  if (type == "Box") {
    lattice::FixedVec2 half;
    if (!ReadVec2(place, field, body, half)) return false;
    shape = lattice::Shape2D::Box(half);
  } else if (type == "Circle") {
    lattice::Fixed radius;
    if (!ReadFixed(place, field, body, radius)) return false;
    shape = lattice::Shape2D::Circle(radius);
  } else if (type == "Polygon" || type == "Segment") {
    std::vector<lattice::FixedVec2> points;
    if (!ReadPoints(place, field, body, points)) return false;
    if (type == "Segment") {
      // The count is checked before points[0] and points[1] are indexed.
      if (points.size() != 2) return place.Fail(field, "a segment has two points");
      shape = lattice::Shape2D::Segment(points[0], points[1]);
    } else {
      if (points.size() < 3 || points.size() > static_cast<size_t>(lattice::MAX_POLYGON_VERTICES)) {
        return place.Fail(field,
                          "a polygon has 3 to " + std::to_string(lattice::MAX_POLYGON_VERTICES) + " points");
      }
      shape = lattice::Shape2D::Polygon(points);
    }
  } else {
    return place.Fail(field, "unknown shape '" + type + "' (Box, Circle, Polygon or Segment)");
  }
  // The checks above cover the form of the JSON; this one judges the finished shape and supplies
  // its own reason.
  const lattice::ShapeError error = lattice::ValidateShape(shape);
  if (error != lattice::ShapeError::None) {
    return place.Fail(field, "the " + type + " cannot be used: " + std::string(lattice::ToString(error)));
  }
  out = shape;
  return true;
}

// Returns false if any component failed, but goes on after a failure so that the rest are checked
// too.
bool ReadComponents(const Place& place, const JsonValue& components,
                    std::vector<lattice::ComponentData>& out) {
  if (!components.IsObject())
    return place.Fail("components", "expected an object of components, found " + components.Describe());
  bool ok = true;
  std::vector<lattice::ComponentData> read;
  for (const auto& [name, fields] : components.Members) {
    const auto reader = Readers().find(name);
    if (reader == Readers().end()) {
      const auto runtime = RuntimeOnly().find(name);
      // Fail stands to the left of && so that it runs even when ok is already false; the other way
      // round, a second unknown component would go unreported.
      ok = place.Fail(name, runtime != RuntimeOnly().end()
                                ? "cannot be authored: " + runtime->second
                                : "unknown component (the components are: " + KnownNames() + ")") &&
           ok;
      continue;
    }
    lattice::ComponentData data;
    // Narrows the place for messages: with the object "Door" the label becomes "Door: Collider2D",
    // and without an object just "Collider2D".
    if (reader->second(place.In(place.Object.empty() ? name : place.Object + ": " + name), fields, data)) {
      read.push_back(std::move(data));
    } else {
      ok = false;
    }
  }
  // Orders by component type, so the result does not depend on the order in which the author wrote
  // the components.
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.Type < b.Type; });
  // This also happens when ok is false, in which case out holds the components that could be read.
  // Callers have to test the return value before they use it.
  out = std::move(read);
  return ok;
}

}  // namespace content
