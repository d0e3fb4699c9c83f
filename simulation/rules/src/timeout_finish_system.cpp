#include "simulation/rules/timeout_finish_system.h"

#include "simulation/rules/finish_system.h"

namespace game {

void TimeoutFinishSystem::Update(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  if (globals.IsMapFinished || globals.MatchTimeoutCounter.Raw <= 0) return;
  globals.MatchTimeoutCounter = globals.MatchTimeoutCounter - frame.DeltaTime();
  if (globals.MatchTimeoutCounter.Raw > 0) return;
  globals.IsMapFinished = true;
  FinishSystem::FinishPlayers(frame);
}

}  // namespace game
