// A small match for the rules' tests: three maps built in code (two races, one elimination map with a
// hazard), character and bot prototypes, and a runner that records the events of interest.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ecs/map_asset.h"
#include "engine/hfsm/hfsm.h"
#include "engine/physics/frame/physics_frame.h"
#include "engine/session/session_runner.h"
#include "simulation/game.h"
#include "simulation/model/model.h"
#include "simulation/movement/simple_2d_kcc.h"

namespace game::testing {

// Builds a whole match in memory and lets a test drive it tick by tick. MatchAssets turns the
// layout table into maps, level configs, colliders and prototypes stored under these paths, and
// ShortMatch refers to the same paths in its configuration, so a path has to agree in both places.
// Match creates the simulation from the two, subscribes to its events, starts the runner and then
// advances only when a test steps it. Tests usually call StartWithHumans first, then read or edit
// live components between steps and query the recorded events afterwards.
inline constexpr const char* RACE_A = "maps/race-a";
inline constexpr const char* RACE_B = "maps/race-b";
inline constexpr const char* ELIMINATION = "maps/elimination";
inline constexpr const char* HUMAN = "prototypes/human";
inline constexpr const char* BOT = "prototypes/bot";
inline constexpr const char* KCC_CONFIG = "configs/kcc";
inline constexpr const char* KCC_BEHAVIOUR = "configs/kcc-simple";
inline constexpr const char* BOT_ROOT = "bots/test-root";
inline constexpr const char* SETTINGS = "configs/simulation";

inline FixedVec2 At(int64_t x, int64_t y) {
  return {Fixed::FromInt(x), Fixed::FromInt(y)};
}
// Raw values count 65536 to the unit, so 32768 is 0.5 and 30 * 65536 is 30. Use this where a
// position falls between whole units.
inline FixedVec2 AtRaw(int64_t x, int64_t y) {
  return {Fixed::FromRaw(x), Fixed::FromRaw(y)};
}

// Race maps: start positions x = origin + i at y = 0.5 over a floor, checkpoints at origin + 5, 25, 45,
// the finish line at origin + 60. The elimination map has one checkpoint and a hazard at x = 30.
struct MapLayout {
  // Serves as the map's asset path, its scene name and the prefix of its "/layout" and "/statics"
  // assets, so it must be unique in the table.
  const char* Path;
  MapType Type;
  // Added to every x of the map: the checkpoints of the map at 200 lie at 205, 225 and 245.
  int64_t Origin;
  int InitialSpawns = 20;
};
inline const MapLayout MAP_LAYOUTS[] = {
    {RACE_A, MapType::Race, 0},
    {RACE_B, MapType::Race, 200},
    {ELIMINATION, MapType::Elimination, 400},
};

// An action that counts its updates in a field of the bot that moves nothing, and a decision that always
// fires, so tests can see a bot's machine run and change state: START -> RUNNING on the first update.
class CountingAction : public lattice::HFSMAction {
 public:
  std::string_view Name() const override { return "Count"; }
  void Update(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::AIContext&) const override {
    Bot& bot = frame.Get<Bot>(entity);
    bot.Input.Push.frameCurrent += 1;  // a counter that presses nothing
  }
};

inline std::unique_ptr<lattice::HFSMRoot> TestBotRoot() {
  auto root = std::make_unique<lattice::HFSMRoot>();
  const int32_t start = root->AddState("START");
  const int32_t running = root->AddState("RUNNING");
  root->States[static_cast<size_t>(running)].Actions.push_back(std::make_unique<CountingAction>());
  lattice::HFSMTransition go;
  // The transition gets a target and nothing else, which is what makes it fire on the first
  // update.
  go.Target = running;
  root->States[static_cast<size_t>(start)].Transitions.push_back(std::move(go));
  // Finish comes after all states, actions and transitions are in place. A non-empty result is an
  // error, and throwing stops the test before a broken machine is used.
  if (!root->Finish().empty()) throw std::logic_error("test root");
  return root;
}

inline std::vector<lattice::ComponentData> Character(bool bot) {
  using lattice::ComponentData;
  CustomKCC kcc;
  kcc.Config = lattice::AssetRef::FromPath(KCC_CONFIG);
  kcc.Behavior = lattice::AssetRef::FromPath(KCC_BEHAVIOUR);
  lattice::Collider2D collider;
  // The extents come from a default CustomKCCConfig, as does the asset that MatchAssets stores
  // under KCC_CONFIG. If one of them gets other extents, change both, or the collider and the
  // controller disagree about the character's size.
  collider.Shape = lattice::Shape2D::Box(CustomKCCConfig{}.ShapeExtents);
  (void)bot;  // bots and humans share the components; Botify turns the bot logic on
  return {ComponentData::Of(lattice::Transform2D{}),
          ComponentData::Of(collider),
          ComponentData::Of(Agent{}),
          ComponentData::Of(Bot{}),
          ComponentData::Of(kcc),
          ComponentData::Of(PlayerLink{})};
}

inline std::shared_ptr<lattice::AssetDatabase> MatchAssets(int32_t tickRate = 60) {
  auto assets = std::make_shared<lattice::AssetDatabase>();
  auto settings = std::make_unique<lattice::SimulationConfigAsset>();
  settings->TickRate = tickRate;
  assets->Add(SETTINGS, std::move(settings));
  assets->Add(KCC_CONFIG, std::make_unique<CustomKCCConfig>());
  assets->Add(KCC_BEHAVIOUR, std::make_unique<Simple2DKCC>());
  assets->Add(BOT_ROOT, TestBotRoot());
  for (bool bot : {false, true}) {
    auto prototype = std::make_unique<lattice::EntityPrototype>();
    prototype->Components = Character(bot);
    assets->Add(bot ? BOT : HUMAN, std::move(prototype));
  }
  for (const MapLayout& layout : MAP_LAYOUTS) {
    const std::string path = layout.Path;
    auto level = std::make_unique<LevelConfig>();
    level->MapType = layout.Type;
    for (int i = 0; i < layout.InitialSpawns; ++i) {
      level->InitialSpawns.push_back({{Fixed::FromInt(layout.Origin + i), Fixed::FromRaw(32768)}});
    }
    const int64_t checkpoints[] = {5, 25, 45};
    for (int64_t x : checkpoints) {
      // A race keeps all three checkpoints, while the elimination map keeps just the first, at 400
      // + 5 = 405.
      if (layout.Type == MapType::Race || x == 5) level->SpawnPoints.push_back({At(layout.Origin + x, 1)});
    }
    level->FinishLinePosition = At(layout.Origin + 60, 0);
    // The bounds and the finish line are filled in for every map whatever its type; for the
    // elimination map the bounds are 400 and 450.
    level->EliminationLeftBoundX = Fixed::FromInt(layout.Origin);
    level->EliminationRightBoundX = Fixed::FromInt(layout.Origin + 50);
    level->BotHfsmRoot = lattice::AssetRef::FromPath(BOT_ROOT);
    assets->Add(path + "/layout", std::move(level));

    auto statics = std::make_unique<lattice::StaticColliderSet>();
    lattice::StaticCollider2D floor;
    // Box takes half extents, so the floor reaches 100 units to each side of origin + 50 and from
    // y = -2 up to y = 0. For the map at 0 that is x from -50 to 150, well past the starts and the
    // finish line.
    floor.Shape = lattice::Shape2D::Box(At(100, 1));
    floor.Transform.Position = At(layout.Origin + 50, -1);
    statics->Build({floor});
    assets->Add(path + "/statics", std::move(statics));

    auto map = std::make_unique<lattice::MapAsset>();
    map->SceneName = path;
    // These two references must spell the same suffixes as the Add calls above, since the path is
    // all that links the map to its layout and colliders.
    map->UserAsset = lattice::AssetRef::FromPath(path + "/layout");
    map->StaticColliders = lattice::AssetRef::FromPath(path + "/statics");
    if (layout.Type == MapType::Elimination) {
      // The hazard is an entity with a Damaging component and not part of the static set, because
      // a contact with a static collider kills nobody. Its half extents of 1 by 0.25 around (430,
      // 0) cover x 429 to 431 and rise 0.25 above the floor.
      lattice::Collider2D spikes;
      spikes.Shape = lattice::Shape2D::Box({Fixed::FromInt(1), Fixed::FromRaw(16384)});
      map->Entities.push_back(
          {lattice::ComponentData::Of(lattice::Transform2D{At(layout.Origin + 30, 0), {}}),
           lattice::ComponentData::Of(spikes), lattice::ComponentData::Of(Damaging{})});
    }
    assets->Add(path, std::move(map));
  }
  return assets;
}

// A match configuration with short start delays unless a test asks for the real ones.
inline RuntimeConfig ShortMatch(uint8_t realPlayers) {
  RuntimeConfig config;
  // A fixed seed gives each run of a test the same starting point.
  config.Seed = 5;
  config.Map = lattice::AssetRef::FromPath(RACE_A);
  config.Map2 = lattice::AssetRef::FromPath(ELIMINATION);
  config.Map3 = lattice::AssetRef::FromPath(RACE_B);
  config.Map4 = lattice::AssetRef::FromPath(ELIMINATION);
  config.SimulationConfig = lattice::AssetRef::FromPath(SETTINGS);
  config.BotPrototype = lattice::AssetRef::FromPath(BOT);
  // Matches the four map slots filled above, which alternate race and elimination.
  config.MapsToPlay = 4;
  config.RealPlayers = realPlayers;
  config.MapShowingTime = Fixed{};
  config.CountDownTime = Fixed::FromRaw(16384);  // 0.25 s
  config.QualifiedShowingTime = Fixed{};
  config.RoundEndDelay = Fixed::FromInt(1);
  return config;
}

struct Recorded {
  int32_t Tick = 0;  // number of the frame the tick started from
  std::string Kind;  // "Counter", "PlayerDataSet", "Qualified", "Eliminated", "MapChanged", ...
  // Stays -1 for kinds whose subscription does not set it, such as "Counter".
  int32_t Slot = -1;
  int32_t Value = 0;  // counter value or finishing position
  lattice::EntityHandle Entity;
  std::string Text;  // EventDebugWrite
};

// The simulation refers to the game member, and the log sink and event handlers capture this, so a
// Match must stay where it was constructed and not be copied or moved.
class Match {
 public:
  PlatformerGame game;  // first: the runner's simulation refers to it

