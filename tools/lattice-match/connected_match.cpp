/*
 * Plays one slot of a networked match from the connection to the final result. RunConnected goes
 * through fixed stages: connect, enter a room, wait for the players, start the session, subscribe
 * to its events, and then service the client and update the session until the match ends, the tick
 * limit is reached or the session stops. The waits before the match share one deadline, and
 * RoomRefusals cuts them short when a room request is refused. The event handlers and the main
 * loop share the finished flag and the map index, which are locals of RunConnected captured by
 * reference.
 */
#include "tools/lattice-match/connected_match.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/net/client.h"
#include "engine/session/net/networked_session.h"
#include "simulation/rules/finish_system.h"

namespace match {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Looks in the player data of the slot first, then in the Bot component of the entity. A player
// whose data has no nickname falls through as well, and the last resort is text such as `slot 3`.
std::string NameOf(lattice::SimFrame& frame, lattice::EntityHandle entity, lattice::PlayerSlot slot) {
  if (const auto* player = frame.GetPlayerData<game::RuntimePlayer>(slot); player && player->NickName) {
    return *player->NickName;
  }
  if (const auto* bot = frame.TryGet<game::Bot>(entity)) return std::string(bot->NickName.View());
  return "slot " + std::to_string(slot.Index);
}

// The matchmaking answers the connected match waits on: a refused create or join ends the wait at once.
class RoomRefusals final : public relay::ClientListener {
 public:
  void OnCreateRoomFailed(std::int32_t code, const std::string& message) override { Refuse(code, message); }
  void OnJoinRoomFailed(std::int32_t code, const std::string& message) override { Refuse(code, message); }
  void OnJoinRandomFailed(std::int32_t code, const std::string& message) override { Refuse(code, message); }
  // Refuse adds the code in brackets, so Reason is not empty after a refusal even when the message
  // was. That makes the empty string a reliable sign of no refusal.
  bool Refused() const { return !Reason.empty(); }
  std::string Reason;

 private:
  void Refuse(std::int32_t code, const std::string& message) {
    Reason = message + " (" + std::string(relay::ReturnCodeName(code)) + " " + std::to_string(code) + ")";
  }
};

}  // namespace

// `host` and `port` are written only on success; on failure they keep their values and `*error`
// gets the reason, so `error` must not be null.
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port, std::string* error) {
  // Splitting at the last colon leaves earlier ones in the host: `::1:5055` gives the host `::1`
  // and the port 5055. A colon at index 0 would mean an empty host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    *error = "--connect takes HOST:PORT, got '" + text + "'";
    return false;
  }
  char* end = nullptr;
  // `80x` is refused because strtol stops at the x. An empty port reads as 0 and falls to the
  // range test, as does a number too large for long. That range also means the cast to uint16_t
  // below loses nothing.
  const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || value < 1 || value > 65535) {
    *error = "--connect: '" + text.substr(colon + 1) + "' is not a port";
    return false;
  }
  host = text.substr(0, colon);
  port = static_cast<uint16_t>(value);
  return true;
}

