/*
 * Holds players back before each map and counts down to the moment input is enabled.
 * StartingCounter falls every tick; the first time all humans are present, or the wait for them
 * runs out, it is refilled so that the full delay is shown. When it reaches zero, input opens and
 * the map time-out is armed.
 */
#include "simulation/rules/game_start_system.h"

#include "engine/fixed/fixed_math.h"
#include "simulation/model/signals.h"

namespace game {

void GameStartSystem::OnInit(lattice::SimFrame& frame) {
  GlobalsOf(frame).PlayersJoined = 0;
  GameRestart(frame);
  frame.RaiseEvent(EventCoreGameEntered{});
}

// Leaves AllPlayersJoined and BotsCreated alone, so a later map neither refills the delay for
// joining nor asks for bots again.
void GameStartSystem::GameRestart(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  globals.InputEnabled = false;
  globals.StartingCounter = GetCounter(frame);
  globals.LastCounterEvent = NO_COUNTER_EVENT;
  globals.FinishedCount = 0;
  globals.MatchTimeoutCounter = Fixed{};
}

void GameStartSystem::ArmMapTimeout(lattice::SimFrame& frame) {
  const auto& config = frame.RuntimeConfig<RuntimeConfig>();
  // The tutorial is played alone and ends when its player finishes, however long that takes.
  const bool armed = config.MatchTimeout > 0 && !config.IsTutorial;
  GlobalsOf(frame).MatchTimeoutCounter = armed ? Fixed::FromInt(config.MatchTimeout) : Fixed{};
}

Fixed GameStartSystem::GetCounter(lattice::SimFrame& frame) {
  const auto& config = frame.RuntimeConfig<RuntimeConfig>();
  Fixed counter = config.MapShowingTime + config.CountDownTime;
  // With 2 for showing the map and 3 for the countdown, the first map waits 5; a
  // QualifiedShowingTime of 4 makes it 9 on later maps.
  if (GlobalsOf(frame).MapsFinished != 0) counter = counter + config.QualifiedShowingTime;
  return counter;
}

void GameStartSystem::Update(lattice::SimFrame& frame) {
  Globals& globals = GlobalsOf(frame);
  if (globals.StartingCounter.Raw <= 0) {
    if (globals.AllPlayersJoined) {
      if (!globals.InputEnabled) {
        globals.InputEnabled = true;
        ArmMapTimeout(frame);
        frame.RaiseEvent(EventMatchStartCounter{0});
      }
    } else {
      // The wait for the missing humans ran out: the full delay starts again, without them.
      globals.AllPlayersJoined = true;
      globals.StartingCounter = GetCounter(frame);
    }
    return;
  }
  globals.StartingCounter = globals.StartingCounter - frame.DeltaTime();
  if (globals.PlayersJoined < frame.RuntimeConfig<RuntimeConfig>().RealPlayers) return;
  if (!globals.AllPlayersJoined) {
    globals.AllPlayersJoined = true;
    globals.StartingCounter = GetCounter(frame);
    return;
  }
  // Raises one event per whole second: after event 3, nothing is sent until the counter is below
  // 2, where 1.98 rounds up to 2.
  if (globals.StartingCounter < Fixed::FromInt(int64_t{globals.LastCounterEvent} - 1)) {
    const auto seconds = static_cast<int32_t>(lattice::FPMath::Ceiling(globals.StartingCounter).FloorToInt());
    frame.RaiseEvent(EventMatchStartCounter{seconds});
    globals.LastCounterEvent = seconds;
  }
  if (!globals.BotsCreated) {
    frame.Signal(&ISignalOnBotsWanted::OnBotsWanted);
    globals.BotsCreated = true;
  }
}

}  // namespace game