  explicit Match(const RuntimeConfig& config, int players = 20, int32_t tickRate = 60)
      : runner(Create(config, players, tickRate)) {
    // Subscribing before Start lets events raised during the start be recorded too. Both run in
    // the constructor body, when the events vector already exists.
    Subscribe();
    const auto started = runner.Start();
    if (!started.Ok) throw std::runtime_error(started.Error);
  }

  // The next tick; `prepare` may attach player data and commands to the record.
  void Step(const std::function<void(lattice::TickInputRecord&)>& prepare = nullptr) {
    lattice::TickInputRecord record;
    // The record is stamped with the runner's current tick before prepare sees it. A step that
    // fails throws, so a test cannot carry on with a match that stopped advancing.
    record.Tick = runner.VerifiedTick();
    if (prepare) prepare(record);
    const auto result = runner.Step(std::move(record));
    if (!result.Ok) throw std::runtime_error(result.Error);
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i)
      Step();
  }
  // Steps until the predicate holds (at most `limit` ticks); returns whether it did.
  bool RunUntil(const std::function<bool()>& done, int limit = 5000) {
    for (int i = 0; i < limit; ++i) {
      // The predicate is checked before each step, so one that already holds costs no tick. The
      // check after the loop covers the last step: with a limit of 200 there are up to 201 checks.
      if (done()) return true;
      Step();
    }
    return done();
  }
  // Only fills in the slot's player data, so it has to be called on the record inside Step's
  // prepare; the join takes effect when that tick is simulated.
  void Join(lattice::TickInputRecord& record, int slot, const char* prototype = HUMAN) {
    RuntimePlayer player;
    player.EntityPrototype = lattice::AssetRef::FromPath(prototype);
    player.NickName = "Human " + std::to_string(slot);
    record.Slots[static_cast<size_t>(slot)].PlayerData = RuntimePlayer::ToByteArray(player);
  }
  // Puts a default-constructed command into the slot. A slot holds one command per record, so a
  // second Send for the same slot and tick replaces the first.
  template <typename C>
  static void Send(lattice::TickInputRecord& record, int slot) {
    record.Slots[static_cast<size_t>(slot)].Command = std::make_shared<C>();
  }
  // Joins the humans and runs the start sequence until input is enabled.
  void StartWithHumans(int humans) {
    // All humans go into the record of a single tick, in slots 0 to humans - 1.
    Step([&](lattice::TickInputRecord& record) {
      for (int slot = 0; slot < humans; ++slot)
        Join(record, slot);
    });
    if (!RunUntil([&] { return bool(Globals().InputEnabled); }))
      throw std::runtime_error("the map never started");
  }