ConnectedOutcome RunConnected(const content::LoadedContent& content, const game::RuntimeConfig& config,
                              const ConnectOptions& options,
                              const std::function<void(const MatchEvent&)>& onEvent) {
  ConnectedOutcome result;
  Outcome& outcome = result.Match;
  outcome.Ended = Result::Stopped;
  // `game`, `client` and the callbacks are declared before the session that uses them. Locals are
  // destroyed in reverse order, so the session goes first.
  game::PlatformerGame game;
  relay::Client client;
  const auto factory = [&](std::span<const uint8_t> bytes, int players, std::string* error) {
    return lattice::Simulation::Create(game, content.Assets, bytes, lattice::SimulationSettings{players},
                                       error);
  };
  // `poll` holds a reference to this variable. It returns input for slot 0 until the real slot is
  // known, and for that slot as soon as the value is assigned below.
  int localSlot = 0;
  const auto poll = [&localSlot](int32_t tick) {
    // Holds the jump for 12 ticks out of every 50, shifted by 7 ticks per slot so that
    // neighbouring slots do not jump in step. Slot 0 jumps in ticks 0 to 11, slot 1 in ticks 0 to
    // 4 and then 43 to 54.
    const bool jump = (tick + localSlot * 7) % 50 < 12;
    const auto bytes = game::EncodeWireInput(game::WireInput{135, false, jump, false});
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  lattice::NetworkedSession session(client, factory, poll);

  relay::ClientSettings settings;
  settings.Host = options.Host;
  settings.Port = options.Port;
  settings.AppVersion = "lattice-match";
  // The process id gives clients running side by side on one machine different user ids.
  settings.UserId = "lattice-match-" + std::to_string(getpid());
  settings.Nickname = "lattice-match";
  RoomRefusals refusals;
  client.AddListener(&refusals);
  // Takes the listener off again on each return path. It is declared after both `client` and
  // `refusals`, so it runs while the two still exist, and the client is not left with a pointer to
  // a destroyed listener.
  struct Unlisten {
    relay::Client& Net;
    relay::ClientListener* Listener;
    ~Unlisten() { Net.RemoveListener(Listener); }
  } unlisten{client, &refusals};
  const std::string server = options.Host + ":" + std::to_string(options.Port);
  if (!client.Connect(settings)) {
    outcome.Error = "cannot connect to " + server + ": " + client.LastErrorMessage();
    return result;
  }
  // Set once for all the waits before the match: seconds spent on connecting are no longer
  // available for entering the room or waiting for the others.
  const auto deadline = Clock::now() + std::chrono::seconds(options.TimeoutSeconds);
  // Tests the condition before the deadline, so a goal already reached succeeds even when time is
  // up. False can mean a timeout, a lost connection or a refusal, and the callers work out which
  // from the client and `refusals`.
  auto pumpUntil = [&](const std::function<bool()>& done) {
    while (!done()) {
      if (Clock::now() > deadline || client.State() == relay::ClientState::Disconnected || refusals.Refused())
        return false;
      client.Service();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  };
  if (!pumpUntil([&] { return client.State() == relay::ClientState::ConnectedToMaster; })) {
    outcome.Error = "no connection to the master server at " + server + ": " +
                    (client.LastErrorMessage().empty()
                         ? "no answer within " + std::to_string(options.TimeoutSeconds) + " s"
                         : client.LastErrorMessage());
    return result;
  }
  relay::RoomOptions room;
  room.MaxPlayers = 20;
  room.Plugins = {std::string(relay::INPUT_RELAY_PLUGIN)};
  // Create takes precedence over an empty room name. Without it, an empty name joins or creates
  // some room, while a given name is only joined and never created.
  const bool sent = options.Create         ? client.CreateRoom(options.Room, room)
                    : options.Room.empty() ? client.JoinRandomOrCreateRoom(room)
                                           : client.JoinRoom(options.Room);
  // When the request was not sent, the wait is skipped, so the failure shows at once and not after
  // the timeout.
  if (!sent || !pumpUntil([&] { return client.InRoom(); })) {
    const std::string which = options.Room.empty() ? std::string("a room") : "room '" + options.Room + "'";
    // Goes from the most specific reason to the least: the refusal, the last error of the client,
    // an unsent request, and only then the timeout.
    const std::string why = refusals.Refused()                   ? refusals.Reason
                            : !client.LastErrorMessage().empty() ? client.LastErrorMessage()
                            : !sent ? std::string("the request could not be sent")
                                    : "no answer within " + std::to_string(options.TimeoutSeconds) + " s";
    outcome.Error = "could not enter " + which + ": " + why;
    return result;
  }
  // At least, not exactly, the expected number: a room that has filled further also lets the
  // session start.
  if (!pumpUntil([&] { return static_cast<int>(client.CurrentRoom()->PlayerCount()) >= options.Players; })) {
    outcome.Error = "the other players did not come";
    return result;
  }
  if (!session.Start(game::RuntimeConfig::ToByteArray(config), 20)) {
    outcome.Error = "the session could not be started";
    return result;
  }
  // This condition does work of its own, updating the session on each pass before it looks at the
  // state. Leaving Starting is not yet success, as the start may have timed out, so Running is
  // tested separately.
  if (!pumpUntil([&] {
        session.Update();
        return session.State() != lattice::NetworkedSessionState::Starting;
      }) ||
      session.State() != lattice::NetworkedSessionState::Running) {
    outcome.Error = session.State() == lattice::NetworkedSessionState::StartTimedOut
                        ? "game start timed out"
                        : "the session did not start";
    return result;
  }
  localSlot = session.LocalSlot();

  bool finished = false;
  int32_t mapIndex = 0;
  lattice::EventDispatcher& events = *session.Events();
  auto runner = session.Runner();
  // The single way out for events. It fills in the current map index, which is why the handlers
  // pass 0 for it, and lets MarkWinner decide whether the event names the winner. The winner is
  // stored in the outcome even when there is no `onEvent`.
  auto report = [&](MatchEvent event) {
    event.Map = mapIndex;
    lattice::SimFrame frame = runner->View(false);
    MatchRunner::MarkWinner(event, frame);
    if (event.Winner) {
      outcome.WinnerSlot = event.Slot;
      outcome.WinnerName = event.Name;
    }
    if (onEvent) onEvent(event);
  };
  events.Subscribe<game::EventPlayerQualified>(
      [&](const game::EventPlayerQualified& e, const lattice::EventInfo& info) {
        lattice::SimFrame frame = runner->View(false);
        report({"qualified", info.Tick, 0, e.PlayerRef.Index, NameOf(frame, e.PlayerEntity, e.PlayerRef),
                e.Position, ""});
      });
  events.Subscribe<game::EventPlayerEliminated>(
      [&](const game::EventPlayerEliminated& e, const lattice::EventInfo& info) {
        lattice::SimFrame frame = runner->View(false);
        report({"eliminated", info.Tick, 0, e.PlayerRef.Index, NameOf(frame, e.PlayerEntity, e.PlayerRef),
                e.Position, ""});
      });
  // An event of tick T is paired with the checksum of T + 1, so one at tick 599 records the
  // checksum for 600. A 0 in the list means that the runner had no verified checksum for that
  // tick.
  auto mapEnded = [&](int32_t tick) {
    result.MapChecksums.emplace_back(mapIndex, runner->VerifiedChecksum(tick + 1).value_or(0));
  };
  events.Subscribe<game::EventMapChanged>([&](const game::EventMapChanged&, const lattice::EventInfo& info) {
    // Has to come before the index is raised: the checksum belongs to the map that just ended,
    // while the map_changed event carries the index of the new one.
    mapEnded(info.Tick);
    ++mapIndex;
    lattice::SimFrame frame = runner->View(false);
    const auto* map = frame.FindAsset<lattice::MapAsset>(frame.Map());
    report({"map_changed", info.Tick, 0, -1, "", 0, map != nullptr ? map->SceneName : ""});
  });
  // Round and match ends are not synced events: they may arrive early from a predicted tick and are then
  // confirmed, not raised again, when their tick is verified. Report them once verified.
  const auto roundFinished = [&](const game::EventRoundFinished&, const lattice::EventInfo& info) {
    if (info.Verified) report({"round_finished", info.Tick, 0, -1, "", 0, ""});
  };
  const auto matchFinished = [&](const game::EventMatchFinished&, const lattice::EventInfo& info) {
    // The `finished` test keeps a second verified delivery from adding another checksum and
    // another report.
    if (!info.Verified || finished) return;
    finished = true;
    mapEnded(info.Tick);
    report({"match_finished", info.Tick, 0, -1, "", 0, ""});
  };
  // Both subscriptions of each event are needed. The plain one serves events first raised in a
  // verified tick, the Confirmed one those that came early from a predicted tick and were dropped
  // by the Verified test.
  events.Subscribe<game::EventRoundFinished>(roundFinished);
  events.Subscribe<game::EventRoundFinished>(roundFinished, lattice::EventDelivery::Confirmed);
  events.Subscribe<game::EventMatchFinished>(matchFinished);
  events.Subscribe<game::EventMatchFinished>(matchFinished, lattice::EventDelivery::Confirmed);
  const auto begin = Clock::now();
  bool sentPlayer = false;
  // The limit counts verified ticks, so ticks that are only predicted do not use it up.
  while (!finished && runner->VerifiedTick() < options.MaxTicks) {
    client.Service();
    session.Update();
    if (!sentPlayer) {
      game::RuntimePlayer player;
      player.EntityPrototype = lattice::AssetRef::FromPath(PLAYER_PROTOTYPE);
      player.NickName = "Human " + std::to_string(localSlot + 1);
      // Tried again on each pass until SendPlayerData returns true, and not sent after that. Slot
      // 0 gets the name `Human 1`.
      sentPlayer = session.SendPlayerData(game::RuntimePlayer::ToByteArray(player));
    }
    // Placed after the sending and before the look at the frame. Should the last Update have both
    // finished the match and ended the session, `finished` is already set and the result below is
    // still Decided.
    if (session.State() != lattice::NetworkedSessionState::Running) break;
    // Update may have run the match-finished handler, which has then recorded the checksum
    // already. Otherwise the verdict is read from the frame itself. Since mapEnded adds 1, passing
    // VerifiedTick() - 1 records the checksum at VerifiedTick(). No match_finished event is
    // reported on this path.
    if (!finished) {
      lattice::SimFrame frame = runner->View(false);
      if (game::FinishSystem::IsMatchDecided(frame)) {
        finished = true;
        mapEnded(runner->VerifiedTick() - 1);
      }
    }
    std::this_thread::sleep_for(1ms);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  outcome.Ticks = runner->VerifiedTick();
  outcome.TicksPerSecond = seconds > 0 ? outcome.Ticks / seconds : 0;
  outcome.Checksum = runner->VerifiedFrame().Checksum();
  // Tested before the session state, because a decided match counts as decided even when the
  // session has stopped by now.
  if (finished) {
    outcome.Ended = Result::Decided;
  } else if (session.State() == lattice::NetworkedSessionState::Running) {
    outcome.Ended = Result::MaxTicks;
  } else {
    // Ended keeps the Stopped it was given at the start, and the session's own error is preferred
    // to its end message.
    outcome.Error = session.Error().empty() ? session.EndMessage() : session.Error();
  }
  // Comes last because it overrides what was set above: a match with a reported desync is a
  // mismatch even if it was decided.
  if (!session.Desyncs().empty()) {
    outcome.Ended = Result::SyncMismatch;
    outcome.Error = "the server reported " + std::to_string(session.Desyncs().size()) +
                    " desyncs, first at tick " + std::to_string(session.Desyncs().front().first);
  }
  return result;
}

}  // namespace match
