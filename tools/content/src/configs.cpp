/*
 * Builds configuration assets from JSON objects, choosing the builder by the object's kind.
 * ReadConfig finds the kind in the Builders table and calls its builder, which returns a new asset
 * owned by the caller, or nullptr after a failure. Most builders fill a default-constructed asset
 * through a RecordFields description. State machines take a path of their own: ReadHFSMRoot
 * registers the state names first, then resolves parents, targets, actions and decisions against
 * them and the bot behaviour types. ConfigKinds and IsConfigKind answer from the same table, so
 * what they report is what ReadConfig can build.
 */
#include "tools/content/configs.h"

#include <functional>
#include <map>

#include "engine/ecs/map_asset.h"
#include "engine/hfsm/hfsm.h"
#include "simulation/bots/bot_behaviours.h"
#include "simulation/model/model.h"
#include "simulation/movement/advanced_2d_kcc.h"
#include "simulation/movement/custom_kcc.h"
#include "simulation/movement/modifier_configs.h"
#include "simulation/movement/simple_2d_kcc.h"

namespace content {
namespace {

using Builder = std::function<std::unique_ptr<lattice::Asset>(const Place&, const JsonValue&)>;
// Handed to Read as a key to accept besides the fields: the kind has already served to pick the
// builder and is not a member of the asset.
const std::set<std::string> KIND_KEY = {"kind"};

// Makes a builder from a field list and an optional check on the filled asset. T is deduced from
// both parameters, so a check has to be passed as a std::function; a bare lambda would make the
// deduction fail.
template <typename T>
Builder Reads(RecordFields<T> fields, std::function<bool(const Place&, const T&)> check = nullptr) {
  return [fields = std::move(fields), check](const Place& place,
                                             const JsonValue& object) -> std::unique_ptr<lattice::Asset> {
    auto asset = std::make_unique<T>();
    // The check comes after the fields because it looks at their final values. On either failure
    // the half-filled asset is destroyed with the unique_ptr.
    if (!fields.Read(place, object, *asset, KIND_KEY)) return nullptr;
    if (check && !check(place, *asset)) return nullptr;
    return asset;
  };
}

RecordFields<game::CustomKCCConfig> ControllerFields() {
  using C = game::CustomKCCConfig;
  return RecordFields<C>()
      .Value("JumpImpulse", &C::JumpImpulse)
      .Value("ShapeExtents", &C::ShapeExtents)
      .Value("Offset", &C::Offset)
      .Value("MaxSpeed", &C::MaxSpeed)
      .Value("Gravity", &C::Gravity)
      .Value("SlopAngle", &C::SlopAngle)
      .Value("Braking", &C::Braking)
      .Value("AirBraking", &C::AirBraking)
      .Value("AirAcceleration", &C::AirAcceleration)
      .Value("Acceleration", &C::Acceleration)
      .Value("MaxVerticalSpeed", &C::MaxVerticalSpeed)
      .Add("CCDVelocityThreshold",
           [](const Place& p, const JsonValue& v, C& c) {
             // An explicit null empties the optional and counts as a successful read; the comma
             // expression yields the true.
             if (v.IsNull()) return c.CCDVelocityThreshold.reset(), true;
             lattice::Fixed threshold;
             // The field is an optional, so the number is read into a plain Fixed first and
             // assigned once it is known to be valid.
             if (!ReadFixed(p, "CCDVelocityThreshold", v, threshold)) return false;
             c.CCDVelocityThreshold = threshold;
             return true;
           })
      .Value("DrawDebug", &C::DrawDebug);
}

// Gravity and the two iteration counts sit in the nested Physics struct. A pointer to member of S
// cannot name a member of a nested object, so these use Add with a lambda where a direct field
// would use Value.
RecordFields<lattice::SimulationConfigAsset> SimulationFields() {
  using S = lattice::SimulationConfigAsset;
  return RecordFields<S>()
      .Add("TickRate",
           [](const Place& p, const JsonValue& v, S& s) {
             int64_t rate = 0;
             // The range 1 to 1000 rules out a rate of zero or below and lets the cast to int32_t
             // keep the value.
             if (!ReadInteger(p, "TickRate", v, 1, 1000, rate)) return false;
             s.TickRate = static_cast<int32_t>(rate);
             return true;
           })
      .Add("Gravity", [](const Place& p, const JsonValue& v,
                         S& s) { return ReadVec2(p, "Gravity", v, s.Physics.Gravity); })
      .Add("VelocityIterations",
           [](const Place& p, const JsonValue& v, S& s) {
             return ReadInteger(p, "VelocityIterations", v, s.Physics.VelocityIterations);
           })
      .Add("PositionIterations", [](const Place& p, const JsonValue& v, S& s) {
        return ReadInteger(p, "PositionIterations", v, s.Physics.PositionIterations);
      });
}

// A BotWait component can refer to up to four assets of this kind, through Zone1 to Zone4.
RecordFields<game::BotWaitConfig> BotWaitFields() {
  using B = game::BotWaitConfig;
  return RecordFields<B>()
      .Value("WaitAreaLeftX", &B::WaitAreaLeftX)
      .Value("WaitAreaRightX", &B::WaitAreaRightX)
      .Value("WaitAreaUseVertical", &B::WaitAreaUseVertical)
      .Value("WaitAreaTopY", &B::WaitAreaTopY)
      .Value("WaitAreaBottomY", &B::WaitAreaBottomY)
      .Value("TargetEntityPositionMoreThan", &B::TargetEntityPositionMoreThan)
      .Value("TargetEntityUseVertical", &B::TargetEntityUseVertical)
      .Value("TargetEntityTriggerY", &B::TargetEntityTriggerY)
      .Value("TargetEntityUseHorizontal", &B::TargetEntityUseHorizontal)
      .Value("TargetEntityTriggerX", &B::TargetEntityTriggerX)
      .Value("TargetEntityUseRotation", &B::TargetEntityUseRotation)
      .Value("TargetEntityRotationTriggerStart", &B::TargetEntityRotationTriggerStart)
      .Value("TargetEntityRotationTriggerEnd", &B::TargetEntityRotationTriggerEnd);
}

// Has the signature that Add expects and is passed to it directly. It reads the entire list even
// after a bad entry, so that the author sees the problems of several entries at once.
bool ReadTeleports(const Place& place, const JsonValue& value, game::TeleportPositionsConfig& config) {
  if (!value.IsArray()) return place.Fail("Positions", "expected a list of {\"Name\", \"Position\"}");
  const auto fields = RecordFields<game::LevelPosition>()
                          .Value("Name", &game::LevelPosition::Name)
                          .Value("Position", &game::LevelPosition::Position);
  bool ok = true;
  for (size_t i = 0; i < value.Items.size(); ++i) {
    game::LevelPosition position;
    // The index in the label counts from zero, so a problem in the third entry is reported at
    // "Positions[2]".
    if (fields.Read(place.In(place.Object + "Positions[" + std::to_string(i) + "]"), value.Items[i],
                    position)) {
      // Good entries are kept even if another one fails; the false returned at the end marks the
      // whole list as failed.
      config.Positions.push_back(std::move(position));
    } else {
      ok = false;
    }
  }
  return ok;
}

// A controller behaviour: an asset without fields.
template <typename B>
Builder Behaviour() {
  // The object still goes through Read with an empty field list, so its keys are handled in the
  // same way as those of other kinds.
  return [](const Place& place, const JsonValue& object) -> std::unique_ptr<lattice::Asset> {
    auto asset = std::make_unique<B>();
    if (!RecordFields<B>().Read(place, object, *asset, KIND_KEY)) return nullptr;
    return asset;
  };
}

// A new kind needs one entry here, and the key is the text authors write under "kind". The Ref
// lists in components.cpp spell the same names, so a renamed key has to be changed there as well.
const std::map<std::string, Builder, std::less<>>& Builders() {
  static const std::map<std::string, Builder, std::less<>> builders = {
      {"CustomKCCConfig", Reads(ControllerFields())},
      {"Simple2DKCC", Behaviour<game::Simple2DKCC>()},
      {"Advanced2DKCC", Behaviour<game::Advanced2DKCC>()},
      {"BetterJumpConfig",
       Reads(RecordFields<game::BetterJumpConfig>()
                 .Value("FallMultiplier", &game::BetterJumpConfig::FallMultiplier)
                 .Value("LowJumpMultiplier", &game::BetterJumpConfig::LowJumpMultiplier))},
      {"ApexTimeConfig",
       Reads(RecordFields<game::ApexTimeConfig>()
                 .Value("MaxApexPointThreshold", &game::ApexTimeConfig::MaxApexPointThreshold)
                 .Value("ApexBonus", &game::ApexTimeConfig::ApexBonus))},
      {"JumpInputBufferConfig", Reads(RecordFields<game::JumpInputBufferConfig>().Value(
                                    "JumpTicksThreshold", &game::JumpInputBufferConfig::JumpTicksThreshold))},
      {"CoyoteTimeConfig", Reads(RecordFields<game::CoyoteTimeConfig>().Value(
                               "CoyoteTicksThreshold", &game::CoyoteTimeConfig::CoyoteTicksThreshold))},
      {"DoubleJumpConfig",
       Reads(RecordFields<game::DoubleJumpConfig>()
                 .Value("ExtraJumps", &game::DoubleJumpConfig::ExtraJumps)
                 .Value("VerticalLimiarVelocity", &game::DoubleJumpConfig::VerticalLimiarVelocity))},
      {"WallJumpConfig", Reads(RecordFields<game::WallJumpConfig>()
                                   .Value("DragVelocity", &game::WallJumpConfig::DragVelocity)
                                   .Value("Impulse", &game::WallJumpConfig::Impulse)
                                   .Value("MinimumAngle", &game::WallJumpConfig::MinimumAngle))},
      {"DashConfig", Reads(RecordFields<game::DashConfig>()
                               .Value("DashForce", &game::DashConfig::DashForce)
                               .Value("DashDurationInTicks", &game::DashConfig::DashDurationInTicks)
                               .Value("ReloadTimeTicks", &game::DashConfig::ReloadTimeTicks)
                               .Value("DashCount", &game::DashConfig::DashCount))},
      {"ClampYSpeedConfig", Reads(RecordFields<game::ClampYSpeedConfig>())},
      {"PushConfig", Reads(RecordFields<game::PushConfig>().Value("Force", &game::PushConfig::Force))},
      {"SimulationConfig", Reads(SimulationFields())},
      {"BotWaitConfig", Reads(BotWaitFields())},
      {"TeleportPositionsConfig",
       Reads(RecordFields<game::TeleportPositionsConfig>().Add("Positions", ReadTeleports))},
      {"PlatformConfig", Reads(RecordFields<game::PlatformConfig>()
                                   .Value("position1", &game::PlatformConfig::position1)
                                   .Value("position2", &game::PlatformConfig::position2)
                                   .Value("Velocity", &game::PlatformConfig::Velocity))},
      {"SpinPlatformConfig",
       Reads(RecordFields<game::SpinPlatformConfig>()
                 .Value("Speed", &game::SpinPlatformConfig::Speed)
                 .Value("CounterClockWise", &game::SpinPlatformConfig::CounterClockWise),
             std::function<bool(const Place&, const game::SpinPlatformConfig&)>(
                 [](const Place& place, const game::SpinPlatformConfig& config) {
                   // A speed of zero passes. For a negative one the right side of || runs, which
                   // reports the problem and yields false, and Reads then returns nullptr.
                   return config.Speed.Raw >= 0 || place.Fail("Speed", "Negative speed not allowed");
                 }))},
      {"DestructiblePlatformConfig",
       Reads(RecordFields<game::DestructiblePlatformConfig>()
                 .Value("DestructionTime", &game::DestructiblePlatformConfig::DestructionTime)
                 .Value("DropTime", &game::DestructiblePlatformConfig::DropTime)
                 .Value("DropDistance", &game::DestructiblePlatformConfig::DropDistance)
                 .Value("RespawnTime", &game::DestructiblePlatformConfig::RespawnTime))},
      {"HFSMRoot", ReadHFSMRoot},
  };
  return builders;
}

// --- State machines ---

const game::BotBehaviourType* BehaviourType(std::string_view name) {
  for (const game::BotBehaviourType& type : game::BotBehaviourTypes()) {
    if (type.Name == name) return &type;
  }
  return nullptr;
}

// Lists the types that have the requested factory, for error messages. A type with both factories
// shows up in both lists.
std::string BehaviourNames(bool actions) {
  std::string names;
  for (const game::BotBehaviourType& type : game::BotBehaviourTypes()) {
    if ((actions ? type.CreateAction != nullptr : type.CreateDecision != nullptr)) {
      names += (names.empty() ? "" : ", ") + std::string(type.Name);
    }
  }
  return names.empty() ? "none yet" : names;
}

// Reads a decision recursively. A string names a behaviour type, and an object with one member
// combines other decisions: {"all": ["A", {"not": "B"}]} becomes an all-decision with two parts,
// the second a not-decision around B. A nullptr result means that the problem has been reported
// already, so callers pass it up without a message of their own.
std::unique_ptr<lattice::HFSMDecision> ReadDecision(const Place& place, const JsonValue& value) {
  if (value.IsString()) {
    const game::BotBehaviourType* type = BehaviourType(value.Text);
    if (type == nullptr || type->CreateDecision == nullptr) {
      place.Fail("decision",
                 "unknown decision '" + value.Text + "' (the decisions are: " + BehaviourNames(false) + ")");
      return nullptr;
    }
    return type->CreateDecision();
  }
  if (value.IsObject() && value.Members.size() == 1) {
    const auto& [op, body] = value.Members.front();
    if (op == "not") {
      auto decision = std::make_unique<lattice::HFSMNotDecision>();
      decision->Part = ReadDecision(place, body);
      // A failed inner decision makes the whole negation fail, so a not-decision returned from
      // here has a part.
      return decision->Part != nullptr ? std::move(decision) : nullptr;
    }
    // An empty list, or a body that is not a list, does not enter this branch and ends in the
    // general message at the bottom.
    if ((op == "all" || op == "any") && body.IsArray() && !body.Items.empty()) {
      std::vector<std::unique_ptr<lattice::HFSMDecision>> parts;
      for (const JsonValue& item : body.Items) {
        parts.push_back(ReadDecision(place, item));
        // Stops at the first bad part; the parts read so far are released with the vector.
        if (parts.back() == nullptr) return nullptr;
      }
      if (op == "all") {
        auto decision = std::make_unique<lattice::HFSMAllDecision>();
        decision->Parts = std::move(parts);
        return decision;
      }
      auto decision = std::make_unique<lattice::HFSMAnyDecision>();
      decision->Parts = std::move(parts);
      return decision;
    }
  }
  place.Fail("decision",
             "expected a decision name, {\"all\": [...]}, {\"any\": [...]} or {\"not\": ...}, found " +
                 value.Describe());
  return nullptr;
}

}  // namespace

// The names come out in alphabetical order, the order of the map.
std::vector<std::string> ConfigKinds() {
  std::vector<std::string> kinds;
  for (const auto& [name, builder] : Builders())
    kinds.push_back(name);
  return kinds;
}

// The map compares with std::less<>, which lets count take the string_view without building a
// std::string.
bool IsConfigKind(std::string_view kind) {
  return Builders().count(kind) != 0;
}

// For an unknown kind the message lists the known ones, and the result is nullptr.
std::unique_ptr<lattice::Asset> ReadConfig(const Place& place, const std::string& kind,
                                           const JsonValue& object) {
  const auto builder = Builders().find(kind);
  if (builder == Builders().end()) {
    std::string kinds;
    for (const std::string& k : ConfigKinds())
      kinds += (kinds.empty() ? "" : ", ") + k;
    place.Fail("kind", "unknown kind '" + kind + "' (the kinds are: " + kinds + ")");
    return nullptr;
  }
  return builder->second(place, object);
}

// Builds the state machine in steps that depend on each other: add the states by name, fill in
// each one, choose default children, choose the initial state, and let Finish check the whole.
// Problems inside a state are reported without leaving the loop, so one run can show several of
// them.
std::unique_ptr<lattice::Asset> ReadHFSMRoot(const Place& place, const JsonValue& object) {
  auto root = std::make_unique<lattice::HFSMRoot>();
  const JsonValue* states = object.Find("states");
  for (const auto& [key, value] : object.Members) {
    if (key != "kind" && key != "states" && key != "initial")
      place.Fail(key, "not a key of a state machine (kind, initial, states)");
  }
  if (states == nullptr || !states->IsArray() || states->Items.empty()) {
    place.Fail("states", "a state machine needs a list of states");
    return nullptr;
  }
  // The count is compared again once the states have been read; if it has grown, something in
  // between failed, and the root is dropped then.
  const size_t problems = place.Sink != nullptr ? place.Sink->Count() : 0;
  // Names first, so that parents and targets may name states further down.
  for (const JsonValue& state : states->Items) {
    const JsonValue* name = state.Find("name");
    // A state without a usable name is added under an empty one, which keeps root->States in step
    // with the list: the loop below pairs both by index.
    root->AddState(name != nullptr && name->IsString() ? name->Text : std::string());
  }
  for (size_t i = 0; i < states->Items.size(); ++i) {
    const JsonValue& item = states->Items[i];
    // The reference stays valid through the loop body because no state is added after the first
    // pass.
    lattice::HFSMState& state = root->States[i];
    // An unnamed state is labelled with its zero-based index, so the third one reads "state '2'".
    const Place at = place.In("state '" + (state.Name.empty() ? std::to_string(i) : state.Name) + "'");
    if (!item.IsObject()) {
      at.Fail("", "expected an object");
      continue;
    }
    for (const auto& [key, value] : item.Members) {
      if (key == "name") {
        if (!value.IsString() || value.Text.empty()) at.Fail("name", "expected a state name");
      } else if (key == "parent") {
        std::string parent;
        if (ReadText(at, "parent", value, parent)) {
          // Names become indices here, with a negative one for no match. With the states Ground,
          // Walk and Jump, the parent "Ground" is stored as 0.
          state.Parent = root->FindState(parent);
          if (state.Parent < 0) at.Fail("parent", "no state is named '" + parent + "'");
        }
      } else if (key == "initial") {
        std::string initial;
        if (ReadText(at, "initial", value, initial)) {
          state.InitialChild = root->FindState(initial);
          if (state.InitialChild < 0) at.Fail("initial", "no state is named '" + initial + "'");
        }
      } else if (key == "actions") {
        if (!value.IsArray()) {
          at.Fail("actions", "expected a list of action names");
          continue;
        }
        for (const JsonValue& action : value.Items) {
          // An action that is not a string ends up as a null type, so it shares the message for
          // unknown names.
          const game::BotBehaviourType* type = action.IsString() ? BehaviourType(action.Text) : nullptr;
          if (type == nullptr || type->CreateAction == nullptr) {
            at.Fail("actions", "unknown action " + action.Describe() +
                                   " (the actions are: " + BehaviourNames(true) + ")");
            continue;
          }
          state.Actions.push_back(type->CreateAction());
        }
      } else if (key == "transitions") {
        if (!value.IsArray()) {
          at.Fail("transitions", "expected a list of {\"decision\", \"to\"}");
          continue;
        }
        for (const JsonValue& transition : value.Items) {
          lattice::HFSMTransition entry;
          const JsonValue* to = transition.Find("to");
          std::string target;
          if (to == nullptr || !ReadText(at, "transitions: to", *to, target)) {
            // ReadText reports its own failures, so a message is added here just for an absent
            // "to".
            if (to == nullptr) at.Fail("transitions", "a transition needs \"to\"");
            continue;
          }
          entry.Target = root->FindState(target);
          // There is no continue here: the decision is still read, so that its problems show up in
          // the same run. The recorded problem keeps the entry from being used.
          if (entry.Target < 0) at.Fail("transitions", "no state is named '" + target + "'");
          for (const auto& [tkey, tvalue] : transition.Members) {
            if (tkey == "decision") {
              // A transition may leave out "decision"; entry.Decision then stays as HFSMTransition
              // initialises it.
              entry.Decision = ReadDecision(at, tvalue);
            } else if (tkey != "to") {
              at.Fail("transitions", "\"" + tkey + "\" is not a key of a transition (decision, to)");
            }
          }
          state.Transitions.push_back(std::move(entry));
        }
      } else {
        at.Fail(key, "not a key of a state (name, parent, initial, actions, transitions)");
      }
    }
  }
  // Children without an explicit initial state start in their first child.
  for (size_t i = 0; i < root->States.size(); ++i) {
    // The test of InitialChild skips states with an explicit choice and ends the scan at the first
    // match. With Ground, Walk and Run, where the last two have Ground as parent, Ground gets 1,
    // while Walk and Run have no children and stay negative.
    for (size_t j = 0; j < root->States.size() && root->States[i].InitialChild < 0; ++j) {
      if (root->States[j].Parent == static_cast<int32_t>(i))
        root->States[i].InitialChild = static_cast<int32_t>(j);
    }
  }
  // By default the machine starts in the first state of the list that has no parent. The size is
  // tested before the index is used, so the scan ends even if every state names a parent.
  root->InitialState = 0;
  while (root->InitialState < static_cast<int32_t>(root->States.size()) &&
         root->States[static_cast<size_t>(root->InitialState)].Parent >= 0) {
    ++root->InitialState;
  }
  // An explicit initial state replaces the default found above.
  if (const JsonValue* initial = object.Find("initial")) {
    std::string name;
    if (ReadText(place, "initial", *initial, name)) {
      root->InitialState = root->FindState(name);
      if (root->InitialState < 0) place.Fail("initial", "no state is named '" + name + "'");
    }
  }
  if (place.Sink != nullptr && place.Sink->Count() != problems) return nullptr;
  // Finish comes last because it works on the completed root; it returns an error text, empty on
  // success.
  const std::string error = root->Finish();
  if (!error.empty()) {
    place.Fail("states", error);
    return nullptr;
  }
  return root;
}

}  // namespace content