  lattice::SimFrame Frame() { return runner.View(false); }
  game::Globals& Globals() {
    lattice::SimFrame frame = Frame();
    return GlobalsOf(frame);
  }
  // Characters in spawn order.
  std::vector<lattice::EntityHandle> Characters() {
    lattice::SimFrame frame = Frame();
    // Indexed by spawn number, so the order in which the filter yields agents does not matter. The
    // room covers spawn numbers 0 to 63.
    std::vector<lattice::EntityHandle> result(64);
    size_t count = 0;
    auto filter = frame.MakeFilter<Agent>(false);
    lattice::EntityHandle entity;
    Agent* agent;
    while (filter.Next(entity, agent)) {
      result[agent->SpawnNumber] = entity;
      // Tracks the highest spawn number plus one, so numbers 0 to 19 give 20 entries. A number
      // without an agent would leave a default handle in its place.
      count = std::max(count, size_t{agent->SpawnNumber} + 1);
    }
    result.resize(count);
    return result;
  }
  // The reference leads into the live match state, so a write such as SetIsBeingKilled is seen by
  // the next Step. Tests keep the handle and fetch the component again after stepping.
  Agent& AgentOf(lattice::EntityHandle entity) { return Frame().Get<Agent>(entity); }
  lattice::Transform2D& TransformOf(lattice::EntityHandle entity) {
    return Frame().Get<lattice::Transform2D>(entity);
  }
  // Returns copies in the order the events were raised. The kind must match the string given in
  // Subscribe exactly; a misspelt one yields an empty list, not an error.
  std::vector<Recorded> EventsOf(const std::string& kind) const {
    std::vector<Recorded> result;
    for (const Recorded& event : events) {
      if (event.Kind == kind) result.push_back(event);
    }
    return result;
  }

