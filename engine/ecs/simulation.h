// Simulation: one session's fixed parts (component layout, system schedule, command list, assets, the
// decoded RuntimeConfig) and the two operations on frames: build the first frame, and compute the next
// tick in place. It holds no frame state; the session runner owns the frames.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/sim_frame.h"

namespace lattice {

enum class LogLevel { Info, Warning, Error };
using LogSink = std::function<void(LogLevel, std::string_view)>;

// What the game contributes to the platform.
class SimulationGame {
 public:
  virtual ~SimulationGame() = default;
  virtual void RegisterComponents(ComponentRegistry& registry) const = 0;
  virtual FrameLayoutSettings LayoutSettings() const = 0;  // entity count, heap and globals size
  // Adds every system in list order and registers the signals they implement.
  virtual void CreateSystems(SystemSchedule& schedule) const = 0;
  // Adds the game's commands after the platform's two.
  virtual void CreateCommands(CommandRegistry& registry) const = 0;
  // Applies one slot's received wire input to the frame at the start of a tick.
  virtual void ApplyInput(SimFrame& frame, PlayerSlot slot, std::span<const uint8_t> wireInput) const = 0;
  virtual std::unique_ptr<RuntimeConfigBase> CreateRuntimeConfig() const = 0;
  virtual std::unique_ptr<RuntimePlayerBase> CreateRuntimePlayer() const = 0;
};

struct SimulationSettings {
  int PlayerCount = MAX_PLAYER_SLOTS;  // slots of the session
};

struct TickResult {
  bool Ok = true;
  std::string Error;  // the message that stopped the tick
};

class Simulation {
 public:
  // Builds the session's fixed parts; nullptr and the error when the config does not decode or the
  // game's registration is inconsistent.
  static std::unique_ptr<Simulation> Create(const SimulationGame& game,
                                            std::shared_ptr<const AssetDatabase> assets,
                                            std::span<const uint8_t> runtimeConfig,
                                            SimulationSettings settings, std::string* error);

  const SimulationGame& Game() const { return *game; }
  const FrameLayout& Layout() const { return layout; }
  const ComponentRegistry& Components() const { return components; }
  const SystemSchedule& Schedule() const { return schedule; }
  const CommandRegistry& Commands() const { return commands; }
  const AssetDatabase& Assets() const { return *assets; }
  const RuntimeConfigBase& RuntimeConfig() const { return *runtimeConfig; }
  std::span<const uint8_t> RuntimeConfigBytes() const { return runtimeConfigBytes; }
  int PlayerCount() const { return settings.PlayerCount; }
  int32_t TickRate() const { return tickRate; }
  Fixed DeltaTime() const { return deltaTime; }

  FrameBuffer NewFrame() const { return FrameBuffer(layout.TotalBytes); }
  // Builds the first frame: globals cleared, map, random generator, tick duration, every system enabled,
  // physics settings; then every system's initialisation step in list order.
  TickResult CreateFirstFrame(FrameBuffer& frame, EventBuffer& events) const;
  // Computes the next tick in place: input, player data, the enabled systems in order, tick number + 1.
  TickResult Tick(FrameBuffer& frame, const TickInput& input, bool verified, EventBuffer& events) const;
  // The same with a full scope (prediction culling area).
  TickResult Tick(FrameBuffer& frame, TickScope& scope) const;

  // The decoded RuntimePlayer of some bytes (remembered), or null when they do not decode.
  const RuntimePlayerBase* DecodePlayerData(std::span<const uint8_t> bytes,
                                            std::string* error = nullptr) const;

  void SetLogSink(LogSink sink) { logSink = std::move(sink); }
  // Developer diagnostics (bot decisions and the like) reach the log only while this is on.
  void SetDiagnostics(bool enabled) { diagnostics = enabled; }
  bool DiagnosticsEnabled() const { return diagnostics && static_cast<bool>(logSink); }
  void Log(LogLevel level, std::string_view text) const;

 private:
  Simulation() = default;
  void RunPlayerDataStep(SimFrame& frame, const TickInput& input) const;

  const SimulationGame* game = nullptr;
  std::shared_ptr<const AssetDatabase> assets;
  SimulationSettings settings;
  ComponentRegistry components;
  FrameLayout layout;
  SystemSchedule schedule;
  CommandRegistry commands;
  std::unique_ptr<RuntimeConfigBase> runtimeConfig;
  std::vector<uint8_t> runtimeConfigBytes;
  int32_t tickRate = 60;
  Fixed deltaTime;
  LogSink logSink;
  bool diagnostics = false;

  struct DecodedPlayer {
    std::vector<uint8_t> Bytes;
    std::unique_ptr<RuntimePlayerBase> Record;  // null when the bytes do not decode
    std::string Error;
  };
  // Memo of decoded player data by the hash of its bytes; decoding is a pure function of the bytes.
  // determinism: reviewed (a memo: any process decodes the same bytes to the same record)
  mutable std::multimap<uint64_t, DecodedPlayer> decodedPlayers;
};

}  // namespace lattice
