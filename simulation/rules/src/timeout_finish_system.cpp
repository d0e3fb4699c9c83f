#include "simulation/rules/timeout_finish_system.h"

#include "simulation/rules/finish_system.h"

namespace game {

void TimeoutFinishSystem::Update(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  if (globals.IsMapFinished || globals.MatchTimeoutCounter.Raw <= 0) return;
  globals.MatchTimeoutCounter = globals.MatchTimeoutCounter - frame.DeltaTime();
  if (globals.MatchTimeoutCounter.Raw > 0) return;
  // Time is up: everybody still undecided is decided now, and the map ends as a decided map does.
  FinishSystem::FinishPlayers(frame);
  FinishSystem::FinishMap(frame);
}

}  // namespace game