  lattice::SessionRunner runner;
  std::vector<Recorded> events;
  std::vector<std::string> log;

 private:
  // Called from the constructor's initializer list while runner is being built, so of the members
  // only game can be used here; the sink merely captures this for later.
  std::unique_ptr<lattice::Simulation> Create(const RuntimeConfig& config, int players, int32_t tickRate) {
    std::string error;
    auto sim = lattice::Simulation::Create(game, MatchAssets(tickRate), RuntimeConfig::ToByteArray(config),
                                           lattice::SimulationSettings{players}, &error);
    if (!sim) throw std::runtime_error(error);
    sim->SetLogSink([this](lattice::LogLevel, std::string_view text) { log.emplace_back(text); });
    return sim;
  }
  // The handler keeps kind as a bare pointer, so pass a string literal. Without fill only the tick
  // and the kind are recorded and the other fields keep their defaults.
  template <typename T>
  void On(const char* kind, std::function<void(Recorded&, const T&)> fill = nullptr) {
    runner.Events().Subscribe<T>([this, kind, fill](const T& event, const lattice::EventInfo& info) {
      Recorded recorded;
      recorded.Tick = info.Tick;
      recorded.Kind = kind;
      if (fill) fill(recorded, event);
      events.push_back(recorded);
    });
  }
  void Subscribe() {
    On<EventMatchStartCounter>(
        "Counter", [](Recorded& r, const EventMatchStartCounter& e) { r.Value = e.CounterValue; });
    On<EventPlayerDataSet>("PlayerDataSet", [](Recorded& r, const EventPlayerDataSet& e) {
      r.Slot = e.Player.Index;
      r.Entity = e.Entity;
    });
    On<EventPlayerQualified>("Qualified", [](Recorded& r, const EventPlayerQualified& e) {
      r.Slot = e.PlayerRef.Index;
      r.Value = e.Position;
      r.Entity = e.PlayerEntity;
    });
    On<EventPlayerEliminated>("Eliminated", [](Recorded& r, const EventPlayerEliminated& e) {
      r.Slot = e.PlayerRef.Index;
      r.Value = e.Position;
      r.Entity = e.PlayerEntity;
    });
    On<EventCoreGameEntered>("CoreGameEntered");
    On<EventMapChanged>("MapChanged");
    On<EventRoundFinished>("RoundFinished");
    On<EventMatchFinished>("MatchFinished");
    // Text is a std::string and takes its own copy, so the recorded message outlives the event.
    On<EventDebugWrite>("DebugWrite", [](Recorded& r, const EventDebugWrite& e) { r.Text = e.debug.View(); });
  }
};

}  // namespace game::testing
