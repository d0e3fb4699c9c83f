// The game's SimCommands, in wire order after the platform's debug and compound commands.
#pragma once

#include <optional>
#include <string>

#include "engine/ecs/asset.h"
#include "engine/ecs/command.h"

namespace game {

// Switches the modifier system named by SystemSignal (a SystemIndex) on or off.
class EnableSystemCommand : public lattice::SimCommand {
 public:
  int32_t SystemSignal = 0;
  bool IsEnable = false;
  void Serialize(lattice::BitStream& stream) override {
    stream.Serialize(SystemSignal);
    stream.Serialize(IsEnable);
  }
};

// Replaces the controller behaviour with the behaviour asset at path Id.
class ChangeKCCCommand : public lattice::SimCommand {
 public:
  std::optional<std::string> Id;
  void Serialize(lattice::BitStream& stream) override { stream.Serialize(Id); }
};

// Moves every character to Positions[Id] of a TeleportPositionsConfig.
class ChangeTutorialCommand : public lattice::SimCommand {
 public:
  int32_t Id = 0;
  lattice::AssetRef Positions;
  void Serialize(lattice::BitStream& stream) override {
    stream.Serialize(Id);
    stream.Serialize(Positions.Id);
  }
};

// Developer commands without fields, executed by AgentSystem.
class FieldlessCommand : public lattice::SimCommand {
 public:
  void Serialize(lattice::BitStream& /*stream*/) override {}
};
class KillDebugCommand : public FieldlessCommand {};
class KillBotsAndMoveSpawnForwardDebugCommand : public FieldlessCommand {};
class MoveToNextSpawnDebugCommand : public FieldlessCommand {};
class MoveToFinishDebugCommand : public FieldlessCommand {};
class ResetBotsDebugCommand : public FieldlessCommand {};
class KillBotsAndMoveSpawnBackwardDebugCommand : public FieldlessCommand {};
class MoveBotsToFinishDebugCommand : public FieldlessCommand {};
class FinishAndWinDebugCommand : public FieldlessCommand {};

// Builds the session's command list: the platform's two, then the game's ten in this order.
struct DeterministicCommandSetup {
  static void CreateCommands(lattice::CommandRegistry& registry);
};

}  // namespace game
