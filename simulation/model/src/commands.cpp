/*
 * Registers the game's eleven command types with the platform's command registry, each under its
 * class name as a string.
 */
#include "simulation/model/commands.h"

namespace game {

// The compiler does not tie the type to its string, so a mismatched pair still builds. Change both
// together when renaming a command.
void DeterministicCommandSetup::CreateCommands(lattice::CommandRegistry& registry) {
  registry.Add<EnableSystemCommand>("EnableSystemCommand");
  registry.Add<ChangeKCCCommand>("ChangeKCCCommand");
  registry.Add<ChangeTutorialCommand>("ChangeTutorialCommand");
  registry.Add<KillDebugCommand>("KillDebugCommand");
  registry.Add<KillBotsAndMoveSpawnForwardDebugCommand>("KillBotsAndMoveSpawnForwardDebugCommand");
  registry.Add<MoveToNextSpawnDebugCommand>("MoveToNextSpawnDebugCommand");
  registry.Add<MoveToFinishDebugCommand>("MoveToFinishDebugCommand");
  registry.Add<ResetBotsDebugCommand>("ResetBotsDebugCommand");
  registry.Add<KillBotsAndMoveSpawnBackwardDebugCommand>("KillBotsAndMoveSpawnBackwardDebugCommand");
  registry.Add<MoveBotsToFinishDebugCommand>("MoveBotsToFinishDebugCommand");
  registry.Add<FinishAndWinDebugCommand>("FinishAndWinDebugCommand");
}

}  // namespace game
