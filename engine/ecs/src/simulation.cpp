/*
 * Sets up a session and advances its frames. Create decodes the configuration, registers
 * components, systems and commands, and fixes the frame layout; CreateFirstFrame then fills a
 * buffer of that layout, and Tick moves it forward one step at a time. The changing game state
 * lives in the caller's FrameBuffer, while the Simulation holds what its frames share, including a
 * cache of decoded player data. Exceptions thrown by systems are turned into a failed TickResult.
 */
#include "engine/ecs/simulation.h"

#include <algorithm>

namespace lattice {
namespace {

// Only selects candidates in the player data cache; DecodePlayerData still compares the bytes, so
// a collision cannot return the wrong record.
uint64_t HashBytes(std::span<const uint8_t> bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (uint8_t b : bytes)
    hash = (hash ^ b) * 1099511628211ULL;
  return hash;
}

constexpr const char* PLAYER_DATA_FAILURE = "## RuntimePlayer Deserialization Threw Exception ##";

}  // namespace

// Returns null on failure and writes the reason to error if one was given. The game object is kept
// by pointer, so it must outlive the simulation.
std::unique_ptr<Simulation> Simulation::Create(const SimulationGame& game,
                                               std::shared_ptr<const AssetDatabase> assets,
                                               std::span<const uint8_t> runtimeConfig,
                                               SimulationSettings settings, std::string* error) {
  auto fail = [&](std::string message) -> std::unique_ptr<Simulation> {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  if (assets == nullptr) return fail("no asset database");
  if (settings.PlayerCount < 1 || settings.PlayerCount > MAX_PLAYER_SLOTS) {
    return fail("player count " + std::to_string(settings.PlayerCount) + " is outside 1.." +
                std::to_string(MAX_PLAYER_SLOTS));
  }

  std::unique_ptr<Simulation> sim(new Simulation());
  sim->game = &game;
  sim->assets = std::move(assets);
  sim->settings = settings;

  std::string decodeError;
  sim->runtimeConfig = DecodeRecord(game.CreateRuntimeConfig(), runtimeConfig, &decodeError);
  if (sim->runtimeConfig == nullptr) return fail("RuntimeConfig does not decode: " + decodeError);
  sim->runtimeConfigBytes.assign(runtimeConfig.begin(), runtimeConfig.end());

  game.RegisterComponents(sim->components);
  // The layout is computed from the registered components, so registration has to come first.
  sim->layout = FrameLayout(sim->components, game.LayoutSettings());

  game.CreateSystems(sim->schedule);
  if (sim->schedule.Count() > static_cast<size_t>(MAX_SYSTEMS)) return fail("more systems than enable bits");
  // RegisterSignal scans the systems already in the schedule, so these calls must follow
  // CreateSystems.
  sim->schedule.RegisterSignal<ISignalOnPlayerDataSet>();
  sim->schedule.RegisterSignal<ISignalOnMapChanged>();
  sim->schedule.RegisterSignal<ISignalOnPlayerConnected>();
  sim->schedule.RegisterSignal<ISignalOnPlayerDisconnected>();

  game.CreateCommands(sim->commands);

  // A missing settings asset is not an error: the tick rate then keeps its default. At a rate of
  // 50, deltaTime becomes 1/50 of a second in fixed point.
  if (const auto* config = sim->assets->Find<SimulationConfigAsset>(sim->runtimeConfig->SimulationConfig)) {
    if (config->TickRate < 1 || config->TickRate > 1000) {
      return fail("simulation settings '" + config->Path + "' have a tick rate of " +
                  std::to_string(config->TickRate));
    }
    sim->tickRate = config->TickRate;
  }
  sim->deltaTime = Fixed::FromRatio(1, sim->tickRate);
  return sim;
}

void Simulation::Log(LogLevel level, std::string_view text) const {
  if (logSink) logSink(level, text);
}

// Zeroes the buffer, writes the globals and then runs OnInit in schedule order. The globals come
// first because OnInit may already read the map, random state or physics settings.
TickResult Simulation::CreateFirstFrame(FrameBuffer& frame, EventBuffer& events) const {
  if (frame.Size() != layout.TotalBytes) return {false, "frame buffer does not have this session's layout"};
  std::memset(frame.Data(), 0, frame.Size());
  TickScope scope;
  scope.Events = &events;
  scope.Verified = true;
  events.Clear();
  SimFrame f(frame.Data(), *this, scope);
  PlatformGlobals& globals = f.Platform();
  globals.Map = runtimeConfig->Map;
  globals.Rng = RngSession::FromSeed(runtimeConfig->Seed);
  globals.DeltaTime = deltaTime;
  // Every system starts enabled, and before any OnInit, because component-added signals skip
  // systems whose bit is clear.
  for (size_t i = 0; i < schedule.Count(); ++i)
    globals.Systems[i / 32] |= 1u << (i % 32);
  globals.Physics = PhysicsSettings{};  // a session without simulation settings gets the defaults, not zeros
  if (const auto* config = assets->Find<SimulationConfigAsset>(runtimeConfig->SimulationConfig)) {
    globals.Physics = config->Physics;
  }
  try {
    for (size_t i = 0; i < schedule.Count(); ++i)
      schedule.At(i).OnInit(f);
  } catch (const std::exception& e) {
    return {false, std::string("initialisation stopped: ") + e.what()};
  }
  return {};
}

// Works in two passes: valid data of all slots is stored first, then the signals are raised, so a
// handler for slot 0 can already read new data for slot 3. Data that is too long or does not
// decode is logged, and the slot keeps what it had.
void Simulation::RunPlayerDataStep(SimFrame& f, const TickInput& input) const {
  int remembered[MAX_PLAYER_SLOTS];
  int count = 0;
  for (int slot = 0; slot < settings.PlayerCount; ++slot) {
    const std::span<const uint8_t> bytes = input.Slots[slot].PlayerData;
    if (bytes.empty()) continue;
    std::string error;
    if (bytes.size() > MAX_PLAYER_DATA_BYTES) {
      error = "player data of " + std::to_string(bytes.size()) + " bytes exceeds " +
              std::to_string(MAX_PLAYER_DATA_BYTES);
    } else if (DecodePlayerData(bytes, &error) != nullptr) {
      auto* target = reinterpret_cast<uint8_t*>(f.Bytes().data() + layout.PlayerDataOffset) +
                     MAX_PLAYER_DATA_BYTES * static_cast<size_t>(slot);
      // Clearing the whole area first keeps the tail of longer, earlier data from surviving behind
      // a shorter replacement.
      std::memset(target, 0, MAX_PLAYER_DATA_BYTES);
      std::memcpy(target, bytes.data(), bytes.size());
      f.Platform().PlayerDataLength[slot] = static_cast<uint32_t>(bytes.size());
      remembered[count++] = slot;
      continue;
    }
    Log(LogLevel::Error, std::string(PLAYER_DATA_FAILURE) + " " + error);
  }
  for (int i = 0; i < count; ++i) {
    // A SimulationError from one slot's handlers is logged and the next slot still gets its
    // signal; other exceptions end the tick.
    try {
      f.Signal(&ISignalOnPlayerDataSet::OnPlayerDataSet, PlayerSlot{remembered[i]});
    } catch (const SimulationError& e) {
      Log(LogLevel::Error,
          std::string("OnPlayerDataSet for slot ") + std::to_string(remembered[i]) + ": " + e.what());
    }
  }
}

TickResult Simulation::Tick(FrameBuffer& frame, const TickInput& input, bool verified,
                            EventBuffer& events) const {
  TickScope scope;
  scope.Input = &input;
  scope.Events = &events;
  scope.Verified = verified;
  return Tick(frame, scope);
}

// Runs one tick in a fixed order: player inputs, player data, then the systems, so systems see
// this tick's input. Events from the previous tick are cleared first.
TickResult Simulation::Tick(FrameBuffer& frame, TickScope& scope) const {
  if (frame.Size() != layout.TotalBytes) return {false, "frame buffer does not have this session's layout"};
  if (scope.Input == nullptr || scope.Events == nullptr)
    return {false, "a tick needs its input and an event buffer"};
  scope.Events->Clear();
  SimFrame f(frame.Data(), *this, scope);
  try {
    for (int slot = 0; slot < settings.PlayerCount; ++slot) {
      game->ApplyInput(f, PlayerSlot{slot}, scope.Input->Slots[slot].Input);
    }
    RunPlayerDataStep(f, *scope.Input);
    // The systems that run are fixed when the tick begins; signals read the bits live.
    uint32_t running[MAX_SYSTEMS / 32];
    std::memcpy(running, f.Platform().Systems, sizeof(running));
    // A system enabled during the tick gets its first Update on the next one. One disabled during
    // the tick still gets its Update now, but component-added signals already pass it by.
    for (size_t i = 0; i < schedule.Count(); ++i) {
      if (((running[i / 32] >> (i % 32)) & 1u) == 0) continue;
      SimSystem& system = schedule.At(i);
      if (system.HasTickStep()) system.Update(f);
    }
    // Reached only if nothing threw. After a failure the number is unchanged, but edits made
    // before the exception remain in the frame.
    ++f.Platform().Number;
  } catch (const std::exception& e) {
    return {false, "tick " + std::to_string(f.Number()) + " stopped: " + e.what()};
  }
  return {};
}

// Decodes each distinct byte sequence once. Failures are cached too, as a null record with its
// error text, so repeated bad data gives the same answer without decoding again. The cache keeps
// ownership of the returned record.
const RuntimePlayerBase* Simulation::DecodePlayerData(std::span<const uint8_t> bytes,
                                                      std::string* error) const {
  const uint64_t hash = HashBytes(bytes);
  const auto range = decodedPlayers.equal_range(hash);
  // Different byte sequences can share a hash, so each candidate is compared in full.
  for (auto it = range.first; it != range.second; ++it) {
    if (std::equal(it->second.Bytes.begin(), it->second.Bytes.end(), bytes.begin(), bytes.end())) {
      if (error != nullptr) *error = it->second.Error;
      return it->second.Record.get();
    }
  }
  DecodedPlayer decoded;
  decoded.Bytes.assign(bytes.begin(), bytes.end());
  decoded.Record = DecodeRecord(game->CreateRuntimePlayer(), bytes, &decoded.Error);
  if (error != nullptr) *error = decoded.Error;
  return decodedPlayers.emplace(hash, std::move(decoded))->second.Record.get();
}

}  // namespace lattice
