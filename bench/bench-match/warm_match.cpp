/*
 * Turns a map name into a match of bots standing on a frame where the map is already running, and
 * keeps it for the life of the process. A first pass ticks the match to find where running begins
 * and how long it lasts; the frame is then rewound and the same ticks are replayed to place the
 * warm frame and the end of the lap. The result is handed out only after a separate session of the
 * match runner has reached the same tick with the same checksum. The loaded content and the
 * finished matches sit in function-local statics, so later calls reuse them.
 */
#include "bench/bench-match/warm_match.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "simulation/model/model.h"
#include "tools/content/content_loader.h"
#include "tools/lattice-match/match_runner.h"

namespace bench {
namespace {

constexpr int32_t MAX_START_TICKS = 20000;  // a map that is not running by then does not start

// The content folder of the source tree: LATTICE_SOURCE_DIR from the environment (as the tests take
// it), else the tree this program was built from.
std::string ContentDir() {
  // An empty variable counts as unset. "/content" is appended only to the environment's folder;
  // LATTICE_CONTENT_DIR is used as it is.
  const char* fromEnvironment = std::getenv("LATTICE_SOURCE_DIR");
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? std::string(fromEnvironment) + "/content"
                                                                : LATTICE_CONTENT_DIR;
}

const content::LoadedContent* Content(std::string* error) {
  // Loaded on the first call and kept, failure included: after a failed load each later call
  // reports the same error. The returned pointer stays valid until the process exits.
  static const content::LoadedContent loaded = content::LoadContent(ContentDir());
  if (!loaded.Ok()) {
    *error = "the content in " + ContentDir() + " does not load: " + loaded.Errors.front();
    return nullptr;
  }
  return &loaded;
}

// The map runs and is not decided: some character still has no result.
bool IsRunning(const WarmMatch& match, lattice::FrameBuffer& frame) {
  lattice::TickScope scope;
  lattice::SimFrame view(frame.Data(), *match.Sim, scope);
  const game::Globals& globals = game::GlobalsOf(view);
  // False both before the start and after the end, so one test serves the loop that waits for the
  // map and the loop that measures it.
  if (!globals.InputEnabled || globals.IsMapFinished) return false;
  auto filter = view.MakeFilter<game::Agent>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  while (filter.Next(entity, agent)) {
    if (!agent->IsFinished() && !agent->IsEliminated()) return true;
  }
  return false;
}

std::unique_ptr<WarmMatch> BuildWarmMatch(const std::string& map, std::string* error) {
  const content::LoadedContent* loaded = Content(error);
  if (loaded == nullptr) return nullptr;
  game::RuntimeConfig matchTemplate;
  const std::string settings = ContentDir() + "/settings/GameSettings.json";
  if (const auto problems = content::ReadMatchTemplate(settings, matchTemplate); !problems.empty()) {
    *error = settings + ": " + problems.front();
    return nullptr;
  }
  match::MatchOptions options;
  options.Maps = {map};
  options.Humans = 0;
  options.Seed = 1;
  std::unique_ptr<match::MatchRunner> runner =
      match::MatchRunner::Create(*loaded, std::move(matchTemplate), options, error);
  if (runner == nullptr) return nullptr;

  // The simulation is created from the Game inside this object. The object stays at one heap
  // address while its unique_ptr is moved into the cache, so that Game does not move.
  auto warm = std::make_unique<WarmMatch>();
  warm->Map = map;
  warm->Assets = loaded->Assets;
  warm->Config = game::RuntimeConfig::ToByteArray(runner->Config());
  warm->Players = runner->PlayerCount();
  warm->Sim = lattice::Simulation::Create(warm->Game, loaded->Assets, warm->Config,
                                          lattice::SimulationSettings{warm->Players}, error);
  if (warm->Sim == nullptr) return nullptr;
  for (lattice::SlotTickInput& slot : warm->Input.Slots)
    slot.Connected = true;

  lattice::FrameBuffer frame = warm->Sim->NewFrame();
  lattice::EventBuffer events;
  lattice::TickResult result = warm->Sim->CreateFirstFrame(frame, events);
  while (result.Ok && !IsRunning(*warm, frame) && frame.Number() < MAX_START_TICKS) {
    result = warm->Sim->Tick(frame, warm->Input, true, events);
  }
  if (!result.Ok) {
    *error = map + ": " + result.Error;
    return nullptr;
  }
  if (!IsRunning(*warm, frame)) {
    *error = map + ": the map is not running by frame " + std::to_string(frame.Number());
    return nullptr;
  }
  warm->RunningFrom = frame.Number();
  // How long the map runs, up to what a full lap after a full run-in needs.
  const lattice::FrameBuffer runningFrom = frame;
  // The lap is served first and the run-in gets what is left. With 540 running ticks the lap is
  // 240 and the run-in 300; with 400 they are 240 and 160; with 50 the lap is 50 and the run-in 0,
  // so the warm frame is the first running one.
  int32_t running = 0;
  while (result.Ok && IsRunning(*warm, frame) && running < RUNNING_TICKS + LAP_TICKS) {
    result = warm->Sim->Tick(frame, warm->Input, true, events);
    ++running;
  }
  if (!result.Ok) {
    *error = map + ": " + result.Error;
    return nullptr;
  }
  warm->LapTicks = std::min(LAP_TICKS, running);
  const int32_t runIn = std::min(RUNNING_TICKS, running - warm->LapTicks);
  // Back to the first running frame. The replay repeats ticks that succeeded in the measuring pass
  // with the same input, so their results are not checked again.
  frame.CopyFrom(runningFrom);
  for (int32_t tick = 0; tick < runIn; ++tick)
    warm->Sim->Tick(frame, warm->Input, true, events);
  // Copied here because the lap below goes on ticking the same frame.
  warm->Warm = frame;
  warm->Characters = AliveCharacters(*warm, frame);
  for (int32_t tick = 0; tick < warm->LapTicks; ++tick)
    warm->Sim->Tick(frame, warm->Input, true, events);
  warm->CharactersAtLapEnd = AliveCharacters(*warm, frame);

  // The same match through lattice-match's own session must reach the same frame, or this is not
  // the match lattice-match plays.
  const int32_t warmTick = warm->Warm.Number();
  runner->AfterTick = [warmTick](lattice::SimFrame& verified) { return verified.Number() < warmTick; };
  const match::Outcome outcome = runner->Run(nullptr);
  if (outcome.Ticks != warmTick || outcome.Checksum != warm->Warm.Checksum()) {
    *error = map + ": frame " + std::to_string(warmTick) +
             " differs from lattice-match's (its session reached " + std::to_string(outcome.Ticks) + ")";
    return nullptr;
  }
  return warm;
}

}  // namespace

// The error text is dropped; a caller learns of a failure from the null pointer.
std::unique_ptr<lattice::Simulation> WarmMatch::NewSimulation() const {
  std::string error;
  return lattice::Simulation::Create(Game, Assets, Config, lattice::SimulationSettings{Players}, &error);
}

const WarmMatch* FindWarmMatch(const std::string& map, std::string* error) {
  static std::map<std::string, std::unique_ptr<WarmMatch>> built;
  auto it = built.find(map);
  if (it == built.end()) {
    // A failed build is not stored, so the next call for that map tries again. Built matches are
    // not erased, so pointers returned earlier stay valid as the map grows.
    std::unique_ptr<WarmMatch> warm = BuildWarmMatch(map, error);
    if (warm == nullptr) return nullptr;
    it = built.emplace(map, std::move(warm)).first;
  }
  return it->second.get();
}

std::vector<std::string> MatchMaps(std::string* error) {
  std::vector<std::string> maps;
  const content::LoadedContent* loaded = Content(error);
  if (loaded == nullptr) return maps;
  for (const content::MapSummary& map : loaded->Maps) {
    if (!map.IsTutorial && map.Type != game::MapType::None) maps.push_back(map.SceneName);
  }
  return maps;
}

int AliveCharacters(const WarmMatch& match, lattice::FrameBuffer& frame) {
  lattice::TickScope scope;
  lattice::SimFrame view(frame.Data(), *match.Sim, scope);
  auto filter = view.MakeFilter<game::Agent>(false);
  lattice::EntityHandle entity;
  game::Agent* agent;
  int alive = 0;
  while (filter.Next(entity, agent))
    alive += agent->IsAlive() ? 1 : 0;
  return alive;
}

}  // namespace bench
