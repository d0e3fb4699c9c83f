/*
 * Bakes a map scene given as JSON into a map asset, its level settings and its static colliders,
 * or into nothing if a problem was reported. BakeMap hands each top-level member to a reader,
 * merges the tagged objects into the level settings, checks the merged result and then builds the
 * colliders. The readers carry on after a bad element, so one run can report many problems. Their
 * return values are not used by BakeMap: it compares the Sink's message count with the count at
 * the start. DescribeLevel separately renders level settings as text.
 */
#include "tools/content/map_baker.h"

#include <algorithm>

#include "tools/content/components.h"

namespace content {
namespace {

using game::LevelConfig;
using game::SpawnPointData;
using lattice::FixedVec2;

// The accepted tags. BakeMap compares against the same texts and the message in ReadObjects lists
// them, so a new tag has to be added in all three places.
const char* const TAGS[] = {"InitialSpawnPoint", "SpawnPoint", "FinishLine", "EliminationLeftBound",
                            "EliminationRightBound"};

// Replaces the list rather than adding to it. Reading stops at the first bad position, and out
// then holds the points before it.
bool ReadSpawnList(const Place& place, std::string_view field, const JsonValue& value,
                   std::vector<SpawnPointData>& out) {
  if (!value.IsArray()) return place.Fail(field, "expected a list of positions [[x, y], ...]");
  out.clear();
  for (const JsonValue& item : value.Items) {
    SpawnPointData point;
    if (!ReadVec2(place, field, item, point.Position)) return false;
    out.push_back(point);
  }
  return true;
}

bool ReadMapType(const Place& place, const JsonValue& value, game::MapType& out) {
  std::string text;
  if (!ReadText(place, "MapType", value, text)) return false;
  if (text == "Race") {
    out = game::MapType::Race;
  } else if (text == "Elimination") {
    out = game::MapType::Elimination;
  } else if (text == "None") {
    out = game::MapType::None;
  } else {
    return place.Fail("MapType", "'" + text + "' is not a map type (Race, Elimination)");
  }
  return true;
}

// Maps the keys of "level" to members of LevelConfig. Add takes a reader of its own for types that
// need one, Value binds a member directly, and Ref also names the asset kinds that the reference
// may have.
RecordFields<LevelConfig> LevelFields() {
  return RecordFields<LevelConfig>()
      .Add("MapType",
           [](const Place& p, const JsonValue& v, LevelConfig& l) { return ReadMapType(p, v, l.MapType); })
      .Add("InitialSpawns",
           [](const Place& p, const JsonValue& v, LevelConfig& l) {
             return ReadSpawnList(p, "InitialSpawns", v, l.InitialSpawns);
           })
      .Add("SpawnPoints", [](const Place& p, const JsonValue& v,
                             LevelConfig& l) { return ReadSpawnList(p, "SpawnPoints", v, l.SpawnPoints); })
      .Value("FinishLinePosition", &LevelConfig::FinishLinePosition)
      .Ref("BotHfsmRoot", &LevelConfig::BotHfsmRoot, {"HFSMRoot"})
      .Value("EliminationLeftBoundX", &LevelConfig::EliminationLeftBoundX)
      .Value("EliminationRightBoundX", &LevelConfig::EliminationRightBoundX)
      .Value("Round1Eligible", &LevelConfig::Round1Eligible)
      .Value("Round2Eligible", &LevelConfig::Round2Eligible)
      .Value("Round3Eligible", &LevelConfig::Round3Eligible)
      .Value("Round4Eligible", &LevelConfig::Round4Eligible)
      .Value("IsTutorial", &LevelConfig::IsTutorial)
      .Value("DisplayName", &LevelConfig::DisplayName)
      .Value("MapPreviewImage", &LevelConfig::MapPreviewImage);
}

// Both edges count as inside, so a coordinate of exactly PLAYABLE_AREA is accepted.
bool Inside(lattice::Fixed v) {
  return v >= lattice::Fixed::FromInt(-PLAYABLE_AREA) && v <= lattice::Fixed::FromInt(PLAYABLE_AREA);
}
bool Inside(FixedVec2 v) {
  return Inside(v.X) && Inside(v.Y);
}

// "name" of a scene element for messages, or its kind and index.
std::string NameOf(const JsonValue& item, const char* kind, size_t index) {
  const JsonValue* name = item.Find("name");
  // An element with a usable name is shown as "object 'Start'", one without as "object 1" for
  // index 0, since people count from one. Items that are not objects also get the number, because
  // Find returns null for them.
  if (name != nullptr && name->IsString() && !name->Text.empty())
    return std::string(kind) + " '" + name->Text + "'";
  return std::string(kind) + " " + std::to_string(index + 1);
}

// One entry of the scene's "objects" list whose tag was recognised. Entries without a valid tag
// are not kept, as no check could assign them to anything.
struct TaggedObject {
  std::string Tag;
  FixedVec2 Position;
  bool Broken = false;  // its position did not read (reported): counted by the checks, never baked
};

// Reads what it can of each entry and returns false if anything was wrong. An entry with an
// unknown extra key is reported but still kept, so the later checks do not also complain that its
// tag is absent.
bool ReadObjects(const Place& place, const JsonValue& objects, std::vector<TaggedObject>& out) {
  if (!objects.IsArray()) return place.Fail("objects", "expected a list of tagged objects");
  bool ok = true;
  for (size_t i = 0; i < objects.Items.size(); ++i) {
    const JsonValue& item = objects.Items[i];
    const Place at = place.In(NameOf(item, "object", i));
    TaggedObject object;
    bool hasTag = false;
    bool hasPosition = false;
    if (!item.IsObject()) {
      ok = at.Fail("", "expected an object with a tag and a position");
      continue;
    }
    for (const auto& [key, value] : item.Members) {
      if (key == "name") continue;
      if (key == "tag") {
        // hasTag ends up true only for a known tag: Fail returns false, so assigning its result
        // reports the problem and clears the flag together.
        hasTag = ReadText(at, "tag", value, object.Tag);
        if (hasTag && std::find(std::begin(TAGS), std::end(TAGS), object.Tag) == std::end(TAGS)) {
          hasTag = at.Fail("tag", "unknown tag '" + object.Tag +
                                      "' (InitialSpawnPoint, SpawnPoint, FinishLine, EliminationLeftBound, "
                                      "EliminationRightBound)");
        }
      } else if (key == "position") {
        hasPosition = ReadVec2(at, "position", value, object.Position);
        if (hasPosition && !Inside(object.Position)) {
          hasPosition = at.Fail("position",
                                "outside the playable area of +-" + std::to_string(PLAYABLE_AREA) + " units");
        }
      } else {
        at.Fail(key, "not a key of an object (name, tag, position)");
        ok = false;
      }
    }
    // Tests for the key and not for hasTag: a tag that is present but wrong has its own message
    // already and must not be called missing as well.
    if (!item.Find("tag")) at.Fail("tag", "missing");
    if (!item.Find("position")) at.Fail("position", "missing");
    if (hasTag) {
      // The tag alone decides whether the object is kept. With "FinishLine" and a position outside
      // the area it goes in as Broken, so BakeMap knows that a finish line was meant.
      object.Broken = !hasPosition;
      out.push_back(object);
    }
    if (!hasTag || !hasPosition) ok = false;
  }
  return ok;
}

// Fills out and names in step: names[i] is the label of out[i]. Rejected colliders enter neither
// list, so an index into out can differ from the one in the JSON. If the first unnamed collider
// fails, the second becomes out[0] with names[0] "collider 2".
bool ReadColliders(const Place& place, const JsonValue& colliders,
                   std::vector<lattice::StaticCollider2D>& out, std::vector<std::string>& names) {
  if (!colliders.IsArray()) return place.Fail("colliders", "expected a list of static colliders");
  const auto fields =
      RecordFields<lattice::StaticCollider2D>()
          .Add("Shape", [](const Place& p, const JsonValue& v,
                           lattice::StaticCollider2D& c) { return ReadShape(p, "Shape", v, c.Shape); })
          .Add("Position",
               [](const Place& p, const JsonValue& v, lattice::StaticCollider2D& c) {
                 return ReadVec2(p, "Position", v, c.Transform.Position);
               })
          .Add("Rotation",
               [](const Place& p, const JsonValue& v, lattice::StaticCollider2D& c) {
                 return ReadFixed(p, "Rotation", v, c.Transform.Rotation);
               })
          .Add("Layer",
               [](const Place& p, const JsonValue& v, lattice::StaticCollider2D& c) {
                 // Read into a 64-bit local because ReadInteger writes int64_t; the range check
                 // makes the narrowing to int32_t lossless.
                 int64_t layer = 0;
                 if (!ReadInteger(p, "Layer", v, 0, lattice::MAX_COLLISION_LAYERS - 1, layer)) return false;
                 c.Layer = static_cast<int32_t>(layer);
                 return true;
               })
          .Value("IsTrigger", &lattice::StaticCollider2D::IsTrigger);
  bool ok = true;
  for (size_t i = 0; i < colliders.Items.size(); ++i) {
    const JsonValue& item = colliders.Items[i];
    const Place at = place.In(NameOf(item, "collider", i));
    lattice::StaticCollider2D collider;
    // The table has no entry for "name", which NameOf has already used for the label, so that key
    // is passed to Read separately.
    if (!fields.Read(at, item, collider, {"name"})) {
      ok = false;
      continue;
    }
    // Shape is the one key whose absence is reported here.
    if (!item.Find("Shape")) {
      ok = at.Fail("Shape", "missing");
      continue;
    }
    if (!Inside(collider.Transform.Position)) {
      ok = at.Fail("Position", "outside the playable area of +-" + std::to_string(PLAYABLE_AREA) + " units");
      continue;
    }
    out.push_back(collider);
    names.push_back(at.Object);
  }
  return ok;
}

// Collects one component list per entity. An unknown key makes the result false, but the
// components are still read so that their problems show up in the same run.
bool ReadEntities(const Place& place, const JsonValue& entities,
                  std::vector<std::vector<lattice::ComponentData>>& out) {
  if (!entities.IsArray()) return place.Fail("entities", "expected a list of entities");
  bool ok = true;
  for (size_t i = 0; i < entities.Items.size(); ++i) {
    const JsonValue& item = entities.Items[i];
    const Place at = place.In(NameOf(item, "entity", i));
    // For an item that is not an object Find gives null and Members is empty, so it is reported as
    // lacking its components.
    const JsonValue* components = item.Find("components");
    for (const auto& [key, value] : item.Members) {
      if (key != "name" && key != "components")
        ok = at.Fail(key, "not a key of an entity (name, components)");
    }
    if (components == nullptr) {
      ok = at.Fail("components", "missing");
      continue;
    }
    std::vector<lattice::ComponentData> data;
    if (ReadComponents(at, *components, data)) {
      out.push_back(std::move(data));
    } else {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

// This path and the one from StaticsPathOf are what BakeMap writes into the map asset's
// references, so the level and the colliders have to be stored under the same paths for the
// references to resolve.
std::string LevelPathOf(const std::string& mapPath) {
  return mapPath + "/layout";
}
std::string StaticsPathOf(const std::string& mapPath) {
  return mapPath + "/statics";
}

BakedMap BakeMap(const Place& place, const std::string& mapPath, const JsonValue& scene) {
  BakedMap baked;
  // The Sink may already hold messages from earlier work, so only growth beyond this count marks
  // the map as failed.
  const size_t before = place.Sink != nullptr ? place.Sink->Count() : 0;
  auto failed = [&] { return place.Sink != nullptr && place.Sink->Count() != before; };
  if (!scene.IsObject()) {
    place.Fail("", "a map scene is an object with scene, level, objects, colliders and entities");
    return baked;
  }
  auto map = std::make_unique<lattice::MapAsset>();
  auto level = std::make_unique<LevelConfig>();
  std::vector<TaggedObject> objects;
  std::vector<lattice::StaticCollider2D> colliders;
  std::vector<std::string> colliderNames;
  bool finishGiven = false;
  bool leftGiven = false;
  bool rightGiven = false;
  // Members come in the order in which they stand in the file, so nothing here may depend on
  // another member. Merging and checking wait until the loop has ended.
  for (const auto& [key, value] : scene.Members) {
    if (key == "scene") {
      ReadText(place, "scene", value, map->SceneName);
    } else if (key == "level") {
      LevelFields().Read(place.In("level"), value, *level);
      // Records that the key is present, not that it read well. A FinishLinePosition with a bad
      // value was reported by its reader, and the check for a missing finish line should then stay
      // silent.
      finishGiven = value.Find("FinishLinePosition") != nullptr;
      leftGiven = value.Find("EliminationLeftBoundX") != nullptr;
      rightGiven = value.Find("EliminationRightBoundX") != nullptr;
    } else if (key == "objects") {
      ReadObjects(place, value, objects);
    } else if (key == "colliders") {
      ReadColliders(place, value, colliders, colliderNames);
    } else if (key == "entities") {
      ReadEntities(place, value, map->Entities);
    } else {
      place.Fail(key, "not a key of a map scene (scene, level, objects, colliders, entities)");
    }
  }
  // A scene name of the wrong type leaves SceneName empty too; the search for the key keeps that
  // case from being reported a second time.
  if (map->SceneName.empty() && scene.Find("scene") == nullptr)
    place.Fail("scene", "a map needs its scene name");

  // The baking rules.
  std::vector<SpawnPointData> initial;
  std::vector<SpawnPointData> checkpoints;
  // These point into objects, which must not grow or be reordered while they are in use.
  const TaggedObject* finish = nullptr;
  const TaggedObject* left = nullptr;
  const TaggedObject* right = nullptr;
  // A tagged object whose position is broken was reported already: the checks count it as present.
  size_t brokenInitial = 0;
  bool brokenCheckpoint = false, brokenFinish = false, brokenLeft = false, brokenRight = false;
  // Sorts the tagged objects by role. Spawn points and checkpoints are collected in full, while
  // for the finish line and the two bounds the first intact object wins and later ones are
  // ignored.
  for (const TaggedObject& object : objects) {
    if (object.Broken) {
      if (object.Tag == "InitialSpawnPoint") ++brokenInitial;
      brokenCheckpoint = brokenCheckpoint || object.Tag == "SpawnPoint";
      brokenFinish = brokenFinish || object.Tag == "FinishLine";
      brokenLeft = brokenLeft || object.Tag == "EliminationLeftBound";
      brokenRight = brokenRight || object.Tag == "EliminationRightBound";
      continue;
    }
    if (object.Tag == "InitialSpawnPoint") initial.push_back({object.Position});
    if (object.Tag == "SpawnPoint") checkpoints.push_back({object.Position});
    if (object.Tag == "FinishLine" && finish == nullptr) finish = &object;
    if (object.Tag == "EliminationLeftBound" && left == nullptr) left = &object;
    if (object.Tag == "EliminationRightBound" && right == nullptr) right = &object;
  }
  // Orders checkpoints by X from left to right: 30, 10, 20 becomes 10, 20, 30. The stable sort
  // keeps file order for equal X, so the same file gives the same result. Initial spawns are not
  // sorted and stay in file order.
  std::stable_sort(
      checkpoints.begin(), checkpoints.end(),
      [](const SpawnPointData& a, const SpawnPointData& b) { return a.Position.X < b.Position.X; });
  // Objects placed in the scene take precedence over values written under "level". Where there is
  // no intact object of a kind, the level's own value stays, and a list taken from there keeps its
  // written order.
  if (!checkpoints.empty()) level->SpawnPoints = checkpoints;
  if (!initial.empty()) level->InitialSpawns = initial;
  if (finish != nullptr) level->FinishLinePosition = finish->Position;
  // Bound objects on a map of another type have no effect on the level.
  if (level->MapType == game::MapType::Elimination) {
    if (left != nullptr) level->EliminationLeftBoundX = left->Position.X;
    if (right != nullptr) level->EliminationRightBoundX = right->Position.X;
  }

  // The checks.
  const Place at = place.In("level");
  // Catches "None", which ReadMapType accepts as a value but which cannot be played.
  if (level->MapType != game::MapType::Race && level->MapType != game::MapType::Elimination) {
    at.Fail("MapType", "a map is played as Race or Elimination");
  }
  const size_t slots = level->IsTutorial ? 1 : REGULAR_MATCH_SLOTS;
  // Broken objects count towards the slots, so their position error is not followed by a
  // misleading one. A tutorial with a single broken InitialSpawnPoint gives 0 + 1, which is not
  // below 1, and no message. The number in the text is that of the readable spawns only.
  if (level->InitialSpawns.size() + brokenInitial < slots) {
    place.Fail("objects", std::to_string(level->InitialSpawns.size()) +
                              " InitialSpawnPoint objects: a map needs one for each of the " +
                              std::to_string(slots) + " player slots");
  }
  if (level->SpawnPoints.empty() && !brokenCheckpoint)
    place.Fail("objects", "no SpawnPoint object: characters could not respawn");
  // A finish line counts as present if there is an intact object, a broken one or a
  // FinishLinePosition key. Only when all three are absent is it reported.
  if (level->MapType == game::MapType::Race && finish == nullptr && !finishGiven && !brokenFinish) {
    place.Fail("objects", "no FinishLine object on a race map");
  }
  // Each side is judged on its own, and the two may come from different sources: a left bound
  // object together with EliminationRightBoundX in the level is enough. One message covers either
  // or both being absent.
  if (level->MapType == game::MapType::Elimination &&
      ((left == nullptr && !leftGiven && !brokenLeft) || (right == nullptr && !rightGiven && !brokenRight))) {
    place.Fail("objects",
               "an elimination map needs an EliminationLeftBound and an EliminationRightBound object");
  }
  // Tutorials are exempt. For other maps this also catches a reference given as null or as an
  // empty text, which ReadAssetRef accepts.
  if (level->BotHfsmRoot.IsNull() && !level->IsTutorial) {
    at.Fail("BotHfsmRoot", "a map played with bots needs the bots' state machine");
  }
  // Positions from objects have passed this test in ReadObjects. It is needed for lists written
  // under "level", which ReadSpawnList takes without a range check.
  for (const auto* list : {&level->InitialSpawns, &level->SpawnPoints}) {
    for (const SpawnPointData& point : *list) {
      if (!Inside(point.Position)) at.Fail("", "a position lies outside the playable area");
    }
  }

  // Without colliders no set is built, so Statics stays null and the map's reference to it is left
  // unset.
  if (!colliders.empty()) {
    auto statics = std::make_unique<lattice::StaticColliderSet>();
    const lattice::StaticBuildResult built = statics->Build(colliders);
    if (!built.Ok()) {
      // InvalidIndex counts in colliders, the list that was passed to Build, and colliderNames
      // runs parallel to it, so the message names the right scene element.
      place.In(colliderNames[static_cast<size_t>(built.InvalidIndex)])
          .Fail("",
                built.LayerOutOfRange ? "layer out of range" : std::string(lattice::ToString(built.Error)));
    }
    map->StaticColliders = lattice::AssetRef::FromPath(StaticsPathOf(mapPath));
    baked.Statics = std::move(statics);
  }
  // Everything is dropped together, including Statics assigned just above, so a caller never gets
  // part of a failed map. Map and Level are handed over only after this point.
  if (failed()) return {};
  map->UserAsset = lattice::AssetRef::FromPath(LevelPathOf(mapPath));
  baked.Map = std::move(map);
  baked.Level = std::move(level);
  return baked;
}

// Renders the settings as one line of JSON-like text with exact numbers, so equal values give
// equal text. BotHfsmRoot, DisplayName and MapPreviewImage are not part of it, so a difference in
// those does not show.
std::string DescribeLevel(const LevelConfig& level) {
  auto number = [](lattice::Fixed v) {
    // Exact decimal of a raw value: the integer part and as many fraction digits as needed.
    const bool negative = v.Raw < 0;
    // Negating after the cast to unsigned is well defined even for the smallest raw value, whose
    // positive counterpart does not fit the signed type.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v.Raw) : static_cast<uint64_t>(v.Raw);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude >> 16);
    uint64_t fraction = magnitude & 0xFFFF;
    if (fraction != 0) {
      text += '.';
      // Each round moves one decimal digit above bit 16. Raw -98304 has magnitude 98304: the
      // integer part is 1 and the fraction 32768; times ten that is 327680, giving digit 5 and
      // remainder 0, so "-1.5". A 16-bit fraction needs at most 16 digits, because each factor of
      // ten removes one factor of two; raw 1 uses all of them.
      for (int digits = 0; fraction != 0 && digits < 16; ++digits) {
        fraction *= 10;
        text += static_cast<char>('0' + (fraction >> 16));
        fraction &= 0xFFFF;
      }
    }
    return text;
  };
  auto position = [&](FixedVec2 p) { return "[" + number(p.X) + ", " + number(p.Y) + "]"; };
  auto list = [&](const std::vector<SpawnPointData>& points) {
    std::string text = "[";
    for (size_t i = 0; i < points.size(); ++i)
      text += (i == 0 ? "" : ", ") + position(points[i].Position);
    return text + "]";
  };
  const char* type = level.MapType == game::MapType::Race          ? "Race"
                     : level.MapType == game::MapType::Elimination ? "Elimination"
                                                                   : "None";
  std::string text =
      "{\"MapType\": \"" + std::string(type) + "\", \"InitialSpawns\": " + list(level.InitialSpawns) +
      ", \"SpawnPoints\": " + list(level.SpawnPoints) +
      ", \"FinishLinePosition\": " + position(level.FinishLinePosition) +
      ", \"EliminationLeftBoundX\": " + number(level.EliminationLeftBoundX) +
      ", \"EliminationRightBoundX\": " + number(level.EliminationRightBoundX) + ", \"RoundEligible\": \"";
  // One character per round in order, so a map allowed in the first two rounds only gives "1100".
  for (bool eligible :
       {level.Round1Eligible, level.Round2Eligible, level.Round3Eligible, level.Round4Eligible}) {
    text += eligible ? '1' : '0';
  }
  text += "\", \"IsTutorial\": " + std::string(level.IsTutorial ? "true" : "false") + "}";
  return text;
}

}  // namespace content
